// The rolling-ball blend of two crossing planes, and the numbers the blends
// hand to the kernel.
#include "model/ops/surface_blends.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/core_defaults.h"
#include "core/header_fields.h"
#include "curves/grid_surface_eval.h"
#include "model/ops/surface_pair_trim.h"
#include "model/ops/surface_trim_curve.h"
#include "model/ops/tests/surface_trim_fixture.h"
#include "surfaces/section_placement.h"

namespace model_ops_surface_blends_test {

namespace {

TEST(BlendNumbers, TheBallToleranceIsTheSmallerOfATenthOfAPerMilleAndTol) {
  EXPECT_DOUBLE_EQ(rolling_ball_tolerance(0.5, 0.001), 0.0005);
  EXPECT_DOUBLE_EQ(rolling_ball_tolerance(5.0, 0.001), 0.001);
  // Multiple Blend of radius 2: a ball of 1.9, a march tolerance of 0.0004 at most.
  EXPECT_DOUBLE_EQ(2 * kMultipleBlendBall, 1.9);
  EXPECT_DOUBLE_EQ(multiple_blend_tolerance(2.0, 0.001), 0.0004);
  EXPECT_DOUBLE_EQ(multiple_blend_tolerance(2.0, 0.0001), 0.0001);
  EXPECT_EQ(blend_end_condition(true), 2);
  EXPECT_EQ(blend_end_condition(false), 1);
  EXPECT_EQ(blend_side_sign(1), 1);
  EXPECT_EQ(blend_side_sign(2), -1);
}

TEST(BlendNumbers, SectionNumbersOutsideTheCurvesAreRefused) {
  struct Case {
    int number, count;
    const char* said;
  };
  for (const Case& c : {Case{1, 2, nullptr}, Case{2, 2, nullptr}, Case{3, 2, "Too large number."},
                        Case{0, 2, "Too small number."}, Case{-4, 1, "Too small number."}}) {
    SCOPED_TRACE(c.number);
    const char* said = section_number_refusal(c.number, c.count);
    if (c.said)
      EXPECT_STREQ(said, c.said);
    else
      EXPECT_EQ(said, nullptr);
  }
}

std::vector<std::pair<double, double>> pairs(const std::vector<RadiusPair>& t) {
  std::vector<std::pair<double, double>> out;
  for (const RadiusPair& p : t) out.emplace_back(p.t, p.r);
  return out;
}

TEST(RadiusTable, TheEndsAndRepeatsFollowTheCurve) {
  using P = std::vector<std::pair<double, double>>;
  struct Case {
    const char* name;
    std::vector<RadiusPair> picked;
    bool closed;
    P table;
  };
  const double n = 4;
  for (const Case& c : {
           Case{"one mid pick on an open curve", {{1.5, 2}}, false, P{{0, 2}, {1.5, 2}, {4, 2}}},
           Case{"picks sorted, ends with their neighbours' radii", {{3, 5}, {1, 2}}, false,
                P{{0, 2}, {1, 2}, {3, 5}, {4, 5}}},
           Case{"picks at both ends of an open curve", {{0, 1}, {4, 3}}, false, P{{0, 1}, {4, 3}}},
           Case{"a point twice keeps one pair", {{2, 1}, {2, 3}}, false, P{{0, 3}, {2, 3}, {4, 3}}},
           Case{"closed, picks at 0 and n", {{4, 3}, {0, 1}}, true, P{{0, 1}, {0, 1}}},
           Case{"closed, one pick", {{2, 1.5}}, true, P{{2, 1.5}, {2, 1.5}}},
           Case{"closed, two inner picks", {{1, 1}, {3, 2}}, true, P{{1, 1}, {3, 2}, {1, 1}}},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pairs(finish_radius_table(c.picked, n, c.closed)), c.table);
  }
  EXPECT_TRUE(finish_radius_table({}, n, false).empty());
  EXPECT_TRUE(radius_table_has_room(std::vector<RadiusPair>(97)));
  EXPECT_FALSE(radius_table_has_room(std::vector<RadiusPair>(98)));
}

TEST(RadiusTable, APickTakesTheNearestPointOfTheCurveTheFirstOfEquals) {
  const std::vector<int> points = {0, 0, 10, 0, 20, 0, 10, 0};
  EXPECT_EQ(nearest_window_point(points, 11, 3), 1u);
  EXPECT_EQ(nearest_window_point(points, 100, 0), 2u);
  EXPECT_EQ(nearest_window_point(points, -5, 0), 0u);
  EXPECT_EQ(nearest_window_point({}, 3, 3), 0u);
}

class RollingBallBlend : public SurfaceTrimTest {
 protected:
  static std::vector<int>& pages() {
    static std::vector<int> v;
    return v;
  }
  static double& ball() {
    static double r = 1;
    return r;
  }
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    pages().clear();
    ball() = 1;
    surface_trim_dialogs().ask_surface_by_name = [](std::string* name, int* number) {
      *name = "B";
      *number = 1;
      return 1;
    };
    surface_trim_dialogs().ask_rolling_ball_blend = [](int* s1, int* b1, int* s2, int* b2, double* r, int* all) {
      pages() = {*s1, *b1, *s2, *b2, *all};
      *r = ball();
      return 1;
    };
  }
  // A plus sign: the plane z = 0 over x in [-3, 3], y in [0, 4], and the wall
  // x = 0 over y in [0, 4], z in [-3, 3].
  // Four patches along y each.
  void make_plus() {
    const Off a = add_group("A");
    first = add_surface(a, BEZ_CTRL3, 13, 4, [](int r, int c, float p[3]) {
      p[0] = -3 + 2.0f * static_cast<float>(c - 1);
      p[1] = static_cast<float>(r - 1) / 3;
      p[2] = 0;
    });
    const Off b = add_group("B");
    add_surface(b, BEZ_CTRL3, 4, 13, [](int r, int c, float p[3]) {
      p[0] = 0;
      p[1] = static_cast<float>(c - 1) / 3;
      p[2] = -3 + 2.0f * static_cast<float>(r - 1);
    });
  }
  // The blend surfaces (colour word 97) of the model.
  std::vector<int32_t*> blends() {
    std::vector<int32_t*> out;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      rec_for_each_child(g, [&](int32_t* c) {
        if (rec_subtype(c) / 100 * 100 == SURFACE && get_record_word20(c) == 97) out.push_back(c);
        return true;
      });
      return true;
    });
    return out;
  }
  // The straight boundary of four cubic segments from a to b, in a trim group
  // with the domain's boundary.
  static Words straight_boundary(double u, double v, const float a[2], const float b[2]) {
    std::vector<float> xy;
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 4; ++i) {
        const float t = (static_cast<float>(k) + static_cast<float>(i) / 3) / 4;
        xy.push_back(a[0] + t * (b[0] - a[0]));
        xy.push_back(a[1] + t * (b[1] - a[1]));
      }
    return set_of(INTERSET2, {domain_boundary_loop(u, v), loop2d(BEZ_CURV2, xy)});
  }
  // One patch each: the floor z = 0 over x in [-3, 3], y in [0, 4] and the
  // wall x = 0 over y in [0, 4], z in [-3, 3], their normals +z and +x; the
  // floor's line x = 1 and the wall's line z = 1 marked, both along y. The
  // free-form blend between them of the kind answered (1 along the whole
  // boundaries, 2 between their matching parts); the questions asked.
  int32_t* free_form_between_lines(int kind, std::vector<int>* asked) {
    const float fo[3] = {-3, 0, 0}, fa[3] = {6, 0, 0}, fb[3] = {0, 4, 0};
    first = add_flat_patch(add_group("A"), fo, fa, fb);
    const float wo[3] = {0, 0, -3}, wa[3] = {0, 4, 0}, wb[3] = {0, 0, 6};
    const Off w = add_flat_patch(add_group("B"), wo, wa, wb);
    // The wall's first: the floor's trims move the wall.
    const float w0[2] = {0, 2.0f / 3}, w1[2] = {1, 2.0f / 3};
    add_after(w, straight_boundary(1, 1, w0, w1));
    const float f0[2] = {2.0f / 3, 0}, f1[2] = {2.0f / 3, 1};
    add_after(first, straight_boundary(1, 1, f0, f1));
    static std::vector<int>* fields = nullptr;
    static int answer = 2;
    fields = asked;
    answer = kind;
    ShellServices shell = shell_services();
    shell.run_query = [](std::vector<QueryField>& q, bool) {
      for (QueryField& f : q) fields->push_back(f.msg);
      if (q.size() == 3) q[2].int_value = answer;
      return 1;
    };
    shell_services_install(shell);
    return trim_or_blend_surfaces(at(first), "des");
  }
  Off first = -1;
};

// Every sampled point of the blend lies `radius` from an axis along y
// through (±radius, ±radius) in x, z, in that axis' quadrant; the worst
// distance error.
double blend_axis_error(const int32_t* blend, double radius) {
  double u = 0, v = 0;
  surface_domain(blend, &u, &v);
  // The evaluation takes the parameter across the rows first.
  float p0[3];
  eval_surface_point_tabled(blend, static_cast<float>(v / 2), static_cast<float>(u / 2), p0);
  const double cx = p0[0] > 0 ? radius : -radius, cz = p0[2] > 0 ? radius : -radius;
  double worst = 0;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j) {
      float p[3];
      eval_surface_point_tabled(blend, static_cast<float>(v * j / 8), static_cast<float>(u * i / 8), p);
      worst = std::max(worst, std::abs(std::hypot(p[0] - cx, p[2] - cz) - radius));
      EXPECT_GE(p[0] * cx, -2e-3);
      EXPECT_GE(p[2] * cz, -2e-3);
    }
  return worst;
}

TEST_F(RollingBallBlend, MultipleBlendRollsABallOfNineteenTwentiethsOfTheRadius) {
  make_plus();
  surface_trim_dialogs().ask_multiple_blend = [](double* r, int* a, int* b) {
    pages() = {*a, *b};
    *r = 2;
    return 1;
  };
  EXPECT_EQ(multiple_blend(at(first)), 1);
  EXPECT_EQ(pages(), (std::vector<int>{1, 0}));  // Normal for the chosen, Opposite for the others
  const std::vector<int32_t*> made = blends();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_LE(blend_axis_error(made[0], 1.9), 2e-3);
  EXPECT_GE(trim_group_of(first), 0);
  EXPECT_STREQ(get_record_name(at(trim_group_of(first))), "multiple");
  // No placeholder stays behind.
  for (Off r = next_sibling(first); r >= 0; r = next_sibling(r)) EXPECT_NE(rec_subtype(at(r)), TMPSET);
}

TEST_F(RollingBallBlend, MultipleBlendAfterAUnionMeetsATrimmedPartner) {
  make_plus();
  ShellServices s = shell_services();
  s.msg_box_yes_no = [](const char*) { return 1; };
  shell_services_install(s);
  ASSERT_NE(trim_all_surfaces(0), nullptr);
  ASSERT_NE(delete_trim(at(first)), nullptr);
  surface_trim_dialogs().ask_multiple_blend = [](double* r, int*, int*) {
    *r = 1;
    return 1;
  };
  EXPECT_EQ(multiple_blend(at(first)), 1);
  EXPECT_EQ(blends().size(), 1u);
}

TEST_F(RollingBallBlend, MultipleBlendAloneChangesNothing) {
  const Off a = add_group("A");
  const float o[3] = {0, 0, 0}, ax[3] = {2, 0, 0}, ay[3] = {0, 2, 0};
  first = add_flat_patch(a, o, ax, ay);
  const Words before = model_words();
  EXPECT_EQ(multiple_blend(at(first)), 0);
  EXPECT_EQ(model_words(), before);
}

TEST_F(RollingBallBlend, ABallOfRadiusOneRollsInOneQuadrantOfThePlanes) {
  make_plus();
  ASSERT_NE(trim_or_blend_surfaces(at(first), "rol"), nullptr) << (warnings().empty() ? "" : warnings().back());
  // Both surfaces are cut edge to edge: the trim sides asked, the blend sides
  // decided; one intersection curve, so no section page.
  EXPECT_EQ(pages(), (std::vector<int>{0, -1, 0, -1, -1}));
  const std::vector<int32_t*> made = blends();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_LE(blend_axis_error(made[0], 1.0), 2e-3);
  // Both planes are trimmed back to the blend.
  EXPECT_GE(trim_group_of(first), 0);
}

TEST_F(RollingBallBlend, CancelLeavesTheModelAsItWas) {
  make_plus();
  const Words before = model_words();
  surface_trim_dialogs().ask_rolling_ball_blend = nullptr;
  EXPECT_EQ(trim_or_blend_surfaces(at(first), "rol"), nullptr);
  EXPECT_TRUE(blends().empty());
  EXPECT_EQ(following(first).size(), 0u);
}

TEST_F(RollingBallBlend, WithTwoCurvesAndOneSectionTheNumberIsAskedUntilItFits) {
  // The floor and a trough z = x^2 - 1 meet along x = -1 and x = 1.
  const Off a = add_group("A");
  first = add_surface(a, BEZ_CTRL3, 13, 4, [](int r, int c, float p[3]) {
    p[0] = -3 + 2.0f * static_cast<float>(c - 1);
    p[1] = static_cast<float>(r - 1) / 3;
    p[2] = 0;
  });
  const Off b = add_group("B");
  add_surface(b, BEZ_CTRL3, 13, 4, [](int r, int c, float p[3]) {
    const float z[4] = {3, -7.0f / 3, -7.0f / 3, 3};
    p[0] = -2 + 4.0f * static_cast<float>(c - 1) / 3;
    p[1] = static_cast<float>(r - 1) / 3;
    p[2] = z[c - 1];
  });
  static std::vector<std::string> labels;
  static std::vector<int> answers;
  labels.clear();
  answers = {3, 0, 2};
  ShellServices s = shell_services();
  s.drawing.display_string_draw = [](const double*, const char* text) { labels.emplace_back(text); };
  shell_services_install(s);
  surface_trim_dialogs().ask_rolling_ball_blend = [](int* s1, int* b1, int* s2, int* b2, double*, int* all) {
    pages() = {*s1, *b1, *s2, *b2, *all};
    *all = 0;  // "No": one section
    return 1;
  };
  surface_trim_dialogs().ask_intersection_number = [](int* n) {
    if (answers.empty()) return 0;
    *n = answers.front();
    answers.erase(answers.begin());
    return 1;
  };
  trim_or_blend_surfaces(at(first), "rol");
  ASSERT_EQ(pages().size(), 5u);
  EXPECT_EQ(pages()[4], 1);  // the all-sections page is shown
  EXPECT_EQ(labels, (std::vector<std::string>{" 1", " 2"}));
  EXPECT_TRUE(answers.empty());
  // The refusals come first; whatever the kernel then says about the trough follows.
  ASSERT_GE(warnings().size(), 2u);
  EXPECT_EQ(warnings()[0], "Too large number.");
  EXPECT_EQ(warnings()[1], "Too small number.");
}

TEST_F(RollingBallBlend, AFreeFormBlendJoinsTheMarkedBoundariesOfBothSurfaces) {
  std::vector<int> asked;
  int32_t* done = free_form_between_lines(2, &asked);
  EXPECT_EQ(asked, (std::vector<int>{1590, 1591, 2633}));
  ASSERT_NE(done, nullptr) << (warnings().empty() ? "" : warnings().back());
  // The blend follows the floor's trim group, in its own colour.
  const Off made = next_sibling(trim_group_of(first));
  ASSERT_GE(made, 0);
  ASSERT_EQ(rec_subtype(at(made)) / 100 * 100, SURFACE);
  EXPECT_NE(get_record_word20(at(made)), 97);
  // Its sections run from the floor's line to the wall's, each the PAB arc
  // sqrt(x) + sqrt(z) = 1 between the planes, from y = 0 to y = 4.
  double u = 0, v = 0;
  surface_domain(at(made), &u, &v);
  float low = 1e9f, high = -1e9f;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      float p[3];
      eval_surface_point_tabled(at(made), static_cast<float>(v * j / 4), static_cast<float>(u * i / 4), p);
      EXPECT_LE(p[0], 1.001f);
      EXPECT_LE(p[2], 1.001f);
      EXPECT_NEAR(std::sqrt(std::max(p[0], 0.0f)) + std::sqrt(std::max(p[2], 0.0f)), 1.0, 1e-3);
      low = std::min(low, p[1]);
      high = std::max(high, p[1]);
    }
  EXPECT_NEAR(low, 0.0f, 1e-3);
  EXPECT_NEAR(high, 4.0f, 1e-3);
}

// The variable-radius blend of the plus, seen from the top: the clicks and
// the radii given in turn.
class VariableRadiusBlend : public RollingBallBlend {
 protected:
  // The first click picks the wall.
  struct Click {
    int code;
    float y;  // where on the common line x = z = 0
  };
  struct Radius {
    int answer;
    double r;
    int last;
  };
  static std::vector<Click>& clicks() {
    static std::vector<Click> v;
    return v;
  }
  static std::vector<Radius>& radii() {
    static std::vector<Radius> v;
    return v;
  }
  static std::vector<double>& offered() {
    static std::vector<double> v;
    return v;
  }
  void SetUp() override {
    RollingBallBlend::SetUp();
    clicks().clear();
    radii().clear();
    offered().clear();
    const float world[4] = {-5, -5, 5, 5}, device[4] = {0, 0, 1000, 1000};
    std::copy(world, world + 4, core_pane_world_window[0]);
    std::copy(device, device + 4, core_pane_device_window[0]);
    surface_trim_view_hooks().pick_point = [](int* x, int* y) {
      if (clicks().empty()) return 0;
      const Click c = clicks().front();
      clicks().erase(clicks().begin());
      const float p[3] = {0, c.y, 0};
      int w[2];
      project_point_to_window(p, w);
      *x = w[0];
      *y = w[1];
      return c.code;
    };
    surface_trim_view_hooks().pick_surface_at = [](int, int) -> int32_t* {
      // The wall: the second surface of the model.
      int32_t* wall = nullptr;
      int seen = 0;
      rec_for_each_child(model_buffer, [&](int32_t* g) {
        rec_for_each_child(g, [&](int32_t* c) {
          if (rec_subtype(c) / 100 * 100 == SURFACE && ++seen == 2) wall = c;
          return wall == nullptr;
        });
        return wall == nullptr;
      });
      return wall;
    };
    surface_trim_dialogs().ask_variable_radius = [](double* r, int* last) {
      offered().push_back(*r);
      if (radii().empty()) return 0;
      const Radius a = radii().front();
      radii().erase(radii().begin());
      *r = a.r;
      *last = a.last;
      return a.answer;
    };
  }
};

TEST_F(VariableRadiusBlend, OneRadiusInTheMiddleRollsThatBallAlongTheWholeCurve) {
  make_plus();
  clicks() = {{1, 0}, {1, 2.0f}};
  radii() = {{1, 1.0, 1}};
  ASSERT_NE(trim_or_blend_surfaces(at(first), "vrb"), nullptr) << (warnings().empty() ? "" : warnings().back());
  // No radius page: the radius is asked point by point.
  EXPECT_EQ(pages(), (std::vector<int>{0, -1, 0, -1, -1}));
  const std::vector<int32_t*> made = blends();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_LE(blend_axis_error(made[0], 1.0), 2e-3);
  EXPECT_GE(trim_group_of(first), 0);
}

TEST_F(VariableRadiusBlend, AnIllegalRadiusIsRefusedAndACancelledOneDropsThePick) {
  make_plus();
  clicks() = {{1, 0}, {1, 1.0f}, {1, 1.0f}, {2, 0}, {1, 3.0f}, {1, 2.0f}, {3, 0}};
  radii() = {{1, 0.0, 0}, {0, 2.0, 0}, {1, 0.8, 0}, {1, -1.0, 1}};
  trim_or_blend_surfaces(at(first), "vrb");
  ASSERT_FALSE(warnings().empty());
  EXPECT_EQ(warnings()[0], "Illegal radius value.");
  // The default after a refusal is 1 again, after an accepted radius that one.
  EXPECT_EQ(offered(), (std::vector<double>{1.0, 1.0, 1.0, 0.8}));
  // A refused last radius ends the picks: the right click stays unread.
  EXPECT_EQ(clicks().size(), 1u);
}

TEST_F(VariableRadiusBlend, ARightClickAbandonsTheBlendAndRestoresTheTrims) {
  make_plus();
  static int shown = 0;
  shown = 0;
  surface_trim_view_hooks().add_temp_curve = [](const int32_t* curve) { shown = rec_datalen(curve) / 3; };
  clicks() = {{1, 0}, {1, 2.0f}, {3, 0}};
  radii() = {{1, 1.5, 0}};
  EXPECT_EQ(trim_or_blend_surfaces(at(first), "vrb"), nullptr);
  EXPECT_TRUE(blends().empty());
  // The curve was shown while the radii were picked, 8 points a segment,
  // and taken out of the model again: nothing follows the floor.
  EXPECT_GT(shown, 8);
  EXPECT_EQ(shown % 8, 1);
  EXPECT_EQ(following(first).size(), 0u);
  EXPECT_TRUE(clicks().empty());
}

TEST_F(RollingBallBlend, AFreeFormBlendAlongTheWholeBoundariesFollowsBothLines) {
  std::vector<int> asked;
  ASSERT_NE(free_form_between_lines(1, &asked), nullptr) << (warnings().empty() ? "" : warnings().back());
  const Off made = next_sibling(trim_group_of(first));
  ASSERT_GE(made, 0);
  ASSERT_EQ(rec_subtype(at(made)) / 100 * 100, SURFACE);
  // Between the planes, from y = 0 to y = 4.
  double u = 0, v = 0;
  surface_domain(at(made), &u, &v);
  float low = 1e9f, high = -1e9f;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      float p[3];
      eval_surface_point_tabled(at(made), static_cast<float>(v * j / 4), static_cast<float>(u * i / 4), p);
      EXPECT_GE(p[0], -1e-3f);
      EXPECT_LE(p[0], 1.001f);
      EXPECT_GE(p[2], -1e-3f);
      EXPECT_LE(p[2], 1.001f);
      low = std::min(low, p[1]);
      high = std::max(high, p[1]);
    }
  EXPECT_NEAR(low, 0.0f, 1e-2);
  EXPECT_NEAR(high, 4.0f, 1e-2);
}

TEST_F(RollingBallBlend, AFreeFormBlendNeedsCurvedTrimLoopsOnBothSurfaces) {
  make_plus();
  EXPECT_EQ(trim_or_blend_surfaces(at(first), "des"), nullptr);
  EXPECT_EQ(warnings(), std::vector<std::string>{"Blend boundary of first surface not defined."});
  EXPECT_TRUE(blends().empty());
  EXPECT_EQ(following(first).size(), 0u);
}

}  // namespace

}  // namespace model_ops_surface_blends_test
