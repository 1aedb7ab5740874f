#include "mesh/repair/face_groups.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh/repair/tests/face_fixture.h"
#include "mesh/tritri.h"

namespace mesh_repair_face_groups_test {

namespace {

using FaceGroupsTest = FaceTest;

TEST_F(FaceGroupsTest, ClosedBoxGivesSixFacesInPassZero) {
  add_box({0, 0, 0, 1, 2, 3});
  for (TriCell* c = list; c; c = c->next) toptri_compute_normal(c->tri->topo);
  ASSERT_NO_FATAL_FAILURE(build());
  ASSERT_NO_FATAL_FAILURE(pass(0));
  ASSERT_EQ(set.count, 6);
  EXPECT_EQ(face_sizes(), std::vector<int32_t>(6, 2));
  for (int32_t i = 0; i < set.count; ++i) {
    EXPECT_EQ(set.faces[i].kind, FACE_KIND_OK);
    EXPECT_EQ(set.faces[i].origin_kind, FACE_KIND_OK);
  }
  expect_consistent();
  // Pass 1 finds nothing left.
  ASSERT_NO_FATAL_FAILURE(pass(1));
  EXPECT_EQ(set.count, 6);
}

TEST_F(FaceGroupsTest, BoxFacesAreSortedByAreaAndBorderedByOnePolygonEach) {
  add_box({0, 0, 0, 1, 2, 3});
  for (TriCell* c = list; c; c = c->next) toptri_compute_normal(c->tri->topo);
  ASSERT_NO_FATAL_FAILURE(build());
  ASSERT_EQ(mark_coplanar_overlaps(&ctx), 1);
  int err = 0;
  ASSERT_EQ(faces_group_directions(&params, &set, &err, &ctx), 1);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(set.count, 6);
  const double areas[6] = {6, 6, 3, 3, 2, 2};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(set.faces[i].area, areas[i]) << i;
    EXPECT_EQ(set.faces[i].kind, FACE_KIND_OK);
    EXPECT_EQ(set.faces[i].tri_count, 2);
    EXPECT_DOUBLE_EQ(set.faces[i].min_normal_cos, 1.0);
    EXPECT_DOUBLE_EQ(set.faces[i].open_border_len, 0.0);
  }
  EXPECT_NEAR(set.faces[0].shared_border_len, 2 * (2 + 3), 1e-5);
  expect_consistent();
  ASSERT_EQ(faces_cut_links(&set), 1);
  for (TopoTriangle* t : tris())
    for (TopoTriangle* n : t->nb)
      if (n) {
        EXPECT_EQ(n->group, t->group);
      }
  ASSERT_EQ(faces_border_polygons(&params, &set, &err, &ctx), 1);
  for (int32_t i = 0; i < set.count; ++i) {
    ASSERT_EQ(set.faces[i].plg_count, 1);
    const IntersectionPolygon* p = set.faces[i].plgs->polygon;
    EXPECT_EQ(p->count, 5);
    EXPECT_EQ(plg_is_closed(p), 1);
    for (int32_t k = 0; k < p->edge_count; ++k)
      EXPECT_EQ(p->edges[k].tri->topo->group, set.faces[i].number);
  }
  EXPECT_EQ(face_seed_test, nullptr);
  EXPECT_EQ(face_grow_test, nullptr);
}

TEST_F(FaceGroupsTest, StoreGrowsMergesAndRenumbers) {
  // Three faces of one triangle each, then 22 empty ones.
  TopoTriangle* a = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = tri({5, 0, 0}, {6, 0, 0}, {5, 1, 0});
  TopoTriangle* c = tri({9, 0, 0}, {10, 0, 0}, {9, 1, 0});
  ASSERT_NO_FATAL_FAILURE(build());
  make_face({a});
  make_face({b});
  make_face({c});
  for (int k = 0; k < 22; ++k) {
    MeshFace* f = face_set_add(&set);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->tri_count, 0);
    EXPECT_EQ(f->tris, nullptr);
    f->number = set.count;
  }
  EXPECT_EQ(set.count, 25);
  EXPECT_GE(set.capacity, 25);
  face_merge(&set, 0, 1);
  EXPECT_EQ(set.count, 24);
  EXPECT_EQ(set.faces[0].tri_count, 2);
  EXPECT_DOUBLE_EQ(set.faces[0].area, 1.0);
  EXPECT_EQ(b->group, 1);
  EXPECT_EQ(c->group, 2);  // moved down one place
  EXPECT_FLOAT_EQ(set.faces[0].box[3], 6.0f);
  EXPECT_EQ(set.faces[set.count].number, 0);  // the freed place is zero
  expect_consistent();
  // Absorbed lists are appended, also after the last cell moved away.
  auto order = [&](int32_t i) {
    std::vector<TopoTriangle*> out;
    for (TriCell* x = set.faces[i].tris; x; x = x->next) out.push_back(x->tri->topo);
    return out;
  };
  EXPECT_EQ(order(0), (std::vector<TopoTriangle*>{a, b}));
  face_move_triangle(&set.faces[0], &set.faces[2], b);
  EXPECT_EQ(order(0), (std::vector<TopoTriangle*>{a}));
  EXPECT_EQ(face_tris_tail(&set.faces[0]), set.faces[0].tris);
  face_merge(&set, 0, 1);
  EXPECT_EQ(order(0), (std::vector<TopoTriangle*>{a, c}));
  face_merge(&set, 0, 1);
  EXPECT_EQ(order(0), (std::vector<TopoTriangle*>{a, c, b}));
  EXPECT_EQ(set.count, 22);
  expect_consistent();
  ASSERT_EQ(face_set_collect_aux(&set, nullptr, &ctx), 1);
  EXPECT_EQ(set.faces[0].aux_count, 3);
  EXPECT_EQ(set.faces[1].aux_count, 0);
  face_set_release_aux(&set, &ctx);
  EXPECT_EQ(set.faces[0].aux_tris, nullptr);
}

TEST_F(FaceGroupsTest, PlaneTestOfTheFirstPasses) {
  // Face plane z = 0 through the origin; candidates with one corner lifted.
  const float n[3] = {0, 0, 1}, o[3] = {0, 0, 0};
  struct Case {
    float size, lift, low, high;
    bool accepted;
  };
  const Case cases[] = {
      {1, 0.11f, 1, 1, false},      // beyond the hard limit, whatever the tolerances
      {1, 0.09f, 1, 1, true},       // within the low tolerance
      {1, 0.05f, 0.01f, 1, true},   // near-parallel (2.9 degrees) within the high one
      {1, 0.05f, 0.01f, 0.04f, false},
      {1, 0.2f, 1, 1, false},
      {1, 0.1f, 0.001f, 1, false},  // 5.7 degrees: not near-parallel
      {100, 0.09f, 0.0f, 0.0f, true},  // tilt below parallel_cos: no plane test
  };
  for (const Case& k : cases) {
    TopoTriangle* t = MeshTest::make_tri({0, 0, 0}, {k.size, 0, 0}, {0, k.size, k.lift});
    toptri_compute_normal(t);
    plane_tol_low = k.low;
    plane_tol_high = k.high;
    for (int p : {0, 1})
      EXPECT_EQ(direction_grow_test(&params, n, o, t, t, p), k.accepted)
          << k.size << " " << k.lift << " pass " << p;
    toptri_release(toptri_addref(t));
  }
}

TEST_F(FaceGroupsTest, DegenerateTriangleJoinsButNeverSeeds) {
  TopoTriangle* flat = tri({0, 0, 0}, {10, 0, 0}, {10, 10, 0});
  TopoTriangle* line = tri({10, 0, 0}, {0, 0, 0}, {5, 0, 0});
  ASSERT_TRUE(toptri_bit(line, TRI_BIT_DEGENERATE));
  ASSERT_NO_FATAL_FAILURE(build());
  flat = find({0, 0, 0}, {10, 0, 0}, {10, 10, 0});
  line = find({10, 0, 0}, {0, 0, 0}, {5, 0, 0});
  ASSERT_NO_FATAL_FAILURE(pass(0));
  ASSERT_EQ(set.count, 1);
  EXPECT_EQ(set.faces[0].tri_count, 2);
  EXPECT_EQ(line->group, 1);
  // Alone, it starts nothing.
  face_set_free(&set);
  set.context = &ctx;
  for (TopoTriangle* t : tris()) {
    toptri_clear_bit(t, FACE_BIT_ASSIGNED);
    t->group = 0;
  }
  toptri_set_bit(flat, FACE_BIT_ASSIGNED);
  ASSERT_NO_FATAL_FAILURE(pass(0));
  ASSERT_NO_FATAL_FAILURE(pass(4));
  EXPECT_EQ(set.count, 0);
}

TEST_F(FaceGroupsTest, SmoothStripGrowsStepByStep) {
  // Ten quads, two triangles each, bent by a fixed step: the ends of the
  // 10-degree strip are perpendicular, yet pass 4 grows it into one face.
  struct Case {
    double step;  // degrees between neighbouring quads
    int faces;
  };
  for (const Case& k : {Case{10.0, 1}, Case{15.0, 10}}) {
    for (int q = 0; q < 10; ++q) {
      const Pt a = bent_point(10, q * k.step, 0), b = bent_point(10, (q + 1) * k.step, 0),
               c = bent_point(10, (q + 1) * k.step, 1), d = bent_point(10, q * k.step, 1);
      tri(a, c, b);
      tri(a, d, c);
    }
    ASSERT_NO_FATAL_FAILURE(build());
    ASSERT_NO_FATAL_FAILURE(pass(4));
    EXPECT_EQ(set.count, k.faces) << k.step;
    for (int32_t i = 0; i < set.count; ++i) EXPECT_EQ(set.faces[i].origin_kind, FACE_KIND_SMOOTH);
    faces_normal_spread(&set, 0);
    if (k.faces == 1) {
      EXPECT_EQ(set.faces[0].tri_count, 20);
      EXPECT_NEAR(set.faces[0].min_normal_cos, 0.0, 1e-5);
    }
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceGroupsTest, DraftDecidesThePartingSeed) {
  struct Case {
    float nz;
    bool side, up, down;
  };
  const float s = static_cast<float>(params.draft_sin);
  const Case cases[] = {{0.01f, true, false, false},  {s, false, true, false},
                        {-s, false, false, true},     {-0.01f, true, false, false},
                        {1.0f, false, true, false},   {-1.0f, false, false, true}};
  for (const Case& k : cases) {
    TopoTriangle* t = MeshTest::make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    t->normal[0] = std::sqrt(1.0f - k.nz * k.nz);
    t->normal[1] = 0;
    t->normal[2] = k.nz;
    EXPECT_EQ(parting_seed_test(&params, t, 7), k.side) << k.nz;
    EXPECT_EQ(parting_seed_test(&params, t, 8), k.up) << k.nz;
    EXPECT_EQ(parting_seed_test(&params, t, 9), k.down) << k.nz;
    toptri_set_bit(t, TRI_BIT_OVERLAP);  // no error triangle seeds
    for (int p : {7, 8, 9}) EXPECT_FALSE(parting_seed_test(&params, t, p));
    toptri_release(toptri_addref(t));
  }
}

TEST_F(FaceGroupsTest, PartingGroupsUpDownAndSidesSortedByHeight) {
  add_box({0, 0, 0, 1, 1, 1});
  add_box({0, 0, 5, 1, 1, 7});
  for (TriCell* c = list; c; c = c->next) toptri_compute_normal(c->tri->topo);
  ASSERT_NO_FATAL_FAILURE(build());
  params.area_cos = 0.9659;
  int err = 0;
  ASSERT_EQ(faces_group_parting(&params, &set, 0, &err, &ctx), 1);
  ASSERT_EQ(err, 0);
  // Per box: one face of four walls each (side walls grow only where they
  // stay parallel), one up and one down.
  int up = 0, down = 0, side = 0;
  for (int32_t i = 0; i < set.count; ++i) {
    up += set.faces[i].kind == FACE_KIND_UP;
    down += set.faces[i].kind == FACE_KIND_DOWN;
    side += set.faces[i].kind == FACE_KIND_SIDE;
    if (i > 0) {
      EXPECT_LE(set.faces[i - 1].box[2], set.faces[i].box[2]);
    }
  }
  EXPECT_EQ(up, 2);
  EXPECT_EQ(down, 2);
  EXPECT_EQ(side, 8);
  expect_consistent();
  EXPECT_EQ(face_seed_test, nullptr);
}

TEST_F(FaceGroupsTest, CoplanarOverlapsAreMarkedAndUnlinked) {
  struct Case {
    const char* what;
    Pt a0, a1, a2, b0, b1, b2;
    bool marked;
  };
  const Case cases[] = {
      {"folded across an edge", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 0, 0}, {0, 0, 0}, {2, 1, 0},
       true},
      {"unfolded across an edge", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 0, 0}, {0, 0, 0}, {2, -1, 0},
       false},
      {"overlapping at a corner", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 0}, {4, 1, 0}, {1, 4, 0},
       true},
      {"apart at a corner", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 0}, {-1, -4, 0}, {-4, -1, 0},
       false},
      {"overlapping apart", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}, {5, 1, 0}, {1, 5, 0},
       true},
      {"parallel planes", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 1}, {5, 1, 1}, {1, 5, 1}, false},
  };
  for (const Case& k : cases) {
    tri(k.a0, k.a1, k.a2);
    tri(k.b0, k.b1, k.b2);
    ASSERT_NO_FATAL_FAILURE(build());
    TopoTriangle* a = find(k.a0, k.a1, k.a2);
    TopoTriangle* b = find(k.b0, k.b1, k.b2);
    EXPECT_EQ(triangles_overlap(a, b), k.marked) << k.what;
    ASSERT_EQ(mark_coplanar_overlaps(&ctx), 1);
    EXPECT_EQ(toptri_bit(a, FACE_BIT_OVERLAP_MARK), k.marked) << k.what;
    EXPECT_EQ(toptri_bit(b, FACE_BIT_OVERLAP_MARK), k.marked) << k.what;
    int ea = 0, eb = 0;
    if (tripair_shared_edge(a, b, &ea, &eb)) {
      EXPECT_EQ(a->nb[ea] == b, !k.marked) << k.what;
      EXPECT_EQ(b->nb[eb] == a, !k.marked) << k.what;
    }
    clear_tree();
  }
}

TEST_F(FaceGroupsTest, PlaneToleranceDependsOnTheModelOnly) {
  const float small[6] = {0, 0, 0, 1, 1, 1}, large[6] = {0, 0, 0, 100, 100, 100};
  faces_set_plane_tolerances(small);
  const double small_low = plane_tol_low, small_high = plane_tol_high;
  EXPECT_NEAR(small_low, std::sqrt(3.0) / 1000, 1e-12);
  faces_set_plane_tolerances(large);
  EXPECT_DOUBLE_EQ(plane_tol_low, 0.01);
  EXPECT_NEAR(plane_tol_high, std::sqrt(3.0), 1e-12);
  faces_set_plane_tolerances(small);
  EXPECT_EQ(plane_tol_low, small_low);
  EXPECT_EQ(plane_tol_high, small_high);
}

}  // namespace

}  // namespace mesh_repair_face_groups_test
