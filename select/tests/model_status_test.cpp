// Model status report: the error kinds and counts a verification leaves.
#include "select/model_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/header_fields.h"
#include "mesh/mesh_state.h"
#include "model/io/model_state.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace select_model_status_test {

namespace {

const ModelStatusTexts kTexts{"Errors found in the model:", "Please open the tree.",
                              "The STL model is correct."};

class ModelStatusTest : public ModelTreeTest {};

struct Case {
  const char* what;
  std::vector<std::pair<int, int32_t>> counters;  // (counter, value)
  int repair_type;                                // header word 79
  std::string expected;
};

TEST_F(ModelStatusTest, ReportNamesEachKindWithItsCount) {
  const std::string head = "Errors found in the model:\n - ";
  const std::string tail = "\n\nPlease open the tree.";
  const std::vector<Case> cases = {
      {"nothing counted", {}, 0, "The STL model is correct."},
      {"open edges", {{8, 12}}, 0, head + "triangles at open edges (gaps): 12" + tail},
      // Counter 10: shallow crossings, below the minimum depth of the last
      // check (its start value here, the square root of 1e-10).
      {"shallow crossings", {{10, 4}}, 0, head + "4 shallow crossings below 1e-05" + tail},
      {"two kinds in counter order",
       {{12, 3}, {1, 2}},
       0,
       head + "duplicate triangles: 2\n - inverted normals: 3" + tail},
      {"between-shell kinds left out by the run", {{0, 5}, {4, 1}}, 1,
       "The STL model is correct."},
  };
  for (const Case& c : cases) {
    const Off g = add_group("M");
    for (const auto& [n, v] : c.counters) set_record_counter41(at(g), n, v);
    set_record_word79(at(g), c.repair_type);
    EXPECT_EQ(get_model_status_text(at(g), 3, kTexts), c.expected) << c.what;
  }
}

TEST_F(ModelStatusTest, RootSumsItsGroups) {
  const Off a = add_group("A");
  const Off b = add_group("B");
  set_record_counter41(at(a), 5, 2);
  set_record_counter41(at(b), 5, 3);
  set_record_counter41(at(b), 8, 7);
  const std::vector<ModelErrorKind> kinds = model_error_kinds(model_buffer);
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_STREQ(kinds[0].name, "intersecting triangles");
  EXPECT_EQ(kinds[0].count, 5);
  EXPECT_EQ(kinds[1].count, 7);
  EXPECT_TRUE(model_error_kinds(nullptr).empty());
}

}  // namespace

namespace {

class VerifiedModelStatus : public ModelFileTest {
 protected:
  VerifiedModelStatus() : ModelFileTest("model_status_test", {3, 164, 313, 3047, 3301}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    operation_values_reset();
    repair_drivers_reset();
    op_history_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
  }
  void TearDown() override {
    free_loaded_models();
    repair_drivers_reset();
    operation_values_reset();
    model_state_reset();
    ModelFileTest::TearDown();
  }
};

// The report after Verify of the real defect models, with the error filter
// the Morvel Pro variant forces (level 4, factor 1000, shell repair type):
// each kind the check found with its count, between shells too; "correct"
// only when nothing counts.
TEST_F(VerifiedModelStatus, VerifyReportNamesEveryKindTheCheckFound) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  struct Case {
    const char* file;
    std::vector<std::string> lines;  // " - <kind>: <count>", or " - <kind>: " for any count
    bool only;                       // no other kind is named
  };
  const std::vector<Case> cases = {
      {"defects/logo-flipped.stl", {" - inverted normals: 812"}, true},
      {"defects/logo-holes.stl",
       {" - triangles at open edges (gaps): 15", " - holes (closed gap outlines): 5"},
       true},
      {"defects/logo-overlap.stl",
       {" - intersecting triangles between shells: ", " - 24 shallow crossings below 0.0762"},
       true},
      {"defects/logo-dups.stl", {" - duplicate triangles: "}, false},
      {"admesh/block-remove-unconnected-bad.stl", {" - floating triangles: 1"}, true},
      {"admesh/block.stl", {}, true},
      {"openscad/LetterBlock.stl", {}, true},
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
    ASSERT_TRUE(read_into_model(std::filesystem::path(data) / c.file, 1));
    ASSERT_FALSE(icktxt_groups().empty());
    RepairRunRequest req;
    req.entity = icktxt_groups().back();
    req.delete_sources = 1;
    req.name_suffix = "Verified";
    testing::internal::CaptureStderr();
    int32_t* r = verify_repair_shells(req);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(r, nullptr);
    const std::string text = get_model_status_text(model_buffer, 3, kTexts);
    if (c.lines.empty()) {
      EXPECT_EQ(text, kTexts.correct);
      continue;
    }
    EXPECT_EQ(text.rfind(kTexts.errors_found, 0), 0u) << text;
    for (const std::string& line : c.lines) {
      const std::size_t at = text.find("\n" + line);
      ASSERT_NE(at, std::string::npos) << line << " in\n" << text;
      if (line.back() == ' ') {
        const std::size_t count = at + 1 + line.size();
        EXPECT_GT(std::atoi(text.c_str() + count), 0) << text;
      }
    }
    if (c.only) {
      std::size_t named = 0;
      for (std::size_t at = text.find("\n - "); at != std::string::npos;
           at = text.find("\n - ", at + 1))
        ++named;
      EXPECT_EQ(named, c.lines.size()) << text;
    }
  }
}

}  // namespace

}  // namespace select_model_status_test
