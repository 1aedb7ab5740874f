#include "tools/msgcat_table.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

#include "tools/tsv_rows.h"
#include "platform/whole_file.h"

namespace msgcat {

namespace {

struct TagLanguage {
  std::string_view tag;
  int lang;
};

constexpr TagLanguage kTags[] = {
    {"fi", 1}, {"en", 2}, {"de", 3}, {"sv", 4}, {"fr", 5},
    {"es", 6}, {"pt-BR", 7}, {"sk", 8}, {"cs", 9},
};

void put_int32(std::string& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  out.push_back(static_cast<char>(u & 0xff));
  out.push_back(static_cast<char>((u >> 8) & 0xff));
  out.push_back(static_cast<char>((u >> 16) & 0xff));
  out.push_back(static_cast<char>((u >> 24) & 0xff));
}

}  // namespace

int language_of_tag(std::string_view tag) {
  for (const TagLanguage& t : kTags) {
    if (t.tag == tag) return t.lang;
  }
  return -1;
}

bool parse_message_table(std::string_view text, MessageTable& out, std::string& error) {
  out.clear();
  std::vector<int> columns;  // language number of each text column
  bool have_header = false;
  tsv::Rows reader(text);
  std::string_view line;
  std::string cell_text;
  while (reader.next(line)) {
    const std::string where = "line " + std::to_string(reader.line_no()) + ": ";
    const std::vector<std::string_view> cells = tsv::split_tabs(line);
    if (!have_header) {
      if (cells[0] != "num") {
        error = where + "the header must start with \"num\"";
        return false;
      }
      for (std::size_t i = 1; i < cells.size(); ++i) {
        const int lang = language_of_tag(cells[i]);
        if (lang < 0) {
          error = where + "unknown language tag \"" + std::string(cells[i]) + "\"";
          return false;
        }
        for (int seen : columns) {
          if (seen == lang) {
            error = where + "language \"" + std::string(cells[i]) + "\" given twice";
            return false;
          }
        }
        columns.push_back(lang);
      }
      have_header = true;
      continue;
    }

    int32_t number = -1;
    const std::string_view num = cells[0];
    const auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), number);
    if (ec != std::errc() || ptr != num.data() + num.size() || number < 0 ||
        number > kMaxMessage) {
      error = where + "message number must be 0 to 10000";
      return false;
    }
    if (cells.size() - 1 > columns.size()) {
      error = where + "more cells than languages in the header";
      return false;
    }
    if (out.count(number)) {
      error = where + "message " + std::to_string(number) + " given twice";
      return false;
    }
    MessageTexts& texts = out[number];
    for (std::size_t i = 1; i < cells.size(); ++i) {
      if (cells[i].empty()) continue;
      if (!tsv::unescape(cells[i], cell_text, false)) {
        error = where + "bad escape in message " + std::to_string(number);
        return false;
      }
      if (cell_text.size() > kMaxTextBytes) {
        error = where + "text of message " + std::to_string(number) + " is longer than 511 bytes";
        return false;
      }
      texts[static_cast<std::size_t>(columns[i - 1])] = cell_text;
    }
  }
  if (!have_header) {
    error = "no header line";
    return false;
  }
  return true;
}

CatalogueBytes build_catalogue(const MessageTable& table) {
  CatalogueBytes out;
  out.index.reserve(4 + kRecordBytes * (kMaxMessage + 1));
  put_int32(out.index, 1);
  for (int32_t n = 0; n <= kMaxMessage; ++n) {
    const auto it = table.find(n);
    for (int lang = 0; lang < kLanguages; ++lang) {
      const std::optional<std::string>* text =
          it == table.end() ? nullptr : &it->second[static_cast<std::size_t>(lang)];
      if (!text || !text->has_value()) {
        put_int32(out.index, -1);
        put_int32(out.index, -1);
        continue;
      }
      put_int32(out.index, static_cast<int32_t>(out.text.size()));
      put_int32(out.index, static_cast<int32_t>((*text)->size()));
      out.text += **text;
    }
  }
  return out;
}

bool write_catalogue(const CatalogueBytes& bytes, const std::filesystem::path& dir,
                     std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  return replace_whole_file(dir / "msg.str", bytes.text, error) &&
         replace_whole_file(dir / "msg.inx", bytes.index, error);
}

}  // namespace msgcat
