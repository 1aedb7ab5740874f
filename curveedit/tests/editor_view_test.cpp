#include "curveedit/editor_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "curveedit/tests/ce_fixture.h"

namespace curveedit_editor_view_test {

namespace {

using EditorView_ = CurveEditorTest;

void expect_near(const ModelPoint& a, const ModelPoint& b, float tol = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)], tol) << i;
}

ModelPoint moved(const CeMatrix& m, ModelPoint p) {
  transform_point(m, p);
  return p;
}

// A view whose screen right and up are r and u (orthonormal), one unit per
// pixel, window y downwards.
void set_view_axes(int v, const ModelPoint& r, const ModelPoint& u) {
  const ModelPoint n = normalised_cross(r, u);
  const float to_model[12] = {r[0], -u[0], 0, 0, r[1], -u[1], 0, 0, r[2], -u[2], 0, 0};
  const float to_screen[12] = {r[0], r[1], r[2], 0, -u[0], -u[1], -u[2], 0, n[0], n[1], n[2], 0};
  ASSERT_EQ(curveedit_set_view(v, to_model, to_screen, 0, 0, 100, 100), 1);
}

TEST_F(EditorView_, ModelToPixelRoundsHalfAwayFromTheLeftEdgeByTruncation) {
  open_top_view();
  struct Case {
    float x;
    int pixel;
  };
  for (const Case& c : {Case{-0.4f, 0}, Case{-0.6f, 0}, Case{2.5f, 3}, Case{2.4f, 2}, Case{-1.6f, -1}}) {
    BandPixel p{99, 99};
    model_to_pixel(0, {c.x, 100.0f, 0.0f}, &p);
    EXPECT_EQ(p.x, c.pixel) << c.x;
    EXPECT_EQ(p.y, 0) << c.x;
  }
  // Far outside the int range: bounded, no overflow.
  BandPixel far{};
  model_to_pixel(0, {1e30f, 0, 0}, &far);
  EXPECT_EQ(far.x, INT32_MAX);
  BandPixel untouched{5, 5};
  model_to_pixel(1, {0, 0, 0}, &untouched);
  EXPECT_EQ(untouched, (BandPixel{5, 5}));
  ModelPoint m{};
  pixel_to_model(0, {10, 30}, &m);
  EXPECT_EQ(m, (ModelPoint{10, 70, 0}));
  EXPECT_EQ(pixel_length(0), 1.0f);
  float x = 0, y = 0;
  model_to_screen_xy(0, {2.5f, 99.5f, 7.0f}, &x, &y);
  EXPECT_EQ(x, 2.5f);
  EXPECT_EQ(y, 0.5f);
}

TEST_F(EditorView_, ViewAtPixelIsStrictlyInside) {
  const EditorWindow w = &window_;
  const EditorWindow windows[4] = {w, w, w, w};
  curveedit_open(4, windows, 1, 1, 1, 10, 0, 0);
  const float m[12] = {};
  for (int v = 0; v < 4; ++v)
    curveedit_set_view(v, m, m, (v % 2) * 100, (v / 2) * 100, (v % 2) * 100 + 100, (v / 2) * 100 + 100);
  EXPECT_EQ(view_at_pixel(w, 100, 50), 0);  // the left edge of view 1
  EXPECT_EQ(view_at_pixel(w, 101, 50), 1);
  EXPECT_EQ(view_at_pixel(w, 150, 150), 3);
  EXPECT_EQ(view_at_pixel(nullptr, 150, 150), 0);
}

TEST_F(EditorView_, AnglesAndTheirWrapping) {
  EXPECT_FLOAT_EQ(angle_of(0, -1), 4.712389f);
  EXPECT_FLOAT_EQ(angle_of(-1, 0), 3.1415927f);
  EXPECT_EQ(angle_of(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(angle_of(0, 1), 1.5707964f);
  EXPECT_FLOAT_EQ(angle_of(1, 1), 0.78539819f);
  EXPECT_FLOAT_EQ(angle_of(-1, -1), 3.1415927f + 0.78539819f);
  EXPECT_EQ(safe_atan2(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(safe_atan2(1, 0), 1.5707964f);

  EXPECT_FLOAT_EQ(wrap_angle(-1), 5.2831854f);
  EXPECT_FLOAT_EQ(wrap_angle(13), 6.7168146f);
  EXPECT_EQ(wrap_angle(3), 3.0f);
  EXPECT_EQ(wrap_angle(12.5663708f), 12.5663708f);
  const float big = wrap_angle(1e30f);
  EXPECT_GE(big, 0.0f);
  EXPECT_LE(big, 12.5663708f);
  EXPECT_EQ(wrap_angle(std::nanf("")), 0.0f);
  EXPECT_EQ(wrap_angle(INFINITY), 0.0f);
  EXPECT_EQ(wrap_angle(-INFINITY), 0.0f);
}

TEST_F(EditorView_, ShadesDarkenLightenOrSplit) {
  struct Case {
    uint32_t colour;
    int n;
    uint32_t shaded;
  };
  const Case cases[] = {
      {0x808080, 50, 0x4E4E4E},  // grey 128 -> 78
      {0xFFFFFF, 50, 0xCDCDCD},  // white -> 205
      {0x000000, 50, 0x323232},  // black -> 50
      {0x00FF20, 50, 0x32CD52},  // mixed: high channels down, low ones up
  };
  for (const Case& c : cases) {
    float r = 0, g = 0, b = 0;
    EXPECT_EQ(shade_colour(c.colour, c.n, &r, &g, &b), c.shaded) << std::hex << c.colour;
    EXPECT_FLOAT_EQ(r, static_cast<float>(c.shaded & 0xFF) / 255.9f);
  }
  EXPECT_EQ(shade_colour(0x808080, 80, nullptr, nullptr, nullptr), 0x303030u);
}

TEST_F(EditorView_, PixelGeometry) {
  BandPixel out{};
  EXPECT_EQ(segment_foot({0, 0}, {10, 0}, {4, 7}, &out), 1);
  EXPECT_EQ(out, (BandPixel{4, 0}));
  EXPECT_EQ(segment_foot({0, 0}, {10, 0}, {14, 7}, &out), 0);
  EXPECT_EQ(out, (BandPixel{14, 0}));
  EXPECT_EQ(segment_foot({3, 3}, {3, 3}, {14, 7}, &out), 0);
  EXPECT_EQ(segment_foot_parameter({0, 0}, {10, 0}, {5, 1}, nullptr), 0.5f);
  EXPECT_EQ(segment_foot_parameter({1, 1}, {1, 1}, {5, 1}, nullptr), 0.0f);
  EXPECT_EQ(pixel_line_intersection({0, 0}, {10, 10}, {0, 10}, {10, 0}, &out), 1);
  EXPECT_EQ(out, (BandPixel{5, 5}));
  EXPECT_EQ(pixel_line_intersection({0, 0}, {10, 0}, {0, 1}, {10, 1}, &out), -1);
  EXPECT_EQ(pixel_line_intersection({0, 0}, {1, 1}, {0, 10}, {10, 0}, &out), 0);
  ModelPoint m{0, 0, 9};
  EXPECT_EQ(line_intersection_2d({0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, &m), 1);
  EXPECT_EQ(m, (ModelPoint{1, 0, 9}));
  EXPECT_EQ(pixel_distance({0, 0}, {3, 4}), 5);
  EXPECT_EQ(pixel_distance({0, 0}, {1, 1}), 1);
  EXPECT_EQ(pixel_distance({INT32_MIN, 0}, {INT32_MAX, 0}), 2147483647);
  EXPECT_EQ(model_distance({1, 2, 3}, {1, 2, 5}), 2.0f);
  EXPECT_EQ(normalised_cross({2, 0, 0}, {0, 3, 0}), (ModelPoint{0, 0, 1}));
  EXPECT_EQ(normalised_cross({2, 0, 0}, {4, 0, 0}), (ModelPoint{0, 0, 0}));
  int a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  swap_blocks(a, b, sizeof a);
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(b[2], 3);
}

TEST_F(EditorView_, PreviousPointSkipsRunCopies) {
  EditorCurve c;
  c.type = 1;
  c.points = {{0, 0, 0, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 2}, {1, 0, 0, 0}, {2, 0, 0, 1}};
  EXPECT_EQ(previous_point_index(c, 1), 0);
  EXPECT_EQ(previous_point_index(c, 5), 3);
  EXPECT_EQ(previous_point_index(c, 3), 0);
  EXPECT_EQ(previous_point_index(c, 4), 3);
}

TEST_F(EditorView_, MatricesAppendAndTurnAsTheirCodesSay) {
  CeMatrix m;
  matrix_identity(m);
  matrix_translate(m, 1, 0, 0);
  matrix_scale(m, 3, 2, 1);
  expect_near(moved(m, {1, 1, 1}), {6, 2, 1});  // translated first, then scaled
  const float q = 1.5707964f;
  struct Turn {
    int code;
    ModelPoint from, to;
  };
  for (const Turn& t : {Turn{3, {1, 0, 0}, {0, -1, 0}}, Turn{2, {0, 0, 1}, {-1, 0, 0}},
                        Turn{1, {0, 1, 0}, {0, 0, -1}}, Turn{6, {1, 0, 0}, {0, -1, 0}},
                        Turn{4, {0, 1, 0}, {0, 0, -1}}}) {
    matrix_identity(m);
    matrix_rotate(m, q, t.code);
    expect_near(moved(m, t.from), t.to);
  }
  CeMatrix a, b;
  matrix_identity(a);
  matrix_rotate(a, 0.3f, 3);
  matrix_identity(b);
  matrix_translate(b, 1, 2, 3);
  matrix_multiply(a, b);
  expect_near(moved(a, {1, 0, 0}), {std::cos(0.3f) + 1, -std::sin(0.3f) + 2, 3});
  float v[4] = {1, 0, 0, 0};  // a direction is not translated
  vector_times_matrix(v, a);
  EXPECT_NEAR(v[0], std::cos(0.3f), 1e-6);
  EXPECT_EQ(v[3], 0.0f);
  const float d1[4] = {1, 2, 3, 4}, d2[4] = {1, 1, 1, 1};
  EXPECT_EQ(dot4(d1, d2), 10.0f);
}

TEST_F(EditorView_, DirectionToZAndTurnsAboutAnAxis) {
  open_top_view();
  for (const ModelPoint& r : {ModelPoint{1, 0, 0}, ModelPoint{0, 1, 0}, ModelPoint{1, 2, 3},
                              ModelPoint{-2, 0.5f, -1}, ModelPoint{0, 0, -1}}) {
    CeMatrix p, q;
    const ModelPoint a{1, 1, 1};
    const ModelPoint d{a[0] + r[0], a[1] + r[1], a[2] + r[2]};
    direction_to_z(p, &q, &a, &d);
    const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    expect_near(moved(p, r), {0, 0, len});
    expect_near(moved(q, moved(p, {0.3f, -2, 5})), {0.3f, -2, 5});
  }
  // A quarter turn about the axis through (1, 1, 0) along +z, counter-clockwise.
  CeMatrix m;
  matrix_identity(m);
  const ModelPoint a{1, 1, 0}, d{1, 1, 1};
  matrix_rotate_about(m, 1.5707964f, &a, &d);
  expect_near(moved(m, {2, 1, 5}), {1, 2, 5});
  // Without points: about the origin along view 0's normal (+z here).
  matrix_identity(m);
  matrix_rotate_about(m, 3.1415927f, nullptr, nullptr);
  expect_near(moved(m, {2, 1, 5}), {-2, -1, 5});
}

TEST_F(EditorView_, ViewFrameTakesScreenRightToXAndUpToY) {
  const EditorWindow w = &window_;
  curveedit_open(1, &w, 1, 1, 1, 10, 0, 0);
  const float c = std::cos(0.4f), s = std::sin(0.4f);
  const ModelPoint frames[][2] = {
      {{1, 0, 0}, {0, 1, 0}},     // top
      {{1, 0, 0}, {0, 0, 1}},     // front
      {{0, 1, 0}, {0, 0, 1}},     // side
      {{c, s, 0}, {0, 0, 1}},     // turned
      {{c, 0, -s}, {0.6f * s, 0.8f, 0.6f * c}},  // rolled and tilted
  };
  for (const auto& f : frames) {
    // Orthonormal up from the given one.
    const ModelPoint r = f[0];
    ModelPoint u = f[1];
    const float d = r[0] * u[0] + r[1] * u[1] + r[2] * u[2];
    for (int i = 0; i < 3; ++i) u[static_cast<std::size_t>(i)] -= d * r[static_cast<std::size_t>(i)];
    const float ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (float& x : u) x /= ul;
    set_view_axes(0, r, u);
    CeMatrix frame, back;
    view_frame(0, frame, &back);
    expect_near(moved(frame, r), {1, 0, 0});
    expect_near(moved(frame, u), {0, 1, 0});
    expect_near(moved(back, moved(frame, {1, -2, 3})), {1, -2, 3});
  }
}

TEST_F(EditorView_, ScaleAboutAPointAlongTheScreen) {
  open_top_view();
  CeMatrix m;
  matrix_identity(m);
  const ModelPoint at{1, 1, 1};
  const ModelPoint e{1, 1, 2};
  matrix_scale_about(m, 2, 3, 4, &at, &e);
  expect_near(moved(m, {2, 2, 2}), {3, 4, 5});
}

}  // namespace

}  // namespace curveedit_editor_view_test
