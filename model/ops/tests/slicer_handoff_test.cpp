// The slicer hand-off with stub slice programs on the PATH: shell scripts
// that log their arguments and the size of the STL they get, and write the
// slice file named by -o.
#include "model/ops/slicer_handoff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/io/tests/group_contexts.h"
#include "model/operation_values.h"
#include "model/ops/tests/tool_sandbox.h"

namespace model_ops_slicer_handoff_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& g_boxes = collected_boxes();

class SlicerHandoffTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_slicer_handoff", {"bin", "doc"}));
    install_collecting_boxes(true);
    if (const char* p = std::getenv("PATH")) saved_path_ = p;
    ::setenv("PATH", (base_ / "bin").c_str(), 1);
    slicer_handoff_values() = SlicerHandoffValues{};
    operation_values().mesh = MeshOperationValues{};
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    free_contexts(model_buffer);
    slicer_handoff_values() = SlicerHandoffValues{};
    operation_values().mesh = MeshOperationValues{};
    leave_sandbox();
    ModelTreeTest::TearDown();
  }

  // A slice program: logs its name, arguments and the size of its STL input
  // (the argument after -slice or -e), writes the file after -o, exits with
  // the code.
  void write_program(const char* name, int code) {
    const fs::path p = base_ / "bin" / name;
    std::ofstream(p) << "#!/bin/sh\n"
                     << "PATH=/usr/bin:/bin\n"
                     << "log='" << (base_ / "args.log").string() << "'\n"
                     << "echo " << name << " >> \"$log\"\n"
                     << "printf '%s\\n' \"$@\" >> \"$log\"\n"
                     << "out=\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in\n"
                     << "  -slice|-e) echo \"size $(wc -c < \"$2\")\" >> \"$log\";;\n"
                     << "  -o) out=\"$2\";; esac; shift; done\n"
                     << "[ " << code << " = 0 ] && echo slices > \"$out\"\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  fs::path target() const { return base_ / "doc" / "Box.sli"; }

  std::string saved_path_;
};

TEST_F(SlicerHandoffTest, WithNothingSetOnlyTheFilesArePassed) {
  write_program("layerview", 0);
  const Off model = add_model("Box", 4);
  std::ofstream(base_ / "doc" / "EOSslice1.stl") << "the user's own";
  EXPECT_EQ(slice_via_external_slicer(at(model), target()), 1);
  const std::vector<std::string> a = args();
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0], "layerview");
  EXPECT_EQ(a[1], "-slice");
  EXPECT_EQ(fs::path(a[2]).parent_path(), get_temp_dir());
  EXPECT_EQ(a[3], "-o");
  EXPECT_EQ(a[4], target().string());
  EXPECT_EQ(a[5], "size " + std::to_string(84 + 50 * 4));
  EXPECT_TRUE(temp_files().empty());
  // The slice file is there; nothing else was made or touched in its folder.
  std::vector<std::string> doc;
  for (const auto& e : fs::directory_iterator(base_ / "doc")) doc.push_back(e.path().filename());
  std::sort(doc.begin(), doc.end());
  EXPECT_EQ(doc, (std::vector<std::string>{"Box.sli", "EOSslice1.stl"}));
  std::ifstream own(base_ / "doc" / "EOSslice1.stl");
  std::string text;
  std::getline(own, text);
  EXPECT_EQ(text, "the user's own");
}

TEST_F(SlicerHandoffTest, TheValuesSetArePassedInOrder) {
  write_program("layerview", 0);
  const Off model = add_model("Box", 4);  // z up to 1
  struct Case {
    const char* name;
    float start, end;
    std::vector<float> recent;
    int supports;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {"start 5", 5, -1, {}, 0, {"-ah", "5.000000"}},
      {"end -2, a recent value", -1, -2, {3, -2}, 0, {"-eh", "1.000000", "-l"}},
      {"end -2", -1, -2, {3}, 0, {"-eh", "-2.000000", "-l"}},
      {"supports", -1, -1, {}, 1, {"-t"}},
  };
  for (const Case& c : cases) {
    fs::remove(base_ / "args.log");
    SlicerHandoffValues& v = slicer_handoff_values();
    v.start = c.start;
    v.end = c.end;
    v.end_recent = c.recent;
    v.supports = c.supports;
    EXPECT_EQ(slice_via_external_slicer(at(model), target()), 1) << c.name;
    std::vector<std::string> a = args();
    ASSERT_GE(a.size(), 6u) << c.name;
    EXPECT_EQ(std::vector<std::string>(a.begin() + 5, a.end() - 1), c.tail) << c.name;
  }
  operation_values().mesh.slice_repair_distance = 0.1f;
  operation_values().mesh.slice_repair_smoothing = 2;
  operation_values().mesh.slice_repair_gaps = 0.5f;
  slicer_handoff_values() = SlicerHandoffValues{};
  fs::remove(base_ / "args.log");
  EXPECT_EQ(slice_via_external_slicer(at(model), target()), 1);
  const std::vector<std::string> a = args();
  EXPECT_EQ(std::vector<std::string>(a.begin() + 5, a.end() - 1),
            (std::vector<std::string>{"-s", "0.100000", "-g", "2.000000", "-f", "0.500000"}));
}

TEST_F(SlicerHandoffTest, WithoutLayerviewTheOldSlicerRuns) {
  write_program("slicer", 0);
  const Off model = add_model("Box", 4);
  EXPECT_EQ(slice_via_external_slicer(at(model), target()), 1);
  const std::vector<std::string> a = args();
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0], "slicer");
  EXPECT_EQ(a[1], "-e");
  EXPECT_EQ(a[4], target().string());
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_NE(g_boxes.back().find("Trying to slice with the old EOS RPT Tools"), std::string::npos);
  EXPECT_TRUE(fs::exists(target()));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SlicerHandoffTest, BothFailingLeavesNoFiles) {
  write_program("layerview", 3);
  write_program("slicer", 3);
  const Off model = add_model("Box", 4);
  EXPECT_EQ(slice_via_external_slicer(at(model), target()), 0);
  EXPECT_EQ(args().front(), "layerview");
  EXPECT_FALSE(fs::exists(target()));
  EXPECT_TRUE(fs::is_empty(base_ / "doc"));
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace

TEST_F(SlicerHandoffTest, AConfiguredProgramRunsByItsPathInItsOwnForm) {
  const Off model = add_model("Box", 4);
  // Not on the PATH: started by the configured path alone.
  fs::create_directories(base_ / "opt");
  write_program("slicer", 0);
  fs::rename(base_ / "bin" / "slicer", base_ / "opt" / "slicer");
  EXPECT_EQ(slice_with_program(at(model), base_ / "opt" / "slicer", target()), 1);
  std::vector<std::string> a = args();
  ASSERT_GE(a.size(), 5u);
  EXPECT_EQ(a[0], "slicer");
  EXPECT_EQ(a[1], "-e");
  EXPECT_EQ(a[4], target().string());
  EXPECT_TRUE(temp_files().empty());
  // A relative name, a folder or a missing file is not tried.
  fs::remove(base_ / "args.log");
  EXPECT_EQ(slice_with_program(at(model), "slicer", target()), 0);
  EXPECT_EQ(slice_with_program(at(model), base_ / "opt", target()), 0);
  EXPECT_EQ(slice_with_program(at(model), base_ / "opt" / "layerview", target()), 0);
  EXPECT_FALSE(fs::exists(base_ / "args.log"));
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace model_ops_slicer_handoff_test
