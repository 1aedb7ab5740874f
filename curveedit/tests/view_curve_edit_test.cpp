// Curve editing in the 3D view with the real editor behind the view's hook
// table: model curves made in code, the editor's curves changed as the user
// would, then taken back.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/alloc.h"
#include "core/edition.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "curveedit/curve_input_commands.h"
#include "curveedit/curveedit_values.h"
#include "curveedit/tool_window.h"
#include "curveedit/editor_host.h"
#include "curveedit/editor_input.h"
#include "curveedit/editor_state.h"
#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/frame_commands.h"
#include "app/input_lock.h"
#include "app/mesh_tool_dialog_hooks.h"
#include "app/shell_doc.h"
#include "app/placement_tools.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/view_camera.h"
#include "view/view_hooks.h"

namespace curveedit_view_curve_edit_test {

std::vector<std::string> g_boxes;

class ViewCurveEdit : public ModelTreeTest {
 protected:
  ShellServices saved_shell_;

  void SetUp() override {
    ModelTreeTest::SetUp();
    saved_shell_ = shell_services();
    g_boxes.clear();
    shell_services().msg_box_ok = [](const char* t) {
      g_boxes.emplace_back(t);
      return 1;
    };
    shell_services().get_lang_text = [](int) { return std::string(); };
    ce_state() = EditorState{};
    curveedit_install_hooks();
    // No tool window here.
    tool_window_host_reset();
    set_ce_message_box([](const char* t) { g_boxes.emplace_back(t); });
    editor_input_host_reset();
    redraw_hooks().curveedit_set_view = [](int, const PaneTransform&, const PaneTransform&, int, int, int, int) {
      return 1;
    };
    curve_edit_reset();
    curve_edit_services_reset();
    interaction_state_hooks_reset();
    install_curve_edit_state();
    view_state_stack_reset();
    set_view_state(STATE_SELECT);
    view_panes_reset();
    view_camera_reset();
  }
  void TearDown() override {
    view_state_stack_reset();
    curve_edit_reset();
    curveedit_close();
    ce_state() = EditorState{};
    curve_editor_hooks_reset();
    interaction_state_hooks_reset();
    redraw_hooks_reset();
    set_ce_message_box(nullptr);
    view_panes_reset();
    view_camera_reset();
    shell_services() = saved_shell_;
    ModelTreeTest::TearDown();
  }

  static void look_from(std::array<double, 3> eye) {
    PaneCamera& c = view_panes().camera[0];
    c.eye = eye;
    c.target = {0, 0, 0};
    c.up = {0, 0, 1};
    current_view_kind = -1;
  }
  // A zigzag in z = 5: x 0..40, y -3..4 (box centre (20, 0.5, 5), size 40).
  static std::vector<float> zigzag() { return {0, 0, 5, 10, 2, 5, 20, -3, 5, 30, 4, 5, 40, 0, 5}; }
  // Points of the editor's curve under a key.
  static std::vector<float> editor_points(int key) {
    int n = 0;
    curveedit_get_curve(key, &n, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::vector<float> p(static_cast<std::size_t>(3 * n));
    curveedit_get_curve(key, &n, nullptr, nullptr, nullptr, nullptr, p.data());
    return p;
  }
  // The user's edit: the points of the editor's curve of the key replaced.
  static void user_sets(int key, const std::vector<float>& xyz) {
    EditorCurve& c = curve_for_edit(find_curve_key(key));
    c.points.clear();
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) c.points.push_back({xyz[i], xyz[i + 1], xyz[i + 2], 1});
  }
  static std::vector<float> record_points(const int32_t* rec) {
    std::vector<float> out;
    for (int32_t i = 0; i < rec_datalen(rec); ++i) out.push_back(word_float(rec[rec_headlen(rec) + i]));
    return out;
  }
  static bool saw(const std::string& text) {
    for (const std::string& b : g_boxes)
      if (b.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ViewCurveEdit, BezierCurvesAreRefusedOrShownAsReferencePolylines) {
  const Off g = add_group("part");
  const Off mixed = add_child(g, NODE, CURVESET);
  const Off poly = add_list(mixed, POLYL3, zigzag());
  add_list(mixed, BEZ_CURV3, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
  const Off other = add_child(g, NODE, CURVESET);
  // A Bezier loop: its sampled copy ends where it starts.
  const Off loop = add_list(other, BEZ_CURV3, {0, 0, 0, 1, 2, 0, 3, 2, 0, 0, 0, 0});
  const Off mesh = add_polyhd(g, 1);
  build_list();
  struct Case {
    const char* what;
    Off curve;
    const char* message;
  } cases[] = {
      {"a Bezier curve itself", loop, "Sorry, can not edit curve. Change curve representation!"},
      {"an object holding a Bezier curve", mixed, "Sorry, can not edit all curves. Change curve representation!"},
      {"a triangle model", mesh, "Sorry, object is not an editable curve."},
      {"a triangle model's face", mesh + rec_headlen(at(mesh)), "Sorry, object is not an editable curve."},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    push_view_state(STATE_CURVE_EDIT);
    EXPECT_EQ(start_edit_curve(kEditExisting, at(c.curve), nullptr, 0), 0) << c.what;
    EXPECT_TRUE(saw(c.message)) << c.what;
    pop_view_state();
  }
  // The polyline alone: the Bezier curves come along for reference.
  push_view_state(STATE_CURVE_EDIT);
  ASSERT_EQ(start_edit_curve(kEditExisting, at(poly), nullptr, 0), 1);
  const std::vector<CurveEditEntry>& entries = curve_edit_state().entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].flags, kEditActive | kEditCurrentObject);
  EXPECT_EQ(entries[1].flags, kEditReference);
  EXPECT_EQ(entries[1].closed, 0);
  const CurveEditEntry& ref = entries[2];
  EXPECT_EQ(ref.flags, kEditReference);
  EXPECT_EQ(ref.owns_memory, 1);
  EXPECT_EQ(ref.closed, 1);
  EXPECT_EQ(rec_listtype(ref.own_record.data()), POLYG3);
  const std::vector<float> pts = editor_points(ref.key);
  ASSERT_GE(pts.size(), 9u);
  EXPECT_FALSE(pts[pts.size() - 3] == 0.0f && pts[pts.size() - 2] == 0.0f) << "no repeated last point";
  // The view leaves both model curves to the editor until the edit ends.
  EXPECT_EQ(curve_edit_hides(at(poly)), 1);
  EXPECT_EQ(curve_edit_hides(at(loop)), 1);
  int status = -1;
  finish_edit_curve(kEditExisting, 0, &status, 0);
  EXPECT_EQ(status, 1);
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(curve_edit_hides(at(poly)), 0);
  EXPECT_TRUE(curve_edit_state().entries.empty());
}

TEST_F(ViewCurveEdit, PlanarCurveTurnsTheSinglePaneToLookAlongItsNormal) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  const Off poly = add_list(set, POLYL3, zigzag());
  build_list();
  struct Case {
    const char* what;
    std::array<double, 3> eye;
    int kind;
    double eye_z;
  } cases[] = {
      {"eye above", {10, -20, 30}, 5, 5 + 120},
      {"eye below", {10, -20, -30}, 2, 5 - 120},
  };
  for (const Case& c : cases) {
    curve_edit_reset();
    look_from(c.eye);
    EXPECT_EQ(add_edit_curve(at(poly), 0, 0, kEditActive, 1, nullptr, kEditExisting), 2) << c.what;
    EXPECT_EQ(current_view_kind, c.kind) << c.what;
    EXPECT_EQ(view_panes().view_kind[0], c.kind) << c.what;
    const PaneCamera& cam = view_panes().camera[0];
    EXPECT_NEAR(cam.target[0], 20, 1e-9) << c.what;
    EXPECT_NEAR(cam.target[1], 0.5, 1e-9) << c.what;
    EXPECT_NEAR(cam.target[2], 5, 1e-9) << c.what;
    EXPECT_NEAR(cam.eye[0], 20, 1e-6) << c.what;
    EXPECT_NEAR(cam.eye[1], 0.5, 1e-6) << c.what;
    EXPECT_NEAR(cam.eye[2], c.eye_z, 1e-6) << c.what;
    EXPECT_EQ(curve_edit_state().entries.back().planar, 1) << c.what;
    EXPECT_EQ(curve_edit_state().entries.back().saved_view.eye, c.eye) << c.what;
  }
  // A view already along z is not turned.
  curve_edit_reset();
  look_from({0, 0, 50});
  current_view_kind = 5;
  EXPECT_EQ(add_edit_curve(at(poly), 0, 0, kEditActive, 1, nullptr, kEditExisting), 1);
  EXPECT_EQ(view_panes().camera[0].eye[2], 50);
}

TEST_F(ViewCurveEdit, StartingAnEditOfAPlanarCurveLeavesTheViewKindOnItsAxis) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  const Off poly = add_list(set, POLYL3, zigzag());
  build_list();
  look_from({10, -20, 30});
  push_view_state(STATE_CURVE_EDIT);
  ASSERT_EQ(start_edit_curve(kEditExisting, at(poly), nullptr, 0), 1);
  EXPECT_EQ(current_view_kind, 5);
  const PaneCamera& cam = view_panes().camera[0];
  EXPECT_GT(cam.eye[2], cam.target[2]);
  EXPECT_NEAR(cam.eye[0], cam.target[0], 1e-6);
  EXPECT_NEAR(cam.eye[1], cam.target[1], 1e-6);
}

TEST_F(ViewCurveEdit, FourPanesNeitherTurnNorProject) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  const Off poly = add_list(set, POLYL3, zigzag());
  build_list();
  ViewPanes& v = view_panes();
  v.four_view = 1;
  v.active_pane = 4;
  v.camera[4].eye = {10, -20, 30};
  v.camera[4].target = {0, 0, 0};
  current_view_kind = -1;
  const PaneCamera before = v.camera[4];
  push_view_state(STATE_CURVE_EDIT);
  ASSERT_EQ(start_edit_curve(kEditExisting, at(poly), nullptr, 0), 1);
  EXPECT_EQ(current_view_kind, -1);
  EXPECT_EQ(v.camera[4].eye, before.eye);
  const int key = curve_edit_state().entries[0].key;
  std::vector<float> moved = zigzag();
  moved[8] = 7.5f;  // the third point lifted off the plane
  user_sets(key, moved);
  const std::optional<EditedCurve> c = next_edited_curve(std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->points, moved);
  // The single pane brings the point back onto the plane.
  v.four_view = 0;
  const std::optional<EditedCurve> single = next_edited_curve(std::nullopt);
  ASSERT_TRUE(single);
  EXPECT_FLOAT_EQ(single->points[8], 5.0f);
}

TEST_F(ViewCurveEdit, TheSecondCurveIsFoundAfterTheFirstGrew) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  const Off first = add_list(set, POLYL3, {0, 0, 0, 1, 0, 0});
  const Off second = add_list(set, POLYL3, {0, 1, 0, 1, 1, 0, 2, 1, 0});
  const Off later = add_child(g, NODE, CURVESET);
  const Off third = add_list(later, POLYL3, {5, 5, 5, 6, 6, 6});
  build_list();
  look_from({0, -50, 0});
  push_view_state(STATE_CURVE_EDIT);
  ASSERT_EQ(start_edit_curve(kEditExisting, at(set), nullptr, 0), 1);
  const std::vector<CurveEditEntry>& e = curve_edit_state().entries;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2].flags & kEditActive, 0u) << "another object's curve is for reference";
  const std::vector<float> grown = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  const std::vector<float> edited = {0, 1, 0, 1, 2, 0, 2, 1, 0, 3, 2, 0};
  user_sets(e[0].key, grown);
  user_sets(e[1].key, edited);
  int status = -1;
  EXPECT_EQ(finish_edit_curve(kEditExisting, 1, &status, 0), nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(record_points(at(first)), grown);
  // A shown curve keeps its display flags (0: the defaults).
  EXPECT_EQ(get_record_flag_byte(at(first)), 0);
  const Off second_now = second + 9;
  EXPECT_EQ(record_points(at(second_now)), edited);
  // The other object's curve moved by both changes and kept its points.
  EXPECT_EQ(record_points(at(third + 12)), (std::vector<float>{5, 5, 5, 6, 6, 6}));
  EXPECT_NE(model_node_find(at(later + 12)), nullptr);
}

TEST_F(ViewCurveEdit, PolygonSelectionOfTwoPointsGivesStatusTwoAndPopsTheState) {
  const Off g = add_group("part");
  add_curve_set(g, 3);
  build_list();
  push_view_state(STATE_CURVE_EDIT);
  ASSERT_EQ(get_view_state(), STATE_CURVE_EDIT);
  ASSERT_EQ(start_edit_curve(kEditPolygonSelection, nullptr, nullptr, 0), 1);
  ASSERT_EQ(curve_edit_state().entries.size(), 1u);
  const CurveEditEntry& e = curve_edit_state().entries[0];
  EXPECT_EQ(e.owned, 1);
  EXPECT_EQ(e.flags, kEditCurrentObject | kEditActive);
  user_sets(e.key, {0, 0, 0, 10, 10, 0});
  int status = -1;
  finish_edit_curve(kEditPolygonSelection, 1, &status, 0);
  EXPECT_EQ(status, 2);
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_TRUE(curve_edit_state().entries.empty()) << "the leave hook frees the entries";
}

// Polygon Selection...: greyed until its options dialog and the view's
// polygon selection are there; Cancel draws nothing; OK's flags go with the
// drawn polygon to the selection.
TEST_F(ViewCurveEdit, PolygonSelectionAsksItsOptionsThenSelectsByThem) {
  const Off g = add_group("part");
  add_curve_set(g, 3);
  build_list();
  static std::vector<int> selected_with;
  static int answer;
  selected_with.clear();
  EXPECT_FALSE(curve_input_command_enabled(ID_EDIT_POLYGONSELECTION));
  mesh_tool_dialog_hooks().poly_selection = [](int* flags, bool) {
    *flags = 0x44;
    return answer;
  };
  EXPECT_FALSE(curve_input_command_enabled(ID_EDIT_POLYGONSELECTION)) << "no selection by polygon";
  view_hooks().select_inside_polygon = [](const int*, int points, int flags) {
    selected_with = {points, flags};
    return 1;
  };
  EXPECT_TRUE(curve_input_command_enabled(ID_EDIT_POLYGONSELECTION));

  answer = 0;
  polygon_selection_command();
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_TRUE(curve_edit_state().entries.empty());

  answer = 1;
  polygon_selection_command();
  ASSERT_EQ(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(ce_state().document_callback, &polygon_selection_done);
  EXPECT_EQ(polygon_selection_flags(), 0x44);
  ASSERT_EQ(curve_edit_state().entries.size(), 1u);
  user_sets(curve_edit_state().entries[0].key, {0, 0, 0, 10, 0, 0, 10, 10, 0});
  EXPECT_EQ(polygon_selection_done(1), 1);
  EXPECT_EQ(selected_with, (std::vector<int>{3, 0x44}));
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  mesh_tool_dialog_hooks_reset();
  view_hooks().select_inside_polygon = nullptr;
}

TEST_F(ViewCurveEdit, PreferenceBridgeChecksNamesAndTypes) {
  static int snap = 1;
  static float step = 0.0f;
  CurveEditServices& s = curve_edit_services();
  s.get_int_setting = [](const char* key, int* v) {
    if (std::string(key) != "STG_CE_SNAP_TO_GRID") return 0;
    *v = snap;
    return 1;
  };
  s.set_float_setting = [](const char* key, float v) {
    if (std::string(key) == "STG_CE_GRID_STEP") step = v;
    return 1;
  };
  EXPECT_EQ(ce_get_float_pref("SnapOn"), 0.0f);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "CE expects 4, defined 3 (pref=SnapOn)");
  g_boxes.clear();
  EXPECT_EQ(ce_get_int_pref("NoSuchPref"), 0);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(ce_get_int_pref("SnapOn"), 1);
  // A missing setting reads the row's default.
  EXPECT_EQ(ce_get_int_pref("KnotVis"), 1);
  EXPECT_EQ(ce_set_float_pref("GridStep", 2.5f), 1);
  EXPECT_EQ(step, 2.5f);
  ce_set_int_pref("GridStep", 3);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "CE passes 3, defined 4 (pref=GridStep)");
}

TEST_F(ViewCurveEdit, TheEditorReadsItsPreferencesThroughTheBridge) {
  static int knots = 0;
  curve_edit_services().get_int_setting = [](const char* key, int* v) {
    if (std::string(key) != "STG_CE_SHOW_KNOTS") return 0;
    *v = knots;
    return 1;
  };
  register_curve_editor_callbacks(1);
  knots = 7;
  push_view_state(STATE_CURVE_EDIT);
  EXPECT_NE(curve_edit_state().editor_handle, 0);
  EXPECT_EQ(ce_block().KnotVis, 7);
  EXPECT_EQ(view_count(), 1);
  pop_view_state();
  EXPECT_EQ(curve_edit_state().editor_handle, 0);
  EXPECT_EQ(view_count(), 0) << "the leave hook closed the editor";
}

TEST_F(ViewCurveEdit, ANewCurveInEditionsFourAndFiveTakesTheNewCurveType) {
  struct Case {
    int edition, type, kind;
  };
  for (const Case& c : {Case{4, 2, 2}, Case{5, 0, 0}, Case{4, 1, 1}, Case{2, 1, 0}}) {
    g_edition.edition = c.edition;
    NewCurveType = c.type;
    push_view_state(STATE_CURVE_EDIT);
    ASSERT_EQ(start_edit_curve(kEditNewCurve, nullptr, nullptr, 0), 1);
    ASSERT_FALSE(curve_edit_state().entries.empty());
    EXPECT_EQ(curve_edit_state().entries.back().kind, c.kind) << c.edition << " " << c.type;
    view_state_stack_reset();
    curve_edit_reset();
    curveedit_close();
  }
  curveedit_values_reset();
  EXPECT_EQ(NewCurveType, 2);
  edition_reset();
}

TEST_F(ViewCurveEdit, PolygonInputInEditionsFourAndFiveAsksTheCurveSetFirst) {
  static int answer, shells_added, macro_of_add;
  curve_dialog_hooks().new_curve = [](const int32_t*, int* type, int* axis, int* new_shell) {
    if (answer == 0) return 0;
    *type = 1;
    *axis = 2;
    *new_shell = answer == 2 ? 1 : 0;
    return 1;
  };
  add_new_shell_step() = [](int macro) {
    ++shells_added;
    macro_of_add = macro;
    return 1;
  };
  struct Case {
    int edition, answer;
    bool starts;
    int shells, type, kind;
  };
  // Cancel ends the command; a new part is added without a macro line;
  // other editions ask nothing and polygons are general curves.
  for (const Case& c : {Case{4, 0, false, 0, 2, 3}, Case{5, 1, true, 0, 1, 2}, Case{4, 2, true, 1, 1, 2},
                        Case{2, 0, true, 0, 2, 3}}) {
    for (void (*command)() : {input_polygon_command, input_free_curve_command}) {
      g_edition.edition = c.edition;
      answer = c.answer;
      shells_added = 0;
      macro_of_add = -1;
      curveedit_values_reset();
      command();
      EXPECT_EQ(get_view_state() == STATE_CURVE_EDIT, c.starts) << c.edition << " " << c.answer;
      EXPECT_EQ(shells_added, c.shells);
      if (c.shells) {
        EXPECT_EQ(macro_of_add, 0);
      }
      if (command == input_polygon_command || c.edition == 4 || c.edition == 5) {
        EXPECT_EQ(NewCurveType, c.type) << c.edition << " " << c.answer;
        EXPECT_EQ(NewCurveKind, c.kind);
      }
      view_state_stack_reset();
      set_view_state(STATE_SELECT);
      curve_edit_reset();
      curveedit_close();
      EnableUserInput(1);
    }
  }
  curve_dialog_hooks().new_curve = nullptr;
  add_new_shell_step() = nullptr;
  curveedit_values_reset();
  edition_reset();
}

TEST_F(ViewCurveEdit, NegativeDragPointsReachTheEditorAsTheyAre) {
  push_view_state(STATE_CURVE_EDIT);
  ASSERT_EQ(start_edit_curve(kEditNewCurve, nullptr, nullptr, 0), 1);
  const float to_model[12] = {1, 0, 0, 0, 0, -1, 0, 100, 0, 0, 0, 0};
  const float to_screen[12] = {1, 0, 0, 0, 0, -1, 0, 100, 0, 0, 1, 0};
  ASSERT_EQ(curveedit_set_view(0, to_model, to_screen, 0, 0, 200, 100), 1);
  ce_block().LockOn = 0;
  // The first point dragged from (10, 20) to (-5, 30), beyond the window's
  // left edge: the point follows.
  CurveEditorMessage m;
  for (const auto& [message, x, y] : {std::tuple{513, 10, 20}, {512, -5, 30}, {514, -5, 30}}) {
    m.message = message;
    m.point = {x, y};
    forward_to_curve_editor(m);
  }
  const std::vector<float> p = editor_points(curve_edit_state().entries[0].key);
  ASSERT_GE(p.size(), 3u);
  EXPECT_FLOAT_EQ(p[0], -5.0f);
  EXPECT_FLOAT_EQ(p[1], 70.0f);
}

TEST_F(ViewCurveEdit, TheCommandEditsTheCurrentCurveObjectAndTakesItBackWhenGivenAgain) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  const Off poly = add_list(set, POLYL3, {0, 0, 0, 1, 0, 0});
  const Off mesh = add_polyhd(g, 1);
  build_list();
  look_from({0, -50, 0});
  current_node = model_node_find(at(set));
  curve_edit_command();
  ASSERT_EQ(get_view_state(), STATE_CURVE_EDIT);
  ASSERT_EQ(curve_edit_state().entries.size(), 1u);
  EXPECT_EQ(curve_edit_state().entries[0].flags & kEditActive, kEditActive);
  const std::vector<float> moved = {0, 0, 0, 1, 0, 0, 1, 0, 1};
  user_sets(curve_edit_state().entries[0].key, moved);
  curve_edit_command();
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(record_points(at(poly)), moved);
  // On a triangle model: a new curve, the model's curve shown for
  // reference; given again without points, nothing is made.
  current_node = model_node_find(at(mesh + 3));
  curve_edit_command();
  ASSERT_EQ(get_view_state(), STATE_CURVE_EDIT);
  ASSERT_EQ(curve_edit_state().entries.size(), 2u);
  EXPECT_EQ(curve_edit_state().entries[0].flags, kEditReference);
  EXPECT_EQ(curve_edit_state().entries[1].owned, 1);
  curve_edit_command();
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
}

// The surface edition's Curve Edit stays enabled without a curve and says
// why it does not start.
TEST_F(ViewCurveEdit, SurfaceEditionCurveEditSaysWhyWithoutACurve) {
  const Off g = add_group("part");
  add_polyhd(g, 1);
  build_list();
  current_node = model_node_find(at(g));
  EXPECT_FALSE(curve_input_command_enabled(ID_EDIT_POLYGON));
  EXPECT_TRUE(curve_input_command_enabled(frame_ids::ID_EDIT_POLYGON_CVL));
  edit_polygon_cvl_command();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select a curve to edit."});
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
}

TEST_F(ViewCurveEdit, CurveInputIsOffWhileAMacroIsRecorded) {
  static bool recording;
  view_hooks().macro_recording = [] { return recording ? 1 : 0; };
  for (const bool rec : {false, true}) {
    recording = rec;
    for (int id : {ID_INPUT_POLYGON, ID_INPUT_BSPLINE, frame_ids::ID_EDIT_POLYGON_CVL})
      EXPECT_EQ(curve_input_command_enabled(id), !rec) << id << " recording " << rec;
  }
  view_hooks().macro_recording = nullptr;
}

TEST_F(ViewCurveEdit, AfterPolygonEditingTheEarlierSelectionIsSelectedAgain) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  add_list(set, POLYL3, zigzag());
  const Off other = add_group("other");
  const Off later = add_child(other, NODE, CURVESET);
  add_list(later, POLYL3, {5, 5, 5, 6, 6, 6});
  // Curve objects as the tree lists them.
  set_record_word20(at(set), 31);
  set_record_word20(at(later), 31);
  build_list();
  look_from({0, 0, 50});
  current_node = model_node_find(at(set));
  selection_add(current_node);
  selection_add(model_node_find(at(later)));
  edit_polygon_command();
  ASSERT_EQ(get_view_state(), STATE_CURVE_EDIT);
  // The tree is made anew after the rewrite: old nodes and marks are gone.
  placement_tool_hooks().changes_to_model_tree = [](int32_t*) {
    model_list_free();
    build_list();
  };
  std::vector<float> grown = zigzag();
  grown.insert(grown.end(), {50, 1, 5, 60, 0, 5});
  user_sets(curve_edit_state().entries[0].key, grown);
  EXPECT_EQ(polygon_edit_done(1), 1);
  placement_tool_hooks().changes_to_model_tree = nullptr;
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  ASSERT_EQ(selection_count(), 2);
  ModelNode* first = selection_first_node();
  EXPECT_EQ(model_node_entity(first), at(set));
  // The other part's set, wherever the rewrite put it.
  int32_t* second = model_node_entity(selection_next_node(first));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(rec_subtype(second), CURVESET);
  EXPECT_EQ(record_points(second + rec_headlen(second)), (std::vector<float>{5, 5, 5, 6, 6, 6}));
}

// Offset&Edit's start: the new curves take the set's subtype and its stored
// projection direction, asked when it is not the set's flattest axis (Z for
// the zigzag); the result comes back as new curves.
TEST_F(ViewCurveEdit, OffsetEditDrawsInTheSetsDirectionAndAsksWhenItIsNotTheFlattest) {
  struct Case {
    const char* what;
    int32_t subtype;
    int32_t stored;  // header word 11
    int answer;      // the Projection dialog's choice, 0: Cancel
    bool asked;
    int32_t direction;  // word 11 afterwards
    int type, kind;
  };
  const Case cases[] = {
      {"section set along Z", SECTIONSET, 3, 0, false, 3, 1, 2},
      {"profile set along X, Y chosen", DPROJSET, 1, 2, true, 2, 0, 1},
      {"profile set along X, Cancel", SPROJSET, 1, 0, true, 1, 0, 0},
  };
  static int answer, asked_from;
  curve_dialog_hooks().axis = [](int* axis, const char*) {
    asked_from = *axis;
    if (answer) *axis = answer;
    return answer ? 1 : 0;
  };
  install_curve_input_commands(nullptr);
  for (const Case& c : cases) {
    model_list_free();
    model_block_init();
    const Off g = add_group("part");
    const Off set = add_child(g, NODE, c.subtype);
    const Off curve = add_list(set, BSP_CURV3, zigzag());
    set_record_word11(at(set), c.stored);
    build_list();
    look_from({0, 0, 50});
    answer = c.answer;
    asked_from = 0;
    NewCurveType = NewCurveKind = -1;
    ASSERT_EQ(CShellDoc::OffsetEditCurve(at(curve), 0), 1) << c.what;
    EXPECT_EQ(asked_from, c.asked ? 3 : 0) << c.what;
    EXPECT_EQ(get_record_word11(at(set)), c.direction) << c.what;
    EXPECT_EQ(NewCurveType, c.type) << c.what;
    EXPECT_EQ(NewCurveKind, c.kind) << c.what;
    EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT) << c.what;
    EXPECT_EQ(ce_state().document_callback, &curve_input_done) << c.what;
    // The given curve shown beside the new one.
    ASSERT_EQ(curve_edit_state().entries.size(), 2u) << c.what;
    EXPECT_EQ(entry_record(curve_edit_state().entries[0]), at(curve)) << c.what;
    EXPECT_EQ(curve_edit_state().entries[1].owned, 1) << c.what;
    EXPECT_EQ(curve_input_done(0), 1);
    curve_edit_reset();
    curveedit_close();
    view_state_stack_reset();
    set_view_state(STATE_SELECT);
  }
  curve_dialog_hooks() = CurveDialogHooks{};
  offset_edit_start() = nullptr;
}

// The curve support's edit: its own end callback takes the result; without
// one installed nothing starts.
TEST_F(ViewCurveEdit, OffsetEditForTheCurveSupportEndsInItsCallback) {
  install_curve_input_commands(nullptr);
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, DPROJSET);
  const Off curve = add_list(set, BSP_CURV3, zigzag());
  set_record_word11(at(set), 3);
  build_list();
  look_from({0, 0, 50});
  support_offset_done() = nullptr;
  EXPECT_EQ(CShellDoc::OffsetEditCurve(at(curve), 1), 0);
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  static int ended = -1;
  support_offset_done() = [](int apply) {
    ended = apply;
    return curve_input_done(apply);
  };
  ASSERT_EQ(CShellDoc::OffsetEditCurve(at(curve), 1), 1);
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT);
  ASSERT_NE(ce_state().document_callback, nullptr);
  EXPECT_EQ(ce_state().document_callback(0), 1);
  EXPECT_EQ(ended, 0);
  curve_edit_reset();
  curveedit_close();
  view_state_stack_reset();
  set_view_state(STATE_SELECT);
  support_offset_done() = nullptr;
  offset_edit_start() = nullptr;
}

}  // namespace curveedit_view_curve_edit_test
