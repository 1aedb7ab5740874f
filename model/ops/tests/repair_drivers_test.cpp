#include "model/ops/repair_drivers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/shells.h"
#include "mesh/tolerance.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/ops/model_init.h"
#include "model/io/model_state.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_status.h"
#include "model/io/stl_records.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/io/tool_runner.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/ops/tests/tool_sandbox.h"

namespace model_ops_repair_drivers_test {

namespace fs = std::filesystem;

#define REQUIRE_TEST_DATA() \
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set"

namespace {

struct Box {
  std::string kind;  // "yesno", "okcancel", "ok"
  std::string text;
};
std::vector<Box> g_asked;
int g_answer_yes = 1;

// Triangles of a w x h grid of squares in the z = 0 plane, scaled to the
// extent and moved by `shift` along x, as a binary STL file (2 w h facets).
void write_grid(const fs::path& p, int w, int h, float extent, float shift = 0.0f) {
  std::ofstream out(p, std::ios::binary);
  char header[80] = "grid";
  out.write(header, 80);
  const uint32_t n = static_cast<uint32_t>(2 * w * h);
  out.write(reinterpret_cast<const char*>(&n), 4);
  const float sx = extent / static_cast<float>(w), sy = extent / static_cast<float>(h);
  const auto facet = [&](float ax, float ay, float bx, float by, float cx, float cy) {
    const float v[12] = {0, 0, 1, ax, ay, 0, bx, by, 0, cx, cy, 0};
    out.write(reinterpret_cast<const char*>(v), 48);
    const uint16_t attr = 0;
    out.write(reinterpret_cast<const char*>(&attr), 2);
  };
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const float x0 = shift + sx * i, x1 = shift + sx * (i + 1), y0 = sy * j, y1 = sy * (j + 1);
      facet(x0, y0, x1, y0, x1, y1);
      facet(x0, y0, x1, y1, x0, y1);
    }
}

int count(const std::vector<std::string>& v, const std::string& s) {
  int n = 0;
  for (const std::string& e : v) n += e == s;
  return n;
}

// A Verify (mode 0) or Repair (mode 1) run of one model that deletes it.
RepairRunRequest deleting_run(int32_t* entity, int mode, const char* suffix = "") {
  RepairRunRequest req;
  req.entity = entity;
  req.delete_sources = 1;
  req.mode = mode;
  req.name_suffix = suffix;
  return req;
}

class RepairDrivers : public ModelFileTest {
 protected:
  RepairDrivers() : ModelFileTest("repair_drivers_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_yes_no = [](const char* t) {
      g_asked.push_back({"yesno", t});
      return g_answer_yes;
    };
    s.msg_box_ok_cancel = [](const char* t) {
      g_asked.push_back({"okcancel", t});
      return 1;
    };
    s.msg_box_ok = [](const char* t) {
      g_asked.push_back({"ok", t});
      return 1;
    };
  }
  void SetUp() override {
    ModelFileTest::SetUp();
    operation_values_reset();
    repair_drivers_reset();
    op_history_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    g_asked.clear();
    g_answer_yes = 1;
  }
  void TearDown() override {
    free_loaded_models();
    tool_env_clear();
    repair_drivers_reset();
    operation_values_reset();
    model_state_reset();
    ModelFileTest::TearDown();
  }

  // File > Open (replace) or Insert of an STL file; the new group.
  int32_t* open(const fs::path& p, int replace = 1) {
    if (!read_into_model(p, replace)) return nullptr;
    std::vector<int32_t*> all = icktxt_groups();
    return all.empty() ? nullptr : all.back();
  }
  int32_t* open_grid(int w, int h, float extent) {
    const fs::path p = dir_ / "grid.stl";
    write_grid(p, w, h, extent);
    return open(p);
  }
  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? fs::path(d) / name : fs::path();
  }
  static std::vector<std::string> build(int32_t* e, int operation, int forced = 0,
                                        int run_now = 0) {
    EXPECT_EQ(meshmend_argv_build(e, "in.stl", {"out.stl", "report.vda", "errors.stl"}, 0,
                                  operation, forced, run_now, nullptr, 0),
              1);
    return meshmend_argv();
  }
};

}  // namespace

TEST_F(RepairDrivers, VerifyVectorWithTheDefaults) {
  int32_t* g = open_grid(10, 10, 100.0f);
  ASSERT_NE(g, nullptr);
  const std::vector<std::string> v = build(g, MESHMEND_VERIFY);
  const std::vector<std::string> expected = {
      "meshmend", "-h", "report.vda", "-Hv", "-o", "out.stl", "-Ob", "-f", "in.stl",
      "-Fb",      "-I0", "-D",        "-E0", "-p", "errors.stl", "-Pb", "-Cv", "-u2",
      "-m",       "0.000100", "-M",   "0.001000"};
  EXPECT_EQ(v, expected);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(tool_env_get("RV_MESHMEND"), "Verify");
  EXPECT_FLOAT_EQ(model_size, 100.0f);
}

// Models checked together are checked at the scale of all of them, as the
// model they were split from: the tolerance follows their common box.
TEST_F(RepairDrivers, ListedModelsShareTheToleranceOfTheirCommonBox) {
  write_grid(dir_ / "a.stl", 4, 4, 50.0f);
  write_grid(dir_ / "b.stl", 4, 4, 50.0f, 150.0f);
  ASSERT_NE(open(dir_ / "a.stl"), nullptr);
  ASSERT_NE(open(dir_ / "b.stl", 0), nullptr);
  std::vector<int32_t*> models = icktxt_groups();
  ASSERT_EQ(models.size(), 2u);
  for (int first = 0; first < 2; ++first) {
    int32_t* list[2] = {models[static_cast<std::size_t>(first)],
                        models[static_cast<std::size_t>(1 - first)]};
    ASSERT_EQ(meshmend_argv_build(list[0], "in", {"o", "r", "e"}, 0, MESHMEND_VERIFY, 0, 0, list, 2),
              1);
    EXPECT_EQ(option_value(meshmend_argv(), "-m"), "0.000200");
    EXPECT_FLOAT_EQ(model_size, 200.0f);
  }
}

TEST_F(RepairDrivers, IntersectionCheckStopsAtTheTriangleLimit) {
  int32_t* g = open_grid(100, 150, 100.0f);  // exactly 30000 triangles
  ASSERT_NE(g, nullptr);
  operation_values().repair.repair_intersections = 2;
  std::vector<std::string> v = build(g, MESHMEND_VERIFY);
  EXPECT_EQ(count(v, "-Cv"), 0);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].kind, "okcancel");
  EXPECT_NE(g_asked[0].text.find("prevent intersections"), std::string::npos);

  g_asked.clear();
  operation_values().repair.intersection_limit = 30001;
  v = build(g, MESHMEND_VERIFY);
  EXPECT_EQ(count(v, "-Cv"), 1);
  EXPECT_TRUE(g_asked.empty());

  operation_values().repair.repair_intersections = 0;
  EXPECT_EQ(count(build(g, MESHMEND_VERIFY), "-Cv"), 0);
  EXPECT_TRUE(g_asked.empty());
}

TEST_F(RepairDrivers, GapReportToleranceQuestion) {
  int32_t* g = open_grid(4, 4, 100.0f);
  ASSERT_NE(g, nullptr);
  RepairValues& rv = operation_values().repair;
  rv.repair_gaps = 1;
  rv.tolerance = 1.0f;  // not above 100 / 100
  std::vector<std::string> v = build(g, MESHMEND_VERIFY);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(option_value(v, "-b"), "1.000000");
  rv.tolerance = 1.5f;
  g_answer_yes = 0;
  EXPECT_EQ(meshmend_argv_build(g, "in", {"o", "r", "e"}, 0, MESHMEND_VERIFY, 0, 0, nullptr, 0), 0);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].kind, "yesno");
  EXPECT_NE(g_asked[0].text.find(" 100.000000 "), std::string::npos) << g_asked[0].text;
  // Without questions nothing is asked.
  g_asked.clear();
  EXPECT_EQ(meshmend_argv_build(g, "in", {"o", "r", "e"}, 1, MESHMEND_VERIFY, 0, 0, nullptr, 0), 1);
  EXPECT_TRUE(g_asked.empty());
}

TEST_F(RepairDrivers, RepairStitchQuestionByExtent) {
  struct Case {
    float extent;
    bool asked;
  };
  for (const Case c : {Case{100.0f, true}, Case{125.0f, false}}) {
    int32_t* g = open_grid(4, 4, c.extent);
    ASSERT_NE(g, nullptr);
    operation_values().repair.gap_stitch_tolerance = 2.5f;
    g_asked.clear();
    g_answer_yes = 0;
    const int built =
        meshmend_argv_build(g, "in", {"o", "r", "e"}, 1, MESHMEND_REPAIR, 0, 0, nullptr, 0);
    EXPECT_EQ(g_asked.size(), c.asked ? 1u : 0u) << c.extent;
    EXPECT_EQ(built, c.asked ? 0 : 1) << c.extent;
    // A forced type never asks.
    g_asked.clear();
    EXPECT_EQ(meshmend_argv_build(g, "in", {"o", "r", "e"}, 0, MESHMEND_REPAIR, 2, 0, nullptr, 0), 1);
    EXPECT_TRUE(g_asked.empty());
  }
}

TEST_F(RepairDrivers, ForcedTypesSetStitchingForOneVectorOnly) {
  int32_t* g = open_grid(4, 4, 100.0f);
  ASSERT_NE(g, nullptr);
  RepairValues& rv = operation_values().repair;
  rv.fix_gap_stitch = 0;
  rv.fix_gap_fill = 0;
  rv.gap_stitch_tolerance = 0.3f;
  rv.gap_fill_tolerance = 5.0f;
  const RepairValues before = rv;

  std::vector<std::string> v = build(g, MESHMEND_REPAIR, 2);
  EXPECT_EQ(option_value(v, "-b"), "0.500000");
  EXPECT_EQ(option_value(v, "-g"), "1000000000.000000");
  EXPECT_EQ(option_value(v, "-G"), "0.0");
  EXPECT_EQ(option_value(v, "-a"), "0.010000");  // in-process: -A1 -a 100 T
  EXPECT_EQ(count(v, "-A1"), 1);
  EXPECT_EQ(tool_env_get("RV_MESHMEND"), "Repair");

  v = build(g, MESHMEND_REPAIR, 1);
  EXPECT_EQ(option_value(v, "-b"), "0.001000");
  EXPECT_EQ(count(v, "-g"), 0);
  v = build(g, MESHMEND_REPAIR, 3);
  EXPECT_EQ(option_value(v, "-b"), "0.100000");
  EXPECT_EQ(count(v, "-g"), 0);

  // Unforced: the preferences as they are.
  v = build(g, MESHMEND_REPAIR, 0);
  EXPECT_EQ(count(v, "-b"), 0);
  EXPECT_EQ(count(v, "-g"), 0);

  EXPECT_EQ(rv.fix_gap_stitch, before.fix_gap_stitch);
  EXPECT_EQ(rv.fix_gap_fill, before.fix_gap_fill);
  EXPECT_EQ(rv.gap_stitch_tolerance, before.gap_stitch_tolerance);
  EXPECT_EQ(rv.gap_fill_tolerance, before.gap_fill_tolerance);
}

TEST_F(RepairDrivers, RepairVectorWithTheDefaults) {
  int32_t* g = open_grid(4, 4, 100.0f);
  ASSERT_NE(g, nullptr);
  const std::vector<std::string> expected = {
      "meshmend", "-h",  "report.vda", "-o", "out.stl",  "-f",  "in.stl",   "-I0",
      "-Cv",      "-p",  "errors.stl", "-P1", "-g",      "1000000000.000000", "-G", "0.0",
      "-b",       "0.100000", "-u0",   "-m",  "0.000100", "-M", "0.001000", "-A1",
      "-a",       "0.010000"};
  EXPECT_EQ(build(g, MESHMEND_REPAIR), expected);
  operation_values().repair.fix_minimize = 1;
  EXPECT_EQ(count(build(g, MESHMEND_REPAIR), "-d1"), 1);
}

TEST_F(RepairDrivers, VectorsDoNotFollowTheLocale) {
  int32_t* g = open_grid(4, 4, 100.0f);
  ASSERT_NE(g, nullptr);
  operation_values().repair.repair_gaps = 1;
  operation_values().repair.tolerance = 0.25f;
  const std::vector<std::string> verify = build(g, MESHMEND_VERIFY);
  const std::vector<std::string> repair = build(g, MESHMEND_REPAIR, 2);
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  if (!switched && fs::exists("/usr/bin/localedef")) {
    // Not installed: compiled into the scratch folder.
    const fs::path locales = dir_ / "locales";
    fs::create_directories(locales);
    spawn_and_wait_program("/usr/bin/localedef",
                           {"localedef", "-i", "de_DE", "-f", "UTF-8",
                            (locales / "de_DE.UTF-8").string()});
    ::setenv("LOCPATH", locales.c_str(), 1);
    switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
  }
  if (switched) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", 2.5);
    EXPECT_STREQ(text, "2,500000");  // the locale is in effect
  }
  const std::vector<std::string> verify2 = build(g, MESHMEND_VERIFY);
  const std::vector<std::string> repair2 = build(g, MESHMEND_REPAIR, 2);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(verify, verify2);
  EXPECT_EQ(repair, repair2);
  EXPECT_EQ(option_value(verify, "-b"), "0.250000");
  if (!switched) GTEST_SKIP() << "no German locale to switch to";
}

TEST_F(RepairDrivers, UnknownOperationsBuildNothing) {
  int32_t* g = open_grid(4, 4, 100.0f);
  EXPECT_EQ(meshmend_argv_build(g, "in", {"o", "r", "e"}, 0, MESHMEND_AUTO_REPAIR, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(meshmend_argv_build(g, "in", {"o", "r", "e"}, 0, 17, 0, 0, nullptr, 0), 0);
}

TEST_F(RepairDrivers, AllRepairOptionsOff) {
  RepairValues& rv = operation_values().repair;
  EXPECT_EQ(repair_options_all_off(), 0);
  rv.fix_gap_fill = rv.fix_gap_stitch = rv.fix_minimize = rv.fix_intersections = 0;
  EXPECT_EQ(repair_options_all_off(), 1);
  repair_run_values().cut_self_intersections = 1;
  EXPECT_EQ(repair_options_all_off(), 0);
}

TEST_F(RepairDrivers, VerifyOfACleanSolidGivesOneGroupWithoutErrors) {
  REQUIRE_TEST_DATA();
  int32_t* g = open(data("openscad/LetterBlock.stl"));
  ASSERT_NE(g, nullptr);
  RepairRunRequest req = deleting_run(g, 0, "Verified");
  int32_t* r = verify_repair_shells(req);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r, model_buffer);
  const std::vector<int32_t*> all = icktxt_groups();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], r);
  EXPECT_EQ(rec_subtype(r), ICKTXT);
  EXPECT_EQ(get_op_status(r) & OPS_VERIFIED, OPS_VERIFIED);
  EXPECT_EQ(get_group_word20(r), 1);  // verified, no errors
  // A verification counts every error it finds: the strict filter, full rule set.
  EXPECT_EQ(get_record_word76(r), 1);
  EXPECT_EQ(get_record_word79(r), 2);
  EXPECT_EQ(open_triangles(r), 0);
  EXPECT_NE(std::string(get_record_name(r)).find("(Verified)"), std::string::npos)
      << get_record_name(r);
  rec_for_each_child(r, [](int32_t* c) {
    EXPECT_EQ(get_record_word20(c), 3) << "object kind";
    return true;
  });
}

TEST_F(RepairDrivers, RepairClosesTheHoles) {
  REQUIRE_TEST_DATA();
  int32_t* g = open(data("defects/logo-holes.stl"));
  ASSERT_NE(g, nullptr);
  RepairRunRequest req = deleting_run(g, 0, "Verified");
  int32_t* v = verify_repair_shells(req);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v, model_buffer);
  EXPECT_GT(open_triangles(v), 0);
  EXPECT_EQ(get_group_word20(v), 2);  // errors

  req.entity = v;
  req.mode = 1;
  req.name_suffix = "Repaired";
  int32_t* r = verify_repair_shells(req);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r, model_buffer);
  const std::vector<int32_t*> all = icktxt_groups();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(open_triangles(all[0]), 0);
  EXPECT_EQ(get_group_word20(all[0]), 1);
  EXPECT_EQ(get_op_status(all[0]) & (OPS_VERIFIED | OPS_REPAIRED), OPS_VERIFIED | OPS_REPAIRED);
  EXPECT_EQ(get_op_status_byte(all[0], 0) & 16, 16);  // filled without limit
}

TEST_F(RepairDrivers, PerShellVerifyAsksTheGapQuestionOnce) {
  REQUIRE_TEST_DATA();
  for (int i = 0; i < 3; ++i) ASSERT_NE(open(data("openscad/LetterBlock.stl"), i == 0), nullptr);
  std::vector<int32_t*> models = icktxt_groups();
  ASSERT_EQ(models.size(), 3u);
  operation_values().repair.repair_gaps = 1;
  operation_values().repair.tolerance = 1000.0f;
  int32_t* r = verify_repair_each_shell(models.data(), 3, 1, 0, "");
  ASSERT_NE(r, nullptr);
  int questions = 0;
  for (const Box& b : g_asked) questions += b.kind == "yesno";
  EXPECT_EQ(questions, 1);
  const std::vector<int32_t*> all = icktxt_groups();
  ASSERT_EQ(all.size(), 3u);
  for (int32_t* g : all) {
    EXPECT_EQ(get_op_status(g) & OPS_VERIFIED, OPS_VERIFIED);
    EXPECT_NE(std::string(get_record_name(g)).find("(Verified)"), std::string::npos);
  }
}

TEST_F(RepairDrivers, AStitchQuestionDeclinedLeavesTheModel) {
  REQUIRE_TEST_DATA();
  int32_t* g = open(data("openscad/LetterBlock.stl"));
  ASSERT_NE(g, nullptr);
  operation_values().repair.gap_stitch_tolerance = 1000.0f;
  g_answer_yes = 0;
  RepairRunRequest req = deleting_run(g, 1);
  EXPECT_EQ(verify_repair_shells(req), model_buffer);
  const std::vector<int32_t*> all = icktxt_groups();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(get_op_status(all[0]) & OPS_REPAIRED, 0u);
}

TEST_F(RepairDrivers, AnalyzeReplacesTheGroup) {
  REQUIRE_TEST_DATA();
  int32_t* g = open(data("openscad/LetterBlock.stl"));
  ASSERT_NE(g, nullptr);
  int32_t* r = analyze_model(g, 0);
  ASSERT_NE(r, nullptr);
  const std::vector<int32_t*> all = icktxt_groups();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], r);
  EXPECT_NE(std::string(get_record_name(r)).find("(Analyzed)"), std::string::npos);
  EXPECT_EQ(get_op_status(r) & OPS_VERIFIED, OPS_VERIFIED);
  EXPECT_EQ(analyze_model(model_buffer, 0), nullptr);
}

TEST_F(RepairDrivers, ListedModelsAreProcessedTogether) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("openscad/LetterBlock.stl")), nullptr);
  ASSERT_NE(open(data("defects/logo-holes.stl"), 0), nullptr);
  std::vector<int32_t*> models = icktxt_groups();
  ASSERT_EQ(models.size(), 2u);
  RepairRunRequest req = deleting_run(models[0], 1, "Repaired");
  req.list = models.data();
  req.count = 2;
  int32_t* r = verify_repair_shells(req);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r, model_buffer);
  const std::vector<int32_t*> all = icktxt_groups();
  ASSERT_GE(all.size(), 2u);  // a group per shell, the sources gone
  for (int32_t* g : all) {
    EXPECT_EQ(get_op_status(g) & OPS_REPAIRED, OPS_REPAIRED);
    EXPECT_EQ(open_triangles(g), 0);
    EXPECT_NE(std::string(get_record_name(g)).find("(Repaired)"), std::string::npos);
  }
}

TEST_F(RepairDrivers, SelfCutIsRecordedInTheHistory) {
  REQUIRE_TEST_DATA();
  int32_t* g = open(data("openscad/LetterBlock.stl"));
  ASSERT_NE(g, nullptr);
  repair_run_values().cut_self_intersections = 1;
  RepairRunRequest req = deleting_run(g, 1);
  int32_t* r = verify_repair_shells(req);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r, model_buffer);
  EXPECT_EQ(get_op_status(r) & (OPS_SELF_REMOVED | OPS_REPAIRED), OPS_SELF_REMOVED);
  EXPECT_EQ(get_op_status_byte(r, 0) & 16, 0);  // no fill-all while cutting
}

TEST_F(RepairDrivers, VerifiedGroupsAreRepairedFromTheLastDown) {
  REQUIRE_TEST_DATA();
  int32_t* g = open(data("defects/logo-holes.stl"));
  ASSERT_NE(g, nullptr);
  RepairRunRequest req = deleting_run(g, 0);
  int32_t* v = verify_repair_shells(req);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v, model_buffer);
  int holds = 0, reports = 0;
  static int* s_holds;
  static int* s_reports;
  s_holds = &holds;
  s_reports = &reports;
  repair_driver_hooks().scene_draw_hold = [](int hold) { *s_holds += hold ? 1 : -1; };
  repair_driver_hooks().changes_to_model_tree = [](int32_t* e) {
    EXPECT_EQ(e, model_buffer);
    ++*s_reports;
  };
  const std::size_t verified = icktxt_groups().size();
  int replaced = -1;
  int32_t* r = repair_result_groups(v, "Repaired", 1, &replaced);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(replaced, static_cast<int>(verified));
  EXPECT_EQ(holds, 0);
  EXPECT_EQ(reports, 1);
  const std::vector<int32_t*> all = icktxt_groups();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(open_triangles(all[0]), 0);
  EXPECT_EQ(get_op_status(all[0]) & (OPS_VERIFIED | OPS_REPAIRED), OPS_VERIFIED | OPS_REPAIRED);
  EXPECT_EQ(repair_result_groups(model_buffer, "Repaired", 1), nullptr);
}

TEST_F(RepairDrivers, StopBeforeTheTrianglesAreTakenLeavesTheModel) {
  REQUIRE_TEST_DATA();
  int32_t* g = open(data("openscad/LetterBlock.stl"));
  ASSERT_NE(g, nullptr);
  const std::string name = get_record_name(g);
  progress_stop_flag = 1;
  RepairRunRequest req = deleting_run(g, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(verify_repair_shells(req), model_buffer);
  testing::internal::GetCapturedStderr();
  progress_stop_flag = 0;
  const std::vector<int32_t*> all = icktxt_groups();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(get_record_name(all[0]), name);
  EXPECT_EQ(get_op_status(all[0]) & OPS_VERIFIED, 0u);
  EXPECT_NE(context_of(all[0]), nullptr);
  // The next run goes ahead.
  req.entity = all[0];
  int32_t* r = verify_repair_shells(req);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r, model_buffer);
}

// Verify with the error filter the Morvel Pro variant forces (level 4, factor
// 1000, shell repair type): the result groups count every error the check
// found, between shells too, and hold the triangles as they were read.
TEST_F(RepairDrivers, VerifyCountsEveryErrorAndKeepsTheTriangles) {
  REQUIRE_TEST_DATA();
  constexpr int32_t kSome = -1;  // any count above 0
  struct Case {
    const char* file;
    std::vector<std::pair<int, int32_t>> counters;  // (counter, count)
    bool only;                                       // no other counter counts
    int32_t closed;                                  // closed gap outlines
  };
  const std::vector<Case> cases = {
      {"defects/logo-flipped.stl", {{12, 812}}, true, 0},
      {"defects/example010-flipped.stl", {{12, 955}}, true, 0},
      {"admesh/block-normal-directions-bad.stl", {{12, 1}}, true, 0},
      {"defects/logo-holes.stl", {{8, 15}}, true, 5},
      // Counter 10: the crossings shallower than the minimum depth.
      {"defects/logo-overlap.stl", {{4, 1056}, {10, 24}}, true, 0},
      {"defects/example010-overlap.stl", {{2, 56}, {4, 907}, {10, 396}}, true, 0},
      {"defects/example010-slit.stl", {{8, 213}, {10, 29}}, true, 2},
      {"defects/logo-dups.stl", {{0, kSome}, {1, kSome}}, false, kSome},
      {"admesh/block-remove-unconnected-bad.stl", {{9, 1}}, true, 0},
      {"admesh/block.stl", {}, true, 0},
      {"openscad/logo.stl", {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    free_loaded_models();
    model_state_reset();
    mesh_state_reset();
    MeshKernelState& k = mesh_kernel();
    RepairValues& rv = operation_values().repair;
    k.STG_ED_ERROR_FILTER = rv.error_filter = 4;
    k.STG_ED_ERROR_FILTER_COEFF = rv.error_filter_coeff = 1000;
    k.STG_ED_REPAIR_TYPE = rv.repair_type = 1;
    int32_t* g = open(data(c.file));
    ASSERT_NE(g, nullptr);
    const std::multiset<OrientedTriangle> before = model_triangles();
    testing::internal::CaptureStderr();
    int32_t* r = verify_repair_shells(deleting_run(g, 0, "Verified"));
    testing::internal::GetCapturedStderr();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r, model_buffer);
    EXPECT_TRUE(model_triangles() == before) << "the triangles changed";
    int32_t counts[kErrorCounters] = {};
    int32_t closed = 0;
    for (int32_t* v : icktxt_groups()) {
      for (int n = 0; n < kErrorCounters; ++n) counts[n] += get_record_counter41(v, n);
      closed += count_closed_polygons(v);
      EXPECT_EQ(get_record_word76(v), 1);
      EXPECT_EQ(get_record_word79(v), 2);
    }
    for (int n = 0; n < kErrorCounters; ++n) {
      int32_t want = c.only ? 0 : counts[n];
      for (const auto& [counter, count] : c.counters)
        if (counter == n) want = count;
      if (want == kSome)
        EXPECT_GT(counts[n], 0) << "counter " << n;
      else
        EXPECT_EQ(counts[n], want) << "counter " << n;
    }
    if (c.closed == kSome)
      EXPECT_GT(closed, 0);
    else
      EXPECT_EQ(closed, c.closed);
    // The filter of the settings is in force again.
    EXPECT_EQ(k.STG_ED_ERROR_FILTER, 4);
    EXPECT_EQ(k.STG_ED_REPAIR_TYPE, 1);
  }
}

}  // namespace model_ops_repair_drivers_test

#undef REQUIRE_TEST_DATA
