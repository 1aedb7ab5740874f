#include "mesh/repair/smooth_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/repair/chains.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_run.h"
#include "mesh/repair/tests/gap_cube_fixture.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tricolour.h"
#include "surfaces/surfaces_init.h"

namespace mesh_repair_smooth_fill_test {

namespace fs = std::filesystem;

namespace {

using Words = std::vector<int32_t>;

Words point_record(int32_t listtype, const std::vector<float>& values) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + values.size(), 0);
  init_record(w.data(), listtype, PDATA);
  for (std::size_t i = 0; i < values.size(); ++i) rec_data(w.data())[i] = float_word(values[i]);
  w[W_DATALEN] = static_cast<int32_t>(values.size());
  return w;
}

// ---- Records -------------------------------------------------------------------------------

TEST(ToolRecord, RootWordsAsTheToolMakesThem) {
  Words w(120, static_cast<int32_t>(0xABABABAB));
  init_tool_record(w.data(), NODE, ROOT);
  int32_t* r = w.data();
  EXPECT_EQ(rec_datalen(r), 0);
  EXPECT_EQ(rec_listtype(r), NODE);
  EXPECT_EQ(rec_subtype(r), ROOT);
  EXPECT_EQ(rec_headlen(r), 99);
  EXPECT_EQ(r[W_DISPLAY], 1);
  EXPECT_EQ(get_root_current_record(r), r);
  EXPECT_STREQ(get_record_name(r), "");
  EXPECT_EQ(get_root_word22(r), 0);
  EXPECT_EQ(get_root_file_version(r), 510);
  EXPECT_FALSE(root_word26_flag_is_set(r));
  float v[3] = {1, 1, 1};
  get_record_vector23(r, v, 3);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 0.0f);
  Words colour(99, 0);
  init_record(colour.data(), NODE, GROUP);
  set_default_record_colour(colour.data());
  EXPECT_EQ(r[W_COLOUR], colour[W_COLOUR]);
  // The rest of the header is zero-filled; the words behind it are untouched.
  for (int i : {6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 27, 30, 40, 60, 98})
    EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(w[99], static_cast<int32_t>(0xABABABAB));
}

TEST(ToolRecord, OtherKindsAsInitRecord) {
  Words a(99, 7), b(99, 0);
  init_tool_record(a.data(), NODE, GROUP);
  init_record(b.data(), NODE, GROUP);
  EXPECT_EQ(a, b);
}

using StorePoints = PolygonListTest;

TEST_F(StorePoints, PointsInOrderAndTheDataLength) {
  IntersectionPolygon* p = polygon({{1, 2, 3}, {4, 5, 6}, {-7, 8.5f, 0}}, true);
  Words rec(12 + 3 * 4 + 2, -1);
  init_record(rec.data(), POLYL3, PDATA);
  rec[W_DATALEN] = 99;
  plg_store_points(p, rec.data());
  EXPECT_EQ(rec_datalen(rec.data()), 12);
  const float want[] = {1, 2, 3, 4, 5, 6, -7, 8.5f, 0, 1, 2, 3};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(word_float(rec[12 + i]), want[i]) << i;
  EXPECT_EQ(rec[24], -1);

  IntersectionPolygon* empty = polygon({});
  plg_store_points(empty, rec.data());
  EXPECT_EQ(rec_datalen(rec.data()), 0);
}

// ---- Facets to triangles ------------------------------------------------------------------------

class FacetsToTriangles : public MeshTest {
 protected:
  TriCell* list = nullptr;
  void TearDown() override {
    trilist_free(&list, &ctx);
    MeshTest::TearDown();
  }
  std::vector<TopoTriangle*> made() {
    std::vector<TopoTriangle*> out;
    for (TriCell* c = list; c; c = c->next) out.insert(out.begin(), c->tri->topo);
    return out;
  }
};

TEST_F(FacetsToTriangles, EveryFacetOfEveryFacetSet) {
  point_tolerance = 1e-3f;
  const Words record = list_record_words(
      GROUP, {list_record_words(POLYHD, {face_record_words({0, 0, 0, 2, 0, 0, 0, 2, 0}),
                                   face_record_words({0, 0, 1e-11f, 0, 3, 0, 0, 0, 3})}),
              list_record_words(INTERSET3, {point_record(POLYL3, {5, 5, 5, 6, 6, 6})}),
              list_record_words(POLYHD, {face_record_words({1, 1, 1, 1, 1, 1, 2, 2, 2})})});
  float box[6];
  int count = -1, err = 0;
  ASSERT_EQ(facets_to_triangles(&list, box, &count, nullptr, &err, &ctx, record.data(), 0), 1);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(count, 3);
  const std::vector<TopoTriangle*> t = made();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->v[1]->x, 2.0f);
  EXPECT_EQ(t[0]->normal[2], 1.0f);
  EXPECT_TRUE(toptri_bit(t[0], TRI_BIT_NORMAL_VALID));
  EXPECT_TRUE(toptri_bit(t[0], TRI_BIT_LOADED));
  EXPECT_EQ(t[0]->id, 0);
  EXPECT_EQ(t[1]->v[0]->z, 0.0f);  // 1e-11 snapped
  EXPECT_EQ(t[1]->normal[0], 1.0f);
  // Two equal corners: no normal.
  EXPECT_FALSE(toptri_bit(t[2], TRI_BIT_NORMAL_VALID));
  EXPECT_EQ(t[2]->normal[0], 0.0f);
  for (TopoTriangle* x : t) {
    EXPECT_EQ(x->rec->topo, x);
    EXPECT_EQ(x->refs, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(x->v[k]->refs, 1);
  }
  const float q = 1.415f * 1e-3f;
  EXPECT_NEAR(t[0]->rec->box[0], -q, 1e-7);
  EXPECT_NEAR(t[0]->rec->box[3], 2 + q, 1e-6);
  EXPECT_NEAR(box[0], -2 * q, 1e-7);
  EXPECT_NEAR(box[4], 3 + 2 * q, 1e-6);
  EXPECT_NEAR(box[5], 3 + 2 * q, 1e-6);
}

TEST_F(FacetsToTriangles, SwapAndTransform) {
  const Words record = list_record_words(GROUP, {list_record_words(POLYHD, {face_record_words({0, 0, 0, 2, 0, 0, 0, 2, 0})})});
  CoordTransform tr{1, {1, 0, 0}, 1, {2, 2, 2}};
  float box[6];
  int count = 0, err = 0;
  ASSERT_EQ(facets_to_triangles(&list, box, &count, &tr, &err, &ctx, record.data(), 1), 1);
  ASSERT_EQ(count, 1);
  TopoTriangle* t = list->tri->topo;
  // Corners 0 and 2 exchanged, then x 2 - 1 on x.
  EXPECT_EQ(t->v[0]->x, -1.0f);
  EXPECT_EQ(t->v[0]->y, 4.0f);
  EXPECT_EQ(t->v[2]->x, -1.0f);
  EXPECT_EQ(t->v[2]->y, 0.0f);
  EXPECT_EQ(t->v[1]->x, 3.0f);
  EXPECT_EQ(t->normal[2], -1.0f);
}

TEST_F(FacetsToTriangles, NoFacetSetsMakeNothing) {
  const Words record = list_record_words(GROUP, {});
  float box[6];
  int count = 5, err = 0;
  ASSERT_EQ(facets_to_triangles(&list, box, &count, nullptr, &err, &ctx, record.data(), 0), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
}

// ---- Curve length ---------------------------------------------------------------------------------

class CurveLength : public ::testing::Test {
 protected:
  void SetUp() override { surfaces_init(); }
};

TEST_F(CurveLength, ByForm) {
  struct Case {
    const char* what;
    Words curve;
    double length, tol;
  } cases[] = {
      {"3d polyline", point_record(POLYL3, {0, 0, 0, 3, 4, 0, 3, 4, 12}), 17, 1e-6},
      {"2d polygon", point_record(POLYG2, {0, 0, 1, 0, 1, 1, 0, 0}), 2 + std::sqrt(2.0), 1e-6},
      {"one point", point_record(POLYL3, {1, 2, 3}), 0, 0},
      {"no points", point_record(POLYL3, {}), 0, 0},
      // One uniform span: from (P0 + 4 P1 + P2) / 6 to (P1 + 4 P2 + P3) / 6.
      {"b-spline", point_record(BSP_CURV3, {0, 0, 0, 3, 0, 0, 6, 0, 0, 9, 0, 0}), 3, 1e-5},
      {"bezier line", point_record(BEZ_CURV2, {0, 0, 1, 0, 2, 0, 3, 0}), 3, 1e-5},
      // Quarter circle of radius 1 as one cubic segment (k = 0.5523).
      {"bezier arc", point_record(BEZ_CURV3, {1, 0, 0, 1, 0.5523f, 0, 0.5523f, 1, 0, 0, 1, 0}),
       M_PI / 2, 1e-3},
      // Fewer than 4 control points: the points as they stand.
      {"short b-spline", point_record(BSP_CURV3, {0, 0, 0, 1, 1, 0}), std::sqrt(2.0), 1e-6},
  };
  for (const Case& c : cases) EXPECT_NEAR(curve_length(c.curve.data()), c.length, c.tol) << c.what;
  EXPECT_EQ(curve_length(list_record_words(INTERSET3, {}).data()), 0.0);
  EXPECT_EQ(curve_length(nullptr), 0.0);
}

// ---- The fitter's start -----------------------------------------------------------------------

class SpawnFitter : public ::testing::Test {
 protected:
  ScratchDir dir{"smooth_fill_spawn"};
  fs::path log;

  void SetUp() override {
    smooth_fill_state_reset();
    ASSERT_FALSE(dir.path().empty());
    log = dir / "args.log";
  }
  void TearDown() override { smooth_fill_state_reset(); }

  // A stand-in for the fitter that logs its arguments one a line and exits
  // with the code.
  void stand_in(const std::string& name, int code) {
    const fs::path p = dir / name;
    std::ofstream s(p);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" << log.string()
      << "'; done\nexit " << code << "\n";
    s.close();
    fs::permissions(p, fs::perms::owner_all);
  }
  std::vector<std::string> logged() {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(SpawnFitter, ArgumentsArriveIntact) {
  stand_in("patchfit", 0);
  smooth_fill_state().program_folder = dir.path();
  const std::vector<std::string> args = {"patchfit", "-c", "/tmp/my curves.vda", "", "$HOME",
                                         "a;b|c", "'q'", "-sd", "12.500000"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(spawn_fitter("patchfit", args), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<std::string> want = {"[-c]",    "[/tmp/my curves.vda]", "[]",   "[$HOME]",
                                         "[a;b|c]", "['q']",                "[-sd]", "[12.500000]"};
  EXPECT_EQ(logged(), want);
}

TEST_F(SpawnFitter, FailuresSaySpawnError) {
  stand_in("patchfit", 3);
  struct Case {
    const char* what;
    fs::path folder;
    const char* program;
  } cases[] = {
      {"exit code 3", dir.path(), "patchfit"},
      {"no such program", dir.path(), "nofit"},
      {"no program folder", fs::path{}, "patchfit"},
      {"relative folder", fs::path{"tools"}, "patchfit"},
  };
  for (const Case& c : cases) {
    smooth_fill_state().program_folder = c.folder;
    testing::internal::CaptureStderr();
    EXPECT_EQ(spawn_fitter(c.program, {c.program, "-x"}), 0) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Spawn error\n") << c.what;
  }
  EXPECT_EQ(logged(), std::vector<std::string>{"[-x]"});
}

TEST(ProgramFolder, TheExecutable) {
  fs::path p;
  ASSERT_EQ(get_program_folder(&p), 1);
  EXPECT_TRUE(p.is_absolute());
  EXPECT_EQ(p.filename(), fs::read_symlink("/proc/self/exe").filename());
}

// ---- The stage ----------------------------------------------------------------------------------

// A cube with its first triangle missing, linked, its one gap traced, and
// the run records of meshmend around the fixture's context.
class SmoothFillStage : public GapCubeTest {
 protected:
  std::vector<int> percents;
  std::vector<std::string> labels;

  static SmoothFillStage* self;

  void SetUp() override {
    TopologyTest::SetUp();
    surfaces_init();
    repair_options_reset();
    meshmend_run_reset();
    set_gap_surface_fitter(nullptr);
    self = this;
    ShellServices s = shell_services_headless();
    s.progress_set_percent = [](int p) { self->percents.push_back(p); };
    s.file_progress_set_label = [](const char* t) { self->labels.push_back(t); };
    shell_services_install(s);

    ASSERT_NO_FATAL_FAILURE(open_gap_cube(1, 0));
    ASSERT_EQ(topo.gaps->polygon->count, 4);
    repair_options().smooth_accuracy = 0.01;
  }
  void TearDown() override {
    free_gap_cube();
    set_gap_surface_fitter(nullptr);
    repair_options_reset();
    progress_stop_flag = 0;
    TopologyTest::TearDown();
  }
};
SmoothFillStage* SmoothFillStage::self = nullptr;

struct FitterCall {
  int calls = 0;
  float accuracy = 0;
  Words model;  // the temporary model as the fitter found it
  int32_t curve_offset = -1;
  bool add_facets = false;
};
FitterCall g_call;

int32_t* recording_fitter(RecordBuffer* m, int32_t* curve, float accuracy) {
  ++g_call.calls;
  g_call.accuracy = accuracy;
  g_call.model.assign(m->root, m->root + rec_totlen(m->root));
  g_call.curve_offset = static_cast<int32_t>(curve - m->root);
  if (!g_call.add_facets) return nullptr;
  // The missing triangle and a degenerate one as a facet set of the group.
  const Words set = list_record_words(POLYHD, {face_record_words({0, 0, 0, 1, 1, 0, 1, 0, 0}),
                                         face_record_words({0, 0, 0, 0, 0, 0, 1, 0, 0})});
  if (!ensure_buffer_capacity(m, set.size())) return nullptr;
  return lastinsert(rec_data(m->root), m->root, set.data());
}

TEST_F(SmoothFillStage, WithoutFitterTheGapStaysOpen) {
  int err = 0;
  EXPECT_EQ(meshmend_smooth_fill(&err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(fill.smooth_accuracy, 0.01);
  EXPECT_EQ(ctx.tri_count, 11u);
  EXPECT_EQ(topo.gap_count, 1);
  EXPECT_EQ(plg_list_count(topo.gaps), 1);
  EXPECT_EQ(topo.floating_count, 0);
  EXPECT_EQ(percents, (std::vector<int>{32, 33}));
  EXPECT_EQ(labels, (std::vector<std::string>{"Filling gaps...", "Filling gaps..."}));
}

TEST_F(SmoothFillStage, GapsBelowTheAreaShareAreSkipped) {
  // The gap's projected area is 0.5 of a model area of 5.5.
  struct Case {
    double y;
    int calls;
  } cases[] = {{0, 1}, {9, 1}, {9.1, 0}, {100, 0}};
  set_gap_surface_fitter(recording_fitter);
  for (const Case& c : cases) {
    if (!topo.gaps) {
      int err = 0;
      ++ctx.visit_stamp;
      ASSERT_EQ(tree_visit_intersections(ctx.tree, nullptr, &topo.gaps, &topo.gap_count, &err,
                                         nullptr, &ctx),
                1);
    }
    g_call = FitterCall{};
    repair_options().smooth_min_area = c.y;
    int err = 0;
    EXPECT_EQ(meshmend_smooth_fill(&err, &ctx), 1) << c.y;
    EXPECT_EQ(g_call.calls, c.calls) << c.y;
    EXPECT_EQ(topo.gap_count, 1) << c.y;
  }
}

TEST_F(SmoothFillStage, TheFitterGetsTheBorderInATemporaryModel) {
  set_gap_surface_fitter(recording_fitter);
  g_call = FitterCall{};
  const IntersectionPolygon* gap = topo.gaps->polygon;
  std::vector<float> border;
  for (int i = 0; i < gap->count; ++i)
    for (int k = 0; k < 3; ++k) border.push_back(gap->points[i].pos[k]);
  int err = 0;
  ASSERT_EQ(meshmend_smooth_fill(&err, &ctx), 1);
  ASSERT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.accuracy, 0.01f);
  int32_t* root = g_call.model.data();
  EXPECT_EQ(rec_subtype(root), ROOT);
  EXPECT_EQ(get_root_file_version(root), 510);
  ASSERT_EQ(count_child_records(root), 1);
  int32_t* group = rec_data(root);
  EXPECT_EQ(rec_listtype(group), NODE);
  EXPECT_EQ(rec_subtype(group), GROUP);
  ASSERT_EQ(count_child_records(group), 1);
  int32_t* set = rec_data(group);
  EXPECT_EQ(rec_listtype(set), NODE);
  EXPECT_EQ(rec_subtype(set), INTERSET3);
  ASSERT_EQ(count_child_records(set), 1);
  int32_t* poly = rec_data(set);
  EXPECT_EQ(poly - root, g_call.curve_offset);
  EXPECT_EQ(rec_listtype(poly), POLYL3);
  EXPECT_EQ(rec_subtype(poly), PDATA);
  ASSERT_EQ(rec_datalen(poly), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(word_float(rec_data(poly)[i]), border[i]) << i;
  EXPECT_EQ(ctx.tri_count, 11u);
}

TEST_F(SmoothFillStage, TheSurfaceTrianglesGoIntoTheTreeButNotDegenerateOnes) {
  set_gap_surface_fitter(recording_fitter);
  g_call = FitterCall{};
  g_call.add_facets = true;
  int err = 0;
  ASSERT_EQ(meshmend_smooth_fill(&err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ctx.tri_count, 12u);
  int with_id = 0;
  for (TopoTriangle* t : tris()) {
    const float* a = vertex_point(t->v[0]);
    const float* b = vertex_point(t->v[1]);
    const float* c = vertex_point(t->v[2]);
    EXPECT_FALSE(points_equal_tol(a, b, 3) || points_equal_tol(b, c, 3) ||
                 points_equal_tol(c, a, 3));
    if (t->id > 11) ++with_id;
  }
  EXPECT_EQ(with_id, 1);
}

TEST_F(SmoothFillStage, StopEndsTheStage) {
  set_gap_surface_fitter(recording_fitter);
  g_call = FitterCall{};
  g_call.add_facets = true;
  progress_stop_flag = 1;
  int err = 0;
  EXPECT_EQ(meshmend_smooth_fill(&err, &ctx), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ctx.tri_count, 11u);
}

TEST_F(SmoothFillStage, AnotherContextIsRefused) {
  MeshContext other{};
  int err = 0;
  EXPECT_EQ(meshmend_smooth_fill(&err, &other), 0);
  EXPECT_EQ(topo.gap_count, 1);
}

}  // namespace

namespace {

// ---- Triangulation of the fitted surfaces ---------------------------------------------------------

TEST(TriangulateFittedSurfaces, FacetSetsCopiedSurfacesTriedEachCounted) {
  surfaces_init();
  shell_services_reset();
  const Words facets = list_record_words(POLYHD, {face_record_words({0, 0, 0, 1, 0, 0, 0, 1, 0})});
  const Words surface = list_record_words(SURFACE, {point_record(POLYL3, {0, 0, 0, 1, 0, 0})});
  const Words object = list_record_words(
      GROUP, {list_record_words(INTERSET3, {point_record(POLYL3, {0, 0, 0, 1, 1, 1})}), surface,
              list_record_words(INTERSET2, {}), facets, surface});
  RecordBuffer out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(triangulate_fitted_surfaces(0.01, 0.0, object.data(), &out), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ERROR: triangulation failed on surface no 1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("ERROR: triangulation failed on surface no 3\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("surface no 2"), std::string::npos) << err;
  ASSERT_NE(out.root, nullptr);
  EXPECT_EQ(rec_subtype(out.root), GROUP);
  ASSERT_EQ(count_child_records(out.root), 1);
  EXPECT_EQ(Words(rec_data(out.root), rec_end(out.root)), facets);
  free_record_buffer(&out);

  RecordBuffer none;
  testing::internal::CaptureStderr();
  EXPECT_EQ(triangulate_fitted_surfaces(0.01, 0.0, point_record(POLYL3, {}).data(), &none), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(none.root, nullptr);
}

}  // namespace

}  // namespace mesh_repair_smooth_fill_test
