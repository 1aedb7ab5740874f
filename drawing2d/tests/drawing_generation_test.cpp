#include "drawing2d/sheet/drawing_generation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/view_layout.h"
#include "drawing2d/tests/record_words.h"
#include "mesh/errors.h"
#include "mesh/mesh_context.h"
#include "mesh/repair/meshpart_entry.h"
#include "mesh/tolerance.h"
#include "mesh/tritri.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "surfaces/surface_triangulation.h"
#include "util/getopt.h"
#include "view/display_values.h"

namespace drawing2d_drawing_generation_test {

namespace fs = std::filesystem;
using Words = std::vector<int32_t>;

namespace {

using drawing2d_test_records::header;
using drawing2d_test_records::node;
using drawing2d_test_records::points;




// A triangle model whose box is 100 x 40 x 20.
Words box_model() {
  return node(GROUP, {node(POLYHD, {points(POLYG3, FACE, {0, 0, 0, 100, 0, 0, 0, 40, 20})})});
}

// What the recording fake of the separation saw.
struct Call {
  int view = 0;
  std::vector<double> normal;
  float tolerance = 0.0f;
  float distance = 0.0f;
  double section_tolerance = 0.0;
};
struct Recorder {
  std::vector<std::string> args;
  std::string env;
  float run_tolerance = 0.0f;
  std::vector<Call> calls;
  int releases = 0;
  int fail_call = -1;  // the call (0-based) that fails
  int stop_call = -1;  // the call at which the user stops
  bool start_fails = false;
} g_rec;

MeshContext* g_fake_context = reinterpret_cast<MeshContext*>(&g_rec);

MeshContext* fake_run(int argc, char* argv[], const int32_t*) {
  g_rec.args.assign(argv, argv + argc);
  EXPECT_EQ(argv[argc], nullptr);
  const char* e = std::getenv("RV_MESHPART");
  g_rec.env = e ? e : "";
  g_rec.run_tolerance = point_tolerance;
  // The tool changes the values for its own run.
  point_tolerance = 0.5f;
  error_distance = 7.0f;
  return g_rec.start_fails ? nullptr : g_fake_context;
}

int fake_prepare(MeshContext* ctx, const double* normal, const double*, int view,
                 const double* tolerance, RecordBuffer* visible, RecordBuffer*, RecordBuffer*,
                 double, float* matrix) {
  EXPECT_EQ(ctx, g_fake_context);
  Call c;
  c.view = view;
  if (normal) c.normal.assign(normal, normal + 3);
  c.tolerance = point_tolerance;
  c.distance = error_distance;
  c.section_tolerance = tolerance ? *tolerance : -1.0;
  const int index = static_cast<int>(g_rec.calls.size());
  g_rec.calls.push_back(c);
  point_tolerance = 3.0f;  // the tool's own change
  if (index == g_rec.stop_call) {
    progress_stop_flag = 1;
    return 0;
  }
  if (index == g_rec.fail_call) return 0;
  // One polyline 50 x 30 in the visible lines.
  Words group = node(INTERSET3, {points(POLYG3, PDATA, {0, 0, 0, 50, 30, 0})});
  int32_t* p = group.data();
  EXPECT_NE(buffer_append_record_copy(visible, nullptr, &p), nullptr);
  for (int k = 0; k < 12; ++k) matrix[k] = static_cast<float>(view + k);
  return 1;
}

void fake_release() { ++g_rec.releases; }

std::vector<int> kinds() {
  std::vector<int> out;
  for (const DrawingEntry& e : drawing_table().entries) out.push_back(e.view_kind);
  return out;
}

class GenerationTest : public FileTest {
 protected:
  GenerationTest() : FileTest("drawing_generation_test", {1185, 7401, 7420, 7421, 7422}) {}
  void SetUp() override {
    FileTest::SetUp();
    model_init();
    drawing_table_reset();
    drawing2d_values_reset();
    drawing_generation_reset();
    g_rec = Recorder{};
    SeparationEntries& s = separation_entries();
    s.run_views = fake_run;
    s.prepare_view = fake_prepare;
    s.release = fake_release;
    progress_stop_flag = 0;
    ::unsetenv("RV_MESHPART");
    point_tolerance = 1e-4f;
    model_size = 100.0f;
    error_distance = 0.01f;
    error_min_size = 1e-9;
  }
  void TearDown() override {
    release_drawing_tool();
    drawing_generation_reset();
    drawing_table_reset();
    drawing2d_values_reset();
    tolerance_state_reset();
    tritri_state_reset();
    progress_stop_flag = 0;
    ::unsetenv("RV_MESHPART");
    FileTest::TearDown();
  }
  // The program-wide values are what SetUp made them.
  static void expect_values_kept() {
    EXPECT_FLOAT_EQ(point_tolerance, 1e-4f);
    EXPECT_FLOAT_EQ(model_size, 100.0f);
    EXPECT_FLOAT_EQ(error_distance, 0.01f);
    EXPECT_DOUBLE_EQ(error_min_size, 1e-9);
  }
};

TEST_F(GenerationTest, DefaultSetMakesFrontLeftTopAnd3DThenTheHeader) {
  Words model = box_model();
  ASSERT_EQ(generate_drawings(model.data()), model.data());
  EXPECT_EQ(kinds(), (std::vector<int>{0, 2, 4, 6, kViewHeader}));
  EXPECT_EQ(g_rec.args, (std::vector<std::string>{"meshpart", "-Fb", "-f", "dummy", "-V7", "-Ob",
                                                  "-o", "dummy2", "-t 1", "-h", "dummy3", "-m",
                                                  "0.001000"}));
  EXPECT_EQ(g_rec.env, "Separate for 2D Drawing");
  // Every separation call runs with the tenfold tolerance and its filter
  // size, whatever the tool did in between.
  EXPECT_FLOAT_EQ(g_rec.run_tolerance, 1e-3f);
  ASSERT_EQ(g_rec.calls.size(), 4u);
  for (const Call& c : g_rec.calls) {
    EXPECT_FLOAT_EQ(c.tolerance, 1e-3f);
    EXPECT_FLOAT_EQ(c.distance, 1e-3f * static_cast<float>(STG_ED_ERROR_FILTER_COEFF));
    EXPECT_TRUE(c.normal.empty());
    EXPECT_EQ(c.section_tolerance, -1.0);
  }
  expect_values_kept();
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_TRUE(drawing_tool_running());
  EXPECT_EQ(g_rec.releases, 0);
  // Each view keeps the tool's matrix; the views lie in the view area.
  EXPECT_EQ(drawing_table().entries[1].view_matrix[0], 2.0f);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  ASSERT_TRUE(get_view_area(&x0, &x1, &y0, &y1));
  // Placed as view set 0 places them: front upper left, left upper right,
  // top lower right, 3D lower left.
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const int quarter_x[4] = {-1, 1, 1, -1}, quarter_y[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    const auto& r = drawing_table().entries[static_cast<std::size_t>(i)].sheet_rect;
    EXPECT_GE(r[0], x0);
    EXPECT_LE(r[1], x1);
    EXPECT_GE(r[2], y0);
    EXPECT_LE(r[3], y1);
    EXPECT_GT(quarter_x[i] * ((r[0] + r[1]) / 2 - cx), 0.0) << i;
    EXPECT_GT(quarter_y[i] * ((r[2] + r[3]) / 2 - cy), 0.0) << i;
  }
  // The editor's end releases the run; the values stay.
  release_drawing_tool();
  EXPECT_EQ(g_rec.releases, 1);
  EXPECT_FALSE(drawing_tool_running());
  expect_values_kept();
}

TEST_F(GenerationTest, ToleranceArgumentIsLocaleFreeWithSixDecimals) {
  EXPECT_EQ(separation_arguments(0.001f)[12], "0.001000");
  EXPECT_EQ(separation_arguments(1e-4f)[12], "0.000100");
  EXPECT_EQ(separation_arguments(2.5f)[12], "2.500000");
  EXPECT_EQ(separation_arguments(1.0f)[8], "-t 1");
  EXPECT_EQ(separation_arguments(1.0f).size(), 13u);
}

TEST_F(GenerationTest, AFailingViewIsNamedAndTheOthersGoOn) {
  g_rec.fail_call = 2;  // the top view
  Words model = box_model();
  ASSERT_EQ(generate_drawings(model.data()), model.data());
  EXPECT_EQ(kinds(), (std::vector<int>{0, 2, 6, kViewHeader}));
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"M7420: top"}));
  EXPECT_EQ(drawing_generation().failed_views, 1);
  expect_values_kept();
}

TEST_F(GenerationTest, StopEndsTheLoopWithTheViewsMadeSoFar) {
  g_rec.stop_call = 1;
  Words model = box_model();
  ASSERT_EQ(generate_drawings(model.data()), model.data());
  EXPECT_EQ(kinds(), (std::vector<int>{0, kViewHeader}));
  EXPECT_EQ(g_rec.calls.size(), 2u);
  EXPECT_TRUE(g_boxes.empty());
  expect_values_kept();
}

// No view: null, no table, the run released, the values kept.
TEST_F(GenerationTest, WithoutAnyViewGenerationFails) {
  struct Case {
    const char* name;
    bool start_fails;
    int fail_call, stop_call;
    std::vector<int> custom;  // custom view set, when given
    std::vector<std::string> boxes;
  };
  const std::vector<Case> cases = {
      {"start fails", true, -1, -1, {}, {"M7421"}},
      {"stopped at once", false, -1, 0, {}, {}},
      {"no active view", false, -1, -1, {0, 0, 0, 0, 0, 0, 0}, {"M7421"}},
      {"the only view fails", false, 0, -1, {0, 0, 1, 0, 0, 0, 0}, {"M7420: left"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_rec = Recorder{};
    g_rec.start_fails = c.start_fails;
    g_rec.fail_call = c.fail_call;
    g_rec.stop_call = c.stop_call;
    g_boxes.clear();
    drawing2d_values_reset();
    if (!c.custom.empty()) {
      set_view_set(2);
      for (int k = 0; k < 7; ++k) set_custom_view(k, c.custom[static_cast<std::size_t>(k)]);
      apply_view_set();
    }
    Words model = box_model();
    EXPECT_EQ(generate_drawings(model.data()), nullptr);
    EXPECT_EQ(drawing_count(), 0);
    EXPECT_EQ(g_boxes, c.boxes);
    EXPECT_EQ(g_rec.releases, 1);
    EXPECT_FALSE(drawing_tool_running());
    expect_values_kept();
  }
}

TEST_F(GenerationTest, SectionKindFollowsTheNormal) {
  Words model = box_model();
  ASSERT_NE(generate_drawings(model.data()), nullptr);
  drawing_generation().section_tolerance = 0.25;
  struct Case {
    double normal[3];
    int kind;
  };
  const Case cases[] = {{{1, 0, 0}, 8}, {{0, 1, 0}, 9}, {{1, 1, 0}, 9}, {{-2, 1, 0}, 8}};
  const double point[3] = {1, 2, 3};
  for (const Case& c : cases) {
    drawing_table().current_drawing = 0;
    const int64_t front_stamp = drawing_table().entries[0].stamp;
    const std::size_t n = drawing_table().entries.size();
    ASSERT_EQ(add_section_view(c.normal, point), 1);
    ASSERT_EQ(drawing_table().entries.size(), n + 1);
    const DrawingEntry& e = drawing_table().entries.back();
    EXPECT_EQ(e.view_kind, c.kind);
    EXPECT_EQ(e.stamp, front_stamp);  // the view it was cut from
    const Call& call = g_rec.calls.back();
    EXPECT_EQ(call.view, -1);
    EXPECT_EQ(call.normal, std::vector<double>(c.normal, c.normal + 3));
    EXPECT_EQ(call.section_tolerance, 0.25);
    EXPECT_FLOAT_EQ(call.tolerance, 1e-3f);
  }
  expect_values_kept();
}

TEST_F(GenerationTest, SingleViewIsKindTwelvePlusWithANewStamp) {
  Words model = box_model();
  ASSERT_NE(generate_drawings(model.data()), nullptr);
  const int64_t last = drawing_table().last_stamp;
  ASSERT_EQ(add_single_view(4), 1);
  const DrawingEntry& e = drawing_table().entries.back();
  EXPECT_EQ(e.view_kind, 16);
  EXPECT_GT(e.stamp, last);
  for (std::size_t i = 0; i + 1 < drawing_table().entries.size(); ++i)
    EXPECT_NE(drawing_table().entries[i].stamp, e.stamp);
  EXPECT_EQ(g_rec.calls.back().view, 4);
  EXPECT_EQ(add_single_view(7), 0);
  EXPECT_EQ(add_single_view(-1), 0);
  expect_values_kept();
  // Without a run nothing is asked.
  release_drawing_tool();
  const std::size_t calls = g_rec.calls.size();
  EXPECT_EQ(add_single_view(0), 0);
  const double n[3] = {1, 0, 0}, p[3] = {0, 0, 0};
  EXPECT_EQ(add_section_view(n, p), 0);
  EXPECT_EQ(g_rec.calls.size(), calls);
}

// A model with surfaces and no triangulation engine: not available, nothing
// run, the shading accuracy and the tolerances as they were.
TEST_F(GenerationTest, SurfaceModelWithoutEngineIsNotAvailable) {
  Words model = node(GROUP, {header(NODE, 400)});
  ASSERT_TRUE(record_contains_surface(model.data()));
  display_values().shading_accuracy = 1;
  EXPECT_EQ(generate_drawings(model.data()), nullptr);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M7422"});
  EXPECT_TRUE(g_rec.args.empty());
  EXPECT_EQ(display_values().shading_accuracy, 1);
  EXPECT_EQ(drawing_count(), 0);
  expect_values_kept();
}

// An engine that fails: no drawing, and the user is told.
TEST_F(GenerationTest, FailedSurfaceTriangulationIsReported) {
  surface_triangulation_hooks().triangulate_surfaces = [](int, const char*, int32_t*, int* failed,
                                                         const char*) -> int32_t* {
    *failed = 3;
    return nullptr;
  };
  Words model = node(GROUP, {header(NODE, 400)});
  display_values().shading_accuracy = 0;
  EXPECT_EQ(generate_drawings(model.data()), nullptr);
  surface_triangulation_hooks_reset();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M7421"});
  EXPECT_TRUE(g_rec.args.empty());
  EXPECT_EQ(display_values().shading_accuracy, 0);
  display_values().shading_accuracy = 1;
  expect_values_kept();
}

// The separation tool itself on a real model, loaded as File > Open does.
TEST_F(GenerationTest, RealToolDrawsLetterBlock) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  separation_entries_reset();
  model_block_init();
  model_list_reset();
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  ASSERT_TRUE(processfile(fs::path(data) / "openscad/LetterBlock.stl", &result, &short_name,
                          &base_name, &records));
  int32_t* model =
      merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records);
  ASSERT_NE(model, nullptr);
  set_model_size_tolerance(model);
  const float tolerance = point_tolerance, distance = error_distance;
  const Words before(model, model + rec_totlen(model));

  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  int32_t* answer = generate_drawings(model);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(answer, model);
  EXPECT_EQ(kinds(), (std::vector<int>{0, 2, 4, 6, kViewHeader}));
  EXPECT_TRUE(g_boxes.empty());
  for (int i = 0; i < 4; ++i) {
    const DrawingEntry& e = drawing_table().entries[static_cast<std::size_t>(i)];
    float box[4];
    ASSERT_TRUE(get_record_bbox2d(e.record(DrawingSlot::kDrawing), box)) << i;
    EXPECT_GT(box[2] - box[0], 1.0f) << i;
    EXPECT_GT(box[3] - box[1], 1.0f) << i;
  }
  EXPECT_EQ(Words(model, model + rec_totlen(model)), before);
  EXPECT_FLOAT_EQ(point_tolerance, tolerance);
  EXPECT_FLOAT_EQ(error_distance, distance);
  release_drawing_tool();
  EXPECT_FLOAT_EQ(point_tolerance, tolerance);
  EXPECT_FLOAT_EQ(error_distance, distance);
  meshpart_run_reset();
  util_getopt_reset();
  free_loaded_models();
  model_list_reset();
  core_memory_reset();
}

}  // namespace

}  // namespace drawing2d_drawing_generation_test
