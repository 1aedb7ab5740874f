// Auto Repair and its sister operations with a stub meshmend: a shell script
// in a temporary program folder that logs its arguments and copies fixture
// files to the outputs it is given.
#include "model/ops/auto_repair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "formats/exchange_readers.h"
#include "model/ops/error_sets.h"
#include "model/io/file_input.h"
#include "model/selection.h"
#include "model/io/stl_records.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/ops/tests/report_reader_stub.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/io/tool_runner.h"
#include "model/triangle_topology.h"

namespace model_ops_auto_repair_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& g_boxes = collected_boxes();

class AutoRepairTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_auto_repair", {"fix"}));
    install_collecting_boxes(true);
    error_report_reader = fake_report_reader;
    report_sets = [] { add_group("gaps"); };
    write_stub(0);
  }
  void TearDown() override {
    free_contexts(model_buffer);
    error_report_reader = read_vdafs_file;
    report_sets = nullptr;
    leave_sandbox();
    ModelTreeTest::TearDown();
  }

  // meshmend: logs its arguments and RV_MESHMEND, copies fix/result.stl to
  // -o, fix/report.vda to -h and fix/<suffix>.stl next to the -p base, then
  // exits with the code.
  void write_stub(int code) {
    const fs::path p = base_ / "program" / "meshmend";
    const std::string fix = (base_ / "fix").string();
    std::ofstream(p) << "#!/bin/sh\n"
                     << "printf '%s\\n' \"$@\" > '" << (base_ / "args.log").string() << "'\n"
                     << "printf '%s\\n' \"$RV_MESHMEND\" > '" << (base_ / "env.log").string()
                     << "'\n"
                     << "out=; rep=; err=\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in\n"
                     << "  -o) out=\"$2\"; shift;; -h) rep=\"$2\"; shift;; -p) err=\"$2\"; shift;;\n"
                     << "  -f) cp \"$2\" '" << (base_ / "input.stl").string() << "'; shift;;\n"
                     << "esac; shift; done\n"
                     << "[ -f '" << fix << "/result.stl' ] && cp '" << fix << "/result.stl' \"$out\"\n"
                     << "[ -f '" << fix << "/report.vda' ] && cp '" << fix << "/report.vda' \"$rep\"\n"
                     << "[ -n \"$err\" ] && for f in '" << fix << "'/-e*.stl; do [ -f \"$f\" ] && cp \"$f\" \"${err%.stl}$(basename \"$f\")\"; done\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  void fixture_result(int facets) {
    write_stl(base_ / "fix" / "result.stl", facets);
    std::ofstream(base_ / "fix" / "report.vda") << "report\n";
  }
};

TEST_F(AutoRepairTest, CleanResultReplacesTheModelWithoutErrorObjects) {
  add_model("Part1", 3);
  fixture_result(5);
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(add_model("Bracket", 2)), 1, MESHMEND_AUTO_REPAIR, "Repaired",
                               flags, nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(get_record_name(r), "Bracket (Repaired)");
  EXPECT_EQ(rec_subtype(r), ICKTXT);
  EXPECT_EQ(get_group_word20(r), 1);
  EXPECT_EQ(icktxt_triangle_count(r), 5);
  const std::vector<const int32_t*> kids = children(r);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(get_record_word20(kids[0]), 4);
  // The source is gone, the result in its place after Part1.
  const std::vector<const int32_t*> groups = children(model_buffer);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_STREQ(get_record_name(groups[0]), "Part1");
  EXPECT_EQ(groups[1], r);
  for (int f : flags) EXPECT_EQ(f, 0);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_TRUE(temp_files().empty());

  const std::vector<std::string> a = args();
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a[0], "-h");  // "$@" leaves out the program's own name
  EXPECT_EQ(fs::path(option_value(a, "-f")).filename(), "RVrepair1000.stl");
  EXPECT_EQ(fs::path(option_value(a, "-o")).filename(), "RVrepair2000.stl");
  EXPECT_EQ(fs::path(option_value(a, "-h")).filename(), "RVrepair3000.vda");
  EXPECT_EQ(fs::path(option_value(a, "-p")).filename(), "RVrepair4000.stl");
  EXPECT_EQ(option_value(a, "-G"), "0.0");
  EXPECT_EQ(option_value(a, "-b"), "0.010000");
  EXPECT_NE(std::find(a.begin(), a.end(), "-u1"), a.end());
  EXPECT_EQ(a[a.size() - 2], "-m");
  std::ifstream env(base_ / "env.log");
  std::string mend;
  std::getline(env, mend);
  EXPECT_EQ(mend, "Auto Repair");
}

// The tool writes a result of no facet when it kept none of the triangles
// (a shell of floating triangles): the model goes, with nothing in its place.
TEST_F(AutoRepairTest, ResultWithoutFacetsRemovesTheModel) {
  add_model("Part1", 3);
  std::ofstream(base_ / "fix" / "report.vda") << "report\n";
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ASCII");
    if (binary)
      std::ofstream(base_ / "fix" / "result.stl", std::ios::binary) << std::string(84, '\0');
    else
      write_stl(base_ / "fix" / "result.stl", 0);
    g_boxes.clear();
    const Off m = add_model("Floaters", 2);
    ASSERT_EQ(children(model_buffer).size(), 2u);
    EXPECT_EQ(repair_via_tool(at(m), 1, MESHMEND_AUTO_REPAIR, "Repaired", nullptr, nullptr, 0),
              model_buffer);
    const std::vector<const int32_t*> groups = children(model_buffer);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_STREQ(get_record_name(groups[0]), "Part1");
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(temp_files().empty());
  }
  // Z compensation keeps no model away: its empty result is an unreadable one.
  const Off m = add_model("Keep", 2);
  EXPECT_EQ(repair_via_tool(at(m), 1, MESHMEND_Z_COMPENSATION, "Z", nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(children(model_buffer).size(), 2u);
  EXPECT_FALSE(g_boxes.empty());
}

TEST_F(AutoRepairTest, GapCurvesInTheReportSetTheFlagAndAddNoCurves) {
  fixture_result(2);
  report_sets = [] {
    const Off gaps = add_group("gaps");
    const Off curves = add_child(gaps, NODE, CURVESET);
    add_points(curves, POLYL3, 4);
  };
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(add_model("M", 2)), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags,
                               nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(flags[REPAIR_FLAG_GAP_CURVES], 1);
  EXPECT_EQ(get_group_word20(r), 0);
  ASSERT_EQ(children(r).size(), 1u);
  EXPECT_EQ(children(model_buffer).size(), 1u);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AutoRepairTest, FillAndStitchTrianglesBecomeObjectsOthersAreDropped) {
  fixture_result(4);
  write_stl(base_ / "fix" / "-e7.stl", 2);   // fill gap
  write_stl(base_ / "fix" / "-e0.stl", 1);   // intersecting: not read by Auto Repair
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(add_model("M", 2)), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags,
                               nullptr, 0);
  ASSERT_NE(r, nullptr);
  const std::vector<const int32_t*> kids = children(r);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(get_record_word20(kids[1]), 43);
  EXPECT_EQ(flags[REPAIR_FLAG_INTERSECTING], 0);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AutoRepairTest, SurfaceRepairMergesErrorTrianglesIntoTheResult) {
  fixture_result(4);
  write_stl(base_ / "fix" / "-e0.stl", 1);  // kind 5
  write_stl(base_ / "fix" / "-e3.stl", 2);  // kind 10
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(add_model("M", 2)), 1, MESHMEND_SURFACE_REPAIR, "Repaired",
                               flags, nullptr, 0);
  ASSERT_NE(r, nullptr);
  const std::vector<const int32_t*> kids = children(r);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(get_record_word20(kids[0]), 4);
  EXPECT_EQ(flags[REPAIR_FLAG_INTERSECTING], 1);
  EXPECT_EQ(flags[REPAIR_FLAG_ISOLATED], 1);
  EXPECT_NE(std::find(args().begin(), args().end(), "-u0"), args().end());
}

TEST_F(AutoRepairTest, ExistingInputNameTakesTheNextNumber) {
  std::ofstream(get_temp_dir() / "RVrepair1000.stl") << "x";
  fixture_result(2);
  ASSERT_NE(repair_via_tool(at(add_model("M", 2)), 1, MESHMEND_AUTO_REPAIR, "Repaired", nullptr,
                            nullptr, 0),
            nullptr);
  EXPECT_EQ(fs::path(option_value(args(), "-f")).filename(), "RVrepair1001.stl");
  EXPECT_EQ(temp_files(), std::vector<std::string>{"RVrepair1000.stl"});
}

TEST_F(AutoRepairTest, FailuresLeaveTheModelAndNoTemporaryFiles) {
  struct Case {
    const char* what;
    int exit_code;
    bool result;
    bool bad_error_file;
    const char* box;  // start of the box shown, empty for none
  };
  const Case cases[] = {
      {"missing result", 0, false, false, "Unable to open the file '"},
      {"tool fails", 3, true, false, "Background process:"},
      {"unreadable error file", 0, true, true, "Unable to open the file '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    free_contexts(model_buffer);
    model_list_reset();
    core_memory_reset();
    model_init();
    model_block_init();
    fs::remove_all(base_ / "fix");
    fs::create_directories(base_ / "fix");
    write_stub(c.exit_code);
    if (c.result) fixture_result(3);
    if (c.bad_error_file) std::ofstream(base_ / "fix" / "-e8.stl") << "solid x\nfacet normal";
    g_boxes.clear();
    const Off m = add_model("Keep", 2);
    const int32_t words = rec_totlen(model_buffer);
    int flags[kRepairResultFlags] = {};
    EXPECT_EQ(repair_via_tool(at(m), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags, nullptr, 0),
              nullptr);
    EXPECT_EQ(rec_totlen(model_buffer), words);
    EXPECT_STREQ(get_record_name(at(m)), "Keep");
    EXPECT_EQ(icktxt_triangle_count(at(m)), 2);
    EXPECT_TRUE(temp_files().empty());
    if (*c.box) {
      ASSERT_FALSE(g_boxes.empty());
      EXPECT_EQ(g_boxes.back().rfind(c.box, 0), 0u) << g_boxes.back();
    }
  }
  EXPECT_EQ(g_boxes.size(), 1u);  // one box for the error file that holds no facet
}

TEST_F(AutoRepairTest, MissingResultNamesItsPath) {
  int32_t* r = repair_via_tool(at(add_model("M", 2)), 1, MESHMEND_AUTO_REPAIR, "Repaired",
                               nullptr, nullptr, 0);
  EXPECT_EQ(r, nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Unable to open the file '" + (get_temp_dir() / "RVrepair2000.stl").string() + "'.");
}

TEST_F(AutoRepairTest, ZCompensationVectorAndStatus) {
  fixture_result(2);
  int32_t* r = repair_via_tool(at(add_model("M", 2)), 1, MESHMEND_Z_COMPENSATION, "Z", nullptr,
                               nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(get_group_word20(r), 0);
  const std::vector<std::string> a = args();
  EXPECT_EQ(option_value(a, "-z"), "0.010000");
  EXPECT_EQ(option_value(a, "-v"), "1.000000");
  EXPECT_EQ(option_value(a, "-h"), "");
  std::ifstream env(base_ / "env.log");
  std::string mend;
  std::getline(env, mend);
  EXPECT_EQ(mend, "Z-compensation");
}

TEST(RepairJobFile, PathsAreEscapedAndControlCharactersRefused) {
  EXPECT_EQ(job_path_escape("a b/x%.stl"), "a%20b/x%25.stl");
  EXPECT_EQ(job_path_escape("a\nb.stl"), "");
  EXPECT_EQ(job_path_escape("a\tb.stl"), "");

  const fs::path dir = fs::temp_directory_path() / ("rv_repair_job_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path job = dir / "RVrepair000.rpj";
  ASSERT_EQ(write_repair_job_file(job, "/t/a b/x%.stl", "/t/out put.stl"), 1);
  std::ifstream in(job);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "meshmend");
  EXPECT_EQ(lines[1], "-h");
  EXPECT_EQ(lines[2], "/t/out%20put.vda");
  EXPECT_EQ(lines[4], "/t/out%20put.stl");
  EXPECT_EQ(lines[6], "/t/a%20b/x%25.stl");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "/t/out%20put2.stl"), lines.end());
  EXPECT_EQ(lines[lines.size() - 2], "-m");

  const fs::path refused = dir / "refused.rpj";
  EXPECT_EQ(write_repair_job_file(refused, "/t/a\nb.stl", "/t/o.stl"), 0);
  EXPECT_FALSE(fs::exists(refused));
  fs::remove_all(dir);
}

TEST_F(AutoRepairTest, RecordsAreAppendedAsTheRootsLastChild) {
  EXPECT_EQ(add_record_to_model(nullptr), nullptr);
  const Off first = add_model("First", 2);
  // A record of the model itself, copied behind the rest.
  int32_t* copy = add_record_to_model(at(first));
  ASSERT_NE(copy, nullptr);
  std::vector<const int32_t*> groups = children(model_buffer);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1], copy);
  EXPECT_STREQ(get_record_name(copy), "First");
  EXPECT_EQ(rec_totlen(copy), rec_totlen(at(first)));
  // A record larger than the room left: the buffer grows first.
  std::vector<int32_t> big = header(NODE, GROUP);
  big.resize(static_cast<std::size_t>(rec_headlen(big.data())));
  set_record_name(big.data(), "Big");
  std::vector<int32_t> points = header(POLYL3, PDATA);
  points.resize(static_cast<std::size_t>(rec_headlen(points.data())) + 3 * model_buffer_capacity);
  points[W_DATALEN] = static_cast<int32_t>(3 * model_buffer_capacity);
  big.insert(big.end(), points.begin(), points.end());
  big[W_DATALEN] = static_cast<int32_t>(points.size());
  int32_t* grown = add_record_to_model(big.data());
  ASSERT_NE(grown, nullptr);
  groups = children(model_buffer);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[2], grown);
  EXPECT_STREQ(get_record_name(grown), "Big");
  EXPECT_EQ(rec_totlen(grown), static_cast<int32_t>(big.size()));
}

// A binary STL file of `facets` triangles in a strip along x.
void write_binary_stl(const fs::path& path, int facets) {
  std::ofstream out(path, std::ios::binary);
  const char head[80] = {};
  out.write(head, sizeof head);
  const uint32_t n = static_cast<uint32_t>(facets);
  const unsigned char count[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                  static_cast<unsigned char>(n >> 16),
                                  static_cast<unsigned char>(n >> 24)};
  out.write(reinterpret_cast<const char*>(count), 4);
  for (int i = 0; i < facets; ++i) {
    const float v[12] = {0, 0, 1, float(i), 0, 0, float(i + 1), 0, 0, float(i), 1, 0};
    for (float f : v) {
      const uint32_t w = std::bit_cast<uint32_t>(f);
      const unsigned char b[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                                  static_cast<unsigned char>(w >> 16),
                                  static_cast<unsigned char>(w >> 24)};
      out.write(reinterpret_cast<const char*>(b), 4);
    }
    out.write("\0\0", 2);
  }
}

long facets_in_binary(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[84] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return -1;
  return static_cast<long>(head[80] | head[81] << 8 | head[82] << 16 |
                           static_cast<unsigned long>(head[83]) << 24);
}

TEST_F(AutoRepairTest, LargeStlModeReadsTheResultStraightIntoTheModel) {
  add_model("Part1", 3);
  write_binary_stl(base_ / "big.stl", 4);
  stl_input_options.large_file = 1;
  large_stl_first = 1;
  ASSERT_EQ(read_stl_polyhd(base_ / "big.stl", 0, 0), 1);
  const Off big = large_stl_group_offset;
  set_record_name(at(big), "Big");
  write_binary_stl(base_ / "fix" / "result.stl", 6);
  write_binary_stl(base_ / "fix" / "-e7.stl", 2);
  write_binary_stl(base_ / "fix" / "-e3.stl", 1);
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(big), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags, nullptr, 0);
  reset_operation_state();
  ASSERT_NE(r, nullptr) << (g_boxes.empty() ? "" : g_boxes[0]);
  // The program got the faces of the large model.
  EXPECT_EQ(facets_in_binary(base_ / "input.stl"), 4);
  // The source is gone; the result is a plain group of the repaired faces and
  // the fill triangles.
  const std::vector<const int32_t*> groups = children(model_buffer);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_STREQ(get_record_name(groups[0]), "Part1");
  EXPECT_EQ(groups[1], r);
  EXPECT_STREQ(get_record_name(r), "Big (Repaired)");
  EXPECT_EQ(rec_subtype(r), GROUP);
  const std::vector<const int32_t*> objects = children(r);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(get_record_word20(objects[0]), 4);
  EXPECT_EQ(children(objects[0]).size(), 6u);
  EXPECT_EQ(get_record_word20(objects[1]), 43);
  EXPECT_EQ(children(objects[1]).size(), 2u);
  EXPECT_EQ(get_group_word20(r), 1);
  for (int f : flags) EXPECT_EQ(f, 0);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AutoRepairTest, LargeStlModeSurfaceRepairKeepsEachErrorKind) {
  write_binary_stl(base_ / "big.stl", 4);
  stl_input_options.large_file = 1;
  large_stl_first = 1;
  ASSERT_EQ(read_stl_polyhd(base_ / "big.stl", 0, 0), 1);
  const Off big = large_stl_group_offset;
  set_record_name(at(big), "Big");
  write_binary_stl(base_ / "fix" / "result.stl", 3);
  write_binary_stl(base_ / "fix" / "-e0.stl", 1);
  write_binary_stl(base_ / "fix" / "-e3.stl", 2);
  int flags[kRepairResultFlags] = {};
  int32_t* r =
      repair_via_tool(at(big), 1, MESHMEND_SURFACE_REPAIR, "Repaired", flags, nullptr, 0);
  reset_operation_state();
  ASSERT_NE(r, nullptr) << (g_boxes.empty() ? "" : g_boxes[0]);
  ASSERT_EQ(children(model_buffer).size(), 1u);
  EXPECT_STREQ(get_record_name(r), "Big (Repaired)");
  const std::vector<const int32_t*> objects = children(r);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(get_record_word20(objects[0]), 4);
  EXPECT_EQ(get_record_word20(objects[1]), 5);
  EXPECT_EQ(children(objects[1]).size(), 1u);
  EXPECT_EQ(get_record_word20(objects[2]), 10);
  EXPECT_EQ(children(objects[2]).size(), 2u);
  EXPECT_EQ(flags[REPAIR_FLAG_INTERSECTING], 1);
  EXPECT_EQ(flags[REPAIR_FLAG_ISOLATED], 1);
  EXPECT_EQ(flags[REPAIR_FLAG_DUPLICATE], 0);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AutoRepairTest, LargeStlModeTakesATriangleModelsTrianglesToo) {
  const Off m = add_model("Mesh", 2);
  stl_input_options.large_file = 1;
  write_binary_stl(base_ / "fix" / "result.stl", 3);
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(m), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags, nullptr, 0);
  reset_operation_state();
  ASSERT_NE(r, nullptr) << (g_boxes.empty() ? "" : g_boxes[0]);
  EXPECT_EQ(facets_in_binary(base_ / "input.stl"), 2);
  ASSERT_EQ(children(model_buffer).size(), 1u);
  EXPECT_STREQ(get_record_name(r), "Mesh (Repaired)");
  ASSERT_EQ(children(r).size(), 1u);
  EXPECT_EQ(children(children(r)[0]).size(), 3u);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AutoRepairTest, LargeStlModeKeepsTheModelWhenAnOutputFailsToRead) {
  write_binary_stl(base_ / "big.stl", 4);
  stl_input_options.large_file = 1;
  large_stl_first = 1;
  ASSERT_EQ(read_stl_polyhd(base_ / "big.stl", 0, 0), 1);
  const Off big = large_stl_group_offset;
  set_record_name(at(big), "Big");
  // The faces of the model, which must come through whole.
  auto faces = [&] {
    const int32_t* poly = at(big) + rec_headlen(at(big));
    return std::vector<int32_t>(poly + rec_headlen(poly), rec_end(poly));
  };
  const int32_t words = rec_totlen(model_buffer);
  const std::vector<int32_t> before = faces();
  // No result at all.
  int flags[kRepairResultFlags] = {};
  EXPECT_EQ(repair_via_tool(at(big), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags, nullptr, 0),
            nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("RVrepair2000.stl"), std::string::npos) << g_boxes[0];
  // A result, and fill triangles that do not read: the group read so far goes again.
  write_binary_stl(base_ / "fix" / "result.stl", 6);
  std::ofstream(base_ / "fix" / "-e7.stl") << "solid x\nfacet normal";
  EXPECT_EQ(repair_via_tool(at(big), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags, nullptr, 0),
            nullptr);
  reset_operation_state();
  EXPECT_EQ(rec_totlen(model_buffer), words);
  ASSERT_EQ(children(model_buffer).size(), 1u);
  EXPECT_STREQ(get_record_name(at(big)), "Big");
  EXPECT_EQ(faces(), before);
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace

}  // namespace model_ops_auto_repair_test
