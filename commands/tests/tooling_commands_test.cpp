// Split at Parting Line through the command, with a stub meshpart in a
// program folder of the test's own: it writes the piece files listed in
// pieces.txt under the output name's stem.
#include "commands/tooling_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/fileconf.h>

#include <memory>

#include "app/profile.h"
#include "app/slice_dialog_hooks.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/surface_shell_commands.h"
#include "commands/verify_repair.h"
#include "commands/tests/command_file_test.h"
#include "core/folder_registry.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/tests/group_contexts.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/ops/trim_groups.h"
#include "model/ops/surface_slice.h"
#include "model/operation_values.h"
#include "model/ops/slicer_handoff.h"
#include "model/selection.h"
#include "model/temp_files.h"

namespace commands_tooling_commands_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_oks;
int g_modified = 0;

class ToolingCommands : public CommandFileTest {
 protected:
  ToolingCommands() : CommandFileTest("tooling_commands_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_oks.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    document_services().set_modified_flag = [](int m) { g_modified = m; };
    g_oks.clear();
    g_modified = 0;
    fs::create_directories(bin_);
    set_system_dir(bin_.c_str());
    std::ofstream(bin_ / "meshpart")
        << "#!/bin/sh\nout=\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
        << "for w in $(cat '" << (bin_ / "pieces.txt").string() << "'); do\n"
        << "  printf 'solid p\\nfacet normal 0 0 1\\nouter loop\\nvertex 0 0 0\\nvertex 1 0 0\\n"
           "vertex 0 1 0\\nendloop\\nendfacet\\nendsolid p\\n' > \"${out%.stl}-$w.stl\"\n"
        << "done\nexit 0\n";
    ::chmod((bin_ / "meshpart").c_str(), 0755);
  }
  void TearDown() override {
    set_system_dir(nullptr);
    SetOperationStatus(0, nullptr);
    free_contexts(model_buffer);
    CommandFileTest::TearDown();
    fs::remove_all(bin_);
  }
  // bench/tests/box6.vda opened as File > Open does, its shell current; null
  // when it could not be read.
  static int32_t* open_box6() {
    const fs::path box = fs::path(RV_SOURCE_DIR) / "bench" / "tests" / "box6.vda";
    if (!read_into_model(box, 1)) return nullptr;
    int32_t* shell = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (rec_subtype(c) == GROUP)
        rec_for_each_child(c, [&](int32_t* s) {
          if (is_object_surface_record(s)) shell = c;
          return shell == nullptr;
        });
      return shell == nullptr;
    });
    if (shell) rebuild(1, 0, shell, 1, 1);
    return shell;
  }
  // box6 with the plane z = 0.5 over [-0.5, 1.5] x [-0.5, 1.5] as its last
  // surface, opened; that plane current. Null when it could not be read.
  int32_t* open_box6_with_parting_plane() {
    const fs::path box = fs::path(RV_SOURCE_DIR) / "bench" / "tests" / "box6.vda";
    std::ifstream in(box);
    std::ofstream out(dir_ / "box7.vda");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("E ", 0) == 0)
        out << "P1       = SURF / 1, 1, 0., 1., 0., 1., 2, 2,\n  -0.5, 2., 0., 0.,\n  -0.5, 0., 2., 0.,\n"
               "  0.5, 0., 0., 0.\n";
      out << line << "\n";
    }
    out.close();
    if (!read_into_model(dir_ / "box7.vda", 1)) return nullptr;
    int32_t* plane = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      rec_for_each_child(g, [&](int32_t* s) {
        if (is_object_surface_record(s)) plane = s;
        return true;
      });
      return true;
    });
    if (!plane) return nullptr;
    rebuild(1, 0, plane, 1, 1);
    ModelNode* n = model_node_for_entity(plane);
    model_node_link(n, model_list_head);
    current_node = n;
    return plane;
  }
  void pieces(const std::string& words) { std::ofstream(bin_ / "pieces.txt") << words << "\n"; }
  // LetterBlock opened as File > Open does, current.
  static bool open_letter_block() {
    const char* d = std::getenv("RV_TEST_DATA");
    if (!d || !read_into_model(fs::path(d) / "openscad" / "LetterBlock.stl", 1)) return false;
    std::vector<int32_t*> all = icktxt_groups();
    if (all.empty()) return false;
    rebuild(1, 0, all.back(), 1, 1);
    return true;
  }
  // Files of the separation left in the temporary folder.
  static int separation_files() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(get_temp_dir()))
      n += e.path().filename().string().rfind("RVsepar", 0) == 0;
    return n;
  }

  fs::path bin_ = fs::temp_directory_path() / ("tooling_commands_bin_" + std::to_string(::getpid()));
};

TEST_F(ToolingCommands, SplitAtPartingLineReplacesTheModelWithItsPieces) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(open_letter_block());
  pieces("up0 up_ve0 down0");
  OnMoldSplit();
  EXPECT_EQ(operation_values().mesh.separate_mode, 5);
  EXPECT_EQ(g_oks, std::vector<std::string>{"Separation found 3 component(s)"});
  EXPECT_EQ(g_modified, 1);
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo.rfind("Split at Parting", 0), 0u) << undo;
  // Two triangle models: the up-facing pieces, then the down-facing one.
  const std::vector<int32_t*> models = icktxt_groups();
  ASSERT_EQ(models.size(), 2u);
  EXPECT_NE(std::string(get_record_name(models[0])).find("((STL Upfacing))"), std::string::npos);
  EXPECT_NE(std::string(get_record_name(models[1])).find("((STL Downfacing))"), std::string::npos);
  EXPECT_EQ(separation_files(), 0);
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(ToolingCommands, SplitWithoutPiecesKeepsTheModel) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(open_letter_block());
  pieces("");
  const std::vector<int32_t*> models = icktxt_groups();
  ASSERT_EQ(models.size(), 1u);
  const int32_t* model = models[0];
  const int triangles = context_of(model)->tri_count;
  OnMoldSplit();
  EXPECT_TRUE(g_oks.empty());
  EXPECT_EQ(g_modified, 0);
  // The same model, whole (its cached box may have been measured).
  ASSERT_EQ(icktxt_groups(), models);
  EXPECT_STREQ(get_record_name(model), "LetterBlock");
  EXPECT_EQ(context_of(model)->tri_count, triangles);
  EXPECT_EQ(separation_files(), 0);
}

TEST_F(ToolingCommands, SlicesOfASurfaceModelRunTheSurfaceSlice) {
  model_init();
  int32_t* shell = open_box6();
  ASSERT_NE(shell, nullptr);
  const std::ptrdiff_t at = shell - model_buffer;
  OnSliceGenerate();
  const int32_t* result = model_buffer + at + rec_totlen(model_buffer + at);
  ASSERT_EQ(rec_subtype(result), GROUP);
  EXPECT_NE(std::string(get_record_name(result)).find("SURF Sliced"), std::string::npos);
  int levels = 0;
  rec_for_each_child(result, [&](const int32_t* c) {
    levels += rec_subtype(c) == INTERSET3 ? 1 : 0;
    return true;
  });
  EXPECT_EQ(levels, slice_level_count(slice_surface_values()));
  EXPECT_GT(levels, 0);
  EXPECT_EQ(g_modified, 1);
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Slice");
}

TEST_F(ToolingCommands, SplitAtPartingLineOfASurfaceModelSortsItsFaces) {
  model_init();
  int32_t* shell = open_box6();
  ASSERT_NE(shell, nullptr);
  OnMoldSplit();
  // The shell and the groups right after it.
  std::vector<std::string> names;
  for (const int32_t* g = shell; names.size() < 3 && rec_subtype(g) == GROUP; g = rec_end(g))
    names.emplace_back(get_record_name(g));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_NE(names[0].find(".upper"), std::string::npos) << names[0];
  EXPECT_NE(names[1].find(".lower"), std::string::npos) << names[1];
  EXPECT_NE(names[2].find(".parting"), std::string::npos) << names[2];
  EXPECT_EQ(g_modified, 1);
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Parting line");
}

TEST_F(ToolingCommands, CleanUpOfBox6ReportsItsStatistics) {
  model_init();
  int32_t* shell = open_box6();
  ASSERT_NE(shell, nullptr);
  const std::ptrdiff_t at = shell - model_buffer;
  OnSurfaceOptimize();
  // The statistics box, and the six faces kept.
  ASSERT_EQ(g_oks.size(), 1u);
  EXPECT_NE(g_oks[0].find("no duplicate surfaces found"), std::string::npos) << g_oks[0];
  EXPECT_NE(g_oks[0].find("no empty surfaces found"), std::string::npos) << g_oks[0];
  int surfaces = 0;
  rec_for_each_child(model_buffer + at, [&](const int32_t* c) {
    surfaces += is_object_surface_record(c) ? 1 : 0;
    return true;
  });
  EXPECT_EQ(surfaces, 6);
  EXPECT_EQ(g_modified, 1);
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Optimize surfaces");
}

TEST_F(ToolingCommands, SplitWithPartingSurfaceShowsTheTwoHalvesAlone) {
  model_init();
  ASSERT_NE(open_box6_with_parting_plane(), nullptr);
  OnSurfaceSolidSplit();
  std::vector<std::string> shown, hidden;
  std::vector<int> counts;
  // The groups that hold surfaces.
  rec_for_each_child(model_buffer, [&](const int32_t* g) {
    int n = 0;
    rec_for_each_child(g, [&](const int32_t* c) {
      n += is_object_surface_record(c) ? 1 : 0;
      return true;
    });
    if (n == 0) return true;
    (record_is_displayed(g) ? shown : hidden).emplace_back(get_record_name(g));
    if (record_is_displayed(g)) counts.push_back(n);
    return true;
  });
  // The parting plane and five faces in each half; the model itself hidden.
  EXPECT_EQ(shown, (std::vector<std::string>{"box7.upper", "box7.lower"}));
  EXPECT_EQ(counts, (std::vector<int>{6, 6}));
  EXPECT_EQ(hidden, std::vector<std::string>{"box7"});
  ASSERT_NE(current_node, nullptr);
  EXPECT_STREQ(get_record_name(model_node_entity(current_node)), "box7.upper");
  EXPECT_EQ(g_modified, 1);
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Solid split");
}

TEST_F(ToolingCommands, FourSideBlockAddsBothHalvesAfterTheCurvesGroup) {
  model_init();
  set_primitives_dir(RV_PRIMITIVES_DIR);
  // A group holding a set of four polylines round the square [0, 4] x [0, 4].
  const auto header = [](int32_t listtype, int32_t subtype) {
    std::vector<int32_t> w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
    init_record(w.data(), listtype, subtype);
    return w;
  };
  std::vector<int32_t> group = header(NODE, GROUP);
  set_record_name(group.data(), "part.vda");
  int32_t* g = lastinsert(model_buffer, model_buffer, group.data());
  ASSERT_NE(g, nullptr);
  int32_t* set = lastinsert(g, model_buffer, header(NODE, CURVESET).data());
  ASSERT_NE(set, nullptr);
  const float corners[5][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    std::vector<int32_t> line = header(POLYL3, PDATA);
    for (int i = 0; i <= 4; ++i) {
      const float t = static_cast<float>(i) / 4;
      for (int a = 0; a < 2; ++a) line.push_back(float_word(corners[k][a] + t * (corners[k + 1][a] - corners[k][a])));
      line.push_back(float_word(0.2f * t * (1 - t)));
    }
    line[W_DATALEN] = static_cast<int32_t>(line.size()) - rec_headlen(line.data());
    ASSERT_NE(lastinsert(set, model_buffer, line.data()), nullptr);
  }
  rebuild(1, 0, set, 1, 1);
  ModelNode* n = model_node_for_entity(set);
  model_node_link(n, model_list_head);
  current_node = n;
  OnFourSideBlock();
  set_primitives_dir(nullptr);
  std::vector<std::string> names;
  rec_for_each_child(model_buffer, [&](const int32_t* c) {
    if (rec_subtype(c) == GROUP && !is_project_group(c)) names.emplace_back(get_record_name(c));
    return true;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"part.vda", "part.upper", "part.lower"}));
  EXPECT_EQ(g_modified, 1);
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Four side block");
}

TEST_F(ToolingCommands, SlicesOfATriangleModelSayTheyAreNotThere) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(open_letter_block());
  const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
  OnSliceGenerate();
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
  EXPECT_EQ(g_modified, 0);
}


// ---- Slice, Fix slices, Z-compensate and Draft Angles ----

std::vector<std::string> g_questions;
int g_question_answer = 1;

class SliceCommands : public ToolingCommands {
 protected:
  void services(ShellServices& s) override {
    ToolingCommands::services(s);
    s.msg_box_ok_cancel = [](const char* t) {
      g_questions.emplace_back(t);
      return g_question_answer;
    };
  }
  void SetUp() override {
    ToolingCommands::SetUp();
    g_questions.clear();
    g_question_answer = 1;
    slicer_handoff_values() = SlicerHandoffValues{};
    slice_dialog_hooks().fix_tolerance = nullptr;
    // The slice program: logs its arguments, writes the file after -o.
    program_ = bin_ / "layerview";
    std::ofstream(program_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (bin_ / "args.log").string()
                            << "'\nout=\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                            << "echo slices > \"$out\"\n";
    ::chmod(program_.c_str(), 0755);
  }
  void TearDown() override {
    wxConfigBase::Set(nullptr);
    profile_.reset();
    slicer_handoff_values() = SlicerHandoffValues{};
    slice_dialog_hooks().fix_tolerance = nullptr;
    ToolingCommands::TearDown();
  }
  void configure(const std::string& program) {
    wxConfigBase::Set(nullptr);
    profile_ = profile_parse("[EOS]\nSlicer=" + program + "\n", nullptr);
    wxConfigBase::Set(profile_.get());
  }
  // A one-triangle STL model named by the file, from z0 up, current.
  int32_t* open_triangle(const std::string& file, float z0) {
    std::ofstream(dir_ / file) << "solid t\nfacet normal 0 0 1\nouter loop\nvertex " << z0 + 1 << " 1 " << z0
                               << "\nvertex " << z0 + 2 << " 1 " << z0 << "\nvertex " << z0 + 1 << " 2 "
                               << z0 + 1 << "\nendloop\nendfacet\nendsolid t\n";
    if (!read_into_model(dir_ / file, 1)) return nullptr;
    std::vector<int32_t*> all = icktxt_groups();
    if (all.empty()) return nullptr;
    rebuild(1, 0, all.back(), 1, 1);
    if (ModelNode* n = model_node_find(all.back())) current_node = n;
    return all.back();
  }
  fs::path program_;
  std::unique_ptr<wxFileConfig> profile_;
};

TEST_F(SliceCommands, SliceIsOffUntilAUsableProgramIsConfigured) {
  configure(program_.string());
  EXPECT_FALSE(slice_enabled()) << "no model";
  ASSERT_NE(open_triangle("part.stl", 1.0f), nullptr);
  configure("");
  EXPECT_FALSE(slice_enabled());
  configure("layerview");  // not absolute
  EXPECT_FALSE(slice_enabled());
  configure((bin_ / "missing").string());
  EXPECT_FALSE(slice_enabled());
  configure(bin_.string());  // a folder
  EXPECT_FALSE(slice_enabled());
  configure(program_.string());
  EXPECT_TRUE(slice_enabled());
}

TEST_F(SliceCommands, AModelNotInPositiveSpaceIsRefused) {
  configure(program_.string());
  slicer_handoff_values().file_name = "part.sli";
  ASSERT_NE(open_triangle("part.stl", 0.0f), nullptr);
  OnSlice();
  EXPECT_EQ(g_oks, std::vector<std::string>{GetLangText(40035)});
  EXPECT_FALSE(fs::exists(bin_ / "args.log"));
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 0);
}

TEST_F(SliceCommands, ASliceFileNamedLikeTheModelAsksNothing) {
  configure(program_.string());
  SlicerHandoffValues& v = slicer_handoff_values();
  v.file_name = "part.sli";
  v.folder = dir_.string();
  ASSERT_NE(open_triangle("part (2).stl", 1.0f), nullptr);
  OnSlice();
  EXPECT_TRUE(g_questions.empty());
  EXPECT_TRUE(fs::exists(dir_ / "part.sli"));
  EXPECT_EQ(g_oks, std::vector<std::string>{"Slicing ready."});
  std::ifstream log(bin_ / "args.log");
  std::vector<std::string> args;
  for (std::string line; std::getline(log, line);) args.push_back(line);
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(args[0], "-slice");
  EXPECT_EQ(args[2], "-o");
  EXPECT_EQ(args[3], (dir_ / "part.sli").string());
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Slicing");
}

TEST_F(SliceCommands, AnotherNameAsksAndCancelStops) {
  configure(program_.string());
  SlicerHandoffValues& v = slicer_handoff_values();
  v.file_name = "other";
  v.folder = dir_.string();
  ASSERT_NE(open_triangle("part (2).stl", 1.0f), nullptr);
  g_question_answer = 0;
  OnSlice();
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_NE(g_questions[0].find("will be stored in 'other' in the folder\n'" + dir_.string() + "'"),
            std::string::npos)
      << g_questions[0];
  EXPECT_FALSE(fs::exists(bin_ / "args.log"));
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 0);
}

TEST_F(SliceCommands, AnEmptyFileNameIsRefusedAndNoneIsMadeUp) {
  configure(program_.string());
  ASSERT_NE(open_triangle("part.stl", 1.0f), nullptr);
  OnSlice();
  EXPECT_EQ(g_oks, std::vector<std::string>{"Please specify a file name where to store the result."});
  EXPECT_TRUE(g_questions.empty());
  EXPECT_FALSE(fs::exists(bin_ / "args.log"));
}

int g_fix_dialog_runs = 0;

TEST_F(SliceCommands, FixSlicesCancelLeavesOnlyItsUndoStep) {
  ASSERT_NE(open_triangle("part.stl", 1.0f), nullptr);
  EXPECT_FALSE(slice_fix_enabled());
  slice_dialog_hooks().fix_tolerance = [](double* t) {
    ++g_fix_dialog_runs;
    EXPECT_FLOAT_EQ(static_cast<float>(*t), 0.001f);
    *t = 0.5;
    return 0;
  };
  EXPECT_TRUE(slice_fix_enabled());
  g_fix_dialog_runs = 0;
  const auto before = model_triangles();
  const std::size_t models = icktxt_groups().size();
  OnSliceFix();
  EXPECT_EQ(g_fix_dialog_runs, 1);
  EXPECT_EQ(model_triangles(), before);
  EXPECT_EQ(icktxt_groups().size(), models);
  EXPECT_FLOAT_EQ(operation_values().print.fix_slice_tolerance, 0.001f);
  EXPECT_EQ(g_modified, 0);
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Fix slices");
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(SliceCommands, DraftAnglesWithoutInteractiveGenerationOnlyMarksModified) {
  ASSERT_NE(open_triangle("part.stl", 1.0f), nullptr);
  EXPECT_TRUE(mold_draft_enabled());
  const auto before = model_triangles();
  OnMoldDraft();
  EXPECT_EQ(model_triangles(), before);
  EXPECT_EQ(g_modified, 1);
  mold_draft_interactive() = 1;
  EXPECT_FALSE(mold_draft_enabled());
  mold_draft_interactive() = 0;
}

int g_zcomp_mode = 0;
std::string g_zcomp_name;

TEST_F(SliceCommands, ZCompensateRunsTheRepairProgramsCompensation) {
  ASSERT_NE(open_triangle("part.stl", 1.0f), nullptr);
  RepairCoreHooks& core = repair_core_hooks();
  const RepairCoreHooks saved = core;
  core.repair_via_tool = [](int32_t*, int, int mode, const char* name, int32_t*, int32_t* const*, int) {
    g_zcomp_mode = mode;
    g_zcomp_name = name;
    return static_cast<int32_t*>(nullptr);
  };
  EXPECT_TRUE(zcompen_enabled());
  OnStlZcompen();
  core = saved;
  EXPECT_EQ(g_zcomp_mode, 3);
  EXPECT_EQ(g_zcomp_name, "Z-compensated");
  std::string undo;
  EXPECT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "&Z-compensation");
  EXPECT_EQ(g_modified, 1);
}

}  // namespace

}  // namespace commands_tooling_commands_test
