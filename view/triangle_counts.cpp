#include "view/triangle_counts.h"

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/treequery.h"
#include "model/model_list.h"
#include "model/triangle_topology.h"

namespace {

int64_t polyhd_triangles(const int32_t* polyhd) {
  int64_t n = 0;
  rec_for_each_child(polyhd, [&](const int32_t* c) {
    const int32_t corners = rec_subtype(c) == FACE ? rec_datalen(c) / 3 : 0;
    if (corners >= 3) n += corners - 2;
    return true;
  });
  return n;
}

int64_t face_triangles(const int32_t* face) {
  if (!model_buffer) return 0;
  const int32_t* group = find_parent_record(const_cast<int32_t*>(face), model_buffer);
  MeshContext* ctx = group ? icktxt_context(group) : nullptr;
  if (!ctx || !ctx->tree) return 0;
  ++ctx->visit_stamp;
  return tree_count_set(ctx->tree, get_record_word34(face), ctx);
}

int64_t triangles_of(const int32_t* rec) {
  const int32_t subtype = rec_subtype(rec);
  if (subtype == POLYHD) return polyhd_triangles(rec);
  if (subtype == ICSURF) return face_triangles(rec);
  if (subtype == ICKTXT && get_record_listdepth(rec) == LEVEL_GROUP) {
    const MeshContext* ctx = icktxt_context(rec);
    return ctx ? ctx->tri_count : 0;
  }
  const int depth = get_record_listdepth(rec);
  if (depth != LEVEL_ROOT && depth != LEVEL_GROUP) return 0;
  int64_t n = 0;
  rec_for_each_child(rec, [&](const int32_t* c) {
    n += triangles_of(c);
    return true;
  });
  return n;
}

}  // namespace

int count_record_triangles(const int32_t* rec, int* count) {
  if (count) *count = 0;
  if (!rec || !count) return 0;
  const int64_t n = triangles_of(rec);
  *count = n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
  return 1;
}

void node_triangle_count(const ModelNode* node, int* count) {
  if (!count) return;
  *count = 0;
  const int32_t* rec = node ? model_node_entity(node) : nullptr;
  if (rec) count_record_triangles(rec, count);
}
