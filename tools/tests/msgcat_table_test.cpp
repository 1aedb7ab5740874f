#include "tools/msgcat_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace tools_msgcat_table_test {

namespace {

int32_t le32(const std::string& bytes, std::size_t pos) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[pos + i]);
  return static_cast<int32_t>(v);
}

TEST(MsgTable, BuildsTheCatalogueLayout) {
  const std::string table =
      "# comment\r\n"
      "num\ten\tfi\r\n"
      "\r\n"
      "7\tTwo\\nlines\tKaksi\r\n"
      "10000\tLast\n"
      "12\t\tVain suomeksi\n";
  msgcat::MessageTable t;
  std::string error;
  ASSERT_TRUE(msgcat::parse_message_table(table, t, error)) << error;
  const msgcat::CatalogueBytes b = msgcat::build_catalogue(t);

  ASSERT_EQ(b.index.size(), 4u + 80u * 10001u);
  EXPECT_EQ(le32(b.index, 0), 1);
  auto pair_at = [&](int n, int lang) {
    const std::size_t pos = 4 + 80 * static_cast<std::size_t>(n) + 8 * static_cast<std::size_t>(lang);
    return std::pair{le32(b.index, pos), le32(b.index, pos + 4)};
  };
  auto text_of = [&](int n, int lang) {
    const auto [off, len] = pair_at(n, lang);
    return b.text.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
  };
  EXPECT_EQ(text_of(7, 2), "Two\nlines");
  EXPECT_EQ(text_of(7, 1), "Kaksi");
  EXPECT_EQ(text_of(10000, 2), "Last");
  EXPECT_EQ(text_of(12, 1), "Vain suomeksi");
  EXPECT_EQ(pair_at(12, 2), std::pair(-1, -1));
  EXPECT_EQ(pair_at(10000, 1), std::pair(-1, -1));
  EXPECT_EQ(pair_at(7, 0), std::pair(-1, -1));
  EXPECT_EQ(pair_at(8, 2), std::pair(-1, -1));
}

TEST(MsgTable, RefusesBadTables) {
  const struct {
    const char* table;
    const char* error_part;
  } cases[] = {
      {"7\tx\n", "header"},
      {"num\ten\txx\n", "unknown language"},
      {"num\ten\ten\n", "twice"},
      {"num\ten\n10001\tx\n", "0 to 10000"},
      {"num\ten\n-1\tx\n", "0 to 10000"},
      {"num\ten\n7a\tx\n", "0 to 10000"},
      {"num\ten\n7\tx\n7\ty\n", "line 3: message 7 given twice"},
      {"num\ten\n7\tx\ty\n", "more cells"},
      {"num\ten\n7\tbad\\q\n", "escape"},
      {"", "no header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    msgcat::MessageTable t;
    std::string error;
    EXPECT_FALSE(msgcat::parse_message_table(c.table, t, error));
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
  msgcat::MessageTable t;
  std::string error;
  EXPECT_TRUE(msgcat::parse_message_table("num\ten\n7\t" + std::string(511, 'x') + "\n", t, error));
  EXPECT_FALSE(msgcat::parse_message_table("num\ten\n7\t" + std::string(512, 'x') + "\n", t, error));
  EXPECT_NE(error.find("511"), std::string::npos);
}

}  // namespace

}  // namespace tools_msgcat_table_test
