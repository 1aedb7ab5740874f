#include "model/ops/boolean_ops.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/tritri.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/mesh_flips.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "model/io/stl_records.h"
#include "model/temp_files.h"
#include "model/ops/tool_op_helpers.h"
#include "model/io/tool_runner.h"
#include "model/io/triangle_collect.h"
#include "model/triangle_topology.h"

namespace fs = std::filesystem;

ExchangeModelReader exchange_file_to_model = exchange_file_to_group;

namespace {

constexpr int kNameWidth = 32;
std::vector<int32_t> g_detached;
bool g_left_empty = false;  // the last run's tool left a required part empty

bool four_outputs(int op) {
  return op == BOOLEAN_INTERSECT || op == BOOLEAN_SPLIT || op == BOOLEAN_CUT ||
         op == BOOLEAN_CUT_WHOLE;
}

void set_min_error_tolerance() {
  error_distance =
      static_cast<float>(operation_values().repair.error_filter_coeff * point_tolerance);
}

std::ptrdiff_t offset_of(const int32_t* rec) { return rec - model_buffer; }

// The models an operand stands for: its list's entities, else the record.
std::vector<int32_t*> operand_models(int32_t* rec, ModelNode* const* list, int count) {
  std::vector<int32_t*> out;
  if (list) {
    for (int i = 0; i < count; ++i)
      if (list[i])
        if (int32_t* e = model_node_entity(list[i])) out.push_back(e);
  } else if (rec) {
    out.push_back(rec);
  }
  return out;
}

// The triangles of the models into one list; false when the kernel ran out.
bool collect(const std::vector<int32_t*>& models, TriCell** list) {
  int count = 0;
  for (int32_t* m : models)
    if (!icktxt_collect_triangles(m, list, &count, nullptr)) return false;
  return true;
}

// Appends a copy of src as the ROOT's last child; its offset, or -1.
std::ptrdiff_t append_to_root(const std::vector<int32_t>& src) {
  model_buffer_make_room(src.size(), nullptr);
  int32_t* at = lastinsert(model_buffer, model_buffer, src.data());
  return at ? offset_of(at) : -1;
}

// Every file a run may leave, removed.
struct RunFiles {
  std::vector<fs::path> paths;
  ~RunFiles() {
    std::error_code ec;
    for (const fs::path& p : paths)
      if (!p.empty()) fs::remove(p, ec);
  }
};

// A result read back: its words (an ICKTXT group, empty for an empty part)
// and the name and kind it takes.
struct ReadResult {
  std::vector<int32_t> words;
  std::string name;
  int32_t kind = kKindBoolean;
};

void release_results(std::vector<ReadResult>& results) {
  for (ReadResult& r : results)
    if (!r.words.empty()) release_group_mesh_topology(r.words.data());
  results.clear();
}

BooleanSplitValues g_split;
int (*g_camera_axis)() = nullptr;

bool group_box(const std::vector<int32_t>& group, float box[6]) {
  box[0] = box[1] = box[2] = 3e38f;
  box[3] = box[4] = box[5] = -3e38f;
  return mesh_bounds(group.data(), box, box + 3) == 1 && box[0] <= box[3];
}

}  // namespace

BooleanSplitValues& boolean_split_values() { return g_split; }

int boolean_left_empty() { return g_left_empty ? 1 : 0; }

namespace {
OperandSlots g_slots;
}  // namespace

OperandSlots& operand_slots() { return g_slots; }

void op_buffers_release(int also_shell3) {
  for (int i = 0; i < (also_shell3 ? 3 : 2); ++i) g_slots.shell[i] = OperandSlot{};
  g_slots.cutter_copy = nullptr;
}

void operand_slots_clear() {
  for (OperandSlot& s : g_slots.shell) {
    s.node = nullptr;
    s.saved.clear();
  }
  g_slots.cutter_copy = nullptr;
  g_slots.list1.clear();
  g_slots.list2.clear();
}

void operand_slots_restore() {
  for (OperandSlot& s : g_slots.shell)
    if (s.node && !s.saved.empty())
      if (int32_t* e = model_node_entity(s.node)) entity_apply_appearances(e, s.saved);
  const std::pair<const std::vector<ModelNode*>*, const OperandSlot*> lists[] = {
      {&g_slots.list1, &g_slots.shell[0]}, {&g_slots.list2, &g_slots.shell[1]}};
  for (const auto& [list, slot] : lists)
    if (!slot->saved.empty())
      for (ModelNode* n : *list)
        if (int32_t* e = n ? model_node_entity(n) : nullptr) entity_apply_appearances(e, slot->saved);
}

int operand_lists_distinct() {
  const auto& l1 = g_slots.list1;
  const auto& l2 = g_slots.list2;
  auto holds = [](const std::vector<ModelNode*>& l, const ModelNode* n) {
    return n && std::find(l.begin(), l.end(), n) != l.end();
  };
  if (!l1.empty() && !l2.empty()) {
    for (ModelNode* n : l1)
      if (holds(l2, n)) return 0;
    return 1;
  }
  if (!l1.empty()) return holds(l1, g_slots.shell[1].node) ? 0 : 1;
  if (!l2.empty()) return holds(l2, g_slots.shell[0].node) ? 0 : 1;
  return 1;
}

int record_relation(const int32_t* a, const int32_t* b) {
  if (!a || !b) return 0;
  const int32_t la = get_record_listdepth(a), lb = get_record_listdepth(b);
  if (la == LEVEL_ROOT || lb == LEVEL_ROOT) return 1;
  if (a == b) return 2;
  const int32_t* upper = la < lb ? a : b;
  const int32_t* lower = la < lb ? b : a;
  if (la == lb) return 0;
  bool child = false;
  rec_for_each_child(upper, [&](const int32_t* c) {
    if (c == lower) child = true;
    return !child;
  });
  return child ? 2 : 0;
}
void set_view_axis_hook(int (*camera_axis)()) { g_camera_axis = camera_axis; }

int view_axis_direction(int code) {
  if (code >= 0 && code <= 5) return code;
  const int v = g_camera_axis ? g_camera_axis() : 5;
  return v >= 0 && v <= 5 ? v : 5;
}

int split_compare_axis(int direction, const float box[6]) {
  const float ex = box[3] - box[0], ey = box[4] - box[1], ez = box[5] - box[2];
  switch (direction % 3) {
    case 0: return ez > ey ? 1 : 2;   // X
    case 1: return ez > ex ? 0 : 2;   // Y
    default: return ey > ex ? 0 : 1;  // Z
  }
}

void name_uncut_piece(int32_t* model, const std::string names[4]) {
  if (!model) return;
  float cutter[6];
  if (!g_split.cutter_box_set) return;
  std::copy(g_split.cutter_box, g_split.cutter_box + 6, cutter);
  float box[6];
  if (rec_subtype(model) == ICKTXT) {
    if (mesh_bounds(model, box, box + 3) != 1) return;
  } else if (!get_record_bbox3d(model, box, 0)) {
    return;
  }
  const int axis = split_compare_axis(view_axis_direction(g_split.cut_direction), cutter);
  const bool side_a = cutter[axis] < box[axis + 3];
  set_record_name(model, names[side_a ? 0 : 1].c_str());
  set_record_group_number(model, side_a ? g_split.group_a : g_split.group_b);
}

std::vector<fs::path> boolean_output_paths(const fs::path& output) {
  fs::path stem = output;
  stem.replace_extension();
  std::vector<fs::path> out;
  for (int i = 0; i < 4; ++i) out.emplace_back(stem.string() + std::to_string(i) + ".cvl");
  return out;
}

void boolean_result_names(int operation, const std::string& name_a, const std::string& name_b,
                          std::string names[4], int* reverse_a, int* reverse_b,
                          const std::string& suffix) {
  std::string a = name_a, b = name_b;
  strip_paren_suffix(a);
  strip_paren_suffix(b);
  for (int i = 0; i < 4; ++i) names[i].clear();
  int ra = 0;
  switch (operation) {
    case BOOLEAN_UNION: names[0] = a + "+" + b; break;
    case BOOLEAN_DIFFERENCE:
    case BOOLEAN_DIFFERENCE_DETACHED:
      names[0] = a + "-" + b;
      ra = 1;
      break;
    case BOOLEAN_INTERSECT:
      names[0] = a + ".out";
      names[1] = b + ".in";
      names[2] = a + ".in";
      names[3] = b + ".out";
      break;
    case BOOLEAN_SPLIT:
      names[0] = "a-" + a;
      names[1] = "b-" + a;
      break;
    default:
      names[0] = a + ".out";
      names[1] = a + ".in";
      names[2] = a + ".in";
      names[3] = a + ".out";
      break;
  }
  for (int i = 0; i < 4; ++i)
    if (!names[i].empty()) set_name_suffix(names[i], suffix, kNameWidth);
  if (reverse_a) *reverse_a = ra;
  if (reverse_b) *reverse_b = 0;
}

std::vector<std::string> boolean_tool_argv(int operation, const std::string& a,
                                           const std::string& b, int reverse_a, int reverse_b,
                                           const std::string& output) {
  std::vector<std::string> v{"meshcsg", "-f", a,   "-e",  b,  "-Fm", "-Em",
                             "-V7",     "-o", output, "-Om"};
  v.emplace_back(reverse_a ? "-a1" : "-a0");
  v.emplace_back(reverse_b ? "-b1" : "-b0");
  if (four_outputs(operation)) v.emplace_back("-4");
  if (operation == BOOLEAN_CUT || operation == BOOLEAN_CUT_WHOLE) {
    v.emplace_back("-t8");
    v.emplace_back("-u");
    v.push_back(fixed6(operation_values().print.boolean_tolerance));
  }
  v.emplace_back("-I");
  v.emplace_back("-J");
  v.emplace_back("-m");
  v.push_back(fixed6(point_tolerance));
  return v;
}

int boolean_tool_run(int operation, const fs::path& a, const fs::path& b, int reverse_a,
                     int reverse_b, const fs::path& output) {
  set_min_error_tolerance();
  return spawn_tool("meshcsg", boolean_tool_argv(operation, a.string(), b.string(), reverse_a,
                                                 reverse_b, output.string()));
}

int z_compensation_run(const fs::path& input, const fs::path& output) {
  set_min_error_tolerance();
  tool_env_set("RV_MESHMEND", "Z-compensation");
  const std::vector<std::string> v{"meshmend", "-o", output.string(), "-f", input.string(), "-e",
                                   fixed6(operation_values().print.boolean_tolerance), "-5", "-m",
                                   fixed6(point_tolerance)};
  return spawn_tool("meshmend", v);
}

int exchange_file_to_records(const fs::path& path, std::vector<int32_t>* out) {
  if (!out) return 0;
  out->clear();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 0;
  if (fs::file_size(path, ec) == 0) return ec ? 0 : 1;
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return 0;
  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  const int ok = tri_exchange_read(path, &list, &count, box, ctx);
  std::vector<int32_t> poly;
  if (ok && count > 0) {
    polyhd_begin(static_cast<std::size_t>(count));
    for (TriCell* c = list; c; c = c->next) {
      const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t) continue;
      float f[9];
      for (int k = 0; k < 3; ++k) {
        f[3 * k] = t->v[k]->x;
        f[3 * k + 1] = t->v[k]->y;
        f[3 * k + 2] = t->v[k]->z;
      }
      polyhd_add_face(work_buffer, f);
    }
    set_record_word20(work_buffer, kKindBoolean);
    poly.assign(work_buffer, work_buffer + rec_totlen(work_buffer));
  }
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  if (!ok) return 0;
  if (poly.empty()) return 1;
  out->assign(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(out->data(), NODE, GROUP);
  out->insert(out->end(), poly.begin(), poly.end());
  (*out)[W_DATALEN] = static_cast<int32_t>(poly.size());
  return 1;
}

int exchange_file_to_group(const fs::path& path, std::vector<int32_t>* out, int /*split_faces*/) {
  if (!out) return 0;
  std::vector<int32_t> group;
  if (!exchange_file_to_records(path, &group)) return 0;
  out->clear();
  if (group.empty()) return 1;
  return convert_to_icktxt(group.data(), out, ICKTXT_DEFAULT_COLOUR) && !out->empty() ? 1 : 0;
}

int32_t* boolean_run(int operation, int remove, int insert, const BooleanOperands& ops,
                     const char* suffix, std::vector<int32_t*>* out) {
  if (out) out->clear();
  g_left_empty = false;
  if (!model_buffer || !ops.a || !ops.b) return nullptr;
  if (get_record_listdepth(ops.a) == LEVEL_ROOT || get_record_listdepth(ops.b) == LEVEL_ROOT)
    return nullptr;
  const bool known = operation == BOOLEAN_UNION || operation == BOOLEAN_DIFFERENCE ||
                     operation == BOOLEAN_INTERSECT || operation == BOOLEAN_SPLIT ||
                     operation == BOOLEAN_DIFFERENCE_DETACHED ||
                     operation == BOOLEAN_CUT || operation == BOOLEAN_MERGE_SURFACES ||
                     operation == BOOLEAN_CUT_WHOLE;
  if (!known) return nullptr;
  const int no_links = operation == BOOLEAN_CUT || operation == BOOLEAN_MERGE_SURFACES ||
                       operation == BOOLEAN_CUT_WHOLE;

  // Names, cut at the last ".".
  auto display = [](const int32_t* rec) {
    std::string n = entity_display_name(rec);
    const std::size_t dot = n.rfind('.');
    if (dot != std::string::npos && dot > 0) n.resize(dot);
    return n;
  };
  const std::string name_a = display(ops.a), name_b = display(ops.b);
  if (operation == BOOLEAN_SPLIT && !g_split.cutter_box_set) {
    int32_t* gb = model_object_group(ops.b);
    if (gb && rec_subtype(gb) == ICKTXT && mesh_bounds(gb, g_split.cutter_box, g_split.cutter_box + 3))
      g_split.cutter_box_set = g_split.cutter_box[0] <= g_split.cutter_box[3];
  }

  RunFiles files;
  const fs::path& temp = get_temp_dir();
  const fs::path path_a = make_numbered_path(temp, "RVboolean1", "cvl");
  files.paths.push_back(path_a);
  const fs::path path_b = make_numbered_path(temp, "RVboolean2", "cvl");
  files.paths.push_back(path_b);
  const fs::path path_o = make_numbered_path(temp, "RVboolean3", "cvl");
  files.paths.push_back(path_o);
  if (path_a.empty() || path_b.empty() || path_o.empty()) return nullptr;
  std::vector<fs::path> outputs;
  if (four_outputs(operation)) outputs = boolean_output_paths(path_o);
  fs::path ext_a, ext_b, merge1, merge2;
  std::vector<fs::path> merge_out1, merge_out2;
  if (operation == BOOLEAN_MERGE_SURFACES) {
    ext_a = make_numbered_path(temp, "RVextrude1", "cvl");
    ext_b = make_numbered_path(temp, "RVextrude2", "cvl");
    merge1 = make_numbered_path(temp, "RVmerge1", "cvl");
    merge2 = make_numbered_path(temp, "RVmerge2", "cvl");
    for (const fs::path* p : {&ext_a, &ext_b, &merge1, &merge2}) files.paths.push_back(*p);
    if (ext_a.empty() || ext_b.empty() || merge1.empty() || merge2.empty()) return nullptr;
    merge_out1 = boolean_output_paths(merge1);
    merge_out2 = boolean_output_paths(merge2);
  }
  for (const auto* v : {&outputs, &merge_out1, &merge_out2})
    files.paths.insert(files.paths.end(), v->begin(), v->end());

  // The operands' triangles.
  const std::vector<int32_t*> models_a = operand_models(ops.a, ops.list1, ops.count1);
  const std::vector<int32_t*> models_b = operand_models(ops.b, ops.list2, ops.count2);
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return nullptr;
  TriCell* list_a = nullptr;
  TriCell* list_b = nullptr;
  auto free_lists = [&] {
    trilist_free(&list_a, ctx);
    trilist_free(&list_b, ctx);
    mesh_context_free(ctx);
    ctx = nullptr;
  };
  if (!collect(models_a, &list_a) || !collect(models_b, &list_b)) {
    free_lists();
    return nullptr;
  }
  int32_t* group_a = model_object_group(ops.a);
  const int32_t word71 = group_a ? get_record_word71(group_a) : 0;
  const int32_t word72 = group_a ? get_record_word72(group_a) : 0;
  set_model_size_tolerance(ops.a);
  const float tol_a = point_tolerance;
  set_model_size_tolerance(ops.b);
  point_tolerance = std::max(point_tolerance, tol_a);

  std::string names[4];
  int rev_a = 0, rev_b = 0;
  boolean_result_names(operation, name_a, name_b, names, &rev_a, &rev_b, suffix ? suffix : "");

  const int wrote_a = tri_exchange_write(list_a, path_a, rev_a, no_links);
  const int wrote_b = wrote_a && tri_exchange_write(list_b, path_b, rev_b, no_links);
  free_lists();
  if (!wrote_a || !wrote_b) {
    report_save_error((wrote_a ? path_b : path_a).string());
    return nullptr;
  }

  // The tool. Outputs it does not write stay absent.
  std::error_code ec;
  fs::remove(path_o, ec);
  int ran = 0;
  if (operation == BOOLEAN_MERGE_SURFACES) {
    fs::remove(merge1, ec);
    fs::remove(merge2, ec);
    ran = z_compensation_run(path_a, ext_a) && z_compensation_run(path_b, ext_b) &&
          boolean_tool_run(BOOLEAN_INTERSECT, path_a, ext_b, 0, 0, merge1) &&
          boolean_tool_run(BOOLEAN_INTERSECT, path_b, ext_a, 0, 0, merge2);
  } else {
    ran = boolean_tool_run(operation, path_a, path_b, rev_a, rev_b, path_o);
  }
  if (!ran) return nullptr;

  // Every output read and checked first.
  const int split = operation != BOOLEAN_CUT_WHOLE && operation_values().repair.separate_faces;
  std::vector<ReadResult> results;
  auto read = [&](const fs::path& p, const std::string& name) {
    ReadResult r;
    r.name = name;
    // The detached difference stays plain records (no topology).
    const int got = operation == BOOLEAN_DIFFERENCE_DETACHED
                        ? exchange_file_to_records(p, &r.words)
                        : exchange_file_to_model(p, &r.words, split);
    if (!got) return false;
    results.push_back(std::move(r));
    return true;
  };
  bool ok = true;
  std::vector<int> order;  // the results kept, in insertion order
  switch (operation) {
    case BOOLEAN_UNION:
    case BOOLEAN_DIFFERENCE:
    case BOOLEAN_DIFFERENCE_DETACHED:
      ok = read(path_o, names[0]);
      order = {0};
      break;
    case BOOLEAN_INTERSECT:
      for (int i = 0; i < 4 && ok; ++i) ok = read(outputs[i], names[i]);
      order = {0, 2, 3, 1};
      break;
    case BOOLEAN_CUT:
    case BOOLEAN_CUT_WHOLE:
      for (int i = 0; i < 4 && ok; ++i) ok = read(outputs[i], names[i]);
      order = {0, 2};
      break;
    case BOOLEAN_SPLIT:
      // Pieces 0 and 2, the cap twice.
      ok = read(outputs[0], names[1]) && read(outputs[2], names[0]) &&
           read(outputs[3], "") && read(outputs[3], "");
      break;
    default:  // merge
      for (int i = 0; i < 4 && ok; ++i) ok = read(merge_out1[i], names[i]);
      for (int i = 0; i < 4 && ok; ++i) ok = read(merge_out2[i], names[i]);
      order = {0, 2, 4, 6};
      break;
  }
  if (operation == BOOLEAN_SPLIT) {
    const bool cap = ok && !results[2].words.empty();
    const bool piece0 = ok && !results[0].words.empty();
    const bool piece2 = ok && !results[1].words.empty();
    if (!ok || ((!piece0 || !piece2) && !cap) || (!piece0 && !piece2)) {
      release_results(results);
      if (ok) name_uncut_piece(ops.a, names);
      return nullptr;
    }
  } else if (ok) {
    // The required outputs must hold triangles, else nothing is made.
    const std::vector<int> required =
        operation == BOOLEAN_INTERSECT ? std::vector<int>{0, 1, 2, 3} : order;
    for (int i : required)
      if (results[static_cast<std::size_t>(i)].words.empty()) {
        ok = false;
        g_left_empty = true;
      }
  }
  if (!ok) {
    release_results(results);
    return nullptr;
  }

  // The first operand's appearance.
  Appearance look;
  int look_flags = 0;
  entity_get_appearance(ops.a, look.rgb, &look_flags);

  auto finish = [&](int32_t* r, int32_t kind, const std::string& name) {
    set_record_name(r, name.c_str());
    if (rec_datalen(r) > 0) set_record_word20(r + rec_headlen(r), kind);
    entity_set_appearance(r, look.rgb, look_flags);
    if (get_record_listdepth(r) == LEVEL_GROUP && operation <= BOOLEAN_SPLIT) {
      set_record_word71(r, word71);
      set_record_word72(r, word72);
    }
    refresh_result_stamps(r);
    if (get_record_listdepth(r) == LEVEL_GROUP) set_group_word20(r, 0);
  };

  if (operation == BOOLEAN_SPLIT) {
    // results: the piece of output 0, the piece of output 2, the cap twice.
    const bool have0 = !results[0].words.empty(), have2 = !results[1].words.empty();
    bool swap = false;
    float b0[6], b2[6];
    if (have0 && have2 && g_split.cutter_box_set && group_box(results[0].words, b0) &&
        group_box(results[1].words, b2)) {
      const int axis =
          split_compare_axis(view_axis_direction(g_split.cut_direction), g_split.cutter_box);
      swap = b2[axis + 3] < b0[axis + 3] || (b2[axis + 3] == b0[axis + 3] && b2[axis] < b0[axis]);
    }
    if (remove) {
      std::vector<std::ptrdiff_t> offsets;
      for (int32_t* g : models_a) offsets.push_back(offset_of(g));
      std::sort(offsets.begin(), offsets.end(), std::greater<>());
      offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
      for (std::ptrdiff_t off : offsets) delete_model_record(model_buffer + off);
    }
    struct Side {
      int piece;  // index into results
      int cap;
      std::string name;
      int32_t group;
      const float* colour;
    };
    const Side sides[2] = {
        {swap ? 0 : 1, 2, names[0], g_split.group_a, g_split.colour_a},
        {swap ? 1 : 0, 3, names[1], g_split.group_b, g_split.colour_b},
    };
    std::vector<std::ptrdiff_t> made;
    for (const Side& side : sides) {
      ReadResult& piece = results[static_cast<std::size_t>(side.piece)];
      ReadResult& cap = results[static_cast<std::size_t>(side.cap)];
      if (piece.words.empty()) {
        if (!cap.words.empty()) release_group_mesh_topology(cap.words.data());
        cap.words.clear();
        continue;
      }
      set_record_word20(piece.words.data() + rec_headlen(piece.words.data()), kKindBoolean);
      std::ptrdiff_t at = -1;
      if (!cap.words.empty()) {
        // The cap closing the piece of output 0 is flipped.
        if (side.piece == 0) reverse_mesh_triangles(cap.words.data());
        for (int32_t* c = cap.words.data() + rec_headlen(cap.words.data());
             c < rec_end(cap.words.data()); c = rec_end(c))
          set_record_word20(c, kKindSplitCap);
        const std::ptrdiff_t cap_at = append_to_root(cap.words);
        const std::ptrdiff_t piece_at = append_to_root(piece.words);
        if (cap_at < 0 || piece_at < 0) continue;
        int32_t* merged = icktxt_merge(model_buffer + cap_at, model_buffer + piece_at);
        at = merged ? offset_of(merged) : piece_at;
      } else {
        at = append_to_root(piece.words);
      }
      piece.words.clear();
      cap.words.clear();
      if (at < 0) continue;
      int32_t* r = model_buffer + at;
      finish(r, kKindBoolean, side.name);
      set_record_group_number(r, side.group);
      entity_set_color(r, side.colour);
      made.push_back(at);
    }
    release_results(results);
    if (made.empty()) return nullptr;
    if (out)
      for (std::ptrdiff_t at : made) out->push_back(model_buffer + at);
    return model_buffer + made.back();
  }

  if (operation == BOOLEAN_DIFFERENCE_DETACHED || !insert) {
    // The last kept result, detached: the others are not needed.
    ReadResult& keep = results[static_cast<std::size_t>(order.back())];
    for (std::size_t i = 0; i < results.size(); ++i)
      if (static_cast<int>(i) != order.back() && !results[i].words.empty())
        release_group_mesh_topology(results[i].words.data());
    g_detached = std::move(keep.words);
    const std::string name = keep.name;  // keep goes with the results
    results.clear();
    finish(g_detached.data(),
           operation == BOOLEAN_DIFFERENCE_DETACHED ? kKindVolume : kKindBoolean, name);
    if (operation == BOOLEAN_DIFFERENCE_DETACHED) {
      int32_t* pa = model_object_group(ops.a);
      const int32_t sa = pa ? get_group_word20(pa) : 0;
      const int32_t sb =
          get_record_listdepth(ops.b) == LEVEL_GROUP ? get_group_word20(ops.b) : 1;
      set_group_word20(g_detached.data(), sa == 2 || sb == 2 ? 2 : (sa && sb) ? 1 : 0);
    }
    return g_detached.data();
  }

  // When A is a face of a triangle model, its group takes the results' faces.
  std::ptrdiff_t parent_at = -1;
  if (!ops.list1 && get_record_listdepth(ops.a) == LEVEL_OBJECT)
    if (int32_t* pg = model_object_group(ops.a); pg && icktxt_context(pg)) parent_at = offset_of(pg);

  // The operands out (the higher address first), then the results in.
  if (remove) {
    std::vector<int32_t*> gone = models_a;
    if (operation != BOOLEAN_CUT && operation != BOOLEAN_CUT_WHOLE)
      gone.insert(gone.end(), models_b.begin(), models_b.end());
    std::vector<std::ptrdiff_t> offsets;
    for (int32_t* g : gone) offsets.push_back(offset_of(g));
    std::sort(offsets.begin(), offsets.end(), std::greater<>());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (std::ptrdiff_t off : offsets) {
      const int32_t len = rec_totlen(model_buffer + off);
      if (!delete_model_record(model_buffer + off)) continue;
      if (parent_at >= off && parent_at < off + len)
        parent_at = -1;  // the group itself went
      else if (parent_at >= off + len)
        parent_at -= len;
    }
  }
  std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer));
  for (int i : order) need += results[static_cast<std::size_t>(i)].words.size();
  model_buffer_make_room(need / 2, nullptr);
  auto last_root_child = [] {
    int32_t* last = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      last = c;
      return true;
    });
    return last;
  };
  std::vector<std::ptrdiff_t> made;
  for (int i : order) {
    ReadResult& r = results[static_cast<std::size_t>(i)];
    const std::ptrdiff_t at = append_to_root(r.words);
    if (at < 0) {
      release_group_mesh_topology(r.words.data());
      continue;
    }
    if (parent_at < 0) {
      finish(model_buffer + at, r.kind, r.name);
      made.push_back(at);
      continue;
    }
    // Each face moves into A's group; the emptied result goes.
    int32_t* res = model_buffer + at;
    std::ptrdiff_t face_at = -1;
    while (res && rec_datalen(res) > 0 && is_mesh_subobject(res + rec_headlen(res))) {
      if (!icktxt_adopt_face(nullptr, res, res + rec_headlen(res), model_buffer + parent_at, 0))
        break;
      int32_t* parent = model_buffer + parent_at;
      int32_t* last = nullptr;
      rec_for_each_child(parent, [&](int32_t* c) {
        last = c;
        return true;
      });
      if (last) {
        face_at = offset_of(last);
        finish(last, r.kind, r.name);
      }
      res = last_root_child();
    }
    if (res && res != model_buffer + parent_at && offset_of(res) > parent_at) {
      release_group_mesh_topology(res);
      delete_record(res, model_buffer);
    }
    if (face_at >= 0) made.push_back(face_at);
  }
  for (std::size_t i = 0; i < results.size(); ++i)
    if (std::find(order.begin(), order.end(), static_cast<int>(i)) == order.end() &&
        !results[i].words.empty())
      release_group_mesh_topology(results[i].words.data());
  results.clear();
  if (made.empty()) return nullptr;
  if (out)
    for (std::ptrdiff_t at : made) out->push_back(model_buffer + at);
  return model_buffer + made.back();
}

int32_t* boolean_multiple_join(int operation, int remove, int insert, const char* suffix) {
  if (!model_buffer) return nullptr;
  RunFiles files;
  const fs::path& temp = get_temp_dir();
  std::vector<fs::path> originals;
  std::vector<std::ptrdiff_t> selected;
  float largest = 0.0f;
  bool first = true;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    int32_t* e = model_node_entity(n);
    if (!e || get_record_listdepth(e) == LEVEL_ROOT) continue;
    const fs::path p = make_numbered_path(temp, "RVboolOrig", "cvl");
    files.paths.push_back(p);
    if (p.empty()) return nullptr;
    if (first) op_history_begin(e, nullptr, op_cmd::ID_BOOLEAN_MULTIPLE);
    first = false;
    MeshContext* ctx = mesh_context_new();
    if (!ctx) return nullptr;
    TriCell* list = nullptr;
    int count = 0;
    const bool ok = icktxt_collect_triangles(e, &list, &count, nullptr) &&
                    tri_exchange_write(list, p, 0, 0);
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
    if (!ok) {
      report_save_error(p.string());
      return nullptr;
    }
    set_model_size_tolerance(e);
    largest = std::max(largest, point_tolerance);
    originals.push_back(p);
    selected.push_back(offset_of(e));
  }
  if (originals.empty()) return nullptr;
  point_tolerance = largest;

  // Each further model joined into the result so far.
  fs::path current = originals[0];
  for (std::size_t i = 1; i < originals.size(); ++i) {
    const fs::path next = make_numbered_path(temp, "RVboolTmp", "cvl");
    files.paths.push_back(next);
    if (next.empty()) return nullptr;
    std::error_code ec;
    fs::remove(next, ec);
    if (!boolean_tool_run(operation, current, originals[i], 0, 0, next)) return nullptr;
    if (current != originals[0]) fs::remove(current, ec);
    current = next;
  }

  // The result read and checked before the selection goes.
  std::vector<int32_t> words;
  if (!exchange_file_to_model(current, &words, operation_values().repair.separate_faces) ||
      words.empty()) {
    if (!words.empty()) release_group_mesh_topology(words.data());
    return nullptr;
  }
  if (rec_datalen(words.data()) > 0) {
    int32_t* object = words.data() + rec_headlen(words.data());
    set_record_word20(object, kKindBoolean);
    entity_reset_kind_colours(words.data());
  }
  std::string name = "Multiple selection";
  set_name_suffix(name, suffix ? suffix : "", kNameWidth);
  set_record_name(words.data(), name.c_str());

  if (remove) {
    std::sort(selected.begin(), selected.end(), std::greater<>());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (std::ptrdiff_t off : selected) delete_model_record(model_buffer + off);
    selection_clear();
  }
  int32_t* r = nullptr;
  if (insert) {
    const std::ptrdiff_t at = append_to_root(words);
    if (at < 0) {
      release_group_mesh_topology(words.data());
      return nullptr;
    }
    r = model_buffer + at;
  } else {
    g_detached = std::move(words);
    r = g_detached.data();
  }
  op_history_mark(r, nullptr);
  refresh_result_stamps(r);
  set_group_word20(r, 0);
  return r;
}
