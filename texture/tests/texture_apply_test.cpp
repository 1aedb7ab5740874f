// The texture application: frame steps, surface picks, the computation over
// a frame and the acceptance that rebuilds the surfaces and repairs each
// group once, on models opened as File > Open opens them.
#include "texture/texture_apply.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/kept_walks.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/mesh_state.h"
#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tree_walk.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "model/entity_kinds.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/io/object_triangles.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/model_init.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/triangle_topology.h"
#include "texture/projection_areas.h"
#include "texture/surface_textures.h"
#include "texture/texture_records.h"

namespace texture_texture_apply_test {

namespace fs = std::filesystem;

int g_repairs_ok = 1;
bool counting_repair(int32_t*) { return g_repairs_ok != 0; }

class TextureApply : public ModelFileTest {
 protected:
  TextureApply() : ModelFileTest("texture_apply_test", {}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    texture_apply_reset();
    texture_apply_hooks() = TextureApplyHooks{};
    texture_apply_hooks().repair_group = counting_repair;
    g_repairs_ok = 1;
  }
  void TearDown() override {
    texture_apply_reset();
    texture_apply_hooks() = TextureApplyHooks{};
    free_loaded_models();
    ModelFileTest::TearDown();
  }

  // An ASCII STL of the triangles (9 floats each) in the test folder.
  fs::path stl(const std::string& name, const std::vector<std::vector<float>>& tris) {
    const fs::path p = dir_ / name;
    std::ofstream out(p);
    out << "solid t\n";
    for (const auto& t : tris) {
      out << " facet normal 0 0 1\n  outer loop\n";
      for (int c = 0; c < 3; ++c) out << "   vertex " << t[3 * c] << " " << t[3 * c + 1] << " " << t[3 * c + 2] << "\n";
      out << "  endloop\n endfacet\n";
    }
    out << "endsolid t\n";
    return p;
  }
  // closed_sphere(rings, segments) as sphere.stl; *count takes its triangles.
  fs::path sphere_stl(int rings, int segments, std::size_t* count = nullptr) {
    std::vector<std::vector<float>> tris;
    for (const auto& t : closed_sphere(rings, segments)) tris.emplace_back(t.begin(), t.end());
    if (count) *count = tris.size();
    return stl("sphere.stl", tris);
  }
  // A unit square of two triangles at z = 0, shifted by dx.
  fs::path square(const std::string& name, float dx = 0) {
    return stl(name, {{dx, 0, 0, dx + 1, 0, 0, dx + 1, 1, 0}, {dx, 0, 0, dx + 1, 1, 0, dx, 1, 0}});
  }

  static std::vector<int32_t*> surfaces() {
    std::vector<int32_t*> out;
    TexturableSurfaceWalk w;
    for (int32_t* s = first_texturable_surface(model_buffer, &w); s; s = next_texturable_surface(&w))
      if (rec_subtype(s) == ICSURF) out.push_back(s);
    return out;
  }
  // The frame over x0..x1 by y0..y1 (the headless view maps view to world
  // one to one, looking down -z).
  static void frame(float x0, float y0, float x1, float y1) {
    const float f[4][3] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    std::copy(&f[0][0], &f[0][0] + 12, &texture_apply_state().frame[0][0]);
  }
  static void pick(int32_t* surface, int level = kPickSurface) {
    add_texture_pick(surface - model_buffer, 0, level);
    texture_apply_state().pick_level = level;
  }
};

TEST_F(TextureApply, MovesThatCancelLeaveTheFrameAndAScaleActsAboutTheMovedCentre) {
  const float in[4][3] = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
  float out[4][3];
  append_texture_pick(TexturePickType::kMove, 1, 0, -1, 0, 0);
  append_texture_pick(TexturePickType::kMove, 0, 1, -1, 0, 0);
  append_texture_pick(TexturePickType::kMove, -1, -1, -1, 0, 0);
  frame_corners_from_picks(4, in, out);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out[i][k], in[i][k]);
  clear_texture_picks(2);
  append_texture_pick(TexturePickType::kMove, 10, 0, -1, 0, 0);
  append_texture_pick(TexturePickType::kScale, 2, 2, -1, 0, 0);
  frame_corners_from_picks(4, in, out);
  // Centre (1, 1) moved to (11, 1); corners twice as far from it.
  EXPECT_FLOAT_EQ(out[0][0], 9);
  EXPECT_FLOAT_EQ(out[0][1], -1);
  EXPECT_FLOAT_EQ(out[2][0], 13);
  EXPECT_FLOAT_EQ(out[2][1], 3);
}

TEST_F(TextureApply, ClearingTheSurfacePicksKeepsTheSteps) {
  append_texture_pick(TexturePickType::kMove, 1, 0, -1, 0, 0);
  add_texture_pick(0, 0, kPickSurface);
  append_texture_pick(TexturePickType::kRotate, 0.5f, 0, -1, 0, 0);
  EXPECT_EQ(get_active_texture_command(), kTextureCmdApply);
  clear_texture_picks(1);
  ASSERT_EQ(texture_apply_state().picks.size(), 2u);
  EXPECT_EQ(texture_apply_state().picks[0].type, TexturePickType::kMove);
  EXPECT_EQ(texture_apply_state().picks[1].type, TexturePickType::kRotate);
  EXPECT_EQ(texture_apply_state().picked_surface_count, 0);
  clear_texture_picks(0);
  EXPECT_TRUE(texture_apply_state().picks.empty());
}

TEST_F(TextureApply, UndoDropsTheLastStepAndRedoTakesItBackWithThePicksLevel) {
  TextureApplyState& s = texture_apply_state();
  push_texture_step(0, 5, 0);
  s.pick_level = kPickNone;
  add_texture_pick(0, 0, kPickSurface);
  s.pick_level = kPickSurface;
  push_texture_step(2, 0.25f, 0);
  undo_texture_step();
  EXPECT_EQ(s.transform_count, 1);
  undo_texture_step();
  EXPECT_EQ(s.picked_surface_count, 0);
  EXPECT_EQ(s.pick_level, kPickNone);
  redo_texture_step();
  EXPECT_EQ(s.picked_surface_count, 1);
  EXPECT_EQ(s.pick_level, kPickSurface);
  redo_texture_step();
  EXPECT_EQ(s.transform_count, 2);
  redo_texture_step();  // nothing undone: nothing changes
  EXPECT_EQ(s.pick_count, 3u);
  EXPECT_EQ(s.transform_count, 2);
  // A new step after an undo replaces the undone one.
  undo_texture_step();
  push_texture_step(1, 2, 2);
  ASSERT_EQ(s.picks.size(), 3u);
  EXPECT_EQ(s.picks[2].type, TexturePickType::kScale);
  redo_texture_step();
  EXPECT_EQ(s.pick_count, 3u);
}

TEST_F(TextureApply, AnUndoneMoveNoLongerMovesTheFrame) {
  const float in[4][3] = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
  float out[4][3];
  push_texture_step(0, 3, 4);
  undo_texture_step();
  frame_corners_from_picks(4, in, out);
  EXPECT_FLOAT_EQ(out[2][0], 2);
  redo_texture_step();
  frame_corners_from_picks(4, in, out);
  EXPECT_FLOAT_EQ(out[2][0], 5);
  EXPECT_FLOAT_EQ(out[2][1], 6);
}

TEST_F(TextureApply, FrameAlphaStepsStayWithinTheirBounds) {
  TextureApplyState& s = texture_apply_state();
  EXPECT_FLOAT_EQ(s.frame_alpha, 0.6f);
  for (int i = 0; i < 40; ++i) step_texture_frame_alpha(1);
  EXPECT_NEAR(s.frame_alpha, 0.98f, 1e-6);
  for (int i = 0; i < 60; ++i) step_texture_frame_alpha(0);
  EXPECT_NEAR(s.frame_alpha, 0.02f, 1e-6);
  step_texture_frame_alpha(1);
  EXPECT_NEAR(s.frame_alpha, 0.04f, 1e-6);
}

TEST_F(TextureApply, OptionSettersReturnThePreviousValue) {
  EXPECT_EQ(set_texmap_projection(kProjectCylinder), kProjectStraight);
  EXPECT_EQ(get_texmap_projection(), kProjectCylinder);
  EXPECT_EQ(set_texmap_visible_only(0), 1);
  EXPECT_EQ(set_texmap_use_cutoff(0), 1);
  EXPECT_DOUBLE_EQ(set_texmap_cutoff_angle(45), 80.0);
  EXPECT_DOUBLE_EQ(get_texmap_cutoff_angle(), 45.0);
  EXPECT_EQ(set_texmap_tile(1), 0);
  EXPECT_EQ(set_texmap_wrap(0, 360.0), 1);
  double angle = 0;
  EXPECT_EQ(get_texmap_wrap(&angle), 0);
  EXPECT_DOUBLE_EQ(angle, 360.0);
  EXPECT_EQ(get_texmap_wrap(nullptr), 0);
  EXPECT_EQ(set_texmap_keep(1), 2);
  EXPECT_EQ(get_texmap_keep(), 1);
}

TEST_F(TextureApply, APickAtAnotherLevelIsRefusedWhileSurfacesArePicked) {
  add_texture_pick(0, 0, kPickSurface);
  texture_apply_state().pick_level = kPickSurface;
  EXPECT_EQ(pick_texture_surface(1, 1, kPickPart), 0);
  EXPECT_EQ(texture_apply_state().picked_surface_count, 1);
}

TEST_F(TextureApply, WithoutAPickLevelNothingIsComputed) {
  texture_apply_state().pick_level = kPickNone;
  apply_texture_on_surfaces();
  EXPECT_EQ(texture_apply_state().no_results, 1);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(TextureApply, AFrameOverTheWholeSquareGivesOneTexturedSurfaceAndNoRemainder) {
  ASSERT_TRUE(read_into_model(square("sq.stl"), 1));
  ASSERT_EQ(surfaces().size(), 1u);
  frame(-0.5f, -0.5f, 1.5f, 1.5f);
  pick(surfaces()[0]);
  apply_texture_on_surfaces();
  ASSERT_EQ(texture_apply_state().results.size(), 1u);
  EXPECT_EQ(texture_apply_state().results[0].textured.size(), 6u);
  EXPECT_TRUE(texture_apply_state().results[0].untextured.empty());
  EXPECT_EQ(get_active_texture_command(), kTextureCmdAccept);
  ASSERT_EQ(accept_applied_texture(), 1);
  EXPECT_EQ(texture_apply_state().repairs, 1);
  const auto after = surfaces();
  ASSERT_EQ(after.size(), 1u);
  int32_t* list = texture_list_after(after[0], model_buffer, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(entity_texture_box(after[0]), 1);
  EXPECT_EQ(get_active_texture_command(), 0);
}

TEST_F(TextureApply, AFrameOverHalfGivesTwoSurfacesAndTheAreaSpansTheTexturedRange) {
  ASSERT_TRUE(read_into_model(square("sq.stl"), 1));
  // The frame over x -1..0.5: the square's half lies in its right quarter.
  frame(-1.0f, -0.5f, 0.5f, 1.5f);
  pick(surfaces()[0]);
  apply_texture_on_surfaces();
  ASSERT_EQ(texture_apply_state().results.size(), 1u);
  const TextureApplyResult& r = texture_apply_state().results[0];
  ASSERT_FALSE(r.textured.empty());
  ASSERT_FALSE(r.untextured.empty());
  double umin = 1e9, umax = -1e9, vmin = 1e9, vmax = -1e9;
  for (const TexturedVertex& v : r.textured) {
    umin = std::min(umin, v.uv[0]), umax = std::max(umax, v.uv[0]);
    vmin = std::min(vmin, v.uv[1]), vmax = std::max(vmax, v.uv[1]);
  }
  ASSERT_EQ(accept_applied_texture(), 1);
  const auto after = surfaces();
  ASSERT_EQ(after.size(), 2u);
  int textured = 0;
  for (int32_t* s : after) {
    if (entity_texture_box(s) == 0) continue;
    ++textured;
    double ua, ub, va, vb;
    read_texture_area_box(get_texture_record(0, s), &ua, &ub, &va, &vb);
    EXPECT_NEAR(ua, umin, 1e-6);
    EXPECT_NEAR(ub, umax, 1e-6);
    EXPECT_NEAR(va, vmin, 1e-6);
    EXPECT_NEAR(vb, vmax, 1e-6);
  }
  EXPECT_EQ(textured, 1);
}

// Triangles of the surface's shell that carry texture corners.
int textured_triangles(int32_t* surface) {
  MeshContext* ctx = icktxt_context(entity_owner(surface));
  float box[6];
  if (!ctx || !mesh_subobject_bounds(surface, box, box + 3)) return -1;
  TriCell* list = nullptr;
  int err = 0, n = 0;
  ++ctx->visit_stamp;
  tree_collect_set_in_box(ctx->tree, get_record_word34(surface), box, &list, nullptr, &err, ctx);
  for (TriCell* c = list; c; c = c->next) n += c->tri && c->tri->topo && toptri_tex(c->tri->topo) ? 1 : 0;
  trilist_free(&list, ctx);
  return n;
}

// A triangle as the mesh holds it: corners and texture coordinates, then
// the corner colours and the triangle's number (compared across runs only).
using HeldTriangle = std::array<double, 25>;

void hold_triangle(const ObjectTriangle& t, void* user) {
  HeldTriangle h{};
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) h[static_cast<std::size_t>(3 * c + k)] = t.corner[c][k];
    for (int k = 0; k < 2; ++k) h[static_cast<std::size_t>(9 + 2 * c + k)] = t.uv[c][k];
    for (int k = 0; k < 3; ++k) h[static_cast<std::size_t>(15 + 3 * c + k)] = t.rgb[c][k];
  }
  h[24] = t.record && t.record->topo ? t.record->topo->id : -1;
  static_cast<std::vector<HeldTriangle>*>(user)->push_back(h);
}

// The triangle of a result's vertices as the mesh should hold it: corners
// and texture coordinates in floats (no texture: 0).
HeldTriangle result_triangle(const TexturedVertex* v, bool textured) {
  HeldTriangle h{};
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) h[static_cast<std::size_t>(3 * c + k)] = static_cast<float>(v[c].position[k]);
    for (int k = 0; k < 2; ++k)
      h[static_cast<std::size_t>(9 + 2 * c + k)] = textured ? static_cast<float>(v[c].uv[k]) : 0.0;
  }
  return h;
}

TEST_F(TextureApply, BigSurfacesAreBuiltTheSameForAnyThreadCountWithEveryResultTriangleOnce) {
  // 2 x 100 x 100 triangles: both new surfaces span several batches of faces.
  std::vector<std::vector<float>> tris;
  constexpr int kSide = 100;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float x0 = static_cast<float>(x) / kSide, x1 = static_cast<float>(x + 1) / kSide;
      const float y0 = static_cast<float>(y) / kSide, y1 = static_cast<float>(y + 1) / kSide;
      tris.push_back({x0, y0, 0, x1, y0, 0, x1, y1, 0});
      tris.push_back({x0, y0, 0, x1, y1, 0, x0, y1, 0});
    }
  const fs::path file = stl("grid.stl", tris);
  std::vector<HeldTriangle> runs[2];
  for (int run = 0; run < 2; ++run) {
    tbb::global_control cap(tbb::global_control::max_allowed_parallelism, run == 0 ? 1 : 4);
    texture_apply_reset();
    ASSERT_TRUE(read_into_model(file, 1));
    frame(-1.0f, -0.5f, 0.5f, 1.5f);
    pick(surfaces()[0]);
    apply_texture_on_surfaces();
    ASSERT_EQ(texture_apply_state().results.size(), 1u);
    const TextureApplyResult& r = texture_apply_state().results[0];
    EXPECT_GT(r.textured.size() / 3, 8192u);
    EXPECT_GT(r.untextured.size() / 3, 8192u);
    std::vector<HeldTriangle> expected;
    for (std::size_t i = 0; i + 2 < r.textured.size(); i += 3) expected.push_back(result_triangle(&r.textured[i], true));
    for (std::size_t i = 0; i + 2 < r.untextured.size(); i += 3)
      expected.push_back(result_triangle(&r.untextured[i], false));
    ASSERT_EQ(accept_applied_texture(), 1);
    for (int32_t* s : surfaces()) ASSERT_EQ(for_each_object_triangle(s, hold_triangle, &runs[run]), 1);
    std::vector<HeldTriangle> held;
    for (HeldTriangle h : runs[run]) {
      std::fill(h.begin() + 15, h.end(), 0.0);
      held.push_back(h);
    }
    std::sort(held.begin(), held.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);
    free_loaded_models();
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(TextureApply, DeletingATextureTakesTheListAndTheTriangleCornersAway) {
  ASSERT_TRUE(read_into_model(square("sq.stl"), 1));
  EXPECT_EQ(delete_surface_texture(surfaces()[0]), 0);  // no list yet
  frame(-0.5f, -0.5f, 1.5f, 1.5f);
  pick(surfaces()[0]);
  apply_texture_on_surfaces();
  ASSERT_EQ(accept_applied_texture(), 1);
  int32_t* s = surfaces()[0];
  ASSERT_NE(texture_list_after(s, model_buffer, nullptr), nullptr);
  EXPECT_EQ(textured_triangles(s), 2);
  const int32_t total = rec_totlen(model_buffer);
  ASSERT_EQ(delete_surface_texture(s), 1);
  s = surfaces()[0];
  EXPECT_EQ(texture_list_after(s, model_buffer, nullptr), nullptr);
  EXPECT_EQ(get_record_word35(s), -1);
  EXPECT_EQ(textured_triangles(s), 0);
  EXPECT_LT(rec_totlen(model_buffer), total);
  EXPECT_EQ(delete_surface_texture(s), 0);
  EXPECT_EQ(replace_surface_texture_image(s, "other.png"), 0);
}

TEST_F(TextureApply, ReplacingTheImageRenamesTheImageAreaOnly) {
  ASSERT_TRUE(read_into_model(square("sq.stl"), 1));
  frame(-0.5f, -0.5f, 1.5f, 1.5f);
  pick(surfaces()[0]);
  apply_texture_on_surfaces();
  ASSERT_EQ(accept_applied_texture(), 1);
  int32_t* s = surfaces()[0];
  int32_t* area = bounding_image_area(s, model_buffer);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(replace_surface_texture_image(s, "other.png"), 1);
  EXPECT_STREQ(get_texture_long_name(bounding_image_area(s, model_buffer)), "other.png");
}

TEST_F(TextureApply, SurfacesOfTwoGroupsAreRepairedOnceEach) {
  ASSERT_TRUE(read_into_model(square("a.stl"), 1));
  ASSERT_TRUE(read_into_model(square("b.stl", 0.5f), 0));
  const auto s = surfaces();
  ASSERT_EQ(s.size(), 2u);
  frame(-1, -1, 3, 3);
  pick(s[0]);
  pick(s[1]);
  pick(s[1]);  // the same surface twice: computed once
  apply_texture_on_surfaces();
  ASSERT_EQ(texture_apply_state().results.size(), 2u);
  ASSERT_EQ(accept_applied_texture(), 1);
  EXPECT_EQ(texture_apply_state().repairs, 2);
  EXPECT_EQ(surfaces().size(), 2u);
}

TEST_F(TextureApply, AFrameMissingEverySurfaceWarnsAndGivesNoResults) {
  ASSERT_TRUE(read_into_model(square("sq.stl"), 1));
  frame(5, 5, 6, 6);
  pick(surfaces()[0]);
  apply_texture_on_surfaces();
  EXPECT_TRUE(texture_apply_state().results.empty());
  EXPECT_EQ(texture_apply_state().no_results, 1);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Warning: the operation produced no textured triangles."});
  EXPECT_EQ(accept_applied_texture(), 0);
}

TEST_F(TextureApply, AFailedRepairEndsTheAcceptanceWithZero) {
  ASSERT_TRUE(read_into_model(square("sq.stl"), 1));
  frame(-1, -1, 2, 2);
  pick(surfaces()[0]);
  apply_texture_on_surfaces();
  g_repairs_ok = 0;
  EXPECT_EQ(accept_applied_texture(), 0);
  EXPECT_TRUE(texture_apply_state().results.empty());
}

double triangle_area(const TexturedVertex* v) {
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) a[k] = v[1].position[k] - v[0].position[k], b[k] = v[2].position[k] - v[0].position[k];
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

void add_area(const ObjectTriangle& t, void* user) {
  TexturedVertex v[3]{};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) v[c].position[k] = t.corner[c][k];
  *static_cast<double*>(user) += triangle_area(v);
}

TEST_F(TextureApply, WusonFromAboveKeepsItsAreaAndIsRepairedOnce) {
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path file = fs::path(data ? data : "../shared/data") / "assimp" / "wrl" / "Wuson.wrl";
  ASSERT_TRUE(read_into_model(file, 1));
  texture_apply_hooks().repair_group = nullptr;  // the real repair
  float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  double before = 0;
  for (int32_t* s : surfaces()) {
    float b[6];
    ASSERT_TRUE(mesh_subobject_bounds(s, b, b + 3));
    set_record_cached_bbox(s, b);
    for (int k = 0; k < 3; ++k) box[k] = std::min(box[k], b[k]), box[3 + k] = std::max(box[3 + k], b[3 + k]);
    for_each_object_triangle(s, add_area, &before);
  }
  frame(box[0], box[1], box[3], box[4]);
  add_texture_pick(0, 0, kPickPart);
  texture_apply_state().pick_level = kPickPart;
  apply_texture_on_surfaces();
  ASSERT_FALSE(texture_apply_state().results.empty());
  std::size_t triangles = 0;
  double after = 0;
  for (const TextureApplyResult& r : texture_apply_state().results) {
    triangles += (r.textured.size() + r.untextured.size()) / 3;
    for (std::size_t i = 0; i + 2 < r.textured.size(); i += 3) after += triangle_area(&r.textured[i]);
    for (std::size_t i = 0; i + 2 < r.untextured.size(); i += 3) after += triangle_area(&r.untextured[i]);
  }
  EXPECT_GE(triangles, 3732u);
  EXPECT_NEAR(after, before, 1e-6 * before);
  EXPECT_EQ(accept_applied_texture(), 1);
  EXPECT_EQ(texture_apply_state().repairs, 1);
}

fs::path wuson_file() {
  const char* data = std::getenv("RV_TEST_DATA");
  return fs::path(data ? data : "../shared/data") / "assimp" / "wrl" / "Wuson.wrl";
}

// The bytes of the model saved after the file's texture over the upper half
// is accepted with the real repair, from a fresh model library.
// With computed, the bytes of the computed results too (each surface's
// vertices and their source triangles).
std::string accepted_model(const fs::path& file, const fs::path& dir, std::string* computed = nullptr) {
  free_loaded_models();
  texture_apply_reset();
  model_init();
  mesh_state_reset();
  model_block_init();
  file_input_reset();
  modification_stamps_reset([] { return 0x60000000u; });
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (!processfile(file, &result, &short_name, &base_name, &records) ||
      !merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
    return "not read";
  float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  TexturableSurfaceWalk w;
  for (int32_t* s = first_texturable_surface(model_buffer, &w); s; s = next_texturable_surface(&w)) {
    float b[6];
    if (rec_subtype(s) != ICSURF || !mesh_subobject_bounds(s, b, b + 3)) continue;
    set_record_cached_bbox(s, b);
    for (int k = 0; k < 3; ++k) box[k] = std::min(box[k], b[k]), box[3 + k] = std::max(box[3 + k], b[3 + k]);
  }
  const float ymid = (box[1] + box[4]) / 2;
  const float f[4][3] = {{box[0], ymid, 0}, {box[0], box[4], 0}, {box[3], box[4], 0}, {box[3], ymid, 0}};
  std::copy(&f[0][0], &f[0][0] + 12, &texture_apply_state().frame[0][0]);
  add_texture_pick(0, 0, kPickPart);
  texture_apply_state().pick_level = kPickPart;
  apply_texture_on_surfaces();
  if (texture_apply_state().results.empty()) return "no results";
  if (computed) {
    computed->clear();
    for (const TextureApplyResult& r : texture_apply_state().results) {
      for (TexturedVertex v : r.textured) {
        v.source_tag = nullptr;  // an address of the run
        computed->append(reinterpret_cast<const char*>(&v), sizeof v);
      }
      computed->append(reinterpret_cast<const char*>(r.textured_from.data()), r.textured_from.size() * sizeof(uint32_t));
      computed->append(reinterpret_cast<const char*>(r.untextured.data()), r.untextured.size() * sizeof(TexturedVertex));
      computed->append(reinterpret_cast<const char*>(r.untextured_from.data()),
                       r.untextured_from.size() * sizeof(uint32_t));
    }
  }
  if (accept_applied_texture() != 1) return "not accepted";
  const fs::path out = dir / "accepted.mdl";
  if (!output_model_file(nullptr, out, OUT_NATIVE)) return "not saved";
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string wuson_accepted(const fs::path& dir) { return accepted_model(wuson_file(), dir); }

// file accepted the old way (set(false)) and the new (set(true)) at 1 and 8
// threads: the same saved model, of more than least bytes.
void expect_same_model_both_ways(const fs::path& file, const fs::path& dir, const std::function<void(bool)>& set,
                                 std::size_t least) {
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    const tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    set(false);
    const std::string old_way = accepted_model(file, dir);
    set(true);
    const std::string new_way = accepted_model(file, dir);
    ASSERT_GT(old_way.size(), least) << old_way;
    EXPECT_TRUE(old_way == new_way);
  }
}

TEST_F(TextureApply, TheWalkHandedToTheRepairGivesTheSameModel) {
  texture_apply_hooks().repair_group = nullptr;  // the real repair
  // Wuson's tree is walked in runs as a big one is.
  const std::size_t cells = std::exchange(tree_walk_parallel_cells(), std::size_t{256});
  const bool ahead = texture_accept_walks_ahead;
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    const tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    texture_accept_walks_ahead = false;
    const std::string old_way = wuson_accepted(dir_);
    texture_accept_walks_ahead = true;
    const unsigned long long taken = tree_walks_taken();
    const std::string new_way = wuson_accepted(dir_);
    ASSERT_GT(old_way.size(), 100000u) << old_way;
    EXPECT_TRUE(old_way == new_way);
    // One thread walks in place: nothing is handed over.
    EXPECT_EQ(tree_walks_taken() - taken, threads > 1 ? 1u : 0u);
  }
  texture_accept_walks_ahead = ahead;
  tree_walk_parallel_cells() = cells;
  modification_stamps_reset();
}

// The old surface's records marked for their removal, and the surfaces'
// triangles collected in their boxes, on all cores or one way: the same
// saved model, at 1 and 8 threads.
TEST_F(TextureApply, TreeWorkOnAllCoresGivesTheSameAcceptedModel) {
  texture_apply_hooks().repair_group = nullptr;  // the real repair
  // Wuson's tree is walked and its surface removed as a big one is.
  const std::size_t cells = std::exchange(tree_walk_parallel_cells(), std::size_t{256});
  const unsigned split = std::exchange(tree_remove_split_min, 64u);
  const bool marks = tree_remove_marks_apart, boxes = tree_collect_box_apart;
  expect_same_model_both_ways(wuson_file(), dir_, [](bool on) { tree_remove_marks_apart = tree_collect_box_apart = on; },
                              100000u);
  tree_remove_marks_apart = marks, tree_collect_box_apart = boxes;
  tree_remove_split_min = split;
  tree_walk_parallel_cells() = cells;
  modification_stamps_reset();
}

// The vertices live when the group's repair starts.
std::size_t g_vertices_at_repair = 0;
bool vertices_counting_repair(int32_t*) {
  g_vertices_at_repair = mesh_pool_live(POOL_VERTEX);
  return true;
}

// The new triangles' corners on the old triangles' vertices, and one new
// vertex for each new point: the same saved model as with a vertex for every
// corner (Wuson and a sphere, 1 and 8 threads), with far fewer vertices made
// on the sphere, whose triangles share theirs.
TEST_F(TextureApply, CornersOnSharedVerticesGiveTheSameAcceptedModel) {
  const fs::path sphere = sphere_stl(40, 64);
  const bool shares = texture_accept_shares_vertices;
  for (const fs::path& file : {wuson_file(), sphere}) {
    SCOPED_TRACE(file.string());
    std::size_t vertices[2] = {0, 0};
    for (int on : {0, 1}) {
      texture_accept_shares_vertices = on != 0;
      texture_apply_hooks().repair_group = vertices_counting_repair;
      ASSERT_GT(accepted_model(file, dir_).size(), 1000u);
      vertices[on] = g_vertices_at_repair;
    }
    // Wuson's triangles come with vertices of their own.
    if (file == sphere) {
      EXPECT_LT(2 * vertices[1], vertices[0]);
    }
    texture_apply_hooks().repair_group = nullptr;  // the real repair
    expect_same_model_both_ways(file, dir_, [](bool on) { texture_accept_shares_vertices = on; }, 10000u);
  }
  texture_accept_shares_vertices = shares;
  modification_stamps_reset();
}

// The records of the group's triangles whose boxes are not their
// triangles' widened by the point tolerance, when the group's repair starts.
std::size_t g_loose_boxes = 0;
bool loose_box_counting_repair(int32_t* group) {
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group));
  const double tol = point_tolerance;
  g_loose_boxes = static_cast<std::size_t>(tree_each_triangle_parallel(ctx, [tol](TopoTriangle* t) {
    float b[6];
    toptri_box(t, b);
    box_widen(b, tol);
    return std::equal(b, b + 6, t->rec->box) ? 0 : 1;
  }));
  return true;
}

// The new triangles' records boxed as they are added: the boxes they had
// when boxed again once all were added (a sphere whose one surface is
// replaced whole), and the same saved model (Wuson and the sphere, 1 and 8
// threads).
TEST_F(TextureApply, RecordsBoxedAsTheyAreAddedGiveTheSameBoxesAndModel) {
  const fs::path sphere = sphere_stl(64, 128);
  const bool on_add = texture_accept_boxes_on_add;
  for (int on : {0, 1}) {
    texture_accept_boxes_on_add = on != 0;
    texture_apply_hooks().repair_group = loose_box_counting_repair;
    g_loose_boxes = 1;
    ASSERT_GT(accepted_model(sphere, dir_).size(), 1000u);
    EXPECT_EQ(g_loose_boxes, 0u) << on;
  }
  texture_apply_hooks().repair_group = nullptr;  // the real repair
  for (const fs::path& file : {wuson_file(), sphere}) {
    SCOPED_TRACE(file.string());
    expect_same_model_both_ways(file, dir_, [](bool on) { texture_accept_boxes_on_add = on; }, 10000u);
  }
  texture_accept_boxes_on_add = on_add;
  modification_stamps_reset();
}

// The untextured pieces written straight to their places, and the textured
// ones copied out in batches whose pages go back: the same computed results
// and saved model as gathered per chunk and copied whole (Wuson, and a
// sphere of three chunks), at 1 and 8 threads.
TEST_F(TextureApply, PiecesInTheirPlacesAndBatchedCopiesGiveTheSameResultsAndModel) {
  std::size_t triangles = 0;
  const fs::path sphere = sphere_stl(64, 128, &triangles);
  ASSERT_GT(triangles, 2 * kTextureSplitChunk);
  const bool places = texture_compute_places_pieces, releases = texture_compute_releases_read;
  const std::size_t batch = std::exchange(texture_copy_batch(), std::size_t{1000});
  texture_apply_hooks().repair_group = nullptr;  // the real repair
  for (const fs::path& file : {wuson_file(), sphere}) {
    SCOPED_TRACE(file.string());
    for (int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      const tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      std::string old_results, new_results;
      texture_compute_places_pieces = texture_compute_releases_read = false;
      const std::string old_way = accepted_model(file, dir_, &old_results);
      texture_compute_places_pieces = texture_compute_releases_read = true;
      const std::string new_way = accepted_model(file, dir_, &new_results);
      ASSERT_GT(old_way.size(), 10000u) << old_way;
      ASSERT_GT(old_results.size(), 1000u);
      EXPECT_TRUE(old_results == new_results);
      EXPECT_TRUE(old_way == new_way);
    }
  }
  texture_compute_places_pieces = places, texture_compute_releases_read = releases;
  texture_copy_batch() = batch;
  modification_stamps_reset();
}

// The new triangles made and added a few hundred at a time, their cells
// gathered batch by batch: the same saved model as made in one batch
// (Wuson, and a sphere), at 1 and 8 threads.
TEST_F(TextureApply, FacesAddedInSmallBatchesGiveTheSameModelAsInOne) {
  const fs::path sphere = sphere_stl(64, 128);
  const std::size_t batch = texture_face_batch();
  texture_apply_hooks().repair_group = nullptr;  // the real repair
  for (const fs::path& file : {wuson_file(), sphere}) {
    SCOPED_TRACE(file.string());
    expect_same_model_both_ways(
        file, dir_, [](bool small) { texture_face_batch() = small ? 700 : std::size_t{1} << 30; }, 10000u);
  }
  texture_face_batch() = batch;
  modification_stamps_reset();
}

}  // namespace texture_texture_apply_test
