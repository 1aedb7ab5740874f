// The surface construction and deformation commands through their menu rows
// and update rules, with the program's document for the model tree.
#include "commands/surface_deform_commands.h"

#include <gtest/gtest.h>

#include <wx/event.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/menus.h"
#include "app/shell_doc.h"
#include "app/tools_window.h"
#include "commands/command_handlers.h"
#include "commands/operation_frame.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/ops/surface_stretch.h"
#include "model/selection.h"
#include "surfaces/deform_surface.h"
#include "view/interactive_deform.h"

namespace commands_surface_deform_commands_test {

namespace {

// A flat 4 x 4 Bezier patch over [0, 10] x [0, 2] at z 0.
Words plate_patch() {
  Words s = record_header(NODE, SURFACE);
  for (int i = 0; i < 4; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < 4; ++j) xs.insert(xs.end(), {10.0f * j / 3, 2.0f * i / 3, 0});
    Words row = point_list(BEZ_CTRL3, CONTROL, 12, xs);
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - s[W_HEADLEN];
  return s;
}

int twist_90(int, float* degrees, int* fix, int*) {
  *degrees = 90;
  *fix = 1;
  return 1;
}
int taper_2_1(int, float* f1, float* f2, int* fix, int*) {
  *f1 = 2, *f2 = 1, *fix = 1;
  return 1;
}
int stretch_by_1(float* position, float* distance, int*) {
  *position = 5;
  *distance = 1;
  return 1;
}

class SurfaceDeformCommands : public DocumentCommandTest {
 protected:
  SurfaceDeformCommands() : DocumentCommandTest("surface_deform_commands_test", {}) {}

  void SetUp() override {
    DocumentCommandTest::SetUp();
    deform_settings_reset();
    SurfaceDialogs& d = shell_services().surface_dialogs;
    d.twist_dialog = twist_90;
    d.taper_dialog = taper_2_1;
    d.stretch_values_dialog = stretch_by_1;
  }
  void TearDown() override {
    deform_settings_reset();
    DocumentCommandTest::TearDown();
  }

  // A group holding the plate; the plate current.
  void add_plate() {
    group_ = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data()) - model_buffer;
    lastinsert(model_buffer + group_, model_buffer, plate_patch().data());
    current_document()->RebuildModelTree(1, 0, plate(), 1, 1);
  }
  int32_t* plate() const { return rec_data(model_buffer + group_); }
  // A group with a curve set of two 7-point sections 10 apart; the second
  // section current.
  int32_t* add_sections() {
    group_ = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data()) - model_buffer;
    Words set = record_header(NODE, CURVESET3D);
    set_record_name(set.data(), "ribs");
    entity_set_kind(set.data(), 31);
    int32_t* s = lastinsert(model_buffer + group_, model_buffer, set.data());
    const std::ptrdiff_t so = s - model_buffer;
    lastinsert(model_buffer + so, model_buffer, section_curve(7, 0).data());
    int32_t* last = lastinsert(model_buffer + so, model_buffer, section_curve(7, 10).data());
    current_document()->RebuildModelTree(1, 0, last, 1, 1);
    return last;
  }
  // The subtypes of the group's children, in order.
  std::vector<int32_t> group_kinds() const {
    std::vector<int32_t> kinds;
    rec_for_each_child(model_buffer + group_, [&](int32_t* c) {
      kinds.push_back(rec_subtype(c));
      return true;
    });
    return kinds;
  }
  std::vector<float> box() const {
    std::vector<float> b(6, 0);
    get_record_bbox3d(plate(), b.data(), 0);
    return b;
  }
  // The first two control points of the first row.
  std::vector<float> first_points() const {
    const int32_t* d = rec_data(grid_row(plate(), 1));
    std::vector<float> p;
    for (int k = 0; k < 6; ++k) p.push_back(word_float(d[k]));
    return p;
  }

  std::ptrdiff_t group_ = 0;
};

}  // namespace

TEST_F(SurfaceDeformCommands, EachRowRunsItsCoreUnderItsUndoName) {
  using Check = std::function<void(const std::vector<float>& box, const std::vector<float>& first)>;
  struct Row {
    int id;
    const char* undo;
    Check check;
  };
  const Row rows[] = {
      // A full turn about y: the plate's length becomes the ring's circumference.
      {ID_SURFACE_BEND_NUMERIC, "Bend",
       [](const auto& b, const auto&) { EXPECT_NEAR(b[3] - b[0], 10 / 3.14159265, 0.05); }},
      // Without a view the dragged row ends in the numeric dialog.
      {ID_SURFACE_BEND, "Bend",
       [](const auto& b, const auto&) { EXPECT_NEAR(b[3] - b[0], 10 / 3.14159265, 0.05); }},
      // 90 degrees along x from x min: the far end stands upright.
      {ID_SURFACE_TWIST_NUMERIC, "Twist",
       [](const auto& b, const auto&) { EXPECT_NEAR(b[5] - b[2], 2, 0.02); }},
      // Without a view the dragged row ends in the numeric dialog.
      {ID_SURFACE_TWIST, "Twist", [](const auto& b, const auto&) { EXPECT_NEAR(b[5] - b[2], 2, 0.02); }},
      {ID_SURFACE_TAPER, "Taper", [](const auto& b, const auto&) { EXPECT_NEAR(b[4] - b[1], 4, 1e-4); }},
      // y doubled at x max about the centre line.
      {ID_SURFACE_TAPER_NUMERIC, "Taper",
       [](const auto& b, const auto&) { EXPECT_NEAR(b[4] - b[1], 4, 1e-4); }},
      // Both halves 1 away from x 5: the plate is 2 longer.
      {ID_SURFACE_STRETCH_NUMERIC, "Bend",
       [](const auto& b, const auto&) {
         EXPECT_NEAR(b[0], -1, 1e-5);
         EXPECT_NEAR(b[3], 11, 1e-5);
       }},
      // Rows the other way: the first row is now the one at y 2.
      {ID_SURFACE_TOP_BOTTOM, "Top to Bottom",
       [](const auto&, const auto& p) {
         EXPECT_FLOAT_EQ(p[1], 2);
         EXPECT_FLOAT_EQ(p[3], 10.0f / 3);
       }},
      // Rows and columns exchanged: the first row runs along y.
      {ID_SURFACE_CROSS_LENGTH, "Cross to Length",
       [](const auto&, const auto& p) {
         EXPECT_FLOAT_EQ(p[3], 0);
         EXPECT_FLOAT_EQ(p[4], 2.0f / 3);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.undo);
    model_list_free();
    undo_history().ClearAll();
    doc_->SetModifiedFlag(0);
    add_plate();
    ASSERT_TRUE(menu_command_enabled(handler_, r.id));
    ASSERT_TRUE(run_menu_command(handler_, r.id));
    EXPECT_EQ(undo_name(), r.undo);
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_EQ(GetOperationStatus(), 0);
    ASSERT_EQ(get_record_maintype(plate()), SURFACE);
    r.check(box(), first_points());
  }
}

TEST_F(SurfaceDeformCommands, ADraggedValueAnsweredByTheViewTakesThePlaceOfTheDialog) {
  shell_services().drawing.run_interactive_deform = view_run_interactive_deform;
  shell_services().surface_dialogs.twist_dialog = [](int, float*, int*, int*) { return 0; };
  add_plate();
  InteractiveDeform dragged;
  dragged.angle = 3.14159265358979 / 2;
  arm_interactive_deform_answer(dragged);
  ASSERT_NE(twist_record(plate(), 0), nullptr);
  EXPECT_NEAR(box()[5] - box()[2], 2, 0.02);
  // Taken once: the next drag without an answer wants the dialog, which is
  // cancelled here.
  EXPECT_EQ(twist_record(plate(), 0), nullptr);
  shell_services().drawing.run_interactive_deform = drawing_services_headless().run_interactive_deform;
}

// The pick of the stretch plane: a click on a facet at (3, 1, 0).
int pick_click(int* x, int* y, int) {
  *x = 10, *y = 10;
  return 1;
}
int32_t* g_facet_record = nullptr;
int facet_at_3_1(int, int, FacetHit* hit) {
  hit->kind = POLYHD;
  hit->record = g_facet_record;
  const double p[3] = {3, 1, 0};
  const double corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::copy(p, p + 3, hit->point);
  for (int i = 0; i < 3; ++i) std::copy(corners[i], corners[i] + 3, hit->corners[i]);
  return 1;
}
float g_preset_position = 0;
int stretch_seen(float* position, float* distance, int* refine) {
  g_preset_position = *position;
  return stretch_by_1(position, distance, refine);
}

TEST_F(SurfaceDeformCommands, StretchRowPicksItsPlaneAndWithoutAViewAsksTheValuesFromThere) {
  add_plate();
  // Nothing hit: the warning, and nothing done.
  const std::vector<float> flat = box();
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_STRETCH));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"No surface found."});
  EXPECT_EQ(box(), flat);
  EXPECT_EQ(undo_name(), "");
  EXPECT_FALSE(doc_->IsModified());

  DrawingServices& d = shell_services().drawing;
  d.pick_point = pick_click;
  d.pick_facet = facet_at_3_1;
  g_facet_record = plate();
  shell_services().surface_dialogs.stretch_values_dialog = stretch_seen;
  g_preset_position = 0;
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_STRETCH));
  // Along x (the direction's preset) at the picked x; the fake moves it to 5.
  EXPECT_FLOAT_EQ(g_preset_position, 3.0f);
  EXPECT_EQ(undo_name(), "Bend");
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_NEAR(box()[0], -1, 1e-5);
  EXPECT_NEAR(box()[3], 11, 1e-5);
  d.pick_point = drawing_services_headless().pick_point;
  d.pick_facet = drawing_services_headless().pick_facet;
}

TEST_F(SurfaceDeformCommands, ADraggedStretchMovesByTheDistanceOfTheDrag) {
  add_plate();
  InteractiveDeform dragged;
  dragged.distance = 2;
  shell_services().drawing.run_interactive_deform = view_run_interactive_deform;
  shell_services().drawing.pick_point = pick_click;
  shell_services().drawing.pick_facet = facet_at_3_1;
  g_facet_record = plate();
  arm_interactive_deform_answer(dragged);
  ASSERT_NE(stretch_record(plate(), 0), nullptr);
  // At x 3: the part below moves -2, the rest +2.
  EXPECT_NEAR(box()[0], -2, 1e-5);
  EXPECT_NEAR(box()[3], 12, 1e-5);
  shell_services().drawing = drawing_services_headless();
}

TEST_F(SurfaceDeformCommands, SkinFromItsRowMakesTheSurfaceAfterTheSections) {
  add_sections();
  ASSERT_TRUE(menu_command_enabled(handler_, ID_SURFACE_SKIN));
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_SKIN));
  EXPECT_EQ(undo_name(), "Skin");
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(group_kinds(), (std::vector<int32_t>{SECTIONSET, SKIN3D}));
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(SurfaceDeformCommands, InOperationModeTwoSkinStartsFaceted) {
  add_sections();
  set_operation_mode(2);
  const bool ran = run_menu_command(handler_, ID_SURFACE_SKIN);
  set_operation_mode(1);
  ASSERT_TRUE(ran);
  const std::vector<int32_t> kinds = group_kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), SKIN3D), 0) << "the skin is faceted";
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ICSURF), 1) << ::testing::PrintToString(kinds);
  model_release_meshes();
}

TEST_F(SurfaceDeformCommands, RotateFromItsRowTurnsTheSectionAboutZ) {
  group_ = lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data()) - model_buffer;
  Words set = record_header(NODE, CURVESET3D);
  set_record_name(set.data(), "profile");
  entity_set_kind(set.data(), 31);
  const std::ptrdiff_t so = lastinsert(model_buffer + group_, model_buffer, set.data()) - model_buffer;
  Words c = record_header(BEZ_CURV3, PDATA);
  for (float v : {10, 0, 0, 12, 0, 3, 14, 0, 6, 16, 0, 9}) c.push_back(float_word(v));
  c[W_DATALEN] = 12;
  int32_t* sec = lastinsert(model_buffer + so, model_buffer, c.data());
  current_document()->RebuildModelTree(1, 0, sec, 1, 1);
  ASSERT_TRUE(menu_command_enabled(handler_, ID_SURFACE_ROTATE));
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_ROTATE));
  EXPECT_EQ(undo_name(), "Rotate");
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_EQ(group_kinds(), (std::vector<int32_t>{CURVESET3D, ROTATE}));
  // A full turn: the box spans the largest radius both ways.
  int32_t* rotated = rec_end(rec_data(model_buffer + group_));
  float b[6];
  ASSERT_TRUE(get_record_bbox3d(rotated, b, 0));
  EXPECT_NEAR(b[0], -16, 0.05);
  EXPECT_NEAR(b[4], 16, 0.05);
  // The result current, the section selected again.
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(rec_subtype(model_node_entity(current_node)), ROTATE);
  ASSERT_NE(selection_first_node(), nullptr);
  EXPECT_EQ(rec_listtype(model_node_entity(selection_first_node())), BEZ_CURV3);
}

TEST_F(SurfaceDeformCommands, UpdateRules) {
  add_plate();
  // The plate: a surface, not a section or a curve set, and no guide set.
  for (int id : {ID_SURFACE_BEND, ID_SURFACE_BEND_NUMERIC, ID_SURFACE_TWIST_NUMERIC, ID_SURFACE_TAPER_NUMERIC,
                 ID_SURFACE_STRETCH, ID_SURFACE_STRETCH_NUMERIC, ID_SURFACE_TOP_BOTTOM, ID_SURFACE_CROSS_LENGTH})
    EXPECT_TRUE(menu_command_enabled(handler_, id)) << id;
  for (int id : {ID_SURFACE_EXTRUDE, ID_SURFACE_ROTATE, ID_SURFACE_SKIN, ID_SECTION_PARAMS})
    EXPECT_FALSE(menu_command_enabled(handler_, id)) << id;
  // Busy, or a macro being recorded: all off.
  const int all[] = {ID_SURFACE_BEND, ID_SURFACE_BEND_NUMERIC, ID_SURFACE_TOP_BOTTOM, ID_SURFACE_STRETCH,
                     ID_SURFACE_STRETCH_NUMERIC};
  SetOperationStatus(kOperationBusy, nullptr);
  for (int id : all) EXPECT_FALSE(menu_command_enabled(handler_, id)) << id;
  SetOperationStatus(0, nullptr);
  macro_recording = 1;
  for (int id : all) EXPECT_FALSE(menu_command_enabled(handler_, id)) << id;
  macro_recording = 0;
  current_node = nullptr;
  for (int id : all) EXPECT_FALSE(menu_command_enabled(handler_, id)) << id;

  // A section curve: Extrude, Rotate and Skin on.
  model_list_free();
  add_sections();
  EXPECT_TRUE(menu_command_enabled(handler_, ID_SURFACE_EXTRUDE));
  EXPECT_TRUE(menu_command_enabled(handler_, ID_SURFACE_ROTATE));
  EXPECT_TRUE(menu_command_enabled(handler_, ID_SURFACE_SKIN));
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SECTION_PARAMS));
  // A guide set in the group: Section Placement on.
  Words guides = record_header(NODE, DPROJSET);
  entity_set_kind(guides.data(), 78);
  lastinsert(model_buffer + group_, model_buffer, guides.data());
  current_document()->RebuildModelTree(1, 0, rec_data(rec_data(model_buffer + group_)), 1, 1);
  EXPECT_TRUE(menu_command_enabled(handler_, ID_SECTION_PARAMS));

  for (int id : {ID_SURFACE_BEND, ID_SURFACE_STRETCH, ID_SURFACE_TWIST, ID_SURFACE_TAPER, ID_SURFACE_ROTATE,
                 ID_SURFACE_SKIN, ID_SECTION_PARAMS, ID_SURFACE_STRETCH_NUMERIC, ID_SURFACE_EXTRUDE})
    EXPECT_TRUE(has_command_handler(id)) << id;
}

}  // namespace commands_surface_deform_commands_test
