#include "model/ops/offset_refine.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <system_error>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "mesh/triquery.h"
#include "mesh/tritri.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/io/tool_runner.h"
#include "model/io/triangle_collect.h"
#include "model/mesh_flips.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/op_support.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/tool_op_helpers.h"
#include "model/temp_files.h"
#include "model/triangle_topology.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNameWidth = 32;
constexpr int IDS_COMMAND_STOPPED_BY_USER = 41604;

bool in_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  return lt(model_buffer, rec) && lt(rec, rec_end(model_buffer));
}

// A read result not yet placed: its context goes with it.
struct Pending {
  std::vector<int32_t> words;
  ~Pending() {
    if (!words.empty()) release_group_mesh_topology(words.data());
  }
};

void set_min_error_tolerance() {
  error_distance =
      static_cast<float>(operation_values().repair.error_filter_coeff * point_tolerance);
}

void set_object_kinds(int32_t* group, int32_t kind) {
  rec_for_each_child(group, [&](int32_t* c) {
    if (get_record_listdepth(c) == LEVEL_OBJECT) set_record_word20(c, kind);
    return true;
  });
}

void set_offset_bits(int32_t* group, bool on) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx || !ctx->tree) return;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    if (t) {
      if (on)
        toptri_set_bit(t, TRI_BIT_OFFSET);
      else
        toptri_clear_bit(t, TRI_BIT_OFFSET);
    }
    return true;
  });
}

// The model's triangles written to a tool's input by write(list,
// single_face), and the tool's old output removed (it must write it
// afresh). False without a context, or after the save error when there is
// nothing to write or the write fails.
template <class Write>
bool write_tool_input(int32_t* model, const fs::path& input, const fs::path& output,
                      Write&& write) {
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return false;
  TriCell* list = nullptr;
  int count = 0, single_face = 0;
  bool ok = icktxt_collect_triangles(model, &list, &count, &single_face) != 0 && count > 0;
  if (ok) ok = write(list, single_face);
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  if (!ok) {
    report_save_error(input.string());
    return false;
  }
  std::error_code ec;
  fs::remove(output, ec);
  return true;
}

// Puts the checked result in at the model's place (replace) or after it;
// the placed copy, or null with the model untouched.
int32_t* place_result(std::ptrdiff_t model_at, int replace, Pending& result) {
  // Room first, so that the model never goes without its result coming in.
  model_buffer_make_room(result.words.size(), nullptr);
  int32_t* model = model_buffer + model_at;
  const InsertionPoint point = insertion_point_for(model, replace);
  if (replace && !delete_model_record(model)) return nullptr;
  int32_t* at = insert_after_point(point, result.words.data());
  if (!at) return nullptr;
  result.words.clear();  // the context belongs to the placed record
  return at;
}

// The settings the repair of a merged offset model runs with, put back when
// it ends.
struct OffsetRepairValues {
  RepairValues saved = operation_values().repair;
  explicit OffsetRepairValues(double stitch) {
    RepairValues& rv = operation_values().repair;
    rv.fix_gap_fill = 1;
    rv.gap_fill_tolerance = -3.0f;
    rv.gap_stitch_tolerance = static_cast<float>(stitch);
  }
  ~OffsetRepairValues() {
    RepairValues& rv = operation_values().repair;
    rv.fix_gap_fill = saved.fix_gap_fill;
    rv.gap_fill_tolerance = saved.gap_fill_tolerance;
    rv.gap_stitch_tolerance = saved.gap_stitch_tolerance;
  }
};

// Offsets (or with basket makes the bars of) one model; its result or null.
int32_t* offset_one(std::ptrdiff_t model_at, int replace, const char* suffix, bool basket,
                    float thickness, float inside) {
  int32_t* model = model_buffer + model_at;
  set_model_size_tolerance(model);
  op_history_begin(model, nullptr, op_cmd::ID_OFFSET);
  const std::string name = entity_display_name(model);

  TempFileGuard files;
  const fs::path& temp = get_temp_dir();
  const fs::path input = files.add(make_numbered_path(temp, "RVoffset1", "cvl"));
  const fs::path output = files.add(make_numbered_path(temp, "RVoffset2", "cvl"));
  if (input.empty() || output.empty()) return nullptr;

  const bool reversed = basket || operation_values().mesh.offset_direction == 2;
  if (!write_tool_input(model, input, output, [&](TriCell* list, int single_face) {
        return tri_exchange_write(list, input, reversed ? 1 : 0, single_face) != 0;
      }))
    return nullptr;
  const int ran = basket ? basket_tool_run(input, output, thickness, inside)
                         : offset_tool_run(input, output);
  if (!ran) return nullptr;
  return offset_read_result(model_buffer + model_at, replace, output, name, suffix);
}

int32_t* offset_run(int replace, const char* suffix, int32_t* const* models, int count,
                    bool basket, float thickness, float inside) {
  if (!model_buffer || !models || count <= 0) return nullptr;
  MeshOperationValues& mv = operation_values().mesh;
  const int32_t run_id = static_cast<int32_t>(next_modification_stamp(model_buffer, 0));
  BeginBusyCursor();
  mv.offset_wireframe = basket ? 1 : 0;

  // Offsets of the models, kept in step as results come in and models go.
  std::vector<std::ptrdiff_t> at;
  for (int i = 0; i < count; ++i) at.push_back(in_model(models[i]) ? models[i] - model_buffer : -1);
  auto shift = [&](std::size_t from, std::ptrdiff_t pos, std::ptrdiff_t delta) {
    for (std::size_t j = from; j < at.size(); ++j)
      if (at[j] >= pos) at[j] += delta;
  };

  int32_t* last = nullptr;
  for (std::size_t i = 0; i < at.size(); ++i) {
    if (at[i] < 0) {
      if (count > 1) {
        for (int32_t* m : collect_by_run_id(run_id)) set_record_word77(m, 0);
        return nullptr;
      }
      continue;
    }
    const int32_t model_len = rec_totlen(model_buffer + at[i]);
    const int32_t before_total = rec_totlen(model_buffer);
    int32_t* r = offset_one(at[i], replace, suffix, basket, thickness, inside);
    if (!r) {
      if (count > 1) {
        for (int32_t* m : collect_by_run_id(run_id)) set_record_word77(m, 0);
        return nullptr;
      }
      continue;
    }
    const std::ptrdiff_t r_at = r - model_buffer;
    const std::ptrdiff_t grown = rec_totlen(model_buffer) - before_total;
    if (replace) {
      // The model went and its result came in at about its place.
      shift(i + 1, at[i] + model_len, grown);
    } else {
      shift(i + 1, r_at, grown);
      set_record_word77(model_buffer + at[i], run_id);
    }
    op_history_mark(model_buffer + r_at, nullptr);
    last = model_buffer + r_at;
  }
  if (basket || replace) return last;

  // Each model merged with its result (the record right after it), then
  // repaired into one shell; from the last in the buffer up.
  RepairDriverHooks& hooks = repair_driver_hooks();
  if (hooks.scene_draw_hold) hooks.scene_draw_hold(1);
  int32_t* result = last;
  for (int32_t* model : collect_by_run_id(run_id)) {
    if (!result) break;
    set_record_word77(model, 0);
    int32_t* next = rec_end(model);
    if (next >= rec_end(model_buffer) || rec_subtype(next) != ICKTXT) continue;
    // Outward the model is the inner surface of the wall: it faces into it.
    if (operation_values().mesh.offset_direction != 2) reverse_mesh_triangles(model);
    int32_t* merged = icktxt_merge(model, next);
    if (!merged) {
      result = nullptr;
      break;
    }
    // Both surfaces count as offset triangles, so that the repair keeps the
    // inner one in the object of the shell around it.
    set_offset_bits(merged, true);
    // Stitching at a thousandth of the model's largest extent.
    float lo[3], hi[3];
    double stitch = 0.0;
    if (mesh_bounds(merged, lo, hi) == 1)
      stitch = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 0.0f}) / 1000.0;
    {
      const OffsetRepairValues values(stitch);
      RepairRunRequest req;
      req.entity = merged;
      req.delete_sources = 1;
      req.mode = 1;
      req.name_suffix = suffix ? suffix : "";
      result = verify_repair_shells(req);
    }
    if (progress_stop_flag) {
      MsgBoxOk(GetLangText(IDS_COMMAND_STOPPED_BY_USER).c_str());
      progress_stop_flag = 0;
      break;
    }
    if (result == model_buffer) result = nullptr;
    for (int32_t* g = result; g && in_model(g) && rec_subtype(g) == ICKTXT; g = rec_end(g)) {
      set_offset_bits(g, false);
      if (rec_end(g) >= rec_end(model_buffer)) break;
    }
  }
  return result;
}

}  // namespace

std::vector<std::string> offset_tool_argv(const std::string& input, const std::string& output,
                                          bool basket, float thickness, float inside) {
  const MeshOperationValues& mv = operation_values().mesh;
  std::vector<std::string> v{"meshoffs2", "-Fm", "-f", input, "-Om", "-o", output, "-R", "-B",
                             "-J",        "-d"};
  v.push_back(fixed6(basket ? thickness : mv.offset_distance));
  if (mv.offset_round) v.emplace_back("-M");
  if (mv.offset_repair_intersections) v.emplace_back("-Q1");
  if (basket) {
    v.emplace_back("-w");
    v.emplace_back("-p");
    v.push_back(fixed6(inside));
  }
  v.emplace_back("-m");
  v.push_back(fixed6(point_tolerance));
  return v;
}

int offset_tool_run(const fs::path& input, const fs::path& output) {
  set_min_error_tolerance();
  return spawn_tool("meshoffs2", offset_tool_argv(input.string(), output.string(), false, 0, 0));
}

int basket_tool_run(const fs::path& input, const fs::path& output, float thickness,
                    float inside) {
  set_min_error_tolerance();
  return spawn_tool("meshoffs2",
                    offset_tool_argv(input.string(), output.string(), true, thickness, inside));
}

int32_t* offset_read_result(int32_t* model, int replace, const fs::path& output,
                            const std::string& display_name, const char* suffix) {
  if (!in_model(model)) return nullptr;
  const std::ptrdiff_t model_at = model - model_buffer;
  Appearance look;
  entity_get_appearance(model, look.rgb, &look.flags);
  std::string name = display_name;
  strip_paren_suffix(name);

  Pending result;
  if (!exchange_file_to_model(output, &result.words, 1) || result.words.empty()) return nullptr;
  BeginBusyCursor();
  if (icktxt_triangle_count(result.words.data()) <= 0) return nullptr;
  int32_t* group = result.words.data();
  set_object_kinds(group, kKindOffset);
  set_name_suffix(name, suffix ? suffix : "", kNameWidth);
  set_record_name(group, name.c_str());
  entity_set_appearance(group, look.rgb, look.flags);
  set_group_word20(group, 0);

  int32_t* r = place_result(model_at, replace, result);
  if (!r) return nullptr;
  refresh_result_stamps(r);
  entity_reset_list_ids(r);
  return r;
}

int32_t* offset_via_tool(int replace, const char* suffix, int32_t* const* models, int count) {
  return offset_run(replace, suffix, models, count, false, 0.0f, 0.0f);
}

int32_t* basket_via_tool(int replace, const char* suffix, int32_t* const* models, int count,
                         float thickness, float inside) {
  return offset_run(replace, suffix, models, count, true, thickness, inside);
}

std::vector<int32_t*> collect_by_run_id(int32_t id) {
  std::vector<int32_t*> out;
  if (!model_buffer || id == 0) return out;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (get_record_word77(c) == id) out.push_back(c);
    return true;
  });
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<std::string> refiner_argv(const std::string& input, const std::string& output) {
  const MeshOperationValues& mv = operation_values().mesh;
  std::vector<std::string> v{"meshfine2", "-Fb", "-f", input, "-Ob", "-o", output, "-m1"};
  if (!mv.refine_mode) {
    v.emplace_back("-e");
    v.push_back(fixed6(mv.refine_edge_length));
  }
  return v;
}

int refiner_run(const fs::path& input, const fs::path& output) {
  return spawn_tool("meshfine2", refiner_argv(input.string(), output.string()));
}

int32_t* refine_read_result(int32_t* model, int replace, const fs::path& output,
                            const std::string& display_name) {
  if (!in_model(model)) return nullptr;
  const std::ptrdiff_t model_at = model - model_buffer;
  Appearance look;
  entity_get_appearance(model, look.rgb, &look.flags);
  if (!read_stl_as_model(output)) return nullptr;
  Pending result;
  result.words.assign(work_buffer, work_buffer + rec_totlen(work_buffer));
  if (icktxt_triangle_count(result.words.data()) <= 0) return nullptr;
  int32_t* group = result.words.data();
  set_object_kinds(group, kKindRefine);
  set_record_name(group, display_name.c_str());
  entity_set_appearance(group, look.rgb, look.flags);

  int32_t* r = place_result(model_at, replace, result);
  if (!r) return nullptr;
  refresh_result_stamps(r);
  entity_reset_list_ids(r);
  return r;
}

int32_t* refine_via_tool(int32_t* model, int replace, const char* /*suffix*/) {
  if (!in_model(model)) return nullptr;
  const std::ptrdiff_t model_at = model - model_buffer;
  set_model_size_tolerance(model);
  const std::string name = entity_display_name(model);

  TempFileGuard files;
  const fs::path& temp = get_temp_dir();
  const fs::path input = files.add(make_numbered_path(temp, "RVrefine1", "stl"));
  const fs::path output = files.add(make_numbered_path(temp, "RVrefine2", "stl"));
  if (input.empty() || output.empty()) return nullptr;

  if (!write_tool_input(model, input, output, [&input](TriCell* list, int) {
        return write_trilist_stl(list, input, "RVrefine");
      }))
    return nullptr;
  if (!refiner_run(input, output)) return nullptr;
  return refine_read_result(model_buffer + model_at, replace, output, name);
}
