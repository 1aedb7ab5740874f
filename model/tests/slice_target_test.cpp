// Slice's target check: which slice file names pass without a question, and
// the question's text.
#include "model/slice_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell.h"

namespace model_slice_target_test {

namespace {

std::vector<std::string> g_asked;
int g_answer = 1;

class SliceTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellServices s = shell_services_headless();
    s.msg_box_ok_cancel = [](const char* text) {
      g_asked.emplace_back(text);
      return g_answer;
    };
    shell_services_install(s);
    g_asked.clear();
    g_answer = 1;
  }
  void TearDown() override { shell_services_reset(); }
};

}  // namespace

TEST_F(SliceTarget, AFileNamedLikeTheModelPassesWithoutAQuestion) {
  struct Case {
    const char* file;
    const char* model;
    bool asks;
  };
  const Case cases[] = {
      {"part.sli", "part (2).stl", false},
      {"PART.cli", "part (2).stl", false},
      {"part", "part (2).stl", false},
      {"partition.sli", "part.stl", false},  // cut to the model name's length
      {"other", "part (2).stl", true},
      {"par.sli", "part.stl", true},
      {"a.b.sli", "a.b (1).stl", false},
      {"x.sli", "", false},  // an empty model stem matches any file
  };
  for (const Case& c : cases) {
    g_asked.clear();
    EXPECT_EQ(confirm_slice_target(c.file, c.model, "/data/slices"), 1) << c.file << " " << c.model;
    EXPECT_EQ(g_asked.size(), c.asks ? 1u : 0u) << c.file << " " << c.model;
  }
}

TEST_F(SliceTarget, TheQuestionNamesModelFileAndFolderAndCancelStops) {
  g_answer = 0;
  EXPECT_EQ(confirm_slice_target("other", "part (2).stl", "/data/%2!s!"), 0);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0], "The slices of 'part (2).stl' will be stored in 'other' in the folder\n'/data/%2!s!'.");
}

TEST_F(SliceTarget, StemsCutAtThePointThenTheParenthesis) {
  EXPECT_EQ(slice_model_stem("part (2).stl"), "part");
  EXPECT_EQ(slice_model_stem("my part  "), "my part");
  EXPECT_EQ(slice_model_stem("a(b).c(d)"), "a");
  EXPECT_EQ(slice_file_stem("partition.sli", 4), "part");
  EXPECT_EQ(slice_file_stem("p.x", 4), "p");
}

}  // namespace model_slice_target_test
