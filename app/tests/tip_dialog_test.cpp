#include "app/tip_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace app_tip_dialog_test {

namespace fs = std::filesystem;

class TipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() / ("tips_" + std::to_string(::getpid()) + ".txt");
  }
  void TearDown() override { fs::remove(file_); }
  void write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::vector<std::string> tips(TipReader& r, int n) {
    std::vector<std::string> out;
    std::string t;
    for (int i = 0; i < n && r.Next(t); ++i) out.push_back(t);
    return out;
  }
  fs::path file_;
};

TEST_F(TipReaderTest, SkipsCommentsBlankAndIndentedLinesAndWrapsAtTheEnd) {
  write("; a comment\n\nFirst tip\n  indented\n\tTabbed\r\nSecond tip\r\n;last\n");
  TipReader r;
  ASSERT_TRUE(r.Open(file_));
  EXPECT_EQ(tips(r, 3), (std::vector<std::string>{"First tip\n", "Second tip\r\n", "First tip\n"}));
}

TEST_F(TipReaderTest, ALineOf1200CharactersIsShownInTwoPieces) {
  const std::string tip(1200, 'x');
  write(tip + "\nShort\n");
  TipReader r;
  ASSERT_TRUE(r.Open(file_));
  const std::vector<std::string> got = tips(r, 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::string(999, 'x'));
  EXPECT_EQ(got[1], std::string(201, 'x') + "\n");
  EXPECT_EQ(got[2], "Short\n");
}

TEST_F(TipReaderTest, AFileWithoutTipsEndsAfterOnePass) {
  for (const std::string text : {"; only\n; comments\n\n  and indented\n", "", "\n\n\n"}) {
    write(text);
    TipReader r;
    ASSERT_TRUE(r.Open(file_));
    std::string tip = "old";
    EXPECT_FALSE(r.Next(tip));
    EXPECT_EQ(tip, "");
    EXPECT_FALSE(r.Next(tip));  // and again, from where the pass ended
  }
}

TEST_F(TipReaderTest, FromASavedOffsetTheNextShowingContinuesAndWraps) {
  write("One\nTwo\nThree\n");
  long offset = 0;
  {
    TipReader r;
    ASSERT_TRUE(r.Open(file_));
    EXPECT_EQ(tips(r, 3), (std::vector<std::string>{"One\n", "Two\n", "Three\n"}));
    offset = r.Offset();
  }
  EXPECT_EQ(offset, 14);  // the end of the file
  TipReader again;
  ASSERT_TRUE(again.Open(file_));
  ASSERT_TRUE(again.Seek(offset));
  EXPECT_EQ(tips(again, 1), (std::vector<std::string>{"One\n"}));
  // A tip found before the place the search began still counts.
  write("; head\nOnly\n; tail\n");
  TipReader mid;
  ASSERT_TRUE(mid.Open(file_));
  ASSERT_TRUE(mid.Seek(12));  // the start of "; tail"
  EXPECT_EQ(tips(mid, 2), (std::vector<std::string>{"Only\n", "Only\n"}));
}

TEST_F(TipReaderTest, AMissingFileDoesNotOpen) {
  TipReader r;
  EXPECT_FALSE(r.Open(file_.string() + ".none"));
  std::string tip;
  EXPECT_FALSE(r.Next(tip));
  EXPECT_EQ(r.Offset(), -1);
}

TEST(TipNames, TheEditionPicksTheSectionAndTheFile) {
  const std::pair<int, const char*> table[] = {{1, "OstrelVTip"}, {2, "CaldraVTip"}, {3, "GlimraVTip"},
                                               {4, "MarrantVTip"}, {0, "MarrantVTip"}};
  for (const auto& [edition, section] : table) {
    EXPECT_EQ(tip_profile_section(edition), section);
    EXPECT_EQ(tips_file_name(edition), std::string(section) + "s.txt");
  }
  EXPECT_EQ(tips_file_time_stamp("/no/such/file"), "");
  EXPECT_FALSE(tips_file_time_stamp("/").empty());
}

}  // namespace app_tip_dialog_test
