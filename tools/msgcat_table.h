// Message table: the plain text source of the message catalogue, and the
// writer of the catalogue's two files ("msg.str" and "msg.inx").
//
// Table: lines of tab-separated cells. Lines starting with '#' and blank
// lines are skipped. The first other line is the header: "num" followed by
// one language tag per column (en, fi, de, sv, fr, es, pt-BR, sk, cs). Each
// further line is a message number (0 to 10000) and its texts in the header's
// languages; an empty cell means no text in that language. Cells may use the
// escapes \n, \t and \\. CR-LF line ends are accepted.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace msgcat {

inline constexpr int kLanguages = 10;
inline constexpr int32_t kMaxMessage = 10000;
inline constexpr std::size_t kMaxTextBytes = 511;
inline constexpr std::size_t kRecordBytes = 80;

using MessageTexts = std::array<std::optional<std::string>, kLanguages>;
using MessageTable = std::map<int32_t, MessageTexts>;

// Catalogue language number of a header tag ("en" gives 2), or -1.
int language_of_tag(std::string_view tag);

// Parses a table. On failure answers false with "line N: reason" in error.
bool parse_message_table(std::string_view text, MessageTable& out, std::string& error);

struct CatalogueBytes {
  std::string text;   // contents of "msg.str"
  std::string index;  // contents of "msg.inx": mark 1, then 10001 records
};

// Lays the table out as the two catalogue files, little-endian.
CatalogueBytes build_catalogue(const MessageTable& table);

// Writes "msg.str" and "msg.inx" into dir (created when missing), each through
// a temporary file that replaces the old one only when fully written.
bool write_catalogue(const CatalogueBytes& bytes, const std::filesystem::path& dir,
                     std::string& error);

}  // namespace msgcat
