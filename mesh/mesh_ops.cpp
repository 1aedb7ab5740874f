#include "mesh/mesh_ops.h"

#include <algorithm>
#include <functional>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace {

bool inside_main_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  return !lt(rec, model_buffer) && lt(rec, rec_end(model_buffer));
}

// The mesh context of the group that holds an ICSURF object of the main model.
MeshContext* group_context_of(const int32_t* rec, int32_t** group_out = nullptr) {
  if (!inside_main_model(rec) || rec_subtype(rec) != ICSURF) return nullptr;
  int32_t* group = find_parent_record(const_cast<int32_t*>(rec), model_buffer);
  if (!group) return nullptr;
  if (group_out) *group_out = group;
  return mesh_context_from_handle(get_record_word26_ptr(group));
}

// The triangles of one part (triangle set) of a context.
bool collect_part(MeshContext* ctx, int32_t part, TriCell** list, int* count) {
  if (!ctx->tree) return false;
  int err = 0;
  ++ctx->visit_stamp;
  return tree_collect_set(ctx->tree, part, list, count, &err, ctx) != 0;
}

}  // namespace

int release_mesh_topology(int32_t* rec) {
  if (!rec) return 1;
  if (rec_subtype(rec) == ICSURF && inside_main_model(rec) &&
      get_record_listdepth(rec) == LEVEL_OBJECT) {
    MeshContext* ctx = group_context_of(rec);
    if (!ctx) return 0;
    TriCell* list = nullptr;
    int count = 0;
    if (!collect_part(ctx, get_record_word34(rec), &list, &count)) {
      trilist_free(&list, ctx);
      return 0;
    }
    for (TriCell* c = list; c; c = c->next)
      if (c->tri) mesh_remove_triangle(c->tri, ctx);
    trilist_free(&list, ctx);
    set_record_word34(rec, 0);
    return 1;
  }
  if (rec_subtype(rec) == ICKTXT) {
    if (MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(rec))) {
      mesh_context_free(ctx);
      set_record_word26_ptr(rec, 0);
    }
  }
  return 1;
}

int mesh_subobject_bounds(const int32_t* rec, float lo[3], float hi[3]) {
  if (!rec || rec_subtype(rec) != ICSURF) return 0;
  MeshContext* ctx = group_context_of(rec);
  if (!ctx) return 0;
  TriCell* list = nullptr;
  int count = 0;
  const bool ok = collect_part(ctx, get_record_word34(rec), &list, &count);
  float box[6];
  box_init_empty(box);
  for (TriCell* c = list; c; c = c->next) {
    if (!c->tri) continue;
    for (int a = 0; a < 3; ++a) {
      box[a] = std::min(box[a], c->tri->box[a]);
      box[a + 3] = std::max(box[a + 3], c->tri->box[a + 3]);
    }
  }
  trilist_free(&list, ctx);
  if (!ok) return 0;
  for (int a = 0; a < 3; ++a) {
    lo[a] = box[a];
    hi[a] = box[a + 3];
  }
  return 1;
}
