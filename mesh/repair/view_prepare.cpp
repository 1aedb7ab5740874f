// 2D drawing views on the separation tool's run.
#include "mesh/repair/view_prepare.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "core/geometry.h"
#include "core/shell.h"
#include "core/transform.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/mesh_results.h"
#include "mesh/repair/chains.h"
#include "mesh/repair/face_groups.h"
#include "mesh/repair/view_hatch.h"
#include "mesh/repair/view_lines.h"
#include "mesh/sections.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"

namespace {

struct Turn {
  float angle;
  int axis;
};

struct ViewTurns {
  const char* label;
  int n;
  Turn turns[2];
};

constexpr ViewTurns kViews[] = {
    {"front", 2, {{270, 2}, {270, 3}}}, {"back", 2, {{90, 2}, {90, 3}}},
    {"left", 1, {{270, 1}, {0, 0}}},    {"right", 2, {{90, 1}, {180, 3}}},
    {"top", 1, {{0, 3}, {0, 0}}},       {"bottom", 2, {{180, 2}, {270, 3}}},
    {"3D", 2, {{315, 3}, {315, 1}}},
};

constexpr float kFacesEye = 0.001f;
constexpr double kSectionJoin = 0.01;

bool known_view(int view) { return view >= 0 && view < int(std::size(kViews)); }

// ---- Silhouette rules of the chain tracer ----

struct SilhouetteData {
  int32_t face = 0;  // face of the chain being traced
};

bool faces_eye(const TopoTriangle* t) { return t->normal[2] > kFacesEye; }

int sil_edge_linked(const TopoTriangle* t, int j, void*) {
  const TopoTriangle* n = t->nb[j];
  return n && n->group == t->group && !faces_eye(n) ? 0 : 1;
}

int sil_linked_count(const TopoTriangle* t, void* d) {
  return sil_edge_linked(t, 0, d) + sil_edge_linked(t, 1, d) + sil_edge_linked(t, 2, d);
}

int sil_tri_admissible(const TopoTriangle* t, void* d) {
  return t->group == static_cast<SilhouetteData*>(d)->face;
}

int sil_start_filter(const TriRecord* rec, const MeshContext* ctx, void* d) {
  const TopoTriangle* t = rec->topo;
  if (!t || toptri_bit(t, TRI_BIT_DEGENERATE) || !faces_eye(t) || rec->stamp == ctx->visit_stamp)
    return 0;
  const int n = sil_linked_count(t, d);
  if (n != 1 && n != 2) return 0;
  static_cast<SilhouetteData*>(d)->face = t->group;
  return 1;
}

int sil_corner_on_border(const TopoTriangle* t, int k, void* d) {
  if (!faces_eye(t)) return 0;
  return sil_edge_linked(t, k, d) != sil_edge_linked(t, (k + 2) % 3, d);
}

// ---- Scope guards of one view ----

// The snapshot goes back on every way out.
class SnapshotGuard {
 public:
  explicit SnapshotGuard(ModelSnapshot* s) : s_(s) {}
  ~SnapshotGuard() { model_snapshot_restore(s_); }
  SnapshotGuard(const SnapshotGuard&) = delete;
  SnapshotGuard& operator=(const SnapshotGuard&) = delete;

 private:
  ModelSnapshot* s_;
};

// The view context: the slicer lets go of its triangles, the context goes
// and the run's visit stamp passes the stamps its walks left.
class ViewContextGuard {
 public:
  explicit ViewContextGuard(MeshContext* run) : run_(run) {}
  ~ViewContextGuard() {
    slice_state_reset();
    if (!view) return;
    mesh_context_free(view);
    // The view's walks stamped the shared records past the run's stamp.
    tree_stamp_past_records(run_);
  }
  ViewContextGuard(const ViewContextGuard&) = delete;
  ViewContextGuard& operator=(const ViewContextGuard&) = delete;
  MeshContext* view = nullptr;

 private:
  MeshContext* run_;
};

// Polygon lists freed on every way out.
struct Lists {
  PolygonNode* chains = nullptr;
  PolygonNode* outline = nullptr;
  PolygonNode* sections = nullptr;
  PolygonNode* near_part = nullptr;
  PolygonNode* far_part = nullptr;
  PolygonNode* visible = nullptr;
  PolygonNode* hidden = nullptr;
  PolygonNode* hatch = nullptr;
  Lists() = default;
  Lists(const Lists&) = delete;
  Lists& operator=(const Lists&) = delete;
  ~Lists() {
    for (PolygonNode** l : {&chains, &outline, &sections, &near_part, &far_part, &visible, &hidden,
                            &hatch})
      plg_list_free(l);
  }
};

void recompute_normals(TriCell* list) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) toptri_compute_normal(c->tri->topo);
}

bool progress(int percent) { return tool_progress(percent) != 0; }

}  // namespace

const char* view_label(int view) { return known_view(view) ? kViews[view].label : " "; }

// ---- Turning ----

void point_rotate(float* p, double angle, int axis) {
  float m[12];
  set_identity_3x4(m);
  rotate_matrix_3x4(m, deg_to_rad(static_cast<float>(angle)), axis);
  transform_point3d(p, m);
}

void trilist_transform(TriCell* list, const float* matrix) {
  trilist_clear_corner_marks(list, 0);
  for (TriCell* c = list; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    for (MeshVertex* v : c->tri->topo->v) {
      if (v->mark) continue;
      v->mark = 1;
      transform_point3d(vertex_point(v), matrix);
    }
  }
}

void view_orient(TriCell* list, int view, float* matrix) {
  set_identity_3x4(matrix);
  if (!known_view(view)) return;
  const ViewTurns& v = kViews[view];
  for (int i = 0; i < v.n; ++i) rotate_matrix_3x4(matrix, deg_to_rad(v.turns[i].angle), v.turns[i].axis);
  trilist_transform(list, matrix);
}

void section_orient(TriCell* list, float* matrix, const double* normal, const double* point,
                    double* depth) {
  const double t = point_tolerance;
  float angle = 0.0f;
  int axis = 0;
  if (normal[0] <= t - 1.0) {
    angle = 270.0f, axis = 2;
  } else if (normal[0] >= 1.0 - t) {
    angle = 90.0f, axis = 2;
  } else if (normal[1] >= 1.0 - t) {
    angle = 270.0f, axis = 1;
  } else if (normal[1] <= t - 1.0) {
    angle = 90.0f, axis = 1;
  }
  float p[3] = {static_cast<float>(point[0]), static_cast<float>(point[1]),
                static_cast<float>(point[2])};
  if (axis == 0) {
    // Along Z: the model stays, the plane lies at the point's z.
    *depth = p[2];
    return;
  }
  rotate_matrix_3x4(matrix, deg_to_rad(angle), axis);
  trilist_transform(list, matrix);
  point_rotate(p, angle, axis);
  *depth = p[2];
}

// ---- Snapshot ----

namespace {

// The listed triangles in order: vertex(v) at each corner vertex's first
// visit (marks cleared before), then tri(c, t).
template <class OnVertex, class OnTri>
void snapshot_walk(TriCell* list, OnVertex vertex, OnTri tri) {
  trilist_clear_corner_marks(list, 0);
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (MeshVertex* v : t->v) {
      if (v->mark) continue;
      v->mark = 1;
      vertex(v);
    }
    tri(c, t);
  }
}

}  // namespace

int model_snapshot_save(MeshContext* ctx, ModelSnapshot* snap) {
  *snap = ModelSnapshot{};
  snap->ctx = ctx;
  if (!ctx || !ctx->tree) return 1;
  ++ctx->visit_stamp;
  if (!tree_collect_all(ctx->tree, &snap->list, &snap->count, ctx)) {
    trilist_free(&snap->list, ctx);
    *snap = ModelSnapshot{};
    return 0;
  }
  try {
    snapshot_walk(
        snap->list,
        [&](MeshVertex* v) { snap->coordinates.insert(snap->coordinates.end(), {v->x, v->y, v->z}); },
        [&](TriCell* c, TopoTriangle* t) {
          snap->faces.push_back(t->group);
          snap->normals.insert(snap->normals.end(), t->normal, t->normal + 3);
          snap->boxes.insert(snap->boxes.end(), c->tri->box, c->tri->box + 6);
        });
  } catch (const std::bad_alloc&) {
    trilist_free(&snap->list, ctx);
    *snap = ModelSnapshot{};
    return 0;
  }
  return 1;
}

void model_snapshot_restore(ModelSnapshot* snap) {
  if (!snap->list) return;
  // The view's work can have merged vertices the model shares with it.
  weld_record_drop(snap->ctx);
  std::size_t at = 0, tri = 0;
  snapshot_walk(
      snap->list,
      [&](MeshVertex* v) {
        v->x = snap->coordinates[at];
        v->y = snap->coordinates[at + 1];
        v->z = snap->coordinates[at + 2];
        at += 3;
      },
      [&](TriCell* c, TopoTriangle* t) {
        t->group = snap->faces[tri];
        for (int k = 0; k < 3; ++k) t->normal[k] = snap->normals[3 * tri + std::size_t(k)];
        for (int k = 0; k < 6; ++k) c->tri->box[k] = snap->boxes[6 * tri + std::size_t(k)];
        ++tri;
      });
  trilist_free(&snap->list, snap->ctx);
  snap->count = 0;
  snap->coordinates.clear();
  snap->faces.clear();
  snap->normals.clear();
  snap->boxes.clear();
}

// ---- Lines of the view ----

void plg_list_free_edges(PolygonNode* list) {
  for (PolygonNode* n = list; n; n = n->next) {
    IntersectionPolygon* p = n->polygon;
    if (!p) continue;
    for (int32_t i = 0; i < p->edge_count; ++i) plg_edge_release(&p->edges[i]);
    mesh_free(p->edges, 0, nullptr);
    p->edges = nullptr;
    p->edge_count = p->edge_capacity = 0;
  }
}

int view_silhouettes(PolygonNode** chains, int* count, int* err, MeshContext* view) {
  SilhouetteData data;
  const ChainHooks hooks = {sil_edge_linked, sil_tri_admissible, sil_start_filter,
                            sil_corner_on_border, sil_linked_count, &data,
                            nullptr, nullptr, nullptr};
  ++view->visit_stamp;
  int e = 0;
  const int ok = tree_visit_intersections(view->tree, nullptr, chains, count, &e, &hooks, view);
  plg_list_free_edges(*chains);
  if (e && err) *err = e;
  return ok;
}

int view_face_borders(SeparationParams* params, MeshFaceSet* set, int* err, MeshContext* view) {
  for (int32_t i = 0; i < set->count; ++i) {
    plg_list_free(&set->faces[i].plgs);
    set->faces[i].plg_count = 0;
  }
  const int ok = faces_border_polygons(params, set, err, view);
  for (int32_t i = 0; i < set->count; ++i) plg_list_free_edges(set->faces[i].plgs);
  return ok;
}

int view_outline_gather(const MeshFaceSet* set, const PolygonNode* chains, int* count,
                        PolygonNode** outline, int* err) {
  int n = 0;
  for (int32_t i = 0; i < set->count; ++i) {
    if (!plg_list_copy(set->faces[i].plgs, outline, err)) return 0;
    n += set->faces[i].plg_count;
  }
  if (!plg_list_copy(chains, outline, err)) return 0;
  n += plg_list_count(chains);
  if (count) *count = n;
  return 1;
}

int section_polygons(double depth, PolygonNode** out, int* err, MeshContext* view) {
  const SlicePlane plane{2, depth, 0};
  if (!slice_mesh_at_plane(&plane, out, 0, err, view)) return 0;
  plg_list_free_edges(*out);
  for (PolygonNode* n = *out; n; n = n->next)
    if (n->polygon) n->polygon->kind = kSectionKind;
  return 1;
}

int segment_cross_depth(double depth, const float* a, const float* b, float* point) {
  const double t = point_tolerance;
  const double za = a[2], zb = b[2];
  if (std::fabs(za - depth) <= t || std::fabs(zb - depth) <= t) return 0;
  if ((za < depth) == (zb < depth)) return 0;
  const double f = (depth - za) / (zb - za);
  for (int k = 0; k < 3; ++k) point[k] = static_cast<float>(a[k] + f * (double(b[k]) - a[k]));
  point[2] = static_cast<float>(depth);
  return 1;
}

int outline_split_at_depth(double depth, PolygonNode* outline, PolygonNode** near_out,
                           int* near_count, PolygonNode** far_out, int* far_count, int* err) {
  for (PolygonNode* n = outline; n; n = n->next) {
    IntersectionPolygon* p = n->polygon;
    if (!p || p->count < 2) continue;
    for (int32_t i = 0; i + 1 < p->count; ++i) {
      float x[3];
      if (!segment_cross_depth(depth, p->points[i].pos, p->points[i + 1].pos, x)) continue;
      if (!plg_insert_point(p, x, nullptr, i + 1, 0)) {
        if (err) *err = 1;
        return 0;
      }
      ++i;  // the new point starts the next segment
    }
  }
  for (PolygonNode* n = outline; n; n = n->next) {
    const IntersectionPolygon* p = n->polygon;
    if (!p) continue;
    int side = 0;  // 1 far, 2 near
    IntersectionPolygon* piece = nullptr;
    for (int32_t i = 0; i + 1 < p->count; ++i) {
      const float* a = p->points[i].pos;
      const float* b = p->points[i + 1].pos;
      if (points_equal_tol(a, b, 3)) continue;
      const double mz = (double(a[2]) + b[2]) / 2.0;
      const int s = mz <= depth ? 1 : 2;
      if (s != side) {
        piece = plg_list_push_new(s == 1 ? far_out : near_out, 0, 0, err);
        if (!piece) return 0;
        ++*(s == 1 ? far_count : near_count);
        if (!plg_add_point(piece, a, nullptr, 0)) {
          if (err) *err = 1;
          return 0;
        }
        side = s;
      }
      if (!plg_add_point(piece, b, nullptr, 0)) {
        if (err) *err = 1;
        return 0;
      }
    }
  }
  return 1;
}

// ---- The view ----

int meshpart_prepare_view(MeshContext* ctx, const double* section_normal,
                          const double* section_point, int view, const double* offset,
                          RecordBuffer* visible, RecordBuffer* hidden, RecordBuffer* hatch,
                          double hatch_spacing, float* matrix) {
  if (!ctx || !ctx->tree) return 0;
  float own_matrix[12];
  if (!matrix) {
    set_identity_3x4(own_matrix);
    matrix = own_matrix;
  }
  const bool section = section_normal && section_point;
  double normal[3] = {0, 0, 0}, point[3] = {0, 0, 0};
  if (section) {
    for (int k = 0; k < 3; ++k) {
      normal[k] = static_cast<float>(section_normal[k]);
      point[k] = static_cast<float>(section_point[k]);
    }
    file_progress_show();
  }
  meshpart_context = ctx;
  MeshFaceSet& faces = meshpart_faces();
  SeparationParams* params = ctx->run_state ? ctx->run_state->params : nullptr;
  int err = 0;

  ModelSnapshot snap;
  if (!model_snapshot_save(ctx, &snap)) return 0;
  SnapshotGuard restore(&snap);
  ViewContextGuard vg(ctx);
  Lists lists;

  file_progress_set_title("Processing STL model");
  const std::string label = std::string("Preparing ") + (section ? " " : view_label(view));
  file_progress_set_label(label.c_str());
  if (!progress(91)) return 0;

  double depth = 0.0;
  if (section)
    section_orient(snap.list, matrix, normal, point, &depth);
  else
    view_orient(snap.list, view, matrix);
  recompute_normals(snap.list);

  if (!mesh_context_alloc(0, &vg.view)) return 0;
  MeshContext* v = vg.view;
  float box[6];
  trilist_box(snap.list, box);
  if (!mesh_tree_fill(snap.list, ctx->tri_count, box, &err, v)) return 0;
  if (!progress(92)) return 0;

  v->visit_stamp = ctx->visit_stamp;
  {
    // The big leaves' corner indexes serve every chain of the view.
    ChainIndexScope indexes;
    int chain_count = 0;
    if (!view_silhouettes(&lists.chains, &chain_count, &err, v)) return 0;
    if (!progress(93)) return 0;
    if (!view_face_borders(params, &faces, &err, v)) return 0;
    if (!progress(94)) return 0;
  }
  int outline_count = 0;
  if (!view_outline_gather(&faces, lists.chains, &outline_count, &lists.outline, &err)) return 0;

  const double t = point_tolerance;
  const float* root = v->tree->box;
  const bool cut = section && root[2] < depth - t && root[5] > depth + t;
  int hatch_count = 0;
  if (cut) {
    slice_state_reset();
    if (!section_polygons(depth, &lists.sections, &err, v)) return 0;
    if (!plg_list_join_open_tol(&lists.sections, 0, kSectionJoin)) return 0;
    if (offset) {
      if (!plg_list_join_open_tol(&lists.sections, 0, *offset)) return 0;
      if (!plg_list_join_open_tol(&lists.sections, 0, 2.0 * *offset)) return 0;
    }
    if (!plg_list_close_all(lists.sections)) return 0;
    if (lists.sections &&
        !section_hatch(lists.sections, hatch_spacing, &lists.hatch, &hatch_count, &err, v))
      return 0;
    int near_count = 0, far_count = 0;
    if (!outline_split_at_depth(depth, lists.outline, &lists.near_part, &near_count,
                                &lists.far_part, &far_count, &err))
      return 0;
    plg_list_free(&lists.outline);
    plg_list_free(&lists.near_part);
    if (!plg_list_copy(lists.far_part, &lists.outline, &err)) return 0;
    if (!plg_list_copy(lists.sections, &lists.outline, &err)) return 0;
  }

  if (!outline_split_crossings(lists.outline, &err, v)) return 0;
  if (!progress(95)) return 0;
  int visible_count = 0, hidden_count = 0;
  OutlineClassify job;
  job.outline = lists.outline;
  job.depth = cut ? &depth : nullptr;
  job.sections = cut ? lists.sections : nullptr;
  job.visible = &lists.visible;
  job.visible_count = &visible_count;
  job.hidden = &lists.hidden;
  job.hidden_count = &hidden_count;
  job.err = &err;
  job.view = v;
  if (!outline_classify(job)) return 0;
  if (!progress(96)) return 0;

  if (lists.visible && visible && !buffer_add_polygon_set(lists.visible, visible)) return 0;
  if (lists.hidden && hidden && !buffer_add_polygon_set(lists.hidden, hidden)) return 0;
  if (lists.hatch && hatch && !buffer_add_polygon_set(lists.hatch, hatch)) return 0;
  if (!progress(97)) return 0;
  return 1;
}
