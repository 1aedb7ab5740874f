#include "drawing2d/sheet/drawing_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/geometry_font.h"

namespace {

constexpr std::size_t kScratchWords = 1000;
constexpr int kSpaceAdvance = 12;
constexpr int kLineAdvance = 42;
constexpr float kTextScale = 0.0625f;
constexpr float kFixedTextScale = 0.027777778f;
constexpr std::size_t kShortTextChars = 79;
constexpr std::size_t kLongTextChars = 255;
constexpr int32_t kTextWord = 6;

struct TextsState {
  std::vector<int32_t> scratch;  // the work list at the start; empty when none
  std::optional<std::string> annotation;
};
TextsState g_texts;

// An empty NODE INTERSET2 list at the start of block.
void make_empty_list(std::vector<int32_t>& block) {
  init_record(block.data(), NODE, INTERSET2);
  block[W_DATALEN] = 0;
}

// Appends a copy of rec to the work list, first doubling the block when the
// list and the record would reach its end.
void scratch_append(const int32_t* rec) {
  const std::size_t need = static_cast<std::size_t>(rec_totlen(measure_scratch())) +
                           static_cast<std::size_t>(rec_totlen(rec));
  if (need >= g_texts.scratch.size()) grow_measure_scratch(2 * need);
  int32_t* list = measure_scratch();
  lastinsert(list, list, rec);
}

// The TEXT record of the text at the anchor.
std::vector<int32_t> text_record(const float anchor[2], const char* text) {
  const std::size_t len = strnlen(text, kLongTextChars);
  const auto short_head = static_cast<std::size_t>(get_header_length_for_subtype(TEXT));
  std::vector<int32_t> rec(short_head + 2, 0);
  init_record(rec.data(), TEXT2, TEXT);
  if (len <= kShortTextChars) {
    set_text_string(rec.data(), text);
  } else {
    // Text words for the characters and the NUL.
    const std::size_t head = kTextWord + (len + 4) / 4;
    std::vector<int32_t> longer(head + 2, 0);
    std::copy(rec.begin(), rec.begin() + kTextWord, longer.begin());
    longer[W_HEADLEN] = static_cast<int32_t>(head);
    std::memcpy(longer.data() + kTextWord, text, len);
    rec.swap(longer);
  }
  set_first_point2d(rec.data(), anchor[0], anchor[1]);
  return rec;
}

// The index of the first TEXT record among the list's children from `from`
// on, or the number of children.
std::size_t next_text(const std::vector<int32_t*>& children, std::size_t from) {
  while (from < children.size() && rec_subtype(children[from]) != TEXT) ++from;
  return from;
}

}  // namespace

int32_t* measure_scratch() { return g_texts.scratch.empty() ? nullptr : g_texts.scratch.data(); }

std::size_t measure_scratch_capacity() { return g_texts.scratch.size(); }

int reset_measure_scratch() {
  if (g_texts.scratch.empty()) g_texts.scratch.assign(kScratchWords, 0);
  make_empty_list(g_texts.scratch);
  return 1;
}

void grow_measure_scratch(std::size_t words) {
  if (g_texts.scratch.empty()) {
    g_texts.scratch.assign(std::max(words, static_cast<std::size_t>(
                                               get_header_length_for_subtype(INTERSET2))),
                           0);
    make_empty_list(g_texts.scratch);
    return;
  }
  const auto used = static_cast<std::size_t>(rec_totlen(g_texts.scratch.data()));
  g_texts.scratch.resize(std::max(words, used), 0);
}

void free_measure_scratch() { g_texts.scratch = std::vector<int32_t>(); }

void append_to_measure_scratch(const int32_t* rec) {
  if (!rec) return;
  if (!measure_scratch()) reset_measure_scratch();
  scratch_append(rec);
}

void add_drawing_text(const float anchor[2], float angle_degrees, const char* text, int fixed_size) {
  if (!text) return;
  if (!measure_scratch()) reset_measure_scratch();
  const std::vector<int32_t> opening = text_record(anchor, text);
  scratch_append(opening.data());

  // The strokes, placed at the cursor in glyph units.
  std::vector<int32_t> strokes(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET2)), 0);
  make_empty_list(strokes);
  int64_t x = 0, y = 0;
  std::vector<int32_t> glyph2d;
  for (const char* p = text; *p; ++p) {
    const auto code = static_cast<unsigned char>(*p);
    const int32_t* glyph = find_glyph(code);
    if (!glyph) continue;
    glyph2d.assign(static_cast<std::size_t>(rec_totlen(glyph)), 0);
    convert_record_3d_to_2d(glyph, glyph2d.data());
    float box[4];
    const bool has_box = get_record_bbox2d(glyph2d.data(), box);
    float m[6];
    set_identity_2x3(m);
    translate_matrix_2x3(m, static_cast<float>(x), static_cast<float>(y));
    transform_record_2d(glyph2d.data(), m);
    if (code == ' ') {
      x += kSpaceAdvance;
    } else if (code == '\n') {
      x = 0;
      y -= kLineAdvance;
    } else if (has_box) {
      // The font's coordinates are bounded, so the truncation is defined.
      x += static_cast<int64_t>(box[2]);
    }
    if (code == '\n' || code == '\r') continue;
    rec_for_each_child(glyph2d.data(), [&](const int32_t* set) {
      rec_for_each_child(set, [&](const int32_t* stroke) {
        strokes.insert(strokes.end(), stroke, rec_end(stroke));
        strokes[W_DATALEN] += rec_totlen(stroke);
        return true;
      });
      return true;
    });
  }

  const float s = fixed_size ? kFixedTextScale
                             : static_cast<float>(kTextScale / get_drawing_scale());
  float m[6];
  set_identity_2x3(m);
  scale_matrix_2x3(m, s, s);
  rotate_matrix_2x3(m, deg_to_rad(angle_degrees));
  translate_matrix_2x3(m, anchor[0], anchor[1]);
  transform_record_2d(strokes.data(), m);
  rec_for_each_child(strokes.data(), [](const int32_t* stroke) {
    scratch_append(stroke);
    return true;
  });
  scratch_append(opening.data());
}

void start_annotation(const char* text) {
  reset_measure_scratch();
  g_texts.annotation.reset();
  if (text) g_texts.annotation = std::string(text);
  const float origin[2] = {0.0f, 0.0f};
  add_drawing_text(origin, 0.0f, text, 0);
}

void move_annotation_to(const float point[2]) {
  int32_t* list = measure_scratch();
  if (!list) return;
  const std::vector<int32_t*> children = rec_children(list);
  const std::size_t first = next_text(children, 0);
  const std::size_t second = next_text(children, first + 1);
  if (second < children.size()) {
    int32_t* from = children[first];
    const int32_t* to = rec_end(children[second]);
    remove_record_words(from, list, list, static_cast<int32_t>(to - from));
  }
  if (g_texts.annotation) add_drawing_text(point, 0.0f, g_texts.annotation->c_str(), 0);
}

void place_annotation_at(const float point[2]) {
  move_annotation_to(point);
  g_texts.annotation.reset();
}

const char* annotation_text() { return g_texts.annotation ? g_texts.annotation->c_str() : nullptr; }

void drawing_texts_reset() { g_texts = TextsState{}; }
