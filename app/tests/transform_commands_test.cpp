#include "app/transform_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "app/transform_dialog_hooks.h"
#include "app/shell_values.h"
#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/temp_vars_kept.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "model/io/model_state.h"
#include "model/io/undo_snapshots.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/transform_state.h"
#include "transform/units.h"
#include "transform/tests/transform_fixture.h"
#include "transform/user_plane.h"
#include "view/scene.h"

namespace app_transform_commands_test {

namespace fs = std::filesystem;

namespace {

// The i-th part's cube (0-based).
int32_t* cube(int i) {
  int32_t* out = nullptr;
  int n = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (n++ == i) rec_for_each_child(g, [&](int32_t* o) {
        out = o;
        return false;
      });
    return out == nullptr;
  });
  return out;
}

float first_x(int i) {
  int32_t* face = rec_data(cube(i));
  return word_float(rec_data(face)[0]);
}

std::vector<std::string> g_warnings;

class TransformCommandsTest : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    std::string tmpl = "/tmp/transform_commands_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    g_warnings.clear();
    shell_services().msg_box_warn = [](const char* t) {
      g_warnings.emplace_back(t);
      return 1;
    };
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    temp_ = get_temp_dir();
    shell_values_reset();
    fixpoint_state_reset();
    transform_undo_reset();
    install_transform_services();
    transform_services().fit_to_objects = nullptr;
    transform_services().model_tree_changed = nullptr;
    undo_history().Init();
    numeric_transform_reset();
    transform_dialog_hooks_reset();
    macro_state_reset();
    add_cube(add_group("a"), 0);
    add_cube(add_group("b"), 5);
  }
  void TearDown() override {
    macro_state_reset();
    transform_dialog_hooks_reset();
    numeric_transform_reset();
    undo_history().ClearAll();
    transform_services_reset();
    transform_undo_services() = TransformUndoServices{};
    model_state_reset();
    temp_files_reset();
    shell_services_reset();
    fs::remove_all(dir_);
    TransformModelTest::TearDown();
  }
  static void select_cube(int i) {
    model_list_reset();
    build_list();
    select_only(off(cube(i)));
  }
  fs::path dir_, temp_;
  // temp_dir_set points the variables into dir_, which goes.
  TempVarsKept temp_vars_;
};

TEST_F(TransformCommandsTest, UndoAndRedoOfAMoveReadNoSnapshot) {
  // A model step first: the move's step keeps its after-state as a file.
  ASSERT_EQ(undo_history().RecordStep("Add", undo_model_snapshot), 1);
  select_cube(1);
  ASSERT_EQ(move_selection(1, 2, 3, 1, 1), 1);
  ASSERT_EQ(undo_history().count(), 3);
  EXPECT_EQ(undo_history().step(2).kind, UNDO_STEP_SELF_REVERSING);
  EXPECT_EQ(undo_history().step(2).name, "Move");
  EXPECT_EQ(first_x(1), 6);
  // With every snapshot file gone, the move still undoes and redoes.
  for (const auto& e : fs::directory_iterator(temp_)) fs::remove(e.path());
  ASSERT_TRUE(fs::is_empty(temp_));
  int32_t* entity = nullptr;
  ASSERT_EQ(undo_history().Undo(&entity), 1);
  EXPECT_EQ(first_x(1), 5);
  EXPECT_EQ(first_x(0), 0);
  ASSERT_EQ(undo_history().Redo(&entity), 1);
  EXPECT_EQ(first_x(1), 6);
  EXPECT_EQ(undo_history().count(), 3);
}

TEST_F(TransformCommandsTest, UndoOfAGoneObjectSkipsWithAMessage) {
  select_cube(1);
  ASSERT_EQ(move_selection(1, 0, 0, 1, 1), 1);
  // The second part goes: its location now names nothing.
  rec_for_each_child(model_buffer, [](int32_t* g) {
    if (std::string(get_record_name(g)) == "b") {
      delete_record(g, model_buffer);
      return false;
    }
    return true;
  });
  model_list_reset();
  build_list();
  int32_t* entity = nullptr;
  ASSERT_EQ(undo_history().Undo(&entity), 1);
  EXPECT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(first_x(0), 0);  // the nearest object is left alone
  EXPECT_TRUE(undo_history().enabled());
}

TEST_F(TransformCommandsTest, RepeatAndUnitCommands) {
  select_cube(0);
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_REPEAT));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_FIXP_PASTE));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_MOVE_INTER));  // a drag command: not one of these
  ASSERT_EQ(move_selection(2, 0, 0, 1, 1), 1);
  select_cube(1);
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_REPEAT));
  ASSERT_EQ(run_transform_command(ID_TRANS_REPEAT), 1);
  EXPECT_EQ(first_x(1), 7);
  EXPECT_EQ(undo_history().count(), 2);
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_TO_ORIGIN), 1);
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_COPY), 1);
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_FIXP_PASTE));
}

TEST_F(TransformCommandsTest, DuplicateOfAPartIsOneUndoStep) {
  select_cube(0);
  current_node = model_node_find(cube(0));
  // The part, not the object: its node made current.
  int32_t* part = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    part = g;
    return false;
  });
  current_node = model_node_find(part);
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_DUPLICATE));
  ASSERT_EQ(run_transform_command(ID_TRANS_DUPLICATE), 1);
  EXPECT_EQ(count_child_records(model_buffer), 3);
  EXPECT_EQ(undo_history().count(), 1);
  EXPECT_EQ(undo_history().step(0).name, "Duplicate");
}


// The box of the i-th cube as its points lie.
std::array<float, 6> box_of(int i) {
  std::array<float, 6> b{};
  EXPECT_TRUE(get_record_bbox3d(cube(i), b.data(), 1));
  return b;
}

void expect_box(int i, std::array<float, 6> want, const std::string& what) {
  const std::array<float, 6> got = box_of(i);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-4) << what << " word " << k;
}

// A fix point set by number (here: to the origin) is the object's stored
// point, which scale, rotate and mirror take; the general mode stays, so the
// move commands keep the box's centre. Only a picked point sets mode 4.
TEST_F(TransformCommandsTest, FixPointByNumberKeepsTheModeAndIsTheScaleFixPoint) {
  select_cube(1);
  ASSERT_EQ(move_selection(3, 4, 5, 1, 1), 1);
  ASSERT_EQ(get_fixpoint_mode(), 1);
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_TO_ORIGIN), 1);
  EXPECT_EQ(get_fixpoint_mode(), 1);
  double scale[3], current[3];
  ASSERT_TRUE(get_scale_fixpoint(scale));
  EXPECT_EQ(std::vector<double>(scale, scale + 3), (std::vector<double>{0, 0, 0}));
  ASSERT_TRUE(get_current_fixpoint(current));
  const std::array<float, 6> b = box_of(1);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(current[k], (b[k] + b[k + 3]) / 2, 1e-4) << k;
}


// Plays one macro line of the command with its dialog hidden.
int replay(int command, const std::string& parameters) {
  macro_playing = 1;
  macro_ask_params = 0;
  current_macro_line().command = command;
  current_macro_line().parameters = parameters;
  const int done = run_transform_command(command);
  macro_playing = 0;
  return done;
}

// A replayed axis outside 1-3 or none turns about X; the fix point at the
// origin, a quarter turn about X keeps every x.
TEST_F(TransformCommandsTest, ReplayedRotateAxisOutOfRangeOrMissingTurnsAboutX) {
  struct Row {
    const char* line;
    std::array<float, 6> box;  // of the cube [5, 6]^3 after the turn
  } rows[] = {
      {"TransRotNumAngle=90,TransRotNumAxis=5,", {5, -6, 5, 6, -5, 6}},
      {"TransRotNumAngle=90,", {5, -6, 5, 6, -5, 6}},
      {"", {5, -6, 5, 6, -5, 6}},  // the angle's default is 90 too
      {"TransRotNumAngle=90,TransRotNumAxis=3,", {-6, 5, 5, -5, 6, 6}},
  };
  for (const Row& r : rows) {
    select_cube(1);
    ASSERT_EQ(set_object_fixpoint(0, 0, 0, 0), 1);
    const std::array<float, 6> before = box_of(1);
    ASSERT_EQ(replay(ID_TRANS_ROTATE_NUMERIC, r.line), 1) << r.line;
    expect_box(1, r.box, r.line);
    EXPECT_EQ(transform_runtime().state, 0);
    EXPECT_FALSE(TransformActive());
    // Back where it was for the next row.
    int32_t* entity = nullptr;
    ASSERT_EQ(undo_history().Undo(&entity), 1);
    expect_box(1, before, "undone");
  }
}

// Every mirror starts at +X: a replayed direction 0 or none mirrors in +X
// through the fix point, shifted by the offset, which is kept.
TEST_F(TransformCommandsTest, ReplayedMirrorDirectionOutOfRangeMirrorsInPlusX) {
  struct Row {
    const char* line;
    std::array<float, 6> box;
    double offset;
  } rows[] = {
      {"TransMirrOffset=0,TransMirrDirection=0,", {-6, 5, 5, -5, 6, 6}, 0},
      {"TransMirrOffset=0,", {-6, 5, 5, -5, 6, 6}, 0},
      {"TransMirrOffset=1,TransMirrDirection=4,", {-5, 5, 5, -4, 6, 6}, 1},
      {"TransMirrOffset=0,TransMirrDirection=2,", {5, -6, 5, 6, -5, 6}, 0},
  };
  for (const Row& r : rows) {
    select_cube(1);
    ASSERT_EQ(set_object_fixpoint(0, 0, 0, 0), 1);
    ASSERT_EQ(replay(ID_TRANS_MIRROR_NUMERIC, r.line), 1) << r.line;
    expect_box(1, r.box, r.line);
    EXPECT_EQ(get_mirror_offset(), r.offset) << r.line;
    // The undo puts the cube back, offset or not.
    int32_t* entity = nullptr;
    ASSERT_EQ(undo_history().Undo(&entity), 1);
    expect_box(1, {5, 5, 5, 6, 6, 6}, std::string("undone ") + r.line);
  }
}

// The move dialog's answer: the value type and texts it gives back.
struct MoveAnswer {
  int mode = -1;           // -1: as shown
  bool fix_point = false;  // the fix point's own texts as new values
  std::string x;           // not empty: the X text
  MoveEditptValues shown;
};
MoveAnswer g_move;

int answer_move(MoveEditptValues* v) {
  g_move.shown = *v;
  if (g_move.mode >= 0) v->mode = g_move.mode;
  if (g_move.fix_point)
    for (int k = 0; k < 3; ++k) v->value_text[k] = v->fix_text[k];
  if (!g_move.x.empty()) {
    v->value_text[0] = g_move.x;
    v->value_text[1] = v->value_text[2] = "0";
  }
  return 1;
}

// Relative "0.00000" and absolute at the fix point give a zero move; typed
// numbers read in the C locale whatever the program's locale.
TEST_F(TransformCommandsTest, NumericMoveReadsItsFields) {
  transform_dialog_hooks().move_editpt = answer_move;
  select_cube(1);
  const std::array<float, 6> start = box_of(1);

  g_move = {};
  run_transform_command(ID_TRANS_MOVE_EDITPT);
  EXPECT_EQ(g_move.shown.mode, 1);  // relative at start
  EXPECT_EQ(g_move.shown.value_text[0], "0.00000");
  EXPECT_EQ(g_move.shown.fix_text[2], "5.50000");  // the box centre under mode 1
  expect_box(1, start, "relative zero");

  g_move = {};
  g_move.mode = 0;
  g_move.fix_point = true;
  run_transform_command(ID_TRANS_MOVE_EDITPT);
  expect_box(1, start, "absolute at the fix point");

  // The value type is remembered: absolute shows the fix point.
  g_move = {};
  g_move.mode = 1;
  g_move.x = "1.5";
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 not installed";
  ASSERT_EQ(run_transform_command(ID_TRANS_MOVE_EDITPT), 1);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(g_move.shown.mode, 0);
  EXPECT_EQ(g_move.shown.value_text[1], "5.50000");
  std::array<float, 6> moved = start;
  moved[0] += 1.5f;
  moved[3] += 1.5f;
  expect_box(1, moved, "1.5 under de_DE");

  // Replayed texts read the same way.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  replay(ID_TRANS_MOVE_EDITPT, "TransMoveMode=1,TransMoveNumX=-1.5,TransMoveNumY=0,TransMoveNumZ=0,");
  std::setlocale(LC_ALL, "C");
  expect_box(1, start, "replayed -1.5");
}

// Move (its dialog) needs a single selection, Scale does not; a dialog not
// there leaves both off.
TEST_F(TransformCommandsTest, MoveDialogWantsOneSelectedScaleDoesNot) {
  select_cube(0);
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_MOVE));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_SCALE));
  static int shown = 0;
  shown = 0;
  transform_dialog_hooks().run_plain = [](int id) {
    shown = id;
    return 1;
  };
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_MOVE));
  EXPECT_EQ(run_transform_command(ID_TRANS_MOVE), 0);  // the answer is not read
  EXPECT_EQ(shown, 10094);
  model_list_reset();
  build_list();
  select_all({off(cube(0)), off(cube(1))});
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_MOVE));
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_SCALE));
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_SCALE_NUMERIC));
  macro_recording = 1;
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_MOVE_TO_ORIGIN));
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_MOVE_EDITPT));
}


// While a macro is recorded the line is written after the dialog, accepted
// or cancelled, under the command with the keys that replay it.
TEST_F(TransformCommandsTest, RecordedLinesCarryTheReplayKeys) {
  static std::vector<std::string> lines;
  lines.clear();
  macro_services().write_line = [](std::string_view l) { lines.emplace_back(l); };
  macro_recording = 1;
  transform_dialog_hooks().rotate = [](int* axis, double* angle) {
    *axis = 2;
    *angle = 45;
    return 1;
  };
  transform_dialog_hooks().mirror = [](int*, double*) { return 0; };  // Cancel
  select_cube(1);
  ASSERT_EQ(run_transform_command(ID_TRANS_ROTATE_NUMERIC), 1);
  EXPECT_EQ(run_transform_command(ID_TRANS_MIRROR_NUMERIC), 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("TransRotNumAngle=45"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("TransRotNumAxis=2"), std::string::npos) << lines[0];
  // The mirror's line has the values it opened with: +X, no offset.
  EXPECT_NE(lines[1].find("TransMirrDirection=4"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("TransMirrOffset=0"), std::string::npos) << lines[1];
  EXPECT_FALSE(TransformActive());
}

// ---- Platform placement and units ----

// A platform as the preferences keep one: shape and values.
struct FakePlatform {
  int shape;
  float values[5];
};
CPlatform* as_platform(FakePlatform* p) { return reinterpret_cast<CPlatform*>(p); }

std::vector<std::string> g_boxes;

class PlacementUnitsTest : public TransformCommandsTest {
 protected:
  void SetUp() override {
    TransformCommandsTest::SetUp();
    g_boxes.clear();
    shell_services().msg_box_ok = [](const char* t) {
      g_boxes.emplace_back(t);
      return 1;
    };
    platform_access().shape = [](const CPlatform* p, float v[5]) {
      const auto* f = reinterpret_cast<const FakePlatform*>(p);
      for (int k = 0; k < 5; ++k) v[k] = f->values[k];
      return f->shape;
    };
  }
  void TearDown() override {
    platform_access() = PlatformAccess{};
    TransformCommandsTest::TearDown();
  }
  // The ROOT current, nothing selected.
  static void select_root() {
    model_list_reset();
    build_list();
    selection_clear();
    current_node = model_node_find(model_buffer);
  }
};

TEST_F(PlacementUnitsTest, PlatformsProposeTheirPoints) {
  FakePlatform cylinder{1, {0, 0, 0, 50, 100}};
  FakePlatform box{0, {10, 20, 5, 110, 220}};
  struct Row {
    const char* what;
    CPlatform* platform;
    int command;
    std::array<double, 3> want;
  } rows[] = {
      {"cylinder positive", as_platform(&cylinder), ID_MOVE_POSITIVE, {-100, -100, 0}},
      {"cylinder center", as_platform(&cylinder), ID_MOVE_CENTER, {0, 0, 0}},
      {"box positive", as_platform(&box), ID_MOVE_POSITIVE, {10, 20, 5}},
      {"box center", as_platform(&box), ID_MOVE_CENTER, {60, 120, 5}},
      {"box level", as_platform(&box), ID_MOVE_LEVEL, {5, 0, 0}},
      {"no platform", nullptr, ID_MOVE_POSITIVE, {0, 0, 0}},
  };
  for (const Row& r : rows) {
    std::array<double, 3> got{9, 9, 9};
    placement_proposal(r.command, r.platform, got.data());
    EXPECT_EQ(got, r.want) << r.what;
  }
}

// The dialog gets the proposal; without a platform list (the list is empty
// until the Platforms dialog fills it) it is the origin.
TEST_F(PlacementUnitsTest, MovePositiveWithoutPlatformProposesTheOrigin) {
  static std::array<double, 3> shown;
  shown = {9, 9, 9};
  transform_dialog_hooks().move_positive = [](double xyz[3]) {
    std::copy(xyz, xyz + 3, shown.begin());
    xyz[0] = -1;
    return 1;
  };
  EXPECT_EQ(CShellDoc::GetPlatform(0), nullptr);
  select_cube(1);
  ASSERT_TRUE(transform_command_enabled(ID_MOVE_POSITIVE));
  ASSERT_EQ(run_transform_command(ID_MOVE_POSITIVE), 1);
  EXPECT_EQ(shown, (std::array<double, 3>{0, 0, 0}));
  expect_box(1, {-1, 0, 0, 0, 1, 1}, "moved");
  EXPECT_FALSE(TransformActive());
}

// Platforms reach below zero: a replayed level of -5 is taken as it is.
TEST_F(PlacementUnitsTest, ReplayedNegativeLevelMovesThere) {
  transform_dialog_hooks().move_level = [](double*) { return 0; };
  select_cube(1);
  ASSERT_EQ(replay(ID_MOVE_LEVEL, "RPMoveLevelZ=-5,"), 1);
  expect_box(1, {5, 5, -5, 6, 6, -4}, "level");
  ASSERT_EQ(replay(ID_MOVE_CENTER, "RPMoveCenterX=-10,RPMoveCenterY=-20,RPMoveCenterZ=-1,"), 0)
      << "no dialog: off";
  transform_dialog_hooks().move_center = [](double*) { return 0; };
  ASSERT_EQ(replay(ID_MOVE_CENTER, "RPMoveCenterX=-10,RPMoveCenterY=-20,RPMoveCenterZ=-1,"), 1);
  expect_box(1, {-10.5f, -20.5f, -1, -9.5f, -19.5f, 0}, "center");
}

TEST_F(PlacementUnitsTest, InchesToMmFollowsTheModelsUnit) {
  static std::vector<std::string> lines;
  lines.clear();
  macro_services().write_line = [](std::string_view l) { lines.emplace_back(l); };
  select_root();
  ASSERT_EQ(set_object_units(model_buffer, 3), 1);
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_SCALE_INCHTOMM));
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_SCALE_MMTOINCH));
  ASSERT_EQ(set_object_units(model_buffer, 5), 1);
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_SCALE_INCHTOMM));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_SCALE_MMTOINCH));
  macro_recording = 1;
  ASSERT_EQ(run_transform_command(ID_TRANS_SCALE_INCHTOMM), 1);
  macro_recording = 0;
  EXPECT_EQ(get_object_units(model_buffer), 3);
  EXPECT_EQ(get_object_units(cube(0)), 3);
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_SCALE_INCHTOMM));
  const std::array<float, 6> b = box_of(1);
  EXPECT_NEAR(b[3] - b[0], 25.4f, 1e-3);
  ASSERT_EQ(lines.size(), 1u);  // an empty line under the command
  EXPECT_EQ(transform_runtime().state, 0);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PlacementUnitsTest, ConvertUnitScalesByTheRatioOfTheUnits) {
  static int chosen;
  transform_dialog_hooks().convert_unit = [](int, int* code) {
    *code = chosen;
    return 1;
  };
  struct Row {
    int from, to;
    float size;  // of the unit cube after
  } rows[] = {{3, 4, 0.1f}, {5, 3, 25.4f}};
  for (const Row& r : rows) {
    select_root();
    ASSERT_EQ(set_object_units(model_buffer, r.from), 1);
    const std::array<float, 6> before = box_of(1);
    chosen = r.to;
    ASSERT_TRUE(transform_command_enabled(ID_TRANS_SCALE_CONVERTUNIT));
    ASSERT_EQ(run_transform_command(ID_TRANS_SCALE_CONVERTUNIT), 1) << r.from;
    const std::array<float, 6> b = box_of(1);
    EXPECT_NEAR(b[3] - b[0], r.size * (before[3] - before[0]), 1e-4) << r.from << " to " << r.to;
    EXPECT_EQ(get_object_units(model_buffer), r.to);
  }
  // Equal units: the box, nothing else.
  chosen = 3;
  const std::array<float, 6> before = box_of(1);
  EXPECT_EQ(run_transform_command(ID_TRANS_SCALE_CONVERTUNIT), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Current and the selected unit are the same.");
  EXPECT_EQ(box_of(1), before);
  EXPECT_EQ(undo_history().count(), 2);
  EXPECT_EQ(convert_units(nullptr, 3, 5), 0);
}

TEST_F(PlacementUnitsTest, UnitCommandsBelowTheRootAskForIt) {
  transform_dialog_hooks().convert_unit = [](int, int* code) {
    *code = 5;
    return 1;
  };
  for (int command : {ID_TRANS_SCALE_MMTOINCH, ID_TRANS_SCALE_CONVERTUNIT}) {
    g_boxes.clear();
    select_root();
    ASSERT_EQ(set_object_units(model_buffer, 3), 1);
    select_cube(1);
    const std::array<float, 6> before = box_of(1);
    ASSERT_TRUE(transform_command_enabled(command)) << command;
    EXPECT_EQ(run_transform_command(command), 0);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Please select Model Tree root All"})) << command;
    EXPECT_EQ(box_of(1), before);
    EXPECT_EQ(get_object_units(cube(1)), 3);
  }
}

// Choosing a mode in any of the four fix-point menus checks its item in
// all four; each records its empty line.
TEST_F(TransformCommandsTest, FixPointModesCheckTheSameItemInEveryMenu) {
  static std::vector<std::string> lines;
  lines.clear();
  macro_services().write_line = [](std::string_view l) { lines.emplace_back(l); };
  macro_recording = 1;
  select_cube(0);
  const int menus[4][3] = {
      {ID_TRANS_FIXP_CENTER, ID_TRANS_FIXP_BBMIN, ID_TRANS_FIXP_BBMAX},
      {ID_TRANS_MOVFIXP_CENTER, ID_TRANS_MOVFIXP_BBMIN, ID_TRANS_MOVFIXP_BBMAX},
      {ID_TRANS_SCAFIXP_CENTER, ID_TRANS_SCAFIXP_BBMIN, ID_TRANS_SCAFIXP_BBMAX},
      {ID_TRANS_ROTFIXP_CENTER, ID_TRANS_ROTFIXP_BBMIN, ID_TRANS_ROTFIXP_BBMAX},
  };
  // Maximum first, then the scale menu's centre.
  for (int chosen : {ID_TRANS_ROTFIXP_BBMAX, ID_TRANS_SCAFIXP_CENTER}) {
    ASSERT_TRUE(transform_command_enabled(chosen));
    ASSERT_EQ(run_transform_command(chosen), 1);
    const int item = chosen == ID_TRANS_SCAFIXP_CENTER ? 0 : 2;
    for (const auto& menu : menus)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(transform_command_checked(menu[k]), k == item) << menu[k];
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("ID_TRANS_SCAFIXP_CENTER,", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(":;"), std::string::npos) << "no parameters: " << lines[1];
}

// A replayed line sets the fix point; the line recorded holds what the
// dialog took.
TEST_F(TransformCommandsTest, NumericFixPointReplaysAndRecordsItsValues) {
  select_cube(1);
  ASSERT_EQ(replay(ID_TRANS_FIXP_NUMERIC, "TransFixNumFx=1.5,TransFixNumFy=-2,TransFixNumFz=7,"), 1);
  double p[3];
  ASSERT_TRUE(get_scale_fixpoint(p));
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{1.5, -2, 7}));
  EXPECT_FALSE(TransformActive());

  static std::vector<std::string> lines;
  static std::string shown;
  lines.clear();
  macro_services().write_line = [](std::string_view l) { lines.emplace_back(l); };
  macro_recording = 1;
  transform_dialog_hooks().fixpoint = [](const double*, std::string texts[3]) {
    shown = texts[0] + " " + texts[1] + " " + texts[2];
    texts[0] = "4";
    texts[1] = "0.25";
    texts[2] = "-8";
    return 1;
  };
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_NUMERIC), 1);
  EXPECT_EQ(shown, "1.50000 -2.00000 7.00000");  // the numeric fix point kept
  ASSERT_EQ(lines.size(), 1u);
  for (const char* kv : {"TransFixNumFx=4", "TransFixNumFy=0.25", "TransFixNumFz=-8"})
    EXPECT_NE(lines[0].find(kv), std::string::npos) << lines[0];
  ASSERT_TRUE(get_scale_fixpoint(p));
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{4, 0.25, -8}));
}

TEST_F(TransformCommandsTest, FreezeRedrawsOnlyAsItUnfreezes) {
  static std::vector<std::string> redraws;
  redraws.clear();
  doc_view_hooks().redraw_all_views = [](const char* reason) { redraws.emplace_back(reason); };
  select_cube(0);
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_FREEZE), 1);
  EXPECT_TRUE(transform_command_checked(ID_TRANS_FIXP_FREEZE));
  EXPECT_TRUE(redraws.empty());
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_FREEZE), 1);
  EXPECT_FALSE(is_fixpoint_frozen());
  EXPECT_EQ(redraws, (std::vector<std::string>{"OnTransFixpFreeze"}));
  doc_view_hooks().redraw_all_views = nullptr;
}

// The user-plane commands set the plane and leave the fix point; In User
// Plane waits for one; to Points wants the single view; the two that set
// nothing stay off.
TEST_F(TransformCommandsTest, UserPlanesKeepTheFixPoint) {
  select_cube(1);
  user_plane_reset();
  ASSERT_EQ(set_object_fixpoint(3, 4, 5, 0), 1);
  struct Case {
    int command, kind;
  } cases[] = {{ID_TRANS_REFPL_XYPLANE, 1}, {ID_TRANS_REFPL_ZXPLANE, 2}, {ID_TRANS_REFPL_YZPLANE, 3}};
  for (const Case& c : cases) {
    ASSERT_EQ(run_transform_command(c.command), 1);
    EXPECT_EQ(user_plane().kind, c.kind);
    EXPECT_TRUE(is_user_plane_defined());
    double p[3];
    ASSERT_TRUE(get_object_fixpoint(p));
    EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{3, 4, 5}));
  }
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_REFPL_POINTS));
  view_panes().four_view = 1;
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_REFPL_POINTS));
  view_panes().four_view = 0;
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_FIXPOINT));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_REFPLANE));
  user_plane_reset();
}

// Repeat waits for a repeatable step and is off while a macro is recorded;
// Duplicate stops at a No to the large-model question.
TEST_F(TransformCommandsTest, RepeatAndDuplicateRules) {
  select_cube(0);
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_REPEAT));
  ASSERT_EQ(move_selection(2, 0, 0, 1, 1), 1);
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_REPEAT));
  macro_recording = 1;
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_REPEAT));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_DUPLICATE));
  macro_recording = 0;
  numeric_transform_services().large_model_question = [] { return 0; };
  EXPECT_EQ(run_transform_command(ID_TRANS_DUPLICATE), 0);
  EXPECT_EQ(count_child_records(model_buffer), 2);
  EXPECT_EQ(undo_history().count(), 1);  // the move's
  numeric_transform_services().large_model_question = nullptr;
}

}  // namespace

}  // namespace app_transform_commands_test
