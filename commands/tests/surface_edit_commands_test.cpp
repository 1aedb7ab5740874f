// The surface editing, triangulation, projection and ring CNC commands
// through their menu rows and update rules, on the program's document.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "commands/command_handlers.h"
#include "commands/operation_frame.h"
#include "commands/ring_cnc_command.h"
#include "commands/surface_triangulate_commands.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "curves/triangulation_values.h"
#include "model/model_list.h"
#include "model/ops/surface_trim_dialogs.h"
#include "model/selection.h"
#include "surfaces/surface_triangulation.h"

namespace commands_surface_edit_commands_test {

namespace {

// A flat 4 x 4 Bezier patch over [0, 10] x [0, 2] at height z.
Words plate_patch(float z) {
  Words s = record_header(NODE, SURFACE);
  for (int i = 0; i < 4; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < 4; ++j) xs.insert(xs.end(), {10.0f * j / 3, 2.0f * i / 3, z});
    Words row = point_list(BEZ_CTRL3, CONTROL, 12, xs);
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - s[W_HEADLEN];
  return s;
}

Words polyline(const std::vector<float>& xyz) {
  Words c = record_header(POLYL3, PDATA);
  for (float v : xyz) c.push_back(float_word(v));
  c[W_DATALEN] = static_cast<int32_t>(xyz.size());
  return c;
}

std::vector<float> points_of(const int32_t* curve) {
  std::vector<float> out;
  for (int k = 0; k < rec_datalen(curve); ++k) out.push_back(word_float(curve[rec_headlen(curve) + k]));
  return out;
}

int g_cleanup_asked = 0;
int g_blend_asked = 0;
int g_preset_axis = 0;
int g_triangulated = 0;

class SurfaceEditCommands : public DocumentCommandTest {
 protected:
  SurfaceEditCommands() : DocumentCommandTest("surface_edit_commands_test", {}) {}

  void services(ShellServices& s) override {
    s.msg_box_yes_no = scripted_answer;
    s.msg_box_yes_no_cancel = scripted_answer;
  }
  void SetUp() override {
    DocumentCommandTest::SetUp();
    g_scripted_answers.clear();
    g_scripted_questions.clear();
    g_cleanup_asked = g_blend_asked = g_preset_axis = g_triangulated = 0;
    SurfaceTrimDialogs& d = surface_trim_dialogs();
    d.surface_cleanup_dialog = [](int*, int*) {
      ++g_cleanup_asked;
      return 0;
    };
    d.ask_multiple_blend = [](double*, int*, int*) {
      ++g_blend_asked;
      return 0;
    };
    curve_dialog_hooks().axis = [](int* axis, const char*) {
      g_preset_axis = *axis;
      return 1;
    };
    surface_triangulation_hooks().triangulate_surfaces = [](int engine, const char*, int32_t* rec, int* failed,
                                                            const char*) -> int32_t* {
      EXPECT_EQ(engine, 1);
      ++g_triangulated;
      *failed = 0;
      return rec;
    };
    document_services().run_settings_sheet = [](int) { return 1; };
  }
  void TearDown() override {
    surface_trim_dialogs() = SurfaceTrimDialogs{};
    curve_dialog_hooks().axis = nullptr;
    surface_triangulation_hooks_reset();
    medical_triangulation_values() = MedicalTriangulationValues{};
    ring_cnc_hooks_reset();
    g_scripted_answers.clear();
    DocumentCommandTest::TearDown();
  }

  // A new top-level group holding the record; its offset.
  static std::ptrdiff_t add_group_with(const Words& child) {
    const std::ptrdiff_t g = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data()) - model_buffer;
    lastinsert(model_buffer + g, model_buffer, child.data());
    return g;
  }
  // A group with a curve set holding the polyline; the group's offset.
  static std::ptrdiff_t add_curve_group(const std::vector<float>& xyz) {
    Words set = record_header(NODE, DPROJSET);
    entity_set_kind(set.data(), 78);
    const std::ptrdiff_t g = add_group_with(set);
    lastinsert(rec_data(model_buffer + g), model_buffer, polyline(xyz).data());
    return g;
  }
  static int32_t* curve_of(std::ptrdiff_t group) { return rec_data(rec_data(model_buffer + group)); }
  void make_current(int32_t* rec) { current_document()->RebuildModelTree(1, 0, rec, 1, 1); }
  std::vector<int32_t> model() const { return std::vector<int32_t>(model_buffer, rec_end(model_buffer)); }
};

}  // namespace

TEST_F(SurfaceEditCommands, CleanUpOfAnEmptyModelRecordsNoStepAndCallsNoCore) {
  make_current(model_buffer);
  ASSERT_NE(current_node, nullptr);
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_OPTIMIZE));
  EXPECT_EQ(g_cleanup_asked, 0);
  EXPECT_EQ(undo_name(), "");
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(SurfaceEditCommands, MultipleBlendAnsweredNoChangesNothing) {
  const std::ptrdiff_t g = add_group_with(plate_patch(0));
  make_current(rec_data(model_buffer + g));
  const std::vector<int32_t> before = model();
  ASSERT_TRUE(menu_command_enabled(handler_, ID_MULTIPLE_BLEND));
  g_scripted_answers = {0};
  ASSERT_TRUE(run_menu_command(handler_, ID_MULTIPLE_BLEND));
  ASSERT_EQ(g_scripted_questions.size(), 1u);
  EXPECT_EQ(g_blend_asked, 0);
  EXPECT_EQ(undo_name(), "");
  EXPECT_EQ(model(), before);
}

// Free-Form Blend needs two marked surfaces of the model.
TEST_F(SurfaceEditCommands, FreeFormBlendWantsTwoMarkedSurfaces) {
  const std::ptrdiff_t a = add_group_with(plate_patch(0));
  const std::ptrdiff_t b = add_group_with(plate_patch(5));
  int32_t* first = rec_data(model_buffer + a);
  int32_t* second = rec_data(model_buffer + b);
  make_current(first);
  entity_set_draw_flags(first, 1, 1);
  entity_set_draw_flags(second, 1, 0);
  EXPECT_FALSE(menu_command_enabled(handler_, ID_FREEFORM_BLEND));
  entity_set_draw_flags(rec_data(model_buffer + b), 1, 1);
  EXPECT_TRUE(menu_command_enabled(handler_, ID_FREEFORM_BLEND));
}

TEST_F(SurfaceEditCommands, RecordedCommandsAreGreyedButTriangulate) {
  const std::ptrdiff_t g = add_group_with(plate_patch(0));
  make_current(rec_data(model_buffer + g));
  EXPECT_TRUE(menu_command_enabled(handler_, ID_CURVE_PROJECT));
  macro_recording = 1;
  for (int id : {ID_CURVE_PROJECT, ID_TRANSFORM_SPACECURVE, ID_SURFACE_STL, ID_SURFACE_OPTIMIZE, ID_FREEFORM_BLEND})
    EXPECT_FALSE(menu_command_enabled(handler_, id)) << id;
  EXPECT_TRUE(menu_command_enabled(handler_, ID_MARRANT_TRIANGULATE));
  macro_recording = 0;
  // Without the triangulation the command is off.
  surface_triangulation_hooks().triangulate_surfaces = nullptr;
  EXPECT_FALSE(menu_command_enabled(handler_, ID_MARRANT_TRIANGULATE));
}

TEST_F(SurfaceEditCommands, TriangulateRecordsItsSixKeysAndReplaysTheEdgeDefault) {
  const std::ptrdiff_t g = add_group_with(plate_patch(0));
  make_current(rec_data(model_buffer + g));
  macro_recording = 1;
  ASSERT_TRUE(run_menu_command(handler_, ID_MARRANT_TRIANGULATE));
  macro_recording = 0;
  EXPECT_EQ(g_triangulated, 1);
  EXPECT_EQ(undo_name(), "Triangulate");
  const std::string line = current_macro_line().parameters;
  for (const char* key : {"FacetedTriangFillGap=", "FacetedTriEdgeLen=", "FacetedTriangTriOrient=",
                          "GPDesignTriTol=", "GPDesignTriGapTol=", "GPDesignTrEdgeTol="})
    EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;

  make_current(rec_data(model_buffer + g));
  medical_triangulation_values().edge_length_tolerance = 0.5f;
  macro_playing = 1;
  current_macro_line().command = ID_MARRANT_TRIANGULATE;
  current_macro_line().parameters =
      "FacetedTriangFillGap=0,FacetedTriEdgeLen=1,FacetedTriangTriOrient=0,GPDesignTriTol=0.2,GPDesignTriGapTol=0.1,";
  ASSERT_TRUE(run_menu_command(handler_, ID_MARRANT_TRIANGULATE));
  macro_playing = 0;
  EXPECT_FLOAT_EQ(medical_triangulation_values().edge_length_tolerance, 10.0f);
  EXPECT_FLOAT_EQ(medical_triangulation_values().triangle_tolerance, 0.2f);
  EXPECT_EQ(medical_triangulation_values().limit_edge_length, 1);
}

TEST_F(SurfaceEditCommands, TriangulateWithoutASurfaceAsksForOne) {
  const std::ptrdiff_t g = add_curve_group({0, 0, 0, 1, 1, 0});
  make_current(model_buffer + g);
  ASSERT_TRUE(run_menu_command(handler_, ID_MARRANT_TRIANGULATE));
  EXPECT_EQ(g_triangulated, 0);
  EXPECT_EQ(undo_name(), "");
}

// A curve in the plane z = 5, 10 x 20: Z is proposed, and the projection
// along Z leaves it as it is.
TEST_F(SurfaceEditCommands, ProjectionProposesTheFlattestAxis) {
  const std::ptrdiff_t g = add_curve_group({0, 0, 5, 10, 0, 5, 10, 20, 5});
  make_current(model_buffer + g);
  const std::vector<float> before = points_of(curve_of(g));
  ASSERT_TRUE(run_menu_command(handler_, ID_CURVE_PROJECT));
  EXPECT_EQ(g_preset_axis, 3);
  EXPECT_EQ(points_of(curve_of(g)), before);
  EXPECT_EQ(undo_name(), "Projection");
}

// Three selected curves: each goes onto the plane of its own first point.
TEST_F(SurfaceEditCommands, ProjectionFlattensEachCurveOnItsOwnPlane) {
  const std::ptrdiff_t a = add_curve_group({0, 0, 1, 10, 0, 4, 10, 20, 9});
  const std::ptrdiff_t b = add_curve_group({0, 0, 2, 10, 0, 6, 10, 20, 7});
  const std::ptrdiff_t c = add_curve_group({0, 0, 3, 10, 0, 8, 10, 20, 5});
  make_current(model_buffer + a);
  for (std::ptrdiff_t g : {b, c}) selection_add(model_node_find(model_buffer + g));
  ASSERT_EQ(selection_count(), 3);
  ASSERT_TRUE(run_menu_command(handler_, ID_CURVE_PROJECT));
  float z = 1;
  for (std::ptrdiff_t g : {a, b, c}) {
    const std::vector<float> p = points_of(curve_of(g));
    for (std::size_t k = 2; k < p.size(); k += 3) EXPECT_FLOAT_EQ(p[k], z) << k;
    ++z;
  }
}

TEST_F(SurfaceEditCommands, FixTouchingMarksTheDocumentModifiedWithoutAResult) {
  const std::ptrdiff_t g = add_group_with(plate_patch(0));
  make_current(rec_data(model_buffer + g));
  current_document()->SetModifiedFlag(false);
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_TOUCHING_TRIMS));
  EXPECT_TRUE(current_document()->IsModified());
  EXPECT_EQ(undo_name(), "Fix Touching");
}

TEST_F(SurfaceEditCommands, SurfaceFromStlAnsweredNoRecordsNothing) {
  const std::ptrdiff_t g = add_group_with(plate_patch(0));
  make_current(rec_data(model_buffer + g));
  g_scripted_answers = {0};
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_STL));
  EXPECT_EQ(undo_name(), "");
}

TEST_F(SurfaceEditCommands, SurfaceFromStlAddsAPatchForEveryTriangle) {
  Words polyhd = record_header(NODE, POLYHD);
  const std::ptrdiff_t g = add_group_with(polyhd);
  for (float dx : {0.0f, 2.0f}) {
    Words face = point_list(POLYG3, FACE, get_header_length_for_subtype(FACE), {dx, 0, 0, dx + 1, 0, 0, dx, 1, 1});
    lastinsert(rec_data(model_buffer + g), model_buffer, face.data());
  }
  make_current(model_buffer + g);
  g_scripted_answers = {1, 1};
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_STL));
  EXPECT_EQ(undo_name(), "Surface from STL");
  const std::vector<int32_t*> models = child_records(model_buffer);
  ASSERT_EQ(models.size(), 2u);
  EXPECT_STREQ(get_record_name(models.back()), "STL Surfaces");
  EXPECT_EQ(count_child_records(models.back()), 2);
  EXPECT_NE(std::find(g_boxes.begin(), g_boxes.end(), "Surfaces from STL ready."), g_boxes.end())
      << ::testing::PrintToString(g_boxes);
}

TEST_F(SurfaceEditCommands, RingCncProposesTheFileNameWithoutItsExtensionInItsFolder) {
  std::string folder, name;
  ring_cnc_proposal("/data/rings/r1.qnr", &folder, &name);
  EXPECT_EQ(folder, "/data/rings");
  EXPECT_EQ(name, "r1");
  // A dot in a folder's name is no extension.
  ring_cnc_proposal("/data/rings.v2/r1", &folder, &name);
  EXPECT_EQ(folder, "/data/rings.v2");
  EXPECT_EQ(name, "r1");
  ring_cnc_proposal("/data/rings/r1.part.qnr", &folder, &name);
  EXPECT_EQ(name, "r1.part");
  ring_cnc_proposal("", &folder, &name);
  EXPECT_EQ(name, "Untitled");
}

}  // namespace commands_surface_edit_commands_test
