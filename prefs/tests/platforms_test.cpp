#include "prefs/platforms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/operation_values.h"

namespace prefs_platforms_test {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Platforms : public ::testing::Test {
 protected:
  void SetUp() override {
    operation_values_reset();
    platform_list().clear();
    dir_ = fs::temp_directory_path() / ("rv-platforms-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    path_ = dir_ / "RVplatforms";
  }
  void TearDown() override {
    fs::remove_all(dir_);
    platform_list().clear();
    operation_values_reset();
  }
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  fs::path dir_, path_;
};

const char kThree[] =
    "A\n0 0.000000 0.000000 0.000000 100.000000 100.000000 100.000000 0.100000 0.100000\n"
    "B\n1 1.000000 2.000000 3.000000 40.000000 5.000000 0.000000 0.200000 0.050000\n"
    "C\n0 -5.000000 -5.000000 0.000000 5.000000 5.000000 5.000000 0.100000 0.000000\n";

TEST_F(Platforms, NewDefaultBoxIsWrittenInTwoLines) {
  CPlatform p = new_platform();
  ASSERT_TRUE(platform_settings_store(platform_settings_new(), &p, nullptr));
  PlatformsEdit edit(path_);
  edit.Add(p);
  std::string error;
  ASSERT_TRUE(edit.Ok(&error)) << error;
  EXPECT_EQ(read_file(path_),
            "Undefined\n0 0.000000 0.000000 0.000000 100.000000 100.000000 100.000000 "
            "0.100000 0.100000\n");
  EXPECT_EQ(operation_values().print.platform_index, 0);
  ASSERT_NE(current_platform(), nullptr);
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
}

TEST_F(Platforms, BlanksOfTheNameBecomeUnderscoresAndEmptyIsRefused) {
  PlatformSettingsData d = platform_settings_new();
  d.name = "Big printer 2";
  CPlatform p = new_platform();
  ASSERT_TRUE(platform_settings_store(d, &p, nullptr));
  EXPECT_EQ(p.name, "Big_printer_2");
  d.name = "";
  std::string error;
  EXPECT_FALSE(platform_settings_store(d, &p, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(p.name, "Big_printer_2");
}

TEST_F(Platforms, TextThatIsNoNumberKeepsTheValue) {
  CPlatform p;
  p.values[4] = 42.0f;
  PlatformSettingsData d = platform_settings_of(p);
  EXPECT_EQ(d.values[3], "100.");
  EXPECT_EQ(d.values[6], "0.1");
  d.name = "P";
  d.values[4] = "wide";
  d.values[0] = "-2.5";
  ASSERT_TRUE(platform_settings_store(d, &p, nullptr));
  EXPECT_FLOAT_EQ(p.values[4], 42.0f);
  EXPECT_FLOAT_EQ(p.values[0], -2.5f);
}

TEST_F(Platforms, DeletingTheLastOfThreeSelectsTheSecond) {
  write(kThree);
  operation_values().print.platform_index = 2;
  PlatformsEdit edit(path_);
  ASSERT_EQ(edit.List().size(), 3u);
  EXPECT_EQ(edit.Index(), 2);
  edit.Delete(2);
  EXPECT_EQ(edit.Index(), 1);
  edit.Delete(0);
  EXPECT_EQ(edit.Index(), 0);
  edit.Delete(0);
  EXPECT_EQ(edit.Index(), -1);
}

TEST_F(Platforms, StoredIndexOutOfRangeBecomesZero) {
  write(std::string(kThree).substr(0, std::string(kThree).find("C\n")));
  operation_values().print.platform_index = 5;
  PlatformsEdit edit(path_);
  EXPECT_EQ(edit.List().size(), 2u);
  EXPECT_EQ(edit.Index(), 0);
  std::string error;
  ASSERT_TRUE(edit.Ok(&error));
  EXPECT_EQ(operation_values().print.platform_index, 0);
}

TEST_F(Platforms, CancelChangesNothing) {
  write(kThree);
  operation_values().print.platform_index = 1;
  {
    PlatformsEdit edit(path_);
    edit.Delete(1);
    edit.Add(new_platform());
  }
  EXPECT_EQ(read_file(path_), kThree);
  EXPECT_EQ(operation_values().print.platform_index, 1);
  EXPECT_TRUE(platform_list().empty());
}

TEST_F(Platforms, FileRoundTripsAndShortLinesGetDefaults) {
  const std::vector<CPlatform> list = parse_platforms(kThree);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].shape, 1);
  EXPECT_FLOAT_EQ(list[1].values[7], 0.05f);
  EXPECT_EQ(platforms_text(list), kThree);
  const std::vector<CPlatform> shorter = parse_platforms("Short\n0 1 2\nNext\n1 5 5 5 5 5 5 5 5\n");
  ASSERT_EQ(shorter.size(), 2u);
  EXPECT_FLOAT_EQ(shorter[0].values[1], 2.0f);
  EXPECT_FLOAT_EQ(shorter[0].values[3], 100.0f);
  EXPECT_FLOAT_EQ(shorter[0].values[7], 0.1f);
  EXPECT_EQ(shorter[1].name, "Next");
  EXPECT_EQ(shorter[1].shape, 1);
  // A name without its value line at the end of the file is not a platform.
  EXPECT_EQ(parse_platforms("A\n0 1 2 3 4 5 6 7 8\nLonely\n").size(), 1u);
}

TEST_F(Platforms, MissingFileKeepsTheList) {
  platform_list().push_back(new_platform());
  PlatformsEdit edit(path_);
  EXPECT_EQ(edit.List().size(), 1u);
  std::vector<CPlatform> list(2);
  EXPECT_FALSE(load_platforms(dir_ / "none", list));
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(Platforms, FailedSaveIsReported) {
  PlatformsEdit edit(dir_ / "no-such-folder" / "RVplatforms");
  edit.Add(new_platform());
  std::string error;
  EXPECT_FALSE(edit.Ok(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(platform_list().size(), 1u);
}

// The list is saved as any save is: a FIFO or a folder in its place, also
// behind a link, is refused with the reason and stays as it was.
TEST_F(Platforms, SaveReplacesOnlyARegularFile) {
  const std::vector<CPlatform> list = parse_platforms(kThree);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder");
  fs::create_symlink(dir_ / "fifo", dir_ / "link");
  struct Row {
    const char* name;
    const char* reason;
  };
  const Row rows[] = {{"fifo", "A FIFO is not a regular file"},
                      {"link", "A FIFO is not a regular file"},
                      {"folder", "Is a directory"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string error;
    EXPECT_FALSE(save_platforms(dir_ / r.name, list, &error));
    EXPECT_EQ(error, "Cannot write " + (dir_ / r.name).string() + ": " + r.reason);
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  std::string error;
  ASSERT_TRUE(save_platforms(path_, list, &error));
  EXPECT_EQ(read_file(path_), platforms_text(list));
}

TEST_F(Platforms, SameBytesUnderAGermanLocale) {
  std::vector<CPlatform> list = parse_platforms(kThree);
  std::string error;
  ASSERT_TRUE(save_platforms(path_, list, &error));
  const std::string c_bytes = read_file(path_);
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    // Not installed: build it into the test's folder.
    const fs::path locales = dir_ / "locales";
    fs::create_directories(locales);
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() +
                            "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    setenv("LOCPATH", locales.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");
  list = parse_platforms(c_bytes);
  ASSERT_TRUE(save_platforms(path_, list, &error));
  const std::string de_bytes = read_file(path_);
  std::setlocale(LC_ALL, saved.c_str());
  unsetenv("LOCPATH");
  EXPECT_EQ(de_bytes, c_bytes);
  EXPECT_FLOAT_EQ(list[1].values[7], 0.05f);
}

}  // namespace

}  // namespace prefs_platforms_test
