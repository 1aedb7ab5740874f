// Sections, section sets and message counting for the sweep tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "curves/curves_init.h"
#include "curves/sweep_context.h"
#include "curves/tests/curve_test_util.h"

namespace sweep_fixture {

// The curve services through the core hooks (boxes of Bezier-form sections).
class Sweeps : public testing::Test {
 protected:
  void SetUp() override {
    curves_init();
    sweep_context_reset();
    boxes = 0;
    ShellServices s = shell_services_headless();
    s.msg_box_warn = box;
    s.msg_box_ok = box;
    shell_services_install(s);
  }
  void TearDown() override {
    shell_services_reset();
    sweep_context_reset();
    core_hooks_reset();
    bezier_basis_tables_reset();
  }
  static inline int boxes = 0;
  static int box(const char*) { return ++boxes, 1; }
};

// A straight segment from a to b with its handles at the thirds (D floats a
// point).
template <int D>
void straight(std::vector<float>& xs, const std::array<float, D>& a, const std::array<float, D>& b) {
  for (int k = 0; k <= 3; ++k)
    for (int i = 0; i < D; ++i) xs.push_back(a[i] + (b[i] - a[i]) * k / 3.0f);
}

// A BEZ_CURV2 section of the given joint and scale value.
inline Words section(const std::vector<float>& xy, int joint = 0, float scale = 1) {
  Words w = point_list(BEZ_CURV2, SECTION, 12, xy);
  set_subrecord_float6(w.data(), scale);
  set_subrecord_word7(w.data(), joint);
  return w;
}

// The closed square of side 2 about the origin, four straight segments.
inline Words square_section() {
  std::vector<float> xy;
  straight<2>(xy, {-1, -1}, {1, -1});
  straight<2>(xy, {1, -1}, {1, 1});
  straight<2>(xy, {1, 1}, {-1, 1});
  straight<2>(xy, {-1, 1}, {-1, -1});
  return section(xy);
}

// A circle of radius r about (cx, cy) in four Bezier quarters.
inline Words circle_section(float r, float cx = 0, float cy = 0) {
  return section(bezier_circle_xy(r, cx, cy));
}

inline Words section_set(const std::vector<Words>& sections) {
  Words set = node_list(SECTIONSET, 99, sections);
  set[6] = 1;
  return set;
}

// Point k (1-based) of child `row` (1-based) of a NODE list.
inline std::array<float, 3> grid_point(const Words& surface, int row, int k) {
  Words copy = surface;
  const std::vector<int32_t*> rows = child_records(copy.data());
  const int32_t* r = rows.at(static_cast<std::size_t>(row - 1));
  std::array<float, 3> p{};
  for (int i = 0; i < 3; ++i) p[static_cast<std::size_t>(i)] = word_float(r[r[W_HEADLEN] + 3 * (k - 1) + i]);
  return p;
}

inline int child_count(const Words& list) {
  Words copy = list;
  return static_cast<int>(child_records(copy.data()).size());
}

}  // namespace sweep_fixture
