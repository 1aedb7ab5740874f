// The mesh contexts that ICKTXT groups hold by handle, for tests that read
// meshes into a record tree.
#pragma once

#include <cstdint>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/mesh_context.h"

// The context of group g; null when it holds none.
inline MeshContext* context_of(const int32_t* g) {
  return mesh_context_from_handle(get_record_word26_ptr(g));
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
