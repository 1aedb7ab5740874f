// Helpers for the mesh kernel tests: contexts on the stack and hand-made triangles.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/pool.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/vecbox.h"

using Pt = std::array<float, 3>;

// Every pooled object handed out by a test must be back when it ends.
inline void expect_pools_empty() {
  static const char* names[] = {"vertex", "triangle", "record", "cell",
                                "node",   "queue",    "listset", "tex"};
  for (int k = 0; k < POOL_KIND_COUNT; ++k)
    EXPECT_EQ(mesh_pool_live(static_cast<MeshPoolKind>(k)), 0u) << names[k];
}

// Calls fn(corners) with the nine corner coordinates of each facet of an STL
// file (format detected). Answers the facet count, -1 when the file cannot be
// opened; *stream_error (may be null) gets the stream's error state.
template <class Fn>
long stl_read_facets(const std::filesystem::path& path, Fn&& fn, int* stream_error = nullptr) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  StlStream* s = stl_stream_new();
  const int format = STL_FORMAT_DETECT, dir = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &format);
  stl_stream_set(s, STL_OPT_DIRECTION, &dir);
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
  if (flag_flat && !toptri_compute_normal(t)) toptri_set_bit(t, 9);
  trilist_push_topo(t, nullptr, list, err, ctx);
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
};

// Triangles made in a list, then put into a tree; the run state is the
// fixture's own and its edge errors are released at the end.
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
    MeshTest::TearDown();
    shell_services_reset();
  }

  TopoTriangle* add(Pt a, Pt b, Pt c) { return push_tri(&list, a, b, c)->topo; }

  // The listed triangles into the context's tree; the list is emptied.
  void build_tree() {
    float box[6];
    trilist_box(list, box);
    int err = 0;
    ASSERT_EQ(mesh_tree_build(list, static_cast<uint32_t>(trilist_length(list)), box, &err, &ctx),
              1);
    trilist_free(&list, &ctx);
  }
};
