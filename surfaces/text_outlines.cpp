#include "surfaces/text_outlines.h"

#include <array>
#include <cstddef>
#include <vector>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace {

constexpr const char* kGroupName = "Text Shell";
constexpr float kSamePoint = 0.0001f;
constexpr float kQuadraticToCubic = 0.666667f;
// Object kind of a contour list.
constexpr int32_t kContourKind = 31;
// First size of each group's buffer, in words.
constexpr std::size_t kFirstWords = 10000;

struct TextOutlines {
  RecordBuffer text;
  RecordBuffer glyph;
  std::ptrdiff_t contour = -1;  // offset of the current contour list in glyph, or -1
  std::u32string chars;
};

TextOutlines& state() {
  static TextOutlines s;
  return s;
}

// Makes b hold just an empty GROUP "Text Shell" (the block is kept).
bool start_group(RecordBuffer* b) {
  if (b->root) {
    init_record(b->root, NODE, GROUP);
  } else {
    if (!ensure_buffer_capacity(b, kFirstWords)) return false;
    if (!buffer_append_new_record(b, NODE, GROUP, nullptr)) return false;
  }
  set_record_name(b->root, kGroupName);
  b->current = nullptr;
  return true;
}

bool same_point(const float* a, const float* b) { return points3d_within(a, b, kSamePoint); }

int add_segment(const std::array<const float*, 4>& p) {
  TextOutlines& s = state();
  if (!s.glyph.root || s.contour < 0) return 0;
  std::vector<int32_t> seg(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 12);
  init_record(seg.data(), BEZ_CURV3, PDATA);
  set_record_datalen(seg.data(), 12);
  int32_t* d = rec_data(seg.data());
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t k = 0; k < 3; ++k) d[3 * i + k] = float_word(p[i][k]);
  if (!ensure_buffer_capacity(&s.glyph, seg.size())) return 0;
  return lastinsert(s.glyph.root + s.contour, s.glyph.root, seg.data()) ? 1 : 0;
}

// 0xFFFD for a code point that UTF-8 cannot carry.
char32_t valid_or_replacement(char32_t c) {
  return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? char32_t{0xFFFD} : c;
}

// The length of the sequence a lead byte starts, 0 for a byte that starts none.
int utf8_sequence_length(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

double fixed_to_double(int32_t v) {
  return static_cast<double>(v >> 16) + static_cast<double>(v & 0xFFFF) / 65536.0;
}

float fixed_to_float(int32_t v) { return static_cast<float>(fixed_to_double(v)); }

double pos26_6_to_double(int64_t v) { return static_cast<double>(v) / 64.0; }

void glyph_point(float out[3], double x, double y, float x_offset) {
  out[0] = static_cast<float>(x + x_offset);
  out[1] = static_cast<float>(y);
  out[2] = 0.0f;
}

void midpoint3(float out[3], const float a[3], const float b[3]) {
  for (int k = 0; k < 3; ++k) out[k] = (a[k] + b[k]) / 2.0f;
}

void lerp3(float t, float out[3], const float a[3], const float b[3]) {
  for (int k = 0; k < 3; ++k) out[k] = (1.0f - t) * a[k] + t * b[k];
}

int text_shell_begin(int length) {
  TextOutlines& s = state();
  if (!start_group(&s.text)) return 0;
  s.chars.assign(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, char32_t{0});
  if (!s.glyph.root && !start_group(&s.glyph)) return 0;
  return 1;
}

int32_t* glyph_begin() {
  TextOutlines& s = state();
  s.contour = -1;
  return start_group(&s.glyph) ? s.glyph.root : nullptr;
}

int contour_begin() {
  TextOutlines& s = state();
  if (!s.glyph.root && !start_group(&s.glyph)) return 0;
  const std::size_t h = static_cast<std::size_t>(get_header_length_for_subtype(TMPSET));
  std::vector<int32_t> list(h);
  init_record(list.data(), NODE, TMPSET);
  if (!ensure_buffer_capacity(&s.glyph, h)) return 0;
  int32_t* at = lastinsert(s.glyph.root, s.glyph.root, list.data());
  if (!at) return 0;
  set_record_word20(at, kContourKind);
  s.contour = at - s.glyph.root;
  return 1;
}

int contour_add_line(const float a[3], const float b[3]) {
  if (same_point(a, b)) return 1;
  return add_segment({a, a, b, b});
}

int contour_add_quadratic(const float a[3], const float c[3], const float b[3]) {
  if (same_point(a, b)) return 1;
  float c1[3], c2[3];
  lerp3(kQuadraticToCubic, c1, a, c);
  lerp3(kQuadraticToCubic, c2, b, c);
  return add_segment({a, c1, c2, b});
}

int contour_add_cubic(const float a[3], const float c1[3], const float c2[3], const float b[3]) {
  if (same_point(a, b) && same_point(a, c1) && same_point(a, c2)) return 1;
  return add_segment({a, c1, c2, b});
}

int glyph_commit(int position, char32_t character) {
  TextOutlines& s = state();
  if (!s.text.root && !start_group(&s.text)) return 0;
  if (s.glyph.root) {
    const int32_t n = rec_datalen(s.glyph.root);
    if (n > 0) {
      if (!ensure_buffer_capacity(&s.text, static_cast<std::size_t>(n))) return 0;
      bool ok = true;
      rec_for_each_child(s.glyph.root, [&](const int32_t* c) {
        ok = lastinsert(s.text.root, s.text.root, c) != nullptr;
        return ok;
      });
      if (!ok) return 0;
    }
  }
  if (position >= 0 && static_cast<std::size_t>(position) < s.chars.size())
    s.chars[static_cast<std::size_t>(position)] = character;
  return 1;
}

char32_t text_char_at(int position) {
  const TextOutlines& s = state();
  if (position < 0 || static_cast<std::size_t>(position) >= s.chars.size()) return 0;
  return s.chars[static_cast<std::size_t>(position)];
}

int32_t* text_group() { return state().text.root; }

int32_t* current_contour() {
  TextOutlines& s = state();
  return s.glyph.root && s.contour >= 0 ? s.glyph.root + s.contour : nullptr;
}

void text_outlines_reset() {
  TextOutlines& s = state();
  free_record_buffer(&s.text);
  free_record_buffer(&s.glyph);
  s.contour = -1;
  s.chars.clear();
}

std::u32string utf8_to_chars(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int n = utf8_sequence_length(lead);
    if (n == 1) {
      out.push_back(lead);
      ++i;
      continue;
    }
    char32_t c = n == 2 ? lead & 0x1Fu : n == 3 ? lead & 0x0Fu : lead & 0x07u;
    int k = 1;
    for (; n > 1 && k < n && i + static_cast<std::size_t>(k) < text.size(); ++k) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) break;
      c = (c << 6) | (b & 0x3Fu);
    }
    const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    if (n == 0 || k < n || overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      out.push_back(0xFFFD);
      i += static_cast<std::size_t>(n == 0 ? 1 : k);
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

std::string utf8_from_char(char32_t c) {
  c = valid_or_replacement(c);
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string utf8_cut(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t end = max_bytes;
  // Back off continuation bytes to the start of the character that was cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}
