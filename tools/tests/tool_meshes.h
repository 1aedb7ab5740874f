// Meshes of the tool program tests: volumes and areas of triangle arrays,
// the mesh kernel's verdict on them, and exchange files written and read.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "mesh/errors.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/orient.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "tools/tests/tool_process.h"

namespace tooltest {

inline double volume(const std::vector<Tri>& tris) {
  double v = 0.0;
  for (const Tri& t : tris) {
    const auto& a = t[0];
    const auto& b = t[1];
    const auto& c = t[2];
    v += (static_cast<double>(a[0]) * (static_cast<double>(b[1]) * c[2] - static_cast<double>(b[2]) * c[1]) -
          static_cast<double>(a[1]) * (static_cast<double>(b[0]) * c[2] - static_cast<double>(b[2]) * c[0]) +
          static_cast<double>(a[2]) * (static_cast<double>(b[0]) * c[1] - static_cast<double>(b[1]) * c[0])) /
         6.0;
  }
  return v;
}

inline double area(const std::vector<Tri>& tris) {
  double s = 0.0;
  for (const Tri& t : tris) {
    double u[3], w[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = static_cast<double>(t[1][i]) - t[0][i];
      w[i] = static_cast<double>(t[2][i]) - t[0][i];
    }
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    s += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  return s;
}

inline std::vector<Tri> translated(std::vector<Tri> tris, float dx, float dy, float dz) {
  for (Tri& t : tris)
    for (auto& p : t) {
      p[0] += dx;
      p[1] += dy;
      p[2] += dz;
    }
  return tris;
}

inline std::vector<Tri> reversed(std::vector<Tri> tris) {
  for (Tri& t : tris) std::swap(t[1], t[2]);
  return tris;
}

// Open edges and intersecting triangles, as the kernel's verify finds them.
struct Check {
  long open_edges = -1;
  std::size_t intersecting = 0;
};

inline Check check(const std::vector<Tri>& tris) {
  Check out;
  mesh_state_reset();
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  float box[6];
  box_init_empty(box);
  int err = 0, count = 0;
  for (const Tri& t : tris) {
    TopoTriangle* tri = nullptr;
    if (!toptri_alloc(&tri, &err)) break;
    for (int k = 0; k < 3; ++k) {
      MeshVertex* v = nullptr;
      vertex_new_at(&v, t[k].data());
      tri->v[k] = vertex_addref(v);
      box_add_point(box, t[k].data());
    }
    toptri_compute_normal(tri);
    trilist_push_topo(tri, &count, &list, &err, ctx);
  }
  for (int i = 0; i < 3; ++i) {
    box[i] -= 1.0f;
    box[i + 3] += 1.0f;
  }
  if (count > 0 && mesh_tree_build(list, static_cast<uint32_t>(count), box, &err, ctx)) {
    trilist_free(&list, ctx);
    const float exact = 0.0f;
    topo_build(ctx->tree, &exact, ctx->run_state, &err, ctx);
    out.open_edges = 0;
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      for (TopoTriangle* n : r->topo->nb) out.open_edges += n ? 0 : 1;
      toptri_compute_plane(r->topo, 1, nullptr, nullptr, ctx);
      return true;
    });
    MeshPairErrorCounts c;
    if (mesh_count_pair_errors(ctx, &c, &err)) out.intersecting = c.intersecting + c.overlapping;
  }
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  return out;
}

// An exchange file of the triangles (shared corners, no links); the writer
// appends, so an old file goes first.
inline bool write_exchange_file(const fs::path& path, const std::vector<Tri>& tris) {
  std::error_code ec;
  fs::remove(path, ec);
  mesh_state_reset();
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int err = 0;
  std::vector<std::pair<std::array<float, 3>, MeshVertex*>> verts;
  auto vertex = [&](const std::array<float, 3>& p) {
    for (auto& [q, v] : verts)
      if (q == p) return v;
    MeshVertex* v = nullptr;
    vertex_new_at(&v, p.data());
    verts.emplace_back(p, v);
    return v;
  };
  for (auto it = tris.rbegin(); it != tris.rend(); ++it) {
    TopoTriangle* tri = nullptr;
    toptri_alloc(&tri, &err);
    for (int k = 0; k < 3; ++k) tri->v[k] = vertex_addref(vertex((*it)[k]));
    trilist_push_topo(tri, nullptr, &list, &err, ctx);
  }
  const bool ok = tri_exchange_write(list, path, 0, 1) != 0;
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  return ok;
}

inline std::vector<Tri> read_exchange_file(const fs::path& path) {
  std::vector<Tri> out;
  mesh_state_reset();
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  if (tri_exchange_read(path, &list, &count, box, ctx)) {
    for (TriCell* c = list; c; c = c->next) {
      Tri t;
      for (int k = 0; k < 3; ++k) {
        const float* p = vertex_point(c->tri->topo->v[k]);
        t[k] = {p[0], p[1], p[2]};
      }
      out.push_back(t);
    }
  }
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  return out;
}

}  // namespace tooltest
