#include "formats/obj_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "formats/tests/record_words.h"

namespace formats_obj_write_test {

namespace {

namespace fs = std::filesystem;
using formats_record_words::record;
using formats_record_words::Words;

Words node(int32_t subtype, const std::vector<Words>& kids) { return formats_record_words::node(subtype, nullptr, kids); }

// The lines of the text after the header (which ends with its "#***" line).
std::vector<std::string> body(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  bool past = false;
  while (std::getline(in, l)) {
    if (past) out.push_back(l);
    if (l.rfind("#*****", 0) == 0) past = true;
  }
  return out;
}

std::vector<float> points(int n, int dim) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < dim; ++k) v.push_back(static_cast<float>(i + k));
  return v;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& p) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(p, 0) == 0;
  return n;
}

std::vector<std::string> g_boxes;
int capture(const char* t) {
  g_boxes.emplace_back(t ? t : "");
  return 1;
}

class ObjWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    model_block_init();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = capture;
    s.msg_box_warn = capture;
    s.message_output = [](MessageKind, const char* t) { g_boxes.emplace_back(t ? t : ""); };
    shell_services_install(s);
    g_boxes.clear();
    dir_ = fs::path(::testing::TempDir()) /
           ("obj_write_test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    shell_services_reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

}  // namespace

TEST_F(ObjWrite, BezierCurveOfTwoSegments) {
  const Words tree = node(ROOT, {node(600, {record(BEZ_CURV3, PDATA, points(8, 3))})});
  ObjWriteSummary sum;
  const auto lines = body(obj_text(tree.data(), "part", &sum));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "g group1");
  EXPECT_EQ(count_prefix(lines, "v "), 8);
  EXPECT_EQ(sum.vertices, 8);
  const std::vector<std::string> tail(lines.end() - 6, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"# End Bezier curve coefficients, 8 vertices", "cstype bezier",
                                            "deg 3", "curv 0.000000 2.000000 1 2 3 4 5 6 7 8 ",
                                            "param u 0.0 1.0 2.0 ", "end"}));
  // The first segment's power coefficients: P1, 3 (P2 - P1), ... of the
  // points (i, i + 1, i + 2).
  EXPECT_EQ(lines[2], "v     0.000000 1.000000 2.000000 ");
  EXPECT_EQ(lines[3], "v     3.000000 3.000000 3.000000 ");
  EXPECT_EQ(lines[4], "v     0.000000 0.000000 0.000000 ");
}

TEST_F(ObjWrite, LongVertexListsContinueAfterEveryEighth) {
  const Words tree = node(600, {record(BEZ_CURV3, PDATA, points(12, 3))});
  const auto lines = body(obj_text(tree.data(), "part"));
  const auto at = std::find(lines.begin(), lines.end(), "curv 0.000000 3.000000 1 2 3 4 5 6 7 8 \\");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "     9 10 11 12 ");
  EXPECT_EQ(*(at + 2), "param u 0.0 1.0 2.0 3.0 ");
}

TEST_F(ObjWrite, BsplineOfFourPointsIsOneSegment) {
  const Words tree = node(600, {record(BSP_CURV2, PDATA, points(4, 2))});
  const auto lines = body(obj_text(tree.data(), "part"));
  EXPECT_EQ(count_prefix(lines, "v "), 4);
  EXPECT_EQ(count_prefix(lines, "cstype bspline"), 1);
  EXPECT_EQ(count_prefix(lines, "curv2 0.000000 1.000000 1 2 3 4 "), 1);
  EXPECT_EQ(count_prefix(lines, "param u 0.0 1.0 "), 1);
  EXPECT_EQ(count_prefix(lines, "# Start cubic Bspline curve coefficients"), 1);
}

TEST_F(ObjWrite, SceneGroupsAndMeshesWriteNothingOfTheirContents) {
  const Words tree = node(ROOT, {node(SCENE, {record(BEZ_CURV3, PDATA, points(4, 3))}),
                                 node(ICKTXT, {node(ICSURF, {})}),
                                 node(600, {record(POLYL3, PDATA, points(3, 3))})});
  ObjWriteSummary sum;
  const auto lines = body(obj_text(tree.data(), "part", &sum));
  EXPECT_EQ(lines, (std::vector<std::string>{"g group1", "# scene group omitted", "g group2", "g group3"}));
  EXPECT_EQ(sum.curves, 0);
}

TEST_F(ObjWrite, BezierSurfacePatch) {
  std::vector<Words> rows;
  for (int r = 0; r < 4; ++r) {
    std::vector<float> v;
    for (int c = 0; c < 4; ++c) v.insert(v.end(), {static_cast<float>(c), static_cast<float>(r), 0.0f});
    rows.push_back(record(BEZ_CTRL3, CONTROL, v));
  }
  const Words tree = node(600, {node(SURFACE, rows)});
  ObjWriteSummary sum;
  const auto lines = body(obj_text(tree.data(), "part", &sum));
  EXPECT_EQ(sum.surfaces, 1);
  EXPECT_EQ(sum.vertices, 16);
  EXPECT_EQ(count_prefix(lines, "surf 0.000000 1.000000 0.000000 1.000000 1 2 3 4 5 6 7 8 \\"), 1);
  EXPECT_EQ(count_prefix(lines, "param u 0.0 1.0 "), 1);
  EXPECT_EQ(count_prefix(lines, "param v 0.0 1.0 "), 1);
  EXPECT_EQ(count_prefix(lines, "deg 3 3"), 1);
}

TEST_F(ObjWrite, WrittenFileAndItsWarnings) {
  const Words curve = node(600, {record(BEZ_CURV3, PDATA, points(4, 3))});
  const fs::path p = dir_ / "out.obj";
  EXPECT_EQ(write_obj_file(curve.data(), "out", p), 1);
  EXPECT_TRUE(g_boxes.empty());
  std::ifstream in(p);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "# *****************************************************");
  // Nothing with an OBJ form: written, with a warning.
  const Words mesh = node(ICKTXT, {node(ICSURF, {})});
  EXPECT_EQ(write_obj_file(mesh.data(), "out", p), 1);
  EXPECT_EQ(g_boxes.size(), 1u);
  // A folder that does not exist: one report, status 0.
  g_boxes.clear();
  EXPECT_EQ(write_obj_file(curve.data(), "out", dir_ / "none" / "out.obj"), 0);
  EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(ObjWrite, FailingDiskIsReportedOnceAndLeavesTheOldFile) {
  const fs::path p = dir_ / "out.obj";
  std::ofstream(p) << "old";
  std::vector<Words> kids;
  for (int i = 0; i < 200; ++i) kids.push_back(record(BEZ_CURV3, PDATA, points(40, 3)));
  const Words tree = node(600, kids);
  // A file-size limit below the text's size: the disk refuses the rest.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int written = write_obj_file(tree.data(), "out", p);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(g_boxes.size(), 1u);
  std::ifstream in(p);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "old");
}

}  // namespace formats_obj_write_test
