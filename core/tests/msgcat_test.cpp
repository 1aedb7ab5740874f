#include "core/msgcat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/core_state.h"
#include "core/shell.h"

namespace core_msgcat_test {

namespace fs = std::filesystem;

namespace {

// A catalogue written byte by byte: every pair -1 until set.
struct CatalogueFiles {
  using Pair = std::pair<int32_t, int32_t>;
  std::string text;
  std::vector<std::array<Pair, 10>> records;

  CatalogueFiles() {
    std::array<Pair, 10> empty;
    empty.fill({-1, -1});
    records.assign(10001, empty);
  }
  void set(int n, int lang, const std::string& s) {
    records[static_cast<std::size_t>(n)][static_cast<std::size_t>(lang)] = {
        static_cast<int32_t>(text.size()), static_cast<int32_t>(s.size())};
    text += s;
  }
  void set_pair(int n, int lang, int32_t offset, int32_t length) {
    records[static_cast<std::size_t>(n)][static_cast<std::size_t>(lang)] = {offset, length};
  }

  static void put(std::string& out, int32_t v, bool big_endian) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      out.push_back(static_cast<char>((u >> shift) & 0xff));
    }
  }
  // Writes the two files; index_bytes cuts the index short when not npos.
  void write(const fs::path& dir, bool big_endian = false, const char* text_name = "msg.str",
             const char* index_name = "msg.inx", std::size_t index_bytes = std::string::npos) const {
    fs::create_directories(dir);
    std::string index;
    put(index, 1, big_endian);
    for (const auto& rec : records) {
      for (const Pair& p : rec) {
        put(index, p.first, big_endian);
        put(index, p.second, big_endian);
      }
    }
    if (index_bytes != std::string::npos) index.resize(index_bytes);
    std::ofstream(dir / text_name, std::ios::binary) << text;
    std::ofstream(dir / index_name, std::ios::binary) << index;
  }
};

class MsgCatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("RV_MSGDIR");
    msg_catalogue_reset();
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("msgcat_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_);
    cat_.set(1, 2, "Hello");
    cat_.set(1, 1, "Hei");
    cat_.set(2, 2, "English only");
    cat_.set(3, 1, "");
    cat_.set(3, 2, "Three");
    cat_.set(4, 2, "");
    cat_.set(10000, 2, "Last");
  }
  void TearDown() override {
    msg_catalogue_reset();
    ::unsetenv("RV_MSGDIR");
    shell_services_reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  int open(const fs::path& dir) { return open_msg_catalogue(dir.c_str()); }

  fs::path dir_;
  CatalogueFiles cat_;
};

TEST_F(MsgCatTest, LooksUpByLanguageWithEnglishFallback) {
  cat_.set_pair(2, 1, 0, -1);  // only the length member missing
  cat_.write(dir_);
  ASSERT_EQ(open(dir_), 1);
  EXPECT_STREQ(get_msg(1, 1), "Hei");
  EXPECT_STREQ(get_msg(1, 2), "Hello");
  EXPECT_STREQ(get_msg(2, 1), "English only");
  EXPECT_STREQ(get_msg(2, 5), "English only");
  EXPECT_STREQ(get_msg(2, 42), "English only");  // no such language column
  EXPECT_STREQ(get_msg(10000, 2), "Last");
  EXPECT_EQ(get_msg(10001, 2), nullptr);
  EXPECT_EQ(get_msg(-1, 2), nullptr);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(get_msg(5, 1), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "get_msg: Couldn't find indices for msg: 5 in english.\n");

  const char* empty = get_msg(4, 2);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(close_msg_catalogue(), 1);
  EXPECT_EQ(get_msg(1, 2), nullptr);
}

TEST_F(MsgCatTest, ElevenLookupsReuseTheFirstBuffer) {
  cat_.write(dir_);
  ASSERT_EQ(open(dir_), 1);
  const char* first = get_msg(1, 2);
  std::vector<const char*> seen{first};
  for (int i = 0; i < 9; ++i) seen.push_back(get_msg(2, 2));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]);
  }
  EXPECT_STREQ(first, "Hello");  // ten lookups: still intact
  const char* eleventh = get_msg(10000, 2);
  EXPECT_EQ(eleventh, first);
  EXPECT_STREQ(first, "Last");
}

TEST_F(MsgCatTest, ReadsAnIndexOfTheOtherByteOrder) {
  cat_.write(dir_, /*big_endian=*/true);
  ASSERT_EQ(open(dir_), 1);
  EXPECT_STREQ(get_msg(1, 1), "Hei");
  EXPECT_STREQ(get_msg(2, 1), "English only");
  EXPECT_STREQ(get_msg(10000, 2), "Last");
}

TEST_F(MsgCatTest, EnvironmentFolderWinsEvenWhenEmpty) {
  cat_.write(dir_);
  const fs::path other = dir_ / "empty";
  fs::create_directories(other);
  ::setenv("RV_MSGDIR", other.c_str(), 1);
  EXPECT_EQ(open(dir_), 0);
  EXPECT_EQ(get_msg(1, 2), nullptr);

  ::setenv("RV_MSGDIR", dir_.c_str(), 1);
  EXPECT_EQ(open_msg_catalogue(nullptr), 1);
  EXPECT_STREQ(get_msg(1, 2), "Hello");

  ::unsetenv("RV_MSGDIR");
  EXPECT_EQ(open_msg_catalogue(nullptr), 0);
}

TEST_F(MsgCatTest, LongFolderNames) {
  fs::path deep = dir_;
  for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  cat_.write(deep);
  ::setenv("RV_MSGDIR", deep.c_str(), 1);
  ASSERT_EQ(open_msg_catalogue(nullptr), 1);
  EXPECT_STREQ(get_msg(1, 1), "Hei");
}

TEST_F(MsgCatTest, SecondFileNamesAreIndependentFallbacks) {
  cat_.write(dir_, false, "msg.strings", "msg.inx");
  EXPECT_EQ(open(dir_), 1);
  EXPECT_STREQ(get_msg(1, 2), "Hello");

  const fs::path other = dir_ / "b";
  cat_.write(other, false, "msg.str", "msg.index");
  EXPECT_EQ(open(other), 1);
  EXPECT_STREQ(get_msg(1, 2), "Hello");

  const fs::path none = dir_ / "c";
  cat_.write(none, false, "msg.txt", "msg.inx");
  EXPECT_EQ(open(none), 0);
}

TEST_F(MsgCatTest, DamagedIndexGivesNoText) {
  constexpr int kFirst = 100, kCases = 7;
  for (int i = 0; i < kCases; ++i) cat_.set(kFirst + 2 * i + 1, 2, "ok");
  // 600 bytes of text: within the file, but over the 511-byte limit.
  cat_.set(200, 2, std::string(600, 'x'));
  const int32_t size = static_cast<int32_t>(cat_.text.size());
  const int32_t bad[kCases][2] = {
      {size, 1},                                 // starts at the end
      {size - 2, 3},                             // runs past the end
      {-5, 2},                                   // negative offset
      {0, -2},                                   // negative length
      {0, 0x7fffffff},                           // huge length
      {0x7fffffff, 1},                           // sum beyond 32 bits
      {static_cast<int32_t>(0x80000000u), 4},
  };
  const int n = kFirst + 2 * kCases;
  for (int i = 0; i < kCases; ++i) {
    cat_.set_pair(kFirst + 2 * i, 2, bad[i][0], bad[i][1]);      // English broken: nothing
    cat_.set_pair(kFirst + 2 * i + 1, 1, bad[i][0], bad[i][1]);  // Finnish broken: English
  }
  cat_.write(dir_);
  ASSERT_EQ(open(dir_), 1);
  ::testing::internal::CaptureStderr();
  for (int i = kFirst; i < n; i += 2) {
    SCOPED_TRACE(i);
    EXPECT_EQ(get_msg(i, 2), nullptr);
    EXPECT_STREQ(get_msg(i + 1, 1), "ok");
  }
  EXPECT_EQ(get_msg(200, 2), nullptr);
  ::testing::internal::GetCapturedStderr();
  // The same numbers in the other byte order.
  cat_.write(dir_ / "be", true);
  ASSERT_EQ(open(dir_ / "be"), 1);
  ::testing::internal::CaptureStderr();
  for (int i = kFirst; i < n; i += 2) EXPECT_EQ(get_msg(i, 2), nullptr);
  ::testing::internal::GetCapturedStderr();
}

TEST_F(MsgCatTest, ShortIndexGivesNoText) {
  // Records 0 to 2 whole, record 3 cut in the middle of language 2.
  cat_.write(dir_, false, "msg.str", "msg.inx", 4 + 80 * 3 + 20);
  ASSERT_EQ(open(dir_), 1);
  EXPECT_STREQ(get_msg(1, 1), "Hei");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(get_msg(3, 2), nullptr);
  EXPECT_EQ(get_msg(10000, 2), nullptr);
  ::testing::internal::GetCapturedStderr();

  cat_.write(dir_ / "tiny", false, "msg.str", "msg.inx", 2);
  EXPECT_EQ(open(dir_ / "tiny"), 0);
  EXPECT_EQ(get_msg(1, 2), nullptr);
}

TEST_F(MsgCatTest, CurrentLanguageFallsBackAndNeverGivesNull) {
  cat_.write(dir_);
  ASSERT_EQ(open(dir_), 1);
  msg_current_language = 1;
  EXPECT_STREQ(get_msg_current(1), "Hei");
  EXPECT_STREQ(get_msg_current(3), "Three");  // empty Finnish text
  EXPECT_STREQ(get_msg_current(2), "English only");
  ::testing::internal::CaptureStderr();
  const char* missing = get_msg_current(7);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(missing, "");
  close_msg_catalogue();
  EXPECT_STREQ(get_msg_current(1), "");
}

int g_language_id = 0;
int language_id() { return g_language_id; }

TEST(MsgLanguage, InterfaceLanguageSelectsCatalogueColumn) {
  const struct {
    int id, lang, result;
  } cases[] = {{1035, 1, 1}, {1033, 2, 1}, {1031, 3, 1}, {1053, 4, 1}, {1036, 5, 1},
               {1034, 6, 1}, {1046, 7, 1}, {1051, 8, 1}, {1029, 9, 1}, {1040, 2, 0},
               {0, 2, 0}};
  ShellServices s = shell_services_headless();
  s.interface_language_id = language_id;
  shell_services_install(s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    msg_current_language = 9;
    g_language_id = c.id;
    EXPECT_EQ(select_msg_language(), c.result);
    EXPECT_EQ(msg_current_language, c.lang);
  }
  core_state_reset();
}

TEST(MsgLanguage, SwapReversesBytes) {
  EXPECT_EQ(swap_int32_bytes(1), 16777216);
  EXPECT_EQ(swap_int32_bytes(-1), -1);
  EXPECT_EQ(swap_int32_bytes(0x01020304), 0x04030201);
}

TEST(ShippedCatalogue, HasTheCoreTexts) {
  ::unsetenv("RV_MSGDIR");
  msg_catalogue_reset();
  ASSERT_EQ(open_msg_catalogue(RV_MSG_DIR), 1);
  for (int n : {1663, 1708, 1709, 2089, 2091}) {
    SCOPED_TRACE(n);
    const char* en = get_msg(n, 2);
    ASSERT_NE(en, nullptr);
    EXPECT_GT(std::string(en).size(), 0u);
  }
  msg_catalogue_reset();
}

}  // namespace

}  // namespace core_msgcat_test
