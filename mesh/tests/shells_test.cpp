#include "mesh/shells.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "mesh/errors.h"
#include "mesh/polygon.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace mesh_shells_test {

namespace {

// An empty shell record as the builders start one.
ShellRecord fresh() {
  ShellRecord r{};
  r.dup_count = -1;
  box_init_empty(r.box);
  return r;
}

class ShellsTest : public TopologyTest {
 protected:
  ShellArray shells{};

  void TearDown() override {
    shells_free(&shells, &ctx);
    TopologyTest::TearDown();
  }

  // The cube [o, o + s]^3 with status bit `bit` (or none for -1) on each triangle.
  std::vector<TopoTriangle*> cube(float o, float s, int bit = -1) {
    std::vector<TopoTriangle*> out = add_cube(o, s);
    if (bit >= 0)
      for (TopoTriangle* t : out) toptri_set_bit(t, bit);
    return out;
  }

  int build_shells() {
    int err = 0;
    int r = shells_build(0, &shells, &err, &ctx);
    EXPECT_EQ(err, 0);
    return r;
  }
};

TEST_F(ShellsTest, TwoDisjointCubesGiveTwoShellsLargerFirstAfterSorting) {
  auto small = cube(0, 1);
  auto large = cube(5, 3);
  build_topology();
  ASSERT_EQ(build_shells(), 1);
  ASSERT_EQ(shells.count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(shells.records[i].number, i + 1);
    EXPECT_EQ(shells.records[i].tri_count, 12);
    EXPECT_EQ(shells.records[i].open_count, 0);
    EXPECT_EQ(shells.records[i].kind, 1);
    EXPECT_EQ(shells.records[i].dup_count, -1);
  }
  // Every triangle carries its shell's number; the two cubes differ.
  const int32_t ns = small[0]->shell, nl = large[0]->shell;
  EXPECT_NE(ns, nl);
  for (TopoTriangle* t : small) EXPECT_EQ(t->shell, ns);
  for (TopoTriangle* t : large) EXPECT_EQ(t->shell, nl);
  for (TopoTriangle* t : small) EXPECT_EQ(t->mark, 0);

  ASSERT_EQ(shells_sort_by_area(&shells), 1);
  EXPECT_DOUBLE_EQ(shells.records[0].area, 6 * 9.0);
  EXPECT_DOUBLE_EQ(shells.records[1].area, 6 * 1.0);
  EXPECT_EQ(shells.records[0].number, nl);
  EXPECT_FLOAT_EQ(shells.records[0].box[0], 5.0f);
  EXPECT_FLOAT_EQ(shells.records[0].box[5], 8.0f);
}

// A link that runs one way only: the flood decides what it joins, and the
// builder gives the flood's shells.
TEST_F(ShellsTest, AOneWayLinkGivesTheFloodsShells) {
  auto a = cube(0, 1);
  auto b = cube(5, 3);
  build_topology();
  for (TopoTriangle* from : {a[0], b[0]}) {
    TopoTriangle* to = from == a[0] ? b[0] : a[0];
    TopoTriangle* saved = from->nb[0];
    from->nb[0] = to;
    shells_set_flood_only(1);
    ASSERT_EQ(build_shells(), 1);
    std::vector<int32_t> flood;
    for (auto* list : {&a, &b})
      for (TopoTriangle* t : *list) flood.push_back(t->shell);
    const int32_t count = shells.count;
    shells_free(&shells, &ctx);
    shells_set_flood_only(0);
    ASSERT_EQ(build_shells(), 1);
    std::vector<int32_t> built;
    for (auto* list : {&a, &b})
      for (TopoTriangle* t : *list) {
        built.push_back(t->shell);
        EXPECT_EQ(t->mark, 0);
      }
    EXPECT_EQ(shells.count, count);
    EXPECT_EQ(built, flood);
    shells_free(&shells, &ctx);
    from->nb[0] = saved;
  }
}

// The shells take numbers by their smallest triangle ids, whatever order the
// build met them in; a shell without ids comes last. Every triangle carries
// its shell's new number, and the records stay where they are.
TEST_F(ShellsTest, NumbersFollowTheSmallestTriangleIds) {
  std::vector<std::vector<TopoTriangle*>> cubes;
  for (int k = 0; k < 5; ++k) cubes.push_back(cube(3.0f * float(k), 1.0f + 0.25f * float(k)));
  build_topology();
  // Each cube's ids start at its first id (0: no ids); the smallest ids are
  // in the cubes 3, 0, 4, 1, and cube 2 has none.
  const int32_t first_id[] = {40, 200, 0, 7, 90};
  for (int k = 0; k < 5; ++k)
    for (std::size_t i = 0; i < cubes[k].size(); ++i)
      cubes[k][i]->id = first_id[k] == 0 ? 0 : first_id[k] + static_cast<int32_t>(11 - i);
  ASSERT_EQ(build_shells(), 1);
  ASSERT_EQ(shells.count, 5);
  std::vector<TopoTriangle*> seeds;
  for (int32_t i = 0; i < shells.count; ++i) seeds.push_back(shells.records[i].first);
  shells_number_by_low_id(&shells, &ctx);
  const int32_t expect[] = {2, 4, 5, 1, 3};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    for (TopoTriangle* t : cubes[k]) EXPECT_EQ(t->shell, expect[k]);
  }
  for (int32_t i = 0; i < shells.count; ++i) {
    EXPECT_EQ(shells.records[i].first, seeds[static_cast<std::size_t>(i)]);
    EXPECT_EQ(shells.records[i].number, seeds[static_cast<std::size_t>(i)]->shell);
  }
  // Numbered once, they are left as they are.
  shells_number_by_low_id(&shells, &ctx);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(cubes[k][0]->shell, expect[k]);
}

TEST_F(ShellsTest, EqualAreasSortByTrianglesThenLowestId) {
  ShellArray a{};
  struct In {
    double area;
    int32_t tris, low_id;
  } in[] = {{2.0, 5, 9}, {3.0, 1, 50}, {2.0, 5, 4}, {2.0, 7, 100}};
  for (const In& x : in) {
    ShellRecord* r = shell_array_add(&a);
    r->number = a.count;
    r->area = x.area;
    r->tri_count = x.tris;
    r->low_id = x.low_id;
  }
  shells_sort_by_area(&a);
  const int32_t order[] = {2, 4, 3, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.records[i].number, order[i]);
  shell_array_release(&a);
}

TEST_F(ShellsTest, TextureSortKeepsTheOrderOfEqualTextures) {
  ShellArray a{};
  const int32_t tex[] = {2, 1, 2, 0, 1};
  for (int32_t t : tex) {
    ShellRecord* r = shell_array_add(&a);
    r->number = a.count;
    r->texture = t;
  }
  shells_sort_by_texture(&a);
  const int32_t order[] = {4, 2, 5, 1, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.records[i].number, order[i]);
  shell_array_release(&a);
}

TEST_F(ShellsTest, SingleTriangleIsAShellAndNegligible) {
  TopoTriangle* t = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0})->topo;
  build_topology();
  ASSERT_EQ(build_shells(), 1);
  ASSERT_EQ(shells.count, 1);
  EXPECT_EQ(shells.records[0].tri_count, 1);
  EXPECT_EQ(shells.records[0].open_count, 1);
  EXPECT_EQ(shells.records[0].first, t);
  EXPECT_EQ(shell_is_negligible(&shells.records[0], 0.5), 1);
}

// Many triangles added at once (on all cores, or one) give the record that
// adding them one by one gives: the first of equal extremes (here zeros of
// both signs) and the area summed in order (sizes far apart).
TEST_F(ShellsTest, TrianglesAddedAtOnceAsOneByOneTheAreaInOrderOfSize) {
  std::vector<TopoTriangle*> tris;
  const int n = 40000;
  for (int i = 0; i < n; ++i) {
    const float s = (i % 7 == 0) ? 1e4f : 1e-3f * static_cast<float>(1 + i % 13);
    const float x = (i == 5) ? 0.0f : (i == 30000 ? -0.0f : 1.0f + static_cast<float>(i % 100));
    const float z = (i == 100) ? -0.0f : (i == 20000 ? 0.0f : 1.0f);
    TopoTriangle* t = add({x, 0, z}, {x + s, 0, z}, {x, s, z + 1});
    t->id = (i * 7919) % 50000;
    if (i % 11 == 0) toptri_set_bit(t, TRI_BIT_DUPLICATE);
    if (i % 17 == 0) toptri_set_bit(t, TRI_BIT_OVERLAP_IN_SHELL);
    if (i % 19 == 0) toptri_set_bit(t, TRI_BIT_INTERSECT);
    tris.push_back(t);
  }
  ShellRecord one = fresh();
  for (TopoTriangle* t : tris) shell_add_triangle(&one, t);
  // The area is summed from the smallest triangle up, whatever the order.
  std::vector<double> areas;
  for (const TopoTriangle* t : tris) areas.push_back(toptri_area(t));
  std::sort(areas.begin(), areas.end());
  double area = 0.0;
  for (double a : areas) area += a;
  EXPECT_NE(area, one.area);
  const std::vector<TopoTriangle*> backwards(tris.rbegin(), tris.rend());
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    ShellRecord all = fresh();
    shell_add_triangles(&all, tris.data(), tris.size());
    EXPECT_EQ(std::memcmp(all.box, one.box, sizeof one.box), 0) << threads;
    EXPECT_TRUE(std::signbit(all.box[0]) == false && std::signbit(all.box[2]) == true) << threads;
    EXPECT_EQ(std::memcmp(&all.area, &area, sizeof area), 0) << threads;
    ShellRecord back = fresh();
    shell_add_triangles(&back, backwards.data(), backwards.size());
    EXPECT_EQ(std::memcmp(&back.area, &area, sizeof area), 0) << threads;
    EXPECT_EQ(all.tri_count, n);
    EXPECT_EQ(all.tri_count, one.tri_count);
    EXPECT_EQ(all.open_count, one.open_count);
    EXPECT_EQ(all.dup_count, one.dup_count);
    EXPECT_EQ(all.overlap_count, one.overlap_count);
    EXPECT_EQ(all.isect_count, one.isect_count);
    EXPECT_EQ(all.low_id, one.low_id);
  }
  // A short run, one by one, in either order.
  ShellRecord head = fresh(), tail = fresh();
  shell_add_triangles(&head, tris.data(), 1000);
  const std::vector<TopoTriangle*> turned(tris.rend() - 1000, tris.rend());
  shell_add_triangles(&tail, turned.data(), turned.size());
  EXPECT_EQ(std::memcmp(&head.area, &tail.area, sizeof head.area), 0);
}

// A long run's area summed in order lies within the bound of the sorted sum,
// the rest of the record as shell_add_triangles gives it; an area that is no
// finite number gives a negative bound. Sizes far apart, at 1 and 8 threads.
TEST_F(ShellsTest, TrianglesAddedWithTheAreaInOrderLieWithinTheBoundOfTheSortedSum) {
  std::vector<TopoTriangle*> tris;
  const int n = 40000;
  for (int i = 0; i < n; ++i) {
    const float s = (i % 7 == 0) ? 1e4f : (i % 5 == 0 ? 1e-9f : 1e-3f * static_cast<float>(1 + i % 13));
    const float x = 1.0f + static_cast<float>(i % 100);
    TopoTriangle* t = add({x, 0, 1}, {x + s, 0, 1}, {x, s, 2});
    t->id = (i * 7919) % 50000 + 1;
    if (i % 11 == 0) toptri_set_bit(t, TRI_BIT_DUPLICATE);
    tris.push_back(t);
  }
  ShellRecord sorted = fresh();
  shell_add_triangles(&sorted, tris.data(), tris.size());
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    ShellRecord near = fresh();
    double bound = -1.0;
    shell_add_triangles_near_area(&near, tris.data(), tris.size(), &bound);
    EXPECT_GT(bound, 0.0) << threads;
    EXPECT_LT(bound, 1e-6 * sorted.area) << threads;
    EXPECT_NE(near.area, sorted.area) << threads;
    EXPECT_LE(std::fabs(near.area - sorted.area), bound) << threads;
    const double whole = shell_triangles_area(tris.data(), tris.size());
    EXPECT_EQ(std::memcmp(&whole, &sorted.area, sizeof whole), 0) << threads;
    EXPECT_EQ(std::memcmp(near.box, sorted.box, sizeof near.box), 0) << threads;
    EXPECT_EQ(near.tri_count, sorted.tri_count);
    EXPECT_EQ(near.dup_count, sorted.dup_count);
    EXPECT_EQ(near.open_count, sorted.open_count);
    EXPECT_EQ(near.low_id, sorted.low_id);
  }
  // A short run takes the sorted sum.
  ShellRecord head = fresh(), head_sorted = fresh();
  double bound = -1.0;
  shell_add_triangles_near_area(&head, tris.data(), 1000, &bound);
  shell_add_triangles(&head_sorted, tris.data(), 1000);
  EXPECT_EQ(bound, 0.0);
  EXPECT_EQ(std::memcmp(&head.area, &head_sorted.area, sizeof head.area), 0);
  // An area that is not a number.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  tris[123] = add({nan, 0, 1}, {1, 0, 1}, {0, 1, 1});
  ShellRecord odd = fresh();
  shell_add_triangles_near_area(&odd, tris.data(), tris.size(), &bound);
  EXPECT_LT(bound, 0.0);
}

TEST(ShellNegligible, ShareOfTheTotalArea) {
  struct Case {
    int32_t tris;
    double area, total;
    int expected;
  } cases[] = {
      {1, 10.0, 10.0, 1},   // one triangle
      {2, 1e-6, 1.0, 0},    // share exactly 1e-6
      {2, 0.9e-6, 1.0, 1},  // below
      {2, 0.0, 0.0, 0},     // no total area: not negligible
  };
  for (const Case& c : cases) {
    ShellRecord r{};
    r.tri_count = c.tris;
    r.area = c.area;
    EXPECT_EQ(shell_is_negligible(&r, c.total), c.expected) << c.area << " of " << c.total;
  }
}

TEST_F(ShellsTest, OffsetShellsMergeIntoTheEnclosingShell) {
  auto outer = cube(0, 10);
  auto inner = cube(2, 2, 2);   // offset triangles inside the outer box
  auto alone = cube(20, 2, 2);  // offset triangles outside every other box
  build_topology();
  ASSERT_EQ(build_shells(), 1);
  ASSERT_EQ(shells.count, 3);
  const int32_t n_outer = outer[0]->shell, n_inner = inner[0]->shell, n_alone = alone[0]->shell;
  auto rec = [&](int32_t n) -> ShellRecord& { return shells.records[n - 1]; };
  EXPECT_EQ(rec(n_outer).kind, 1);
  EXPECT_EQ(rec(n_inner).kind, 3);
  EXPECT_EQ(rec(n_alone).kind, 3);
  int kind = 0;
  EXPECT_EQ(shell_kind_of(&rec(n_inner), &kind), 1);
  EXPECT_EQ(kind, 3);

  ASSERT_EQ(shells_merge_inner(&shells, &ctx), 1);
  for (TopoTriangle* t : inner) EXPECT_EQ(t->shell, n_outer);
  for (TopoTriangle* t : alone) EXPECT_EQ(t->shell, n_alone);
  EXPECT_EQ(rec(n_alone).kind, 1);
}

TEST_F(ShellsTest, HollowingKindNeedsEveryTriangle) {
  auto hollow = cube(0, 1, 41);
  auto mixed = cube(5, 1, 41);
  toptri_clear_bit(mixed[0], TRI_BIT_HOLLOWING);
  build_topology();
  ASSERT_EQ(build_shells(), 1);
  EXPECT_EQ(shells.records[hollow[0]->shell - 1].kind, 4);
  EXPECT_EQ(shells.records[mixed[0]->shell - 1].kind, 1);
}

TEST_F(ShellsTest, ShellFromListCountsOnlyTheSeed) {
  auto t = cube(0, 1);
  TriCell* l = nullptr;
  for (auto* x : t) {
    TriCell* c = trilist_push(&l, 0, &ctx);
    ASSERT_NE(c, nullptr);
    c->tri = tri_addref(x->rec);
  }
  int err = 0;
  ASSERT_EQ(shell_from_list(4, &shells, l, &err), 1);
  EXPECT_EQ(shells.records[0].kind, 4);
  EXPECT_EQ(shells.records[0].tri_count, 1);
  EXPECT_EQ(shells.records[0].first, l->tri->topo);
  for (auto* x : t) EXPECT_EQ(x->shell, 1);
  trilist_free(&l, &ctx);
}

TEST_F(ShellsTest, OpenCountPrefersGapCurves) {
  ShellArray a{};
  for (int i = 0; i < 3; ++i) shell_array_add(&a)->open_count = i;  // two open shells
  int n = -1;
  EXPECT_EQ(shells_open_count(&a, &n), 2);
  EXPECT_EQ(n, 2);
  int err = 0;
  IntersectionPolygon* p = nullptr;
  ASSERT_NE(plg_list_new(&p, &a.records[0].gaps, 0, 0, &err), nullptr);
  EXPECT_EQ(shells_open_count(&a, nullptr), 1);
  shells_free(&a, &ctx);
  EXPECT_EQ(a.count, 0);
}

TEST_F(ShellsTest, CollectGroupFillsTheFirstShell) {
  auto a = cube(0, 1);
  auto b = cube(5, 1);
  for (auto* t : a) t->group = 7;
  b[3]->group = 7;
  build_topology();
  ASSERT_EQ(build_shells(), 1);
  int err = 0;
  ASSERT_EQ(shell_collect_group(&shells, &err, &ctx), 1);
  EXPECT_EQ(trilist_length(shells.records[0].tris), 13);
}

// A flat square patch of two triangles with a closed gap curve along its rim.
TEST_F(ShellsTest, OpenPatchSpannedByItsGapCurve) {
  auto patch = [&](float s, bool fold) {
    TriCell* l = nullptr;
    push_tri(&l, {0, 0, 0}, {s, 0, 0}, {s, s, 0});
    push_tri(&l, {0, 0, 0}, {s, s, 0}, {0, s, fold ? s : 0.0f});
    for (TriCell* c = l; c; c = c->next) toptri_compute_normal(c->tri->topo);
    return l;
  };
  auto rim = [](PolygonNode** gaps, float s) {
    int err = 0;
    IntersectionPolygon* p = nullptr;
    plg_list_new(&p, gaps, 0, 0, &err);
    const float pts[5][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, 0}};
    for (const auto& q : pts) plg_add_point(p, q, nullptr, 0);
  };
  struct Case {
    bool with_gaps, fold;
    int expected;
  } cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 1}};
  for (const Case& c : cases) {
    TriCell* l = patch(4, c.fold);
    PolygonNode* gaps = nullptr;
    if (c.with_gaps) rim(&gaps, 4);
    EXPECT_EQ(shell_is_patch(l, gaps), c.expected);
    std::vector<TriRecord*> recs{nullptr};
    for (TriCell* k = l; k; k = k->next) recs.push_back(k->tri);
    EXPECT_EQ(shell_records_are_patch(recs.data(), recs.size(), gaps), c.expected);
    plg_list_free(&gaps);
    trilist_free(&l, &ctx);
  }
}

// A long list (its sums on all cores) gives the verdict of its records in
// list order, a fold across the middle or not.
TEST_F(ShellsTest, LongPatchListAndItsRecordsAlike) {
  constexpr int kSide = 100;
  for (const bool fold : {false, true}) {
    SCOPED_TRACE(fold);
    TriCell* l = nullptr;
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const float x = float(i), y = float(j);
        auto z = [&](float at) { return fold && at > kSide / 2 ? (at - kSide / 2) * 3.0f : 0.0f; };
        push_tri(&l, {x, y, z(x)}, {x + 1, y, z(x + 1)}, {x + 1, y + 1, z(x + 1)});
        push_tri(&l, {x, y, z(x)}, {x + 1, y + 1, z(x + 1)}, {x, y + 1, z(x)});
      }
    for (TriCell* c = l; c; c = c->next) toptri_compute_normal(c->tri->topo);
    PolygonNode* gaps = nullptr;
    int err = 0;
    IntersectionPolygon* p = nullptr;
    plg_list_new(&p, &gaps, 0, 0, &err);
    const float s = kSide;
    const float pts[5][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, 0}};
    for (const auto& q : pts) plg_add_point(p, q, nullptr, 0);
    std::vector<TriRecord*> recs;
    for (TriCell* k = l; k; k = k->next) recs.push_back(k->tri);
    const int listed = shell_is_patch(l, gaps);
    EXPECT_EQ(listed, fold ? 0 : 1);
    EXPECT_EQ(shell_records_are_patch(recs.data(), recs.size(), gaps), listed);
    plg_list_free(&gaps);
    trilist_free(&l, &ctx);
  }
}

// Relevance on a triangle-model object holding the context.
class RelevanceTest : public ShellsTest {
 protected:
  std::vector<int32_t> object = make_record(NODE, ICKTXT);

  void SetUp() override {
    ShellsTest::SetUp();
    set_record_word26_ptr(object.data(), mesh_context_handle(&ctx));
    for (int n = 0; n < 14; ++n) set_record_counter41(object.data(), n, 5);
  }
};

TEST_F(RelevanceTest, FilterOneCountsEveryGapAndInversion) {
  auto t = cube(0, 10);
  build_topology();
  ASSERT_EQ(build_shells(), 1);
  toptri_set_bit(t[0], TRI_BIT_INVERTED_NORMAL);
  toptri_set_bit(t[1], TRI_BIT_GAP);
  STG_ED_ERROR_FILTER = 1;
  shell_set_relevance(object.data(), &shells.records[0]);
  EXPECT_TRUE(toptri_bit(t[0], TRI_BIT_INVERTED_COUNTS));
  EXPECT_TRUE(toptri_bit(t[1], TRI_BIT_GAP_COUNTS));
  EXPECT_EQ(get_record_counter41(object.data(), 12), 5);
}

TEST_F(RelevanceTest, SmallInversionInALargeShellStopsCounting) {
  auto t = cube(0, 10);
  build_topology();
  ASSERT_EQ(build_shells(), 1);
  STG_ED_ERROR_FILTER = 2;
  struct Case {
    int coeff;
    bool counts;
  } cases[] = {{100, false}, {1, true}};  // limits 4000 and 40 against a mean of 50
  for (const Case& c : cases) {
    STG_ED_ERROR_FILTER_COEFF = c.coeff;
    for (int n = 0; n < 14; ++n) set_record_counter41(object.data(), n, 5);
    toptri_set_bit(t[0], TRI_BIT_INVERTED_NORMAL);
    toptri_set_bit(t[0], TRI_BIT_INVERTED_COUNTS);
    toptri_set_bit(t[1], TRI_BIT_GAP);
    toptri_set_bit(t[1], TRI_BIT_GAP_COUNTS);
    // The mean inverted area (50) against area x coeff / 1e6.
    ShellRecord s = shells.records[0];
    s.area = 4e7;
    shell_set_relevance(object.data(), &s);
    EXPECT_EQ(toptri_bit(t[0], TRI_BIT_INVERTED_COUNTS), c.counts) << c.coeff;
    EXPECT_EQ(get_record_counter41(object.data(), 12), c.counts ? 5 : 0);
    // No closed gap polygons under the object: gaps stop counting.
    EXPECT_FALSE(toptri_bit(t[1], TRI_BIT_GAP_COUNTS));
    EXPECT_EQ(get_record_counter41(object.data(), 8), 0);
  }
}

TEST_F(RelevanceTest, OtherRecordsAreLeftAlone) {
  auto t = cube(0, 10);
  build_topology();
  ASSERT_EQ(build_shells(), 1);
  toptri_set_bit(t[0], TRI_BIT_INVERTED_NORMAL);
  STG_ED_ERROR_FILTER = 1;
  std::vector<int32_t> group = make_record(NODE, GROUP);
  shell_set_relevance(group.data(), &shells.records[0]);
  EXPECT_FALSE(toptri_bit(t[0], TRI_BIT_INVERTED_COUNTS));
}

TEST_F(ShellsTest, StopEndsTheBuilderWithoutError) {
  for (int i = 0; i < 1200; ++i) {
    const float x = static_cast<float>(3 * i);
    push_tri(&list, {x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0});
  }
  build_topology();
  progress_stop_flag = 1;
  int err = 0;
  EXPECT_EQ(shells_build(0, &shells, &err, &ctx), 0);
  EXPECT_EQ(err, 0);
  progress_stop_flag = 0;
}

}  // namespace

}  // namespace mesh_shells_test
