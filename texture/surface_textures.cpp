#include "texture/surface_textures.h"

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/pool.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/triangle_topology.h"
#include "texture/projection_areas.h"
#include "texture/texture_record_ops.h"

namespace {

// Unlinks and frees the texture corners of the surface's shell triangles.
void drop_triangle_textures(int32_t* surface) {
  int32_t* group = entity_owner(surface);
  MeshContext* ctx = group ? icktxt_context(group) : nullptr;
  if (!ctx || !ctx->tree) return;
  float box[6];
  if (!get_record_cached_bbox(surface, box)) {
    if (!mesh_subobject_bounds(surface, box, box + 3)) return;
    set_record_cached_bbox(surface, box);
  }
  TriCell* list = nullptr;
  int err = 0;
  ++ctx->visit_stamp;
  if (tree_collect_set_in_box(ctx->tree, get_record_word34(surface), box, &list, nullptr, &err, ctx) && !err) {
    for (TriCell* c = list; c; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (TexCorners* tex = t ? toptri_tex(t) : nullptr) {
        toptri_set_tex(t, nullptr);
        mesh_pool_free(POOL_TEX, tex);
      }
    }
  }
  trilist_free(&list, ctx);
}

}  // namespace

bool is_texture_target_surface(const int32_t* record) {
  return record && (rec_subtype(record) == POLYHD || rec_subtype(record) == ICSURF);
}

int delete_surface_texture(int32_t* surface) {
  if (!is_texture_target_surface(surface) || !model_buffer) return 0;
  if (!texture_list_after(surface, model_buffer, nullptr)) return 0;
  // The list follows the surface: deleting it (and its areas' tree nodes)
  // leaves the surface in place.
  if (!delete_texture_list(surface)) return 0;
  set_record_word35(surface, -1);
  drop_triangle_textures(surface);
  entity_tree_stamp_modified(surface);
  return 1;
}

int replace_surface_texture_image(int32_t* surface, const std::string& image_name) {
  if (!is_texture_target_surface(surface) || !model_buffer || image_name.empty()) return 0;
  int32_t* area = bounding_image_area(surface, model_buffer);
  if (!area) return 0;
  set_texture_long_name(area, image_name.c_str());
  entity_tree_stamp_modified(surface);
  return 1;
}
