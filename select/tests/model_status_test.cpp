// Model status report: the error kinds and counts a verification leaves.
#include "select/model_status.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/header_fields.h"
#include "model/tests/model_tree_fixture.h"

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
      {"summary-only counter", {{10, 4}}, 0, "The STL model is correct."},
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
