// The surface pair trimming driver on flat Bezier patches.
#include "model/ops/surface_pair_trim.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_surface_pair_trim_test {

namespace {

class SurfacePairTrim : public SurfaceTrimTest {
 protected:
  static std::string& named_shell() {
    static std::string s;
    return s;
  }
  static std::vector<int>& sides_shown() {
    static std::vector<int> v;
    return v;
  }
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    named_shell() = "B";
    sides_shown().clear();
    surface_trim_dialogs().ask_surface_by_name = [](std::string* name, int* number) {
      *name = named_shell();
      *number = 1;
      return 1;
    };
    // "As shown" for every page shown.
    surface_trim_dialogs().ask_trim_sides = [](int* first, int, int* second, int) {
      sides_shown() = {*first, *second};
      return 1;
    };
  }
  // Shell A: the patch z = 0 over [0, 2] x [0, 2]; shell B: the patch
  // x = wall_x over y in [-0.5, 2.5], z in [-1, 1].
  Off make_pair(float wall_x) {
    const Off a = add_group("A");
    const float o[3] = {0, 0, 0}, ax[3] = {2, 0, 0}, ay[3] = {0, 2, 0};
    first = add_flat_patch(a, o, ax, ay);
    const Off b = add_group("B");
    const float ob[3] = {wall_x, -0.5f, -1}, by[3] = {0, 3, 0}, bz[3] = {0, 0, 2};
    add_flat_patch(b, ob, by, bz);
    return first;
  }
  Off second_now() const { return off(get_nth_child(model_buffer, 2)) + rec_headlen(get_nth_child(model_buffer, 2)); }
  Off first = -1;
};

TEST_F(SurfacePairTrim, ModesAreJudgedByTheirFirstThreeLetters) {
  struct Case {
    const char* mode;
    const char* literal;
    bool match;
  };
  for (const Case& c : {Case{"rolling", "rol", true}, Case{"int", "int", true}, Case{"in", "int", false},
                        Case{"mulx", "mul", true}, Case{"vrb", "rol", false}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(trim_mode_is(c.mode, c.literal), c.match);
  }
}

TEST_F(SurfacePairTrim, TheToleranceFollowsTheSmallerDiagonal) {
  struct Case {
    double diagonal;
    double tol;
  };
  for (const Case& c : {Case{10, 0.001}, Case{1, 0.0005}, Case{0.0019, 1e-6}}) {
    SCOPED_TRACE(c.diagonal);
    EXPECT_DOUBLE_EQ(trim_operating_tolerance(0.001, c.diagonal, 50), c.tol);
    EXPECT_DOUBLE_EQ(trim_operating_tolerance(0.001, 50, c.diagonal), c.tol);
  }
  const Off g = add_group("G");
  const float o[3] = {0, 0, 0}, a[3] = {6, 0, 0}, b[3] = {0, 8, 0};
  EXPECT_NEAR(surface_box_diagonal(at(add_flat_patch(g, o, a, b))), 10, 1e-4);
}

TEST_F(SurfacePairTrim, AToleranceBelowTheTrimToleranceIsReportedWithItsRatio) {
  static std::vector<std::string> shown;
  shown.clear();
  ShellServices s = shell_services();
  s.set_status_text = [](const char* t) {
    shown.emplace_back(t);
    return 1;
  };
  shell_services_install(s);
  report_refined_tolerance(0.001, 0.001);
  report_refined_tolerance(0.0009995, 0.001);  // not below 0.999 of it
  EXPECT_TRUE(shown.empty());
  report_refined_tolerance(0.00025, 0.001);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Intersection tolerance reduced; its ratio to the trim tolerance: 0.2500");
}

TEST_F(SurfacePairTrim, NamingTheFirstSurfaceAgainIsRefused) {
  make_pair(0.9f);
  named_shell() = "A";
  const Words before = model_words();
  EXPECT_EQ(trim_or_blend_surfaces(at(first), "int"), nullptr);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], "The surfaces are equal.");
  EXPECT_EQ(model_words(), before);
}

TEST_F(SurfacePairTrim, AnUnknownShellNameIsRefused) {
  make_pair(0.9f);
  named_shell() = "Z";
  const Words before = model_words();
  EXPECT_EQ(trim_or_blend_surfaces(at(first), "int"), nullptr);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], "No such shell found.");
  EXPECT_EQ(model_words(), before);
}

TEST_F(SurfacePairTrim, WithoutDialogsTheQuestionsAnswerCancel) {
  surface_trim_hooks_reset();
  int first_side = -1, second_side = 0, keep = 1, type = 1, side = 1;
  float tol = 5;
  std::string name = "x";
  int number = 3;
  EXPECT_EQ(ask_trim_sides(&first_side, -1, &second_side, -1), 0);
  EXPECT_EQ(ask_trim_all_options(&keep, &type), 0);
  EXPECT_EQ(ask_trim_tolerance(&tol), 0);
  EXPECT_EQ(ask_surface_by_name(&name, &number), 0);
  EXPECT_EQ(std::make_tuple(first_side, second_side, keep, type, tol, name, number),
            std::make_tuple(-1, 0, 1, 1, 5.0f, std::string("x"), 3));
  EXPECT_EQ(ask_keep_side(&side), 1);  // "As shown"
  EXPECT_EQ(side, 0);
}

TEST_F(SurfacePairTrim, ARecordThatIsNoSurfaceIsRefused) {
  const Off g = add_group("G");
  const Off c = add_curve_set(g, 3);
  EXPECT_EQ(trim_or_blend_surfaces(at(c), "int"), nullptr);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], "Please select a surface model.");
}

TEST_F(SurfacePairTrim, CrossingPatchesAsShownGetATrimGroupEach) {
  make_pair(0.9f);
  int32_t* result = trim_or_blend_surfaces(at(first), "int");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(off(result), first);
  // The horizontal patch is cut from edge to edge: its side page was shown.
  ASSERT_EQ(sides_shown().size(), 2u);
  EXPECT_EQ(sides_shown()[0], 0);
  EXPECT_EQ(sides_shown()[1], -1);  // the wall's piece ends inside it
  for (Off s : {first, second_now()}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(rec_subtype(at(s)) / 100 * 100, SURFACE);
    const Off t = trim_group_of(s);
    ASSERT_GE(t, 0);
    EXPECT_TRUE(is_domain_boundary_loop(get_nth_child(at(t), 1)));
    EXPECT_GE(count_child_records(at(t)), 2);
  }
  EXPECT_TRUE(has_inner_trim_polygon(first));
  // The first surface's trim is named after the other surface's shell.
  EXPECT_STREQ(get_record_name(at(trim_group_of(first))), "B");
  // No scratch records stay behind.
  for (Off r : following(first)) EXPECT_EQ(rec_subtype(at(r)), INTERSET2);
}

TEST_F(SurfacePairTrim, PatchesCutEachOtherFromEdgeToEdgeOfferBothSides) {
  // A plus sign: the horizontal patch over [0, 2] x [0, 2] and the wall x = 1
  // over y in [0, 2], z in [-1, 1].
  const Off a = add_group("A");
  const float o[3] = {0, 0, 0}, ax[3] = {2, 0, 0}, ay[3] = {0, 2, 0};
  first = add_flat_patch(a, o, ax, ay);
  const Off b = add_group("B");
  const float ob[3] = {1, 0, -1}, by[3] = {0, 2, 0}, bz[3] = {0, 0, 2};
  add_flat_patch(b, ob, by, bz);
  surface_trim_dialogs().ask_trim_sides = [](int* first_side, int, int* second_side, int) {
    sides_shown() = {*first_side, *second_side};
    *first_side = 1;  // "Other side" on the first surface
    return 1;
  };
  ASSERT_NE(trim_or_blend_surfaces(at(first), "int"), nullptr);
  EXPECT_EQ(sides_shown(), (std::vector<int>{0, 0}));
  // The first surface keeps the other side of its cut: one of the halves
  // u < 0.5 and u > 0.5, not both.
  const int32_t* t1 = at(trim_group_of(first));
  EXPECT_NE(count_loops_containing_point(0.5f, 0.25f, t1), count_loops_containing_point(0.5f, 0.75f, t1));
  EXPECT_TRUE(has_inner_trim_polygon(second_now()));
}

TEST_F(SurfacePairTrim, CancellingTheSidesRestoresBothSurfacesTrims) {
  make_pair(0.9f);
  surface_trim_dialogs().ask_trim_sides = nullptr;  // headless: Cancel
  EXPECT_EQ(trim_or_blend_surfaces(at(first), "int"), nullptr);
  EXPECT_TRUE(following(first).empty());
  EXPECT_TRUE(following(second_now()).empty());
}

TEST_F(SurfacePairTrim, DisjointPatchesEndWithNoIntersection) {
  make_pair(5.0f);
  const Words before = model_words();
  int32_t* result = trim_or_blend_surfaces(at(first), "int");
  EXPECT_EQ(result, at(first));
  ASSERT_FALSE(statuses().empty());
  EXPECT_EQ(statuses().back(), "No intersection");
  EXPECT_EQ(model_words(), before);
  EXPECT_TRUE(sides_shown().empty());
}

TEST_F(SurfacePairTrim, ABsplineSurfaceStaysInBezierFormWhenNothingIsCut) {
  const Off a = add_group("A");
  first = add_surface(a, BSP_CTRL3, 5, 5, [](int r, int c, float p[3]) {
    p[0] = (c - 1) * 0.5f;
    p[1] = (r - 1) * 0.5f;
    p[2] = 0;
  });
  const Off b = add_group("B");
  const float ob[3] = {5, -0.5f, -1}, by[3] = {0, 3, 0}, bz[3] = {0, 0, 2};
  add_flat_patch(b, ob, by, bz);
  ASSERT_EQ(get_record_curve_form(at(first)), BSPLINE);
  EXPECT_EQ(trim_or_blend_surfaces(at(first), "int"), at(first));
  EXPECT_EQ(get_record_curve_form(at(first)), BEZIER);
  EXPECT_EQ(grid_row_count(at(first)), 8);  // 2 x 2 spans became 2 x 2 patches
}

TEST_F(SurfacePairTrim, TrimAllWithASingleSurfaceFindsNoSurface) {
  const Off g = add_group("A");
  const float o[3] = {0, 0, 0}, a[3] = {2, 0, 0}, b[3] = {0, 2, 0};
  const Off s = add_flat_patch(g, o, a, b);
  const Words before = model_words();
  EXPECT_EQ(trim_or_blend_surfaces(at(s), "mul"), nullptr);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], "No surface found.");
  EXPECT_EQ(model_words(), before);
}

TEST_F(SurfacePairTrim, TrimAllCancelledLeavesNoPlaceholder) {
  make_pair(0.9f);
  const Words before = model_words();
  EXPECT_EQ(trim_or_blend_surfaces(at(first), "mul"), nullptr);  // options dialog: Cancel
  EXPECT_TRUE(following(first).empty());
  EXPECT_EQ(rec_totlen(model_buffer), static_cast<int32_t>(before.size()));
}

TEST_F(SurfacePairTrim, TrimAllCutsTheFirstSurfaceByTheOthers) {
  make_pair(0.9f);
  surface_trim_dialogs().ask_trim_all_options = [](int* keep, int* type) {
    *keep = 1;
    *type = 1;
    return 1;
  };
  int32_t* result = trim_or_blend_surfaces(at(first), "mul");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(off(result), first);
  const Off t = trim_group_of(first);
  ASSERT_GE(t, 0);
  EXPECT_STREQ(get_record_name(at(t)), "multiple");
  EXPECT_TRUE(has_inner_trim_polygon(first));
  // No placeholder and no scratch records stay.
  for (Off r : following(first)) EXPECT_EQ(rec_subtype(at(r)), INTERSET2);
  EXPECT_TRUE(warnings().empty());
}

class UnionAll : public SurfacePairTrim {
 protected:
  static int& answer() {
    static int a = 1;
    return a;
  }
  void SetUp() override {
    SurfacePairTrim::SetUp();
    answer() = 1;
    ShellServices s = shell_services();
    s.msg_box_yes_no = [](const char*) { return answer(); };
    shell_services_install(s);
  }
  // The plus sign of TrimSidesOfAPlusSign: both patches cut edge to edge.
  void make_plus() {
    const Off a = add_group("A");
    const float o[3] = {0, 0, 0}, ax[3] = {2, 0, 0}, ay[3] = {0, 2, 0};
    first = add_flat_patch(a, o, ax, ay);
    const Off b = add_group("B");
    const float ob[3] = {1, 0, -1}, by[3] = {0, 2, 0}, bz[3] = {0, 0, 2};
    add_flat_patch(b, ob, by, bz);
  }
  int trimmed() const {
    int n = 0;
    for (Off s : {first, second_now()}) n += has_inner_trim_polygon(s) ? 1 : 0;
    return n;
  }
};

TEST_F(UnionAll, CrossingSurfacesAreBothTrimmed) {
  make_plus();
  const int force = surface_trim_context().combine.force_closed_intersections;
  ASSERT_NE(trim_all_surfaces(0), nullptr);
  EXPECT_EQ(trimmed(), 2);
  EXPECT_STREQ(get_record_name(at(trim_group_of(first))), "multiple");
  for (Off s : {first, second_now()})
    for (Off r : following(s)) EXPECT_EQ(rec_subtype(at(r)), INTERSET2);
  EXPECT_EQ(surface_trim_context().combine.force_closed_intersections, force);
}

TEST_F(UnionAll, NoToTheOrientationQuestionChangesNothing) {
  make_plus();
  const Words before = model_words();
  answer() = 0;
  EXPECT_EQ(trim_all_surfaces(0), nullptr);
  EXPECT_EQ(model_words(), before);
}

TEST_F(UnionAll, DisjointSurfacesStayUntrimmed) {
  make_pair(5.0f);
  EXPECT_NE(trim_all_surfaces(0), nullptr);
  EXPECT_EQ(trimmed(), 0);
}

TEST_F(UnionAll, AHiddenSurfaceTakesNoPart) {
  make_plus();
  set_record_display_state(at(second_now()), 0);
  ASSERT_NE(trim_all_surfaces(0), nullptr);
  EXPECT_EQ(trimmed(), 0);
}

}  // namespace

}  // namespace model_ops_surface_pair_trim_test
