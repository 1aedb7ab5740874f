// Drain holes: hole shapes along the negated normal, centred on the picked
// points, in their own group, the user's primitive settings kept, and the
// subtraction from a hollow box through the real meshcsg.
#include "transform/drain_holes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/entity.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/io/mesh_model_file.h"
#include "model/io/tests/group_contexts.h"
#include "model/io/triangle_collect.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/selection.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"
#include "transform/tests/transform_fixture.h"

namespace transform_drain_holes_test {

namespace {

class DrainHoles : public TransformModelTest, public ToolSandbox {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    model_init();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_drain_holes", {}));
    set_primitives_dir(RV_PRIMITIVES_DIR);
    PrimitiveServices& s = primitive_services();
    s.read_model_file = read_model_file_aux;
    // The new shell's node becomes the current one, as the document's tree
    // rebuild makes it.
    s.add_to_model = [](int32_t* rec) {
      ModelNode* n = model_node_for_entity(rec);
      model_node_link(n, model_list_tail());
      current_node = n;
    };
    primitive_params_reset();
    drain_hole_reset();
    root_ = model_node_for_entity(model_buffer);
    model_node_link(root_, nullptr);
  }
  void TearDown() override {
    model_list_reset();
    free_contexts(model_buffer);
    primitive_services_reset();
    primitive_params_reset();
    drain_hole_reset();
    set_primitives_dir(nullptr);
    leave_sandbox();
    TransformModelTest::TearDown();
  }
  static std::array<float, 6> box(int32_t* rec) {
    std::array<float, 6> b{};
    set_bbox_force_recompute(1);
    get_record_bbox3d(rec, b.data(), 0);
    set_bbox_force_recompute(0);
    return b;
  }
  // Enclosed volume of a triangle model's triangles.
  static double volume(int32_t* group) {
    TriCell* list = nullptr;
    int count = 0;
    EXPECT_EQ(icktxt_collect_triangles(group, &list, &count, nullptr), 1);
    double v = 0;
    for (TriCell* c = list; c; c = c->next) {
      const MeshVertex* const* p = c->tri->topo->v;
      v += (p[0]->x * (double{p[1]->y} * p[2]->z - double{p[1]->z} * p[2]->y) -
            p[0]->y * (double{p[1]->x} * p[2]->z - double{p[1]->z} * p[2]->x) +
            p[0]->z * (double{p[1]->x} * p[2]->y - double{p[1]->y} * p[2]->x)) /
           6.0;
    }
    trilist_free(&list, context_of(group));
    return v;
  }
  static int32_t* hole_group() {
    int32_t* found = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (std::strcmp(get_record_name(c), kDrainHoleGroupName) == 0) found = c;
      return !found;
    });
    return found;
  }
  // The face records of a group's first object (its cached box may change).
  static std::vector<int32_t> faces(Off group) {
    int32_t* object = get_nth_child(at(group), 1);
    return std::vector<int32_t>(object + rec_headlen(object), rec_end(object));
  }
  static inline ModelNode* root_ = nullptr;
};

TEST_F(DrainHoles, ShapesRunAlongTheNegatedNormalCentredOnThePoint) {
  const Off target = add_group("shell");
  const Off cube = add_cube(target, 0, 20);
  // The target stays selected, as the user picked it; only the shapes turn.
  ModelNode* t = model_node_for_entity(at(target));
  model_node_link(t, root_);
  selection_add(t);
  const std::vector<int32_t> cube_words(at(cube), rec_end(at(cube)));
  ASSERT_NE(drain_hole_begin(at(target)), nullptr);
  struct Case {
    int shape;
    double d;
    double n[3];
    int axis;  // of the shape's length
  };
  const double p[3] = {5, 6, 7};
  for (const Case& c :
       {Case{kDrainHoleSquare, -4, {0, 0, -1}, 2}, Case{kDrainHoleSquare, 4, {0, 0, 1}, 2},
        Case{kDrainHoleRound, 4, {1, 0, 0}, 0}, Case{kDrainHoleRound, 4, {0, -1, 0}, 1},
        Case{kDrainHoleRound, 4, {0, 0, 1}, 2}}) {
    SCOPED_TRACE(testing::Message() << c.shape << " " << c.n[0] << c.n[1] << c.n[2]);
    ASSERT_EQ(drain_hole_add(c.d, 2, c.shape, p[0], p[1], p[2], c.n[0], c.n[1], c.n[2]), 1);
    int32_t* shell = last_primitive_shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(find_parent_record(shell, model_buffer), hole_group());
    const std::array<float, 6> b = box(shell);
    for (int k = 0; k < 3; ++k) {
      const float half = k == c.axis ? 2.1f : 2.0f;
      EXPECT_TRUE(std::isfinite(b[static_cast<std::size_t>(k)]));
      EXPECT_NEAR(b[static_cast<std::size_t>(k)], p[k] - half, 2e-3) << k;
      EXPECT_NEAR(b[static_cast<std::size_t>(k + 3)], p[k] + half, 2e-3) << k;
    }
    double fix[3];
    ASSERT_EQ(get_object_fixpoint(fix), 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fix[k], p[k], 1e-9);
    float rgb[3];
    entity_get_color(shell, rgb);
    EXPECT_NEAR(rgb[1], drain_hole_colour()[1], 0.01);
  }
  EXPECT_EQ(count_child_records(hole_group()), 5);
  EXPECT_EQ(std::vector<int32_t>(at(cube), rec_end(at(cube))), cube_words);
  selection_clear();
}

TEST_F(DrainHoles, UsersPrimitiveSettingsStayAndNoHoleGroupFinishesNothing) {
  BoxParams box_p;
  box_p.x_length = 7, box_p.z_length = 9, box_p.placement = 0, box_p.hollow = 1, box_p.wall = 0.5;
  set_box_params(box_p);
  CylinderParams cyl_p;
  cyl_p.radius = 3, cyl_p.height = 11, cyl_p.direction = 0, cyl_p.placement = 2;
  set_cylinder_params(cyl_p);
  const Off target = add_group("shell");
  add_cube(target, 0, 20);
  int32_t* out = reinterpret_cast<int32_t*>(1);
  EXPECT_EQ(drain_hole_finish(&out, "Drain hole"), nullptr);
  EXPECT_EQ(out, nullptr);
  ASSERT_NE(drain_hole_begin(at(target)), nullptr);
  ASSERT_EQ(drain_hole_add(4, 2, kDrainHoleSquare, 1, 1, 20, 0, 0, 1), 1);
  ASSERT_EQ(drain_hole_add(4, 2, kDrainHoleRound, 1, 1, 20, 0, 0, 1), 1);
  BoxParams b;
  get_box_params(&b);
  EXPECT_EQ(std::memcmp(&b, &box_p, sizeof b), 0);
  CylinderParams c;
  get_cylinder_params(&c);
  EXPECT_EQ(std::memcmp(&c, &cyl_p, sizeof c), 0);
}

TEST_F(DrainHoles, FailedBooleanKeepsTheTargetAndTheConvertedHoleGroup) {
  // A meshcsg that fails.
  const std::filesystem::path tool = base_ / "program" / "meshcsg";
  std::ofstream(tool) << "#!/bin/sh\nexit 1\n";
  ::chmod(tool.c_str(), 0755);
  const Off target = add_group("shell");
  add_cube(target, 0, 20);
  const std::vector<int32_t> before = faces(target);
  ASSERT_NE(drain_hole_begin(at(target)), nullptr);
  ASSERT_EQ(drain_hole_add(4, 2, kDrainHoleRound, 10, 10, 20, 0, 0, 1), 1);
  int32_t* out = nullptr;
  EXPECT_EQ(drain_hole_finish(&out, "Drain hole"), nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(faces(target), before);
  int32_t* holes = hole_group();
  ASSERT_NE(holes, nullptr);
  EXPECT_EQ(rec_subtype(holes), ICKTXT);
  EXPECT_NE(context_of(holes), nullptr);
}

TEST_F(DrainHoles, RoundHoleThroughTheTopOfAHollowBox) {
#ifndef RV_MESHCSG
  GTEST_SKIP() << "no meshcsg in this build";
#else
  std::filesystem::create_symlink(RV_MESHCSG, base_ / "program" / "meshcsg");
  BoxParams p;
  p.x_length = p.y_length = p.z_length = 20;
  p.placement = 1, p.hollow = 1, p.wall = 2;
  set_box_params(p);
  create_primitive(kPrimitiveBox, 1, 1);
  int32_t* shell = last_primitive_shell();
  ASSERT_NE(shell, nullptr);
  int32_t* group = find_parent_record(shell, model_buffer);
  ASSERT_EQ(rec_subtype(group), ICKTXT);
  const Off target = off(group);
  const double before = volume(at(target));
  EXPECT_NEAR(before, 20 * 20 * 20 - 16 * 16 * 16, 1e-2);
  ASSERT_NE(drain_hole_begin(at(target)), nullptr);
  ASSERT_EQ(drain_hole_add(4, 2, kDrainHoleRound, 0, 0, 10, 0, 0, 1), 1);
  int32_t* result = nullptr;
  int32_t* r = drain_hole_finish(&result, "Drain hole");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, result);
  EXPECT_EQ(r, at(target));
  EXPECT_EQ(hole_group(), nullptr);
  EXPECT_NE(std::strstr(get_record_name(r), "(Drain hole)"), nullptr) << get_record_name(r);
  const double removed = before - volume(r);
  EXPECT_NEAR(removed, 25.1, 25.1 * 0.05);
#endif
}

}  // namespace

}  // namespace transform_drain_holes_test
