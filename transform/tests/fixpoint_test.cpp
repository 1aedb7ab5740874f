#include "transform/fixpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transform/tests/transform_fixture.h"

namespace transform_fixpoint_test {

namespace {

class FixpointTest : public TransformModelTest {};

std::vector<double> point(int (*getter)(double[3])) {
  double p[3] = {-9, -9, -9};
  if (!getter(p)) return {};
  return {p[0], p[1], p[2]};
}

TEST_F(FixpointTest, OneObjectUsesItsStoredPointUntilFrozen) {
  const std::vector<Off> cubes = part_of_cubes({0, 5});
  const Off a = cubes[0];
  const Off b = cubes[1];
  select_only(a);
  // A new object keeps (0, 0, 0).
  EXPECT_EQ(point(get_scale_fixpoint), (std::vector<double>{0, 0, 0}));
  ASSERT_EQ(set_object_fixpoint(1, 2, 3, 0), 1);
  EXPECT_EQ(point(get_scale_fixpoint), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(point(get_rotate_fixpoint), (std::vector<double>{1, 2, 3}));

  set_current_fixpoint(7, 8, 9);
  freeze_fixpoint(true);
  select_only(b);
  EXPECT_EQ(point(get_scale_fixpoint), (std::vector<double>{7, 8, 9}));
  EXPECT_EQ(point(get_multiselect_fixpoint), (std::vector<double>{7, 8, 9}));
  freeze_fixpoint(false);
  EXPECT_EQ(point(get_scale_fixpoint), (std::vector<double>{0, 0, 0}));

  // Several selected: the multiselect point; an undo's own point overrides
  // scale, rotate and mirror but not move.
  select_all({a, b});
  set_multiselect_fixpoint(4, 4, 4, 0);
  EXPECT_EQ(point(get_move_fixpoint), (std::vector<double>{4, 4, 4}));
  const double undo_point[3] = {-1, -2, -3};
  set_fixpoint_override(undo_point);
  EXPECT_EQ(point(get_mirror_fixpoint), (std::vector<double>{-1, -2, -3}));
  EXPECT_EQ(point(get_move_fixpoint), (std::vector<double>{4, 4, 4}));
  set_fixpoint_override(nullptr);
  EXPECT_EQ(point(get_mirror_fixpoint), (std::vector<double>{4, 4, 4}));
}

TEST_F(FixpointTest, WithoutACurrentRecordThereIsNoObjectPoint) {
  const Off g = add_group("empty");
  build_list();
  current_node = nullptr;
  EXPECT_TRUE(point(get_object_fixpoint).empty());
  EXPECT_EQ(set_object_fixpoint(1, 1, 1, 0), 0);
  select_only(g);  // an empty part has nothing to draw
  EXPECT_TRUE(point(get_scale_fixpoint).empty());
  float box[6];
  EXPECT_EQ(get_selection_box(box), 0);
}

TEST_F(FixpointTest, APartPassesItsPointToItsSurfaceObjectsOnly) {
  const Off g = add_group("g");
  const Off cube = add_cube(g, 0);
  const Off mesh = add_child(g, NODE, ICSURF);
  const Off curves = add_curve_set(g, 3);
  build_list();
  ASSERT_EQ(write_record_fixpoint(at(g), 1, 2, 3), 1);
  double p[3];
  read_record_fixpoint(at(cube), p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{1, 2, 3}));
  read_record_fixpoint(at(mesh), p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{0, 0, 0}));
  read_record_fixpoint(at(curves), p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{0, 0, 0}));
  // A curve set passes it to its point lists.
  ASSERT_EQ(write_record_fixpoint(at(curves), 5, 6, 7), 1);
  const int32_t* list = children(at(curves))[0];
  read_record_fixpoint(list, p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{5, 6, 7}));
}

TEST_F(FixpointTest, CopyAndPaste) {
  const std::vector<Off> cubes = part_of_cubes({0, 5});
  const Off a = cubes[0];
  const Off b = cubes[1];
  select_only(b);
  EXPECT_FALSE(has_copied_fixpoint());
  EXPECT_EQ(paste_fixpoint(), 0);  // nothing copied yet
  EXPECT_EQ(point(get_object_fixpoint), (std::vector<double>{0, 0, 0}));
  select_only(a);
  set_object_fixpoint(3, 2, 1, 0);
  ASSERT_EQ(copy_fixpoint(), 1);
  select_only(b);
  ASSERT_EQ(paste_fixpoint(), 1);
  EXPECT_EQ(point(get_object_fixpoint), (std::vector<double>{3, 2, 1}));
  select_all({a, b});
  ASSERT_EQ(paste_fixpoint(), 1);
  EXPECT_EQ(point(get_multiselect_fixpoint), (std::vector<double>{3, 2, 1}));
}

TEST_F(FixpointTest, ModeWordsAndMoves) {
  set_scale_fixpoint_mode(3);
  EXPECT_EQ(get_fixpoint_mode(), 3);
  EXPECT_EQ(get_move_fixpoint_mode(), 3);
  EXPECT_EQ(fixpoint_state().scale_mode, 1);  // the general word only
  set_fixpoint_mode_all(2);
  EXPECT_EQ(fixpoint_state().move_mode, 2);
  EXPECT_EQ(fixpoint_state().rotate_mode, 2);
  EXPECT_EQ(get_mirror_fixpoint_mode(), 1);

  const Off a = part_of_cubes({0})[0];
  write_record_fixpoint(at(a), 1, 1, 1);
  const double d[3] = {1, 2, 3};
  move_object_fixpoint(at(a), d);
  double p[3];
  read_record_fixpoint(at(a), p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{2, 3, 4}));
  move_multiselect_fixpoint(d);
  EXPECT_EQ(point(get_multiselect_fixpoint), (std::vector<double>{1, 2, 3}));
}

TEST_F(FixpointTest, ReportTextsAreLocaleFreeAndWhole) {
  const double p[3] = {1.5, -2, 1e12};
  EXPECT_EQ(fixpoint_report_text(false, p), "New fixpoint = (1.500000, -2.000000, 1000000000000.000000)");
  EXPECT_EQ(fixpoint_report_text(true, p),
            "New multiselect fixpoint = (1.500000, -2.000000, 1000000000000.000000)");
}

TEST_F(FixpointTest, BoxesMergeAndValidity) {
  struct Case {
    std::vector<float> box, add, out;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 4, 4, 4}, {1, 1, 1, 2, 2, 2}, {0, 0, 0, 4, 4, 4}},  // strictly inside
      {{0, 0, 0, 4, 4, 4}, {0, 1, 1, 2, 2, 2}, {0, 0, 0, 4, 4, 4}},  // touching a side
      {{0, 0, 0, 4, 4, 4}, {-1, 1, 1, 5, 6, 2}, {-1, 0, 0, 5, 6, 4}},
  };
  for (const Case& c : cases) {
    std::vector<float> b = c.box;
    merge_box(b.data(), c.add.data());
    EXPECT_EQ(b, c.out);
  }
  const float good[6] = {0, 0, 0, 0, 1, 1};
  const float swapped[6] = {1, 0, 0, 0, 1, 1};
  const float huge[6] = {-2e15f, 0, 0, 0, 1, 1};
  EXPECT_TRUE(is_box_valid(good));
  EXPECT_FALSE(is_box_valid(swapped));
  EXPECT_FALSE(is_box_valid(huge));
}

TEST_F(FixpointTest, SelectionBoxOfAnObjectInsideAnother) {
  const Off g = add_group("g");
  const Off outer = add_cube(g, 0, 10);
  const Off inner = add_cube(g, 2, 1);
  build_list();
  select_all({inner, outer});
  float box[6];
  ASSERT_EQ(get_selection_box(box), 1);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 0, 0, 10, 10, 10}));
  float c[3];
  ASSERT_EQ(get_selection_box_center(c), 1);
  EXPECT_EQ(std::vector<float>(c, c + 3), (std::vector<float>{5, 5, 5}));
  // The node keeps the measured box.
  EXPECT_EQ(node_of(inner)->box_max[0], 3);

  float edges[72];
  box_edge_vertices(box, edges);
  int at_max = 0;
  for (int i = 0; i < 72; ++i) at_max += edges[i] == 10;
  EXPECT_EQ(at_max, 36);  // each of the 24 end points has half its coordinates at the maximum
}

}  // namespace

}  // namespace transform_fixpoint_test
