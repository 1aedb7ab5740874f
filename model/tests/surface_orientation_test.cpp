#include "model/surface_orientation.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/bezier_basis.h"
#include "surfaces/bspline_basis.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/triangle_topology.h"
#include "surfaces/patch_triangulation.h"
#include "surfaces/surfaces_init.h"
#include "triangulate/patchmesh/patchmesh_entry.h"

namespace model_surface_orientation_test {

namespace {

using Words = std::vector<int32_t>;
using Vec = std::array<float, 3>;

std::vector<std::string> g_boxes;
int keep_box(const char* text) {
  g_boxes.emplace_back(text);
  return 1;
}

Words header(int32_t listtype, int32_t subtype) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), listtype, subtype);
  return w;
}

void append(Words& list, const Words& child) {
  list.insert(list.end(), child.begin(), child.end());
  list[W_DATALEN] += static_cast<int32_t>(child.size());
}

Words points(int32_t listtype, int32_t subtype, const std::vector<float>& xs) {
  Words w = header(listtype, subtype);
  for (float x : xs) w.push_back(float_word(x));
  w[W_DATALEN] = static_cast<int32_t>(xs.size());
  return w;
}

// A flat Bezier surface of rows x cols control points (patches rows / 4 by
// cols / 4): point j of row i at o + j / (cols - 1) du + i / (rows - 1) dv.
Words flat_surface(Vec o, Vec du, Vec dv, int rows = 4, int cols = 4) {
  Words s = header(NODE, SURFACE);
  for (int i = 0; i < rows; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < cols; ++j)
      for (int k = 0; k < 3; ++k)
        xs.push_back(o[k] + du[k] * static_cast<float>(j) / static_cast<float>(cols - 1) +
                     dv[k] * static_cast<float>(i) / static_cast<float>(rows - 1));
    append(s, points(BEZ_CTRL3, CONTROL, xs));
  }
  return s;
}

// The six sides of the unit cube, (du x dv) pointing out of it.
std::vector<Words> cube_sides() {
  return {flat_surface({0, 0, 0}, {0, 1, 0}, {1, 0, 0}),   // z = 0, -z
          flat_surface({0, 0, 1}, {1, 0, 0}, {0, 1, 0}),   // z = 1, +z
          flat_surface({0, 0, 0}, {1, 0, 0}, {0, 0, 1}),   // y = 0, -y
          flat_surface({0, 1, 0}, {0, 0, 1}, {1, 0, 0}),   // y = 1, +y
          flat_surface({0, 0, 0}, {0, 0, 1}, {0, 1, 0}),   // x = 0, -x
          flat_surface({1, 0, 0}, {0, 1, 0}, {0, 0, 1})};  // x = 1, +x
}

int32_t* add_group() { return lastinsert(nullptr, model_buffer, header(NODE, GROUP).data()); }

// The data words of every point list in the tree, in order: what turning
// over changes, without the stamps of the headers.
std::vector<int32_t> point_words(const int32_t* tree) {
  std::vector<int32_t> out;
  if (rec_listtype(tree) == NODE) {
    rec_for_each_child(tree, [&](const int32_t* c) {
      const std::vector<int32_t> w = point_words(c);
      out.insert(out.end(), w.begin(), w.end());
      out.push_back(-1);
      return true;
    });
    return out;
  }
  return std::vector<int32_t>(tree + rec_headlen(tree), rec_end(tree));
}

class SurfaceOrientation : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
    surfaces_init();
    set_patch_triangulation_engine(pmesh::triangulate_patch_region);
    ::setenv("RV_MSGDIR", RV_MSG_DIR, 1);
    ASSERT_EQ(open_msg_catalogue(nullptr), 1);
    g_boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_warn = keep_box;
    s.msg_box_ok = keep_box;
    shell_services_install(s);
  }
  void TearDown() override {
    shell_services_reset();
    msg_catalogue_reset();
    msgout_reset();
    set_patch_triangulation_engine(nullptr);
    core_hooks_reset();
    bezier_basis_tables_reset();
    bspline_basis_tables_reset();
    core_memory_reset();
  }

  // A GROUP of the cube's sides; side `inward` (0-5, or -1) turned in.
  static int32_t* cube_group(int inward = -1) {
    int32_t* g = add_group();
    std::vector<Words> sides = cube_sides();
    for (std::size_t i = 0; i < sides.size(); ++i) {
      int32_t* s = lastinsert(g, model_buffer, sides[i].data());
      if (static_cast<int>(i) == inward) {
        EXPECT_EQ(flip_surface_normals(s, model_buffer), s);
      }
    }
    return model_buffer + (g - model_buffer);
  }
};

}  // namespace

TEST_F(SurfaceOrientation, FlipTwiceRestoresSurfaceAndTrims) {
  int32_t* g = add_group();
  // Two patches along the rows: 4 rows of 7 points become 7 rows of 4.
  lastinsert(g, model_buffer, flat_surface({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 4, 7).data());
  Words trims = header(NODE, INTERSET2);
  append(trims, points(POLYG2, PDATA, {0.1f, 0.2f, 1.5f, 0.2f, 1.5f, 0.9f}));
  lastinsert(g, model_buffer, trims.data());
  Words texture = header(NODE, TEXTURE_SPACE);
  append(texture, points(POLYG2, PDATA, {0, 0, 2, 0, 2, 1, 0, 1}));
  lastinsert(g, model_buffer, texture.data());
  g = get_nth_child(model_buffer, 1);
  int32_t* s = get_nth_child(g, 1);
  set_surface_word22_flag(s, 1);
  const std::vector<int32_t> before = point_words(g);

  ASSERT_EQ(flip_surface_normals(s, model_buffer), s);
  EXPECT_EQ(count_child_records(s), 7);
  EXPECT_EQ(get_point3d_count(get_nth_child(s, 1)), 4);
  float p[3], q[3];
  copy_point3d(p, get_surface_control_point(s, 5, 2));  // was point 5 of row 2
  EXPECT_FLOAT_EQ(p[0], 2 * 4 / 6.0f);
  EXPECT_FLOAT_EQ(p[1], 1 / 3.0f);
  EXPECT_TRUE(surface_word22_flag_is_set(s));
  int32_t* loop = get_nth_child(get_nth_child(g, 2), 1);
  copy_point2d(q, get_point2d(loop, 2));
  EXPECT_FLOAT_EQ(q[0], 0.2f);
  EXPECT_FLOAT_EQ(q[1], 1.5f);

  ASSERT_EQ(flip_surface_normals(s, model_buffer), s);
  EXPECT_EQ(point_words(get_nth_child(model_buffer, 1)), before);
  EXPECT_TRUE(surface_word22_flag_is_set(s));
}

TEST_F(SurfaceOrientation, GroupsFacetSetsAndWrongRecords) {
  int32_t* g = add_group();
  Words facets = header(NODE, POLYHD);
  append(facets, points(POLYG3, FACE, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
  lastinsert(g, model_buffer, facets.data());
  lastinsert(g, model_buffer, flat_surface({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, 4, 4).data());
  lastinsert(g, model_buffer, points(POLYL3, PDATA, {0, 0, 0, 5, 5, 5}).data());
  g = get_nth_child(model_buffer, 1);
  // A group: every surface-like child turned; the answer is its parent.
  EXPECT_EQ(flip_surface_normals(g, model_buffer), model_buffer);
  const int32_t* face = get_nth_child(get_nth_child(g, 1), 1);
  EXPECT_EQ(point_words(face), point_words(points(POLYG3, FACE, {0, 1, 0, 1, 0, 0, 0, 0, 0}).data()));
  float p[3];
  copy_point3d(p, get_surface_control_point(get_nth_child(g, 2), 1, 4));
  EXPECT_FLOAT_EQ(p[1], 2.0f);
  // A curve cannot be turned over.
  EXPECT_EQ(flip_surface_normals(get_nth_child(g, 3), model_buffer), nullptr);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_NE(g_boxes.back().find("Select a surface"), std::string::npos);
}

TEST_F(SurfaceOrientation, OutwardBoxStaysAndAnInwardSideTurns) {
  cube_group();
  const std::vector<int32_t> outward = point_words(model_buffer);
  int32_t* root = model_buffer;
  EXPECT_EQ(auto_orient_surfaces(root), model_buffer);
  EXPECT_EQ(point_words(model_buffer), outward);
  for (int inward = 0; inward < 6; ++inward) {
    core_memory_reset();
    model_block_init();
    cube_group(inward);
    ASSERT_NE(point_words(model_buffer), outward);
    auto_orient_surfaces(model_buffer);
    EXPECT_EQ(point_words(model_buffer), outward) << "side " << inward;
  }
}

// B-spline surfaces are triangulated in Bezier form.
TEST_F(SurfaceOrientation, BsplineSideTurnsLikeTheOthers) {
  std::vector<Words> sides = cube_sides();
  Words& bottom = sides[0];
  rec_for_each_child(bottom.data(), [](int32_t* row) {
    row[W_LISTTYPE] = BSP_CTRL3;
    return true;
  });
  int32_t* g = add_group();
  for (const Words& s : sides) {
    g = get_nth_child(model_buffer, 1);
    lastinsert(g, model_buffer, s.data());
  }
  const std::vector<int32_t> outward = point_words(model_buffer);
  auto_orient_surfaces(model_buffer);
  EXPECT_EQ(point_words(model_buffer), outward);
  g = get_nth_child(model_buffer, 1);
  flip_surface_normals(get_nth_child(g, 1), model_buffer);
  ASSERT_NE(point_words(model_buffer), outward);
  auto_orient_surfaces(model_buffer);
  EXPECT_EQ(point_words(model_buffer), outward);
}

TEST_F(SurfaceOrientation, HiddenSurfacesAreNeitherTestedNorCounted) {
  int32_t* g = cube_group(2);
  entity_set_draw_flags(get_nth_child(g, 3), 0, DRAW_SHADED);  // the turned side, hidden
  // A hidden sheet above the box that the top's ray would cross.
  lastinsert(g, model_buffer, flat_surface({-1, -1, 2}, {3, 0, 0}, {0, 3, 0}).data());
  g = get_nth_child(model_buffer, 1);
  entity_set_draw_flags(get_nth_child(g, 7), 0, DRAW_SHADED);
  const std::vector<int32_t> before = point_words(model_buffer);
  auto_orient_surfaces(model_buffer);
  EXPECT_EQ(point_words(model_buffer), before);
}

// The normals' z of a triangle model's triangles by set number, in set order.
std::vector<std::vector<float>> normal_z_by_set(const int32_t* group) {
  std::vector<std::vector<float>> out(2);
  MeshContext* ctx = icktxt_context(group);
  if (!ctx || !ctx->tree) return out;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  for (TriCell* c = list; c; c = c->next) {
    const int32_t set = toptri_set_id(c->tri->topo);
    if (set >= 0 && set < 2) out[static_cast<std::size_t>(set)].push_back(c->tri->topo->normal[2]);
  }
  trilist_free(&list, ctx);
  return out;
}

TEST_F(SurfaceOrientation, TriangleModelsAndTheirShellsGoToTheMeshFlips) {
  int32_t* g = add_group();
  for (float z : {0.0f, 5.0f}) {
    Words set = header(NODE, POLYHD);
    set_record_word20(set.data(), 1);
    append(set, points(POLYG3, FACE, {0, 0, z, 1, 0, z, 1, 1, z}));
    append(set, points(POLYG3, FACE, {0, 0, z, 1, 1, z, 0, 1, z}));
    g = get_nth_child(model_buffer, 1);
    lastinsert(g, model_buffer, set.data());
  }
  g = get_nth_child(model_buffer, 1);
  ASSERT_EQ(ensure_icktxt(g + rec_headlen(g), g, ICKTXT_OBJECT_COLOUR, 0), 1);
  g = get_nth_child(model_buffer, 1);
  ASSERT_TRUE(is_mesh_object(g));
  using Z = std::vector<std::vector<float>>;
  EXPECT_EQ(normal_z_by_set(g), (Z{{1, 1}, {1, 1}}));
  int32_t* shell = get_nth_child(g, 2);
  ASSERT_TRUE(is_mesh_subobject(shell));
  EXPECT_EQ(flip_surface_normals(shell, model_buffer), shell);
  EXPECT_EQ(normal_z_by_set(g), (Z{{1, 1}, {-1, -1}}));
  EXPECT_EQ(flip_surface_normals(g, model_buffer), g);
  EXPECT_EQ(normal_z_by_set(g), (Z{{-1, -1}, {1, 1}}));
  release_group_mesh_topology(g);
  // Without a mesh context the flip fails quietly.
  EXPECT_EQ(flip_surface_normals(g, model_buffer), nullptr);
  EXPECT_TRUE(g_boxes.empty());
}

}  // namespace model_surface_orientation_test
