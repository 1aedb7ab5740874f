#include "model/ops/triangle_skin.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/slice/skin.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/ops/tool_op_helpers.h"
#include "model/selection.h"
#include "model/triangle_topology.h"

// ---- Triangle skin --------------------------------------------------------------------

int32_t* triangle_skin(int32_t* sections, const char* stl_path, int call_code) {
  int32_t* made = make_triangle_skin(sections, stl_path, call_code);
  if (!made || stl_path) return made;
  // The new triangle model leaves the work buffer for the model's ROOT with
  // its mesh context.
  if (!model_buffer) return nullptr;
  const int32_t handle = get_record_word26_ptr(made);
  std::vector<int32_t> copy(made, rec_end(made));
  set_record_word26_ptr(made, 0);
  model_buffer_make_room(copy.size(), nullptr);
  int32_t* group = lastinsert(nullptr, model_buffer, copy.data());
  if (!group) {
    release_group_mesh_topology(copy.data());
    return nullptr;
  }
  set_record_word26_ptr(group, handle);
  return group;
}

// ---- Edge-line sketch -----------------------------------------------------------------

namespace {

constexpr int IDS_CURVE_EDIT_HINT = 41510;
constexpr int IDS_CURVE_EDIT_FH_HINT = 41511;

EdgeSketchHooks g_hooks;

void status(const char* format, double percent) {
  char text[64];
  std::snprintf(text, sizeof text, format, percent);
  SetStatusText(text);
}

bool curve_closed(const int32_t* curve) {
  if (rec_listtype(curve) == POLYG3) return true;
  if (rec_listtype(curve) == NODE) {
    bool closed = false;
    rec_for_each_child(curve, [&](const int32_t* c) {
      closed = curve_closed(c);
      return false;
    });
    return closed;
  }
  const int n = chain_point_count(curve, 3);
  return is_curve_list(rec_listtype(curve)) && n > 2 &&
         points3d_equal(chain_point(curve, 3, 1), chain_point(curve, 3, n));
}

// Records of the model by descending position, kept as offsets.
void sort_descending(std::vector<std::ptrdiff_t>& list) {
  std::sort(list.begin(), list.end(), std::greater<>());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The shown faces of the selected triangle models that meet the box and face
// the eye.
std::vector<std::ptrdiff_t> faces_to_cut(const float box[6], const float dir[3]) {
  std::vector<std::ptrdiff_t> faces;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    int32_t* group = model_node_entity(n);
    if (!icktxt_context(group)) continue;
    rec_for_each_child(group, [&](int32_t* c) {
      float fb[6];
      if (is_mesh_subobject(c) && (entity_get_draw_flags(c, DRAW_MASK_DEFAULTS) & DRAW_VISIBLE) &&
          get_record_cached_bbox(c, fb) && box_overlaps(fb, box, 3) &&
          face_is_front_facing(c, fb, dir, group))
        faces.push_back(c - model_buffer);
      return true;
    });
  }
  sort_descending(faces);
  return faces;
}

// The groups holding a boolean result, each once, by descending position.
std::vector<std::ptrdiff_t> cut_groups() {
  std::vector<std::ptrdiff_t> groups;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (get_record_maintype(g) != GROUP) return true;
    bool cut = false;
    rec_for_each_child(g, [&](const int32_t* c) {
      cut = get_record_word20(c) == kKindBoolean;
      return !cut;
    });
    if (cut) groups.push_back(g - model_buffer);
    return true;
  });
  sort_descending(groups);
  return groups;
}

bool stopped_by_user() {
  if (!progress_stop_flag) return false;
  MsgBoxOk(
      "Command stopped by the user, you may try 'Edit>Undo' to\r\nrestore the previous "
      "situation.");
  progress_stop_flag = 0;
  return true;
}

}  // namespace

EdgeSketchHooks& edge_sketch_hooks() { return g_hooks; }
void edge_sketch_hooks_reset() { g_hooks = EdgeSketchHooks{}; }

void edge_sketch_start() {
  if (g_hooks.set_edgeline_busy) g_hooks.set_edgeline_busy(0);
  if (g_hooks.tools_window_enable) g_hooks.tools_window_enable(0);
  SetStatusText(
      GetLangTextOr(IDS_CURVE_EDIT_HINT, "Left mouse: add point, right: end edit, K: open toolbar")
          .c_str());
  if (g_hooks.tools_push_hint) g_hooks.tools_push_hint(IDS_CURVE_EDIT_FH_HINT);
}

void edge_sketch_end() {
  if (g_hooks.tools_pop_hint) g_hooks.tools_pop_hint();
  if (g_hooks.redraw) g_hooks.redraw("end_edgeline_pick");
  if (g_hooks.tools_default_help) g_hooks.tools_default_help();
  if (g_hooks.set_edgeline_busy) g_hooks.set_edgeline_busy(1);
}

int face_is_front_facing(const int32_t* face, const float box[6], const float view_dir[3],
                         const int32_t* group) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx || !ctx->tree || !is_mesh_subobject(face)) return 0;
  TriCell* list = nullptr;
  int count = 0, err = 0;
  ++ctx->visit_stamp;
  int front = 0;
  if (tree_collect_set_in_box(ctx->tree, get_record_word34(face), box, &list, &count, &err, ctx)) {
    for (TriCell* c = list; c && !front; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t) continue;
      if (!toptri_bit(t, TRI_BIT_NORMAL_VALID) && !toptri_compute_normal(t))
        toptri_set_bit(t, TRI_BIT_DEGENERATE);
      if (toptri_bit(t, TRI_BIT_DEGENERATE)) continue;
      front = vec3_dot(t->normal, view_dir) > 0.01f ? 1 : 0;
    }
  }
  trilist_free(&list, ctx);
  return front;
}

int cut_face_by_cutter(int32_t* face, int32_t* cutter) {
  BooleanOperands ops;
  ops.a = face;
  ops.b = cutter;
  return boolean_run(BOOLEAN_CUT_WHOLE, 1, 1, ops, "", nullptr) ? 1 : 0;
}

int32_t* sketch_repair_group(int32_t* group) {
  RepairValues& rv = operation_values().repair;
  const RepairValues kept = rv;
  if (count_closed_polygons(group) == 0) rv.gap_fill_tolerance = -3.0f;
  rv.fix_gap_fill = 0;
  double size = 0;
  if (selection_mesh_size(group, &size)) rv.gap_stitch_tolerance = static_cast<float>(size);
  RepairRunRequest req;
  req.entity = group;
  req.delete_sources = 1;
  req.mode = 1;
  int32_t* result = verify_repair_shells(req);
  BeginBusyCursor();
  // The stitch tolerance was for this repair only.
  rv.fix_gap_fill = kept.fix_gap_fill;
  rv.gap_fill_tolerance = kept.gap_fill_tolerance;
  rv.gap_stitch_tolerance = kept.gap_stitch_tolerance;
  return result;
}

void edge_sketch_split(const int32_t* curve) {
  if (!curve) return;
  float dir[3] = {0, 0, 1};
  if (!g_hooks.view_direction || !g_hooks.view_direction(dir)) return;
  if (!curve_closed(curve)) {
    MsgBoxOk("The edge sketch curve must be closed.");
    return;
  }
  if (!g_hooks.make_cutter_polyline) {
    MsgBoxOk("Edge line sketch is not available.");
    return;
  }
  const int32_t* polyline = g_hooks.make_cutter_polyline(curve);
  if (!polyline || !model_buffer) return;
  BeginBusyCursor();

  // The temporary cutter group, the last child of the ROOT.
  std::vector<int32_t> head(static_cast<std::size_t>(get_header_length_for_subtype(ICKTXT)), 0);
  init_record(head.data(), NODE, ICKTXT);
  std::vector<int32_t> cutter_words(polyline, rec_end(polyline));
  model_buffer_make_room(head.size() + cutter_words.size(), nullptr);
  int32_t* tmp = lastinsert(nullptr, model_buffer, head.data());
  if (!tmp) return;
  // Cuts insert their results before it: it is found as the ROOT's last child.
  auto cutter_group = [] { return get_last_child(model_buffer); };
  auto remove_cutter = [&] { delete_model_record(cutter_group()); };
  int32_t* cutter = lastinsert(tmp, model_buffer, cutter_words.data());
  float box[6];
  if (!cutter || !ensure_icktxt(cutter, cutter_group(), 2, 1) ||
      !mesh_bounds(cutter_group(), box, box + 3)) {
    remove_cutter();
    return;
  }
  std::vector<std::ptrdiff_t> faces = faces_to_cut(box, dir);
  selection_clear();

  for (std::size_t t = 0; t < faces.size(); ++t) {
    status("Phase: splitting %.1f%%", 100.0 * static_cast<double>(t) / static_cast<double>(faces.size()));
    int32_t* cutter_face = nullptr;
    rec_for_each_child(cutter_group(), [&](int32_t* c) {
      cutter_face = c;
      return false;
    });
    bool ok = cutter_face != nullptr;
    // A face whose box meets the cutter's but which the cutter misses stays whole.
    if (ok && !cut_face_by_cutter(model_buffer + faces[t], cutter_face)) ok = boolean_left_empty() != 0;
    if (!ok) {
      SetStatusText("");
      remove_cutter();
      return;
    }
    BeginBusyCursor();
  }
  remove_cutter();

  const std::vector<std::ptrdiff_t> groups = cut_groups();
  int32_t* last = nullptr;
  for (std::size_t t = 0; t < groups.size(); ++t) {
    status("Phase: repairing %.1f%%", 100.0 * static_cast<double>(t) / static_cast<double>(groups.size()));
    last = sketch_repair_group(model_buffer + groups[t]);
    if (stopped_by_user()) break;
  }
  if (g_hooks.changes_to_model_tree) g_hooks.changes_to_model_tree(last);
  SetStatusText("");
}
