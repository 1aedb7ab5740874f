// Shaded surfaces with logging GL calls: one buffer an object, kept until the
// object changes, the wireframe for a surface that fails, the same buffers
// for any thread count, the Fit All box, closed primitives and a VDA-FS file.
#include "view/surface_display.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "model/ops/tests/model_file_fixture.h"
#include "surfaces/patch_triangulation.h"
#include "triangulate/patchmesh/patchmesh_entry.h"
#include "model/materials.h"
#include "view/gl_materials.h"
#include "view/scene.h"

namespace view_surface_display_test {

namespace {

// What the logging GL calls saw.
struct GlLog {
  int made = 0, deleted = 0, triangle_draws = 0, line_draws = 0;
  std::vector<std::vector<float>> buffers;  // by name - 1
};
GlLog g_log;
std::vector<std::string> g_status;

unsigned log_make(const float* v, std::size_t n) {
  ++g_log.made;
  g_log.buffers.emplace_back(v, v + n);
  return static_cast<unsigned>(g_log.buffers.size());
}
void log_delete(unsigned) { ++g_log.deleted; }
void log_triangles(unsigned name, const float*, int count) {
  ASSERT_NE(name, 0u);
  ASSERT_EQ(static_cast<std::size_t>(count) * kSurfaceVertexFloats, g_log.buffers[name - 1].size());
  ++g_log.triangle_draws;
}
void log_polyline(const float*, int) { ++g_log.line_draws; }

int record_status(const char* text) {
  g_status.emplace_back(text ? text : "");
  return 1;
}

class SurfaceDisplay : public ModelFileTest {
 protected:
  SurfaceDisplay() : ModelFileTest("surface_display_test", {}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    view_panes_reset();
    surface_display_release();
    g_log = GlLog{};
    g_status.clear();
    surface_gl_calls() = SurfaceGlCalls{log_make, log_delete, log_triangles, log_polyline};
  }
  void TearDown() override {
    surface_display_release();
    surface_gl_calls_reset();
    set_patch_triangulation_engine(pmesh::triangulate_patch_region);
    ModelFileTest::TearDown();
  }
  void services(ShellServices& s) override { s.set_status_text = record_status; }

  // A group holding the surfaces, shown; answers the group.
  static int32_t* add_group(const std::vector<Words>& surfaces) {
    Words g = node_list(GROUP, get_header_length_for_subtype(GROUP), surfaces);
    int32_t* group = lastinsert(model_buffer, model_buffer, g.data());
    if (!group) return nullptr;
    entity_set_draw_flags(group, 0, DRAW_VISIBLE | DRAW_SHADED);
    rec_for_each_child(group, [](int32_t* c) {
      entity_set_draw_flags(c, 0, DRAW_VISIBLE | DRAW_SHADED);
      return true;
    });
    return group;
  }
  static int32_t* first_surface() {
    int32_t* found = nullptr;
    for_each_display_surface(nullptr, [&](int32_t* s, int32_t*) {
      if (!found) found = s;
    });
    return found;
  }
  static void draw() { draw_model_surfaces(false, false, nullptr); }
};

// A curved grid of 1 x n patches over x 0..n, y 0..1.
Words curved_grid(int n, float bend = 0.3f) {
  // Four points a patch along a row, neighbours sharing their edge points.
  return bezier_grid(4, 4 * n, [=](int i, int j) {
    const float x = static_cast<float>((j - 1) / 4) + static_cast<float>((j - 1) % 4) / 3.0f;
    const float y = (i - 1) / 3.0f;
    return std::array<float, 3>{x, y, bend * std::sin(x) * (1.0f + y)};
  });
}

TEST_F(SurfaceDisplay, ATwoPatchSurfaceMakesOneBufferDrawnAgainUntilItsStampChanges) {
  ASSERT_NE(add_group({curved_grid(2)}), nullptr);
  int32_t* s = first_surface();
  ASSERT_NE(s, nullptr);
  const int runs = surface_triangulation_runs();
  draw();
  draw();
  EXPECT_EQ(g_log.made, 1);
  EXPECT_EQ(g_log.triangle_draws, 2);
  EXPECT_EQ(surface_triangulation_runs(), runs + 1);
  EXPECT_EQ(surface_display_count(), 1);
  ASSERT_EQ(g_log.buffers.size(), 1u);
  const std::vector<float>& v = g_log.buffers[0];
  ASSERT_GT(v.size(), 0u);
  // Unit normals, parameters within the two patches.
  for (std::size_t k = 0; k < v.size(); k += kSurfaceVertexFloats) {
    EXPECT_NEAR(std::hypot(v[k + 3], v[k + 4], v[k + 5]), 1.0, 1e-4);
    EXPECT_GE(v[k + 6] + v[k + 7], -1e-4);
    EXPECT_LE(std::max(v[k + 6], v[k + 7]), 2.0f + 1e-4f);
  }
  stamp_record_modified(s, 0);
  draw();
  EXPECT_EQ(surface_triangulation_runs(), runs + 2);
  EXPECT_EQ(g_log.made, 2);
  EXPECT_EQ(g_log.deleted, 1);
  // A word changed without a stamp also counts.
  s[rec_headlen(s) + rec_headlen(s + rec_headlen(s)) + 2] = float_word(0.75f);
  draw();
  EXPECT_EQ(surface_triangulation_runs(), runs + 3);
  EXPECT_EQ(g_log.made, 3);
}

TEST_F(SurfaceDisplay, EntriesWhoseRecordsMovedAreDroppedWithoutReadingTheirOldPlace) {
  int32_t* group = add_group({curved_grid(2), curved_grid(2)});
  ASSERT_NE(group, nullptr);
  draw();
  ASSERT_EQ(surface_display_count(), 2);
  // A curve of -0.95 words put in front moves both surfaces: their old
  // places now hold its numbers.
  Words curve(7, 0);
  curve[W_LISTTYPE] = POLYL3;
  curve[W_SUBTYPE] = PDATA;
  curve[W_HEADLEN] = 7;
  curve.insert(curve.end(), 3000, float_word(-0.95f));
  curve[W_DATALEN] = 3000;
  ASSERT_NE(firstinsert(group, model_buffer, curve.data()), nullptr);
  surface_display_forget(rec_child_at(group, 0));
  EXPECT_EQ(surface_display_count(), 0);
}

TEST_F(SurfaceDisplay, AFailedTriangulationDrawsTheWireframeAndNamesTheSurfaceOnce) {
  set_patch_triangulation_engine(nullptr);
  ASSERT_NE(add_group({curved_grid(2)}), nullptr);
  set_record_name(first_surface(), "Wing");
  draw();
  draw();
  EXPECT_EQ(g_log.made, 0);
  EXPECT_EQ(g_log.triangle_draws, 0);
  EXPECT_GT(g_log.line_draws, 4);  // the iso-lines of both patches, each frame
  ASSERT_EQ(g_status.size(), 1u);
  EXPECT_NE(g_status[0].find("Wing"), std::string::npos);
  // Fit All still finds it.
  double lo[3], hi[3];
  ASSERT_TRUE(scene_model_box(lo, hi));
  EXPECT_NEAR(lo[0], 0.0, 1e-4);
  EXPECT_NEAR(hi[0], 2.0, 1e-4);
}

TEST_F(SurfaceDisplay, ATrimmedSurfaceIsShadedWithinItsLoopAndItsTrimCurvesDrawnOver) {
  // The loop (column, row) 0.5..1.5 x 0.25..0.75 of a flat 1 x 2 patch grid.
  Words trim = node_list(INTERSET2, get_header_length_for_subtype(INTERSET2),
                         {loop2d({0.5f, 0.25f, 1.5f, 0.25f, 1.5f, 0.75f, 0.5f, 0.75f, 0.5f, 0.25f})});
  ASSERT_NE(add_group({curved_grid(2, 0.0f), trim}), nullptr);
  int trims = 0;
  for_each_display_surface(nullptr, [&](int32_t*, int32_t* t) { trims += t != nullptr; });
  ASSERT_EQ(trims, 1);
  draw();
  ASSERT_EQ(g_log.made, 1);
  EXPECT_GT(g_log.line_draws, 0);  // the loop over the surface
  double lo[3], hi[3];
  ASSERT_TRUE(scene_model_box(lo, hi));
  EXPECT_NEAR(lo[0], 0.5, 0.02);
  EXPECT_NEAR(hi[0], 1.5, 0.02);
  EXPECT_NEAR(lo[1], 0.25, 0.02);
  EXPECT_NEAR(hi[1], 0.75, 0.02);
  // A change of the trim set alone makes the buffer anew.
  const int runs = surface_triangulation_runs();
  int32_t* set = nullptr;
  for_each_display_surface(nullptr, [&](int32_t*, int32_t* t) { set = t; });
  ASSERT_NE(set, nullptr);
  stamp_record_modified(set, 0);
  draw();
  EXPECT_EQ(surface_triangulation_runs(), runs + 1);
  // Freeing the display of a trim loop frees its surface's buffer.
  ASSERT_EQ(surface_display_count(), 1);
  surface_display_forget(set + rec_headlen(set));
  EXPECT_EQ(surface_display_count(), 0);
  draw();
  EXPECT_EQ(g_log.deleted, 2);
}

TEST_F(SurfaceDisplay, TheDisplayModesDrawFacesLinesOrTheBox) {
  Words trim = node_list(INTERSET2, get_header_length_for_subtype(INTERSET2),
                         {loop2d({0.5f, 0.25f, 1.5f, 0.25f, 1.5f, 0.75f, 0.5f, 0.75f, 0.5f, 0.25f})});
  ASSERT_NE(add_group({curved_grid(2), trim}), nullptr);
  int32_t* s = first_surface();
  draw();  // shaded: the faces and the trim loop over them
  const int trim_lines = g_log.line_draws;
  ASSERT_GT(trim_lines, 0);
  const struct {
    int flags;
    bool box, direction;
    int faces;      // triangle draws
    int least_lines, most_lines;
  } cases[] = {
      {DRAW_VISIBLE | DRAW_SHADED, false, false, 1, trim_lines, trim_lines},
      {DRAW_VISIBLE | DRAW_SHADED, false, true, 1, 3 * trim_lines, 3 * trim_lines},  // an arrow of 2 lines each
      // The iso-lines cut by the loop, and the loop.
      {DRAW_VISIBLE | DRAW_WIREFRAME, false, false, 0, trim_lines + 1, 100000},
      {DRAW_VISIBLE | DRAW_SHADED | DRAW_WIREFRAME, false, false, 1, trim_lines + 1, 100000},
      {DRAW_VISIBLE | DRAW_SHADED, true, false, 0, 12, 12},
  };
  for (const auto& c : cases) {
    entity_set_draw_flags(s, 0, c.flags);
    set_curve_direction_display(c.direction ? 1 : 0);
    g_log.triangle_draws = g_log.line_draws = 0;
    draw_model_surfaces(false, c.box, nullptr);
    EXPECT_EQ(g_log.triangle_draws, c.faces) << c.flags << c.box << c.direction;
    EXPECT_GE(g_log.line_draws, c.least_lines) << c.flags << c.box << c.direction;
    EXPECT_LE(g_log.line_draws, c.most_lines) << c.flags << c.box << c.direction;
  }
  set_curve_direction_display(0);
  EXPECT_EQ(surface_triangulation_runs() > 0, true);
  EXPECT_EQ(g_log.made, 1);  // one buffer through all of them: the flags are no shape
}

TEST_F(SurfaceDisplay, RebuildAllDisplaysFreesEveryBuffer) {
  ASSERT_NE(add_group({curved_grid(1), curved_grid(2, 0.5f)}), nullptr);
  const int runs = surface_triangulation_runs();
  draw();
  ASSERT_EQ(g_log.made, 2);
  ASSERT_EQ(surface_display_count(), 2);
  rebuild_all_displays();
  EXPECT_EQ(surface_display_count(), 0);
  draw();
  EXPECT_EQ(g_log.deleted, 2);
  EXPECT_EQ(g_log.made, 4);
  EXPECT_EQ(surface_triangulation_runs(), runs + 4);
}

TEST_F(SurfaceDisplay, HiddenSurfacesAreLeftOutAndForgotten) {
  ASSERT_NE(add_group({curved_grid(1), curved_grid(2)}), nullptr);
  draw();
  ASSERT_EQ(g_log.triangle_draws, 2);
  entity_set_draw_flags(first_surface(), 0, DRAW_SHADED);
  draw();
  EXPECT_EQ(g_log.triangle_draws, 3);
  EXPECT_EQ(g_log.deleted, 1);
  EXPECT_EQ(surface_display_count(), 1);
}

TEST_F(SurfaceDisplay, TheBuffersAreTheSameForOneAndEightThreads) {
  // Every other one trimmed by a loop inside its first patch.
  std::vector<Words> surfaces;
  for (int k = 0; k < 12; ++k) {
    surfaces.push_back(curved_grid(1 + k % 4, 0.1f * k));
    if (k % 2)
      surfaces.push_back(node_list(INTERSET2, get_header_length_for_subtype(INTERSET2),
                                   {loop2d({0.2f, 0.2f, 0.8f, 0.2f, 0.8f, 0.8f, 0.2f, 0.8f, 0.2f, 0.2f})}));
  }
  ASSERT_NE(add_group(surfaces), nullptr);
  std::vector<std::vector<std::vector<float>>> made;
  for (int threads : {1, 8}) {
    surface_display_release();
    g_log = GlLog{};
    tbb::task_arena(threads).execute([] { draw(); });
    ASSERT_EQ(g_log.made, 12);
    made.push_back(g_log.buffers);
  }
  EXPECT_EQ(made[0], made[1]);
}

TEST_F(SurfaceDisplay, TheFitAllBoxTakesASurface) {
  ASSERT_NE(add_group({curved_grid(3, 0.0f)}), nullptr);
  double lo[3], hi[3];
  ASSERT_TRUE(scene_model_box(lo, hi));
  const double want_lo[3] = {0, 0, 0}, want_hi[3] = {3, 1, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(lo[i], want_lo[i], 1e-4) << i;
    EXPECT_NEAR(hi[i], want_hi[i], 1e-4) << i;
  }
  EXPECT_EQ(scene_has_visible_objects(), 1);
  // Fit Object: the box of one part, or of one surface, alone.
  Words far = bezier_grid(4, 4, [](int i, int j) {
    return std::array<float, 3>{10.0f + (j - 1) / 3.0f, (i - 1) / 3.0f, 5.0f};
  });
  int32_t* part = add_group({far});
  ASSERT_NE(part, nullptr);
  for (int32_t* entity : {part, part + rec_headlen(part)}) {
    for (int i = 0; i < 3; ++i) lo[i] = DBL_MAX, hi[i] = -DBL_MAX;
    ASSERT_TRUE(surface_display_box(entity, lo, hi));
    EXPECT_NEAR(lo[0], 10.0, 1e-4);
    EXPECT_NEAR(hi[0], 11.0, 1e-4);
    EXPECT_NEAR(lo[2], 5.0, 1e-4);
  }
  ASSERT_TRUE(scene_model_box(lo, hi));
  EXPECT_NEAR(lo[0], 0.0, 1e-4);
  EXPECT_NEAR(hi[0], 11.0, 1e-4);
}

// Edges of the triangles by their corners (rounded): a closed buffer has
// every edge twice, once each way.
int open_edges(const std::vector<float>& v) {
  using P = std::tuple<long, long, long>;
  auto key = [&](std::size_t k) {
    return P{std::lround(v[k] * 1e4), std::lround(v[k + 1] * 1e4), std::lround(v[k + 2] * 1e4)};
  };
  std::map<std::pair<P, P>, int> edges;
  for (std::size_t t = 0; t + 3 * kSurfaceVertexFloats <= v.size(); t += 3 * kSurfaceVertexFloats)
    for (std::size_t i = 0; i < 3; ++i) {
      const P a = key(t + i * kSurfaceVertexFloats), b = key(t + ((i + 1) % 3) * kSurfaceVertexFloats);
      if (a == b) continue;
      const auto rev = edges.find({b, a});
      if (rev != edges.end() && rev->second > 0) {
        if (--rev->second == 0) edges.erase(rev);
      } else {
        ++edges[{a, b}];
      }
    }
  int n = 0;
  for (const auto& e : edges) n += e.second;
  return n;
}

// The volume the triangles enclose (divergence theorem).
double enclosed_volume(const std::vector<float>& v) {
  double vol = 0.0;
  for (std::size_t t = 0; t + 3 * kSurfaceVertexFloats <= v.size(); t += 3 * kSurfaceVertexFloats) {
    const float* a = &v[t];
    const float* b = &v[t + kSurfaceVertexFloats];
    const float* c = &v[t + 2 * kSurfaceVertexFloats];
    vol += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
            a[2] * (b[0] * c[1] - b[1] * c[0])) /
           6.0;
  }
  return vol;
}

TEST_F(SurfaceDisplay, APrimitiveGivesAClosedBuffer) {
  const struct {
    const char* file;
    double volume;
  } cases[] = {{"cobj_box", 8.0}, {"cobj_ball", 4.0 / 3.0 * M_PI}};
  for (const auto& c : cases) {
    model_block_init();
    surface_display_release();
    g_log = GlLog{};
    ASSERT_TRUE(read_into_model(std::filesystem::path(RV_PRIMITIVES_DIR) / c.file, 1)) << c.file;
    int shown = 0;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      entity_set_draw_flags(g, 0, DRAW_VISIBLE | DRAW_SHADED);
      rec_for_each_child(g, [&](int32_t* o) {
        if (is_display_surface(o)) entity_set_draw_flags(o, 0, DRAW_VISIBLE | DRAW_SHADED), ++shown;
        return true;
      });
      return true;
    });
    ASSERT_EQ(shown, 1) << c.file;
    draw();
    ASSERT_EQ(g_log.buffers.size(), 1u) << c.file;
    const std::vector<float>& v = g_log.buffers[0];
    EXPECT_EQ(open_edges(v), 0) << c.file;
    // Facing outwards and close to the shape.
    EXPECT_NEAR(enclosed_volume(v), c.volume, 0.03 * c.volume) << c.file;
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_TRUE(std::isfinite(v[k])) << c.file << " " << k;
    // The normals point outwards: away from the centre at the box's and the
    // ball's corners alike.
    int inwards = 0;
    for (std::size_t k = 0; k < v.size(); k += kSurfaceVertexFloats)
      inwards += v[k] * v[k + 3] + v[k + 1] * v[k + 4] + v[k + 2] * v[k + 5] < 0.0f;
    EXPECT_EQ(inwards, 0) << c.file;
  }
}

// A primitive of a transparent material waits for the frame's blended pass;
// outside the pass it is drawn at once.
TEST_F(SurfaceDisplay, ATransparentSurfaceIsDrawnInTheBlendedPass) {
  ASSERT_TRUE(read_into_model(std::filesystem::path(RV_PRIMITIVES_DIR) / "cobj_box", 1));
  double glass[kMaterialFactors] = {0.3, 0.5, 0.9, 0.25, 0.1, 0, 0, 1.6, 0};
  glass[kMatTransparency] = 0.5;
  ASSERT_NE(add_material("glass", 0.2f, 0.4f, 0.8f, glass), nullptr);
  ASSERT_EQ(write_materials_record(), 1);
  clear_material_list();
  ASSERT_EQ(load_materials_from_model(), 1);
  int32_t* box = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    entity_set_draw_flags(g, 0, DRAW_VISIBLE | DRAW_SHADED);
    rec_for_each_child(g, [&](int32_t* o) {
      if (is_display_surface(o)) entity_set_draw_flags(o, 0, DRAW_VISIBLE | DRAW_SHADED), box = o;
      return true;
    });
    return true;
  });
  ASSERT_NE(box, nullptr);
  set_record_material_name(box, "glass");
  ASSERT_STREQ(get_record_material_name(box), "glass");
  begin_transparent_objects();
  draw();
  EXPECT_EQ(g_log.triangle_draws, 0);
  EXPECT_EQ(transparent_objects_waiting(), 1u);
  draw_transparent_objects();
  EXPECT_EQ(g_log.triangle_draws, 1);
  draw();
  EXPECT_EQ(g_log.triangle_draws, 2);
  clear_material_list();
}

// Two planar patches side by side, as a VDA-FS SURF in power form.
void write_two_patch_vda(const std::filesystem::path& p) {
  std::ofstream out(p);
  out << "PLANE    = HEADER / 1\nTWO PATCHES\n";
  out << "S1       = SURF / 2, 1, 0., 1., 2., 0., 1.";
  for (int i = 0; i < 2; ++i) {
    out << ", 2, 2";
    const int x[4] = {i, 1, 0, 0}, y[4] = {0, 0, 1, 0}, z[4] = {0, 0, 0, 0};
    for (const int* axis : {x, y, z})
      for (int k = 0; k < 4; ++k) out << ",\n " << axis[k] << ".";
  }
  out << "\nE        = END\n";
}

TEST_F(SurfaceDisplay, AVdaFileOpensAndGetsItsBuffers) {
  const std::filesystem::path p = dir_ / "plane.vda";
  write_two_patch_vda(p);
  ASSERT_TRUE(read_into_model(p, 1));
  int shown = 0;
  for_each_display_surface(nullptr, [&](int32_t*, int32_t*) { ++shown; });
  ASSERT_EQ(shown, 1);
  draw();
  ASSERT_EQ(g_log.made, 1);
  double lo[3], hi[3];
  ASSERT_TRUE(scene_model_box(lo, hi));
  EXPECT_NEAR(hi[0] - lo[0], 2.0, 1e-3);
  EXPECT_NEAR(hi[1] - lo[1], 1.0, 1e-3);
}

// A grid of rows x cols points of the given row list type over 0..1 x 0..1.
Words grid_of(int32_t row_type, int rows, int cols) {
  std::vector<Words> kids;
  for (int i = 0; i < rows; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < cols; ++j) {
      const float x = j / float(cols - 1), y = i / float(rows - 1);
      xs.insert(xs.end(), {x, y, 0.2f * x * y});
    }
    kids.push_back(point_list(row_type, CONTROL, 12, xs));
  }
  return node_list(SURFACE, get_header_length_for_subtype(SURFACE), kids);
}

TEST_F(SurfaceDisplay, EveryKindOfSurfaceGivesTrianglesOverItsExtent) {
  // A facet set of one square and one triangle (fans of their corners).
  const int32_t fh = get_header_length_for_subtype(FACE);
  Words quad = point_list(POLYG3, FACE, fh, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  Words tri = point_list(POLYG3, FACE, fh, {0, 0, 1, 1, 0, 1, 0, 1, 1});
  Words facets = node_list(POLYHD, get_header_length_for_subtype(POLYHD), {quad, tri});
  const struct {
    const char* name;
    Words surface;
    int least_triangles, most_triangles;
    float x0, x1, y1;  // the surface's extent
  } cases[] = {
      {"facet set", facets, 3, 3, 0.0f, 1.0f, 1.0f},
      // A uniform cubic B-spline starts and ends inside its net: at (P0 + 4 P1 + P2) / 6.
      {"B-spline grid", grid_of(BSP_CTRL3, 5, 6), 2, 100000, 0.2f, 0.8f, 0.75f},
      {"Bezier grid", grid_of(BEZ_CTRL3, 4, 8), 2, 100000, 0.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    const SurfaceTriangles t = surface_display_triangles(c.surface.data(), nullptr, 0.001);
    EXPECT_FALSE(t.failed) << c.name;
    EXPECT_GE(t.triangle_count(), c.least_triangles) << c.name;
    EXPECT_LE(t.triangle_count(), c.most_triangles) << c.name;
    EXPECT_NEAR(t.lo[0], c.x0, 1e-4) << c.name;
    EXPECT_NEAR(t.hi[0], c.x1, 1e-4) << c.name;
    EXPECT_NEAR(t.hi[1], c.y1, 1e-4) << c.name;
  }
}

TEST_F(SurfaceDisplay, DegenerateCornerNormalsFallBackWithoutNaN) {
  // A patch whose first row collapses to one point: zero normals there.
  Words s = bezier_grid(4, 4, [](int i, int j) {
    const float r = (i - 1) / 3.0f;
    return std::array<float, 3>{r * (j - 1) / 3.0f, r, r * r};
  });
  const SurfaceTriangles t = surface_display_triangles(s.data(), nullptr, 0.01);
  ASSERT_FALSE(t.failed);
  for (std::size_t k = 0; k < t.vertices.size(); k += kSurfaceVertexFloats) {
    const double n = std::hypot(t.vertices[k + 3], t.vertices[k + 4], t.vertices[k + 5]);
    ASSERT_TRUE(std::isfinite(n));
    EXPECT_NEAR(n, 1.0, 1e-4);
  }
}

}  // namespace

}  // namespace view_surface_display_test
