#include "model/ops/triangle_extrude.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/mesh_results.h"
#include "mesh/open_edge_walls.h"
#include "mesh/tolerance.h"
#include "mesh/tricolour.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "model/model_list.h"
#include "model/ops/transform_hooks.h"
#include "model/triangle_topology.h"

namespace {

constexpr const char* kNormalsQuestion =
    "The selected object contains triangles which normal directions\r\nmay deviat too much "
    "(>90.0 degrees) for a reliable extrude operation.\r\n\r\nContinue Extrude from Surface";

TransformHooks g_hooks;
MeshOpColours g_colours;

// Lists freed on every way out.
struct Lists {
  MeshContext* ctx = nullptr;
  TriCell* collected = nullptr;
  TriCell* clones = nullptr;
  TriCell* walls = nullptr;
  ~Lists() {
    if (!ctx) return;
    trilist_free(&collected, ctx);
    trilist_free(&clones, ctx);
    trilist_free(&walls, ctx);
  }
};

void paint(TopoTriangle* t) {
  const float* c = g_colours.paint;
  const float corners[3][3] = {{c[0], c[1], c[2]}, {c[0], c[1], c[2]}, {c[0], c[1], c[2]}};
  toptri_set_corner_colors(t, corners);
}

// Face number, paint colour and widened box of the new triangles.
void prepare_new(TriCell* list, int32_t face_number) {
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    toptri_set_set_id(t, face_number);
    paint(t);
    toptri_compute_normal(t);
  }
}

void compute_normals(TriCell* list) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo && !toptri_bit(c->tri->topo, TRI_BIT_NORMAL_VALID))
      toptri_compute_normal(c->tri->topo);
}

bool box_empty(const float b[6]) { return !(b[0] <= b[3] && b[1] <= b[4] && b[2] <= b[5]); }

// Inserts a copy of src after the record at `after` (as the last child of
// the record at `parent` when after < 0); its offset, or -1.
std::ptrdiff_t insert_record_words(std::ptrdiff_t after, std::ptrdiff_t parent,
                                   const std::vector<int32_t>& src) {
  model_buffer_make_room(src.size(), nullptr);
  const std::ptrdiff_t anchor = after >= 0 ? after : parent;
  const std::ptrdiff_t end = anchor + rec_totlen(model_buffer + anchor);
  int32_t* at = after >= 0 ? nextinsert(model_buffer + after, model_buffer, src.data())
                           : lastinsert(model_buffer + parent, model_buffer, src.data());
  if (!at) return -1;
  model_nodes_shift_pointers(model_list_head, model_buffer + end,
                             static_cast<std::ptrdiff_t>(src.size()));
  return at - model_buffer;
}

void remove_record(std::ptrdiff_t at) {
  int32_t* rec = model_buffer + at;
  const int32_t len = rec_totlen(rec);
  const std::ptrdiff_t end = at + len;
  if (ModelNode* n = model_node_find(rec)) {
    model_list_delete(n);
    return;
  }
  if (delete_record(rec, model_buffer))
    model_nodes_shift_pointers(model_list_head, model_buffer + end, -len);
}

// A new context over the model's triangles and the extra lists; attached to
// the model in place of the old one, which goes. False (nothing changed)
// when memory ran out.
bool rebuild_context(int32_t* model, MeshContext* old, TriCell* walls, TriCell* clones) {
  TriCell* all = nullptr;
  int count = 0;
  ++old->visit_stamp;
  bool ok = !old->tree || tree_collect_all(old->tree, &all, &count, old);
  int err = 0;
  if (ok) ok = trilist_copy(walls, &count, &all, &err, old) && trilist_copy(clones, &count, &all, &err, old);
  MeshContext* made = ok ? mesh_context_new() : nullptr;
  if (made) {
    float box[6] = {0, 0, 0, 0, 0, 0};
    if (all) trilist_box(all, box);
    if (!mesh_tree_build(all, static_cast<uint32_t>(count), box, &err, made)) {
      mesh_context_free(made);
      made = nullptr;
    }
  }
  trilist_free(&all, old);
  if (!made) return false;
  made->visit_stamp = old->visit_stamp + 1;
  made->last_id = std::max(made->last_id, old->last_id);
  set_record_word26_ptr(model, mesh_context_handle(made));
  tree_free(old);
  old->tree = nullptr;
  mesh_context_free(old);
  return true;
}

}  // namespace

TransformHooks& transform_hooks() { return g_hooks; }
void transform_hooks_reset() {
  g_hooks = TransformHooks{};
  g_colours = MeshOpColours{};
}
MeshOpColours& mesh_op_colours() { return g_colours; }

void extrude_direction(int code, const float mean_normal[3], float out[3]) {
  static const float kAxes[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                     {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
  for (int k = 0; k < 3; ++k)
    out[k] = code >= 0 && code < 6 ? kAxes[code][k]
                                   : (code == 7 ? -mean_normal[k] : mean_normal[k]);
}

int32_t* extrude_triangles(int32_t* rec, int direction, float distance, int close_open) {
  if (!rec || !model_buffer) return nullptr;
  const int32_t depth = get_record_listdepth(rec);
  if (depth != LEVEL_GROUP && depth != LEVEL_OBJECT) return nullptr;
  const bool face_input = depth == LEVEL_OBJECT;
  int32_t* model = rec;
  int32_t face_number = 0;
  float face_box[6] = {};
  if (face_input) {
    if (rec_subtype(rec) != ICSURF) return nullptr;
    model = find_parent_record(rec, model_buffer);
    if (!model || !is_mesh_object(model)) return nullptr;
    face_number = get_record_word34(rec);
    if (!get_record_cached_bbox(rec, face_box) || box_empty(face_box)) {
      if (!mesh_subobject_bounds(rec, face_box, face_box + 3)) return nullptr;
      set_record_cached_bbox(rec, face_box);
    }
    // The box test of the tree sees the records' widened boxes.
    for (int k = 0; k < 3; ++k) {
      face_box[k] -= point_tolerance;
      face_box[k + 3] += point_tolerance;
    }
  } else if (!is_mesh_object(rec)) {
    return nullptr;
  }
  if (!icktxt_context(model)) return nullptr;
  const std::ptrdiff_t model_at = model - model_buffer;
  const std::ptrdiff_t rec_at = rec - model_buffer;
  // Open edges are told by the neighbour links: a model read from a file
  // has none until its topology is built.
  if (!icktxt_update_topology_run(model, nullptr)) return nullptr;
  model = model_buffer + model_at;
  rec = model_buffer + rec_at;
  MeshContext* ctx = icktxt_context(model);
  if (!ctx || !ctx->tree) return nullptr;

  Lists lists;
  lists.ctx = ctx;
  int err = 0;
  int count = 0;
  ++ctx->visit_stamp;
  const int collected =
      face_input ? tree_collect_set_in_box(ctx->tree, face_number, face_box, &lists.collected,
                                           &count, &err, ctx)
                 : tree_collect_all(ctx->tree, &lists.collected, &count, ctx);
  if (!collected || !lists.collected) return nullptr;

  compute_normals(lists.collected);
  if (normals_deviate(lists.collected, 90.0) && !MsgBoxYesNo(kNormalsQuestion)) return nullptr;

  BeginBusyCursor();
  struct BusyEnd {
    ~BusyEnd() { EndBusyCursor(); }
  } busy_end;

  bool open = false;
  for (TriCell* c = lists.collected; c && !open; c = c->next)
    open = c->tri && c->tri->topo && toptri_neighbour_count(c->tri->topo) < 3;
  if (open && close_open) {
    if (!trilist_clone(lists.collected, nullptr, &lists.clones, &err, ctx)) return nullptr;
    trilist_reverse(lists.clones);  // the bottom of the solid faces the other way
  }

  float mean[3] = {0, 0, 0};
  trilist_mean_normal(lists.collected, mean);
  float dir[3];
  extrude_direction(direction, mean, dir);
  const float v[3] = {dir[0] * distance, dir[1] * distance, dir[2] * distance};
  if (!g_hooks.move_selection_by || !g_hooks.move_selection_by(v)) return nullptr;

  // From here every failure moves back and drops what was added.
  const float back[3] = {-v[0], -v[1], -v[2]};
  std::ptrdiff_t wall_at = -1;
  bool swapped = false;
  auto fail = [&]() -> int32_t* {
    int32_t* m = model_buffer + model_at;
    if (MeshContext* now = icktxt_context(m); now && swapped) {
      for (TriCell* list : {lists.walls, lists.clones})
        for (TriCell* c = list; c; c = c->next)
          if (c->tri) mesh_remove_triangle(c->tri, now);
    }
    if (wall_at >= 0) remove_record(wall_at);
    for (TriCell* c = lists.collected; c; c = c->next)
      if (c->tri && c->tri->topo) toptri_clear_bit(c->tri->topo, TRI_BIT_EXTRUDED);
    g_hooks.move_selection_by(back);
    if (swapped) icktxt_update_topology_run(model_buffer + model_at, nullptr);
    return nullptr;
  };

  // The move may have rebuilt the model's context.
  ctx = icktxt_context(model_buffer + model_at);
  if (!ctx) return fail();
  lists.ctx = ctx;
  int wall_count = 0;
  if (!extrude_open_edges(lists.collected, back, &lists.walls, &wall_count, &err, ctx))
    return fail();

  if (lists.walls) {
    int32_t* m = model_buffer + model_at;
    const int32_t number = static_cast<int32_t>(next_modification_stamp(m, 0));
    prepare_new(lists.walls, number);
    float box[6];
    trilist_box(lists.walls, box);
    std::vector<int32_t> face(static_cast<std::size_t>(get_header_length_for_subtype(ICSURF)), 0);
    init_record(face.data(), NODE, ICSURF);
    set_record_word20(face.data(), kKindExtruded);
    set_record_word34(face.data(), number);
    set_record_word35(face.data(), -1);
    set_record_cached_bbox(face.data(), box);
    std::ptrdiff_t after = -1;
    if (face_input) {
      after = rec_at;
      for (;;) {
        const int32_t* next = model_buffer + after + rec_totlen(model_buffer + after);
        if (next >= rec_end(model_buffer + model_at)) break;
        const int32_t st = rec_subtype(next);
        if (st != INTERSET2 && st != INTERTMP && st != TEXTURE_SPACE) break;
        after = next - model_buffer;
      }
    }
    wall_at = insert_record_words(after, model_at, face);
    if (wall_at < 0) return fail();
  }
  if (lists.clones) {
    const int32_t number =
        static_cast<int32_t>(next_modification_stamp(model_buffer + model_at, 0));
    prepare_new(lists.clones, number);
  }

  if (!rebuild_context(model_buffer + model_at, ctx, lists.walls, lists.clones)) return fail();
  swapped = true;
  ctx = icktxt_context(model_buffer + model_at);
  lists.ctx = ctx;
  for (TriCell* list : {lists.walls, lists.clones})
    for (TriCell* c = list; c; c = c->next)
      if (c->tri) tri_assign_id(c->tri, 1, ctx);
  if (!icktxt_update_topology_run(model_buffer + model_at, nullptr)) return fail();

  int32_t* m = model_buffer + model_at;
  if (!face_input) return m;
  int32_t* found = nullptr;
  rec_for_each_child(m, [&](int32_t* c) {
    if (is_mesh_subobject(c) && get_record_word34(c) == face_number) found = c;
    return !found;
  });
  return found;
}
