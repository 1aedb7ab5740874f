#include "model/io/triangle_collect.h"

#include <cmath>
#include <functional>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/shell_output.h"
#include "mesh/stl_stream.h"
#include "mesh/triangles.h"
#include "model/io/file_input.h"
#include "model/model_list.h"
#include "model/io/stl_records.h"

float draw_colour_cache[3] = {-1.0f, -1.0f, -1.0f};

namespace {

MeshContext* group_context(const int32_t* rec) {
  if (!rec || rec_subtype(rec) != ICKTXT) return nullptr;
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(rec));
  return ctx && ctx->tree ? ctx : nullptr;
}

bool in_model(const int32_t* rec) {
  return model_buffer && std::less_equal<const int32_t*>()(model_buffer, rec) &&
         std::less<const int32_t*>()(rec, rec_end(model_buffer));
}

// The mesh group of an ICSURF object of the model, with its context.
MeshContext* object_context(int32_t* object) {
  if (rec_subtype(object) != ICSURF || !in_model(object)) return nullptr;
  return group_context(find_parent_record(object, model_buffer));
}

int collect_all(MeshContext* ctx, TriCell** list, int* count) {
  ++ctx->visit_stamp;
  return tree_collect_all(ctx->tree, list, count, ctx);
}

int collect_shell(int32_t* object, MeshContext* ctx, TriCell** list, int* count, int* shell_flag) {
  ++ctx->visit_stamp;
  if (shell_flag) *shell_flag = 1;
  return tree_collect_set(ctx->tree, get_record_word34(object), list, count, nullptr, ctx);
}

}  // namespace

int icktxt_collect_triangles(int32_t* entity, TriCell** list, int* count, int* shell_flag) {
  if (!entity) return 1;
  switch (listdepth_of_subtype(rec_subtype(entity))) {
    case LEVEL_ROOT: {
      int ok = 1;
      rec_for_each_child(entity, [&](int32_t* g) {
        if (MeshContext* ctx = group_context(g)) ok = collect_all(ctx, list, count);
        return ok != 0;
      });
      return ok;
    }
    case LEVEL_GROUP:
      if (MeshContext* ctx = group_context(entity)) return collect_all(ctx, list, count);
      return 1;
    case LEVEL_OBJECT:
      if (MeshContext* ctx = object_context(entity))
        return collect_shell(entity, ctx, list, count, shell_flag);
      return 1;
    default:
      return 1;
  }
}

int icktxt_collect_triangles_array(void* const* entries, int n, int nodes, TriCell** list,
                                   int* count, TextureSpaces* textures, int* shell_flag) {
  for (int i = 0; entries && i < n; ++i) {
    int32_t* e = nodes ? model_node_entity(static_cast<const ModelNode*>(entries[i]))
                       : static_cast<int32_t*>(entries[i]);
    if (!e) continue;
    if (get_maintype_of(rec_subtype(e)) == GROUP) {
      if (textures && !collect_texture_spaces(e, textures)) break;
      if (MeshContext* ctx = group_context(e))
        if (!collect_all(ctx, list, count)) break;
    } else if (rec_subtype(e) == ICSURF) {
      if (textures && !collect_texture_spaces(e, textures)) break;
      if (MeshContext* ctx = object_context(e))
        if (!collect_shell(e, ctx, list, count, shell_flag)) break;
    }
  }
  return 1;
}

int stl_read_result(const std::filesystem::path& path, int32_t* words) {
  const int probe = is_ascii_stl_file(path);
  if (probe == 0 || !read_stl_polyhd(path, probe > 0 ? 1 : 0, 0)) {
    report_file_open_error2(path);
    return 0;
  }
  if (words) *words = rec_datalen(work_buffer);
  return 1;
}

int polygon_normal(int n, const float* p, float normal[3]) {
  normal[0] = normal[1] = normal[2] = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float* a = p + 3 * i;
    const float* b = p + 3 * ((i + 1) % n);
    // Coordinates relative to the first point.
    const double ax = a[0] - p[0], ay = a[1] - p[1], az = a[2] - p[2];
    const double bx = b[0] - p[0], by = b[1] - p[1], bz = b[2] - p[2];
    normal[0] += static_cast<float>((ay - by) * (az + bz));
    normal[1] += static_cast<float>((az - bz) * (ax + bx));
    normal[2] += static_cast<float>((ax - bx) * (ay + by));
  }
  const float len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  if (len > 0.0f)
    for (int k = 0; k < 3; ++k) normal[k] /= len;
  return 1;
}

void draw_colour_cache_reset() {
  draw_colour_cache[0] = draw_colour_cache[1] = draw_colour_cache[2] = -1.0f;
}
