// Trim groups of surfaces: inversion, scratch records, saving and restoring,
// the kept side, the blend hand-over and merging.
#include "model/ops/trim_groups.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_trim_groups_test {

namespace {

class TrimGroups : public SurfaceTrimTest {
 protected:
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    group = add_group("shell");
    const float o[3] = {0, 0, 0}, a[3] = {2, 0, 0}, b[3] = {0, 2, 0};
    surface = add_flat_patch(group, o, a, b);
    other = add_flat_patch(group, o, a, b);
  }
  Off group = -1, surface = -1, other = -1;
  // The other surface, the group's last record, where it now is.
  Off other_now() const { return off(get_last_child(at(group))); }

  static Words frame(float margin, int32_t subtype = FRAME) {
    return loop2d(POLYG2, {-margin, -margin, 1 + margin, -margin, 1 + margin, 1 + margin, -margin, 1 + margin}, subtype);
  }
  static Words inner() { return loop2d(POLYG2, {0.2f, 0.2f, 0.6f, 0.2f, 0.6f, 0.6f, 0.2f, 0.6f}); }
};

TEST_F(TrimGroups, InvertingTwiceGivesBackTheGroupWordForWord) {
  struct Case {
    const char* what;
    Words first_loop;
  };
  for (const Case& c : {Case{"kernel frame", frame(1)}, Case{"other boundary loop", frame(0.5f, INTER)}}) {
    SCOPED_TRACE(c.what);
    const Off t = add_after(surface, set_of(INTERSET2, {c.first_loop, inner()}, "cut"));
    const Words before = words_at(t);
    Off tracked = other_now();
    const Words other_words = words_at(tracked);

    toggle_trim_inversion(surface, &tracked, 1);
    ASSERT_EQ(count_child_records(at(t)), 3);
    EXPECT_TRUE(is_domain_boundary_loop(get_nth_child(at(t), 1)));
    EXPECT_TRUE(is_domain_boundary_loop(get_nth_child(at(t), 2)));
    EXPECT_EQ(words_at(tracked), other_words);  // the tracked record followed

    toggle_trim_inversion(surface, &tracked, 1);
    EXPECT_EQ(words_at(t), before);
    EXPECT_EQ(words_at(tracked), other_words);
    toggle_trim_inversion(surface, &tracked, 0);  // switched off: nothing
    EXPECT_EQ(words_at(t), before);
    model_delete(t);
  }
}

TEST_F(TrimGroups, AnAlternativeCutIsSwappedInForTheTrimGroup) {
  add_after(surface, set_of(INTERSET2, {frame(1), inner()}));
  const Off alt = next_sibling(surface);
  const Words alternative = set_of(INTERTMP, {inner()});
  add_after(alt, alternative);
  add_after(next_sibling(alt), set_of(INTERSET2, {frame(1), inner()}, "source"));
  const Words other_words = words_at(other_now());

  toggle_trim_inversion(surface, nullptr, 1);
  const std::vector<Off> after = following(surface);
  ASSERT_EQ(after.size(), 2u);  // the alternative, then the other surface
  Words expected = alternative;
  expected[W_SUBTYPE] = INTERSET2;
  EXPECT_EQ(words_at(after[0]), expected);
  EXPECT_EQ(words_at(after[1]), other_words);

  // An alternative with no group behind it: the next surface stays.
  add_after(after[0], set_of(INTERTMP, {inner()}));
  toggle_trim_inversion(surface, nullptr, 1);
  ASSERT_EQ(following(surface).size(), 2u);
  EXPECT_EQ(words_at(following(surface)[1]), other_words);
}

TEST_F(TrimGroups, DroppingScratchKeepsTheFirstAndTheNamedGroups) {
  const Words first = set_of(INTERSET2, {frame(1), inner()});
  const Words named = set_of(INTERSET2, {frame(1)}, "keep");
  Off r = add_after(surface, first);
  r = add_after(r, set_of(INTERTMP, {inner()}));
  r = add_after(r, set_of(INTERSET2, {inner()}));
  r = add_after(r, named);
  r = add_after(r, set_of(INTERTMP, {inner()}, "tmp"));
  Off tracked = other_now();
  const Words other_words = words_at(tracked);

  drop_scratch_intersets(surface, &tracked);
  const std::vector<Off> after = following(surface);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(words_at(after[0]), first);
  EXPECT_EQ(words_at(after[1]), named);
  EXPECT_EQ(words_at(tracked), other_words);
}

TEST_F(TrimGroups, NoInnerPolygonDecidesSideZeroWithoutEvaluating) {
  add_after(surface, set_of(INTERSET2, {frame(1), loop2d(POLYL2, {0, 0.5f, 1, 0.5f})}));
  EXPECT_FALSE(has_inner_trim_polygon(surface));
  const double curve[12] = {0.1, 0.5, 0, 0, 0, 0, 0.9, 0.5, 0, 0, 0, 0};
  // No other surface at all: any evaluation would fail.
  EXPECT_EQ(decide_cut_side(surface, curve, 2, -1, curve, 1), 0);
}

TEST_F(TrimGroups, TheKeptSideFollowsTheOtherSurfacesNormal) {
  // The surface keeps the inside of the square; the curve runs along its
  // lower edge. The other surface is the plane z = const facing +z or -z.
  add_after(surface, set_of(INTERSET2, {frame(1), inner()}));
  const double curve[18] = {0.25, 0.2, 0, 0, 0, 0, 0.4, 0.2, 0, 0, 0, 0, 0.55, 0.2, 0, 0, 0, 0};
  const float up[3] = {0, 0, 2}, x[3] = {2, 0, 0};
  // A vertical wall y = 0.4 spanned by x and z.
  const float wall_o[3] = {0, 0.4f, -1};
  const Off wall = add_flat_patch(group, wall_o, x, up);
  const double other_curve[6] = {0.5, 0.5, 0, 0, 0, 0};
  const int one = decide_cut_side(surface, curve, 3, wall, other_curve, 1);
  const int two = decide_cut_side(surface, curve, 3, wall, other_curve, 2);
  EXPECT_NE(one, two);
}

TEST_F(TrimGroups, ThreeCurvedLoopsStopTheBlendHandOverAfterTheSecond) {
  std::vector<float> bez;
  for (float x : {0.2f, 0.3f, 0.4f, 0.5f}) bez.insert(bez.end(), {x, 0.3f});
  const Words curved = loop2d(BEZ_CURV2, bez);
  add_after(surface, set_of(INTERSET2, {frame(1), curved, curved, curved}));
  trim_loops_to_blend_arrays(surface, 1);
  ASSERT_EQ(warnings().size(), 1u);
  show_message(kMsgTooManyBlendLoops);
  EXPECT_EQ(warnings()[0], warnings()[1]);
  const BlendBoundaryBlock& b = surface_trim_context().blend[0];
  EXPECT_EQ(b.loop_count, 2);
  EXPECT_EQ(b.segment_count, 2);
  EXPECT_EQ(b.offsets[2], 16);
  EXPECT_DOUBLE_EQ(b.values[8], 0.2f);
  const Off t = trim_group_of(surface);
  EXPECT_TRUE(record_word7_flag_is_set(get_nth_child(at(t), 2)));
  EXPECT_TRUE(record_word7_flag_is_set(get_nth_child(at(t), 3)));
  EXPECT_FALSE(record_word7_flag_is_set(get_nth_child(at(t), 4)));
}

TEST_F(TrimGroups, SavedGroupsComeBackInTheirOrder) {
  const Words g1 = set_of(INTERSET2, {frame(1), inner()}, "one");
  const Words g2 = set_of(INTERSET2, {inner()}, "two");
  add_after(add_after(surface, g1), g2);
  const Words saved = save_trim_groups(surface);
  ASSERT_FALSE(saved.empty());
  toggle_trim_inversion(surface, nullptr, 1);
  add_after(surface, set_of(INTERTMP, {inner()}));
  Off tracked = other_now();
  const Words other_words = words_at(tracked);
  restore_trim_groups(surface, &tracked, saved);
  const std::vector<Off> after = following(surface);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(words_at(after[0]), g1);
  EXPECT_EQ(words_at(after[1]), g2);
  EXPECT_EQ(words_at(tracked), other_words);
  EXPECT_TRUE(save_trim_groups(tracked).empty());
}

TEST_F(TrimGroups, MergingTwoGroupsPutsTheCombinationAndItsAlternativeFirst) {
  const Words cut = set_of(INTERSET2, {frame(1), loop2d(POLYG2, {0.5f, -1, 2, -1, 2, 2, 0.5f, 2})}, "cut");
  const Words old = set_of(INTERSET2, {inner()}, "old");
  add_after(add_after(surface, cut), old);
  ASSERT_TRUE(combine_trim_pair(surface, nullptr));
  const std::vector<Off> after = following(surface);
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(rec_subtype(at(after[0])), INTERSET2);
  EXPECT_EQ(rec_subtype(at(after[1])), INTERTMP);
  for (Off r : {after[0], after[1]}) {
    EXPECT_STREQ(get_record_name(at(r)), "");
    EXPECT_EQ(get_interset_word21(at(r)), 0);
  }
  EXPECT_EQ(words_at(after[2]), cut);
  EXPECT_EQ(words_at(after[3]), old);
  // Combined: inside the old square and left of u = 0.5; the alternative
  // keeps the old square's right part.
  EXPECT_EQ(count_loops_containing_point(0.4f, 0.3f, at(after[0])), 1);
  EXPECT_EQ(count_loops_containing_point(0.4f, 0.55f, at(after[0])), 0);
  EXPECT_EQ(count_loops_containing_point(0.4f, 0.55f, at(after[1])), 1);
  EXPECT_EQ(count_loops_containing_point(0.8f, 0.8f, at(after[1])), 0);
  // Inverting now swaps the alternative in.
  toggle_trim_inversion(surface, nullptr, 1);
  EXPECT_EQ(count_loops_containing_point(0.4f, 0.55f, at(trim_group_of(surface))), 1);
}

TEST_F(TrimGroups, OneTrimSetIsOnlyStamped) {
  add_after(surface, set_of(INTERSET2, {inner()}, "one"));
  const std::size_t before = following(surface).size();
  ASSERT_TRUE(combine_trim_pair(surface, nullptr));
  EXPECT_EQ(following(surface).size(), before);
}

TEST_F(TrimGroups, IdenticalLoopsCombineToTheLoopAndAnAlternativeWithoutIt) {
  add_after(add_after(surface, set_of(INTERSET2, {inner()}, "a")), set_of(INTERSET2, {inner()}, "b"));
  ASSERT_TRUE(combine_trim_pair(surface, nullptr));
  const std::vector<Off> after = following(surface);
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(count_loops_containing_point(0.5f, 0.5f, at(after[0])), 1);
  EXPECT_EQ(count_loops_containing_point(0.5f, 0.5f, at(after[1])), 0);
  EXPECT_EQ(rec_subtype(at(after[1])), INTERTMP);
}

TEST_F(TrimGroups, CombineSettingsComeBackAsGiven) {
  set_combine_settings(0.05f, 1, 7, 1, 0);
  float tol = 0;
  int force = 0, second = 0, restore = 0, fifth = 0;
  get_combine_settings(&tol, &force, &second, &restore, &fifth);
  EXPECT_FLOAT_EQ(tol, 0.05f);
  EXPECT_EQ(force, 1);
  EXPECT_EQ(second, 7);
  EXPECT_EQ(restore, 1);
  EXPECT_EQ(fifth, 0);
  EXPECT_EQ(surface_trim_context().combine.fifth_companion, 1);
  surface_trim_context_reset();
  EXPECT_DOUBLE_EQ(surface_trim_context().combine.trim_tolerance, 0.001);
}

TEST_F(TrimGroups, ALoopWhoseEndsMeetIsClosedExactly) {
  std::vector<float> bez = {0.2f, 0.2f, 0.4f, 0.2f, 0.6f, 0.4f, 0.6f, 0.6f,
                            0.6f, 0.6f, 0.4f, 0.7f, 0.2f, 0.5f, 0.2f, 0.2005f};
  Words loop = loop2d(BEZ_CURV2, bez);
  EXPECT_EQ(fix_trim_loop_ends(loop.data(), at(surface)), 1);
  const int32_t* d = loop.data() + rec_headlen(loop.data());
  EXPECT_EQ(d[14], d[0]);
  EXPECT_EQ(d[15], d[1]);
  // An open loop inside an open surface needs nothing.
  Words open = loop2d(BEZ_CURV2, {0.2f, 0.2f, 0.3f, 0.2f, 0.4f, 0.2f, 0.5f, 0.2f});
  const Words copy = open;
  EXPECT_EQ(fix_trim_loop_ends(open.data(), at(surface)), 0);
  EXPECT_EQ(open, copy);
}

}  // namespace

}  // namespace model_ops_trim_groups_test
