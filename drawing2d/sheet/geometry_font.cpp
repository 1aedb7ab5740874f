#include "drawing2d/sheet/geometry_font.h"

#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "core/folder_registry.h"
#include "core/msgout.h"
#include "core/records.h"
#include "model/io/file_upgrades.h"

namespace {

constexpr const char* kFontFileName = "ZOrarozuzi";
// Largest glyph coordinate magnitude; text cursors and boxes stay far from
// the limits of int and float.
constexpr float kMaxGlyphCoordinate = 1e5f;

struct FontState {
  std::vector<int32_t> root;          // the ROOT's words; empty without a font
  int glyph_base = 0;
  std::vector<std::size_t> glyph_at;  // word offset of the glyph of each code
};
FontState g_font;

// Whether the record's name (word 10 of a ROOT, word 6 of others, where the
// header holds it) is "null"; reads nothing past the header.
bool named_null(const int32_t* rec) {
  const int32_t maintype = rec_subtype(rec) / 100 * 100;
  const int word = maintype == ROOT ? 10 : 6;
  const int words = maintype == GROUP ? 8 : 4;
  if (rec_headlen(rec) < word + words) return false;
  return std::memcmp(rec + word, "null", 5) == 0;
}

bool is_stroke(const int32_t* rec) {
  const int32_t t = rec_listtype(rec);
  if ((t != POLYL3 && t != POLYG3) || rec_subtype(rec) == TEXT) return false;
  if (rec_datalen(rec) % 3 != 0) return false;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i < rec_datalen(rec); ++i) {
    const float v = word_float(d[i]);
    if (!std::isfinite(v) || std::fabs(v) > kMaxGlyphCoordinate) return false;
  }
  return true;
}

// A glyph: a list of lists of strokes, nothing else.
bool is_glyph(const int32_t* rec) {
  if (rec_listtype(rec) != NODE) return false;
  bool ok = true;
  rec_for_each_child(rec, [&](const int32_t* set) {
    ok = rec_listtype(set) == NODE;
    if (ok) {
      rec_for_each_child(set, [&](const int32_t* stroke) { return ok = is_stroke(stroke); });
    }
    return ok;
  });
  return ok;
}

// Checks a sound tree as a font and finds its glyphs; false when it is none.
bool index_font(const std::vector<int32_t>& image, FontState& out) {
  const int32_t* root = image.data();
  if (rec_listtype(root) != NODE || rec_subtype(root) != ROOT) return false;
  int children = 0;
  bool seen_null = false, ok = true;
  rec_for_each_child(root, [&](const int32_t* c) {
    if (!seen_null && named_null(c)) seen_null = true;
    if (!seen_null) {
      ++children;
      return true;
    }
    if (!is_glyph(c)) return ok = false;
    out.glyph_at.push_back(static_cast<std::size_t>(c - root));
    return true;
  });
  out.glyph_base = children;
  return ok;
}

enum class Load { kDone, kRefused, kNoMemory };

Load load_font(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Load::kRefused;
  try {
    FontState next;
    if (!read_model_file_aux(path, next.root)) return Load::kRefused;
    if (!index_font(next.root, next)) {
      show_message(3301);
      return Load::kRefused;
    }
    g_font = std::move(next);
  } catch (const std::bad_alloc&) {
    show_message(276);
    return Load::kNoMemory;
  }
  return Load::kDone;
}

}  // namespace

std::filesystem::path geometry_font_path() { return get_system_dir() / kFontFileName; }

int load_geometry_font() {
  const std::filesystem::path path = geometry_font_path();
  return load_font(path) == Load::kNoMemory ? 0 : 1;
}

int load_geometry_font_file(const std::filesystem::path& path) { return load_font(path) == Load::kDone; }

const int32_t* geometry_font() { return g_font.root.empty() ? nullptr : g_font.root.data(); }

int font_glyph_base() { return g_font.glyph_base; }

const int32_t* find_glyph(int code) {
  if (code < 0 || static_cast<std::size_t>(code) >= g_font.glyph_at.size()) return nullptr;
  return g_font.root.data() + g_font.glyph_at[static_cast<std::size_t>(code)];
}

void geometry_font_reset() { g_font = FontState{}; }
