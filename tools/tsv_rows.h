// Reading the tab-separated tables the build turns into data files: rows one
// a line, blank lines and lines starting with '#' passed over, cells split at
// tabs, backslash escapes in a cell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tsv {

// Hands out the table's rows in order, each without its line end; line_no()
// is the 1-based line number of the row last handed out.
class Rows {
 public:
  explicit Rows(std::string_view text) : text_(text) {}

  bool next(std::string_view& row) {
    while (pos_ < text_.size()) {
      std::size_t end = text_.find('\n', pos_);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
      ++line_no_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
      row = line;
      return true;
    }
    return false;
  }
  std::size_t line_no() const { return line_no_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_no_ = 0;
};

inline std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      cells.push_back(line.substr(start));
      return cells;
    }
    cells.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// The cell with \n, \t and \\ (and \r when with_cr) replaced; false on any
// other escape or a backslash at the end.
inline bool unescape(std::string_view cell, std::string& out, bool with_cr) {
  out.clear();
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const char c = cell[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i == cell.size()) return false;
    switch (cell[i]) {
      case 'n': out.push_back('\n'); break;
      case 'r':
        if (!with_cr) return false;
        out.push_back('\r');
        break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      default: return false;
    }
  }
  return true;
}

}  // namespace tsv
