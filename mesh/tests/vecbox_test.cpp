#include "mesh/vecbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/tests/mesh_test_util.h"

namespace mesh_vecbox_test {

namespace {

class VecBoxTest : public MeshTest {};

struct EqualCase {
  Pt a, b;
  int dims;
  int equal;
};

TEST_F(VecBoxTest, PointsEqualWithinTolerancePerCoordinate) {
  point_tolerance = 0.001f;
  const EqualCase cases[] = {
      {{0, 0, 0}, {0.001f, 0.001f, 0.001f}, 3, 1},
      {{0, 0, 0}, {0.0011f, 0, 0}, 3, 0},
      {{0, 0, 0}, {0, 0, 5}, 2, 1},
      {{0, 0, 0}, {0, 0, 5}, 3, 0},
      {{0, 0, 0}, {0, 7, 0}, 1, 1},
  };
  for (const EqualCase& c : cases)
    EXPECT_EQ(points_equal_tol(c.a.data(), c.b.data(), c.dims), c.equal)
        << c.b[0] << " " << c.b[1] << " " << c.b[2] << " dims " << c.dims;
}

TEST_F(VecBoxTest, BoxTestsUseClosedIntervals) {
  const float a[6] = {0, 0, 0, 1, 1, 1};
  const float touching[6] = {1, 0, 0, 2, 1, 1};
  const float apart[6] = {1.0001f, 0, 0, 2, 1, 1};
  const float above[6] = {0, 0, 5, 1, 1, 6};
  EXPECT_EQ(box_overlaps(a, touching, 3), 1);
  EXPECT_EQ(box_overlaps(a, apart, 3), 0);
  EXPECT_EQ(box_overlaps(a, above, 3), 0);
  EXPECT_EQ(box_overlaps(a, above, 2), 1);
  const float face[3] = {1, 0.5f, 0.5f}, out[3] = {1.01f, 0.5f, 0.5f};
  EXPECT_EQ(point_in_box(a, face, 3), 1);
  EXPECT_EQ(point_in_box(a, out, 3), 0);
  const float inner[6] = {0, 0.2f, 0.2f, 1, 0.8f, 0.8f};
  EXPECT_EQ(box_inside(inner, a, 3), 1);
  EXPECT_EQ(box_inside(a, inner, 3), 0);
  EXPECT_EQ(box_inside(a, inner, 1), 1);
  EXPECT_EQ(box_side_test(a, inner, 1), 1);   // inner's max y below a's
  EXPECT_EQ(box_side_test(a, inner, 0), 0);
  EXPECT_EQ(box_side_test(a, inner, 4), 1);   // inner's min y above a's
  EXPECT_EQ(box_side_test(a, inner, 6), 0);
  float e[6];
  box_init_empty(e);
  EXPECT_EQ(box_max_side(e), 0.0);
  const float p[3] = {2, -1, 3};
  box_add_point(e, p);
  EXPECT_EQ(e[0], 2.0f);
  EXPECT_EQ(e[4], -1.0f);
  EXPECT_EQ(box_max_side(e), 0.0);
  const float q[3] = {4, 0, 3};
  box_add_point(e, q);
  EXPECT_EQ(box_max_side(e), 2.0);
}

TEST_F(VecBoxTest, NormalizeGuards) {
  float tiny[3] = {1e-8f, 0, 0};
  EXPECT_EQ(vec3_normalize_checked(tiny), 0);
  EXPECT_EQ(tiny[0], 1e-8f);
  EXPECT_EQ(vec3_normalize_eps(tiny), 1);
  EXPECT_FLOAT_EQ(tiny[0], 1.0f);
  float v[3] = {3, 4, 0};
  EXPECT_EQ(vec3_normalize_checked(v), 1);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[1], 0.8f);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(vec3_is_unit(v), 1);
  float zero[3] = {0, 0, 0};
  EXPECT_EQ(vec3_normalize_eps(zero), 0);
  vec3_normalize(zero);
  EXPECT_FALSE(std::isfinite(zero[0]));
}

TEST_F(VecBoxTest, FacetBoxIsInterleavedAndOrderFree) {
  const float facets[2][12] = {{0, 0, 1, 10, 0, 0, 5, 0, 0, 0, 0, 0},
                               {0, 0, 1, 0, 0, 0, 10, 0, 0, 5, 0, 0}};
  for (const auto& f : facets) {
    float box[6];
    box_of_facet(f, box);
    EXPECT_EQ(box[0], 0.0f);
    EXPECT_EQ(box[1], 10.0f);
    EXPECT_EQ(box[2], 0.0f);
    EXPECT_EQ(box[3], 0.0f);
  }
}

TEST_F(VecBoxTest, DominantAxis) {
  const struct {
    Pt v;
    int axis;
  } cases[] = {{{0, 0, 0}, -1}, {{1, -1, 0}, 0}, {{0, 2, -2}, 1}, {{0, 0, -3}, 2}, {{1, 2, 2}, 1}};
  for (const auto& c : cases) EXPECT_EQ(dominant_axis(c.v.data()), c.axis);
}

// Each bound moves by d in double and is rounded once to float.
TEST_F(VecBoxTest, BoxWidenMovesEveryBoundOutward) {
  float box[6] = {-1, 0, 2, 1, 0, 3};
  box_widen(box, 0.25);
  const float want[6] = {-1.25f, -0.25f, 1.75f, 1.25f, 0.25f, 3.25f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], want[i]) << i;
  float unit[6] = {1, 1, 1, 1, 1, 1};
  box_widen(unit, 1e-9);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(unit[i], 1.0f) << i;
  float small[6] = {0, 0, 0, 0, 0, 0};
  box_widen(small, 0.1);
  EXPECT_EQ(small[0], static_cast<float>(-0.1));
  EXPECT_EQ(small[3], static_cast<float>(0.1));
}

TEST_F(VecBoxTest, TriangleListBoxIsTwoTolerancesWide) {
  const float t = 0.01f;
  point_tolerance = t;
  TriCell* list = nullptr;
  TriRecord* r = push_tri(&list, {0, 0, 0}, {1, 0.5f, 0}, {0.2f, 1, 1});
  float box[6];
  EXPECT_EQ(trilist_box(list, box), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(box[i], -2 * t);
    EXPECT_FLOAT_EQ(box[i + 3], 1 + 2 * t);
    EXPECT_FLOAT_EQ(r->box[i], -t);
  }
  trilist_reset_boxes(list);
  EXPECT_EQ(r->box[0], 0.0f);
  float exact[6];
  trilist_box_exact(list, exact);
  EXPECT_EQ(exact[4], 1.0f);
  trilist_free(&list, &ctx);
}

TEST_F(VecBoxTest, LongListBoxKeepsTheFirstOfEqualBoundsAsTheWalkDoes) {
  // Two corners reach the smallest x, one at -0 and one at +0: the list's
  // earlier one makes the bound, in lists made on one core and on many.
  point_tolerance = 0.0f;
  const struct {
    int count;
    bool negative_first;
  } cases[] = {{100, true}, {100, false}, {50000, true}, {50000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    TriCell* list = nullptr;
    // push_tri puts each triangle in front: the last pushed comes first.
    for (int i = 0; i < c.count; ++i) {
      const float y = static_cast<float>(i);
      float x = 1.0f;
      if (i == 3) x = c.negative_first ? 0.0f : -0.0f;
      if (i == c.count - 4) x = c.negative_first ? -0.0f : 0.0f;
      push_tri(&list, {x, y, 0}, {2, y, 0}, {2, y + 1, 1});
    }
    // The same records as an array (a cell without a record among them).
    std::vector<TriRecord*> recs;
    for (TriCell* l = list; l; l = l->next) recs.push_back(l->tri);
    recs.insert(recs.begin() + 2, nullptr);
    float from_records[6];
    records_box(recs.data(), recs.size(), from_records);
    float box[6];
    EXPECT_EQ(trilist_box(list, box), 1);
    EXPECT_EQ(box[0], 0.0f);
    EXPECT_EQ(std::signbit(box[0]), c.negative_first);
    EXPECT_EQ(box[1], 0.0f);
    EXPECT_EQ(box[4], static_cast<float>(c.count));
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(from_records[i], box[i]) << i;
      EXPECT_EQ(std::signbit(from_records[i]), std::signbit(box[i])) << i;
    }
    for (TriCell* l = list; l; l = l->next) {
      float own[6];
      toptri_box(l->tri->topo, own);
      for (int i = 0; i < 6; ++i) ASSERT_EQ(l->tri->box[i], own[i]);
    }
    trilist_free(&list, &ctx);
  }
}

TEST_F(VecBoxTest, SmallVectorRoutines) {
  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  float z[3];
  vec3_cross(x, y, z);
  EXPECT_EQ(z[2], 1.0f);
  EXPECT_EQ(vec3_dot(x, y), 0.0);
  float d[3];
  EXPECT_EQ(vec_sub(x, y, 3, d), 3);  // y - x
  EXPECT_EQ(d[0], -1.0f);
  float r[3];
  vec3_rotate_axis(x, 2, 1.0, 0.0, r);
  EXPECT_FLOAT_EQ(r[1], 1.0f);
  vec3_rotate_axis(x, 5, 1.0, 0.0, r);
  EXPECT_EQ(r[0], 0.0f);
  EXPECT_NEAR(cos_deg(60.0), 0.5, 1e-7);
  EXPECT_NEAR(acos_deg(0.5), 60.0, 1e-5);
  EXPECT_NEAR(acos_deg(1.5), 0.0, 1e-12);
  const float a[3] = {100, 0, 1e-9f}, b[3] = {100.0005f, 0, 0};
  EXPECT_EQ(vec3_rel_equal(a, b), 1);
  const float c[3] = {100.01f, 0, 0};
  EXPECT_EQ(vec3_rel_equal(a, c), 0);
  float o[3] = {1, 1, 1}, p[3] = {2, 3, 4}, q[3] = {0, 0, 0};
  points_relative_to(o, p, q);
  EXPECT_EQ(p[2], 3.0f);
  EXPECT_EQ(q[0], -1.0f);
  EXPECT_EQ(o[0], 0.0f);
  const float* three[3] = {p, q, q};
  float v;
  int idx;
  min_coord_of_three(three, 0, &v, &idx);
  EXPECT_EQ(idx, 1);
  max_coord_of_three(three, 1, &v, &idx);
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(point_distance(x, y, 3), std::sqrt(2.0));
}

TEST_F(VecBoxTest, SortByValueDescending) {
  int tags[5];
  ValuePair pairs[5] = {{&tags[0], 1}, {&tags[1], 5}, {&tags[2], 3}, {&tags[3], 5}, {&tags[4], -2}};
  sort_by_value_desc(5, pairs);
  const float expect[5] = {5, 5, 3, 1, -2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pairs[i].value, expect[i]);
  EXPECT_EQ(pairs[0].ptr, &tags[1]);
}

}  // namespace

}  // namespace mesh_vecbox_test
