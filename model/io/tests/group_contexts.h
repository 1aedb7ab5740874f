// The mesh contexts that ICKTXT groups hold by handle, for tests that read
// meshes into a record tree.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/stl_records.h"
#include "core/alloc.h"

// Reads the file and merges it into the model as File > Insert does; false
// when it does not read or merge.
inline bool read_file_into_model(const std::filesystem::path& path) {
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  return processfile(path, &result, &short_name, &base_name, &records) != nullptr &&
         merge_input_into_model(0, result, nullptr, short_name, base_name, "", "", records) != nullptr;
}

// The context of group g; null when it holds none.
inline MeshContext* context_of(const int32_t* g) {
  return mesh_context_from_handle(get_record_word26_ptr(g));
}

// The triangles of group g's context in id order; none without a context.
inline std::vector<TopoTriangle*> group_triangles(const int32_t* g) {
  std::vector<TopoTriangle*> out;
  MeshContext* ctx = context_of(g);
  if (!ctx) return out;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  for (TriCell* c = list; c; c = c->next) out.push_back(c->tri->topo);
  trilist_free(&list, ctx);
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
  return out;
}

// Frees the contexts of the ICKTXT groups under root and clears their handles.
inline void free_contexts(int32_t* root) {
  if (!root) return;
  rec_for_each_child(root, [](int32_t* g) {
    if (rec_subtype(g) == ICKTXT)
      if (MeshContext* ctx = context_of(g)) {
        mesh_context_free(ctx);
        set_record_word26_ptr(g, 0);
      }
    return true;
  });
}

// The contexts of the model and work buffers freed, the operation state and
// the file input set back.
inline void free_loaded_models() {
  free_contexts(model_buffer);
  free_contexts(work_buffer);
  reset_operation_state();
  file_input_reset();
}

// The triangle-model groups of the model.
inline std::vector<int32_t*> icktxt_groups() {
  std::vector<int32_t*> out;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (rec_subtype(c) == ICKTXT) out.push_back(c);
    return true;
  });
  return out;
}

// Triangles of a group's context with fewer than three neighbours; -1 without
// a context or tree.
inline int open_triangles(const int32_t* g) {
  MeshContext* ctx = context_of(g);
  if (!ctx || !ctx->tree) return -1;
  int n = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    if (t && !(t->nb[0] && t->nb[1] && t->nb[2])) ++n;
    return true;
  });
  return n;
}

// A triangle's corners from its lowest corner on, in its own order: equal for
// the same facet however its corners are numbered, different once turned.
using OrientedTriangle = std::array<float, 9>;
inline OrientedTriangle oriented_triangle(const TopoTriangle* t) {
  int low = 0;
  for (int i = 1; i < 3; ++i)
    if (std::lexicographical_compare(&t->v[i]->x, &t->v[i]->x + 3, &t->v[low]->x,
                                     &t->v[low]->x + 3))
      low = i;
  OrientedTriangle f;
  for (int i = 0; i < 3; ++i) {
    const MeshVertex* v = t->v[(low + i) % 3];
    f[3 * i] = v->x, f[3 * i + 1] = v->y, f[3 * i + 2] = v->z;
  }
  return f;
}

// The triangles of every triangle-model group of the model as they face.
inline std::multiset<OrientedTriangle> model_triangles() {
  std::multiset<OrientedTriangle> out;
  for (const int32_t* g : icktxt_groups()) {
    MeshContext* ctx = context_of(g);
    if (!ctx || !ctx->tree) continue;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      if (t) out.insert(oriented_triangle(t));
      return true;
    });
  }
  return out;
}
