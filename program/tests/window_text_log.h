// The log of the window text module (window_text_module.cpp) read back: one
// entry per window shown, or per label whose text changed ("~" lines), with
// the labels' places in their window.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace window_text {

struct Label {
  int x = 0, y = 0, w = 0, h = 0;  // in the window
  bool greyed = false, submenu = false, button = false;
  bool read_only = false;  // an entry field that takes no typing
  std::string text;
};

struct Shown {
  bool changed = false;  // a label's new text, not a window shown
  Window id = 0;
  std::string title;
  std::vector<std::string> others;  // the titles of the program's other mapped windows
  std::vector<Label> labels;
  std::vector<Label> entries;  // entry fields, when the module was asked for them
  std::vector<Label> accels;   // the keys menu items show, at their labels' places

  // The texts that are not a button's, one a line.
  std::string text() const {
    std::string out;
    for (const Label& l : labels)
      if (!l.button && !l.text.empty()) out += (out.empty() ? "" : "\n") + l.text;
    return out;
  }
  const Label* label(const std::string& text, bool button = false) const {
    for (const Label& l : labels)
      if (l.text == text && (!button || l.button)) return &l;
    return nullptr;
  }
  bool has_button(const std::string& text) const { return label(text, true) != nullptr; }
  bool is_box() const { return title == "Morvel Pro"; }
  bool is_progress() const { return has_button("Stop") && has_button("Pause"); }
  bool other(const std::string& t) const {
    return std::find(others.begin(), others.end(), t) != others.end();
  }
};

inline std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

inline std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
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
    const std::vector<std::string> f = split(all.substr(start, end - start), '\t');
    if (f.size() < 3) continue;
    Shown s;
    s.changed = !f[0].empty() && f[0][0] == '~';
    s.id = static_cast<Window>(std::strtoul(f[0].c_str() + (s.changed ? 1 : 0), nullptr, 16));
    s.title = unescape(f[1]);
    if (!f[2].empty())
      for (const std::string& t : split(f[2], '|')) s.others.push_back(unescape(t));
    for (std::size_t i = 3; i < f.size(); ++i) {
      Label l;
      const std::size_t a = f[i].find(';'), b = a == std::string::npos ? a : f[i].find(';', a + 1);
      if (b == std::string::npos) continue;
      if (std::sscanf(f[i].c_str(), "%d,%d,%d,%d", &l.x, &l.y, &l.w, &l.h) != 4) continue;
      const std::string flags = f[i].substr(a + 1, b - a - 1);
      l.greyed = flags.find('-') != std::string::npos;
      l.submenu = flags.find('>') != std::string::npos;
      l.button = flags.find('*') != std::string::npos;
      l.read_only = flags.find('#') != std::string::npos;
      l.text = unescape(f[i].substr(b + 1));
      if (flags.find('^') != std::string::npos) s.accels.push_back(l);
      else if (flags.find('=') != std::string::npos) s.entries.push_back(l);
      else s.labels.push_back(l);
    }
    out.push_back(std::move(s));
  }
  return out;
}

// The first line of the log after the `*seen` taken that fits `want`, the
// log read again every `poll_ms` until `seconds` have passed; the lines
// passed over are taken too. Each reading goes to `on_read` first.
template <class Want, class OnRead>
std::optional<Shown> next_shown(const std::filesystem::path& log, std::size_t* seen, Want&& want,
                                double seconds, int poll_ms, OnRead&& on_read) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  do {
    const std::vector<Shown> all = read_log(log);
    on_read(all);
    for (std::size_t i = *seen; i < all.size(); ++i)
      if (want(all[i])) {
        *seen = i + 1;
        return all[i];
      }
    *seen = all.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  } while (Clock::now() < end);
  return std::nullopt;
}
template <class Want>
std::optional<Shown> next_shown(const std::filesystem::path& log, std::size_t* seen, Want&& want,
                                double seconds, int poll_ms) {
  return next_shown(log, seen, want, seconds, poll_ms, [](const std::vector<Shown>&) {});
}

}  // namespace window_text
