#include "util/bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "basis_fixture.h"
#include "util/patchstore.h"
#include "util/poly.h"
#include "util/poly2.h"

namespace util_bezier_test {

namespace {

struct FreeHandle {
  void operator()(UtilHandle* h) const { free_util_handle(h); }
};
using Handle = std::unique_ptr<UtilHandle, FreeHandle>;

std::vector<double> values(const RealArray* v) { return std::vector<double>(v->data, v->data + v->length); }
std::vector<double> entries(const RealArray* m) { return std::vector<double>(m->data, m->data + ra_count(m)); }

struct Vec : AutoRealArray {
  Vec(std::vector<double> v) {
    real_array_set_length(this, v.size());
    for (std::size_t i = 0; i < v.size(); ++i) data[i] = v[i];
  }
};

using BezierTest = BasisTest;

TEST_F(BezierTest, BernsteinMatrices) {
  AutoRealArray m;
  ASSERT_EQ(bernstein_matrix(1, &m), UTIL_OK);
  EXPECT_EQ(entries(&m), (std::vector<double>{1, -1, 0, 1}));
  ASSERT_EQ(bernstein_matrix_inverse(1, &m), UTIL_OK);
  EXPECT_EQ(entries(&m), (std::vector<double>{1, 1, 0, 1}));
  EXPECT_EQ(bernstein_matrix_inverse(18, &m), UTIL_ERR_ARGUMENT);
  EXPECT_EQ(bernstein_matrix(-1, &m), UTIL_ERR_ARGUMENT);
  EXPECT_EQ(bernstein_matrix(40, &m), UTIL_ERR_ARGUMENT);  // coefficients beyond 32 bits
  // Every degree the caches build: B · B⁻¹ = I.
  for (int n : {0, 2, 3, 5, 9, 17}) {
    AutoRealArray b, bi;
    ASSERT_EQ(bernstein_matrix(n, &b), UTIL_OK);
    ASSERT_EQ(bernstein_matrix_inverse(n, &bi), UTIL_OK);
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        double s = 0;
        for (int k = 0; k <= n; ++k) s += ra_at(&b, i, k) * ra_at(&bi, k, j);
        EXPECT_NEAR(s, i == j ? 1 : 0, 1e-9) << n;
      }
  }
  Vec t3({0, 0, 0, 1}), t({0, 1});
  AutoRealArray out;
  ASSERT_EQ(bernstein_to_power(&t3, &out), UTIL_OK);
  EXPECT_EQ(values(&out), (std::vector<double>{0, 0, 0, 1}));
  ASSERT_EQ(power_to_bernstein(&t, &out), UTIL_OK);
  EXPECT_EQ(values(&out), (std::vector<double>{0, 1}));
}

class BezierPatchTest : public BasisTest {
 protected:
  void SetUp() override {
    BasisTest::SetUp();
    ctx.reset(new_spline_context());
    describe_uniform(ctx.get(), 0, 3, 2);
    describe_uniform(ctx.get(), 1, 3, 2);
  }
  Handle ctx;
};

TEST_F(BezierPatchTest, PuttingAdvancesThroughPatches) {
  Handle bz(create_basis_object(ctx.get(), BASIS_BEZIER));
  ControlPointRecord rec{};
  rec.mask = MASK_X;
  rec.format = VALUES_DOUBLE;
  rec.patch_order = 1;
  rec.local_order = 1;
  ASSERT_EQ(begin_patch(bz.get(), &rec), UTIL_OK);
  for (int k = 0; k < 16; ++k) {
    double v[4] = {static_cast<double>(k), 0, 0, 0};
    rec.values = v;
    ASSERT_EQ(put_control_point(bz.get(), &rec), UTIL_OK);
  }
  EXPECT_EQ(rec.pu, 1);
  EXPECT_EQ(rec.pv, 0);
  EXPECT_EQ(rec.i, 0);
  EXPECT_EQ(rec.j, 0);
  PatchStore* s = static_cast<BasisObject*>(bz->data)->patches;
  // Patch (0, 0): point (i, j) at i·4 + j got the value i + 4·j (i fastest).
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(s->values[PATCH_X][i * 4 + j], i + 4 * j);
  // Format 3 moves nothing but still advances.
  double before = s->values[PATCH_X][s->column_stride];
  double v[4] = {99, 0, 0, 0};
  rec.values = v;
  rec.format = 3;
  ASSERT_EQ(put_control_point(bz.get(), &rec), UTIL_OK);
  EXPECT_EQ(s->values[PATCH_X][s->column_stride], before);
  EXPECT_EQ(rec.i, 1);
  // Reading back in floats.
  float f[4] = {};
  ControlPointRecord get{};
  get.mask = MASK_X;
  get.format = VALUES_FLOAT;
  get.values = f;
  get.i = 2;
  get.j = 1;
  ControlPointRecord begin{};
  begin.mask = MASK_X;
  ASSERT_EQ(begin_patch(bz.get(), &begin), UTIL_OK);
  ASSERT_EQ(get_control_point(bz.get(), &get), UTIL_OK);
  EXPECT_EQ(f[0], 2 + 4 * 1);
}

TEST_F(BezierPatchTest, WeightsDivideWhenMasked) {
  Handle bz(create_basis_object(ctx.get(), BASIS_BEZIER));
  ControlPointRecord rec{};
  rec.mask = MASK_X | MASK_W;
  rec.format = VALUES_DOUBLE;
  rec.local_order = 1;
  ASSERT_EQ(begin_patch(bz.get(), &rec), UTIL_OK);
  for (int k = 0; k < 16; ++k) {
    double v[4] = {4, 0, 0, 2};
    rec.values = v;
    ASSERT_EQ(put_control_point(bz.get(), &rec), UTIL_OK);
  }
  ParameterValue point[2] = {{PARAMETER_LOCAL, 0, 1, 0.3}, {PARAMETER_LOCAL, 0, 1, 0.6}};
  double out[4] = {};
  EvaluationRecord both{MASK_X | MASK_W, VALUES_DOUBLE, out};
  ASSERT_EQ(evaluate_surface_point(bz.get(), point, &both), UTIL_OK);
  EXPECT_NEAR(out[0], 2, 1e-15);
  EXPECT_NEAR(out[3], 2, 1e-15);
  EvaluationRecord x_only{MASK_X, VALUES_DOUBLE, out};
  ASSERT_EQ(evaluate_surface_point(bz.get(), point, &x_only), UTIL_OK);
  EXPECT_NEAR(out[0], 4, 1e-15);
  float fout[4] = {};
  EvaluationRecord as_float{MASK_X | MASK_W, VALUES_FLOAT, fout};
  ASSERT_EQ(evaluate_surface_point(bz.get(), point, &as_float), UTIL_OK);
  EXPECT_EQ(fout[0], 2.0f);
}

TEST_F(BezierPatchTest, PowerPatchAndConversionsBothWays) {
  Handle pw(create_basis_object(ctx.get(), BASIS_POWER));
  Handle bz(create_basis_object(ctx.get(), BASIS_BEZIER));
  // Power patch (1, 1): 5 at (0, 0) only evaluates to 5 everywhere; patch
  // (0, 1) random.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-2, 2);
  std::vector<double> coefs(16);
  for (double& c : coefs) c = d(rng);
  for (int pu : {0, 1}) {
    ControlPointRecord rec{};
    rec.mask = MASK_X;
    rec.format = VALUES_DOUBLE;
    rec.pu = pu;
    rec.pv = 1;
    rec.local_order = 2;  // j fastest: the store's own order
    ASSERT_EQ(begin_patch(pw.get(), &rec), UTIL_OK);
    for (int k = 0; k < 16; ++k) {
      double v[4] = {pu == 1 ? (k == 0 ? 5.0 : 0.0) : coefs[static_cast<std::size_t>(k)], 0, 0, 0};
      rec.values = v;
      ASSERT_EQ(put_control_point(pw.get(), &rec), UTIL_OK);
    }
  }
  double out[4];
  EvaluationRecord x{MASK_X, VALUES_DOUBLE, out};
  for (double u : {0.0, 0.4, 1.0}) {
    ParameterValue p[2] = {{PARAMETER_LOCAL, 1, 2, u}, {PARAMETER_LOCAL, 1, 2, 1 - u}};
    ASSERT_EQ(evaluate_surface_point(pw.get(), p, &x), UTIL_OK);
    EXPECT_EQ(out[0], 5);
  }
  // The Bezier net is not complete: extraction converts the power patch.
  UtilHandle* raw = nullptr;
  ASSERT_EQ(extract_patch(bz.get(), MASK_X, 0, 1, &raw), UTIL_OK);
  Handle bezier_patch(raw);
  RealArray m = real_array_matrix_view(coefs.data(), 4, 4);
  for (double u : {0.1, 0.7})
    for (double v : {0.25, 0.9}) {
      ParameterValue p[2] = {{PARAMETER_LOCAL, 0, 1, u}, {PARAMETER_LOCAL, 1, 2, v}};
      ASSERT_EQ(evaluate_surface_point(bezier_patch.get(), p, &x), UTIL_OK);
      EXPECT_NEAR(out[0], poly2_eval(&m, u, v), 1e-12);
    }
  // Nothing can provide a patch that neither store holds in another basis.
  Handle other(new_spline_context());
  describe_uniform(other.get(), 0, 3, 1);
  describe_uniform(other.get(), 1, 3, 1);
  Handle lone(create_basis_object(other.get(), BASIS_BEZIER));
  raw = reinterpret_cast<UtilHandle*>(1);
  EXPECT_EQ(extract_patch(lone.get(), MASK_X, 0, 0, &raw), UTIL_ERR_NOT_EVALUATED);
  EXPECT_EQ(raw, nullptr);

  // Bezier -> power through the power type's extraction, once the Bezier
  // values are in the Bezier store.
  ControlPointRecord rec{};
  rec.mask = MASK_X;
  rec.format = VALUES_DOUBLE;
  rec.pu = 0;
  rec.pv = 1;
  rec.local_order = 2;
  ASSERT_EQ(begin_patch(bz.get(), &rec), UTIL_OK);
  PatchStore* bs = static_cast<PatchStore*>(bezier_patch->data);
  for (int k = 0; k < 16; ++k) {
    double v[4] = {bs->values[PATCH_X][k], 0, 0, 0};
    rec.values = v;
    ASSERT_EQ(put_control_point(bz.get(), &rec), UTIL_OK);
  }
  static_cast<BasisObject*>(pw->data)->flags = 0;
  ASSERT_EQ(extract_patch(pw.get(), MASK_X, 0, 1, &raw), UTIL_OK);
  Handle back(raw);
  PatchStore* ps = static_cast<PatchStore*>(back->data);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(ps->values[PATCH_X][k], coefs[static_cast<std::size_t>(k)], 1e-12);
  // A complete net is copied as it is.
  int one = 1;
  ASSERT_EQ(set_spline_property(bz.get(), SPLINE_NET_COMPLETE, &one), UTIL_OK);
  ASSERT_EQ(extract_patch(bz.get(), MASK_X, 0, 1, &raw), UTIL_OK);
  Handle copy(raw);
  int same = -1;
  ASSERT_EQ(same_patch_values(copy.get(), bezier_patch.get(), &same), UTIL_OK);
  EXPECT_EQ(same, 1);
  static_cast<PatchStore*>(copy->data)->values[PATCH_X][5] += 1e-14;
  ASSERT_EQ(same_patch_values(copy.get(), bezier_patch.get(), &same), UTIL_OK);
  EXPECT_EQ(same, 0);
  ASSERT_EQ(similar_patch_values(copy.get(), bezier_patch.get(), 1e-12, &same), UTIL_OK);
  EXPECT_EQ(same, 1);
  EXPECT_EQ(same_patch_values(copy.get(), copy.get(), &same), UTIL_ERR_ARGUMENT);
  EXPECT_EQ(same_patch_values(copy.get(), bz.get(), &same), UTIL_OK);
  EXPECT_EQ(same, 0);  // one patch against four
}

TEST_F(BezierPatchTest, SubPatchOverRange) {
  Handle pw(create_basis_object(ctx.get(), BASIS_POWER));
  int one = 1;
  ASSERT_EQ(set_spline_property(pw.get(), SPLINE_NET_COMPLETE, &one), UTIL_OK);
  ControlPointRecord rec{};
  rec.mask = MASK_X;
  rec.format = VALUES_DOUBLE;
  rec.local_order = 2;
  ASSERT_EQ(begin_patch(pw.get(), &rec), UTIL_OK);
  std::vector<double> coefs(16);
  for (int k = 0; k < 16; ++k) {
    coefs[static_cast<std::size_t>(k)] = 0.1 * k - 0.7;
    double v[4] = {coefs[static_cast<std::size_t>(k)], 0, 0, 0};
    rec.values = v;
    ASSERT_EQ(put_control_point(pw.get(), &rec), UTIL_OK);
  }
  UtilHandle* raw = nullptr;
  ASSERT_EQ(extract_patch(pw.get(), MASK_X, 0, 0, &raw), UTIL_OK);
  Handle patch(raw);
  RealArray m = real_array_matrix_view(coefs.data(), 4, 4);
  AutoRealArray x;
  RealArray* results[4] = {&x, nullptr, nullptr, nullptr};
  int count = 0;
  const ParameterValue start[2] = {{PARAMETER_LOCAL, 0, 1, 0.2}, {PARAMETER_LOCAL, 0, 1, 0.5}};
  const ParameterValue end[2] = {{PARAMETER_LOCAL, 0, 1, 0.6}, {PARAMETER_LOCAL, 0, 1, 0.9}};
  ASSERT_EQ(sub_patch_over_range(patch.get(), MASK_X, start, end, results, &count), UTIL_OK);
  EXPECT_NEAR(poly2_eval(&x, 0.5, 0.5), poly2_eval(&m, 0.4, 0.7), 1e-14);
  // A rectangle degenerate in direction 0: a curve in the other parameter.
  const ParameterValue line_end[2] = {{PARAMETER_LOCAL, 0, 1, 0.2}, {PARAMETER_LOCAL, 0, 1, 0.9}};
  ASSERT_EQ(sub_patch_over_range(patch.get(), MASK_X, start, line_end, results, &count), UTIL_OK);
  EXPECT_EQ(count, 4);
  EXPECT_NEAR(poly_eval(&x, 0.5), poly2_eval(&m, 0.2, 0.7), 1e-14);
  const ParameterValue global_end[2] = {{PARAMETER_GLOBAL, 0, 0, 0.6}, {PARAMETER_GLOBAL, 0, 0, 0.9}};
  EXPECT_EQ(sub_patch_over_range(patch.get(), MASK_X, start, global_end, results, &count), UTIL_ERR_ARGUMENT);
}

TEST_F(BezierPatchTest, SimilarValuesCompareNegativeNumbers) {
  Handle bz(create_basis_object(ctx.get(), BASIS_BEZIER));
  UtilHandle *a = nullptr, *b = nullptr;
  ASSERT_EQ(extract_patch(bz.get(), MASK_X, 0, 0, &a), UTIL_ERR_NOT_EVALUATED);
  int one = 1;
  ASSERT_EQ(set_spline_property(bz.get(), SPLINE_NET_COMPLETE, &one), UTIL_OK);
  ControlPointRecord rec{};
  rec.mask = MASK_X;
  ASSERT_EQ(begin_patch(bz.get(), &rec), UTIL_OK);
  ASSERT_EQ(extract_patch(bz.get(), MASK_X, 0, 0, &a), UTIL_OK);
  ASSERT_EQ(extract_patch(bz.get(), MASK_X, 0, 0, &b), UTIL_OK);
  Handle ha(a), hb(b);
  static_cast<PatchStore*>(a->data)->values[PATCH_X][0] = -5;
  static_cast<PatchStore*>(b->data)->values[PATCH_X][0] = -100;
  int similar = -1;
  ASSERT_EQ(similar_patch_values(a, b, 0.01, &similar), UTIL_OK);
  EXPECT_EQ(similar, 0);
}

TEST(BezierSplit, Curves) {
  struct Case {
    std::vector<double> source, first, second;
  };
  for (const Case& c : {Case{{0, 1}, {0, 0.5}, {0.5, 1}}, Case{{0, 0, 1}, {0, 0, 0.25}, {0.25, 0.5, 1}},
                        Case{{3}, {3}, {3}}}) {
    Vec src(c.source);
    AutoRealArray a, b;
    ASSERT_EQ(split_bezier_curve_half(&src, &a, &b), UTIL_OK);
    EXPECT_EQ(values(&a), c.first);
    EXPECT_EQ(values(&b), c.second);
    EXPECT_EQ(values(&src), c.source);
  }
}

// Bernstein evaluation of a (du+1) x (dv+1) patch.
double bezier_eval(const RealArray* m, double u, double v) {
  const std::size_t r = ra_rows(m), c = ra_cols(m);
  auto b = [](std::size_t n, std::size_t k, double t) {
    double binom = 1;
    for (std::size_t i = 1; i <= k; ++i) binom = binom * static_cast<double>(n - k + i) / static_cast<double>(i);
    return binom * std::pow(t, static_cast<double>(k)) * std::pow(1 - t, static_cast<double>(n - k));
  };
  double s = 0;
  for (std::size_t i = 0; i < r; ++i)
    for (std::size_t j = 0; j < c; ++j) s += ra_at(m, i, j) * b(r - 1, i, u) * b(c - 1, j, v);
  return s;
}

TEST(BezierSplit, PatchesInBothDirections) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-1, 1);
  AutoRealArray src;
  real_array_set_shape(&src, 4, 3);
  for (std::size_t k = 0; k < 12; ++k) src.data[k] = d(rng);
  for (int direction : {0, 1})
    for (double t : {0.5, 0.3}) {
      AutoRealArray first, second;
      ASSERT_EQ(split_bezier_patch_matrix(&src, &first, &second, direction, t), UTIL_OK);
      EXPECT_EQ(ra_rows(&first), 4u);
      EXPECT_EQ(ra_cols(&second), 3u);
      for (double s : {0.0, 0.4, 1.0})
        for (double w : {0.2, 0.9}) {
          if (direction == 0) {
            EXPECT_NEAR(bezier_eval(&first, s, w), bezier_eval(&src, t * s, w), 1e-14);
            EXPECT_NEAR(bezier_eval(&second, s, w), bezier_eval(&src, t + (1 - t) * s, w), 1e-14);
          } else {
            EXPECT_NEAR(bezier_eval(&first, w, s), bezier_eval(&src, w, t * s), 1e-14);
            EXPECT_NEAR(bezier_eval(&second, w, s), bezier_eval(&src, w, t + (1 - t) * s), 1e-14);
          }
        }
    }
}

TEST_F(BezierPatchTest, SplitMethodOnExtractedPatches) {
  Handle bz(create_basis_object(ctx.get(), BASIS_BEZIER));
  const SplitMethod split = basis_method_as<SplitMethod>(get_basis_method(bz.get(), 11));
  ASSERT_NE(split, nullptr);
  UtilHandle *a = nullptr, *b = nullptr;
  EXPECT_EQ(split(bz.get(), 0, MASK_X, &a, &b), UTIL_ERR_ARGUMENT);
  int one = 1;
  ASSERT_EQ(set_spline_property(bz.get(), SPLINE_NET_COMPLETE, &one), UTIL_OK);
  ControlPointRecord rec{};
  rec.mask = MASK_X;
  rec.format = VALUES_DOUBLE;
  rec.local_order = 2;
  ASSERT_EQ(begin_patch(bz.get(), &rec), UTIL_OK);
  for (int k = 0; k < 16; ++k) {
    double v[4] = {static_cast<double>(k % 5) - 2, 0, 0, 0};
    rec.values = v;
    ASSERT_EQ(put_control_point(bz.get(), &rec), UTIL_OK);
  }
  UtilHandle* patch = nullptr;
  ASSERT_EQ(extract_patch(bz.get(), MASK_X, 0, 0, &patch), UTIL_OK);
  Handle whole(patch);
  ASSERT_EQ(split(whole.get(), 1, MASK_X, &a, &b), UTIL_OK);
  Handle first(a), second(b);
  double w[4], f[4];
  EvaluationRecord out{MASK_X, VALUES_DOUBLE, w}, fout{MASK_X, VALUES_DOUBLE, f};
  for (double u : {0.0, 0.3}) {
    for (double v : {0.2, 1.0}) {
      ParameterValue half[2] = {{PARAMETER_LOCAL, 0, 1, u}, {PARAMETER_LOCAL, 0, 1, v}};
      ParameterValue full[2] = {{PARAMETER_LOCAL, 0, 1, u}, {PARAMETER_LOCAL, 0, 1, 0.5 + 0.5 * v}};
      ASSERT_EQ(evaluate_surface_point(second.get(), half, &fout), UTIL_OK);
      ASSERT_EQ(evaluate_surface_point(whole.get(), full, &out), UTIL_OK);
      EXPECT_NEAR(f[0], w[0], 1e-14);
    }
  }
}

}  // namespace

}  // namespace util_bezier_test
