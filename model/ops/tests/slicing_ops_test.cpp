// Slicing with stub slicers: shell scripts in a temporary program folder that
// log their arguments and copy a fixture CLI file to their output.
#include "model/ops/slicing_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "model/ops/support_ops.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/io/tool_runner.h"
#include "model/triangle_topology.h"

namespace model_ops_slicing_ops_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& g_boxes = collected_boxes();

const char* kCli =
    "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$LAYERS/2\n$$HEADEREND\n$$GEOMETRYSTART\n"
    "$$LAYER/1.0\n$$POLYLINE/1,1,5,0,0,10,0,10,10,0,10,0,0\n"
    "$$LAYER/2.0\n$$POLYLINE/1,1,5,0,0,10,0,10,10,0,10,0,0\n$$GEOMETRYEND\n";

class SlicingTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_slicing", {"out"}));
    install_collecting_boxes(true);
    std::ofstream(base_ / "fix.cli") << kCli;
    write_stub("meshlayer", 0);
    write_stub("proplayer", 0);
  }
  void TearDown() override {
    slicing_values() = SlicingValues{};
    free_contexts(model_buffer);
    leave_sandbox();
    ModelTreeTest::TearDown();
  }
  void write_stub(const std::string& tool, int code) {
    const fs::path p = base_ / "program" / tool;
    std::ofstream(p) << "#!/bin/sh\n"
                     << "{ echo " << tool << "; printf '%s\\n' \"$@\"; } >> '"
                     << (base_ / "args.log").string() << "'\n"
                     << "out=\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in -o) out=\"$2\"; shift;; esac; shift; done\n"
                     << "cp '" << (base_ / "fix.cli").string() << "' \"$out\"\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  static std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  // A slice group of one layer at z holding the given contours (closed
  // squares, or open polylines).
  static Off add_slices(float z, const std::vector<bool>& closed) {
    const Off g = add_group("Slices");
    const Off layer = add_child(g, NODE, INTERSET3);
    float x = 0;
    for (bool c : closed) {
      std::vector<int32_t> r = header(c ? POLYG3 : POLYL3, PDATA);
      r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
      for (float v : {x, 0.f, z, x + 1, 0.f, z, x + 1, 1.f, z, x, 1.f, z}) r.push_back(float_word(v));
      r[W_DATALEN] = 12;
      lastinsert(at(layer), model_buffer, r.data());
      x += 5;
    }
    return g;
  }
};

TEST_F(SlicingTest, PartSlicesAreLoadedAndNamed) {
  std::vector<int32_t*> out;
  int32_t* g = slice_part_and_supports(at(add_model("Bracket", 2)), nullptr, "Sliced", &out);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], g);
  EXPECT_STREQ(get_record_name(g), "Bracket (Sliced)");
  EXPECT_EQ(get_group_word20(g), 0);
  int layers = 0;
  rec_for_each_child(g, [&](int32_t* c) {
    EXPECT_EQ(get_record_word20(c), kKindContour);
    ++layers;
    return true;
  });
  EXPECT_EQ(layers, 2);
  EXPECT_EQ(slice_layer_count(g), 2);
  const std::vector<std::string> a = args();
  EXPECT_EQ(a[0], "meshlayer");
  EXPECT_TRUE(has(a, "-sz"));
  EXPECT_FALSE(has(a, "-t"));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SlicingTest, ToDiskKeepsTheCliFileAndLoadsNothing) {
  slicing_values().to_disk = 1;
  slicing_values().format = 6;
  slicing_values().part_file = (base_ / "out" / "bracket.stl").string();
  const int32_t words_before = rec_totlen(model_buffer);
  const Off m = add_model("Bracket", 2);
  const int32_t words = rec_totlen(model_buffer);
  (void)words_before;
  EXPECT_EQ(slice_part_and_supports(at(m), nullptr, "Sliced", nullptr), nullptr);
  EXPECT_EQ(rec_totlen(model_buffer), words);
  const fs::path cli = base_ / "out" / "bracket.cli";
  ASSERT_TRUE(fs::exists(cli));
  EXPECT_EQ(text_of(cli), kCli);
  EXPECT_TRUE(temp_files().empty());
}

// The slices go to disk as a save goes: a FIFO in the CLI file's place is
// refused and stays a FIFO; a link is followed and stays a link.
TEST_F(SlicingTest, ToDiskReplacesOnlyARegularFile) {
  slicing_values().to_disk = 1;
  slicing_values().format = 6;
  slicing_values().part_file = (base_ / "out" / "bracket.stl").string();
  const fs::path cli = base_ / "out" / "bracket.cli";
  ASSERT_EQ(::mkfifo(cli.c_str(), 0600), 0);
  const Off m = add_model("Bracket", 2);
  EXPECT_EQ(slice_part_and_supports(at(m), nullptr, "Sliced", nullptr), nullptr);
  EXPECT_TRUE(fs::is_fifo(cli));
  EXPECT_TRUE(temp_files().empty());

  fs::remove(cli);
  const fs::path real = base_ / "real.cli";
  std::ofstream(real) << "old";
  fs::create_symlink(real, cli);
  EXPECT_EQ(slice_part_and_supports(at(m), nullptr, "Sliced", nullptr), nullptr);
  EXPECT_TRUE(fs::is_symlink(cli));
  EXPECT_EQ(text_of(real), kCli);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SlicingTest, GeneratedSupportsUseProplayerWithoutSz) {
  slicing_values().reduce = 1;
  slicing_values().tolerance = 0.05f;
  const Off part = add_model("Part", 2);
  const Off sup = add_model("Part (Supports)", 2);
  set_part_support_marks(at(sup), 2);  // kind 85, flag set
  std::vector<int32_t*> out;
  ASSERT_NE(slice_part_and_supports(at(part), at(sup), "Sliced", &out), nullptr);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(get_record_word20(out[1] + rec_headlen(out[1])), kKindHatch);
  const std::vector<std::string> a = args();
  const auto prop = std::find(a.begin(), a.end(), "proplayer");
  ASSERT_NE(prop, a.end());
  const std::vector<std::string> part_run(a.begin(), prop);
  const std::vector<std::string> sup_run(prop, a.end());
  EXPECT_TRUE(has(part_run, "-sz"));
  EXPECT_TRUE(has(part_run, "-t"));
  EXPECT_FALSE(has(sup_run, "-sz"));
  EXPECT_FALSE(has(sup_run, "-t"));
}

TEST_F(SlicingTest, WrongKindsAndFailedSlicersChangeNothing) {
  const Off part = add_model("Part", 2);
  EXPECT_EQ(slice_part_and_supports(nullptr, at(part), "Sliced", nullptr), nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Can not slice part as supports.");
  write_stub("meshlayer", 2);
  const int32_t words = rec_totlen(model_buffer);
  EXPECT_EQ(slice_part_and_supports(at(part), nullptr, "Sliced", nullptr), nullptr);
  EXPECT_EQ(rec_totlen(model_buffer), words);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SlicingTest, LayerLabels) {
  const Off far = add_slices(2e30f, {true});
  const int32_t* layer = at(far) + rec_headlen(at(far));
  EXPECT_EQ(slice_layer_label(layer, 64), "Z=Infinity");
  const Off g = add_slices(12.5f, {true});
  layer = at(g) + rec_headlen(at(g));
  EXPECT_EQ(slice_layer_label(layer, 64), "Z=12.500");
  EXPECT_EQ(slice_layer_label(layer, 5), "12.5");
  EXPECT_EQ(slice_layer_label(layer, 8), "Z12.500");
}

TEST_F(SlicingTest, FixWithZeroToleranceChangesNoContour) {
  const Off g = add_slices(1, {true, false, true});
  const std::vector<int32_t> before(at(g) + rec_headlen(at(g)), rec_end(at(g)));
  int32_t* r = fix_slices(at(g), 0.0);
  ASSERT_NE(r, nullptr);
  const int32_t* layer = r + rec_headlen(r);
  // Same contours, point for point.
  std::vector<std::vector<int32_t>> a, b;
  rec_for_each_child(layer, [&](const int32_t* c) {
    a.emplace_back(c + rec_headlen(c), rec_end(c));
    return true;
  });
  const int32_t* old_layer = before.data();
  rec_for_each_child(old_layer, [&](const int32_t* c) {
    b.emplace_back(c + rec_headlen(c), rec_end(c));
    return true;
  });
  EXPECT_EQ(a, b);
  EXPECT_EQ(get_group_word20(r), 2);  // an open contour remains
}

TEST_F(SlicingTest, FixClosesAndColoursContours) {
  const Off g = add_slices(1, {true, true});
  int32_t* r = fix_slices(at(g), 0.01);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(get_group_word20(r), 1);
}

TEST_F(SlicingTest, FixOrientsAHoleClockwiseAtItsLevel) {
  // A square and a square hole, both counter-clockwise, at z = 5.
  const Off g = add_group("Slices");
  const Off layer = add_child(g, NODE, INTERSET3);
  for (const auto& [x0, x1] : {std::pair{0.f, 10.f}, {2.f, 4.f}}) {
    std::vector<int32_t> r = header(POLYG3, PDATA);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : {x0, x0, 5.f, x1, x0, 5.f, x1, x1, 5.f, x0, x1, 5.f}) r.push_back(float_word(v));
    r[W_DATALEN] = 12;
    lastinsert(at(layer), model_buffer, r.data());
  }
  int32_t* r = fix_slices(at(g), 0.01);
  ASSERT_NE(r, nullptr);
  const auto kids = children(r + rec_headlen(r));
  ASSERT_EQ(kids.size(), 2u);
  const auto turn = [](const int32_t* c) {
    const float* p = reinterpret_cast<const float*>(c + rec_headlen(c));
    double a = 0;
    for (int i = 0; i < 4; ++i) a += double(p[3 * i]) * p[3 * ((i + 1) % 4) + 1] - double(p[3 * ((i + 1) % 4)]) * p[3 * i + 1];
    return a;
  };
  EXPECT_GT(turn(kids[0]), 0);
  EXPECT_EQ(get_subrecord_word7(kids[0]), 1);
  EXPECT_LT(turn(kids[1]), 0);
  EXPECT_EQ(get_subrecord_word7(kids[1]), 0);
  EXPECT_FLOAT_EQ(word_float(kids[1][rec_headlen(kids[1]) + 2]), 5);
}

}  // namespace

}  // namespace model_ops_slicing_ops_test
