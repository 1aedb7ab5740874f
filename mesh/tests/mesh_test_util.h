// Helpers for the mesh kernel tests: contexts on the stack, hand-made triangles
// and boxes, and a fixture that puts them into a tree.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/errors.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/polygon.h"
#include "mesh/pool.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tricolour.h"
#include "mesh/vecbox.h"

using Pt = std::array<float, 3>;
using Box = std::array<float, 6>;  // min x, y, z, max x, y, z

// A closed latitude-longitude sphere of unit radius: rings bands of segs
// quads, fans at the poles.
inline std::vector<std::array<float, 9>> closed_sphere(int rings, int segs) {
  const double pi = 3.14159265358979323846;
  auto at = [&](int r, int k) {
    if (r == 0) return std::array<float, 3>{0, 0, 1};
    if (r == rings) return std::array<float, 3>{0, 0, -1};
    const double th = pi * r / rings, ph = 2 * pi * (k % segs) / segs;
    return std::array<float, 3>{static_cast<float>(std::sin(th) * std::cos(ph)),
                                static_cast<float>(std::sin(th) * std::sin(ph)),
                                static_cast<float>(std::cos(th))};
  };
  std::vector<std::array<float, 9>> f;
  auto tri = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
    f.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
  };
  for (int r = 0; r < rings; ++r)
    for (int k = 0; k < segs; ++k) {
      if (r > 0) tri(at(r, k), at(r + 1, k), at(r, k + 1));
      if (r + 1 < rings) tri(at(r, k + 1), at(r + 1, k), at(r + 1, k + 1));
    }
  return f;
}

// The sphere of closed_sphere's points scaled by radius, without its two
// rings at the equator: two caps, each with one gap. The caps' rows are
// split the other way round from closed_sphere's.
inline std::vector<std::array<float, 9>> sphere_without_equator(int rings, int segments, double radius = 1.0) {
  const double pi = 3.14159265358979323846;
  const auto at = [&](int i, int j) {
    const double th = pi * i / rings, ph = 2.0 * pi * (j % segments) / segments;
    return std::array<float, 3>{static_cast<float>(radius * std::sin(th) * std::cos(ph)),
                                static_cast<float>(radius * std::sin(th) * std::sin(ph)),
                                static_cast<float>(radius * std::cos(th))};
  };
  std::vector<std::array<float, 9>> out;
  const auto add = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
    out.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
  };
  const auto r = static_cast<float>(radius);
  const std::array<float, 3> north{0, 0, r}, south{0, 0, -r};
  for (int i = 0; i < rings; ++i) {
    if (i == rings / 2 - 1 || i == rings / 2) continue;
    for (int j = 0; j < segments; ++j) {
      if (i == 0) {
        add(north, at(1, j), at(1, j + 1));
      } else if (i == rings - 1) {
        add(at(i, j), south, at(i, j + 1));
      } else {
        add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
        add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
      }
    }
  }
  return out;
}

// The facets as a binary STL file (zero normals and attributes).
inline void write_facets_stl(const std::filesystem::path& p, const std::vector<std::array<float, 9>>& facets) {
  std::ofstream out(p, std::ios::binary);
  char header[80] = "facets";
  out.write(header, 80);
  const auto n = static_cast<uint32_t>(facets.size());
  out.write(reinterpret_cast<const char*>(&n), 4);
  for (const auto& f : facets) {
    const float normal[3] = {0, 0, 0};
    out.write(reinterpret_cast<const char*>(normal), 12);
    out.write(reinterpret_cast<const char*>(f.data()), 36);
    const uint16_t attr = 0;
    out.write(reinterpret_cast<const char*>(&attr), 2);
  }
}

// Hostile shapes of some thousands of facets (as bench/make_hostile.py makes
// them): corners touching in a row, needle-thin slivers, a seeded soup and
// copies turned over every other time (edges of many records).
inline std::vector<std::array<float, 9>> hostile_facets(const std::string& kind, int n) {
  std::vector<std::array<float, 9>> f;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  const float side = std::cbrt(static_cast<float>(n));
  for (int i = 0; i < n; ++i) {
    const auto x = static_cast<float>(i);
    if (kind == "strip") {
      f.push_back({x, 0, 0, x + 1, 0, 0, x, 1, 0});
    } else if (kind == "sliver") {
      f.push_back({x, 0, 0, x + 1, 0, 0, x + 0.5f, 1e-6f, 0});
    } else if (kind == "soup") {
      const float cx = side * next(), cy = side * next(), cz = side * next();
      f.push_back({cx, cy, cz, cx + next(), cy + next(), cz + next(), cx + next(), cy + next(),
                   cz + next()});
    } else {  // "flipped" copies in rows of 40 along x
      const auto b = static_cast<float>(i / 40);
      if (i % 2)
        f.push_back({b, 0, 0, b, 1, 0, b + 1, 0, 0});
      else
        f.push_back({b, 0, 0, b + 1, 0, 0, b, 1, 0});
    }
  }
  return f;
}

// A FACE record of three corners.
inline std::vector<int32_t> face_record_words(const std::vector<float>& corners) {
  std::vector<int32_t> w(static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9, 0);
  init_record(w.data(), POLYG3, FACE);
  trirec_set_corners(w.data(), corners.data());
  return w;
}

// A list record of the kind with the children back to back.
inline std::vector<int32_t> list_record_words(int32_t subtype,
                                              const std::vector<std::vector<int32_t>>& children) {
  std::vector<int32_t> w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), NODE, subtype);
  for (const std::vector<int32_t>& c : children) {
    w.insert(w.end(), c.begin(), c.end());
    w[W_DATALEN] += static_cast<int32_t>(c.size());
  }
  return w;
}

// A new folder under the system's temporary folder, removed with the object;
// the path is empty when none could be made.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix) {
    std::string t = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (::mkdtemp(t.data()) != nullptr) path_ = t;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The polygons of a list as words, polygon after polygon: the point and edge
// counts, the points' coordinate bits, the edges' records.
inline void append_polygon_words(const PolygonNode* list, std::vector<uintptr_t>& out) {
  for (const PolygonNode* p = list; p; p = p->next) {
    const IntersectionPolygon* P = p->polygon;
    out.insert(out.end(), {uintptr_t(P->count), uintptr_t(P->edge_count)});
    for (int32_t i = 0; i < P->count; ++i)
      for (const float x : P->points[i].pos) out.push_back(std::bit_cast<uint32_t>(x));
    for (int32_t i = 0; i < P->edge_count; ++i)
      out.push_back(reinterpret_cast<uintptr_t>(P->edges[i].tri));
  }
}

// ---- Hand-made boxes ----------------------------------------------------------

// The cube [o, o + s]^3.
inline Box cube_box(float o, float s) { return {o, o, o, o + s, o + s, o + s}; }

// Every triangle's eight status bytes by its id, sorted, each id once.
inline std::vector<std::pair<int32_t, uint64_t>> triangle_status_bits(MeshContext* ctx) {
  std::vector<std::pair<int32_t, uint64_t>> bits;
  tree_for_each_triangle(ctx->tree, ctx, [&bits](TopoTriangle* t) {
    bits.emplace_back(t->id, toptri_status_word(t));
    return true;
  });
  std::sort(bits.begin(), bits.end());
  bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
  return bits;
}

// Corner k of box b: 0-3 around the bottom (z min) from the minimum corner,
// counter-clockwise seen from above; 4-7 above them.
inline Pt box_corner(const Box& b, int k) {
  const bool x = k == 1 || k == 2 || k == 5 || k == 6, y = (k & 3) >= 2, z = k >= 4;
  return {b[x ? 3 : 0], b[y ? 4 : 1], b[z ? 5 : 2]};
}

// The 12 triangles of a box's sides, two a side, as corner numbers of
// box_corner, each facing outward.
inline constexpr int kBoxTriangles[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                             {0, 1, 5}, {0, 5, 4}, {3, 7, 6}, {3, 6, 2},
                                             {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};

// Calls fn(a, b, c) with the corners of each triangle of box b, in the order of
// kBoxTriangles; turned inward (two corners swapped) when inward is set.
template <class Fn>
void for_each_box_triangle(const Box& b, Fn&& fn, bool inward = false) {
  for (const auto& t : kBoxTriangles) {
    const Pt p = box_corner(b, t[0]), q = box_corner(b, t[1]), r = box_corner(b, t[2]);
    if (inward)
      fn(p, r, q);
    else
      fn(p, q, r);
  }
}

// Nodes in walk order: leaf or not, box, count and the records of the cells.
inline std::string tree_shape(const TreeNode* n) {
  std::string s = n->left ? "node" : "leaf";
  char buf[64];
  for (float b : n->box) {
    std::snprintf(buf, sizeof buf, " %a", static_cast<double>(b));
    s += buf;
  }
  if (n->left) return s + "\n" + tree_shape(n->left) + tree_shape(n->right);
  std::snprintf(buf, sizeof buf, " count %u:", n->count);
  s += buf;
  for (const TriCell* c = n->tris; c; c = c->next) {
    std::snprintf(buf, sizeof buf, " %p", static_cast<const void*>(c->tri));
    s += buf;
  }
  return s + "\n";
}

// The tree and its counts, split marks included.
inline std::string tree_state(const TreeNode* n, const MeshContext& ctx) {
  std::string s = tree_shape(n) + " count " + std::to_string(ctx.tri_count) + " cells " +
                  std::to_string(ctx.leaf_cells) + " depth " + std::to_string(ctx.max_depth) +
                  " leaf " + std::to_string(ctx.max_leaf);
  std::vector<const TreeNode*> stack{n};
  while (!stack.empty()) {
    const TreeNode* m = stack.back();
    stack.pop_back();
    s += " " + std::to_string(m->split_retry);
    if (m->left) {
      stack.push_back(m->left);
      stack.push_back(m->right);
    }
  }
  return s;
}

// Every pooled object handed out by a test must be back when it ends.
inline void expect_pools_empty() {
  static const char* names[] = {"vertex", "triangle", "record", "cell",
                                "node",   "queue",    "listset", "tex"};
  for (int k = 0; k < POOL_KIND_COUNT; ++k)
    EXPECT_EQ(mesh_pool_live(static_cast<MeshPoolKind>(k)), 0u) << names[k];
}

// A pool's slots numbered in the order the pool carves them after a release:
// chunks in the order made (each holds twice the slots of the one before),
// each chunk's slots by address. MeshPoolSlots numbers chunks by address,
// which is where the allocator put them and changes with the heap's history;
// these numbers hold for the same takes whatever came before. made_in_order
// is false when two chunks hold as many slots (blocks, or the largest size
// repeated): their order is then unknown.
struct CarvedSlots {
  MeshPoolSlots s;
  std::vector<std::size_t> first;  // carve number of each chunk's first slot (s's order)
  bool made_in_order = true;

  explicit CarvedSlots(MeshPoolKind kind) : s(mesh_pool_slots(kind)), first(s.base.size(), 0) {
    const auto slots_in = [this](std::size_t c) {
      return (c + 1 < s.first.size() ? s.first[c + 1] : s.total) - s.first[c];
    };
    std::vector<std::size_t> order(s.base.size());
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return slots_in(a) < slots_in(b); });
    std::size_t at = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i > 0 && slots_in(order[i]) == slots_in(order[i - 1])) made_in_order = false;
      first[order[i]] = at;
      at += slots_in(order[i]);
    }
  }
  std::size_t index(const void* obj) const {
    std::size_t below = 0;
    const std::size_t k = s.find(obj, &below);
    if (k == MeshPoolSlots::kNone) return k;
    const auto c = static_cast<std::size_t>(
        std::upper_bound(s.first.begin(), s.first.end(), k) - s.first.begin()) - 1;
    return first[c] + below;
  }
};

// The shared STL models outside invalid/ (paths under RV_TEST_DATA) with the
// facet counts their files hold.
struct StlModelCount {
  const char* file;
  int facets;
};
inline constexpr StlModelCount kStlModelCounts[] = {
      {"openscad/CSG.stl", 3004},
      {"openscad/GEB.stl", 5724},
      {"openscad/LetterBlock.stl", 64},
      {"openscad/example010.stl", 9542},
      {"openscad/logo.stl", 8120},
      {"openscad/surface_image.stl", 6376},
      {"defects/example010-dups.stl", 9549},
      {"defects/example010-flipped.stl", 9542},
      {"defects/example010-holes.stl", 9536},
      {"defects/example010-overlap.stl", 19084},
      {"defects/example010-slit.stl", 9542},
      {"defects/logo-dups.stl", 8127},
      {"defects/logo-flipped.stl", 8120},
      {"defects/logo-holes.stl", 8115},
      {"defects/logo-overlap.stl", 16240},
      {"defects/logo-slit.stl", 8120},
      {"admesh/block-exact-bad.stl", 12},
      {"admesh/block-fill-holes-bad.stl", 11},
      {"admesh/block-nearby-bad.stl", 12},
      {"admesh/block-normal-directions-bad.stl", 12},
      {"admesh/block-remove-unconnected-bad.stl", 25},
      {"admesh/block.stl", 12},
      {"admesh/conveyor-fill-holes-bad.stl", 855},
      {"admesh/conveyor-nearby-bad.stl", 856},
      {"admesh/conveyor-normal-directions-bad.stl", 856},
      {"admesh/conveyor-remove-unconnected-bad.stl", 857},
      {"admesh/conveyor.stl", 799},
      {"admesh/hourglass-fill-holes-bad.stl", 2145},
      {"admesh/hourglass-nearby-bad.stl", 856},
      {"admesh/hourglass-normal-directions-bad.stl", 2146},
      {"admesh/hourglass-remove-unconnected-bad.stl", 2147},
      {"admesh/hourglass.stl", 2146},
      {"assimp/stl/Spider_ascii.stl", 1368},
      {"assimp/stl/Spider_binary.stl", 1368},
      {"assimp/stl/Wuson.stl", 3732},
      {"assimp/stl/sphereWithHole.stl", 285},
      {"assimp/stl/triangle.stl", 1},
      {"assimp/stl/triangle_with_empty_solid.stl", 1},
      {"assimp/stl/triangle_with_two_solids.stl", 2},
      {"assimp/stl/3DSMaxExport.STL", 2000},
};

// A new stream that reads STL from f, its format detected.
inline StlStream* stl_reader(std::FILE* f) {
  StlStream* s = stl_stream_new();
  const int format = STL_FORMAT_DETECT, dir = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &format);
  stl_stream_set(s, STL_OPT_DIRECTION, &dir);
  return s;
}

// Calls fn(corners) with the nine corner coordinates of each facet of an STL
// file (format detected). Answers the facet count, -1 when the file cannot be
// opened; *stream_error (may be null) gets the stream's error state.
template <class Fn>
long stl_read_facets(const std::filesystem::path& path, Fn&& fn, int* stream_error = nullptr) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  StlStream* s = stl_reader(f);
  StlFacet facet;
  long n = 0;
  while (stl_stream_read_facet(s, &facet) != 0) {
    fn(static_cast<const float*>(facet.v + 3));
    ++n;
  }
  int error = 0;
  stl_stream_get(s, STL_Q_ERROR, &error);
  if (stream_error) *stream_error = error;
  stl_stream_close(s);
  std::fclose(f);
  return n;
}

// A new stream that writes STL to f in format STL_FORMAT_BINARY or
// STL_FORMAT_TEXT, with name (none when null) in the header or solid line.
inline StlStream* stl_writer(std::FILE* f, int format, const char* name) {
  StlStream* s = stl_stream_new();
  const int writing = STL_WRITING;
  stl_stream_set(s, STL_OPT_FILE, f);
  if (name) stl_stream_set(s, STL_OPT_NAME, name);
  stl_stream_set(s, STL_OPT_FORMAT, &format);
  stl_stream_set(s, STL_OPT_DIRECTION, &writing);
  return s;
}

// Pushes a new triangle with its own corners v[0..8] on *list; with flag_flat,
// bit 9 marks a triangle without a normal.
inline void push_corner_tri(const float* v, bool flag_flat, TriCell** list, int* err,
                            MeshContext* ctx) {
  TopoTriangle* t = nullptr;
  toptri_new(&t, err);
  for (int i = 0; i < 3; ++i) {
    t->v[i]->x = v[3 * i];
    t->v[i]->y = v[3 * i + 1];
    t->v[i]->z = v[3 * i + 2];
  }
  if (flag_flat && !toptri_compute_normal(t)) toptri_set_bit(t, TRI_BIT_DEGENERATE);
  trilist_push_topo(t, nullptr, list, err, ctx);
}

// Links the triangles across every edge two of them share in opposite
// directions (shared vertex records, not equal coordinates).
inline void link_edge_neighbours(const std::vector<TopoTriangle*>& tris) {
  for (TopoTriangle* a : tris)
    for (int i = 0; i < 3; ++i)
      for (TopoTriangle* b : tris)
        for (int j = 0; j < 3; ++j)
          if (a != b && a->v[i] == b->v[(j + 1) % 3] && a->v[(i + 1) % 3] == b->v[j]) a->nb[i] = b;
}

// Sets the point tolerance by the model's size, as the drivers do, and builds
// the tree over list. Answers mesh_tree_build's answer.
inline int build_tree_sized(TriCell* list, uint32_t count, int* err, MeshContext* ctx) {
  float box[6];
  trilist_box_exact(list, box);
  point_tolerance = static_cast<float>(box_max_side(box) / 1e6);
  if (!(point_tolerance > 1e-5f)) point_tolerance = 1e-5f;
  trilist_box(list, box);
  return mesh_tree_build(list, count, box, err, ctx);
}

// Reads an STL file into a new context (mesh_context_free releases it) with its
// tree, from the start tolerance as File > Open reads, the tolerance then set by
// build_tree_sized; flag_flat as push_corner_tri.
// Null when the file cannot be read.
inline MeshContext* load_stl_context(const std::filesystem::path& path, bool flag_flat) {
  point_tolerance = 1e-6f;  // File > Open reads with the start tolerance
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int err = 0;
  const long count = stl_read_facets(
      path, [&](const float* v) { push_corner_tri(v, flag_flat, &list, &err, ctx); });
  if (count < 0) {
    mesh_context_free(ctx);
    return nullptr;
  }
  build_tree_sized(list, static_cast<uint32_t>(count), &err, ctx);
  trilist_free(&list, ctx);
  return ctx;
}

// A new context over the facets (nine coordinates each; corners as
// push_corner_tri with flag_flat) with its tree (build_tree_sized) and links.
inline MeshContext* linked_facets_context(const std::vector<std::array<float, 9>>& facets,
                                          bool flag_flat) {
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int err = 0;
  for (const std::array<float, 9>& f : facets) push_corner_tri(f.data(), flag_flat, &list, &err, ctx);
  build_tree_sized(list, static_cast<uint32_t>(facets.size()), &err, ctx);
  trilist_free(&list, ctx);
  EXPECT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
  return ctx;
}

// The pair check's counts and every triangle's status bits after it.
struct PairCheckOutcome {
  std::vector<std::pair<int32_t, uint64_t>> bits;  // by triangle id
  MeshPairErrorCounts counts{};
  bool operator==(const PairCheckOutcome& o) const {
    return bits == o.bits && counts.duplicates == o.counts.duplicates &&
           counts.overlapping == o.counts.overlapping &&
           counts.intersecting == o.counts.intersecting &&
           counts.multi_edge == o.counts.multi_edge && counts.inverted == o.counts.inverted;
  }
};

// The pair check over a linked context.
inline PairCheckOutcome pair_check_outcome(MeshContext* ctx) {
  PairCheckOutcome out;
  int err = 0;
  EXPECT_EQ(mesh_count_pair_errors(ctx, &out.counts, &err), 1);
  out.bits = triangle_status_bits(ctx);
  return out;
}

class MeshTest : public ::testing::Test {
 protected:
  MeshContext ctx{};

  void SetUp() override {
    mesh_state_reset();
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
  }
  void TearDown() override {
    if (ctx.tree) tree_free(&ctx);
    ctx.tree = nullptr;
    expect_pools_empty();
    mesh_state_reset();
  }

  // Every triangle of the tree, once each, in the walk's order.
  std::vector<TopoTriangle*> tree_triangles() {
    std::vector<TopoTriangle*> out;
    tree_for_each_triangle(ctx.tree, &ctx, [&](TopoTriangle* t) {
      out.push_back(t);
      return true;
    });
    return out;
  }

  // A new triangle with its own vertices at a, b, c (refs 0).
  static TopoTriangle* make_tri(Pt a, Pt b, Pt c) {
    TopoTriangle* t = nullptr;
    int err = 0;
    EXPECT_EQ(toptri_new(&t, &err), 1);
    const Pt* p[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
      t->v[i]->x = (*p[i])[0];
      t->v[i]->y = (*p[i])[1];
      t->v[i]->z = (*p[i])[2];
    }
    return t;
  }

  // Pushes a record for a new triangle on *list, with the triangle's exact box.
  TriRecord* push_tri(TriCell** list, Pt a, Pt b, Pt c) {
    TopoTriangle* t = make_tri(a, b, c);
    int err = 0;
    TriCell* cell = trilist_push_topo(t, nullptr, list, &err, &ctx);
    EXPECT_NE(cell, nullptr);
    toptri_box(t, cell->tri->box);
    return cell->tri;
  }

  // The tree of c over the triangles of list, with the record boxes and the
  // tree's box of trilist_box; the list stays.
  static void tree_over(TriCell* list, MeshContext* c) {
    float box[6];
    trilist_box(list, box);
    int err = 0;
    ASSERT_EQ(mesh_tree_build(list, static_cast<uint32_t>(trilist_length(list)), box, &err, c), 1);
  }

  // A vertex at p without references: it must become a corner of some triangle.
  static MeshVertex* new_vertex(Pt p) {
    MeshVertex* v = nullptr;
    EXPECT_EQ(vertex_new_at(&v, p.data()), 1);
    return v;
  }

  // Pushes a record for a new triangle on the shared vertices a, b, c on *list,
  // with the triangle's exact box.
  TriRecord* push_tri_on(TriCell** list, MeshVertex* a, MeshVertex* b, MeshVertex* c) {
    TopoTriangle* t = nullptr;
    int err = 0;
    EXPECT_EQ(toptri_alloc(&t, &err), 1);
    t->v[0] = vertex_addref(a);
    t->v[1] = vertex_addref(b);
    t->v[2] = vertex_addref(c);
    TriCell* cell = trilist_push_topo(t, nullptr, list, &err, &ctx);
    EXPECT_NE(cell, nullptr);
    toptri_box(t, cell->tri->box);
    return cell->tri;
  }
};

// MeshTest with a list of polygons and a list of triangles made from them,
// both freed at the end.
class PolygonListTest : public MeshTest {
 protected:
  PolygonNode* polys = nullptr;
  TriCell* out = nullptr;

  void TearDown() override {
    plg_list_free(&polys);
    trilist_free(&out, &ctx);
    MeshTest::TearDown();
  }

  // A new polygon on polys through pts; with close, back to pts[0].
  IntersectionPolygon* polygon(const std::vector<Pt>& pts, bool close = false) {
    IntersectionPolygon* p = nullptr;
    int err = 0;
    EXPECT_NE(plg_list_new(&p, &polys, 0, 0, &err), nullptr);
    for (const Pt& q : pts) EXPECT_NE(plg_add_point(p, q.data(), nullptr, 0), nullptr);
    if (close) {
      EXPECT_NE(plg_add_point(p, pts[0].data(), nullptr, 0), nullptr);
    }
    return p;
  }
};

// Triangles made in a list, then put into a tree and linked; the run state is
// the fixture's own and its edge errors are released at the end.
class TopologyTest : public MeshTest {
 protected:
  TriCell* list = nullptr;
  RepairRunState rs{};

  void SetUp() override {
    MeshTest::SetUp();
    shell_services_reset();
  }
  void TearDown() override {
    trilist_free(&list, &ctx);
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    edge_errors_free(&rs.inconsistent_edges, &ctx);
    MeshTest::TearDown();
    shell_services_reset();
  }

  TopoTriangle* add(Pt a, Pt b, Pt c) { return push_tri(&list, a, b, c)->topo; }

  // The 12 triangles of box b (see for_each_box_triangle), listed.
  std::vector<TopoTriangle*> add_box(const Box& b, bool inward = false) {
    std::vector<TopoTriangle*> out;
    for_each_box_triangle(b, [&](Pt p, Pt q, Pt r) { out.push_back(add(p, q, r)); }, inward);
    return out;
  }
  std::vector<TopoTriangle*> add_cube(float o, float s, bool inward = false) {
    return add_box(cube_box(o, s), inward);
  }

  // The facets of an STL file, listed; the facet count, -1 when the file cannot
  // be read or the stream reports an error.
  long add_stl(const std::filesystem::path& path) {
    int error = 0;
    const long n = stl_read_facets(
        path,
        [&](const float* v) {
          add({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
        },
        &error);
    return error ? -1 : n;
  }

  // The listed triangles into the tree of c; the list is emptied.
  void build_tree(MeshContext* c) {
    tree_over(list, c);
    trilist_free(&list, &ctx);
  }
  void build_tree() { build_tree(&ctx); }

  // The tree, then the topology (exact welding) with the fixture's run state.
  void build_topology() {
    build_tree();
    int err = 0;
    ASSERT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    ASSERT_EQ(err, 0);
  }

  // Frees the tree and the run state's edge errors, for the next case of a table.
  void clear_tree() {
    if (ctx.tree) tree_free(&ctx);
    ctx.tree = nullptr;
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    edge_errors_free(&rs.inconsistent_edges, &ctx);
  }

  // Every triangle of the tree.
  std::vector<TopoTriangle*> tris() {
    TriCell* all = nullptr;
    ++ctx.visit_stamp;
    EXPECT_EQ(tree_collect_all(ctx.tree, &all, nullptr, &ctx), 1);
    std::vector<TopoTriangle*> out;
    for (TriCell* c = all; c; c = c->next) out.push_back(c->tri->topo);
    trilist_free(&all, &ctx);
    return out;
  }
};
