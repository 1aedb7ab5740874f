#include "app/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/settings_store.h"
#include "core/tests/env_var.h"
#include "core/tests/text_file_util.h"

namespace app_profile_test {

namespace fs = std::filesystem;

namespace {

// A profile in a configuration folder of the test's own.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    xdg_.emplace("XDG_CONFIG_HOME", dir_.c_str());
    settings_make_path("ProfileTest.rvp");
  }
  void TearDown() override {
    profile_close();
    xdg_.reset();
    fs::remove_all(dir_);
  }
  fs::path file() const { return dir_ / "Tarvolund" / "ProfileTest.ini"; }

  wxInitializer toolkit_;
  const fs::path dir_ = fs::temp_directory_path() / ("profile_test" + std::to_string(::getpid()));
  std::optional<EnvVar> xdg_;
};

std::string repeated_keys(std::size_t n) {
  std::string text = "[Recent File List]\nfile1=/m/a.stl\n";
  for (std::size_t i = 0; i < n; ++i) text += "file1=/m/b.stl\n";
  return text;
}

}  // namespace

TEST(ProfileBounds, TextsWithinAndOverTheBounds) {
  struct Case {
    const char* what;
    std::string text;
    bool within;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"comments and blank lines do not count",
       std::string(kProfileMaxEntries + 1, '\n') + ";c\n#c\n", true},
      {"the most keys", repeated_keys(kProfileMaxEntries - 2), true},
      {"repeated keys past the bound", repeated_keys(kProfileMaxEntries - 1), false},
      {"group levels count", "[" + std::string(kProfileMaxEntries, '/') + "]\n", false},
      {"key levels count", std::string(kProfileMaxEntries, '/') + "k=1\n", false},
      {"a slash in a value does not", "k=" + std::string(kProfileMaxEntries, '/') + "\n", true},
      {"the longest line", "k=" + std::string(kProfileLineMaxBytes - 2, 'v') + "\n", true},
      {"a line too long", "k=" + std::string(kProfileLineMaxBytes - 1, 'v'), false},
      {"too large", std::string(static_cast<std::size_t>(kProfileMaxBytes) + 1, '\n'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_EQ(profile_text_within_bounds(c.text, &why), c.within);
    EXPECT_EQ(why.empty(), c.within) << why;
  }
}

// A refused file gives an empty profile, and the next flush replaces it with
// the profile's own text; a new profile file is readable by the user only.
TEST_F(Profile, RefusedFileStartsEmptyAndIsReplaced) {
  for (const std::string& text : {repeated_keys(5000), std::string(kProfileMaxBytes + 1, ';')}) {
    put_text(file(), text);
    ASSERT_EQ(profile_open("Profile Test"), 1);
    EXPECT_EQ(profile_get_string("Recent File List", "file1", "none"), "none");
    profile_set_string("Bars", "Layout", "a|b");
    ASSERT_EQ(profile_flush(), 1);
    profile_close();
    EXPECT_EQ(file_text(file()), "[Bars]\nLayout=a|b\n");
  }
  fs::remove(file());
  ASSERT_EQ(profile_open("Profile Test"), 1);
  profile_set_string("Bars", "Layout", "c");
  profile_close();
  struct stat st{};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file within the bounds reads as the toolkit reads it (the last of
// repeated keys wins); closing without a change leaves it as it was.
TEST_F(Profile, FileWithinTheBoundsIsReadAndKept) {
  const std::string text = "; kept\n" + repeated_keys(10) + "[Page Setup]\nPaper=9\n";
  put_text(file(), text);
  ASSERT_EQ(profile_open("Profile Test"), 1);
  EXPECT_EQ(profile_get_string("Recent File List", "file1"), "/m/b.stl");
  EXPECT_EQ(profile_get_string("Page Setup", "Paper"), "9");
  profile_close();
  EXPECT_EQ(file_text(file()), text);

  ASSERT_EQ(profile_open("Profile Test"), 1);
  profile_set_string("Page Setup", "Paper", "4");
  profile_close();
  ASSERT_EQ(profile_open("Profile Test"), 1);
  EXPECT_EQ(profile_get_string("Page Setup", "Paper"), "4");
  EXPECT_EQ(profile_get_string("Recent File List", "file1"), "/m/b.stl");
}

// The parse of a text in memory: the same values, and its text parses to
// the same text again.
TEST(ProfileParse, TextParsesAndWritesBack) {
  wxInitializer toolkit;
  std::string why;
  const std::unique_ptr<wxFileConfig> c =
      profile_parse("[a/b]\r\nk = \" v \"\r\nx\\=y=z\r\n", &why);
  EXPECT_TRUE(why.empty());
  wxString v;
  EXPECT_TRUE(c->Read("/a/b/k", &v));
  EXPECT_EQ(v.utf8_string(), " v ");
  const std::string once = profile_text(*c);
  EXPECT_EQ(profile_text(*profile_parse(once, &why)), once);
  EXPECT_FALSE(profile_parse(repeated_keys(kProfileMaxEntries), &why)->HasGroup("/Recent File List"));
  EXPECT_FALSE(why.empty());
}

}  // namespace app_profile_test
