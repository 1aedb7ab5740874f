// The log of the window text module (window_text_module.cpp) read back: one
// entry per window shown, or per label whose text changed ("~" lines), with
// the labels' places in their window.
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace window_text {

struct Label {
  int x = 0, y = 0, w = 0, h = 0;  // in the window
  bool button = false;
  std::string text;
};

struct Shown {
  bool changed = false;  // a label's new text, not a window shown
  Window id = 0;
  std::string title;
  std::vector<Label> labels;
  const Label* label(const std::string& text, bool button = false) const {
    for (const Label& l : labels)
      if (l.text == text && (!button || l.button)) return &l;
    return nullptr;
  }
};

inline std::vector<std::string> fields_of(const std::string& line, char sep) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// The complete lines of the module's file.
inline std::vector<Shown> read_log(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::vector<Shown> out;
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::vector<std::string> f = fields_of(all.substr(start, end - start), '\t');
    if (f.size() < 3) continue;
    Shown s;
    s.changed = !f[0].empty() && f[0][0] == '~';
    s.id = static_cast<Window>(std::strtoul(f[0].c_str() + (s.changed ? 1 : 0), nullptr, 16));
    s.title = f[1];
    for (std::size_t i = 3; i < f.size(); ++i) {
      const std::vector<std::string> parts = fields_of(f[i], ';');
      if (parts.size() < 3) continue;
      Label l;
      if (std::sscanf(parts[0].c_str(), "%d,%d,%d,%d", &l.x, &l.y, &l.w, &l.h) != 4) continue;
      l.button = parts[1].find('*') != std::string::npos;
      l.text = f[i].substr(parts[0].size() + parts[1].size() + 2);
      s.labels.push_back(l);
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace window_text
