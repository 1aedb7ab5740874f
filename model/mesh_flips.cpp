#include "model/mesh_flips.h"

#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "model/entity_kinds.h"
#include "model/triangle_topology.h"

int reverse_mesh_triangles(int32_t* group) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx || !ctx->tree) return 0;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  const int ok = tree_collect_all(ctx->tree, &list, nullptr, ctx);
  if (ok) trilist_reverse(list);
  trilist_free(&list, ctx);
  return ok ? 1 : 0;
}

int flip_mesh_group_normals(int32_t* record) {
  if (!record || !is_mesh_object(record)) return 0;
  if (!reverse_mesh_triangles(record)) return 0;
  stamp_record_modified(record, 9999);
  return 1;
}

int flip_mesh_shell_normals(int32_t* record) {
  if (!record || !is_mesh_subobject(record)) return 0;
  int32_t* group = entity_owner(record);
  if (!group || !is_mesh_object(group)) return 0;
  MeshContext* ctx = icktxt_context(group);
  if (!ctx || !ctx->tree) return 0;
  float box[6];
  if (!get_record_cached_bbox(record, box)) {
    if (!mesh_subobject_bounds(record, box, box + 3)) return 0;
    set_record_cached_bbox(record, box);
  }
  TriCell* list = nullptr;
  int err = 0;
  ++ctx->visit_stamp;
  const int ok = tree_collect_set_in_box(ctx->tree, get_record_word34(record), box, &list, nullptr, &err, ctx);
  if (ok && !err) trilist_reverse(list);
  trilist_free(&list, ctx);
  if (!ok || err) return 0;
  stamp_record_modified(group, 9999);
  return 1;
}
