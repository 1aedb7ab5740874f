// Hand-made geometry fonts for the tests: a ROOT with `before` records, then
// "null" and one glyph per code (GROUP > INTERSET3 > POLYL3 strokes), and the
// same image in the other byte order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/old_files.h"
#include "core/records.h"

namespace font_fixture {

using Stroke = std::vector<std::array<float, 2>>;
using Glyphs = std::map<int, std::vector<Stroke>>;

inline std::vector<int32_t> header(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), listtype, subtype);
  r[W_DATALEN] = 0;
  return r;
}

inline void append(std::vector<int32_t>& list, const std::vector<int32_t>& rec) {
  list.insert(list.end(), rec.begin(), rec.end());
  list[W_DATALEN] += static_cast<int32_t>(rec.size());
}

inline std::vector<int32_t> stroke_record(const Stroke& s, int32_t listtype = POLYL3) {
  std::vector<int32_t> r = header(listtype, PDATA);
  for (const auto& p : s) {
    r.push_back(float_word(p[0]));
    r.push_back(float_word(p[1]));
    r.push_back(float_word(0.0f));
  }
  r[W_DATALEN] = static_cast<int32_t>(3 * s.size());
  return r;
}

inline std::vector<int32_t> glyph_record(const std::vector<Stroke>& strokes, const std::string& name) {
  std::vector<int32_t> g = header(NODE, GROUP);
  set_record_name(g.data(), name.c_str());
  if (strokes.empty()) return g;
  std::vector<int32_t> set = header(NODE, INTERSET3);
  for (const Stroke& s : strokes) append(set, stroke_record(s));
  append(g, set);
  return g;
}

// `before` records named "skip", then glyphs of the codes 0 to codes - 1
// (empty unless given).
inline std::vector<int32_t> make_font(const Glyphs& glyphs, int codes = 128, int before = 0) {
  std::vector<int32_t> root = header(NODE, ROOT);
  for (int k = 0; k < before; ++k) append(root, glyph_record({}, "skip"));
  for (int c = 0; c < codes; ++c) {
    const auto it = glyphs.find(c);
    append(root, glyph_record(it == glyphs.end() ? std::vector<Stroke>{} : it->second,
                              c == 0 ? "null" : "c" + std::to_string(c)));
  }
  return root;
}

// The image as a machine of the other byte order writes it: every word
// swapped but the name words (6-13) of the ROOT and the GROUPs, whose bytes
// are text.
inline std::vector<int32_t> swapped(std::vector<int32_t> image) {
  std::vector<bool> text(image.size(), false);
  const auto mark = [&](const int32_t* r) {
    const auto at = static_cast<std::size_t>(r - image.data());
    const int32_t mt = rec_subtype(r) / 100 * 100;
    if (mt == ROOT || mt == GROUP)
      for (std::size_t w = 6; w <= 13; ++w) text[at + w] = true;
  };
  mark(image.data());
  rec_for_each_child(image.data(), [&](const int32_t* g) {
    mark(g);
    return true;
  });
  for (std::size_t i = 0; i < image.size(); ++i)
    if (!text[i]) swap_word_bytes(&image[i]);
  return image;
}

}  // namespace font_fixture
