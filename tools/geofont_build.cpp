// Writes the geometry font of the 2D drawing, a native model file: a ROOT
// whose children are the glyphs of the character codes 0 to 255 (Windows-1252)
// in order, the first one named "null". A glyph is a GROUP holding one
// INTERSET3 list of 3D polylines and polygons at z = 0, in glyph units with
// the base line at y = 0 and capitals 21 high; a glyph without strokes is an
// empty GROUP.
//
// Codes 32 to 126 come from a Hershey font file (".jhf", Debian's
// hershey-fonts-data); the degree sign (176) is a ring at the height of the
// capitals and the diameter sign (216) the font's "O" crossed by a slash.
// Every other code is an empty glyph.
//
// A text advances by each glyph's largest x, so every Hershey glyph is moved
// right until its right edge lies at its full Hershey width: the space the
// font leaves on a glyph's right moves to its left, and widths stay as the
// font has them.
//
// Usage: geofont_build FONT.jhf OUT
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/records.h"
#include "tools/tool_main.h"

namespace {

struct Point {
  double x, y;
};
using Stroke = std::vector<Point>;

struct Glyph {
  std::vector<Stroke> strokes;
  std::vector<bool> closed;  // per stroke: a polygon
};

// One glyph of a Hershey file: its left and right limits and its pen strokes,
// in the file's units (y downwards).
struct HersheyGlyph {
  int left = 0, right = 0;
  std::vector<std::vector<Point>> strokes;
};

// Hershey's base line and the top of its capitals, in its own y (downwards).
constexpr int kHersheyBaseLine = 9;

constexpr int kFirstHersheyCode = 32;
constexpr int kLastHersheyCode = 126;
constexpr int kDegreeCode = 176;
constexpr int kDiameterCode = 216;
constexpr int kCodes = 256;

// Parses a Hershey file: per glyph a five-character number, a three-character
// count of coordinate pairs, then the pairs (the first the left and right
// limits, " R" lifting the pen), each coordinate a letter counted from 'R'. A
// glyph may run over several lines. Null when the text is no such file.
std::optional<std::vector<HersheyGlyph>> parse_hershey(const std::string& text) {
  std::vector<HersheyGlyph> out;
  std::size_t i = 0;
  const auto skip_line_ends = [&] {
    while (i < text.size() && (text[i] == '\n' || text[i] == '\r')) ++i;
  };
  // The next character of the glyph's pairs, over line ends.
  const auto next_char = [&](char* c) {
    skip_line_ends();
    if (i >= text.size()) return false;
    *c = text[i++];
    return true;
  };
  for (;;) {
    skip_line_ends();
    if (i >= text.size()) break;
    if (text.size() - i < 8) return std::nullopt;
    int count = 0;
    bool digits = false;
    for (std::size_t k = i + 5; k < i + 8; ++k) {
      const char c = text[k];
      if (c == ' ' && !digits) continue;
      if (c < '0' || c > '9') return std::nullopt;
      count = count * 10 + (c - '0');
      digits = true;
    }
    if (!digits || count < 1) return std::nullopt;
    i += 8;
    HersheyGlyph g;
    std::vector<Point> stroke;
    for (int p = 0; p < count; ++p) {
      char a = 0, b = 0;
      if (!next_char(&a) || !next_char(&b)) return std::nullopt;
      if (a < ' ' || a > '~' || b < ' ' || b > '~') return std::nullopt;
      if (p == 0) {
        g.left = a - 'R';
        g.right = b - 'R';
      } else if (a == ' ' && b == 'R') {
        if (!stroke.empty()) g.strokes.push_back(std::move(stroke));
        stroke.clear();
      } else {
        stroke.push_back({static_cast<double>(a - 'R'), static_cast<double>(b - 'R')});
      }
    }
    if (!stroke.empty()) g.strokes.push_back(std::move(stroke));
    out.push_back(std::move(g));
  }
  return out;
}

// The glyph of a Hershey glyph: y upwards from the base line, its right edge
// at its width.
Glyph glyph_from_hershey(const HersheyGlyph& h) {
  Glyph g;
  double max_x = -1e30;
  for (const auto& s : h.strokes)
    for (const Point& p : s) max_x = std::max(max_x, p.x);
  const double shift = (h.right - h.left) - max_x;
  for (const auto& s : h.strokes) {
    Stroke out;
    for (const Point& p : s) out.push_back({p.x + shift, kHersheyBaseLine - p.y});
    g.strokes.push_back(std::move(out));
    g.closed.push_back(false);
  }
  return g;
}

constexpr double kPi = 3.14159265358979323846;

// A ring of radius 4 touching the capitals' height, 6 units of room on its
// left.
Glyph degree_sign() {
  Glyph g;
  constexpr int kSides = 16;
  constexpr double r = 4.0, cx = 10.0, cy = 21.0 - r;
  Stroke ring;
  for (int k = 0; k < kSides; ++k) {
    const double a = 2.0 * kPi * k / kSides;
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  g.strokes.push_back(std::move(ring));
  g.closed.push_back(true);
  return g;
}

// The "O" with a slash from below its lower left to above its upper right.
Glyph diameter_sign(const Glyph& o) {
  Glyph g = o;
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (const Stroke& s : o.strokes)
    for (const Point& p : s) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  constexpr double kOver = 2.0;
  g.strokes.push_back({{x0 - kOver, y0 - kOver}, {x1 + kOver, y1 + kOver}});
  g.closed.push_back(false);
  return g;
}

void append(std::vector<int32_t>& list, const std::vector<int32_t>& rec) {
  list.insert(list.end(), rec.begin(), rec.end());
  list[W_DATALEN] += static_cast<int32_t>(rec.size());
}

// A header of the kind, no data.
std::vector<int32_t> new_record(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), listtype, subtype);
  r[W_DATALEN] = 0;
  return r;
}

// GROUP named `name` > INTERSET3 > one POLYL3 or POLYG3 per stroke.
std::vector<int32_t> glyph_record(const Glyph& g, const char* name) {
  std::vector<int32_t> group = new_record(NODE, GROUP);
  set_record_name(group.data(), name);
  if (g.strokes.empty()) return group;
  std::vector<int32_t> set = new_record(NODE, INTERSET3);
  for (std::size_t k = 0; k < g.strokes.size(); ++k) {
    std::vector<int32_t> line = new_record(g.closed[k] ? POLYG3 : POLYL3, PDATA);
    for (const Point& p : g.strokes[k]) {
      line.push_back(float_word(static_cast<float>(p.x)));
      line.push_back(float_word(static_cast<float>(p.y)));
      line.push_back(float_word(0.0f));
    }
    line[W_DATALEN] = static_cast<int32_t>(3 * g.strokes[k].size());
    append(set, line);
  }
  append(group, set);
  return group;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: geofont_build FONT.jhf OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "geofont_build: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<std::vector<HersheyGlyph>> hershey = parse_hershey(text);
  constexpr std::size_t kNeeded = kLastHersheyCode - kFirstHersheyCode + 1;
  if (!hershey || hershey->size() < kNeeded) {
    std::fprintf(stderr, "geofont_build: %s is no Hershey font of the characters 32 to 126\n", argv[1]);
    return 1;
  }

  std::vector<Glyph> glyphs(kCodes);
  for (int c = kFirstHersheyCode; c <= kLastHersheyCode; ++c)
    glyphs[static_cast<std::size_t>(c)] =
        glyph_from_hershey((*hershey)[static_cast<std::size_t>(c - kFirstHersheyCode)]);
  glyphs[kDegreeCode] = degree_sign();
  glyphs[kDiameterCode] = diameter_sign(glyphs['O']);

  std::vector<int32_t> root = new_record(NODE, ROOT);
  set_root_name(root.data(), "ZOrarozuzi");
  for (int c = 0; c < kCodes; ++c) {
    const std::string name = c == 0 ? std::string("null") : "c" + std::to_string(c);
    append(root, glyph_record(glyphs[static_cast<std::size_t>(c)], name.c_str()));
  }

  const std::filesystem::path out = argv[2];
  std::error_code ec;
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  if (write_native_model_file(root.data(), out, 0) == 0) {
    std::fprintf(stderr, "geofont_build: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return tool_main("geofont_build", argc, argv, tool_body); }
