// Volume scaling, stored placements and pins on models made in code and on
// a real STL file.
#include "transform/model_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/entity.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "model/ops/tests/model_file_fixture.h"
#include "transform/fixpoint.h"
#include "transform/tests/transform_fixture.h"
#include "transform/undo_repeat.h"

namespace transform_model_utils_test {

namespace fs = std::filesystem;

// The volume dialog's answer in the tests.
struct VolumeAnswer {
  int ok = 1;
  double target = 0;
  int axes[3] = {1, 1, 1};
  double shown = -1;  // the current volume the dialog was given
  int asked = 0;
};
VolumeAnswer g_answer;

int answer_volume(double current, double* target, int* x, int* y, int* z) {
  g_answer.shown = current;
  ++g_answer.asked;
  if (!g_answer.ok) return 0;
  *target = g_answer.target;
  *x = g_answer.axes[0];
  *y = g_answer.axes[1];
  *z = g_answer.axes[2];
  return 1;
}

void box_of(int32_t* rec, float box[6]) {
  invalidate_record_bbox(rec);
  set_bbox_force_recompute(1);
  ASSERT_TRUE(get_record_bbox3d(rec, box, 1));
  set_bbox_force_recompute(0);
}

class ModelUtils : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    model_utility_services_reset();
    model_utility_services().ask_volume = answer_volume;
    placements_reset();
    g_answer = {};
  }
  void TearDown() override {
    model_utility_services_reset();
    placements_reset();
    TransformModelTest::TearDown();
  }
};

TEST_F(ModelUtils, CubeOfVolumeEightScaledToSixtyFour) {
  struct Case {
    int axes[3];
    float sides[3];
  };
  const Case cases[] = {{{1, 1, 1}, {4, 4, 4}}, {{1, 0, 0}, {16, 2, 2}}, {{0, 1, 1}, {2, 5.656854f, 5.656854f}}};
  for (const Case& c : cases) {
    model_block_init();
    const Off g = add_group("g");
    const Off cube = add_cube(g, 1, 2);
    build_list();
    g_answer = {};
    g_answer.target = 64;
    std::copy(c.axes, c.axes + 3, g_answer.axes);
    ASSERT_EQ(scale_object_to_volume(at(cube)), at(cube));
    EXPECT_NEAR(g_answer.shown, 8.0, 1e-5);
    EXPECT_EQ(g_answer.asked, 1);  // only the first pass asks
    float box[6];
    box_of(at(cube), box);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(box[k + 3] - box[k], c.sides[k], 1e-4) << "axis " << k;
      // About the box centre (2, 2, 2).
      EXPECT_NEAR((box[k + 3] + box[k]) / 2, 2.0f, 1e-4) << "axis " << k;
    }
    EXPECT_NEAR(signed_volume(at(cube)), 64.0, 1e-3);
  }
}

TEST_F(ModelUtils, GroupOfPolyhedraSumsItsChildren) {
  const Off g = add_group("g");
  add_cube(g, 0, 2);
  add_cube(g, 10, 1);
  build_list();
  double v = 0;
  ASSERT_TRUE(measure_object_volume(at(g), &v));
  EXPECT_NEAR(v, 9.0, 1e-5);
  g_answer.target = 72;
  ASSERT_EQ(scale_object_to_volume(at(g)), at(g));
  ASSERT_TRUE(measure_object_volume(at(g), &v));
  EXPECT_NEAR(v, 72.0, 1e-3);
}

TEST_F(ModelUtils, CancelAndEmptyVolumesChangeNothing) {
  const Off g = add_group("g");
  const Off cube = add_cube(g, 0, 2);
  const Off flat = add_child(g, NODE, POLYHD);  // no faces: volume 0
  build_list();
  float before[6];
  box_of(at(cube), before);
  g_answer.ok = 0;
  g_answer.target = 64;
  EXPECT_EQ(scale_object_to_volume(at(cube)), nullptr);
  EXPECT_EQ(scale_object_to_volume(at(flat)), nullptr);
  EXPECT_EQ(g_answer.asked, 1);  // the empty one stops before asking
  // A curve set has no volume.
  const Off curve = add_child(g, NODE, SECTIONSET);
  EXPECT_EQ(scale_object_to_volume(at(curve)), nullptr);
  float after[6];
  box_of(at(cube), after);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(after[k], before[k]);
}

TEST_F(ModelUtils, PinRadiusFollowsTheLargestExtent) {
  struct Case {
    float size;
    float radius;
  };
  for (const Case& c : {Case{20, 1}, Case{500, 10}, Case{10, 1}}) {
    model_block_init();
    model_list_reset();
    const Off g = add_group("g");
    add_cube(g, 0, c.size);
    build_list();
    EXPECT_FLOAT_EQ(pin_size_for_model(node_of(g)), c.radius) << c.size;
    // A ROOT is entered twice: its first part's first object.
    EXPECT_FLOAT_EQ(pin_size_for_model(node_of(0)), c.radius) << c.size;
  }
  EXPECT_FLOAT_EQ(pin_size_for_model(nullptr), 1.0f);
}

TEST_F(ModelUtils, PinKindsAndFinding) {
  const Off a = add_group("a");
  add_cube(a, 0, 1);
  const Off b = add_group("b");
  const Off pin = add_cube(b, 5, 1);
  build_list();
  EXPECT_EQ(find_pin_object(model_buffer), nullptr);
  mark_pin_record(at(b));
  EXPECT_EQ(get_record_word20(at(pin)), kPinCreationKind);
  EXPECT_FALSE(has_pin_kind(at(b)));  // 46 is the creation kind, not a pin kind
  for (int32_t kind : {57, 62, 68}) {
    set_record_word20(at(pin), kind);
    EXPECT_TRUE(is_pin_kind(at(pin)));
    EXPECT_TRUE(has_pin_kind(at(b)));
    EXPECT_EQ(find_pin_object(model_buffer), at(b));
    EXPECT_EQ(find_pin_object(at(b)), at(b));
    EXPECT_EQ(find_pin_object(at(pin)), at(b));
  }
  for (int32_t kind : {56, 69}) {
    set_record_word20(at(pin), kind);
    EXPECT_FALSE(is_pin_kind(at(pin)));
    EXPECT_EQ(find_pin_object(model_buffer), nullptr);
  }
}

// A pin: a group named as asked at the model's end, holding the primitive
// cylinder scaled by the pin radius and moved to the point.
TEST_F(ModelUtils, PinCylinderAtAPoint) {
  const Off g = add_group("g");
  add_cube(g, 0, 500);
  build_list();
  const float point[3] = {1, 2, 3};
  set_primitives_dir((std::filesystem::path(RV_PRIMITIVES_DIR) / "none").c_str());
  const int32_t before = rec_datalen(model_buffer);
  EXPECT_EQ(create_pin_cylinder(node_of(g), point, "Pin node"), nullptr);
  EXPECT_EQ(rec_datalen(model_buffer), before);
  set_primitives_dir(RV_PRIMITIVES_DIR);
  int32_t* pin = create_pin_cylinder(node_of(g), point, "Pin node");
  set_primitives_dir(nullptr);
  ASSERT_NE(pin, nullptr);
  EXPECT_STREQ(get_record_name(pin), "Pin node");
  EXPECT_EQ(get_record_word20(pin), 1);
  ASSERT_EQ(children(pin).size(), 1u);
  int32_t* cyl = const_cast<int32_t*>(children(pin)[0]);
  EXPECT_EQ(get_record_word20(cyl), kPinCreationKind);
  float rgb[3];
  ASSERT_EQ(entity_get_color(cyl, rgb), 1);
  EXPECT_NEAR(rgb[1], 0.5f, 0.01f);
  float box[6];
  box_of(cyl, box);
  // Radius 500 / 50 = 10 about (1, 2, 3).
  const float want[6] = {-9, -8, -7, 11, 12, 13};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], want[k], 1e-3) << k;
  // The pin is found from the model, and the last part is the pin.
  EXPECT_EQ(find_pin_object(model_buffer), nullptr);  // 46 is no pin kind
  mark_pin_record(pin);
  EXPECT_EQ(get_record_word20(cyl), kPinCreationKind);
}

TEST_F(ModelUtils, NamedModelsMoveByThePlacementAndBack) {
  const Off a = add_group("part");
  const Off cube = add_cube(a, 0, 1);
  const Off other = add_group("other");
  const Off cube2 = add_cube(other, 3, 1);
  build_list();
  set_pending_translation(1, 2, 3);
  take_shank_placement();
  set_pending_translation(0, 0, 9);
  take_setting_placement();
  move_named_objects(0, "part");
  auto p = first_point(at(cube));
  ASSERT_EQ(p.size(), 3u);
  EXPECT_FLOAT_EQ(p[0], -1);
  EXPECT_FLOAT_EQ(p[1], -2);
  EXPECT_FLOAT_EQ(p[2], -3);
  move_named_objects(1, "part");
  p = first_point(at(cube));
  EXPECT_FLOAT_EQ(p[0], 0);
  EXPECT_FLOAT_EQ(p[2], 0);
  move_named_objects_by_setting(1, "Part");  // names match exactly
  EXPECT_FLOAT_EQ(first_point(at(cube2))[2], 3);
  move_named_objects_by_setting(1, "other");
  EXPECT_FLOAT_EQ(first_point(at(cube2))[2], 12);
  reset_jewelry_placements();
  move_named_objects(1, "part");
  EXPECT_FLOAT_EQ(first_point(at(cube))[0], 0);
}

TEST_F(ModelUtils, TransformableObjects) {
  const Off g = add_group("g");
  const Off cube = add_cube(g, 0, 1);
  const Off box = add_child(g, NODE, TEXTURE_SPACE);
  const Off tbox = add_list(box, POLYL2, {0, 0, 1, 1});
  set_record_subtype(at(tbox), TEXTURE_BOX);
  EXPECT_TRUE(is_transformable_object(at(cube)));
  EXPECT_TRUE(is_transformable_object(at(g)));
  EXPECT_FALSE(is_transformable_object(nullptr));
  EXPECT_FALSE(is_transformable_object(at(tbox)));
}

// A real triangle model: volume 2V after scaling, each extent × 2^(1/3).
class MeshVolume : public ModelFileTest {
 protected:
  MeshVolume() : ModelFileTest("model_utils_test", {}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    fixpoint_state_reset();
    transform_undo_reset();
    model_utility_services_reset();
    model_utility_services().ask_volume = answer_volume;
    g_answer = {};
    const char* d = std::getenv("RV_TEST_DATA");
    const fs::path data = d ? fs::path(d) : fs::path("../shared/data");
    ASSERT_TRUE(read_into_model(data / "openscad" / "LetterBlock.stl", 1));
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (rec_subtype(g) == ICKTXT && group_ < 0) group_ = g - model_buffer;
      return true;
    });
    ASSERT_GE(group_, 0);
  }
  void TearDown() override {
    model_utility_services_reset();
    model_release_meshes();
    ModelFileTest::TearDown();
  }
  int32_t* group() const { return model_buffer + group_; }
  std::ptrdiff_t group_ = -1;
};

// Doubled (the tree kept) and halved (a new tree): each extent by the cube
// root; the volume the scaling reports is the one measured after it, and the
// objects' boxes it leaves are those measured anew.
TEST_F(MeshVolume, ScalingToAVolumeGrowsEachExtentByTheCubeRoot) {
  for (const double q : {2.0, 0.5}) {
    SCOPED_TRACE(q);
    double v = 0;
    ASSERT_TRUE(measure_object_volume(group(), &v));
    ASSERT_GT(v, 1);
    float before[6];
    box_of(group(), before);
    g_answer.target = q * v;
    double reached = 0;
    ASSERT_EQ(scale_object_to_volume(group(), &reached), group());
    double after_v = 0;
    ASSERT_TRUE(measure_object_volume(group(), &after_v));
    EXPECT_NEAR(after_v, q * v, 1e-6 * v);
    EXPECT_EQ(reached, after_v);
    float kept[6];
    ASSERT_TRUE(get_record_bbox3d(group(), kept, 1));
    float after[6];
    box_of(group(), after);
    rec_for_each_child(group(), [](int32_t* o) {
      invalidate_record_bbox(o);
      return true;
    });
    float measured[6];
    box_of(group(), measured);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(kept[k], measured[k]) << k;
      EXPECT_EQ(after[k], measured[k]) << k;
    }
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR((after[k + 3] - after[k]) / (before[k + 3] - before[k]), std::cbrt(q), 1e-5) << k;
  }
}

// Vertex marks left set before a volume scaling are clear after it, also
// when the dialog is cancelled; the walks in place and on runs.
TEST_F(MeshVolume, MarksLeftSetAreClearedAlsoOnCancel) {
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group()));
  ASSERT_NE(ctx, nullptr);
  auto marked = [&](int value) {
    int n = 0;
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      for (MeshVertex* v : r->topo->v) {
        if (value) v->mark = value;
        n += v->mark != 0;
      }
      return true;
    });
    return n;
  };
  const std::size_t cells = tree_walk_parallel_cells();
  for (const std::size_t from : {cells, std::size_t{1}}) {
    SCOPED_TRACE(from);
    tree_walk_parallel_cells() = from;
    double v = 0;
    ASSERT_TRUE(measure_object_volume(group(), &v));
    ASSERT_GT(marked(7), 0);
    g_answer.ok = 0;
    EXPECT_EQ(scale_object_to_volume(group()), nullptr);
    EXPECT_EQ(marked(0), 0);
    ASSERT_GT(marked(3), 0);
    g_answer.ok = 1;
    g_answer.target = 1.5 * v;
    ASSERT_EQ(scale_object_to_volume(group()), group());
    EXPECT_EQ(marked(0), 0);
    double after = 0;
    ASSERT_TRUE(measure_object_volume(group(), &after));
    EXPECT_NEAR(after, 1.5 * v, 1e-6 * v);
  }
  tree_walk_parallel_cells() = cells;
}

}  // namespace transform_model_utils_test
