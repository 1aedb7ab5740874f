#include "select/annotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/records.h"
#include "model/dimension_records.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/selection.h"

namespace select_annotation_test {

namespace fs = std::filesystem;

namespace {

class Annotation : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
    model_list_reset();
    op_history_reset();
    annotation_reset();
  }
  void TearDown() override {
    annotation_reset();
    set_keep_dimensions(0);
    free_loaded_models();
    model_list_reset();
    core_memory_reset();
    core_hooks_reset();
  }
  static int32_t* open(const fs::path& p) {
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    if (!processfile(p, &result, &short_name, &base_name, &records)) return nullptr;
    int32_t* group =
        merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records);
    if (group) selection_rebuild_top_level(group);
    return group;
  }
  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? fs::path(d) / name : fs::path();
  }
  static std::vector<int32_t*> dims() {
    int32_t* list = get_dimensioning_list(0);
    return list ? rec_children(list) : std::vector<int32_t*>{};
  }
  // Begins a kind and picks the points; the last answer and text.
  static int pick_all(int kind, const std::vector<std::vector<float>>& points, std::string& text) {
    std::string prompt;
    EXPECT_GT(annotation_begin(kind, prompt, 1), 0) << prompt;
    int r = -1;
    for (const auto& p : points) r = annotation_pick_point(p.data(), text);
    return r;
  }
};

TEST_F(Annotation, NothingToAnnotateWithoutAModel) {
  std::string prompt;
  EXPECT_EQ(annotation_begin(kAnnotateDistance, prompt, 1), 0);
  EXPECT_EQ(prompt, "Sorry, nothing to annotate");
}

TEST_F(Annotation, MeasurementsOfEachKind) {
  const fs::path f = data("openscad/LetterBlock.stl");
  if (f.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(f), nullptr);
  struct Case {
    int kind;
    std::vector<std::vector<float>> points;
    const char* text;
  };
  const Case cases[] = {
      {kAnnotatePoint, {{1, 2, 3}}, "X=1.000 Y=2.000 Z=3.000"},
      {kAnnotateDistance, {{0, 0, 0}, {3, 4, 0}}, "D=5.000\r\ndX=3.000 dY=4.000 dZ=0.000"},
      {kAnnotateRadius, {{2, 0, 5}, {0, 2, 5}, {-2, 0, 5}}, "R=2.000"},
      {kAnnotateAngle, {{1, 0, 0}, {0, 0, 0}, {1, 1, 0}}, "A=45.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string text;
    ASSERT_EQ(pick_all(c.kind, c.points, text), 0);
    EXPECT_EQ(text, c.text);
    const float pos[3] = {9, 9, 9};
    int32_t* rec = annotation_place(nullptr, pos, "");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(dimension_kind(rec), c.kind);
    std::string stored;
    get_dimension_text(rec, stored);
    EXPECT_EQ(stored, c.text);
    float tp[3], ref[3];
    EXPECT_EQ(get_dimension_points(rec, tp, ref), 1);
    EXPECT_EQ(tp[2], 9);
  }
  // New radius records carry the arc option as their arc flag.
  EXPECT_EQ(dimension_arc_flag(dims()[2]), 0);
  EXPECT_EQ(set_annotation_option(1, 1), 0);
  std::string again;
  ASSERT_EQ(pick_all(kAnnotateRadius, cases[2].points, again), 0);
  const float at[3] = {1, 1, 1};
  EXPECT_EQ(dimension_arc_flag(annotation_place(nullptr, at, "")), 1);
  // The radius record's reference point is the circle's centre.
  float tp[3], ref[3];
  get_dimension_points(dims()[2], tp, ref);
  EXPECT_NEAR(ref[0], 0, 1e-5);
  EXPECT_NEAR(ref[1], 0, 1e-5);
  EXPECT_NEAR(ref[2], 5, 1e-5);
  EXPECT_EQ(annotation_any_markups(), 1);
}

TEST_F(Annotation, WindowPositionThroughTheViewsProjection) {
  DimPointData d{};
  d.vector[0] = 4;
  d.vector[1] = 5;
  set_dim_text(d.text, "t");
  int32_t* rec = add_dim_annotation(nullptr, d, 7);
  ASSERT_NE(rec, nullptr);
  int at[2] = {-1, -1};
  set_annotation_projection(nullptr);
  EXPECT_EQ(annotation_window_position(rec, at), 0);
  set_annotation_projection([](const float m[3], int w[2]) {
    w[0] = static_cast<int>(m[0] * 10);
    w[1] = static_cast<int>(m[1] * 10);
  });
  EXPECT_EQ(annotation_window_position(model_buffer, at), 0);
  ASSERT_EQ(annotation_window_position(rec, at), 1);
  EXPECT_EQ(at[0], 40);
  EXPECT_EQ(at[1], 50);
  set_annotation_projection(nullptr);
}

TEST_F(Annotation, BadPointsStartAgainAndPointsUndo) {
  const fs::path f = data("openscad/LetterBlock.stl");
  if (f.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(f), nullptr);
  std::string text;
  EXPECT_LT(pick_all(kAnnotateRadius, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, text), 0);
  EXPECT_EQ(annotation_picked_count(), 0);
  EXPECT_LT(pick_all(kAnnotateAngle, {{1, 0, 0}, {1, 0, 0}, {2, 2, 2}}, text), 0);

  std::string prompt;
  annotation_begin(kAnnotateDistance, prompt, 1);
  const float p[3] = {0, 0, 0};
  EXPECT_EQ(annotation_pick_point(p, text), 1);
  EXPECT_NE(text, prompt);
  EXPECT_EQ(annotation_undo_point(text), 0);
  EXPECT_EQ(text, prompt);
  EXPECT_EQ(annotation_pick_point(p, text), 1);
}

TEST_F(Annotation, MarkupsAttachedDetachedAndTemporary) {
  const fs::path f = data("openscad/LetterBlock.stl");
  if (f.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(f), nullptr);
  std::string prompt;
  const float pos[3] = {1, 1, 1};
  // Without a leader: no points, a detached mark-up.
  EXPECT_EQ(annotation_begin(kAnnotateMarkup, prompt, 0), 0);
  annotation_set_text(nullptr, std::string(300, 'm'));
  int32_t* rec = annotation_place(nullptr, pos, "");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(dimension_has_point(rec), 0);
  std::string text;
  get_dimension_text(rec, text);
  EXPECT_EQ(text, std::string(255, 'm'));

  // Temporary mark-ups leave the model alone and are drawn all the same.
  const int32_t before = rec_totlen(model_buffer);
  EXPECT_EQ(set_markups_temporary(1), 0);
  std::string result;
  ASSERT_EQ(pick_all(kAnnotateDistance, {{0, 0, 0}, {1, 0, 0}}, result), 0);
  ASSERT_NE(annotation_place(nullptr, pos, ""), nullptr);
  EXPECT_EQ(rec_totlen(model_buffer), before);
  int drawn = 0;
  annotation_draw_list([&](const int32_t*) { ++drawn; });
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(set_markups_temporary(0), 1);
  drawn = 0;
  annotation_draw_list([&](const int32_t*) { ++drawn; });
  EXPECT_EQ(drawn, 1);
}

TEST_F(Annotation, VolumeAsAdmeshGivesIt) {
  const fs::path f = data("openscad/example010.stl");
  if (f.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(open(f), nullptr);
  const std::string text = model_volume_text();
  ASSERT_EQ(text.rfind("Volume=", 0), 0U) << text;
  const double ours = std::stod(text.substr(7));
  // The facets' signed volumes summed in double precision, and ADMesh's
  // "Volume", which sums in single precision and drifts by 2.6e-6.
  const double exact = 13750.594051833872;
  const double admesh = 13750.557617;
  EXPECT_NEAR(ours, exact, 1e-6 * exact);
  EXPECT_NEAR(ours, admesh, 5e-6 * admesh);
  EXPECT_NE(model_info_text().find("Volume="), std::string::npos);
  std::string prompt;
  EXPECT_EQ(annotation_begin(kAnnotateModelInfo, prompt, 0), 0);
  EXPECT_NE(prompt, "The selected model has no data.");
}

}  // namespace

}  // namespace select_annotation_test
