// The separation steps, face merging and parting-side propagation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "mesh/polygon.h"
#include "mesh/repair/face_merge.h"
#include "mesh/repair/face_parting.h"
#include "mesh/repair/meshpart_entry.h"
#include "mesh/repair/meshpart_steps.h"
#include "mesh/repair/tests/face_fixture.h"

namespace mesh_repair_meshpart_test {

namespace {

std::vector<int> g_progress;
void record_progress(int percent) { g_progress.push_back(percent); }

class MeshpartTest : public FaceTest {
 protected:
  void SetUp() override {
    FaceTest::SetUp();
    ctx.run_state = &rs;
    rs.params = &params;
    meshpart_state_reset();
    g_progress.clear();
    meshpart_progress_sink(record_progress);
  }
  void TearDown() override {
    meshpart_progress_sink(nullptr);
    faces_adjacency_free(&set);
    meshpart_state_reset();
    ctx.run_state = nullptr;
    FaceTest::TearDown();
  }

  // Unit squares (two triangles each) of the plane z = 0 with lower left
  // corners (x, y); the two triangles of each square in order.
  std::vector<std::pair<TopoTriangle*, TopoTriangle*>> squares(
      std::initializer_list<std::pair<float, float>> corners) {
    std::vector<std::pair<TopoTriangle*, TopoTriangle*>> out;
    for (auto [x, y] : corners)
      out.emplace_back(tri({x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}),
                       tri({x, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}));
    return out;
  }
  // The welded triangles of square (x, y) after the build.
  std::pair<TopoTriangle*, TopoTriangle*> square(float x, float y) {
    return {find({x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}), find({x, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0})};
  }
  // Faces cut apart, with their border polygons, as the grouping leaves them.
  void borders() {
    int err = 0;
    ASSERT_EQ(faces_cut_links(&set), 1);
    ASSERT_EQ(faces_border_polygons(&params, &set, &err, &ctx), 1);
    ASSERT_EQ(err, 0);
  }
};

// ---- Parting sides -----------------------------------------------------------------------------

struct PartingCase {
  const char* name;
  std::vector<int32_t> kinds;                  // by position
  std::vector<std::vector<int32_t>> adjacent;  // face numbers by position
  std::vector<int32_t> expected;
};

TEST_F(MeshpartTest, SideWallsTakeTheLabelOfTheFacesTheyTouch) {
  const PartingCase cases[] = {
      {"wall after an upward face", {6, 7}, {{2}, {1}}, {6, 9}},
      {"wall after a downward face", {8, 7}, {{2}, {1}}, {8, 10}},
      {"wall before every face, upward", {7, 6}, {{2}, {1}}, {6, 6}},
      {"wall before every face, downward", {7, 8}, {{2}, {1}}, {8, 8}},
      {"a chain of walls through the first face's list", {6, 7, 7}, {{2}, {1, 3}, {2}}, {6, 9, 9}},
      {"a wall between up and down takes the first", {6, 8, 7}, {{3}, {3}, {1, 2}}, {6, 8, 9}},
      {"a wall alone stays", {7}, {{}}, {7}},
  };
  for (const PartingCase& c : cases) {
    SCOPED_TRACE(c.name);
    face_set_free(&set);
    set.context = &ctx;
    int err = 0;
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      MeshFace* f = face_set_add(&set);
      ASSERT_NE(f, nullptr);
      f->number = static_cast<int32_t>(i) + 1;
      f->kind = f->origin_kind = c.kinds[i];
    }
    for (std::size_t i = 0; i < c.kinds.size(); ++i)
      for (int32_t n : c.adjacent[i]) ASSERT_EQ(face_adjacency_add(&set.faces[i], n, &err), 1);
    ASSERT_EQ(faces_propagate_sides(&params, &set, &err), 1);
    std::vector<int32_t> kinds;
    for (int32_t i = 0; i < set.count; ++i) kinds.push_back(set.faces[i].kind);
    EXPECT_EQ(kinds, c.expected);
    faces_adjacency_free(&set);
  }
}

TEST_F(MeshpartTest, AnUnassignedNeighbourIsReportedAndSkipped) {
  MeshFace* f = face_set_add(&set);
  f->number = 1;
  f->kind = FACE_KIND_UP;
  int err = 0;
  ASSERT_EQ(face_adjacency_add(f, 0, &err), 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(faces_propagate_sides(&params, &set, &err), 1);
  // One scan per pass reaches the entry.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "nbor stop at index -1\nnbor stop at index -1\n");
}

TEST_F(MeshpartTest, AdjacencyListsGrowAndShrink) {
  MeshFace* f = face_set_add(&set);
  f->number = 4;
  int err = 0;
  EXPECT_FALSE(face_is_adjacent(f, 4));  // no list yet
  for (int32_t n = 1; n <= 25; ++n) ASSERT_EQ(face_adjacency_add(f, n + 10, &err), 1);
  EXPECT_TRUE(face_is_adjacent(f, 4));
  EXPECT_TRUE(face_is_adjacent(f, 35));
  EXPECT_FALSE(face_is_adjacent(f, 36));
  face_adjacency_remove_at(f, 0);
  EXPECT_EQ(f->neighbours->count, 24);
  EXPECT_EQ(f->neighbours->items[0], 12);
  EXPECT_FALSE(face_is_adjacent(f, 11));
  face_adjacency_free(f);
  EXPECT_EQ(f->neighbours, nullptr);
}

// ---- Duplicates and creases ------------------------------------------------------------------

TEST_F(MeshpartTest, TrianglesOnTheSameVerticesAreDuplicatesWithoutLinks) {
  tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  tri({1, 0, 0}, {0, 1, 0}, {0, 0, 0});  // the same corners, another order
  tri({0, 0, 0}, {0, 1, 0}, {1, 0, 0});  // reversed: a third copy
  tri({1, 0, 0}, {1, 1, 0}, {0, 1, 0});  // a neighbour
  build();
  ASSERT_EQ(mark_duplicates(&ctx), 1);
  int duplicates = 0;
  for (TopoTriangle* t : tris()) {
    if (!toptri_bit(t, FACE_BIT_DUPLICATE)) {
      for (TopoTriangle* n : t->nb) EXPECT_EQ(n, nullptr);  // the neighbour lost its links
      continue;
    }
    ++duplicates;
    for (TopoTriangle* n : t->nb) EXPECT_EQ(n, nullptr);
  }
  EXPECT_EQ(duplicates, 3);
}

TEST_F(MeshpartTest, CreasesAreUnlinkedInsideSmoothFacesOnly) {
  struct Case {
    int32_t kind;
    bool degenerate;
    bool unlinked;
  };
  const Case cases[] = {{FACE_KIND_SMOOTH, false, true}, {FACE_KIND_OK, false, false}, {FACE_KIND_SMOOTH, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.degenerate);
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
    // Two triangles folded by 90 degrees along their shared edge.
    tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    tri({1, 0, 0}, {0, 0, 0}, {0, 0, 1});
    build();
    TopoTriangle* a = find({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    TopoTriangle* b = find({1, 0, 0}, {0, 0, 0}, {0, 0, 1});
    if (c.degenerate) toptri_set_bit(b, TRI_BIT_DEGENERATE);
    make_face({a, b}, c.kind);
    ASSERT_EQ(faces_unlink_creases(&params, &set, &ctx), 1);
    int slot = -1;
    EXPECT_EQ(toptri_neighbour_slot(b, a, &slot) == 0, c.unlinked);
    EXPECT_EQ(toptri_neighbour_slot(a, b, &slot) == 0, c.unlinked);
  }
}

// ---- Steps by separation type ---------------------------------------------------------------

TEST_F(MeshpartTest, TypesZeroAndOneRunTheSameStepsAndOthersNone) {
  struct Result {
    std::vector<int> progress;
    int32_t faces;
  };
  auto run = [&](int type) {
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
    add_box({0, 0, 0, 1, 2, 3});
    build();
    for (TopoTriangle* t : tris()) toptri_compute_normal(t);
    meshpart_state().separation_type = type;
    g_progress.clear();
    int err = 0;
    EXPECT_EQ(meshpart_group_faces(&params, &set, &err, &ctx), 1);
    EXPECT_EQ(meshpart_merge_faces(&params, &set, &err, &ctx), 1);
    return Result{g_progress, set.count};
  };
  const Result zero = run(0), one = run(1), five = run(5), minus = run(-1);
  EXPECT_EQ(zero.progress, (std::vector<int>{37, 40, 50, 80}));
  EXPECT_EQ(zero.faces, 6);
  EXPECT_EQ(one.progress, zero.progress);
  EXPECT_EQ(one.faces, zero.faces);
  for (const Result& r : {five, minus}) {
    EXPECT_EQ(r.progress, (std::vector<int>{50, 80}));
    EXPECT_EQ(r.faces, 0);
  }
}

TEST_F(MeshpartTest, BordersGoOutAsOneSetOfPolylinesAndTheExtraAsASecond) {
  // Two faces of one square each, side by side: a closed border each.
  squares({{0, 0}, {1, 0}});
  build();
  for (float x : {0.0f, 1.0f}) {
    auto [a, b] = square(x, 0);
    make_face({a, b});
  }
  ASSERT_NO_FATAL_FAILURE(borders());
  std::vector<const IntersectionPolygon*> borders;
  for (int32_t i = 0; i < set.count; ++i)
    for (const PolygonNode* n = set.faces[i].plgs; n; n = n->next) borders.push_back(n->polygon);
  ASSERT_EQ(borders.size(), 2u);
  PolygonNode* extra = nullptr;
  IntersectionPolygon* open = nullptr;
  ASSERT_NE(plg_list_new(&open, &extra, 0, 0, nullptr), nullptr);
  for (const Pt& p : {Pt{0, 0, 5}, Pt{1, 0, 5}, Pt{1, 1, 5}}) plg_add_point(open, p.data(), nullptr, 0);
  for (const PolygonNode* with : {static_cast<PolygonNode*>(nullptr), extra}) {
    SCOPED_TRACE(with ? "with the extra list" : "alone");
    RecordBuffer out{};
    ASSERT_NE(buffer_append_new_record(&out, NODE, ROOT, nullptr), nullptr);
    ASSERT_EQ(faces_export_borders(&set, with, 0, &out), 1);
    const auto sets = child_records(out.root);
    ASSERT_EQ(sets.size(), with ? 2u : 1u);
    EXPECT_EQ(rec_listtype(sets[0]), NODE);
    EXPECT_EQ(rec_subtype(sets[0]), INTERSET3);
    const auto polys = child_records(sets[0]);
    ASSERT_EQ(polys.size(), borders.size());
    for (std::size_t k = 0; k < polys.size(); ++k) {
      // Closed: the repeated first point left out.
      EXPECT_EQ(rec_listtype(polys[k]), POLYG3);
      EXPECT_EQ(rec_datalen(polys[k]), 3 * (borders[k]->count - 1));
      for (int a = 0; a < 3; ++a) EXPECT_EQ(word_float(rec_data(polys[k])[a]), borders[k]->points[1].pos[a]);
    }
    if (with) {
      const auto more = child_records(sets[1]);
      ASSERT_EQ(more.size(), 1u);
      EXPECT_EQ(rec_subtype(sets[1]), INTERSET3);
      EXPECT_EQ(rec_listtype(more[0]), POLYL3);
      EXPECT_EQ(rec_datalen(more[0]), 9);
    }
    free_record_buffer(&out);
  }
  plg_list_free(&extra);
}

// ---- Merging ---------------------------------------------------------------------------------

TEST_F(MeshpartTest, TheLongerContactIsTakenFirstAndTheFirstFaceNeverMoves) {
  // Face 1: column x 0..1, y 0..2; face 2: square left of it (contact 1);
  // face 3: column right of it (contact 2).
  squares({{0, 0}, {0, 1}, {-1, 0}, {1, 0}, {1, 1}});
  build();
  auto [a0, a1] = square(0, 0);
  auto [b0, b1] = square(0, 1);
  auto [c0, c1] = square(-1, 0);
  auto [d0, d1] = square(1, 0);
  auto [e0, e1] = square(1, 1);
  make_face({a0, a1, b0, b1});
  make_face({c0, c1});
  make_face({d0, d1, e0, e1});
  ASSERT_NO_FATAL_FAILURE(borders());
  MergeWorkScope work;
  int32_t partner = -1;
  int flip = -1, err = 0;
  ASSERT_EQ(face_find_partner(&params, &set, 0, &partner, &flip, &err, &ctx), 1);
  EXPECT_EQ(partner, 2);
  EXPECT_EQ(flip, 0);
  // Seen from face 2, its only contact is the first face: no partner.
  ASSERT_EQ(face_find_partner(&params, &set, 1, &partner, &flip, &err, &ctx), 1);
  EXPECT_EQ(partner, 0);
}

// The choice among ok faces whose longest contact is crowded: candidates as
// face_collect_contacts leaves them (position, kind and contact figures).
struct ChoiceCase {
  const char* name;
  struct Contact {
    int32_t position;
    double length;
    int32_t entries, crowded, convexity;
    double opening;
  };
  std::vector<Contact> contacts;  // all of kind 1
  int32_t expected;
};

TEST_F(MeshpartTest, ACrowdedLongestContactIsWeighedAgainstTheOthers) {
  const double t = point_tolerance;
  // B is always position 1: the longest, crowded, with 2 entries.
  const ChoiceCase cases[] = {
      {"an uncrowded one as long as B wins", {{1, 2, 2, 1, 0, 0}, {2, 1, 2, 0, 1, 0.5}, {3, 2 - t / 2, 2, 0, 0, 0}}, 3},
      {"up to two like B: B", {{1, 2, 2, 1, 0, 0}, {2, 2, 2, 1, 0, 0}, {3, 2, 2, 1, 0, 0}, {4, 1, 2, 0, 1, 0.5}}, 1},
      {"two like B and one of other entries: B", {{1, 2, 2, 1, 0, 0}, {2, 2, 2, 1, 0, 0}, {3, 2, 2, 1, 0, 0}, {4, 2, 3, 1, 0, 0}}, 1},
      {"three like B: the shorter convex one of least opening",
       {{1, 2, 2, 1, 0, 0}, {2, 2, 2, 1, 0, 0}, {3, 2, 2, 1, 0, 0}, {4, 2, 2, 1, 0, 0}, {5, 1, 2, 1, 1, 0.5},
        {6, 1, 2, 1, 2, 0.25}, {7, 1, 3, 1, 1, -0.5}},
       6},
      {"B convex and opening least: B",
       {{1, 2, 2, 1, 1, 0.2}, {2, 2, 2, 1, 0, 0}, {3, 2, 2, 1, 0, 0}, {4, 2, 2, 1, 0, 0}, {5, 1, 2, 1, 1, 0.5}},
       1},
      {"only a concave one: it", {{1, 2, 2, 1, 0, 0}, {2, 2, 2, 1, 0, 0}, {3, 2, 2, 1, 0, 0}, {4, 2, 2, 1, 0, 0}, {5, 1, 2, 1, -1, 0.3}}, 5},
      {"a concave one, then a convex one below its opening: the convex one",
       {{1, 2, 2, 1, 0, 0}, {2, 2, 2, 1, 0, 0}, {3, 2, 2, 1, 0, 0}, {4, 2, 2, 1, 0, 0}, {5, 1, 2, 1, -1, 0.3},
        {6, 1, 2, 1, 1, 0.2}},
       6},
      {"a convex one at position 0 counts as none: the concave one",
       {{1, 2, 2, 1, 0, 0}, {2, 2, 2, 1, 0, 0}, {3, 2, 2, 1, 0, 0}, {4, 2, 2, 1, 0, 0}, {0, 1, 2, 1, 1, 0.1},
        {5, 1, 2, 1, -1, 0.3}},
       5},
      {"nothing convex or concave: none", {{1, 2, 2, 1, 0, 0}, {2, 2, 2, 1, 0, 0}, {3, 2, 2, 1, 0, 0}, {4, 2, 2, 1, 0, 0}}, 0},
  };
  constexpr int32_t kExamined = 8;
  for (int32_t k = 0; k <= kExamined; ++k) make_face({});
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FaceContact> contacts(static_cast<std::size_t>(set.count), FaceContact{});
    for (const auto& q : c.contacts) {
      FaceContact& r = contacts[static_cast<std::size_t>(q.position)];
      r.length = q.length;
      r.entries = q.entries;
      r.crowded = q.crowded;
      r.convexity = q.convexity;
      r.opening = q.opening;
      r.normal_cos = 1.0;
    }
    std::vector<FaceContact> candidates;
    ContactSummary summary;
    contacts_compact(contacts, &set, candidates, &summary);
    ASSERT_EQ(candidates[static_cast<std::size_t>(summary.longest_ok)].face, 1);
    int32_t partner = -1;
    int flip = -1, err = 0;
    ASSERT_EQ(partner_choose(&params, &set, kExamined, candidates, summary, &partner, &flip, &err, &ctx), 1);
    EXPECT_EQ(partner, c.expected);
    EXPECT_EQ(flip, 0);
  }
}

TEST_F(MeshpartTest, AFaceTurnedAwayIsFlippedBeforeItMerges) {
  // Face 1 (ok) touches two faces of kind 2 along one edge each: the
  // square right of it wound the other way round, and the one above it.
  squares({{0, 0}, {0, 1}});
  tri({1, 0, 0}, {2, 1, 0}, {2, 0, 0});
  tri({1, 0, 0}, {1, 1, 0}, {2, 1, 0});
  build();
  auto [a0, a1] = square(0, 0);
  auto [b0, b1] = square(0, 1);
  make_face({a0, a1});
  make_face({find({1, 0, 0}, {2, 1, 0}, {2, 0, 0}), find({1, 0, 0}, {1, 1, 0}, {2, 1, 0})},
            FACE_KIND_OVERLAPPING);
  make_face({b0, b1}, FACE_KIND_OVERLAPPING);
  ASSERT_NO_FATAL_FAILURE(borders());
  MergeWorkScope work;
  int32_t partner = -1;
  int flip = -1, err = 0;
  ASSERT_EQ(face_find_partner(&params, &set, 0, &partner, &flip, &err, &ctx), 1);
  EXPECT_EQ(partner, 1);  // the first of the two equally long contacts
  EXPECT_EQ(flip, 1);     // its normals point the other way
}

TEST_F(MeshpartTest, TheMergeLoopJoinsTouchingFacesAndReportsEachStepOnce) {
  // A row of four unit squares, one face each.
  squares({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  build();
  for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) {
    auto [s, t] = square(x, 0);
    make_face({s, t});
  }
  ASSERT_NO_FATAL_FAILURE(borders());
  int err = 0;
  ASSERT_EQ(meshpart_merge_loop(&params, &set, &err, &ctx), 1);
  EXPECT_EQ(set.count, 1);
  EXPECT_EQ(set.faces[0].tri_count, 8);
  expect_consistent();
  // 70 + floor(10 m / 4) for m = 1, 2, 3.
  EXPECT_EQ(g_progress, (std::vector<int>{72, 75, 77}));
  // The merged faces are linked again across their borders.
  auto [s1, t1] = square(1, 0);
  int linked = 0;
  for (TopoTriangle* t : {s1, t1})
    for (TopoTriangle* n : t->nb) linked += n != nullptr;
  EXPECT_EQ(linked, 4);  // the diagonal both ways and both sides; top and bottom are open
}

TEST_F(MeshpartTest, OrientationByRays) {
  // A closed irregular tetrahedron, one face per triangle; the last one
  // turned inward.
  const Pt p0{0, 0, 0}, p1{4, 0, 0}, p2{0, 3, 0}, p3{1, 1, 5};
  tri(p0, p2, p1);
  tri(p0, p1, p3);
  tri(p1, p2, p3);
  tri(p2, p0, p3);
  tri({10, 10, 10}, {11, 10, 10}, {10, 11, 10});  // an open sheet apart
  build();
  TopoTriangle* inverted = find(p2, p0, p3);
  toptri_flip(inverted, 1, 2);
  for (float& c : inverted->normal) c = -c;
  make_face({find(p0, p2, p1)});
  make_face({find(p0, p1, p3)});
  make_face({find(p1, p2, p3)});
  make_face({inverted});
  make_face({find({10, 10, 10}, {11, 10, 10}, {10, 11, 10})});
  int err = 0;
  ASSERT_EQ(faces_orient(&params, &set, &rs, &err, &ctx), 1);
  const float centre[3] = {1.25f, 1.0f, 1.25f};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(set.faces[i].orientation, 1);
    // Every normal points away from the inside.
    const TopoTriangle* t = set.faces[i].tris->tri->topo;
    double d = 0.0;
    for (int k = 0; k < 3; ++k) d += (vertex_point(t->v[0])[k] - centre[k]) * t->normal[k];
    EXPECT_GT(d, 0.0);
    EXPECT_GT(set.faces[i].normal[0] * t->normal[0] + set.faces[i].normal[1] * t->normal[1] +
                  set.faces[i].normal[2] * t->normal[2],
              0.99f);
  }
  EXPECT_EQ(set.faces[4].orientation, 2);
  EXPECT_EQ(rs.face_number, 0);  // the face filters are gone
}

}  // namespace

}  // namespace mesh_repair_meshpart_test
