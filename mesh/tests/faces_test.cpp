#include "mesh/faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <set>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/treequery.h"
#include "mesh/topology.h"
#include "mesh/triquery.h"

namespace mesh_faces_test {

namespace {

uint32_t fixed_clock() { return 1000; }

class FacesTest : public TopologyTest {
 protected:
  ShellArray faces{};
  std::vector<int32_t> root = make_record(NODE, ROOT);

  void SetUp() override {
    TopologyTest::SetUp();
    model_buffer = root.data();
    modification_stamps_reset(fixed_clock);
  }
  void TearDown() override {
    shells_free(&faces, &ctx);
    TopologyTest::TearDown();
    model_buffer = nullptr;
    modification_stamps_reset();
  }

  TopoTriangle* add(Pt a, Pt b, Pt c, int32_t set) {
    TopoTriangle* t = TopologyTest::add(a, b, c);
    toptri_set_set_id(t, set);
    return t;
  }

  // The six sides of the cube [o, o + s]^3 as quads (outward), side k in set
  // first_set + k (or all in first_set when one_set).
  void cube(float o, float s, int32_t first_set, bool one_set, bool centre) {
    static const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                    {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    const Box b = cube_box(o, s);
    for (int k = 0; k < 6; ++k) {
      const int32_t set = one_set ? first_set : first_set + k;
      Pt q[4];
      for (int i = 0; i < 4; ++i) q[i] = box_corner(b, quads[k][i]);
      if (!centre) {
        add(q[0], q[1], q[2], set);
        add(q[0], q[2], q[3], set);
        continue;
      }
      Pt m{};
      for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) m[c] += q[i][c] / 4;
      for (int i = 0; i < 4; ++i) add(q[i], q[(i + 1) % 4], m, set);
    }
  }

  // one_way: a border triangle also links to one that does not link back,
  // which the marking on all cores cannot take (1: the first border
  // triangle to the middle one, 2: the last to the first). bare: a leaf also holds a
  // record without a triangle, which the stamping must reach too.
  void expect_corners_as_the_walk(int nx, int ny, int one_way = 0, bool bare = false);
  // The same for the triangles built (their sets given).
  void expect_built_corners_as_the_walk(int one_way, bool bare);
};

bool at(const MeshVertex* v, float x, float y, float z) {
  return v->x == x && v->y == y && v->z == z;
}
bool is_cube_corner(const MeshVertex* v, float o, float s) {
  auto edge = [&](float c) { return c == o || c == o + s; };
  return edge(v->x) && edge(v->y) && edge(v->z);
}

TEST_F(FacesTest, CubeSidesMeetAtBorderEdgesAndFaceCorners) {
  cube(0, 2, 1, false, true);
  build_topology();
  ASSERT_EQ(mesh_mark_face_corners(&ctx), 1);
  for (TopoTriangle* t : tris()) {
    for (int i = 0; i < 3; ++i) {
      const MeshVertex* a = t->v[i];
      const MeshVertex* b = t->v[(i + 1) % 3];
      const bool side_edge = is_cube_corner(a, 0, 2) && is_cube_corner(b, 0, 2);
      EXPECT_EQ(toptri_bit(t, TRI_BIT_FACE_BORDER_0 + i), side_edge);
      // Edges starting or ending at a cube corner are marked where they are
      // borders; the side's middle vertex (no border edges) marks nothing.
      EXPECT_EQ(toptri_bit(t, TRI_BIT_CORNER_START_0 + i), side_edge && is_cube_corner(a, 0, 2));
      EXPECT_EQ(toptri_bit(t, TRI_BIT_CORNER_END_0 + i), side_edge && is_cube_corner(b, 0, 2));
    }
  }
}

TEST_F(FacesTest, StraightSeamVerticesAreNotCorners) {
  // Grid 3 x 2 of unit quads in z = 0; the first column is set 1, the rest set 2.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const float fx = float(x), fy = float(y);
      const int32_t set = x == 0 ? 1 : 2;
      add({fx, fy, 0}, {fx + 1, fy, 0}, {fx + 1, fy + 1, 0}, set);
      add({fx, fy, 0}, {fx + 1, fy + 1, 0}, {fx, fy + 1, 0}, set);
    }
  build_topology();
  // Stale corner bits at the seam's inner vertex must go.
  for (TopoTriangle* t : tris())
    for (int i = 0; i < 3; ++i)
      if (at(t->v[i], 1, 1, 0)) {
        toptri_set_bit(t, TRI_BIT_CORNER_START_0 + i);
        toptri_set_bit(t, TRI_BIT_CORNER_END_0 + (i + 2) % 3);
      }
  ASSERT_EQ(mesh_mark_face_corners(&ctx), 1);
  int borders = 0;
  for (TopoTriangle* t : tris()) {
    for (int i = 0; i < 3; ++i) {
      const MeshVertex* a = t->v[i];
      const MeshVertex* b = t->v[(i + 1) % 3];
      const bool seam = a->x == 1 && b->x == 1;
      EXPECT_EQ(toptri_bit(t, TRI_BIT_FACE_BORDER_0 + i), seam);
      borders += toptri_bit(t, TRI_BIT_FACE_BORDER_0 + i);
      if (at(a, 1, 1, 0)) {
        EXPECT_FALSE(toptri_bit(t, TRI_BIT_CORNER_START_0 + i));
      }
      if (at(b, 1, 1, 0)) {
        EXPECT_FALSE(toptri_bit(t, TRI_BIT_CORNER_END_0 + i));
      }
    }
  }
  EXPECT_EQ(borders, 4);  // two seam edges, seen from both sides
}

// A grid of nx x ny quads in sets of uneven patches (corners of 3, 4 and
// more border ends), every corner bit stale at the start: the face corners
// are those the borders in list order and each vertex's users give, on one
// thread and on eight.
void FacesTest::expect_corners_as_the_walk(int nx, int ny, int one_way, bool bare) {
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const float fx = float(x), fy = float(y);
      const int32_t set = 1 + (x / 3 + y / 5) % 3 + (x > 40 && y % 7 == 0 ? 3 : 0);
      add({fx, fy, 0}, {fx + 1, fy, 0}, {fx + 1, fy + 1, 0}, set);
      add({fx, fy, 0}, {fx + 1, fy + 1, 0}, {fx, fy + 1, 0}, set + (x % 11 == 0 ? 5 : 0));
    }
  build_topology();
  expect_built_corners_as_the_walk(one_way, bare);
}

void FacesTest::expect_built_corners_as_the_walk(int one_way, bool bare) {
  const std::vector<TopoTriangle*> all = tris();
  TopoTriangle** one_way_slot = nullptr;
  for (TopoTriangle* t : all)
    for (TopoTriangle*& n : t->nb)
      if (one_way && (!one_way_slot || one_way == 2) && !n) one_way_slot = &n;
  if (one_way) {
    ASSERT_NE(one_way_slot, nullptr);
    *one_way_slot = one_way == 2 ? all[0] : all[all.size() / 2];
  }
  for (TopoTriangle* t : all)
    for (int b = TRI_BIT_CORNER_START_0; b <= TRI_BIT_CORNER_END_2; ++b) toptri_set_bit(t, b);
  std::vector<std::array<uint8_t, 8>> start(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) std::memcpy(start[i].data(), all[i]->status, 8);
  auto statuses = [&] {
    std::vector<std::array<uint8_t, 8>> s(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) std::memcpy(s[i].data(), all[i]->status, 8);
    return s;
  };
  auto restart = [&] {
    for (std::size_t i = 0; i < all.size(); ++i) std::memcpy(all[i]->status, start[i].data(), 8);
  };
  // The reference: the borders, then each vertex's users found in the tree.
  ++ctx.visit_stamp;
  tree_clear_marks(ctx.tree);
  ++ctx.visit_stamp;
  TriCell* list = nullptr;
  ASSERT_EQ(tree_collect_all(ctx.tree, &list, nullptr, &ctx), 1);
  trilist_mark_borders(list, 0);
  tree_clear_vertex_marks(ctx.tree, &ctx);
  ASSERT_EQ(mesh_mark_corners(list, &ctx), 1);
  trilist_free(&list, &ctx);
  const auto expected = statuses();
  int corners = 0, cleared = 0;
  for (TopoTriangle* t : all)
    for (int b = TRI_BIT_CORNER_START_0; b <= TRI_BIT_CORNER_END_2; ++b)
      (toptri_bit(t, b) ? corners : cleared) += 1;
  EXPECT_GT(corners, 0);
  EXPECT_GT(cleared, 0);
  // A record without a triangle at the head of a leaf.
  TriRecord bare_record{};
  TriCell bare_cell{&bare_record, nullptr};
  TreeNode* bare_leaf = nullptr;
  if (bare) {
    bare_leaf = tree_leaves_in_order(ctx.tree)[1];
    bare_cell.next = bare_leaf->tris;
    bare_leaf->tris = &bare_cell;
  }
  // Every record ends stamped with the context's last stamp, which the
  // marking on all cores takes three steps on (four when it falls back).
  // The links checked while the borders are marked or in a pass before.
  const uint32_t steps = one_way ? 4u : 3u;
  for (int run = 0; run < 4; ++run) {
    const int apart = run / 2, threads = run % 2 ? 8 : 1;
    SCOPED_TRACE(apart ? "checked apart" : "checked while marked");
    restart();
    for (TopoTriangle* t : all)
      for (MeshVertex* v : t->v) v->mark = 7;
    ThreadCap cap(threads);
    const uint32_t before = ctx.visit_stamp;
    const bool was = mesh_face_borders_checked_apart(apart != 0);
    ASSERT_EQ(mesh_mark_face_corners(&ctx), 1);
    mesh_face_borders_checked_apart(was);
    EXPECT_TRUE(statuses() == expected) << threads << " threads";
    for (TopoTriangle* t : all) {
      for (const MeshVertex* v : t->v) EXPECT_EQ(v->mark, 1);
      EXPECT_EQ(t->mark, 1);
      EXPECT_EQ(t->rec->stamp, ctx.visit_stamp);
    }
    EXPECT_EQ(ctx.visit_stamp, before + steps) << threads << " threads";
    if (bare) {
      EXPECT_EQ(bare_record.stamp, ctx.visit_stamp);
    }
  }
  if (bare_leaf) bare_leaf->tris = bare_cell.next;
  if (one_way_slot) *one_way_slot = nullptr;
}

TEST_F(FacesTest, FaceCornersAsTheWalkOfEachVertexUsersMarksThem) { expect_corners_as_the_walk(80, 40); }

// From 16384 triangles on the borders are marked on all cores.
TEST_F(FacesTest, FaceCornersOfABigMeshAsTheWalkMarksThem) { expect_corners_as_the_walk(128, 72); }
TEST_F(FacesTest, FaceCornersOfABigMeshWithAOneWayLinkAsTheWalkMarksThem) {
  expect_corners_as_the_walk(128, 72, 1);
  TearDown();
  SetUp();
  expect_corners_as_the_walk(128, 72, 2);
}
TEST_F(FacesTest, FaceCornersOfABigMeshWithABareRecordAsTheWalkMarksThem) {
  expect_corners_as_the_walk(128, 72, 0, true);
}

// A big mesh's triangles turned to their lowest corners in the marking's
// last pass end as when turned in a pass after it: corners, links, bits and
// marks, on one thread and on eight. A grid of quads in uneven patches, the
// corners of its triangles given in each of their turns.
TEST_F(FacesTest, TrianglesTurnedWhileTheirCornersAreMarkedEndAsTurnedAfter) {
  using Snapshot = std::vector<std::vector<float>>;  // of each triangle in id order
  const auto snapshot = [&] {
    const std::vector<TopoTriangle*> all = tris();
    int32_t first = INT32_MAX;
    for (const TopoTriangle* t : all) first = std::min(first, t->id);
    // Ids from the first one, which goes on counting from case to case.
    const auto id = [first](const TopoTriangle* t) { return static_cast<std::size_t>(t->id - first); };
    Snapshot s(all.size());
    for (const TopoTriangle* t : all) {
      std::vector<float>& w = s.at(id(t));
      for (const MeshVertex* v : t->v) {
        w.insert(w.end(), &v->x, &v->x + 3);
        w.push_back(static_cast<float>(v->mark));
      }
      for (const TopoTriangle* n : t->nb) w.push_back(n ? static_cast<float>(id(n)) : -1.0f);
      w.insert(w.end(), t->status, t->status + 8);
      w.push_back(static_cast<float>(t->mark));
    }
    return s;
  };
  Snapshot want;
  for (int run = 0; run < 4; ++run) {
    const int apart = run < 2, threads = run % 2 ? 8 : 1;
    SCOPED_TRACE(testing::Message() << threads << " threads" << (apart ? ", turned apart" : ""));
    TearDown();
    SetUp();
    int k = 0;
    const auto turned_add = [&](Pt a, Pt b, Pt c, int32_t set) {
      switch (k++ % 3) {
        case 0: add(a, b, c, set); break;
        case 1: add(b, c, a, set); break;
        default: add(c, a, b, set); break;
      }
    };
    for (int y = 0; y < 72; ++y)
      for (int x = 0; x < 128; ++x) {
        const float fx = float(x), fy = float(y);
        const int32_t set = 1 + (x / 3 + y / 5) % 3;
        turned_add({fx, fy, 0}, {fx + 1, fy, 0}, {fx + 1, fy + 1, 0}, set);
        turned_add({fx, fy, 0}, {fx + 1, fy + 1, 0}, {fx, fy + 1, 0}, set + (x % 11 == 0 ? 5 : 0));
      }
    build_topology();
    const Snapshot before = snapshot();
    ThreadCap cap(threads);
    const bool was = mesh_face_corners_turned_apart(apart != 0);
    ASSERT_EQ(mesh_mark_face_corners_turned(&ctx), 1);
    mesh_face_corners_turned_apart(was);
    const Snapshot got = snapshot();
    EXPECT_FALSE(got == before);
    if (want.empty())
      want = got;
    else
      EXPECT_TRUE(got == want);
  }
}

// Shared models big enough for the marking on all cores, each triangle in
// the set of its normal's main axis and side.
TEST_F(FacesTest, FaceCornersOfBigSharedModelsAsTheWalkMarksThem) {
  const std::filesystem::path data = test_data_dir();
  if (data.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  int models = 0;
  for (const StlModelCount& m : kStlModelCounts) {
    if (m.facets < 16384) continue;
    SCOPED_TRACE(m.file);
    TearDown();
    SetUp();
    ASSERT_GT(add_stl(data / m.file), 0);
    build_topology();
    for (TopoTriangle* t : tris()) {
      float n[3] = {0, 0, 0};
      toptri_normal(t, n);
      int axis = 0;
      for (int k = 1; k < 3; ++k)
        if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
      toptri_set_set_id(t, 1 + 2 * axis + (n[axis] < 0 ? 1 : 0));
    }
    expect_built_corners_as_the_walk(0, false);
    ++models;
  }
  EXPECT_GE(models, 1);
}

TEST_F(FacesTest, BorderBitsOnSingleTriangles) {
  TopoTriangle* t = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  toptri_addref(t);
  for (int b = 38; b <= 47; ++b) toptri_set_bit(t, b);
  toptri_clear_border(t, 1);
  EXPECT_FALSE(toptri_bit(t, TRI_BIT_FACE_BORDER_1));
  EXPECT_FALSE(toptri_bit(t, TRI_BIT_CORNER_START_1));
  EXPECT_FALSE(toptri_bit(t, TRI_BIT_CORNER_END_1));
  EXPECT_TRUE(toptri_bit(t, TRI_BIT_FACE_BORDER_0));
  toptri_clear_border(t, 3);  // no such edge
  EXPECT_TRUE(toptri_bit(t, TRI_BIT_FACE_BORDER_2));
  toptri_set_border(t, 1);
  EXPECT_TRUE(toptri_bit(t, TRI_BIT_FACE_BORDER_1));
  EXPECT_EQ(toptri_can_cross(t, 0), 0);  // no neighbour
  toptri_release(t);
}

TEST_F(FacesTest, FacesOfACubeWithSixSets) {
  cube(0, 2, 1, false, false);
  build_topology();
  ASSERT_EQ(mesh_mark_face_corners(&ctx), 1);
  int err = 0;
  ASSERT_EQ(faces_build(&faces, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(faces.count, 6);
  std::set<int32_t> sets;
  for (int i = 0; i < faces.count; ++i) {
    const ShellRecord& f = faces.records[i];
    EXPECT_EQ(f.number, i + 1);
    EXPECT_EQ(f.tri_count, 2);
    EXPECT_DOUBLE_EQ(f.area, 4.0);
    ASSERT_EQ(trilist_length(f.tris), 2);
    const int32_t set = toptri_set_id(f.tris->tri->topo);
    for (TriCell* c = f.tris; c; c = c->next) {
      EXPECT_EQ(toptri_set_id(c->tri->topo), set);
      EXPECT_EQ(c->tri->topo->shell, f.number);
    }
    EXPECT_GE(set, 1000);
    sets.insert(set);
  }
  EXPECT_EQ(sets.size(), 6u);
  for (TopoTriangle* t : tris()) EXPECT_EQ(t->mark, 0);
}

TEST_F(FacesTest, OneSetWithoutBordersGivesOneFacePerShell) {
  cube(0, 1, 7, true, false);
  cube(5, 1, 7, true, false);
  build_topology();
  ASSERT_EQ(mesh_mark_face_corners(&ctx), 1);
  int err = 0;
  ASSERT_EQ(faces_build(&faces, &err, &ctx), 1);
  ASSERT_EQ(faces.count, 2);
  EXPECT_EQ(faces.records[0].tri_count, 12);
  EXPECT_EQ(faces.records[1].tri_count, 12);
  EXPECT_NE(toptri_set_id(faces.records[0].first), toptri_set_id(faces.records[1].first));
}

}  // namespace

}  // namespace mesh_faces_test
