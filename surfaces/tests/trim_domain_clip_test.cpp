// Trim curves clipped to the parameter domain, and the self-crossing cut of
// closed loops.
#include "surfaces/trim_domain_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/loop_self_crossings.h"

namespace surfaces_trim_domain_clip_test {

namespace {

constexpr double kN = 4, kM = 2;

class TrimDomainClip : public ::testing::Test {
 protected:
  void TearDown() override { trim_switches_reset(); }
};

Words curve(int32_t listtype, const std::vector<UVPoint>& pts) {
  std::vector<float> xy;
  for (const UVPoint& p : pts) xy.insert(xy.end(), {p.u, p.v});
  return point_list(listtype, INTER, get_header_length_for_subtype(INTER), xy);
}

struct Piece {
  int32_t listtype;
  std::vector<UVPoint> pts;
};

std::vector<Piece> pieces(Words& group) {
  EXPECT_EQ(rec_listtype(group.data()), NODE);
  EXPECT_EQ(rec_subtype(group.data()), INTERSET2);
  std::vector<Piece> out;
  for (int32_t* c : child_records(group.data())) {
    EXPECT_EQ(rec_subtype(c), INTER);
    Piece p{rec_listtype(c), {}};
    for (int i = 0; i + 1 < rec_datalen(c); i += 2)
      p.pts.push_back({word_float(c[rec_headlen(c) + i]), word_float(c[rec_headlen(c) + i + 1])});
    out.push_back(p);
  }
  return out;
}

std::vector<Piece> clip(Words* c) {
  Words group;
  clip_uv_curve_to_domain(c, kN, kM, &group);
  return pieces(group);
}

void expect_points(const std::vector<UVPoint>& got, const std::vector<UVPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].u, want[i].u, 1e-6) << i;
    EXPECT_NEAR(got[i].v, want[i].v, 1e-6) << i;
  }
}

TEST_F(TrimDomainClip, AnOpenCurveLeftToRightBecomesALoopClosedAboveTheDomain) {
  Words c = curve(POLYL2, {{0, 0.5f}, {1, 0.8f}, {2, 1}, {3, 1.2f}, {4, 1.5f}});
  const std::vector<Piece> p = clip(&c);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].listtype, POLYG2);
  expect_points(p[0].pts, {{4.5f, 1.5f}, {4, 1.5f}, {3, 1.2f}, {2, 1}, {1, 0.8f}, {0, 0.5f},
                           {-0.5f, 0.5f}, {-0.5f, 2.5f}, {4.5f, 2.5f}});
}

TEST_F(TrimDomainClip, DanglingEndsKeepOneOutsidePointClampedOntoTheEdge) {
  Words c = curve(POLYL2, {{-2, 1}, {-1, 1}, {0.5f, 1.2f}, {1.5f, 1.3f}, {2.5f, 1.3f}, {3.5f, 1.2f}, {5, 1}, {6, 1}});
  const std::vector<Piece> p = clip(&c);
  std::vector<UVPoint> kept;
  for (int i = 0; i + 1 < rec_datalen(c.data()); i += 2)
    kept.push_back({word_float(c[static_cast<std::size_t>(rec_headlen(c.data()) + i)]),
                    word_float(c[static_cast<std::size_t>(rec_headlen(c.data()) + i + 1)])});
  expect_points(kept, {{0, 1}, {0.5f, 1.2f}, {1.5f, 1.3f}, {2.5f, 1.3f}, {3.5f, 1.2f}, {4, 1}});
  // Edge to edge: closed around the top.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].listtype, POLYG2);
  EXPECT_EQ(p[0].pts.size(), 10u);
}

std::vector<UVPoint> ring(double cu, double cv, double r, int k) {
  std::vector<UVPoint> pts;
  for (int i = 0; i < k; ++i)
    pts.push_back({static_cast<float>(cu + r * std::cos(2 * M_PI * i / k)),
                   static_cast<float>(cv + r * std::sin(2 * M_PI * i / k))});
  return pts;
}

TEST_F(TrimDomainClip, AClosedLoopInsideStaysOneClosedPiece) {
  const std::vector<UVPoint> loop = ring(2, 1, 0.5, 24);
  Words c = curve(POLYG2, loop);
  const std::vector<Piece> p = clip(&c);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].listtype, POLYG2);
  expect_points(p[0].pts, loop);
}

// A closed curve around a surface periodic in u: u from 0.05 to 3.95, listed
// from the middle, so the seam jump lies inside the list.
std::vector<UVPoint> around_the_seam() {
  std::vector<UVPoint> pts;
  for (int k = 20; k < 60; ++k) {
    const int i = k % 40;
    pts.push_back({static_cast<float>(0.05 + 0.1 * i), static_cast<float>(1 + 0.2 * std::sin(0.3 * i))});
  }
  return pts;
}

TEST_F(TrimDomainClip, ACurveAcrossTheSeamIsRotatedExtendedAndClosedOutside) {
  const std::vector<UVPoint> in = around_the_seam();
  Words c = curve(POLYG2, in);
  const std::vector<Piece> p = clip(&c);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].listtype, POLYG2);
  const std::vector<UVPoint>& q = p[0].pts;
  ASSERT_EQ(q.size(), 44u);
  // Reversed to close over the top: from u = 4.5 down to u = -0.5, then the
  // corners above the domain.
  const float v_first = in[20].v, v_last = in[19].v;
  expect_points({q[0], q[1], q[42], q[43]}, {{4.5f, v_first}, {4, v_first}, {-0.5f, 2.5f}, {4.5f, 2.5f}});
  expect_points({q[40], q[41]}, {{0, v_last}, {-0.5f, v_last}});
  EXPECT_NEAR(q[2].u, 3.85, 1e-6);
}

TEST_F(TrimDomainClip, NoSplitKeepsEveryCurveWhole) {
  trim_switches().trim_no_split = 1;
  Words c = curve(POLYG2, around_the_seam());
  std::vector<Piece> p = clip(&c);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].pts.size(), 40u);
  // A curve along the bottom edge and back up is not split either.
  const std::vector<UVPoint> along = {{1, 1}, {1, 0.5f}, {1, 0}, {1.5f, 0}, {2, 0}, {2.5f, 0}, {3, 0}, {3, 0.5f}, {3, 1}};
  Words d = curve(POLYL2, along);
  p = clip(&d);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].pts.size(), 9u);
  // Split, the steps along the edge give pieces of one point, which go.
  trim_switches().trim_no_split = 0;
  Words e = curve(POLYL2, along);
  p = clip(&e);
  ASSERT_EQ(p.size(), 2u);
  expect_points(p[0].pts, {{1, 1}, {1, 0.5f}, {1, 0}});
  expect_points(p[1].pts, {{3, 0}, {3, 0.5f}, {3, 1}});
}

TEST_F(TrimDomainClip, CloseOpenTrimsExtendsInnerEndsToTheFrame) {
  trim_switches().close_open_trims = 1;
  Words c = curve(POLYL2, {{0.5f, 1}, {1.5f, 1.1f}, {2.5f, 1.1f}, {3.5f, 1}});
  std::vector<Piece> p = clip(&c);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].listtype, POLYG2);
  // The end lines run on to u = 0 and u = 4 at v = 0.95.
  expect_points(p[0].pts, {{4.5f, 0.95f}, {4, 0.95f}, {3.5f, 1}, {2.5f, 1.1f}, {1.5f, 1.1f}, {0.5f, 1},
                           {0, 0.95f}, {-0.5f, 0.95f}, {-0.5f, 2.5f}, {4.5f, 2.5f}});
  // A short piece whose loop would be far larger keeps its own points, closed.
  Words d = curve(POLYL2, {{1.9f, 1}, {2, 1.05f}, {2.1f, 1}});
  p = clip(&d);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].listtype, POLYG2);
  EXPECT_EQ(p[0].pts.size(), 3u);
}

TEST_F(TrimDomainClip, EdgeCodesAndSides) {
  struct Case {
    UVPoint p;
    int edge, side;
  };
  const Case cases[] = {
      {{0.5f, 1}, 1, 0}, {{3.5f, 1}, 3, 0}, {{2, 0.5f}, 2, 0}, {{2, 1.5f}, 4, 0},
      {{1, 1}, 4, 0},  // all four at 1: the last wins
      {{-0.5f, 1}, 1, 1}, {{2, 2.5f}, 4, 2}, {{4.5f, 1}, 3, 3}, {{2, -0.5f}, 2, 4},
      {{-0.5f, 2.5f}, 4, 2}, {{4.5f, 2.5f}, 4, 3}, {{4.5f, -0.5f}, 2, 4}, {{-0.5f, -0.5f}, 2, 1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(nearest_domain_edge(k.p, kN, 2.0), k.edge) << k.p.u << " " << k.p.v;
    if (k.side) {
      EXPECT_EQ(uv_boundary_side(k.p, kN, kM), k.side) << k.p.u << " " << k.p.v;
    }
  }
  EXPECT_EQ(nearest_domain_edge({2.5f, 1.5f}, 5, 3), 0);
}

Words polygon(const std::vector<UVPoint>& pts) { return curve(POLYG2, pts); }

TEST(LoopSelfCrossings, AFigureEightLosesItsSmallerLoop) {
  // A big lobe on the right, a small one on the left, crossing at (0, 0).
  const Words eight = polygon({{0, 0}, {4, 2}, {4, -2}, {0, 0.0001f}, {-1, 0.5f}, {-1, -0.5f}});
  Words work;
  const int removed = remove_loop_self_crossings(eight.data(), &work);
  EXPECT_GT(removed, 0);
  float box[4] = {1e9f, 1e9f, -1e9f, -1e9f};
  for (int i = 0; i + 1 < rec_datalen(work.data()); i += 2) {
    const float x = word_float(work[static_cast<std::size_t>(rec_headlen(work.data()) + i)]);
    box[0] = std::min(box[0], x), box[2] = std::max(box[2], x);
  }
  EXPECT_GT(box[0], -0.01f);
  EXPECT_EQ(box[2], 4.0f);
}

TEST(LoopSelfCrossings, ASegmentThroughAVertexIsNoCrossing) {
  // Segment 2 runs through the first point (0, 0): a touch, not a crossing.
  const Words loop = polygon({{0, 0}, {4, 2}, {4, -2}, {-6, 3}, {-6, -3}});
  Words work;
  EXPECT_EQ(remove_loop_self_crossings(loop.data(), &work), 0);
  EXPECT_EQ(work, loop);
}

TEST(LoopSelfCrossings, EveryCrossingIsCut) {
  // A band twisted twice: the two end lobes go, the middle diamond stays.
  TrimLoop l = {{0, 0}, {4, 1}, {8, 0}, {8, 1}, {4, 0}, {0, 1}};
  cut_all_self_crossings(&l);
  ASSERT_EQ(l.size(), 4u);
  double x0 = 1e9, x1 = -1e9;
  for (const TrimPoint& p : l) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
  EXPECT_EQ(x0, 2);
  EXPECT_EQ(x1, 6);
  EXPECT_FALSE(cut_first_crossing(&l));
  // Exact repeats go, the closing one too; with a tolerance near ones as well.
  TrimLoop r = {{0, 0}, {0, 0}, {1, 0}, {1, 1e-9}, {1, 1}, {0, 0}};
  drop_repeated_points(&r);
  EXPECT_EQ(r.size(), 4u);
  drop_repeated_points(&r, 1e-6);
  EXPECT_EQ(r.size(), 3u);
}

TEST(LoopSelfCrossings, PlainLoopsAndOpenCurvesLoseNothing) {
  Words work;
  EXPECT_EQ(remove_loop_self_crossings(polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).data(), &work), 0);
  // Near repeats go but count as no crossing.
  EXPECT_EQ(remove_loop_self_crossings(polygon({{0, 0}, {1, 0}, {1, 1e-7f}, {1, 1}, {0, 1}}).data(), &work), 0);
  EXPECT_EQ(rec_datalen(work.data()), 8);
  EXPECT_EQ(remove_loop_self_crossings(curve(POLYL2, {{0, 0}, {2, 2}, {2, 0}, {0, 2}}).data(), &work), 0);
}

}  // namespace

}  // namespace surfaces_trim_domain_clip_test
