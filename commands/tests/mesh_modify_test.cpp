#include "commands/mesh_modify.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/boolean_dialog.h"
#include "app/fix_dialogs.h"
#include "app/command_ids.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/mesh_tool_dialog_hooks.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/operation_frame.h"
#include "commands/tests/command_file_test.h"
#include "commands/verify_repair.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "curves/triangulation_values.h"
#include "model/ops/mesh_modify_cores.h"
#include "model/ops/surface_triangulate.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/io/tool_runner.h"
#include "select/selection_mode.h"
#include "surfaces/surface_triangulation.h"
#include "view/repair_colours.h"

namespace commands_mesh_modify_test {

namespace fs = std::filesystem;

#define REQUIRE_TEST_DATA() \
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set"

namespace {

std::vector<std::string> g_oks;        // information and warning boxes
std::vector<std::string> g_questions;  // OK/Cancel and Yes/No questions
std::vector<std::string> g_events;     // pages and questions in order
int g_answer = 1;
int g_modified = 0;
int g_rebuilds = 0;
int32_t* g_rebuilt_with = nullptr;

// The document's tree: one node for the ROOT and one per ROOT child; the
// result's node (the ROOT's for the ROOT) selected and current.
void counted_rebuild(int, int, int32_t* result, int, int) {
  ++g_rebuilds;
  g_rebuilt_with = result;
  selection_rebuild_top_level(result);
}

std::ptrdiff_t add_record(std::ptrdiff_t parent, int32_t listtype, int32_t subtype,
                          const char* name = nullptr) {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
  init_record(h.data(), listtype, subtype);
  if (name) set_record_name(h.data(), name);
  return lastinsert(parent < 0 ? nullptr : model_buffer + parent, model_buffer, h.data()) -
         model_buffer;
}

// A group at the end of the ROOT holding one POLYHD of `faces` triangles.
int32_t* add_polyhd_group(const char* name, int faces) {
  const std::ptrdiff_t g = add_record(-1, NODE, GROUP, name);
  const std::ptrdiff_t p = add_record(g, NODE, POLYHD);
  std::vector<int32_t> face(static_cast<std::size_t>(get_header_length_for_subtype(FACE)));
  init_record(face.data(), POLYG3, FACE);
  for (int f = 0; f < 9; ++f) face.push_back(float_word(static_cast<float>(f % 3 == 0 ? f : 0)));
  face[W_DATALEN] = 9;
  for (int f = 0; f < faces; ++f) lastinsert(model_buffer + p, model_buffer, face.data());
  return model_buffer + g;
}

// A group at the end of the ROOT holding one (empty) surface.
int32_t* add_surface_group(const char* name) {
  const std::ptrdiff_t g = add_record(-1, NODE, GROUP, name);
  add_record(g, NODE, SURFACE, "surface");
  return model_buffer + g;
}

std::vector<int32_t*> top_level_models() { return child_records(model_buffer); }

std::string undo_name() {
  std::string name;
  return undo_history().UndoName(&name) == 1 ? name : std::string();
}

// The reduce dialog answering OK with the values it was given.
void accept_reduce_dialog() {
  mesh_tool_dialog_hooks().edge_reduce = [](ReductionValues*) { return 1; };
}

class MeshModify : public CommandFileTest {
 protected:
  MeshModify() : CommandFileTest("mesh_modify_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_oks.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
    s.msg_box_ok_cancel = [](const char* t) {
      g_questions.emplace_back(t);
      g_events.emplace_back(t);
      return g_answer;
    };
    s.msg_box_yes_no = s.msg_box_ok_cancel;
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    triangulation_values_reset();
    mesh_modify_cores_reset();
    surface_triangulation_hooks_reset();
    boolean_dialog_hooks_reset();
    mesh_modify_reset();
    mesh_tool_dialog_hooks_reset();
    document_services().rebuild_model_tree = counted_rebuild;
    document_services().set_modified_flag = [](int m) { g_modified = m; };
    document_services().run_settings_sheet = [](int kind) {
      g_events.push_back("sheet " + std::to_string(kind));
      return 1;
    };
    g_oks.clear();
    g_questions.clear();
    g_events.clear();
    g_answer = 1;
    g_modified = 0;
    g_rebuilds = 0;
    g_rebuilt_with = nullptr;
  }
  void TearDown() override {
    SetOperationStatus(0, nullptr);
    triangulation_values_reset();
    macro_state_reset();
    mesh_modify_cores_reset();
    surface_triangulation_hooks_reset();
    boolean_dialog_hooks_reset();
    mesh_modify_reset();
    fix_dialog_hooks_reset();
    mesh_tool_dialog_hooks_reset();
    extrude_commands_reset();
    CommandFileTest::TearDown();
  }

  // The ROOT and its groups in the model list, the record's node current.
  static void make_current(const int32_t* rec) { counted_rebuild(1, 0, const_cast<int32_t*>(rec), 1, 1); }
  // Opens the file as File > Open does (Insert with replace 0), its group current.
  int32_t* open(const fs::path& p, int replace = 1) {
    if (!read_into_model(p, replace)) return nullptr;
    std::vector<int32_t*> all = icktxt_groups();
    if (all.empty()) return nullptr;
    make_current(all.back());
    return all.back();
  }
  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? fs::path(d) / name : fs::path();
  }
};

// ---- Reduce ----

TEST_F(MeshModify, ReduceShowsTheReduction) {
  make_current(add_polyhd_group("part", 1000));
  static int32_t* source = nullptr;
  source = current_record();
  mesh_modify_cores().reduce_model = [](int32_t* rec, int flag, const char* name) -> int32_t* {
    EXPECT_EQ(rec, source);
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(name, "Reduced");
    return add_polyhd_group("part Reduced", 750);
  };
  g_rebuilds = 0;
  OnReduce();
  EXPECT_EQ(g_oks, std::vector<std::string>{"Reduction 25.00 %"});
  EXPECT_EQ(g_rebuilds, 1);
  EXPECT_EQ(g_modified, 1);
  EXPECT_EQ(undo_name(), "Reduce");
  EXPECT_EQ(GetOperationStatus(), 0);
  // The Modify Geometry sheet's Reduce page came first.
  EXPECT_EQ(g_events, std::vector<std::string>{"sheet 6"});
  EXPECT_EQ(operation_frame().latest_page, 2);
}

TEST_F(MeshModify, ReduceOfAModelWithoutTrianglesShowsNothing) {
  make_current(add_polyhd_group("empty", 0));
  mesh_modify_cores().reduce_model = [](int32_t* rec, int, const char*) { return rec; };
  OnReduce();
  EXPECT_TRUE(g_oks.empty()) << ::testing::PrintToString(g_oks);
  EXPECT_EQ(g_modified, 1);
}

// Without a reducer the entry says so, and the command changes nothing.
TEST_F(MeshModify, ReduceWithoutACore) {
  mesh_modify_cores().reduce_model = nullptr;
  make_current(add_polyhd_group("part", 10));
  OnReduce();
  EXPECT_EQ(g_oks, std::vector<std::string>{"Reduce is not available."});
  EXPECT_EQ(g_rebuilds, 1);  // only the test's own
  EXPECT_EQ(g_modified, 0);
  EXPECT_TRUE(g_events.empty()) << ::testing::PrintToString(g_events);
  EXPECT_EQ(undo_history().count(), 0);
  EXPECT_EQ(GetOperationStatus(), 0);
}

// Modify > Reduce... thins the opened model in its place with the reduce
// settings and reports the reduction.
TEST_F(MeshModify, MenuReduceThinsTheModelInItsPlace) {
  const fs::path p = data("openscad/CSG.stl");
  if (!fs::exists(p)) GTEST_SKIP() << "no test data";
  int32_t* g = open(p);
  ASSERT_NE(g, nullptr);
  const std::ptrdiff_t at = g - model_buffer;
  ReductionValues& rv = operation_values().reduction;
  rv.method = 1;  // down to a triangle count
  rv.triangle_count = 1000;
  accept_reduce_dialog();
  OnEdgeReduce();
  ASSERT_EQ(g_oks.size(), 1u);
  EXPECT_NE(g_oks[0].find('%'), std::string::npos) << g_oks[0];
  EXPECT_EQ(g_modified, 1);
  EXPECT_EQ(undo_name(), "Reduce");
  const std::string name = get_record_name(model_buffer + at);
  EXPECT_NE(name.find("(Reduced)"), std::string::npos) << name;
}

// The reduce dialog comes first: without it the command is greyed, its
// Cancel reduces nothing, and its OK's values are the ones stored and used.
TEST_F(MeshModify, EdgeReduceAsksItsDialogFirst) {
  const fs::path p = data("openscad/CSG.stl");
  if (!fs::exists(p)) GTEST_SKIP() << "no test data";
  int32_t* g = open(p);
  ASSERT_NE(g, nullptr);
  const int before = icktxt_triangle_count(icktxt_groups().front());
  const ReductionValues saved = operation_values().reduction;
  operation_values().reduction = ReductionValues{};
  EXPECT_FALSE(mesh_modify_core_present(ID_REDUCE_TRIANGLES));
  static int asked = 0;
  asked = 0;
  mesh_tool_dialog_hooks().edge_reduce = [](ReductionValues* v) {
    ++asked;
    v->method = 1;
    v->use_triangle_count = 1;
    v->triangle_count = 1000;
    return 0;
  };
  EXPECT_TRUE(mesh_modify_core_present(ID_REDUCE_TRIANGLES));
  OnEdgeReduce();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(icktxt_triangle_count(icktxt_groups().front()), before);
  EXPECT_EQ(operation_values().reduction.method, 0) << "Cancel stores nothing";
  EXPECT_EQ(undo_history().count(), 0);
  EXPECT_TRUE(g_oks.empty());

  mesh_tool_dialog_hooks().edge_reduce = [](ReductionValues* v) {
    v->method = 1;
    v->use_triangle_count = 1;
    v->triangle_count = 1000;
    return 1;
  };
  OnEdgeReduce();
  EXPECT_EQ(operation_values().reduction.method, 1);
  EXPECT_EQ(operation_values().reduction.use_triangle_count, 1);
  EXPECT_LE(icktxt_triangle_count(icktxt_groups().front()), 1000);
  EXPECT_EQ(undo_name(), "Reduce");
  operation_values().reduction = saved;
}

// ---- Refine ----

TEST_F(MeshModify, RefineWithAndWithoutResult) {
  make_current(add_polyhd_group("part", 10));
  mesh_modify_cores().refine_model = [](int32_t*, int, const char*) -> int32_t* { return nullptr; };
  g_rebuilds = 0;
  OnRefine();
  EXPECT_TRUE(g_oks.empty());
  EXPECT_EQ(g_rebuilds, 0);
  EXPECT_EQ(g_modified, 0);
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_EQ(undo_name(), "Refine");

  mesh_modify_cores().refine_model = [](int32_t* rec, int, const char* name) {
    EXPECT_STREQ(name, "Refined");
    return rec;
  };
  OnRefine();
  EXPECT_EQ(g_oks, std::vector<std::string>{"Refine ready."});
  EXPECT_EQ(g_modified, 1);
  EXPECT_EQ(GetOperationStatus(), 0);
}

// A cancelled page ends the command before its undo step.
TEST_F(MeshModify, CancelledPageEndsBeforeTheUndoStep) {
  make_current(add_polyhd_group("part", 10));
  static int calls = 0;
  calls = 0;
  mesh_modify_cores().refine_model = [](int32_t* rec, int, const char*) {
    ++calls;
    return rec;
  };
  document_services().run_settings_sheet = [](int) { return 0; };
  OnRefine();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(undo_history().count(), 0);
  EXPECT_EQ(GetOperationStatus(), 0);
}

// ---- Offset ----

TEST_F(MeshModify, OffsetAsksItsColourQuestionOncePerRun) {
  make_current(add_polyhd_group("part", 10));
  static int calls = 0;
  calls = 0;
  mesh_modify_cores().offset_models = [](int flag, const char* name, int32_t* const* records,
                                         int count) -> int32_t* {
    ++calls;
    EXPECT_EQ(flag, 0);
    EXPECT_STREQ(name, "Offset");
    EXPECT_EQ(count, 1);
    return count > 0 ? records[0] : nullptr;
  };
  g_answer = 0;
  OnOffset();
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_NE(g_questions[0].find("Continue Offset?"), std::string::npos);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(undo_history().count(), 0);

  // Not again in this run, even after No.
  g_questions.clear();
  g_answer = 1;
  OnOffset();
  EXPECT_TRUE(g_questions.empty()) << ::testing::PrintToString(g_questions);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g_oks, std::vector<std::string>{"Offset ready."});
  EXPECT_EQ(undo_name(), "Offset");
  EXPECT_EQ(g_modified, 1);
  EXPECT_EQ(GetOperationStatus(), 0);
}

// With rounding on, 41545 comes after the page and No changes nothing.
TEST_F(MeshModify, OffsetWithRoundingAsksAfterThePage) {
  make_current(add_polyhd_group("part", 10));
  static int calls = 0;
  calls = 0;
  mesh_modify_cores().offset_models = [](int, const char*, int32_t* const* r, int) {
    ++calls;
    return r[0];
  };
  document_services().run_settings_sheet = [](int kind) {
    g_events.push_back("sheet " + std::to_string(kind));
    operation_values().mesh.offset_round = 1;
    return 1;
  };
  g_answer = 1;
  OnOffset();  // the colour question, Yes; the page; the rounding question, Yes
  ASSERT_EQ(g_events.size(), 3u);
  EXPECT_NE(g_events[0].find("Continue Offset?"), std::string::npos);
  EXPECT_EQ(g_events[1], "sheet 6");
  EXPECT_NE(g_events[2].find("Round corners"), std::string::npos);
  EXPECT_EQ(calls, 1);

  g_events.clear();
  g_answer = 0;
  const int steps = undo_history().count();
  OnOffset();
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_NE(g_events[1].find("Round corners"), std::string::npos);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(undo_history().count(), steps);
}

// Outside the full product neither question is asked; on the ROOT every
// top-level model is offset, and the selection is cleared before the core.
TEST_F(MeshModify, OffsetOfTheRootTakesEveryModel) {
  g_edition.mvp_flag = 0;
  add_polyhd_group("a", 3);
  add_polyhd_group("b", 4);
  make_current(model_buffer);
  static std::vector<int32_t*> got;
  static int selected = -1;
  got.clear();
  mesh_modify_cores().offset_models = [](int, const char*, int32_t* const* r, int n) {
    got.assign(r, r + n);
    selected = selection_count();
    return r[n - 1];
  };
  operation_values().mesh.offset_round = 1;
  OnOffset();
  EXPECT_TRUE(g_questions.empty());
  EXPECT_EQ(got, top_level_models());
  EXPECT_EQ(selected, 0);
}

// ---- Triangulate ----

// "FacetedTriangSTLpp" 1 runs Repair Shells on the result and leaves the
// display in repair colours whatever the answer to the colour question.
TEST_F(MeshModify, TriangulateRepairsWhenAsked) {
  REQUIRE_TEST_DATA();
  for (int repair : {0, 1}) {
    SCOPED_TRACE(repair);
    ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
    make_current(add_surface_group("surfaces"));
    set_colour_display_mode(0);
    set_scene_repair_colours(0);
    undo_history().ClearAll();
    static int32_t* surfaces = nullptr;
    surfaces = current_record();
    surface_triangulation_hooks().triangulate_surfaces =
        [](int engine, const char* model, int32_t* rec, int* failed, const char* name) {
          EXPECT_EQ(engine, 0);
          EXPECT_STREQ(model, "surfaces");
          EXPECT_EQ(rec, surfaces);
          EXPECT_STREQ(name, "SURF Triangulate");
          *failed = 0;
          return icktxt_groups().front();
        };
    document_services().run_settings_sheet = [](int) { return 1; };
    triangulation_values().pages_control = repair;
    g_answer = 0;  // No to the colour question
    OnTriangulate();
    EXPECT_EQ(undo_history().count(), repair ? 2 : 1);
    EXPECT_EQ(undo_name(), repair ? "Repair Shells" : "Triangulate");
    EXPECT_EQ(get_colour_display_mode(), repair ? kRepairColourMode : 0);
    EXPECT_EQ(get_scene_repair_colours(), repair ? 1 : 0);
    EXPECT_EQ(g_modified, 1);
    EXPECT_EQ(GetOperationStatus(), 0);
    if (repair) {
      EXPECT_EQ(open_triangles(icktxt_groups().front()), 0);
    }
  }
}

TEST_F(MeshModify, TriangulateFailures) {
  // Without a triangulation: said so before the page and the undo step.
  make_current(add_surface_group("surfaces"));
  OnTriangulate();
  EXPECT_EQ(g_oks, std::vector<std::string>{"Triangulate is not available."});
  EXPECT_TRUE(g_events.empty()) << ::testing::PrintToString(g_events);
  EXPECT_EQ(undo_history().count(), 0);

  // Not a surface model: the warning, and nothing else.
  surface_triangulation_hooks().triangulate_surfaces = [](int, const char*, int32_t*,
                                                          int* failed, const char*) -> int32_t* {
    *failed = -1;
    return nullptr;
  };
  g_oks.clear();
  make_current(add_polyhd_group("part", 3));
  OnTriangulate();
  EXPECT_EQ(g_oks, std::vector<std::string>{"Please select a surface model."});
  EXPECT_EQ(undo_history().count(), 0);

  // The triangulation did not start: 40706, input enabled again, no
  // modified mark.
  g_oks.clear();
  make_current(add_surface_group("surfaces"));
  OnTriangulate();
  EXPECT_EQ(g_oks, std::vector<std::string>{"Failed to initialize triangulation."});
  EXPECT_EQ(g_modified, 0);
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_EQ(undo_name(), "Triangulate");

  // Some surfaces left: the result is used and 40705 gives their number.
  g_oks.clear();
  surface_triangulation_hooks().triangulate_surfaces = [](int, const char*, int32_t* rec,
                                                          int* failed, const char*) {
    *failed = 2;
    return rec;
  };
  triangulation_values().pages_control = 0;
  OnTriangulate();
  EXPECT_EQ(g_oks, std::vector<std::string>{"Failed to triangulate 2 surface(s)"});
  EXPECT_EQ(g_modified, 1);
}

// The real triangulation on a VDA-FS cube of six faces opened as File > Open
// opens it: the tree gains "<model> (SURF Triangulate)", a closed triangle
// model of the cube.
TEST_F(MeshModify, TriangulateTheOpenedCube) {
  const fs::path file = dir_ / "cube.vda";
  {
    std::ofstream out(file);
    static const int faces[6][3][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
    out << "CUBE     = HEADER / 1\nUNIT CUBE\n";
    for (int f = 0; f < 6; ++f) {
      out << "F" << f + 1 << "       = SURF / 1, 1, 0., 1., 0., 1., 2, 2";
      for (int k = 0; k < 3; ++k)
        out << ",\n  " << faces[f][0][k] << "., " << faces[f][1][k] << "., " << faces[f][2][k] << "., 0.";
      out << "\n";
    }
    out << "E        = END\n";
  }
  int32_t* current = nullptr;
  ASSERT_TRUE(read_into_model(file, 1, &current));
  int32_t* source = nullptr;
  for (int32_t* g : top_level_models())
    if (record_contains_surface(g)) source = g;
  ASSERT_NE(source, nullptr);
  const std::string model = get_record_name(source);
  make_current(source);
  surface_triangulate_install();
  document_services().run_settings_sheet = [](int) { return 1; };
  triangulation_values().pages_control = 0;
  OnTriangulate();
  EXPECT_TRUE(g_oks.empty()) << ::testing::PrintToString(g_oks);
  ASSERT_NE(g_rebuilt_with, nullptr);
  EXPECT_EQ(std::string(get_record_name(g_rebuilt_with)), model + " (SURF Triangulate)");
  bool listed = false;
  for (ModelNode* n = model_list_head; n; n = n->next)
    listed = listed || model_node_entity(n) == g_rebuilt_with;
  EXPECT_TRUE(listed) << "the tree lists the triangle model";
  EXPECT_EQ(rec_subtype(g_rebuilt_with), ICKTXT);
  EXPECT_EQ(open_triangles(g_rebuilt_with), 0);
  EXPECT_EQ(undo_name(), "Triangulate");
  EXPECT_EQ(g_modified, 1);
}

// Each key once: a replayed line without "FacetedTriangTol" keeps its
// default, and a recorded line carries it once.
TEST_F(MeshModify, TriangulateRegistersTheToleranceOnce) {
  make_current(add_surface_group("surfaces"));
  surface_triangulation_hooks().triangulate_surfaces = [](int, const char*, int32_t* rec,
                                                          int* failed, const char*) {
    *failed = 0;
    return rec;
  };
  macro_playing = 1;
  current_macro_line().command = ID_TRIANGULATE;
  current_macro_line().parameters = "FacetedTriangSTLpp=0,";
  OnTriangulate();
  EXPECT_FLOAT_EQ(triangulation_values().surface_accuracy, 0.1f);
  EXPECT_EQ(macro_params().count(), 5);
  macro_playing = 0;

  macro_recording = 1;
  OnTriangulate();
  const std::string& line = current_macro_line().parameters;
  std::size_t n = 0;
  for (std::size_t at = line.find("FacetedTriangTol="); at != std::string::npos;
       at = line.find("FacetedTriangTol=", at + 1))
    ++n;
  EXPECT_EQ(n, 1u) << line;
}

// The second engine gets its settings from the page's values.
TEST_F(MeshModify, TriangulateWithTheSecondEngine) {
  make_current(add_surface_group("surfaces"));
  static SecondEngineSettings handed;
  static int engine = -1;
  surface_triangulation_hooks().set_second_engine = [](const SecondEngineSettings& s) {
    handed = s;
  };
  surface_triangulation_hooks().triangulate_surfaces = [](int e, const char*, int32_t* rec,
                                                          int* failed, const char*) {
    engine = e;
    *failed = 0;
    return rec;
  };
  document_services().run_settings_sheet = [](int) {
    second_engine_choice() = 1;
    triangulation_values().surface_accuracy = 0.25f;
    triangulation_values().max_edge_length = 3.0f;
    triangulation_values().pages_control = 0;
    return 1;
  };
  OnTriangulate();
  EXPECT_EQ(engine, 1);
  EXPECT_EQ(handed.fill_gaps, 0);
  EXPECT_FLOAT_EQ(handed.triangle_tolerance, 0.25f);
  EXPECT_EQ(handed.limit_edge_length, 1);
  EXPECT_FLOAT_EQ(handed.edge_length_tolerance, 3.0f);
}

// ---- Check Draft Angle ----

TEST_F(MeshModify, DraftCheckOfTheRootChecksEveryModel) {
  REQUIRE_TEST_DATA();
  for (int i = 0; i < 3; ++i) ASSERT_NE(open(data("openscad/LetterBlock.stl"), i == 0), nullptr);
  make_current(model_buffer);
  static std::vector<int32_t*> checked;
  checked.clear();
  mesh_modify_cores().check_draft_angles = [](int32_t* rec, float angle, int* bad,
                                              const char* name) {
    EXPECT_EQ(rec, model_buffer);
    EXPECT_FLOAT_EQ(angle, 1.0f);
    EXPECT_STREQ(name, "Parting");
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
      checked.push_back(model_node_entity(n));
    *bad += 5;
    return icktxt_groups().back();
  };
  set_colour_display_mode(0);
  set_scene_repair_colours(0);
  OnParting();
  // Every group the tree lists: the three shells, not the group of the file names.
  EXPECT_EQ(checked, icktxt_groups());
  EXPECT_EQ(g_rebuilt_with, model_buffer);  // the model root selected afterwards
  EXPECT_EQ(model_node_entity(current_node), model_buffer);
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_NE(g_questions[0].find("Repair color mode"), std::string::npos);
  EXPECT_EQ(get_colour_display_mode(), kRepairColourMode);
  EXPECT_EQ(get_scene_repair_colours(), 1);
  EXPECT_EQ(g_oks, std::vector<std::string>{"Draft check found 5 triangles with bad draft angles."});
  EXPECT_EQ(undo_name(), "Parting");
  EXPECT_EQ(GetOperationStatus(), 0);
}

// A shell without bad triangles: 41540 and no colour question; without a
// result the document is still marked modified.
TEST_F(MeshModify, DraftCheckOfOneShell) {
  int32_t* g = add_polyhd_group("part", 3);
  make_current(g);
  mesh_modify_cores().check_draft_angles = [](int32_t* rec, float, int*, const char*) {
    return rec;
  };
  OnParting();
  EXPECT_TRUE(g_questions.empty());
  EXPECT_EQ(g_oks,
            std::vector<std::string>{"Draft check found no triangles with bad daraft angles"});

  g_oks.clear();
  g_modified = 0;
  mesh_modify_cores().check_draft_angles = [](int32_t*, float, int*, const char*) -> int32_t* {
    return nullptr;
  };
  CheckDraftAngle(0);
  EXPECT_TRUE(g_oks.empty());
  EXPECT_EQ(g_modified, 1);
  EXPECT_EQ(GetOperationStatus(), 0);
}

// ---- Boolean and Separate ----

struct DialogDouble {
  bool exists = false;
  int step = 0;
  int created = 0, destroyed = 0, shown = 0;
  bool ok_enabled = true;
};
DialogDouble g_dialog;

void install_dialog_double() {
  g_dialog = DialogDouble{};
  BooleanDialogHooks& h = boolean_dialog_hooks();
  h.exists = [] { return g_dialog.exists; };
  h.create = [] {
    ++g_dialog.created;
    g_dialog.exists = true;
    return true;
  };
  h.picking_step = [] { return g_dialog.step; };
  h.destroy = [] {
    ++g_dialog.destroyed;
    g_dialog.exists = false;
  };
  h.enable_ok = [](bool e) { g_dialog.ok_enabled = e; };
  h.show = [] { ++g_dialog.shown; };
}

TEST_F(MeshModify, BooleanOpensItsDialog) {
  make_current(add_polyhd_group("part", 3));
  OnBoolean();  // no dialog: said so before the question
  EXPECT_TRUE(g_questions.empty()) << ::testing::PrintToString(g_questions);
  EXPECT_EQ(g_oks, std::vector<std::string>{"The Boolean dialog is not available."});
  EXPECT_EQ(GetOperationStatus(), 0);

  install_dialog_double();
  g_questions.clear();
  g_answer = 0;
  OnBoolean();
  EXPECT_EQ(g_dialog.created, 0);

  // In Expert Mode no question; the dialog carries the operation on.
  mesh_modify_services().user_mode = [] { return 2; };
  g_questions.clear();
  OnBoolean();
  EXPECT_TRUE(g_questions.empty());
  EXPECT_EQ(g_dialog.created, 1);
  EXPECT_EQ(g_dialog.shown, 1);
  EXPECT_FALSE(g_dialog.ok_enabled);
  EXPECT_EQ(GetOperationStatus(), kOperationBusy);
  SetOperationStatus(0, nullptr);

  // Chosen again at picking step 4: the dialog closes.
  g_dialog.step = 4;
  OnBoolean();
  EXPECT_EQ(g_dialog.destroyed, 1);
  EXPECT_EQ(g_dialog.shown, 1);
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(MeshModify, SeparateIsNotImplemented) {
  OnSeparate();
  EXPECT_EQ(g_oks, std::vector<std::string>{"Not yet implemented"});
}

// ---- Reduce of several shells ----

// Three shells selected together: the reduction is of all their triangles.
TEST_F(MeshModify, ReduceOfThreeShellsReportsTheirReduction) {
  REQUIRE_TEST_DATA();
  for (int i = 0; i < 3; ++i) ASSERT_NE(open(data("openscad/CSG.stl"), i == 0), nullptr);
  std::vector<int32_t*> shells = icktxt_groups();
  ASSERT_EQ(shells.size(), 3u);
  const int each = icktxt_triangle_count(shells[0]);
  ASSERT_EQ(each % 2, 0);
  selection_clear();
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (rec_subtype(model_node_entity(n)) == ICKTXT) selection_add(n);
  ASSERT_EQ(selection_count(), 3);
  ReductionValues& rv = operation_values().reduction;
  rv.method = 1;  // down to a triangle count
  rv.triangle_count = each / 2;
  accept_reduce_dialog();
  OnEdgeReduce();
  shells = icktxt_groups();
  ASSERT_EQ(shells.size(), 3u);
  for (int32_t* s : shells) EXPECT_EQ(icktxt_triangle_count(s), each / 2);
  EXPECT_EQ(g_oks, std::vector<std::string>{"Reduction 50.00 %"});
  EXPECT_EQ(undo_name(), "Reduce");
}

// ---- Check Thin Walls ----

TEST_F(MeshModify, CheckThinWallsOfTheRootChecksEveryModel) {
  REQUIRE_TEST_DATA();
  // Without its dialog the command is greyed.
  EXPECT_FALSE(command_core_present(ID_FIXMODEL_CHECKTHINWALLS));
  static int g_dialog_answer = 1;
  fix_dialog_hooks().thin_wall = [](float* t) {
    g_events.push_back("thin wall " + std::to_string(*t).substr(0, 4));
    *t = 0.5f;
    return g_dialog_answer;
  };
  EXPECT_TRUE(command_core_present(ID_FIXMODEL_CHECKTHINWALLS));
  static int g_found = 0;
  static std::vector<int32_t*> checked;
  mesh_modify_cores().check_thin_walls = [](int32_t* rec, double thickness, int* thin) {
    EXPECT_EQ(rec, model_buffer);
    EXPECT_DOUBLE_EQ(thickness, 0.5);
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
      checked.push_back(model_node_entity(n));
    *thin = g_found;
    return icktxt_groups().back();
  };
  for (int i = 0; i < 3; ++i) ASSERT_NE(open(data("openscad/LetterBlock.stl"), i == 0), nullptr);
  struct Case {
    int answer;  // of the dialog
    int found;
    std::vector<std::string> oks;
    std::size_t questions;
  };
  const Case cases[] = {
      {1, 7, {"Thin check found 7 triangles at thin walls"}, 1},
      {1, 0, {"Thin check found no triangles at thin walls"}, 0},
      {0, 7, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    make_current(model_buffer);
    set_colour_display_mode(0);
    g_dialog_answer = c.answer;
    g_found = c.found;
    checked.clear();
    g_oks.clear();
    g_questions.clear();
    g_answer = 0;  // the colours stay
    undo_history().ClearAll();
    OnFixmodelCheckthinwalls();
    EXPECT_EQ(g_oks, c.oks);
    EXPECT_EQ(g_questions.size(), c.questions);
    if (c.answer == 0) {
      EXPECT_TRUE(checked.empty());
      EXPECT_EQ(undo_history().count(), 0);
      continue;
    }
    EXPECT_EQ(checked, icktxt_groups());
    EXPECT_EQ(g_rebuilt_with, model_buffer);
    EXPECT_EQ(undo_name(), "Check Thin Wall");
    EXPECT_EQ(GetOperationStatus(), 0);
  }
  EXPECT_EQ(g_events.front(), "thin wall 0.01");
}

// ---- Create Basket ----

TEST_F(MeshModify, CreateBasketWaitsForItsDialogAndMakesTheBaskets) {
  for (int id : {kIdCreateBasket, ID_EXTRUDE_ICSURF}) EXPECT_FALSE(command_core_present(id)) << id;
  make_current(add_polyhd_group("part", 4));
  static std::vector<std::string> calls;
  calls.clear();
  fix_dialog_hooks().create_basket = [](float* thickness, float* inside) {
    calls.push_back("dialog " + std::to_string(*thickness).substr(0, 3) + " " +
                    std::to_string(static_cast<int>(*inside)));
    *thickness = 0.5f;
    return 1;
  };
  EXPECT_TRUE(command_core_present(kIdCreateBasket));
  mesh_modify_cores().create_basket = [](int flag, const char* name, int32_t* const* records,
                                         int count, float thickness, float inside) -> int32_t* {
    EXPECT_EQ(flag, 0);
    EXPECT_STREQ(name, "Offset");
    EXPECT_EQ(count, 1);
    calls.push_back("basket " + std::to_string(thickness).substr(0, 3) + " " +
                    std::to_string(static_cast<int>(inside)));
    return records[0];
  };
  OnCreateBasket();
  EXPECT_EQ(calls, (std::vector<std::string>{"dialog 0.1 100", "basket 0.5 100"}));
  EXPECT_EQ(g_oks, std::vector<std::string>{"Offset ready."});
  EXPECT_EQ(undo_name(), "Offset");
  EXPECT_EQ(g_modified, 1);
  EXPECT_EQ(GetOperationStatus(), 0);
}

}  // namespace

}  // namespace commands_mesh_modify_test
