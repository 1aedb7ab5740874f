// Views made in code for the measure tests: a drawing table with views whose
// visible lines are given 2D polylines (sheet and record coordinates equal at
// scale 1), a geometry font whose every printable glyph is one stroke, and
// readers of the work list and of a view's measures.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "drawing2d/sheet/circle_measures.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/drawing_texts.h"
#include "drawing2d/sheet/geometry_font.h"
#include "drawing2d/sheet/measures.h"
#include "drawing2d/tests/font_fixture.h"

namespace measure_fixture {

using Words = std::vector<int32_t>;
using Polyline = std::vector<std::array<float, 2>>;
using Point = std::array<float, 2>;

// A view of the kind whose visible lines are the polylines; its index.
inline int add_view(const std::vector<Polyline>& lines, int32_t kind = 0) {
  Words set = font_fixture::header(NODE, CURVESET);
  for (const Polyline& l : lines) {
    font_fixture::Stroke s(l.begin(), l.end());
    font_fixture::append(set, font_fixture::stroke_record(s));
  }
  Words top = font_fixture::header(NODE, COLLECTION);
  font_fixture::append(top, set);
  const float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(add_drawing(kind, top.data(), nullptr, nullptr, m), 1);
  return drawing_table().current_drawing;
}

inline Point point(const int32_t* rec, int n) {
  float p[2];
  copy_point2d(p, get_point2d(rec, n));
  return {p[0], p[1]};
}

inline std::vector<Point> points(const int32_t* rec) {
  std::vector<Point> out;
  for (int n = 1; n <= get_point2d_count(rec); ++n) out.push_back(point(rec, n));
  return out;
}

inline std::vector<int32_t*> scratch() { return rec_children(measure_scratch()); }

// The text of a TEXT record (long ones too).
inline std::string text_of(const int32_t* r) {
  const auto* bytes = reinterpret_cast<const char*>(r + 6);
  return std::string(bytes, strnlen(bytes, static_cast<std::size_t>(rec_headlen(r) - 6) * 4));
}

// The texts of the list's text groups, once per group.
inline std::vector<std::string> group_texts(int32_t* list) {
  std::vector<std::string> out;
  bool open = false;
  rec_for_each_child(list, [&](const int32_t* r) {
    if (rec_subtype(r) != TEXT) return true;
    if (!open) out.push_back(text_of(r));
    open = !open;
    return true;
  });
  return out;
}

// The DRAWING list of the view's measures.
inline int32_t* measure_list(int view) {
  int32_t* m = drawing_table().entries[static_cast<std::size_t>(view)].measures();
  return m ? m + rec_headlen(m) : nullptr;
}

inline void set_scale(double scale) {
  if (scale > 1.0) {
    set_scale_type(0);
    set_scale_enlarge_index(static_cast<int>(scale) - 2);
  } else if (scale < 1.0) {
    set_scale_type(2);
    set_scale_reduce_index(static_cast<int>(1.0 / scale + 0.5) - 2);
  } else {
    set_scale_type(1);
  }
  compute_drawing_scale();
}

class MeasureTest : public FileTest {
 protected:
  MeasureTest() : FileTest("measures_test", {276, 313, 3301, 7401}) {}
  void SetUp() override {
    FileTest::SetUp();
    drawing2d_values_reset();
    drawing_table_reset();
    measures_reset();
    circle_measures_reset();
    // Every printable code a stroke 10 units wide and 21 high.
    font_fixture::Glyphs g;
    for (int c = 33; c < 256; ++c) g[c] = {{{0, 0}, {10, 21}}};
    const Words font = font_fixture::make_font(g, 256);
    const auto p = dir_ / "font";
    put_bytes(p, font.data(), font.size() * 4);
    ASSERT_EQ(load_geometry_font_file(p), 1);
  }
  void TearDown() override {
    measures_reset();
    circle_measures_reset();
    drawing_texts_reset();
    geometry_font_reset();
    drawing_table_reset();
    drawing2d_values_reset();
    FileTest::TearDown();
  }
};

}  // namespace measure_fixture
