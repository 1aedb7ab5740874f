// Glyph contours and a stand-in surface fitter for the text shell tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/model_room.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "surfaces/text_outlines.h"

namespace text_shell_fixture {

using Words = std::vector<int32_t>;

// Box of every 3D point list in the tree: x0, y0, z0, x1, y1, z1.
struct Box {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
};
inline void grow_box(const int32_t* r, Box& b) {
  if (rec_listtype(r) == NODE) {
    rec_for_each_child(r, [&](const int32_t* c) {
      grow_box(c, b);
      return true;
    });
    return;
  }
  if (rec_listtype(r) < POLYL3 || rec_listtype(r) > BEZ_CTRL3) return;
  const int32_t* d = r + rec_headlen(r);
  for (int i = 0; i + 2 < rec_datalen(r); i += 3)
    for (int k = 0; k < 3; ++k) {
      b.lo[k] = std::min(b.lo[k], word_float(d[i + k]));
      b.hi[k] = std::max(b.hi[k], word_float(d[i + k]));
    }
}
inline Box box_of(const int32_t* r) {
  Box b;
  grow_box(r, b);
  return b;
}

inline Words row(const float (&pts)[4][3]) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(CONTROL)), 0);
  init_record(w.data(), BEZ_CTRL3, CONTROL);
  for (const auto& p : pts)
    for (float v : p) w.push_back(float_word(v));
  w[W_DATALEN] = 12;
  return w;
}

// Stand-in for the surface fitter: a flat patch over the contour list's box
// at z = 0 and a trim set of one loop, appended to the list's group.
inline int g_fits = 0;
inline int32_t* flat_fit(int32_t* list) {
  ++g_fits;
  const Box b = box_of(list);
  Words s(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(s.data(), NODE, SURFACE);
  for (int i = 0; i < 4; ++i) {
    const float y = b.lo[1] + (b.hi[1] - b.lo[1]) * static_cast<float>(i) / 3.0f;
    float pts[4][3];
    for (int j = 0; j < 4; ++j) {
      pts[j][0] = b.lo[0] + (b.hi[0] - b.lo[0]) * static_cast<float>(j) / 3.0f;
      pts[j][1] = y;
      pts[j][2] = 0.0f;
    }
    const Words r = row(pts);
    s.insert(s.end(), r.begin(), r.end());
    s[W_DATALEN] += static_cast<int32_t>(r.size());
  }
  Words t(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET2)), 0);
  init_record(t.data(), NODE, INTERSET2);
  Words loop(static_cast<std::size_t>(get_header_length_for_subtype(INTER)), 0);
  init_record(loop.data(), POLYG2, INTER);
  for (float v : {0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f}) loop.push_back(float_word(v));
  loop[W_DATALEN] = 8;
  t.insert(t.end(), loop.begin(), loop.end());
  t[W_DATALEN] += static_cast<int32_t>(loop.size());

  const std::ptrdiff_t g = find_parent_record(list, model_buffer) - model_buffer;
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + s.size() + t.size()))
    return nullptr;
  int32_t* face = lastinsert(model_buffer + g, model_buffer, s.data());
  const std::ptrdiff_t f = face - model_buffer;
  if (!lastinsert(model_buffer + g, model_buffer, t.data())) return nullptr;
  return model_buffer + f;
}

// A square glyph outline of side a at x, as line segments.
inline void square(float x, float a) {
  const float p[4][3] = {{x, 0, 0}, {x + a, 0, 0}, {x + a, a, 0}, {x, a, 0}};
  for (int i = 0; i < 4; ++i) contour_add_line(p[i], p[(i + 1) % 4]);
}

// Two glyphs: "O" as two squares (outline and hole), "I" as one.
inline void collect_two_glyphs() {
  ASSERT_EQ(text_shell_begin(2), 1);
  glyph_begin();
  contour_begin();
  square(0, 100);
  square(25, 50);
  glyph_commit(0, U'O');
  glyph_begin();
  contour_begin();
  square(150, 100);
  glyph_commit(1, U'I');
}

}  // namespace text_shell_fixture
