// Invert Cut Part and Delete Trim on a flat patch with hand-made trim groups.
#include "model/ops/surface_trim_curve.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/header_fields.h"
#include "formats/trim_loops.h"
#include "util/bezier.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_surface_trim_curve_test {

namespace {

class SurfaceTrimEdit : public SurfaceTrimTest {
 protected:
  static int& yes() {
    static int a = 1;
    return a;
  }
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    yes() = 1;
    ShellServices s = shell_services();
    s.msg_box_yes_no = [](const char*) { return yes(); };
    shell_services_install(s);
    group = add_group("A");
    const float o[3] = {0, 0, 0}, ax[3] = {2, 0, 0}, ay[3] = {0, 2, 0};
    surface = add_flat_patch(group, o, ax, ay);
  }
  // A trim group after the surface: the domain frame and the squares given
  // (corner, side) inside the unit domain.
  void add_trims(const std::vector<std::pair<double, double>>& squares) {
    Words g = empty_node(INTERSET2);
    const Words frame = domain_boundary_loop(1, 1);
    g.insert(g.end(), frame.begin(), frame.end());
    std::vector<TrimLoop> loops;
    for (auto [c, w] : squares) loops.push_back({{c, c}, {c + w, c}, {c + w, c + w}, {c, c + w}});
    append_loop_records(g, loops);
    g[W_DATALEN] = static_cast<int32_t>(g.size()) - rec_headlen(g.data());
    ASSERT_TRUE(model_insert_next(surface, g.data()));
  }
  Off group = -1, surface = -1;
};

TEST_F(SurfaceTrimEdit, InvertingATrimGroupTwiceGivesItBack) {
  add_trims({{0.25, 0.5}});
  const Off t = trim_group_of(surface);
  const Words before(at(t), at(t) + rec_totlen(at(t)));
  ASSERT_EQ(invert_cut_part(at(t)), at(surface));
  EXPECT_EQ(count_child_records(at(t)), 3);  // a second frame inverts it
  EXPECT_TRUE(is_domain_boundary_loop(get_nth_child(at(t), 1)));
  ASSERT_EQ(invert_cut_part(at(t)), at(surface));
  EXPECT_EQ(Words(at(t), at(t) + rec_totlen(at(t))), before);
}

TEST_F(SurfaceTrimEdit, AnUntrimmedSurfaceCannotBeInverted) {
  const Words before = model_words();
  EXPECT_EQ(invert_cut_part(at(surface)), nullptr);
  EXPECT_EQ(model_words(), before);
}

TEST_F(SurfaceTrimEdit, OneLoopInsideIsDeletedWithoutAPick) {
  add_trims({{0.25, 0.5}});
  surface_trim_view_hooks().pick_point = [](int*, int*) -> int {
    ADD_FAILURE() << "no pick for a single loop";
    return 0;
  };
  EXPECT_EQ(delete_trim(at(surface)), at(surface));
  EXPECT_LT(trim_group_of(surface), 0);
}

TEST_F(SurfaceTrimEdit, ARightClickAmongSeveralLoopsDeletesThemAll) {
  add_trims({{0.1, 0.2}, {0.6, 0.2}});
  surface_trim_view_hooks().pick_point = [](int*, int*) { return 3; };
  EXPECT_EQ(delete_trim(at(surface)), at(surface));
  EXPECT_LT(trim_group_of(surface), 0);
}

TEST_F(SurfaceTrimEdit, OnlyTheFrameLeftIsNothingToDelete) {
  add_trims({});
  const Words before = model_words();
  EXPECT_EQ(delete_trim(at(surface)), nullptr);
  EXPECT_EQ(model_words(), before);
}

TEST_F(SurfaceTrimEdit, AShellLosesItsTrimsOnYesAndKeepsThemOnNo) {
  add_trims({{0.25, 0.5}});
  const Words before = model_words();
  yes() = 0;
  EXPECT_EQ(delete_trim(at(group)), nullptr);
  EXPECT_EQ(model_words(), before);
  yes() = 1;
  ASSERT_EQ(delete_trim(at(group)), at(group));
  EXPECT_EQ(count_child_records(at(group)), 1);
  EXPECT_LT(trim_group_of(surface), 0);
}

class TrimWithCurve : public SurfaceTrimEdit {
 protected:
  static Off& target() {
    static Off t = -1;
    return t;
  }
  void SetUp() override {
    SurfaceTrimEdit::SetUp();
    target() = surface;
    SurfaceTrimViewHooks& v = surface_trim_view_hooks();
    v.pick_point = [](int* x, int* y) {
      *x = *y = 5;
      return 1;
    };
    v.pick_surface_at = [](int, int) { return at(target()); };
    surface_trim_dialogs().ask_trim_tolerance = [](float* t) {
      *t = 0.01f;
      return 1;
    };
  }
  // The projection's basis matrices are kept for the process.
  void TearDown() override {
    free_bernstein_caches();
    SurfaceTrimEdit::TearDown();
  }
};

TEST_F(TrimWithCurve, ACurveLeavingAndReenteringTheDomainGivesSeveralPieces) {
  // Down into the patch [0, 2]^2, out over its far edge, back in.
  const Off curves = add_group("C", GROUP);
  const Off curve = add_list(curves, POLYL3, {0.5f, 0.5f, 0, 0.5f, 2.5f, 0, 1.5f, 2.5f, 0, 1.5f, 0.5f, 0});
  target() = surface = off(get_nth_child(at(group), 1));
  ASSERT_EQ(trim_surface_with_curve(at(curve)), at(surface));
  const Off t = trim_group_of(surface);
  ASSERT_GE(t, 0);
  EXPECT_STREQ(get_record_name(at(t)), "trim3D");
  EXPECT_TRUE(is_domain_boundary_loop(get_nth_child(at(t), 1)));
  EXPECT_GE(count_child_records(at(t)), 3);  // the frame and at least two pieces
}

TEST_F(TrimWithCurve, ASurfaceIsNoCurveToTrimWith) {
  const Words before = model_words();
  EXPECT_EQ(trim_surface_with_curve(at(surface)), nullptr);
  EXPECT_EQ(model_words(), before);
}

}  // namespace

}  // namespace model_ops_surface_trim_curve_test
