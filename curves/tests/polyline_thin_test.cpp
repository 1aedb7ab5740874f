#include "curves/polyline_thin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/shell.h"
#include "curves/tests/curve_test_util.h"

namespace curves_polyline_thin_test {

namespace {

Words thinned(const std::vector<float>& xs, int dim, double tol, double maxlen, int mode) {
  const Words src = curve_record(dim == 2 ? POLYL2 : POLYL3, xs);
  Words dst(src.size(), 0);
  if (dim == 2) {
    thin_polyline_2d(src.data(), tol, maxlen, mode, dst.data());
  } else {
    thin_polyline_3d(src.data(), tol, maxlen, mode, dst.data());
  }
  return dst;
}

// The thinning steps with the exact chord test at every candidate.
std::vector<float> reference_thin(const std::vector<float>& xs, int dim, double tol, double maxlen,
                                  int mode) {
  const Words in = thinned(xs, dim, 0, 0, 1);  // the chain less its repeated points
  const int n = chain_point_count(in.data(), dim);
  if (n <= 4) return coords_of(in, dim);
  const double h = tol / 2;
  const double limit = static_cast<float>(h * h);
  std::vector<int> kept = {1};
  int last = 1, m = 2;
  auto d2 = [&](int a, int b) {
    const auto p = point_of(in, a, dim), q = point_of(in, b, dim);
    double s = 0;
    for (int k = 0; k < dim; ++k) s += (double{p[k]} - q[k]) * (double{p[k]} - q[k]);
    return s;
  };
  while (m <= n) {
    if (h > 0) {
      const int k = dim == 2 ? chord_deviation_2d(in.data(), last, m, limit, mode == 0 ? 0 : 2)
                             : chord_deviation_3d(in.data(), last, m, limit, mode == 0 ? 0 : 2);
      if (k) {
        kept.push_back(k);
        last = k, m = k + 1;
        continue;
      }
    }
    if (maxlen > 0 && d2(last, m) > maxlen * maxlen) {
      kept.push_back(m);
      last = m++;
      continue;
    }
    ++m;
  }
  if (last != n) kept.push_back(n);
  std::vector<float> out;
  for (int k : kept) {
    const auto p = point_of(in, k, dim);
    out.insert(out.end(), p.begin(), p.begin() + dim);
  }
  return out;
}

class Thinning : public testing::Test {
 protected:
  void TearDown() override {
    thin_settings_reset();
    shell_services_reset();
  }
};

TEST_F(Thinning, KeepsTheShapeWithinTheTolerance) {
  const std::vector<float> five_2d = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
  const std::vector<float> five_3d = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  const std::vector<float> zigzag4 = {0, 0, 1, 5, 2, 0, 3, 5};
  const std::vector<float> close3 = {0, 0, 4e-7f, 0, 8e-7f, 0, 5, 0, 5, 5};
  // A bump at point 4: mode 0 tests only middle points and so keeps (1, 0).
  const std::vector<float> bump = {0, 0, 1, 0, 2, 0, 3, 2, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0};
  const std::vector<float> long_line = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
  struct Case {
    const char* what;
    std::vector<float> xs;
    int dim;
    double tol, maxlen;
    int mode;
    std::vector<float> want;
  } cases[] = {
      {"collinear 2D", five_2d, 2, 0.1, 0, 1, {0, 0, 4, 0}},
      {"collinear 3D", five_3d, 3, 0.1, 0, 1, {0, 0, 0, 4, 4, 4}},
      {"four points copied", zigzag4, 2, 100, 0, 1, zigzag4},
      {"both tolerances off", five_2d, 2, 0, -1, 1, five_2d},
      {"close points: first and third stay", close3, 2, 0, 0, 1, {0, 0, 8e-7f, 0, 5, 0, 5, 5}},
      {"mode 0 keeps middle points", bump, 2, 1, 0, 0, {0, 0, 1, 0, 2, 0, 3, 2, 4, 0, 8, 0}},
      {"mode 1 keeps the farthest", bump, 2, 1, 0, 1, {0, 0, 2, 0, 3, 2, 4, 0, 8, 0}},
      {"length limit", long_line, 2, 0.1, 2.5, 1, {0, 0, 3, 0, 5, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(coords_of(thinned(c.xs, c.dim, c.tol, c.maxlen, c.mode), c.dim), c.want) << c.what;
}

TEST_F(Thinning, CornerRuleKeepsTheCornerOfAnL) {
  const std::vector<float> l = {0, 0, 1, 0, 2, 0, 3, 0, 3, 1, 3, 2, 3, 3};
  const std::vector<float> ends = {0, 0, 3, 3};
  const std::vector<float> corner = {0, 0, 3, 0, 3, 3};
  EXPECT_EQ(coords_of(thinned(l, 2, 100, 0, 1), 2), ends);
  thin_settings().thin_keep_corners = 1;
  EXPECT_EQ(coords_of(thinned(l, 2, 100, 0, 1), 2), corner);
  EXPECT_EQ(coords_of(thinned(l, 2, 1e6, 0, 0), 2), corner);
}

TEST_F(Thinning, ChordDeviationMeasuresAgainstTheWholeLine) {
  // a: point 2 lies beyond the chord's end on its line, point 3 is 1 off it.
  // b: points 2 and 3 are 1 and 3 off the chord 1-4.
  const Words a = curve_record(POLYL2, {0, 0, 5, 0, 1, 1, 2, 0});
  const Words b = curve_record(POLYL2, {0, 0, 1, 1, 2, 3, 3, 0});
  struct Case {
    const Words* c;
    int from, to;
    double limit;
    int mode, want;
  } cases[] = {
      {&a, 1, 4, 0.25, 1, 3}, {&a, 1, 4, 0.25, 2, 3}, {&a, 1, 4, 1.0, 2, 0},
      {&a, 1, 3, 0.25, 0, 2}, {&a, 2, 3, 0.0, 2, 0},  {&b, 1, 4, 0.25, 1, 2},
      {&b, 1, 4, 0.25, 2, 3}, {&b, 1, 4, 0.25, 0, 2}, {&b, 1, 4, 9.0, 2, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(chord_deviation_2d(k.c->data(), k.from, k.to, k.limit, k.mode), k.want)
        << k.from << "-" << k.to << " mode " << k.mode;
  const Words b3 = curve_record(POLYL3, {0, 0, 0, 1, 0, 1, 2, 0, 3, 3, 0, 0});
  EXPECT_EQ(chord_deviation_3d(b3.data(), 1, 4, 0.25, 1), 2);
  EXPECT_EQ(chord_deviation_3d(b3.data(), 1, 4, 0.25, 2), 3);
}

TEST_F(Thinning, FilteredThinningEqualsTheExactTest) {
  std::mt19937 rng(7);
  std::normal_distribution<float> step(0.0f, 0.05f);
  for (int dim : {2, 3}) {
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<float> xs;
      float p[3] = {0, 0, 0}, v[3] = {0.01f, 0.003f, 0.002f};
      for (int i = 0; i < 3000; ++i) {
        for (int k = 0; k < 3; ++k) {
          v[k] += step(rng) * 0.02f;
          p[k] += v[k] + step(rng) * 0.01f * static_cast<float>(trial);
        }
        xs.insert(xs.end(), p, p + dim);
      }
      for (double tol : {0.001, 0.01, 0.2})
        for (int mode : {0, 1})
          for (double maxlen : {0.0, 0.5})
            EXPECT_EQ(coords_of(thinned(xs, dim, tol, maxlen, mode), dim),
                      reference_thin(xs, dim, tol, maxlen, mode))
                << "dim " << dim << " trial " << trial << " tol " << tol << " mode " << mode
                << " maxlen " << maxlen;
    }
  }
}

TEST_F(Thinning, GradedThinningKeepsClampedEnds) {
  const Words src =
      curve_record(POLYL2, {0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 4, 0, 4, 0});
  Words dst(src.size(), 0);
  thin_polyline_graded(src.data(), 0.1f, 1e6f, 2, dst.data());
  EXPECT_EQ(coords_of(dst, 2), (std::vector<float>{0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 4, 0}));
  // Segments grow at most by the growth factor before a point is kept.
  const Words line = curve_record(POLYL2, {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0});
  Words out(line.size(), 0);
  thin_polyline_graded(line.data(), 0.1f, 3, 1e6f, out.data());
  EXPECT_EQ(coords_of(out, 2), (std::vector<float>{0, 0, 4, 0, 8, 0}));
  // One point stays one point.
  const Words one = curve_record(POLYL2, {2, 3});
  Words single(one.size(), 0);
  thin_polyline_graded(one.data(), 0.1f, 3, 2, single.data());
  EXPECT_EQ(coords_of(single, 2), (std::vector<float>{2, 3}));
}

struct Prompt {
  static inline int answer = 1;
  static inline std::vector<int> asked;
  static inline int boxes = 0;
  static int run(std::vector<QueryField>& fields, bool) {
    for (const QueryField& f : fields) asked.push_back(f.msg);
    return answer;
  }
  static int box(const char*) { return ++boxes, 1; }
  static void install(int a) {
    answer = a;
    asked.clear();
    boxes = 0;
    ShellServices s = shell_services_headless();
    s.run_query = run;
    s.msg_box_warn = box;
    s.msg_box_ok = box;
    shell_services_install(s);
  }
};

TEST_F(Thinning, ThinningOperationAsksForTheTolerance) {
  const Words poly = curve_record(POLYL2, {0, 0, 1, 0.01f, 2, 0, 3, 0.01f, 4, 0, 4, 4});
  const std::vector<float> thin = {0, 0, 4, 0, 4, 4};
  struct Case {
    int mode, answer;
    float tol;
    int result;
    bool asked;
  } cases[] = {{0, 1, 0, 1, true}, {2, 1, 0.5f, 1, false}, {0, 0, 0, 0, true}};
  for (const Case& c : cases) {
    Prompt::install(c.answer);
    Words dst(poly.size(), 0);
    EXPECT_EQ(thin_curve_record(poly.data(), dst.data(), c.mode, c.tol), c.result);
    EXPECT_EQ(Prompt::asked, c.asked ? std::vector<int>{1285} : std::vector<int>{});
    if (c.result) {
      EXPECT_EQ(coords_of(dst, 2), thin) << "mode " << c.mode;
    } else {
      EXPECT_EQ(dst, Words(poly.size(), 0));
    }
  }
  // A 3D polyline is refused with a message.
  Prompt::install(1);
  const Words p3 = curve_record(POLYL3, {0, 0, 0, 1, 1, 1});
  Words dst(p3.size(), 0);
  EXPECT_EQ(thin_curve_record(p3.data(), dst.data(), 2, 1), 0);
  EXPECT_EQ(Prompt::boxes, 1);
}

TEST_F(Thinning, ThinningOperationMode1IsGraded) {
  Prompt::install(1);
  thin_settings().thin_tolerance = 0.5f;
  const Words poly = curve_record(POLYL2, {0, 0, 1, 0.01f, 2, 0, 3, 0.01f, 4, 0});
  Words dst(poly.size(), 0);
  EXPECT_EQ(thin_curve_record(poly.data(), dst.data(), 1, 0), 1);
  EXPECT_EQ(coords_of(dst, 2), (std::vector<float>{0, 0, 4, 0}));
}

}  // namespace

}  // namespace curves_polyline_thin_test
