#include "model/io/object_triangles.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <utility>
#include <vector>

#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "formats/dxf_export.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/io/triangle_collect.h"

namespace {

void fill_rgb(const TopoTriangle* t, int corner, double out[3]) {
  float rgb[3];
  rgb_to_float(&toptri_rgb(t)[corner], rgb);
  for (int i = 0; i < 3; ++i) out[i] = rgb[i];
}

void fill(const TopoTriangle* t, TriRecord* rec, ObjectTriangle& out) {
  for (int k = 0; k < 3; ++k) fill_rgb(t, k, out.rgb[k]);
  const bool textured = toptri_tex(t) && toptri_tex(t)->texture != -1;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 2; ++i) {
      const float u = textured ? toptri_tex(t)->uv[2 * k + i] : 0.0f;
      out.uv[k][i] = u < 0.0f ? 0.0 : u;
    }
  float pts[9];
  for (int k = 0; k < 3; ++k) {
    pts[3 * k] = t->v[k]->x;
    pts[3 * k + 1] = t->v[k]->y;
    pts[3 * k + 2] = t->v[k]->z;
    for (int i = 0; i < 3; ++i) out.corner[k][i] = pts[3 * k + i];
  }
  float n[3] = {t->normal[0], t->normal[1], t->normal[2]};
  if (!toptri_bit(t, TRI_BIT_NORMAL_VALID)) polygon_normal(3, pts, n);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) out.normal[k][i] = -static_cast<double>(n[i]);
  out.record = rec;
}

using CornerSink = void (*)(const double corner[3][3], void* user);

// The collected cells of the object's shell in its box, in list order,
// handed to take(cells) before they go back as one run; 0 as
// for_each_object_triangle.
template <typename Take>
int walk_object_cells(int32_t* object, Take take) {
  int32_t* owner = object ? entity_owner(object) : nullptr;
  if (!owner || rec_subtype(owner) != ICKTXT) return 0;
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(owner));
  if (!ctx || !ctx->tree) return 0;
  float box[6];
  if (!get_record_cached_bbox(object, box)) return 0;

  TriCell* list = nullptr;
  std::vector<TriCell*> cells;
  int err = 0;
  ++ctx->visit_stamp;
  const int collected = tree_collect_set_in_box_cells(ctx->tree, get_record_word34(object), box, &list, &cells,
                                                      nullptr, &err, ctx);
  if (!collected || err) {
    trilist_free(&list, ctx);
    return 0;
  }
  take(cells);
  list = nullptr;
  tricells_free_run(cells.data(), cells.size(), ctx);
  return 1;
}

// The collected triangles of the object's shell in its box, each handed to
// visit(TopoTriangle*, TriRecord*); 0 as for_each_object_triangle.
template <typename Visit>
int walk_object_triangles(int32_t* object, Visit visit) {
  return walk_object_cells(object, [&](const std::vector<TriCell*>& cells) {
    for (TriCell* c : cells)
      if (c->tri && c->tri->topo) visit(c->tri->topo, c->tri);
  });
}

// The corners alone, for callers that take nothing else.
int for_each_object_corners(int32_t* object, CornerSink sink, void* user) {
  return walk_object_triangles(object, [&](const TopoTriangle* t, TriRecord*) {
    if (!sink) return;
    double corner[3][3];
    for (int k = 0; k < 3; ++k) {
      corner[k][0] = t->v[k]->x;
      corner[k][1] = t->v[k]->y;
      corner[k][2] = t->v[k]->z;
    }
    sink(corner, user);
  });
}

int dxf_object_triangles(int32_t* object, CornerSink sink, void* user) {
  float box[6];
  if (object && !get_record_cached_bbox(object, box) && mesh_subobject_bounds(object, box, box + 3))
    set_record_cached_bbox(object, box);
  return for_each_object_corners(object, sink, user);
}

}  // namespace

int object_triangle_refs(int32_t* object, ObjectTriangleRefs& out) {
  out.clear();
  using Range = tbb::blocked_range<std::size_t>;
  const int walked = walk_object_cells(object, [&](const std::vector<TriCell*>& cells) {
    const auto held = [&](std::size_t i) { return cells[i]->tri && cells[i]->tri->topo; };
    const bool all = tbb::parallel_reduce(
        Range(0, cells.size(), 16384), true,
        [&](const Range& r, bool ok) {
          for (std::size_t i = r.begin(); ok && i != r.end(); ++i) ok = held(i);
          return ok;
        },
        [](bool a, bool b) { return a && b; });
    if (!all) {
      for (std::size_t i = 0; i < cells.size(); ++i)
        if (held(i)) out.push_back({cells[i]->tri->topo, cells[i]->tri});
      return;
    }
    out.resize(cells.size());
    tbb::parallel_for(Range(0, cells.size(), 16384), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) out[i] = {cells[i]->tri->topo, cells[i]->tri};
    });
  });
  if (walked) return 1;
  out.clear();
  return 0;
}

void object_triangle_fill(const ObjectTriangleRef& ref, ObjectTriangle& out) { fill(ref.topo, ref.record, out); }

void object_triangle_rgb(const ObjectTriangleRef& ref, int corner, double rgb[3]) { fill_rgb(ref.topo, corner, rgb); }

int object_triangles(int32_t* object, ObjectTriangles& out) {
  out.clear();
  ObjectTriangleRefs found;
  if (!object_triangle_refs(object, found)) return 0;
  out.resize(found.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, found.size(), 1024),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) object_triangle_fill(found[i], out[i]);
                    });
  return 1;
}

int for_each_object_triangle(int32_t* object, ObjectTriangleCallback callback, void* user) {
  ObjectTriangle t{};
  return walk_object_triangles(object, [&](const TopoTriangle* tri, TriRecord* rec) {
    if (!callback) return;
    fill(tri, rec, t);
    callback(t, user);
  });
}

void object_triangles_install() {
  dxf_export_hooks().object_triangles = dxf_object_triangles;
  // The ray tracer's geometry files take the corners.
  core_hooks().for_each_object_triangle = [](int32_t* object, void (*triangle)(const double[3][3], void*),
                                             void* user) { return for_each_object_corners(object, triangle, user); };
}
