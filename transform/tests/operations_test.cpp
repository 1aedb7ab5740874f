#include "transform/operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/transform.h"
#include "transform/tests/transform_fixture.h"
#include "transform/undo_repeat.h"
#include "transform/units.h"

namespace transform_operations_test {

namespace {

// The steps the operations record, kept here instead of a history.
struct Recorded {
  std::string name;
  TransformUndoRecord record;
  std::ptrdiff_t rec = -1;
};
std::vector<Recorded> g_steps;
int record_step(const char* name, const TransformUndoRecord& r, int32_t* rec) {
  g_steps.push_back({name, r, rec - model_buffer});
  return 1;
}

// Mirror matrices of the tests: the plane is the selection box's face on
// the mirror side moved out by the offset; the directions asked for are kept.
std::vector<int> g_mirrors;
void test_mirror(float m[12], int direction, int, float offset, int) {
  g_mirrors.push_back(direction);
  float box[6];
  get_selection_box(box);
  const int axis = (direction - 1) % 3;
  const float plane = direction > 3 ? box[axis + 3] + offset : box[axis] - offset;
  float s[3] = {1, 1, 1};
  s[axis] = -1;
  scale_matrix_3x4(m, s[0], s[1], s[2]);
  float d[3] = {0, 0, 0};
  d[axis] = 2 * plane;
  translate_matrix_3x4(m, d[0], d[1], d[2]);
}

class OperationsTest : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    transform_undo_reset();
    transform_services_reset();
    g_steps.clear();
    g_mirrors.clear();
    transform_undo_services().record_step = record_step;
    transform_services().build_mirror_matrix = test_mirror;
  }
  void TearDown() override {
    transform_undo_services() = TransformUndoServices{};
    transform_services_reset();
    transform_undo_reset();
    TransformModelTest::TearDown();
  }
  // The step's undo (1) or redo (2) half applied to its record.
  static int apply(std::size_t i, int action) {
    return transform_undo_apply(action, g_steps[i].record, at(g_steps[i].rec));
  }
  static std::vector<float> fix_of(Off rec) {
    double p[3];
    read_record_fixpoint(at(rec), p);
    return {float(p[0]), float(p[1]), float(p[2])};
  }
};

void expect_near(const std::vector<float>& a, const std::vector<float>& b, float tol = 1e-5f) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << "at " << i;
}

TEST_F(OperationsTest, TwoCubesScaledKeepTheirVolumeOutward) {
  struct Case {
    float s[3];
    bool reversed;
  };
  const Case cases[] = {
      {{-1, 1, 1}, true}, {{-1, -1, -1}, true}, {{-1, -1, 1}, false}, {{2, 2, 2}, false}, {{1, 1, -3}, true}};
  for (const Case& c : cases) {
    model_list_reset();
    core_memory_reset();
    model_init();
    model_block_init();
    const Off g = add_group("g");
    const Off a = add_cube(g, 0);
    const Off b = add_cube(g, 3);
    build_list();
    select_all({a, b});
    set_multiselect_fixpoint(0, 0, 0, 0);
    const std::vector<float> before = first_point(at(b));
    ASSERT_EQ(scale_selection(c.s[0], c.s[1], c.s[2], 1, 1), 1);
    const double vol = std::fabs(c.s[0] * c.s[1] * c.s[2]);
    // Outward faces whatever the factors: the orientation followed the mirror.
    EXPECT_NEAR(signed_volume(at(a)), vol, 1e-4);
    EXPECT_NEAR(signed_volume(at(b)), vol, 1e-3);
    const std::vector<float> after = first_point(at(b));
    // The first face's corners stay or swap with the orientation.
    if (!c.reversed) expect_near(after, {before[0] * c.s[0], before[1] * c.s[1], before[2] * c.s[2]});
  }
}

TEST_F(OperationsTest, NeutralParametersRecordNothing) {
  const Off a = part_of_cubes({0})[0];
  select_only(a);
  EXPECT_EQ(scale_selection(1, 1, 1, 1, 1), 0);
  EXPECT_EQ(move_selection(0, 0, 0, 1, 1), 0);
  EXPECT_EQ(rotate_selection(0, 3, nullptr, 1, 1, 0), 0);
  EXPECT_EQ(scale_selection(0, 1, 1, 1, 1), 0);  // a zero factor refuses
  EXPECT_TRUE(g_steps.empty());
  EXPECT_FALSE(transform_repeat_params().repeat_available);
  EXPECT_FALSE(repeat_transform_enabled());
  EXPECT_NEAR(signed_volume(at(a)), 1, 1e-9);
}

TEST_F(OperationsTest, UnitConversions) {
  struct Case {
    int from, to;
    double factor;
  };
  const Case cases[] = {{3, 5, 0.03937007874015748}, {1, 2, 0.03937007874015748}, {3, 1, 1000},
                        {3, 2, 39.37007874015748},   {2, 3, 0.0254},              {3, 3, 1},
                        {0, 3, 1},                   {3, 8, 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(unit_conversion_factor(c.from, c.to), c.factor) << c.from << c.to;

  const Off g = add_group("g");
  const Off a = add_cube(g, 0, 100);
  build_list();
  select_only(a);
  EXPECT_EQ(convert_selection_units(at(a), 3, 3), 0);
  EXPECT_EQ(convert_selection_units(at(a), 9, 3), 0);
  EXPECT_TRUE(g_steps.empty());
  ASSERT_EQ(convert_selection_units(at(a), 3, 5), 1);
  float box[6];
  ASSERT_EQ(get_selection_box(box), 1);
  EXPECT_NEAR(box[3], 3.937007874015748, 1e-5);
  ASSERT_EQ(g_steps.size(), 1u);
  EXPECT_EQ(g_steps[0].name, "Scale");
}

TEST_F(OperationsTest, DuplicatingTheModelCopiesEachPartOnce) {
  for (const char* name : {"a", "b", "c"}) add_cube(add_group(name), 0);
  build_list();
  selection_clear();
  current_node = model_list_head;  // the ROOT
  ASSERT_EQ(duplicate_selection(), 1);
  EXPECT_EQ(children(model_buffer).size(), 6u);
  std::string names;
  for (const int32_t* p : children(model_buffer)) names += get_record_name(p);
  EXPECT_EQ(names, "abcabc");

  // A part is copied right after itself.
  model_list_reset();
  build_list();
  select_only(off(children(model_buffer)[1]));
  ASSERT_EQ(duplicate_selection(), 1);
  names.clear();
  for (const int32_t* p : children(model_buffer)) names += get_record_name(p);
  EXPECT_EQ(names, "abbcabc");
}

TEST_F(OperationsTest, ScaleUndoWorksAboutItsOwnFixPoint) {
  const Off a = part_of_cubes({1})[0];
  select_only(a);
  set_object_fixpoint(1, 1, 1, 0);
  ASSERT_EQ(scale_selection(2, 2, 2, 1, 1), 1);
  expect_near(first_point(at(a)), {1, 1, 1});
  ASSERT_EQ(g_steps.size(), 1u);
  EXPECT_EQ(g_steps[0].record.undo.scale[0], 0.5f);
  // The fix point moves before the undo: the undo still works about (1, 1, 1).
  set_object_fixpoint(9, 9, 9, 0);
  ASSERT_EQ(apply(0, 1), 1);
  float box[6];
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {1, 1, 1, 2, 2, 2});
  // Redo scales by 2 again.
  ASSERT_EQ(apply(0, 2), 1);
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {1, 1, 1, 3, 3, 3});
  EXPECT_EQ(g_steps.size(), 1u);  // applying records nothing
}

TEST_F(OperationsTest, NegativeScaleIsUndoneAndRepeatedAsDone) {
  const std::vector<Off> cubes = part_of_cubes({1, 5});
  const Off a = cubes[0];
  const Off b = cubes[1];
  select_only(a);
  ASSERT_EQ(scale_selection(2, 2, 2, 1, 1), 1);
  ASSERT_EQ(scale_selection(-1, 1, 1, 1, 1), 1);
  ASSERT_EQ(g_steps.size(), 2u);
  EXPECT_EQ(g_steps[1].record.kind, TRANSFORM_SCALE);
  EXPECT_EQ(g_steps[1].record.undo.scale[0], -1);
  ASSERT_EQ(apply(1, 1), 1);
  float box[6];
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {2, 2, 2, 4, 4, 4});
  EXPECT_NEAR(signed_volume(at(a)), 8, 1e-4);
  // Repeat does the mirror, not the older scaling.
  select_only(b);
  ASSERT_EQ(repeat_transform(), 1);
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {-6, 5, 5, -5, 6, 6});
  EXPECT_NEAR(signed_volume(at(b)), 1, 1e-4);
}

// About a box side (pivot 0) the undo mirrors in the opposite direction.
TEST_F(OperationsTest, MirrorUndoUsesTheOppositeDirection) {
  const Off a = part_of_cubes({1})[0];
  select_only(a);
  ASSERT_EQ(mirror_selection(4, 0.5f, 0, 1, 1), 1);
  ASSERT_EQ(g_steps.size(), 1u);
  EXPECT_EQ(g_steps[0].name, "Mirroring");
  EXPECT_EQ(g_steps[0].record.undo.mirror_direction, 1);
  EXPECT_EQ(g_steps[0].record.undo.mirror_offset, 0.5f);
  EXPECT_EQ(g_steps[0].record.undo.pivot_mode, 0);
  EXPECT_NEAR(signed_volume(at(a)), 1, 1e-5);
  float box[6];
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {3, 1, 1, 4, 2, 2});
  ASSERT_EQ(apply(0, 1), 1);
  EXPECT_EQ(g_mirrors, (std::vector<int>{4, 1}));
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {1, 1, 1, 2, 2, 2});
  // Without a mirror matrix nothing mirrors.
  transform_services().build_mirror_matrix = nullptr;
  EXPECT_EQ(mirror_selection(1, 0, 0, 1, 1), 0);
}

TEST_F(OperationsTest, MoveUndoRedoAndFrozenFixPoint) {
  const std::vector<Off> cubes = part_of_cubes({0, 5});
  const Off a = cubes[0];
  const Off b = cubes[1];
  write_record_fixpoint(at(a), 1, 1, 1);
  select_only(a);
  ASSERT_EQ(move_selection(1, 2, 3, 1, 1), 1);
  expect_near(first_point(at(a)), {1, 2, 3});
  expect_near(fix_of(a), {2, 3, 4});
  ASSERT_EQ(g_steps.size(), 1u);
  EXPECT_EQ(g_steps[0].name, "Move");
  expect_near(std::vector<float>(g_steps[0].record.undo.move, g_steps[0].record.undo.move + 3), {-1, -2, -3});
  ASSERT_EQ(apply(0, 1), 1);
  expect_near(first_point(at(a)), {0, 0, 0});
  ASSERT_EQ(apply(0, 2), 1);
  expect_near(first_point(at(a)), {1, 2, 3});

  // Frozen: the stored points stay, the multiselect point moves.
  set_current_fixpoint(0, 0, 0);
  freeze_fixpoint(true);
  select_all({a, b});
  set_multiselect_fixpoint(10, 10, 10, 0);
  const std::vector<float> fa = fix_of(a), fb = fix_of(b);
  ASSERT_EQ(move_selection(1, 0, 0, 0, 0), 1);
  EXPECT_EQ(fix_of(a), fa);
  EXPECT_EQ(fix_of(b), fb);
  freeze_fixpoint(false);
  double m[3];
  get_multiselect_fixpoint(m);
  EXPECT_EQ(m[0], 11);
  // Undo with two selected moves the present selection back.
  expect_near(first_point(at(b)), {6, 5, 5});
}

TEST_F(OperationsTest, RepeatRotatesANewSelectionAboutItsOwnFixPoint) {
  const std::vector<Off> cubes = part_of_cubes({0, 4});
  const Off a = cubes[0];
  const Off b = cubes[1];
  select_only(a);
  ASSERT_EQ(rotate_selection(30, 3, nullptr, 1, 1, 0), 1);
  select_only(b);
  set_object_fixpoint(4, 4, 4, 0);
  ASSERT_TRUE(repeat_transform_enabled());
  ASSERT_EQ(repeat_transform(), 1);
  // (4, 4, 4) is on the axis: it stays.
  expect_near(first_point(at(b)), {4, 4, 4});
  float box[6];
  get_selection_box(box);
  const float r = std::sqrt(2.0f) * std::cos(3.14159265f / 12);  // 1 x 1 square turned by 30 degrees
  EXPECT_NEAR(box[3] - box[0], r, 1e-4);
  ASSERT_EQ(g_steps.size(), 2u);
  EXPECT_EQ(g_steps[1].record.redo.angle, 30);
  expect_near(std::vector<float>(g_steps[1].record.undo.rotate_fix, g_steps[1].record.undo.rotate_fix + 3), {4, 4, 4});
  ASSERT_EQ(apply(1, 1), 1);
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {4, 4, 4, 5, 5, 5}, 1e-4f);
  EXPECT_EQ(g_steps.size(), 2u);
}

TEST_F(OperationsTest, UndoOfAGoneObjectIsSkipped) {
  const Off a = part_of_cubes({0})[0];
  EntityLocation at_a;
  ASSERT_EQ(entity_locate(at(a), &at_a), 1);
  EXPECT_EQ(transform_step_record(at_a), at(a));
  EntityLocation gone = at_a;
  gone.object = 2;  // nearest would be object 1
  EXPECT_EQ(transform_step_record(gone), nullptr);
  std::vector<std::string> warnings;
  static std::vector<std::string>* sink;
  sink = &warnings;
  shell_services().msg_box_warn = [](const char* t) {
    sink->push_back(t);
    return 1;
  };
  TransformUndoRecord r;
  r.undo.move[0] = 1;
  EXPECT_EQ(transform_undo_apply(1, r, nullptr), 0);
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(first_point(at(a)), (std::vector<float>{0, 0, 0}));
  shell_services_reset();
}

TEST_F(OperationsTest, RotationAboutAnAxis) {
  struct Case {
    float axis[3];
  };
  float z[12];
  set_identity_3x4(z);
  rotate_matrix_3x4(z, 30 * 3.14159265358979f / 180, 3);
  for (const Case& c : {Case{{0, 0, 1}}, Case{{0, 0.000001f, 1}}, Case{{0, 0, 5}}}) {
    float m[12];
    set_identity_3x4(m);
    rotate_matrix_about_axis(m, 30, c.axis);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i], z[i], 1e-6) << i;
  }
  // Any axis: its own points stay, and a quarter turn about X takes Y to Z.
  for (const Case& c : {Case{{1, 2, 3}}, Case{{-1, 0.5f, -2}}, Case{{1, 0, 0}}, Case{{0, -1, 0}}}) {
    float m[12];
    set_identity_3x4(m);
    rotate_matrix_about_axis(m, 77, c.axis);
    float p[3] = {2 * c.axis[0], 2 * c.axis[1], 2 * c.axis[2]};
    transform_point3d(p, m);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], 2 * c.axis[k], 1e-5);
  }
  float m[12];
  set_identity_3x4(m);
  const float x[3] = {1, 0, 0};
  rotate_matrix_about_axis(m, 90, x);
  float p[3] = {0, 1, 0};
  transform_point3d(p, m);
  EXPECT_NEAR(p[2], 1, 1e-6);
}

TEST_F(OperationsTest, PlacingMoves) {
  const Off g = add_group("g");
  const Off a = add_cube(g, 2, 2);
  build_list();
  select_only(a);
  ASSERT_EQ(move_selection_min_to(0, 0, 0), 1);
  float box[6];
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {0, 0, 0, 2, 2, 2});
  ASSERT_EQ(move_selection_center_to(10, 10, 1), 1);
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {9, 9, 1, 11, 11, 3});
  ASSERT_EQ(move_selection_level_to(0), 1);
  get_selection_box(box);
  expect_near(std::vector<float>(box, box + 6), {9, 9, 0, 11, 11, 2});
  EXPECT_EQ(g_steps.size(), 3u);
}

}  // namespace

namespace {

class FlipTest : public OperationsTest {
 protected:
  // A SURFACE of rows x cols control points (point (r, c) at (c, r, 0)) under
  // group, with an INTERSET2 of one 2D polyline after it.
  static Off add_grid_surface(Off group, int rows, int cols) {
    std::vector<int32_t> s = header(NODE, SURFACE);
    s.resize(static_cast<std::size_t>(rec_headlen(s.data())));
    for (int r = 1; r <= rows; ++r) {
      std::vector<int32_t> row = header(BSP_CTRL3, CONTROL);
      row.resize(static_cast<std::size_t>(rec_headlen(row.data())));
      for (int c = 1; c <= cols; ++c)
        for (float v : {float(c), float(r), 0.0f}) row.push_back(float_word(v));
      row[W_DATALEN] = 3 * cols;
      s.insert(s.end(), row.begin(), row.end());
      s[W_DATALEN] += static_cast<int32_t>(row.size());
    }
    const Off at_surface = off(lastinsert(at(group), model_buffer, s.data()));
    const Off set = add_child(group, NODE, INTERSET2);
    std::vector<int32_t> curve = header(POLYL2, INTER);
    curve.resize(static_cast<std::size_t>(rec_headlen(curve.data())));
    for (float v : {0.25f, 0.75f, 0.5f, 0.125f}) curve.push_back(float_word(v));
    curve[W_DATALEN] = 4;
    lastinsert(at(set), model_buffer, curve.data());
    return at_surface;
  }
};

TEST_F(FlipTest, APartsSurfaceIsTransposedAndItsNeighboursFollow) {
  const Off g = add_group("g");
  const Off s = add_grid_surface(g, 3, 5);
  const Off cube = add_cube(g, 0);
  build_list();
  const int32_t before = rec_totlen(at(s));
  ModelNode* cube_node = node_of(cube);
  flip_orientation_of_nodes(node_of(g), at(g));
  // Five rows of three points: four more row headers.
  const int32_t* surface = at(s);
  EXPECT_EQ(rec_totlen(surface) - before, 2 * rec_headlen(children(surface)[0]));
  const std::vector<const int32_t*> rows = children(surface);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rec_datalen(rows[0]), 9);
  // The set behind it has its parameters exchanged.
  const int32_t* set = children(at(g))[1];
  const int32_t* curve = children(set)[0];
  const int32_t* d = curve + rec_headlen(curve);
  EXPECT_EQ((std::vector<float>{word_float(d[0]), word_float(d[1]), word_float(d[2]), word_float(d[3])}),
            (std::vector<float>{0.75f, 0.25f, 0.125f, 0.5f}));
  // The cube's node still shows the cube, now turned inside out.
  const int32_t* moved_cube = model_node_entity(cube_node);
  ASSERT_EQ(rec_subtype(moved_cube), POLYHD);
  EXPECT_NEAR(signed_volume(moved_cube), -1, 1e-6);
}

}  // namespace

}  // namespace transform_operations_test
