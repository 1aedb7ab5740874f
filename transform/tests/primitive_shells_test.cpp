#include "transform/primitive_shells.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "model/io/mesh_model_file.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/model_init.h"
#include "model/triangle_topology.h"
#include "surfaces/patch_triangulation.h"
#include "transform/primitive_params.h"
#include "transform/tests/transform_fixture.h"
#include "transform/user_plane.h"

namespace transform_primitive_shells_test {

namespace {

std::vector<std::string> g_boxes;
int g_undo = 0;
int g_reads = 0;
int g_fail_read = 0;  // the read that fails (0: none)
std::vector<int32_t*> g_added;

int32_t* counting_read(const std::filesystem::path& path) {
  return ++g_reads == g_fail_read ? nullptr : read_model_file_aux(path);
}

class PrimitiveShells : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    model_init();
    g_boxes.clear();
    g_added.clear();
    g_undo = g_reads = g_fail_read = 0;
    shell_services().msg_box_warn = [](const char* text) { return g_boxes.emplace_back(text), 1; };
    set_primitives_dir(RV_PRIMITIVES_DIR);
    PrimitiveServices& s = primitive_services();
    s.record_undo = [] { ++g_undo; };
    s.add_to_model = [](int32_t* rec) { g_added.push_back(rec); };
    s.read_model_file = counting_read;
    primitive_params_reset();
  }
  void TearDown() override {
    free_contexts(model_buffer);
    primitive_services_reset();
    primitive_params_reset();
    set_primitives_dir(nullptr);
    shell_services_reset();
    TransformModelTest::TearDown();
  }
  static std::vector<int32_t> dump() { return {model_buffer, model_buffer + rec_totlen(model_buffer)}; }
  // The box of the points of a record tree.
  static std::array<float, 6> box(int32_t* rec) {
    std::array<float, 6> b{};
    set_bbox_force_recompute(1);
    get_record_bbox3d(rec, b.data(), 0);
    set_bbox_force_recompute(0);
    return b;
  }
};

// Every edge of the facets meets exactly one edge running the other way.
bool closed(const int32_t* rec) {
  using P = std::array<float, 3>;
  std::map<std::pair<P, P>, int> edges;
  rec_for_each_child(rec, [&](const int32_t* f) {
    const int32_t* d = f + rec_headlen(f);
    P v[3];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) v[i][static_cast<std::size_t>(k)] = word_float(d[3 * i + k]);
    for (int i = 0; i < 3; ++i) {
      const P& a = v[i];
      const P& b = v[(i + 1) % 3];
      if (a != b) ++edges[{a, b}];
    }
    return true;
  });
  for (const auto& [e, n] : edges) {
    auto back = edges.find({e.second, e.first});
    if (n != 1 || back == edges.end() || back->second != 1) return false;
  }
  return !edges.empty();
}

}  // namespace

TEST_F(PrimitiveShells, WallTooThickAddsNothing) {
  const std::vector<int32_t> before = dump();
  make_box_shell(10, 10, 2, 0, 0, 0, 1, 1, 1, 0, 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Wall thickness value too big for object dimensions.");
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(g_undo, 1);  // the step comes first
  EXPECT_TRUE(g_added.empty());
}

TEST_F(PrimitiveShells, MissingPrimitivesFolderAddsNothing) {
  set_primitives_dir((std::filesystem::path(::testing::TempDir()) / "no-primitives-here").c_str());
  primitive_services().read_model_file = nullptr;  // the real reader
  const std::vector<int32_t> before = dump();
  make_sphere_shell(10, 0, 0, 0, 1, 0, 0.1, 1, 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Couldn't open primitive file: /primitives/cobj_ball");
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(g_added.empty());
}

TEST_F(PrimitiveShells, InnerShellThatCannotBeReadAddsNothing) {
  g_fail_read = 2;
  const std::vector<int32_t> before = dump();
  make_cylinder_shell(4, 2, 0, 0, 0, 1, 2, 1, 0, 0.5, 0, 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Couldn't open primitive file: /primitives/cobj_cyl");
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(g_added.empty());
}

TEST_F(PrimitiveShells, ConeApexAtThePositionWithPlacementTwo) {
  make_cone_shell(3, 2, 5, 6, 7, 2, 4, 0, 0, 0.1, 0, 0);
  ASSERT_EQ(g_added.size(), 1u);
  int32_t* shell = g_added[0];
  EXPECT_EQ(get_record_word20(shell), 67);
  EXPECT_EQ(rec_subtype(shell), PRIMIT);
  const auto b = box(shell);
  EXPECT_NEAR(b[0], 3, 1e-4);
  EXPECT_NEAR(b[3], 7, 1e-4);
  EXPECT_NEAR(b[2], 7, 1e-4);  // apex at the position, base above it
  EXPECT_NEAR(b[5], 10, 1e-4);
  // The new group is named after the shape and holds the shell.
  int32_t* group = find_parent_record(shell, model_buffer);
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(get_record_name(group), "Cone Shell");
}

TEST_F(PrimitiveShells, DirectionsAndPlacements) {
  struct Case {
    void (*make)();
    std::array<float, 6> box;
    float tolerance = 2e-3f;
  };
  const Case cases[] = {
      // Cylinder along the user plane's normal without a user plane: Z.
      {[] { make_cylinder_shell(4, 1, 0, 0, 0, 1, 3, 0, 0, 0.1, 0, 0); }, {-1, -1, -2, 1, 1, 2}},
      {[] { make_cylinder_shell(4, 1, 0, 0, 0, 0, 0, 0, 0, 0.1, 0, 0); }, {0, -1, -1, 4, 1, 1}},
      {[] { make_box_shell(2, 4, 6, 1, 1, 1, 0, 0, 0.1, 0, 0); }, {1, 1, 1, 3, 5, 7}},
      {[] { make_box_shell(2, 4, 6, 0, 0, 0, 2, 0, 0.1, 0, 0); }, {-2, -4, -6, 0, 0, 0}},
      // The surface's box is measured on its patches, which miss the equator.
      {[] { make_sphere_shell(2, 0, 0, 0, 0, 0, 0.1, 0, 0); }, {-2, -2, 0, 2, 2, 4}, 0.06f},
      {[] { make_plane_shell(4, 6, 0, 0, 1, 0, 0, 0, 0); }, {0, 0, 1, 4, 6, 1}},
      {[] { make_cone_shell(3, 1, 0, 0, 0, 0, 5, 0, 0, 0.1, 0, 0); }, {-1, -1, 0, 1, 1, 3}},
      {[] { make_torus_shell(1, 3, 0, 0, 5, 0, 0, 0, 0, 0.1, 0, 0); }, {-1, -3, 2, 1, 3, 8}},
  };
  ASSERT_FALSE(is_user_plane_defined());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    g_added.clear();
    cases[i].make();
    ASSERT_EQ(g_added.size(), 1u);
    const auto b = box(g_added[0]);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(b[static_cast<std::size_t>(k)], cases[i].box[static_cast<std::size_t>(k)],
                  cases[i].tolerance)
          << k;
  }
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PrimitiveShells, FacetedSphereIsClosedWithTheBallsVolume) {
  make_sphere_shell(10, 0, 0, 0, 1, 0, 0.1, 1, 0);
  ASSERT_TRUE(g_boxes.empty()) << g_boxes[0];
  ASSERT_EQ(g_added.size(), 1u);
  int32_t* shell = g_added[0];
  EXPECT_EQ(get_record_word20(shell), 59);
  EXPECT_EQ(rec_subtype(shell), POLYHD);
  EXPECT_TRUE(closed(shell));
  const double ball = 4.0 / 3.0 * M_PI * 1000.0;
  EXPECT_NEAR(signed_volume(shell), ball, 0.01 * ball);
}

TEST_F(PrimitiveShells, FacetedShellsAreClosedAndFaceOutwards) {
  struct Case {
    void (*make)();
    double volume;
    double tolerance = 0.01;
  };
  const double pi = M_PI;
  const Case cases[] = {
      {[] { make_box_shell(2, 4, 6, 0, 0, 0, 1, 0, 0.1, 1, 0); }, 48},
      {[] { make_cylinder_shell(4, 2, 1, 2, 3, 0, 0, 0, 0, 0.1, 1, 0); }, pi * 4 * 4},
      {[] { make_cone_shell(3, 2, 0, 0, 0, 1, 3, 0, 0, 0.1, 1, 0); }, pi * 4 * 3 / 3},
      {[] { make_torus_shell(2, 6, 0, 0, 0, 1, 1, 0, 0, 0.1, 1, 0); }, 2 * pi * pi * 4 * 4, 0.02},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    g_added.clear();
    cases[i].make();
    ASSERT_EQ(g_added.size(), 1u);
    EXPECT_TRUE(closed(g_added[0]));
    EXPECT_NEAR(signed_volume(g_added[0]), cases[i].volume, cases[i].tolerance * cases[i].volume);
  }
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PrimitiveShells, FailedTriangulationIsToldAndAddsNothing) {
  set_patch_triangulation_engine(nullptr);
  const std::vector<int32_t> before = dump();
  make_sphere_shell(10, 0, 0, 0, 1, 1, 1, 1, 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "The primitive could not be triangulated.");
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(g_added.empty());
  EXPECT_EQ(last_primitive_shell(), nullptr);
}

TEST_F(PrimitiveShells, HollowShellsFaceEachOther) {
  make_sphere_shell(10, 0, 0, 0, 1, 1, 1, 1, 0);
  ASSERT_EQ(g_added.size(), 2u);
  const double outer = signed_volume(g_added[0]), inner = signed_volume(g_added[1]);
  EXPECT_NEAR(outer, 4.0 / 3.0 * M_PI * 1000.0, 42);
  EXPECT_NEAR(inner, -4.0 / 3.0 * M_PI * 729.0, 31);  // reversed
  EXPECT_EQ(get_record_word20(g_added[1]), 59);
  // The inner cone: its apex d3 = t / sin(atan(r / h)) inside the outer
  // apex, its base t inside the outer base.
  g_added.clear();
  make_cone_shell(3, 2, 0, 0, 0, 0, 4, 1, 0, 0.1, 0, 0);
  ASSERT_EQ(g_added.size(), 2u);
  const double d3 = 0.1 / std::sin(std::atan(2.0 / 3.0));
  auto cone = box(g_added[1]);
  EXPECT_NEAR(cone[2], -3 + d3, 1e-4);
  EXPECT_NEAR(cone[5], -0.1, 1e-4);
  cone = box(g_added[0]);
  EXPECT_NEAR(cone[2], -3, 1e-4);
  EXPECT_NEAR(cone[5], 0, 1e-4);
  // The torus's inner shell keeps the centre circle and narrows the tube.
  g_added.clear();
  make_torus_shell(2, 6, 0, 0, 0, 1, 2, 1, 0, 0.5, 0, 0);
  ASSERT_EQ(g_added.size(), 2u);
  const auto b = box(g_added[1]);
  EXPECT_NEAR(b[3], 5.5, 1e-3);
  EXPECT_NEAR(b[5], 1.5, 1e-3);
}

TEST_F(PrimitiveShells, HollowTriangleModelMarksTheInnerShell) {
  make_sphere_shell(10, 0, 0, 0, 1, 1, 1, 1, 1);
  ASSERT_TRUE(g_boxes.empty()) << g_boxes[0];
  ASSERT_EQ(g_added.size(), 2u);
  int32_t* group = find_parent_record(g_added[1], model_buffer);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(rec_subtype(group), ICKTXT);
  int32_t* faces[2] = {g_added[0], g_added[1]};
  for (int32_t* f : faces) EXPECT_EQ(rec_subtype(f), ICSURF);
  // Both faces closed; the inner face's triangles carry the mark, the
  // outer's do not.
  EXPECT_EQ(open_triangles(group), 0);
  const int32_t inner_face = get_record_word34(g_added[1]);
  MeshContext* ctx = context_of(group);
  ASSERT_NE(ctx, nullptr);
  int marked = 0, unmarked_inner = 0, marked_outer = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    const bool mark = (t->status[0] & 4) != 0;
    if (toptri_set_id(t) == inner_face)
      mark ? ++marked : ++unmarked_inner;
    else if (mark)
      ++marked_outer;
    return true;
  });
  EXPECT_GT(marked, 1000);
  EXPECT_EQ(unmarked_inner, 0);
  EXPECT_EQ(marked_outer, 0);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  ASSERT_EQ(mesh_bounds(group, lo, hi), 1);
  EXPECT_NEAR(hi[0], 10, 0.05);
  EXPECT_NEAR(lo[2], -10, 0.05);
}

TEST_F(PrimitiveShells, TriangleModelCylinderStaysInPlace) {
  // The degree the cylinder turns for the merge is turned back.
  make_cylinder_shell(2, 1, 20, 0, 0, 1, 2, 0, 0, 0.1, 1, 1);
  ASSERT_EQ(g_added.size(), 1u);
  int32_t* group = find_parent_record(g_added[0], model_buffer);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(open_triangles(group), 0);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  ASSERT_EQ(mesh_bounds(group, lo, hi), 1);
  EXPECT_NEAR(lo[0], 19, 0.01);
  EXPECT_NEAR(hi[0], 21, 0.01);
  EXPECT_NEAR(lo[1], -1, 0.01);
  EXPECT_NEAR(hi[1], 1, 0.01);
}

TEST_F(PrimitiveShells, OtherTypesBuildNothing) {
  const std::vector<int32_t> before = dump();
  for (int type : {6, -1}) create_primitive(type, 1, 1);
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(g_undo, 0);
}

TEST_F(PrimitiveShells, ShellGoesIntoTheCurrentPart) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  const Off group = find_parent_record(at(cubes[0]), model_buffer) - model_buffer;
  BoxParams saved;
  get_box_params(&saved);
  BoxParams p = saved;
  p.x_length = 4;
  set_box_params(p);
  create_primitive(kPrimitiveBox, 0, 0);
  set_box_params(saved);
  ASSERT_EQ(g_added.size(), 1u);
  EXPECT_EQ(find_parent_record(g_added[0], model_buffer), at(group));
  EXPECT_EQ(get_record_word20(g_added[0]), 64);
  BoxParams now;
  get_box_params(&now);
  EXPECT_EQ(now.x_length, 2.0);
}

}  // namespace transform_primitive_shells_test
