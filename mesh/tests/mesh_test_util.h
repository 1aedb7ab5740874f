// Helpers for the mesh kernel tests: contexts on the stack and hand-made triangles.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/vecbox.h"
#include "model/tolerance.h"

using Pt = std::array<float, 3>;

// Every pooled object handed out by a test must be back when it ends.
inline void expect_pools_empty() {
  static const char* names[] = {"vertex", "triangle", "record", "cell",
                                "node",   "queue",    "listset", "tex"};
  for (int k = 0; k < POOL_KIND_COUNT; ++k)
    EXPECT_EQ(mesh_pool_live(static_cast<MeshPoolKind>(k)), 0u) << names[k];
}

class MeshTest : public ::testing::Test {
 protected:
  MeshContext ctx{};

  void SetUp() override {
    mesh_kernel_state_reset();
    tolerance_state_reset();
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
  }
  void TearDown() override {
    if (ctx.tree) tree_free(&ctx);
    ctx.tree = nullptr;
    expect_pools_empty();
    mesh_kernel_state_reset();
    tolerance_state_reset();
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
