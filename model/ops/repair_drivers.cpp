#include "model/ops/repair_drivers.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/errors.h"
#include "mesh/kept_result.h"
#include "mesh/mesh_context.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_run.h"
#include "mesh/shell_output.h"
#include "mesh/tolerance.h"
#include "mesh/tritri.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/front_utils.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "model/io/stl_records.h"
#include "model/ops/repair_status.h"
#include "model/ops/tool_op_helpers.h"
#include "model/io/tool_runner.h"
#include "model/triangle_topology.h"

namespace {

RepairRunValues g_values;
RepairDriverHooks g_hooks;
std::vector<std::string> g_argv;
RepairRunTimes g_times;

// Adds the seconds since the last lap to one part of g_times.
class RunLaps {
 public:
  void lap(double& part) {
    const auto now = std::chrono::steady_clock::now();
    part += std::chrono::duration<double>(now - at_).count();
    at_ = now;
  }

 private:
  std::chrono::steady_clock::time_point at_ = std::chrono::steady_clock::now();
};

// Interface texts of the runs, with their English texts.
constexpr int IDS_VERIFY_SHELLS = 40073;
constexpr int IDS_REPAIR_SHELLS = 40074;
constexpr int IDS_VERIFIED = 40139;
constexpr int IDS_REPAIRED = 40141;
constexpr int IDS_STL_INPUT = 41098;
constexpr int IDS_STLREP_TXT2 = 41141;
constexpr int IDS_STLREP_TXT3 = 41142;
constexpr int IDS_STLVER_TXT2 = 41144;
constexpr int IDS_STLVER_TXT3 = 41145;
constexpr int IDS_GENERATING_TOPOLOGY = 41373;
constexpr int IDS_STITCHING_GAPS = 41374;
constexpr int IDS_FILLING_SURFACES = 41375;
constexpr int IDS_FILLING_HOLES = 41376;
constexpr int IDS_CHECKING_ERRORS = 41380;
constexpr int IDS_NO_INTCHECK = 40562;
constexpr int IDS_TOPOLOGY_MEM_ERROR = 41599;
constexpr int IDS_COMMAND_STOPPED_BY_USER = 41604;
constexpr int IDS_OP_STL_ANALYZE = 32531;

std::string text(int id) {
  switch (id) {
    case IDS_VERIFY_SHELLS: return interface_text(id, "Verify Shells");
    case IDS_REPAIR_SHELLS: return interface_text(id, "Repair Shells");
    case IDS_VERIFIED: return interface_text(id, "Verified");
    case IDS_REPAIRED: return interface_text(id, "Repaired");
    case IDS_STL_INPUT: return interface_text(id, "STL Input");
    case IDS_STLREP_TXT2: return interface_text(id, "The stitching tolerance is large for a model of size");
    case IDS_STLREP_TXT3: return interface_text(id, "Do you want to repair with it?");
    case IDS_STLVER_TXT2: return interface_text(id, "The gap report tolerance is large for a model of size");
    case IDS_STLVER_TXT3: return interface_text(id, "Do you want to verify with it?");
    case IDS_GENERATING_TOPOLOGY: return interface_text(id, "Generating topology");
    case IDS_STITCHING_GAPS: return interface_text(id, "Stitching gaps");
    case IDS_FILLING_SURFACES: return interface_text(id, "Filling with surfaces");
    case IDS_FILLING_HOLES: return interface_text(id, "Filling large holes");
    case IDS_CHECKING_ERRORS: return interface_text(id, "Checking triangle errors");
    case IDS_NO_INTCHECK:
      return interface_text(
          id, "Your settings prevent intersections from being checked\r\nwith this model.");
    case IDS_TOPOLOGY_MEM_ERROR:
      return interface_text(
          id, "Memory end during topology generation,\r\nexiting model processing.");
    case IDS_COMMAND_STOPPED_BY_USER: return interface_text(id, "Command stopped by user");
    case IDS_OP_STL_ANALYZE: return interface_text(id, "Analyzed");
    default: return GetLangText(id);
  }
}

// "%s %f %s" of a tolerance question.
std::string question(int first, double size, int second) {
  return text(first) + " " + fixed6(size) + " " + text(second);
}

void add(const char* option) { g_argv.emplace_back(option); }
void add(const char* option, const std::string& value) {
  g_argv.emplace_back(option);
  g_argv.push_back(value);
}
void add(const char* option, double value) { add(option, fixed6(value)); }

// Triangles of a model: its own context's, or its triangle-model children's.
int model_triangle_count(const int32_t* entity) {
  if (!entity) return 0;
  if (rec_subtype(entity) == ICKTXT) return icktxt_triangle_count(entity);
  if (get_record_listdepth(entity) != LEVEL_ROOT) return 0;
  int n = 0;
  rec_for_each_child(const_cast<int32_t*>(entity), [&](int32_t* c) {
    n += icktxt_triangle_count(c);
    return true;
  });
  return n;
}

}  // namespace

RepairRunValues& repair_run_values() { return g_values; }
RepairDriverHooks& repair_driver_hooks() { return g_hooks; }

RepairGapSettingsKept::RepairGapSettingsKept() {
  const RepairValues& rv = operation_values().repair;
  fill_ = rv.fix_gap_fill;
  stitch_ = rv.fix_gap_stitch;
  fill_tolerance_ = rv.gap_fill_tolerance;
  stitch_tolerance_ = rv.gap_stitch_tolerance;
  cut_ = g_values.cut_self_intersections;
}

RepairGapSettingsKept::~RepairGapSettingsKept() {
  RepairValues& rv = operation_values().repair;
  rv.fix_gap_fill = fill_;
  rv.fix_gap_stitch = stitch_;
  rv.gap_fill_tolerance = fill_tolerance_;
  rv.gap_stitch_tolerance = stitch_tolerance_;
  g_values.cut_self_intersections = cut_;
}

void set_join_gap_settings(int32_t* result, bool closed_polygons) {
  RepairValues& rv = operation_values().repair;
  rv.fix_gap_fill = closed_polygons ? 0 : 1;
  if (!closed_polygons) rv.gap_fill_tolerance = -3.0f;
  double size = 0;
  if (result && selection_mesh_size(result, &size)) rv.gap_stitch_tolerance = static_cast<float>(size);
}
const std::vector<std::string>& meshmend_argv() { return g_argv; }

void repair_drivers_reset() {
  g_values = RepairRunValues{};
  g_hooks = RepairDriverHooks{};
  g_argv.clear();
}

int meshmend_argv_build(int32_t* entity, const std::string& input, const MeshmendOutputs& outputs,
                        int no_questions, int operation, int forced_type, int run_now,
                        int32_t* const* list, int count) {
  const RepairValues& rv = operation_values().repair;
  if (operation != MESHMEND_VERIFY && operation != MESHMEND_REPAIR) return 0;

  // Model size and point tolerance: of the models together, so that their
  // shells checked together are checked at the scale of the whole. Meshes
  // are measured by their corners, so that a Verify of a verified model runs
  // at the same scale.
  if (!list) {
    set_model_mesh_size_tolerance(entity);
  } else {
    std::vector<int32_t*> meshes;
    for (int i = 0; i < count; ++i)
      if (list[i] && !entity_is_empty(list[i]) && entity_has_polyhd(list[i]))
        meshes.push_back(list[i]);
    set_models_mesh_size_tolerance(meshes.data(), static_cast<int>(meshes.size()));
  }
  const double size = model_size;
  const double tol = point_tolerance;

  g_argv.clear();
  add("meshmend");
  if (operation == MESHMEND_VERIFY) {
    int intersections = rv.repair_intersections == 1;
    if (rv.repair_intersections == 2) {
      intersections = !large_stl_read && model_triangle_count(entity) < rv.intersection_limit;
      if (!intersections) MsgBoxOkCancel(text(IDS_NO_INTCHECK).c_str());
    }
    if (rv.repair_gaps == 1 && rv.tolerance > size / 100.0 && !no_questions &&
        !MsgBoxYesNo(question(IDS_STLVER_TXT2, size, IDS_STLVER_TXT3).c_str())) {
      g_argv.clear();
      return 0;
    }
    add("-h", outputs.report);
    add("-Hv");
    add("-o", outputs.result);
    add("-Ob");
    add("-f", input);
    add("-Fb");
    add("-I0");
    add("-D");
    add("-E0");
    add("-p", outputs.errors);
    add("-Pb");
    if (intersections) add("-Cv");
    if (rv.repair_gaps == 1) add("-b", static_cast<double>(rv.tolerance));
    add("-u2");
    add("-m", tol);
    add("-M", 10.0 * tol);
  } else {
    if (rv.fix_gap_stitch && forced_type == 0 && rv.gap_stitch_tolerance > size / 1000.0 * 20.0 &&
        !MsgBoxYesNo(question(IDS_STLREP_TXT2, size, IDS_STLREP_TXT3).c_str())) {
      g_argv.clear();
      return 0;
    }
    // A forced type sets stitching and filling for this vector only; the
    // preferences stay as they are.
    int stitch = rv.fix_gap_stitch, fill = rv.fix_gap_fill;
    double stitch_tol = rv.gap_stitch_tolerance, fill_tol = rv.gap_fill_tolerance;
    if (forced_type != 0) {
      stitch = 1;
      if (forced_type == 3) {
        stitch_tol = std::max(size / 1000.0, 0.00001);
      } else if (forced_type == 1) {
        stitch_tol = 10.0 * tol;
        fill = 0;
      } else {
        stitch_tol = size / 200.0;
        fill = 1;
        fill_tol = -3.0;
      }
    }
    add("-h", outputs.report);
    add("-o", outputs.result);
    add("-f", input);
    add("-I0");
    if (rv.fix_intersections) add("-Cv");
    add("-p", outputs.errors);
    add("-P1");
    if (run_now && rv.fix_regenerate_topology) add("-3");
    if (fill) {
      add("-g", fill_tol == -3.0 ? 1e9 : fill_tol);
      add("-G", "0.0");
    }
    if (stitch) add("-b", stitch_tol);
    if (run_now && rv.fix_surface_fill) {
      add("-x", static_cast<double>(rv.fill_surface_tolerance));
      add("-y", static_cast<double>(rv.fill_surface_area_tolerance));
    }
    if (rv.fix_minimize) add("-d1");
    add("-u0");
    add("-m", tol);
    add("-M", 10.0 * tol);
    if (!run_now) {
      add("-A1");
      add("-a", 100.0 * tol);
    }
  }

  error_distance = static_cast<float>(rv.error_filter_coeff * tol);
  tool_env_set("RV_MESHMEND", operation == MESHMEND_VERIFY ? "Verify" : "Repair");
  if (run_now) return spawn_tool("meshmend", g_argv);
  return 1;
}

namespace {

constexpr double kPi = 3.141592654;
double deg_to_rad(double deg) { return deg * kPi / 180.0; }

// One in-process run of the tool on an argument vector already built.
struct RunPlan {
  int32_t* entity = nullptr;
  int32_t* const* list = nullptr;
  int count = 0;
  int delete_sources = 0;
  int refresh_tree = 0;
  int repair = 0;  // the repair phase, else the verify phase
  std::string title;
  int flag_a = 0;
  int not_coherent = 0;
  int flag_b = 0;
  std::string verify_second;  // second caption of the verify phase, empty for none
  int32_t kind = 3;
  int text_flag = 0;
  int gap_flag = 0;
  int separate = 0;
  double cosine = 0.0;
  std::string suffix;
  int self_cut = 0;
  int fill_all = 0;
  int memory_message_on_stop = 0;  // 41599 also after Stop
  int mark_words = 1;              // words 76 and 79 and every group from the first
  int all_errors = 0;              // every error found counts (Verify)
};

// Verify counts every error its check finds, as the repair colours show them:
// the strict filter level with the full rule set for the run, whatever the
// settings choose for repairs.
constexpr int kAllErrorsFilter = 1;
constexpr int kAllErrorsRepairType = 2;

class ErrorFilterFor {
 public:
  explicit ErrorFilterFor(bool all) : filter_(STG_ED_ERROR_FILTER), type_(STG_ED_REPAIR_TYPE) {
    if (!all) return;
    STG_ED_ERROR_FILTER = kAllErrorsFilter;
    STG_ED_REPAIR_TYPE = kAllErrorsRepairType;
  }
  ~ErrorFilterFor() {
    STG_ED_ERROR_FILTER = filter_;
    STG_ED_REPAIR_TYPE = type_;
  }
  ErrorFilterFor(const ErrorFilterFor&) = delete;
  ErrorFilterFor& operator=(const ErrorFilterFor&) = delete;

 private:
  int filter_, type_;
};

void report_tree(int32_t* entity) {
  if (g_hooks.changes_to_model_tree) g_hooks.changes_to_model_tree(entity);
}

// Deletes the models (at their offsets, the last first).
void delete_models(const std::vector<std::ptrdiff_t>& offsets) {
  std::vector<int32_t*> recs;
  for (std::ptrdiff_t off : offsets)
    if (int32_t* rec = model_record_at(off); rec && off > 0) recs.push_back(rec);
  delete_records(std::move(recs), model_buffer);
}

// What decides a run's results besides its triangles: the vector, the plan
// and the run values.
std::string run_key(const RunPlan& p) {
  std::string key;
  for (const std::string& a : g_argv) key += a + '\n';
  for (int v : {p.repair, p.flag_a, p.not_coherent, p.flag_b, static_cast<int>(p.kind), p.text_flag, p.gap_flag,
                p.separate, p.self_cut, p.fill_all, p.mark_words, p.all_errors, STG_ED_ERROR_FILTER,
                STG_ED_REPAIR_TYPE})
    key += std::to_string(v) + ' ';
  for (double v : {p.cosine, g_values.overlap_normal_limit, g_values.error_distance_coeff,
                   static_cast<double>(point_tolerance)})
    key += std::to_string(std::bit_cast<uint64_t>(v)) + ' ';
  return key + p.verify_second;
}

void end_run(MeshContext* ctx, TextureSpaces* textures) {
  texture_spaces_free(textures);
  meshmend_end();
  meshmend_context_free(ctx);
}

int32_t* run_plan(const RunPlan& p, int* deleted = nullptr) {
  const ErrorFilterFor filter(p.all_errors != 0);
  std::vector<std::string> args = g_argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The names and words the results keep, taken before any source goes.
  const std::string name = entity_display_name(p.entity);
  int32_t word71 = get_record_word71(p.entity), word72 = get_record_word72(p.entity);
  if (p.list)
    for (int i = 0; i < p.count; ++i)
      if (p.list[i] && get_record_word71(p.list[i]) != 0) {
        word71 = get_record_word71(p.list[i]);
        word72 = get_record_word72(p.list[i]);
        break;
      }

  RunLaps laps;
  MeshContext* ctx = nullptr;
  TextureSpaces textures;
  const std::string caption = text(IDS_STL_INPUT);
  if (!meshmend_main(static_cast<int>(args.size()), argv.data(), p.title.c_str(), caption.c_str(),
                     &ctx)) {
    end_run(ctx, &textures);
    return nullptr;
  }

  // A Verify of objects whose kept results all hold keeps them.
  const std::string key = run_key(p);
  kept_run_key_set(key);
  std::vector<int32_t*> groups;
  if (p.list) {
    for (int i = 0; i < p.count; ++i)
      if (p.list[i]) groups.push_back(p.list[i]);
  } else {
    groups.push_back(p.entity);
  }
  std::vector<MeshContext*> kept;
  if (!p.repair && p.delete_sources && !p.text_flag) {
    const RepairOptions& opts = repair_options();
    kept_run_tree_set(opts.has('l') && opts.has('n'), opts.has('b'), opts.stitch_tolerance);
    const std::vector<const int32_t*> held(groups.begin(), groups.end());
    if (kept_results_hold(held, key) || kept_results_hold_patched(held, key)) kept = kept_results_detach(groups);
  }

  // The triangles.
  bool collected = true;
  std::vector<std::ptrdiff_t> sources;
  if (!kept.empty()) {
    for (int32_t* g : groups) sources.push_back(model_offset_of(g));
  } else if (!p.list) {
    collected = collect_texture_spaces(p.entity, &textures) &&
                meshmend_add_mesh_group(ctx, p.entity, nullptr, caption.c_str(), nullptr);
    sources.push_back(model_offset_of(p.entity));
  } else {
    meshmend_begin_triangles();
    const int keep = 1;
    for (int i = 0; i < p.count && collected; ++i) {
      if (!p.list[i]) continue;
      collected = collect_texture_spaces(p.list[i], &textures) &&
                  meshmend_add_mesh_group(ctx, p.list[i], &keep, caption.c_str(), nullptr);
      sources.push_back(model_offset_of(p.list[i]));
    }
  }
  if (!collected) {
    end_run(ctx, &textures);
    return model_buffer;
  }
  if (p.delete_sources) {
    if (p.list) selection_clear();
    delete_models(sources);
    if (deleted) *deleted = 1;
    if (p.refresh_tree) report_tree(p.list ? model_buffer : p.entity);
  }

  laps.lap(g_times.input);
  plane_parallel_cos = std::cos(deg_to_rad(g_values.overlap_normal_limit));
  plane_distance_factor = g_values.error_distance_coeff;

  std::size_t first = 0;
  if (!kept.empty()) {
    if (!kept_results_adopt(kept, name.c_str(), p.suffix.c_str(), word71, word72, &first)) {
      end_run(ctx, &textures);
      return model_buffer;
    }
    laps.lap(g_times.check);
  } else {
  int memory_end = 0;
  if (!meshmend_build_topology(p.flag_a, p.not_coherent, text(IDS_GENERATING_TOPOLOGY).c_str(),
                               text(IDS_CHECKING_ERRORS).c_str(), &memory_end, ctx)) {
    if (memory_end == 1 && (p.memory_message_on_stop || !progress_stop_flag))
      MsgBoxOk(text(IDS_TOPOLOGY_MEM_ERROR).c_str());
    end_run(ctx, &textures);
    return nullptr;
  }
  laps.lap(g_times.topology);
  int ok;
  if (p.repair) {
    ok = meshmend_repair(text(IDS_REPAIR_SHELLS).c_str(), text(IDS_STITCHING_GAPS).c_str(),
                         text(IDS_FILLING_SURFACES).c_str(), text(IDS_FILLING_HOLES).c_str(),
                         p.flag_b, text(IDS_CHECKING_ERRORS).c_str(), p.self_cut, ctx);
  } else {
    const std::string second = p.verify_second;
    ok = meshmend_check_triangles(p.flag_b, text(IDS_VERIFY_SHELLS).c_str(),
                                  second.empty() ? nullptr : second.c_str(), ctx);
  }
  if (!ok) {
    end_run(ctx, &textures);
    return model_buffer;
  }

  laps.lap(g_times.check);
  int32_t* made = mesh_process_triangles(name.c_str(), p.suffix.c_str(), p.kind, p.text_flag,
                                         p.gap_flag, p.separate, p.cosine, nullptr, p.self_cut, ctx,
                                         &first, word71, word72, p.fill_all, &textures);
  if (!made) {
    end_run(ctx, &textures);
    return model_buffer;
  }
  }

  // The history, the filter and repair type, and the status of each result.
  const RepairValues& rv = operation_values().repair;
  std::vector<std::ptrdiff_t> results;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    const std::ptrdiff_t off = model_offset_of(g);
    if (off >= static_cast<std::ptrdiff_t>(first) && get_record_listdepth(g) == LEVEL_GROUP &&
        (p.mark_words || off == static_cast<std::ptrdiff_t>(first)))
      results.push_back(off);
    return true;
  });
  for (std::ptrdiff_t off : results) {
    int32_t* g = model_record_at(off);
    // A verify moves no vertex: its groups' triangles stay as the run's weld
    // left them (a repair's steps can move them after it).
    if (!p.repair && kept.empty() && rec_subtype(g) == ICKTXT)
      if (MeshContext* oc = mesh_context_from_handle(get_record_word26_ptr(g)))
        weld_record_carry(ctx, ctx->tri_count, oc->tri_count, oc);
    op_history_mark(g, nullptr);
    if (p.mark_words) {
      if (p.fill_all) set_op_status(g, get_op_status(g) | 16u);
      set_record_word76(g, p.all_errors ? kAllErrorsFilter : rv.error_filter);
      set_record_word79(g, p.all_errors ? kAllErrorsRepairType : rv.repair_type);
    }
    group_recount_status(g, nullptr);
  }
  laps.lap(g_times.output);
  end_run(ctx, &textures);
  // Freeing the run's context stamped the records the results share with it.
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (model_offset_of(g) >= static_cast<std::ptrdiff_t>(first) && rec_subtype(g) == ICKTXT)
      tree_stamp_past_records(mesh_context_from_handle(get_record_word26_ptr(g)));
    return true;
  });
  laps.lap(g_times.finish);
  return model_record_at(static_cast<std::ptrdiff_t>(first));
}

// The settings a run takes by mode: the intersection check, not-coherent,
// self-cut and minimize.
struct ModeSettings {
  int intersections = 0;
  int not_coherent = 0;
  int self_cut = 0;
  int minimize = 0;
};
ModeSettings mode_settings(int mode) {
  const RepairValues& rv = operation_values().repair;
  ModeSettings m;
  if (mode == 0) {
    m.intersections = rv.repair_intersections;
    m.not_coherent = rv.verify_coherent == 0;
  } else {
    m.intersections = rv.fix_intersections;
    m.not_coherent = rv.topology_coherent == 0;
    m.self_cut = g_values.cut_self_intersections;
    m.minimize = rv.fix_minimize;
  }
  return m;
}

// The placeholder names that stand for an external run's files.
const MeshmendOutputs kPlaceholders{"dummy1", "dummy2", "dummy3"};

}  // namespace

const RepairRunTimes& last_repair_run_times() { return g_times; }

int32_t* verify_repair_shells(const RepairRunRequest& request) {
  if (!request.entity) return nullptr;
  g_times = RepairRunTimes{};
  const int repair = request.mode == 1;
  const bool text_model = (get_op_status_byte(request.entity, 1) & 64) != 0;
  const ModeSettings m = mode_settings(request.mode);
  const int32_t command = m.self_cut ? op_cmd::ID_SOLID_REMOVESELF
                          : repair   ? op_cmd::ID_REPAIR
                                     : op_cmd::ID_VERIFY;
  op_history_begin(request.entity, nullptr, command);
  if (!meshmend_argv_build(request.entity, "dummy4", kPlaceholders, 0, request.mode,
                           request.forced_type, 0, request.list, request.count))
    return model_buffer;

  const RepairValues& rv = operation_values().repair;
  RunPlan p;
  p.entity = request.entity;
  p.list = request.list;
  p.count = request.list ? request.count : 0;
  p.delete_sources = request.delete_sources;
  p.refresh_tree = request.refresh_tree;
  p.repair = repair;
  p.title = text(repair ? IDS_REPAIR_SHELLS : IDS_VERIFY_SHELLS);
  p.not_coherent = m.not_coherent;
  if (!repair) {
    p.flag_a = request.forced_type == 0 ? !m.not_coherent : 0;
    p.flag_b = request.forced_type == 0 ? (m.intersections != 0) : 0;
  } else if (request.forced_type == 0) {
    p.flag_a = m.not_coherent && !m.minimize ? 0 : 1;
    p.flag_b = m.self_cut ? 0 : (!m.intersections && m.not_coherent && !m.minimize) ? 0 : 1;
  } else {
    p.flag_a = 0;
    p.flag_b = 1;
  }
  p.kind = repair ? 4 : 3;
  p.all_errors = repair ? 0 : 1;
  p.text_flag = text_model ? 1 : 0;
  p.gap_flag = repair ? 1 : rv.verify_repair_gaps;
  p.separate = rv.separate_faces;
  p.cosine = std::cos(deg_to_rad(rv.separate_faces_angle));
  p.suffix = request.name_suffix ? request.name_suffix : "";
  p.self_cut = m.self_cut;
  p.fill_all = repair && rv.fix_gap_fill && !m.self_cut && rv.gap_fill_tolerance == -3.0f;
  return run_plan(p);
}

int32_t* verify_repair_each_shell(int32_t* const* list, int count, int delete_sources, int mode,
                                  const char* /*suffix*/) {
  if (!list || count <= 0) return nullptr;
  g_times = RepairRunTimes{};
  const int repair = mode == 1;
  const RepairValues& rv = operation_values().repair;
  // Offsets follow the deletions of earlier runs and any move of the buffer.
  std::vector<std::ptrdiff_t> offsets;
  for (int i = 0; i < count; ++i) offsets.push_back(list[i] ? model_offset_of(list[i]) : -1);
  // The last run's result; a run that leaves none (a repair that removes
  // the whole part) keeps the one before.
  std::ptrdiff_t last = -1;
  int runs = 0;
  for (int i = 0; i < count; ++i) {
    int32_t* model = offsets[i] > 0 ? model_record_at(offsets[i]) : nullptr;
    if (!model) continue;
    op_history_begin(model, nullptr, repair ? op_cmd::ID_REPAIR : op_cmd::ID_VERIFY);
    if (entity_is_empty(model) || !entity_has_polyhd(model)) continue;
    if (!meshmend_argv_build(model, "dummy4", kPlaceholders, runs, mode, 0, 0, nullptr, 0)) {
      ++runs;
      continue;
    }
    ++runs;
    const ModeSettings m = mode_settings(mode);
    const int32_t size = rec_headlen(model) + rec_datalen(model);
    RunPlan p;
    p.entity = model;
    p.delete_sources = delete_sources;
    p.repair = repair;
    p.title = text(repair ? IDS_REPAIR_SHELLS : IDS_VERIFY_SHELLS);
    p.not_coherent = m.not_coherent;
    if (!repair) {
      p.flag_a = !m.intersections && m.not_coherent ? 0 : 1;
      p.flag_b = 0;
    } else {
      p.flag_a = m.not_coherent && !m.minimize ? 0 : 1;
      p.flag_b = m.self_cut ? 0 : (!m.intersections && m.not_coherent && !m.minimize) ? 0 : 1;
    }
    p.kind = repair ? 4 : 3;
    p.all_errors = repair ? 0 : 1;
    p.text_flag = 0;
    p.gap_flag = repair ? 1 : rv.verify_repair_gaps;
    p.separate = rv.separate_faces;
    p.cosine = std::cos(deg_to_rad(rv.separate_faces_angle));
    p.suffix = text(repair ? IDS_REPAIRED : IDS_VERIFIED);
    p.self_cut = m.self_cut;
    p.fill_all = repair && rv.fix_gap_fill && !m.self_cut && rv.gap_fill_tolerance == -3.0f;
    const std::ptrdiff_t at = offsets[i];
    int deleted = 0;
    int32_t* r = run_plan(p, &deleted);
    if (!r) return nullptr;
    if (deleted) {
      for (int j = i + 1; j < count; ++j)
        if (offsets[j] > at) offsets[j] -= size;
      if (last > at) last -= size;
    }
    if (r != model_buffer) last = r - model_buffer;
  }
  return last >= 0 ? model_buffer + last : model_buffer;
}

int32_t* analyze_model(int32_t* group, int /*flag*/) {
  if (!group || get_record_listdepth(group) != LEVEL_GROUP) return nullptr;
  op_history_begin(group, nullptr, op_cmd::ID_SOLID_AUTOREPAIR);
  if (!meshmend_argv_build(group, "dummy4", kPlaceholders, 0, MESHMEND_VERIFY, 1, 0, nullptr, 0))
    return nullptr;
  RunPlan p;
  p.entity = group;
  p.delete_sources = 1;
  p.title = "Analyzing";
  p.flag_a = 1;
  p.not_coherent = 1;
  p.flag_b = 2;
  p.verify_second = text(IDS_CHECKING_ERRORS);
  p.kind = 3;
  p.text_flag = 1;
  p.gap_flag = 1;
  p.separate = 0;
  p.cosine = 15.0;
  p.suffix = text(IDS_OP_STL_ANALYZE);
  p.memory_message_on_stop = 1;
  p.mark_words = 0;
  int32_t* r = run_plan(p);
  return r == model_buffer ? nullptr : r;
}

int32_t* repair_result_groups(int32_t* first_group, const char* name_suffix, int index,
                              int* replaced) {
  if (replaced) *replaced = 0;
  if (!first_group || get_record_listdepth(first_group) != LEVEL_GROUP) return nullptr;
  int count = 0;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    ++count;
    const char* n = get_record_name(c);
    if (!std::strcmp(n, "MAT") || !std::strcmp(n, "SCENE") || !std::strcmp(n, "DIMENS")) {
      --count;
      --index;
    }
    return true;
  });
  if (g_hooks.error_locate_list_free) g_hooks.error_locate_list_free();
  if (g_hooks.scene_draw_hold) g_hooks.scene_draw_hold(1);
  const auto release = [] {
    if (g_hooks.scene_draw_hold) g_hooks.scene_draw_hold(0);
  };
  int32_t* last = nullptr;
  for (int pos = count; pos >= index && pos >= 1; --pos) {
    int32_t* child = nullptr;
    int n = 0;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (++n == pos) {
        child = c;
        return false;
      }
      return true;
    });
    if (!child || rec_subtype(child) != ICKTXT || !icktxt_triangle_count(child) ||
        get_record_word73(child) != 0)
      continue;
    RepairRunRequest req;
    req.entity = child;
    req.delete_sources = 1;
    req.mode = 1;
    req.forced_type = 2;
    req.name_suffix = name_suffix;
    int32_t* r = verify_repair_shells(req);
    if (!r) {
      release();
      return nullptr;
    }
    if (progress_stop_flag) {
      MsgBoxOk(text(IDS_COMMAND_STOPPED_BY_USER).c_str());
      progress_stop_flag = 0;
      release();
      report_tree(model_buffer);
      return nullptr;
    }
    last = r;
    if (replaced) ++*replaced;
  }
  release();
  report_tree(model_buffer);
  return last;
}

int repair_options_all_off() {
  const RepairValues& rv = operation_values().repair;
  return !rv.fix_gap_fill && !rv.fix_gap_stitch && !rv.fix_minimize && !rv.fix_intersections &&
                 !g_values.cut_self_intersections
             ? 1
             : 0;
}
