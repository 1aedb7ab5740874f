#include "mesh/vertex_marks.h"

#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"

void mesh_clear_vertex_marks(MeshContext* ctx) {
  if (!ctx) return;
  tree_walk_records(ctx->tree, ctx, nullptr, [](TriRecord* r) {
    for (MeshVertex* v : r->topo->v)
      if (v) v->mark = 0;
    return true;
  });
}
