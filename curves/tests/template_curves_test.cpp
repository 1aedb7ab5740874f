#include "curves/template_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/shell.h"
#include "curves/akima_curves.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "curves/tests/curve_test_util.h"

namespace curves_template_curves_test {

namespace {

const std::vector<float> kJoints = {0, 0, 0, 1, 1, 0, 3, 1, 1, 4, 3, 1, 6, 2, 0};

Words akima_of(const std::vector<float>& xs) {
  const Words chain = curve_record(POLYL3, xs);
  Words out(chain.size() * 4 + 64, 0);
  akima_bezier_curve_3d(chain.data(), out.data());
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  return out;
}

std::vector<float> scaled(const std::vector<float>& xs, float f) {
  std::vector<float> out = xs;
  for (float& x : out) x *= f;
  return out;
}

void expect_points_near(const Words& a, const Words& b, int dim, float f = 1) {
  ASSERT_EQ(chain_point_count(a.data(), dim), chain_point_count(b.data(), dim));
  for (int k = 1; k <= chain_point_count(a.data(), dim); ++k)
    for (int i = 0; i < dim; ++i)
      EXPECT_NEAR(point_of(a, k, dim)[i], f * point_of(b, k, dim)[i], 1e-4) << k;
}

struct Boxes {
  static inline int count = 0;
  static int box(const char*) { return ++count, 1; }
  Boxes() {
    count = 0;
    ShellServices s = shell_services_headless();
    s.msg_box_warn = box;
    s.msg_box_ok = box;
    shell_services_install(s);
  }
  ~Boxes() { shell_services_reset(); }
};

TEST(TemplateCurves, TemplateReproducedAndScaled) {
  const Words tmpl = akima_of(kJoints);
  for (float f : {1.0f, 2.0f}) {
    Words out(tmpl.size() + 64, 0);
    EXPECT_EQ(bezier_curve_from_template_3d(curve_record(POLYL3, scaled(kJoints, f)).data(),
                                            tmpl.data(), out.data(), 1),
              1);
    expect_points_near(out, tmpl, 3, f);
  }
  // Unscaled handles are copied as they are.
  Words out(tmpl.size() + 64, 0);
  bezier_curve_from_template_3d(curve_record(POLYL3, scaled(kJoints, 2)).data(), tmpl.data(),
                                out.data(), 0);
  for (int k : {2, 3, 6, 19})
    for (int i = 0; i < 3; ++i) {
      const int j = k % 4 == 2 ? k - 1 : k + 1;  // the handle's joint
      EXPECT_NEAR(point_of(out, k, 3)[i] - point_of(out, j, 3)[i],
                  point_of(tmpl, k, 3)[i] - point_of(tmpl, j, 3)[i], 1e-5);
    }
}

TEST(TemplateCurves, TemplateOfTheWrongSizeIsRefused) {
  Boxes boxes;
  const Words tmpl = akima_of(kJoints);
  const std::vector<float> short_chain(kJoints.begin(), kJoints.end() - 3);
  Words out(tmpl.size() + 64, 0);
  EXPECT_EQ(bezier_curve_from_template_3d(curve_record(POLYL3, short_chain).data(), tmpl.data(),
                                          out.data(), 1),
            0);
  EXPECT_EQ(boxes.count, 1);
}

TEST(TemplateCurves, TwoDimensionalTemplateWithZeroChords) {
  // The first template segment has no length: its ratio stays 1.
  const Words tmpl = curve_record(BEZ_CURV2, {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3});
  const Words chain = curve_record(POLYL2, {0, 0, 2, 0, 2, 2});
  Words out(64, 0);
  EXPECT_EQ(bezier_curve_from_template_2d(chain.data(), tmpl.data(), out.data()), 1);
  ASSERT_EQ(chain_point_count(out.data(), 2), 8);
  for (int k = 1; k <= 8; ++k)
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(std::isfinite(point_of(out, k, 2)[i])) << k;
  EXPECT_EQ(point_of(out, 2, 2), (std::array<float, 3>{1, 0, 0}));
}

Words rows_grid(int rows, int cols) {
  return bezier_grid(rows, cols, [](int i, int j) {
    return std::array<float, 3>{float(j - 1), float(i - 1) * 2, float((i * j) % 3)};
  });
}

TEST(TemplateCurves, SurfacesFromGridColumns) {
  Boxes boxes;
  const Words grid = rows_grid(4, 5);
  const Words guide = akima_of({0, 0, 0, 0, 2, 1, 0, 4, 0, 0, 6, 1});
  const Words longer = akima_of({0, 0, 0, 0, 2, 1, 0, 4, 0, 0, 6, 1, 0, 8, 0});
  struct Case {
    const char* what;
    const Words* a;
    const Words* b;
    int result, rows;
  } cases[] = {
      {"no guide", nullptr, nullptr, 1, 5},
      {"one guide", &guide, nullptr, 1, 5},
      {"two guides", &guide, &guide, 1, 5},
      {"unequal guides", &guide, &longer, 0, 0},
  };
  for (const Case& c : cases) {
    Words out(4096, 0);
    EXPECT_EQ(bezier_surface_from_grid_columns(grid.data(), c.a ? c.a->data() : nullptr,
                                               c.b ? c.b->data() : nullptr, 1, out.data()),
              c.result)
        << c.what;
    if (!c.result) continue;
    EXPECT_EQ(out[W_SUBTYPE], SURFACE);
    EXPECT_EQ(grid_row_count(out.data()), c.rows) << c.what;
    EXPECT_EQ(grid_row_length(out.data()), 12) << c.what;
    // Row i runs through column i of the grid.
    for (int r = 1; r <= c.rows; ++r)
      for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(point_of(Words(grid_row(out.data(), r), rec_end(grid_row(out.data(), r))),
                           k == 1 ? 1 : 4 * k - 4, 3),
                  point_of(Words(grid_row(grid.data(), k), rec_end(grid_row(grid.data(), k))), r,
                           3))
            << c.what;
  }
  EXPECT_EQ(boxes.count, 1);
  const Words curve = curve_record(POLYL3, {0, 0, 0});
  Words out(64, 0);
  EXPECT_EQ(bezier_surface_from_grid_columns(curve.data(), nullptr, nullptr, 1, out.data()), 0);
  EXPECT_EQ(boxes.count, 2);
}

TEST(TemplateCurves, SurfacesFromTemplateRows) {
  const Words grid = rows_grid(4, 8);  // b = 2
  const Words tmpl = bezier_grid(3, 12, [](int i, int j) {
    return std::array<float, 3>{float(j), float(i * j % 5), float(i)};
  });
  Words out(8192, 0);
  EXPECT_EQ(bezier_surface_from_template_rows(grid.data(), tmpl.data(), 1, out.data()), 1);
  ASSERT_EQ(grid_row_count(out.data()), 8);
  const int template_row[8] = {1, 1, 2, 2, 2, 2, 3, 3};
  for (int k = 1; k <= 8; ++k) {
    const int32_t* r = grid_row(out.data(), k);
    const int32_t* t = grid_row(tmpl.data(), template_row[k - 1]);
    const Words row(r, rec_end(r)), trow(t, rec_end(t));
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(point_of(row, 2, 3)[i] - point_of(row, 1, 3)[i],
                  point_of(trow, 2, 3)[i] - point_of(trow, 1, 3)[i], 1e-5)
          << "column " << k;
  }
}

}  // namespace

}  // namespace curves_template_curves_test
