#include "util/getopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace util_getopt_test {

namespace {

// Owns a writable argument vector.
struct Argv {
  std::vector<std::string> store;
  std::vector<char*> ptrs;
  explicit Argv(std::vector<std::string> args) : store(std::move(args)) {
    for (auto& s : store) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(store.size()); }
  char* const* argv() { return ptrs.data(); }
};

struct Step {
  int ret;
  const char* arg;  // expected util_optarg, null for none (checked for letters)
};

struct Case {
  const char* name;
  std::vector<std::string> args;
  const char* optstring;
  std::vector<Step> steps;  // up to and including the -1
  int final_optind;
  std::string err;
};

class GetoptTest : public ::testing::Test {
 protected:
  void SetUp() override { util_getopt_reset(); }
  void TearDown() override { util_getopt_reset(); }
};

TEST_F(GetoptTest, Cases) {
  const std::vector<Case> cases = {
      {"grouped", {"tool", "-ab", "-c"}, "abc", {{'a', nullptr}, {'b', nullptr}, {'c', nullptr}, {-1, nullptr}}, 3, ""},
      {"glued argument", {"tool", "-m0.01", "x"}, "m:", {{'m', "0.01"}, {-1, nullptr}}, 2, ""},
      {"separate argument", {"tool", "-m", "0.01"}, "m:", {{'m', "0.01"}, {-1, nullptr}}, 3, ""},
      {"group then argument", {"tool", "-am", "5"}, "am:", {{'a', nullptr}, {'m', "5"}, {-1, nullptr}}, 3, ""},
      {"argument that begins with minus", {"tool", "-m", "-1"}, "m:", {{'m', "-1"}, {-1, nullptr}}, 3, ""},
      {"missing argument", {"tool", "-m"}, "m:", {{'?', nullptr}, {-1, nullptr}}, 2,
       "tool: option requires an argument -- m\n"},
      {"illegal option", {"tool", "-k"}, "ab", {{'?', nullptr}, {-1, nullptr}}, 2, "tool: illegal option -- k\n"},
      {"illegal inside group", {"tool", "-akb"}, "ab", {{'a', nullptr}, {'?', nullptr}, {'b', nullptr}, {-1, nullptr}}, 2,
       "tool: illegal option -- k\n"},
      {"colon is illegal", {"tool", "-:"}, "a:", {{'?', nullptr}, {-1, nullptr}}, 2, "tool: illegal option -- :\n"},
      {"double minus consumed", {"tool", "-a", "--", "-b"}, "ab", {{'a', nullptr}, {-1, nullptr}, {'b', nullptr}, {-1, nullptr}}, 4, ""},
      {"double minus before operand", {"tool", "-a", "--", "file"}, "ab", {{'a', nullptr}, {-1, nullptr}}, 3, ""},
      {"lone minus kept", {"tool", "-a", "-", "-b"}, "ab", {{'a', nullptr}, {-1, nullptr}}, 2, ""},
      {"operand kept", {"tool", "-a", "file", "-b"}, "ab", {{'a', nullptr}, {-1, nullptr}}, 2, ""},
      {"no options", {"tool"}, "ab", {{-1, nullptr}}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    util_getopt_reset();
    Argv a(c.args);
    testing::internal::CaptureStderr();
    for (const Step& s : c.steps) {
      int r = util_getopt(a.argc(), a.argv(), c.optstring);
      ASSERT_EQ(r, s.ret);
      if (r != -1 && r != '?') {
        if (s.arg) {
          ASSERT_NE(util_optarg, nullptr);
          EXPECT_STREQ(util_optarg, s.arg);
        } else {
          EXPECT_EQ(util_optarg, nullptr);
        }
      }
    }
    // Asking again after the end answers the end again without moving.
    EXPECT_EQ(util_getopt(a.argc(), a.argv(), c.optstring), -1);
    EXPECT_EQ(util_optind, c.final_optind);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
}

TEST_F(GetoptTest, OptoptHoldsRejectedLetter) {
  Argv a({"tool", "-z"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(util_getopt(a.argc(), a.argv(), "m:"), '?');
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(util_optopt, 'z');
}

TEST_F(GetoptTest, ResetStartsNextParseAtFirstElement) {
  Argv first({"tool", "-a", "-m", "3"});
  EXPECT_EQ(util_getopt(first.argc(), first.argv(), "am:"), 'a');
  EXPECT_EQ(util_getopt(first.argc(), first.argv(), "am:"), 'm');
  EXPECT_STREQ(util_optarg, "3");
  EXPECT_EQ(util_optind, 4);
  util_getopt_reset();

  Argv second({"other", "-b"});
  EXPECT_EQ(util_getopt(second.argc(), second.argv(), "b"), 'b');
  EXPECT_EQ(util_getopt(second.argc(), second.argv(), "b"), -1);
}

TEST_F(GetoptTest, ResetDropsHalfScannedGroup) {
  // A tool that gives up after '?' in the middle of "-xq" must not leave the
  // next parse reading the rest of the old vector.
  {
    Argv first({"tool", "-xq"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(util_getopt(first.argc(), first.argv(), "q"), '?');
    testing::internal::GetCapturedStderr();
  }
  util_getopt_reset();
  Argv second({"tool", "-b"});
  EXPECT_EQ(util_getopt(second.argc(), second.argv(), "bq"), 'b');
  EXPECT_EQ(util_getopt(second.argc(), second.argv(), "bq"), -1);
}

TEST_F(GetoptTest, ResetAfterOperandEnd) {
  {
    Argv first({"tool", "file.stl"});
    EXPECT_EQ(util_getopt(first.argc(), first.argv(), "a"), -1);
  }
  util_getopt_reset();
  Argv second({"tool", "-a"});
  EXPECT_EQ(util_getopt(second.argc(), second.argv(), "a"), 'a');
}

}  // namespace

}  // namespace util_getopt_test
