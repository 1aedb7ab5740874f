#include "model/io/object_triangles.h"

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

void fill(const TopoTriangle* t, TriRecord* rec, ObjectTriangle& out) {
  for (int k = 0; k < 3; ++k) {
    float rgb[3];
    rgb_to_float(&toptri_rgb(t)[k], rgb);
    for (int i = 0; i < 3; ++i) out.rgb[k][i] = rgb[i];
  }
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

struct SinkCall {
  CornerSink sink;
  void* user;
};

void to_sink(const ObjectTriangle& t, void* user) {
  const auto* call = static_cast<const SinkCall*>(user);
  call->sink(t.corner, call->user);
}

int dxf_object_triangles(int32_t* object, CornerSink sink, void* user) {
  float box[6];
  if (object && !get_record_cached_bbox(object, box) && mesh_subobject_bounds(object, box, box + 3))
    set_record_cached_bbox(object, box);
  SinkCall call{sink, user};
  return for_each_object_triangle(object, sink ? to_sink : nullptr, &call);
}

}  // namespace

int for_each_object_triangle(int32_t* object, ObjectTriangleCallback callback, void* user) {
  int32_t* owner = object ? entity_owner(object) : nullptr;
  if (!owner || rec_subtype(owner) != ICKTXT) return 0;
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(owner));
  if (!ctx || !ctx->tree) return 0;
  float box[6];
  if (!get_record_cached_bbox(object, box)) return 0;

  TriCell* list = nullptr;
  int err = 0;
  ++ctx->visit_stamp;
  const int collected =
      tree_collect_set_in_box(ctx->tree, get_record_word34(object), box, &list, nullptr, &err, ctx);
  if (!collected || err) {
    trilist_free(&list, ctx);
    return 0;
  }
  if (callback) {
    ObjectTriangle t{};
    for (TriCell* c = list; c; c = c->next) {
      if (!c->tri || !c->tri->topo) continue;
      fill(c->tri->topo, c->tri, t);
      callback(t, user);
    }
  }
  trilist_free(&list, ctx);
  return 1;
}

void object_triangles_install() {
  dxf_export_hooks().object_triangles = dxf_object_triangles;
  // The ray tracer's geometry files take the corners.
  core_hooks().for_each_object_triangle = [](int32_t* object, void (*triangle)(const double[3][3], void*),
                                             void* user) {
    struct Pass {
      void (*triangle)(const double[3][3], void*);
      void* user;
    } pass{triangle, user};
    return for_each_object_triangle(
        object,
        [](const ObjectTriangle& t, void* p) {
          const Pass* pass = static_cast<const Pass*>(p);
          if (pass->triangle) pass->triangle(t.corner, pass->user);
        },
        &pass);
  };
}
