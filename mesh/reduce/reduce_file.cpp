#include "mesh/reduce/reduce_file.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/file_io.h"
#include "mesh/output_beside.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/slab_cut.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace fs = std::filesystem;

namespace {

// Frees the context on every way out.
struct ContextOwner {
  MeshContext* ctx = mesh_context_new();
  ~ContextOwner() {
    if (ctx) mesh_context_free(ctx);
  }
};

struct ListOwner {
  TriCell* list = nullptr;
  MeshContext* ctx;
  explicit ListOwner(MeshContext* c) : ctx(c) {}
  ~ListOwner() { trilist_free(&list, ctx); }
};

bool fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

float largest_side(const float box[6]) {
  return std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
}

// The exchange file through a new file beside the target.
bool write_exchange(const fs::path& target, TriCell* list, std::string* why) {
  std::string tmp;
  const int fd = open_beside(target, &tmp);
  if (fd < 0) return fail(why, "cannot create a file beside \"" + target.string() + "\": " +
                                   file_error_text(errno));
  ::close(fd);
  if (!tri_exchange_write(list, tmp, 0, 0)) {
    ::unlink(tmp.c_str());
    return fail(why, "cannot write \"" + target.string() + "\"");
  }
  if (!replace_with_temporary(tmp, target))
    return fail(why, "cannot replace \"" + target.string() + "\": " + file_error_text(errno));
  return true;
}

}  // namespace

bool reduce_file(const ReduceFileRun& run, ReduceFileStats* stats, std::string* why) {
  if (stats) *stats = ReduceFileStats{};
  ContextOwner owner;
  MeshContext* ctx = owner.ctx;
  if (!ctx) return fail(why, "memory end");
  if (run.point_tolerance > 0.0f) point_tolerance = run.point_tolerance;

  // Read into the context's tree.
  int err = 0;
  if (run.format == REDUCE_FILE_STL) {
    static const float grey[3] = {0.5f, 0.5f, 0.5f};
    if (!mesh_read_stl_file(run.input.string(), ctx, 0, 0, grey))
      return fail(why, "cannot read the STL file \"" + run.input.string() + "\"");
  } else {
    ListOwner read(ctx);
    int count = 0;
    float box[6];
    if (!tri_exchange_read(run.input, &read.list, &count, box, ctx))
      return fail(why, "cannot read the exchange file \"" + run.input.string() + "\"");
    if (count > 0 &&
        !mesh_tree_build_consume(&read.list, static_cast<uint32_t>(count), box, &err, ctx))
      return fail(why, "memory end");
  }
  if (stats) stats->triangles_in = ctx->tri_count;
  if (ctx->tri_count > 0 && ctx->tree) {
    if (run.point_tolerance <= 0.0f) {
      set_size_tolerance(largest_side(ctx->tree->box));
    }
    // Corners at one point as one vertex, edges of two triangles linked.
    if (!topo_prepare_vertices(ctx->tree, nullptr, ctx->run_state, &err, ctx) ||
        !topo_link_exact(ctx->tree, ctx->run_state, &err, ctx))
      return fail(why, "cannot build the topology");
    if (!reduce_mesh(ctx, run.params)) return fail(why, "the reduction failed");
  }

  // What is left, written.
  ListOwner left(ctx);
  int count = 0;
  if (ctx->tree) {
    ++ctx->visit_stamp;
    if (!tree_collect_all(ctx->tree, &left.list, &count, ctx)) return fail(why, "memory end");
  }
  if (stats) stats->triangles_out = count;
  if (run.format == REDUCE_FILE_EXCHANGE) return write_exchange(run.output, left.list, why);
  // The list runs newest first; the file takes the tree's order.
  std::vector<const TopoTriangle*> tris;
  tris.reserve(static_cast<std::size_t>(count));
  for (TriCell* c = left.list; c; c = c->next)
    if (c->tri && c->tri->topo) tris.push_back(c->tri->topo);
  std::reverse(tris.begin(), tris.end());
  SlabTriangles floats;
  floats.reserve(tris.size() * 9);
  for (const TopoTriangle* t : tris)
    for (const MeshVertex* v : t->v) {
      const float* p = vertex_point(v);
      floats.insert(floats.end(), p, p + 3);
    }
  int error = 0;
  if (!write_slab_stl(run.output, floats, "meshthin", &error))
    return fail(why, "cannot write \"" + run.output.string() + "\": " + file_error_text(error));
  return true;
}
