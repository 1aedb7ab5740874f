#include "app/view_set.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEol = "\r\n";

void put(std::string& out, double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  out += ' ';
  out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

void put(std::string& out, int v) {
  out += ' ';
  out += std::to_string(v);
}

template <class T>
void line(std::string& out, const char* keyword, const T* values, int n) {
  out += keyword;
  for (int i = 0; i < n; ++i) put(out, values[i]);
  out += kEol;
}

template <class T>
void line1(std::string& out, const char* keyword, T value) {
  line(out, keyword, &value, 1);
}

std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> t;
  std::size_t i = 0;
  const auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < s.size()) {
    while (i < s.size() && sep(s[i])) ++i;
    const std::size_t b = i;
    while (i < s.size() && !sep(s[i])) ++i;
    if (i > b) t.push_back(s.substr(b, i - b));
  }
  return t;
}

// A value that is not a number reads as 0.
template <class T>
T number(std::string_view s) {
  T v{};
  if (s.size() > 1 && s[0] == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : T{};
}

// The values after the keyword into out, as many as the line has (at most n).
template <class T>
void take(const std::vector<std::string_view>& t, T* out, std::size_t n, std::size_t first = 1) {
  for (std::size_t i = 0; i < n && first + i < t.size(); ++i) out[i] = number<T>(t[first + i]);
}

bool is(const std::vector<std::string_view>& t, const char* a, const char* b = nullptr) {
  return !t.empty() && t[0] == a && (!b || (t.size() > 1 && t[1] == b));
}

// The text after NAME up to the next double quote, leading quotes skipped.
std::string name_of_line(std::string_view l) {
  std::size_t p = l.find("NAME");
  p = p == std::string_view::npos ? l.size() : p + 4;
  while (p < l.size() && (l[p] == ' ' || l[p] == '\t')) ++p;
  while (p < l.size() && l[p] == '"') ++p;
  const std::size_t q = l.find('"', p);
  std::string_view n = l.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p);
  while (!n.empty() && (n.back() == '\r' || n.back() == '\n')) n.remove_suffix(1);
  return std::string(n);
}

void read_pane(const std::vector<std::string_view>& t, ViewRecord& r, std::size_t p) {
  float* c = r.cameras[p];
  if (is(t, "W_REF_ANGLE")) take(t, c, 1);
  else if (is(t, "W_ANGLE")) take(t, c + 1, 1);
  else if (is(t, "W_EYE")) take(t, c + 2, 3);
  else if (is(t, "W_CNT")) take(t, c + 5, 3);
  else if (is(t, "W_UPV")) take(t, c + 8, 3);
  else if (is(t, "LIGHT_OFFSET")) take(t, c + 11, 3);
  else if (is(t, "PANE_WINDOW")) take(t, r.pane_windows[p], 4);
  else if (is(t, "PANE_VPORT")) take(t, r.pane_viewports[p], 4);
  else if (is(t, "PANE_VIEWUP")) take(t, &r.pane_tables[0][p], 1);
  else if (is(t, "PANE_VIEWDIR")) take(t, &r.pane_tables[1][p], 1);
  else if (is(t, "PANE_PROJDIR")) take(t, &r.pane_tables[2][p], 1);
  else if (is(t, "PANE_TYPE")) take(t, &r.pane_tables[3][p], 1);
}

void read_view_line(std::string_view l, const std::vector<std::string_view>& t, ViewRecord& r) {
  if (is(t, "NAME")) set_view_record_name(r, name_of_line(l));
  else if (is(t, "FOURVIEWS")) take(t, &r.four_view, 1);
  else if (is(t, "FOURVIEWS_STD")) take(t, &r.standard_four_view, 1);
  else if (is(t, "SELECTED_PANE")) {
    int pane = r.active_pane;
    take(t, &pane, 1);
    if (pane >= 0 && pane <= 4) r.active_pane = pane;
  } else if (is(t, "DO_CLIPPING")) take(t, &r.clipping, 1);
  else if (is(t, "VIEWCLIP_PERCENTAGE")) take(t, &r.clip_percentage, 1);
  else if (is(t, "VIEWCLIPPLANE")) take(t, r.clip_plane, 3);
  else if (is(t, "CLIPPLANES")) take(t, r.clip_plane_flags, 6);
  else if (is(t, "CLIPLEVELS")) take(t, r.clip_levels, 6);
}

}  // namespace

std::string view_record_name(const ViewRecord& r) {
  return std::string(r.name, strnlen(r.name, sizeof r.name));
}

void set_view_record_name(ViewRecord& r, std::string_view name) {
  std::memset(r.name, 0, sizeof r.name);
  const std::size_t n = std::min<std::size_t>(name.size(), 254);
  std::memcpy(r.name, name.data(), n);
}

std::string write_view_set(const std::vector<ViewRecord>& views) {
  std::string out = "RVVIEWSET 1.0";
  out += kEol;
  out += "START VIEWSET";
  out += kEol;
  for (const ViewRecord& v : views) {
    out += "START VIEW";
    out += kEol;
    out += "NAME \"" + view_record_name(v) + "\"" + kEol;
    line1(out, "FOURVIEWS", v.four_view);
    line1(out, "FOURVIEWS_STD", v.standard_four_view);
    line1(out, "SELECTED_PANE", v.active_pane);
    for (int i = 0; i < 5; ++i) {
      const float* c = v.cameras[i];
      line1(out, "START PANE", i);
      line1(out, "W_REF_ANGLE", static_cast<double>(c[0]));
      line1(out, "W_ANGLE", static_cast<double>(c[1]));
      const auto three = [&](const char* k, const float* f) {
        const double d[3] = {f[0], f[1], f[2]};
        line(out, k, d, 3);
      };
      three("W_EYE", c + 2);
      three("W_CNT", c + 5);
      three("W_UPV", c + 8);
      three("LIGHT_OFFSET", c + 11);
      const auto four = [&](const char* k, const float* f) {
        const double d[4] = {f[0], f[1], f[2], f[3]};
        line(out, k, d, 4);
      };
      four("PANE_WINDOW", v.pane_windows[i]);
      four("PANE_VPORT", v.pane_viewports[i]);
      line1(out, "PANE_VIEWUP", v.pane_tables[0][i]);
      line1(out, "PANE_VIEWDIR", v.pane_tables[1][i]);
      line1(out, "PANE_PROJDIR", v.pane_tables[2][i]);
      line1(out, "PANE_TYPE", v.pane_tables[3][i]);
      out += "END PANE";
      out += kEol;
    }
    line1(out, "VIEWCLIP_PERCENTAGE", static_cast<double>(v.clip_percentage));
    line(out, "VIEWCLIPPLANE", v.clip_plane, 3);
    line(out, "CLIPPLANES", v.clip_plane_flags, 6);
    double levels[6];
    for (int i = 0; i < 6; ++i) levels[i] = v.clip_levels[i];
    line(out, "CLIPLEVELS", levels, 6);
    line1(out, "DO_CLIPPING", v.clipping);
    out += "END VIEW";
    out += kEol;
  }
  out += "END VIEWSET";
  out += kEol;
  return out;
}

int read_view_set(std::string_view text, const ViewRecord& base, std::vector<ViewRecord>& views) {
  std::vector<std::string_view> lines;
  for (std::size_t b = 0; b < text.size();) {
    std::size_t e = text.find('\n', b);
    if (e == std::string_view::npos) e = text.size();
    lines.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  if (!lines.empty()) {
    const auto head = tokens(lines[0]);
    if (head.size() < 2 || head[0] != "RVVIEWSET") return 0;
  }
  std::vector<ViewRecord> out;
  std::size_t i = 1;
  while (i < lines.size()) {
    if (!is(tokens(lines[i++]), "START", "VIEW")) continue;
    ViewRecord r = base;
    while (i < lines.size()) {
      const std::string_view l = lines[i++];
      const auto t = tokens(l);
      if (is(t, "END", "VIEW")) break;
      if (is(t, "START", "PANE") && t.size() > 2) {
        const int p = number<int>(t[2]);
        const bool numbered = t[2].find_first_not_of("+-0123456789") == std::string_view::npos;
        if (numbered && p >= 0 && p <= 4) {
          while (i < lines.size()) {
            const auto pt = tokens(lines[i++]);
            if (is(pt, "END", "PANE")) break;
            read_pane(pt, r, static_cast<std::size_t>(p));
          }
        }
        continue;
      }
      read_view_line(l, t, r);
    }
    out.push_back(r);
  }
  views = std::move(out);
  return 1;
}

fs::path view_set_file_name(const fs::path& chosen) {
  const std::string name = chosen.filename().string();
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rvs") == 0) return chosen;
  fs::path out = chosen;
  out += ".rvs";
  return out;
}

int save_view_set_file(const fs::path& path, const std::vector<ViewRecord>& views, std::string* why) {
  std::string error;
  if (!replace_whole_file(path, write_view_set(views), error)) {
    if (why) *why = error;
    return 0;
  }
  return 1;
}

int load_view_set_file(const fs::path& path, const ViewRecord& base, std::vector<ViewRecord>& views,
                       std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (why) *why = "cannot open " + path.string();
    return 0;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (!read_view_set(s.str(), base, views)) {
    if (why) *why = path.string() + " is not a view set file";
    return 0;
  }
  return 1;
}

bool view_name_refused(const std::vector<std::string>& names, std::string_view name) {
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  for (const std::string& n : names) {
    if (n.size() < name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(n[i]) == lower(name[i]);
    if (same) return true;
  }
  return false;
}
