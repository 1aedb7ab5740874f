#include "app/bar_state.h"

#include <algorithm>

#include "app/editions.h"

namespace {

// Splits at separators that no backslash escapes; the escapes stay.
std::vector<std::string_view> split_unescaped(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The name of a pane part ("name=tb10122;caption=..."), unescaped; empty
// when the part is not a pane.
std::string pane_name(std::string_view part) {
  for (std::string_view field : split_unescaped(part, ';')) {
    if (field.substr(0, 5) != "name=") continue;
    std::string name;
    for (std::size_t i = 5; i < field.size(); ++i) {
      if (field[i] == '\\' && i + 1 < field.size()) ++i;
      name += field[i];
    }
    return name;
  }
  return {};
}

bool is_layout(std::string_view text) { return text.substr(0, 8) == "layout2|"; }

}  // namespace

std::string bar_state_section(const EditionValues& e) { return edition_row(e).toolbar_section; }

std::vector<std::string> bar_state_pane_names(std::string_view layout) {
  std::vector<std::string> names;
  if (!is_layout(layout)) return names;
  for (std::string_view part : split_unescaped(layout, '|')) {
    std::string name = pane_name(part);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::string clean_bar_state(std::string_view layout, const std::vector<std::string>& known) {
  if (!is_layout(layout)) return {};
  std::string out;
  const auto parts = split_unescaped(layout, '|');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.substr(0, 5) == "name=") {
      const std::string name = pane_name(part);
      if (std::find(known.begin(), known.end(), name) == known.end()) continue;
    }
    out += part;
    if (i + 1 < parts.size()) out += '|';
  }
  return out;
}
