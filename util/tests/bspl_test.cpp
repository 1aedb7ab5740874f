#include "util/bspl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "basis_fixture.h"
#include "util/bezier.h"
#include "util/matrix.h"
#include "util/patchstore.h"

namespace util_bspl_test {

namespace {

struct FreeHandle {
  void operator()(UtilHandle* h) const { free_util_handle(h); }
};
using Handle = std::unique_ptr<UtilHandle, FreeHandle>;

struct FreeVector {
  void operator()(BreakpointVector* bv) const { free_breakpoint_vector(bv); }
};
using Vector = std::unique_ptr<BreakpointVector, FreeVector>;

// The surface point of ctx at the global parameters point, through the power
// patch (of object power) of its span, against want.
void expect_point_via_power_patch(UtilHandle* ctx, UtilHandle* power, const ParameterValue point[2],
                                  const double want[3]) {
  ParameterValue local[2];
  ASSERT_EQ(convert_surface_parameter(ctx, point, local), UTIL_OK);
  UtilHandle* patch = nullptr;
  ASSERT_EQ(extract_patch(power, MASK_X | MASK_Y | MASK_Z, local[0].segment, local[1].segment, &patch), UTIL_OK);
  Handle owned(patch);
  double got[4] = {};
  EvaluationRecord out{MASK_X | MASK_Y | MASK_Z, VALUES_DOUBLE, got};
  ASSERT_EQ(evaluate_surface_point(patch, local, &out), UTIL_OK);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12);
}

Vector knots(std::vector<double> values, int degree) {
  Vector bv(new_breakpoint_vector(static_cast<int>(values.size()), 0));
  for (std::size_t i = 0; i < values.size(); ++i) bv->values[i + 1] = values[i];
  bv->kind = BREAKPOINTS_EXPLICIT;
  bv->degree = degree;
  return bv;
}

void expect_matrix_near(const RealArray* a, const RealArray* b, double tol) {
  ASSERT_EQ(ra_rows(a), ra_rows(b));
  ASSERT_EQ(ra_cols(a), ra_cols(b));
  for (std::size_t i = 0; i < ra_rows(a); ++i)
    for (std::size_t j = 0; j < ra_cols(a); ++j) EXPECT_NEAR(ra_at(a, i, j), ra_at(b, i, j), tol) << i << "," << j;
}

using SplineContextTest = BasisTest;

TEST_F(SplineContextTest, DirectionProperty) {
  Handle ctx(new_spline_context());
  ASSERT_TRUE(ctx);
  auto* c = static_cast<SplineContext*>(ctx->data);
  EXPECT_EQ(set_int(ctx.get(), SPLINE_DIRECTION, 1), UTIL_OK);
  EXPECT_TRUE(c->set_bits & (1u << 9));
  c->set_bits = 0;
  EXPECT_EQ(set_int(ctx.get(), SPLINE_DIRECTION, 2), UTIL_ERR_VALUE);
  EXPECT_EQ(c->direction, 1);
  EXPECT_EQ(c->last_error, UTIL_ERR_VALUE);
  EXPECT_FALSE(c->set_bits & (1u << 9));
  EXPECT_EQ(swap_spline_direction(ctx.get(), 0), 1);
  EXPECT_EQ(c->direction, 0);
}

TEST_F(SplineContextTest, CorruptDirectionFailsPerDirectionProperties) {
  Handle ctx(new_spline_context());
  static_cast<SplineContext*>(ctx->data)->direction = 5;
  SplinePropertyValue v{};
  for (int property = 1; property <= 5; ++property) {
    EXPECT_EQ(get_spline_property(ctx.get(), property, &v), UTIL_ERR_PROPERTY) << property;
    EXPECT_EQ(set_int(ctx.get(), property, 1), UTIL_ERR_PROPERTY) << property;
  }
  EXPECT_EQ(get_spline_property(ctx.get(), 10, &v), UTIL_ERR_PROPERTY);
}

TEST_F(SplineContextTest, TypedPropertyResults) {
  Handle ctx(new_spline_context());
  SplinePropertyValue v{};
  ASSERT_EQ(get_spline_property(ctx.get(), SPLINE_BREAKPOINT_KIND, &v), UTIL_OK);
  EXPECT_EQ(v.kind, nullptr);
  const char* name = "s";
  ASSERT_EQ(set_spline_property(ctx.get(), SPLINE_PARAMETER_NAME, &name), UTIL_OK);
  ASSERT_EQ(set_int(ctx.get(), SPLINE_SEGMENTS, 4), UTIL_OK);
  ASSERT_EQ(set_int(ctx.get(), SPLINE_BREAKPOINT_KIND, BREAKPOINTS_UNIFORM), UTIL_OK);
  ASSERT_EQ(get_spline_property(ctx.get(), SPLINE_PARAMETER_NAME, &v), UTIL_OK);
  EXPECT_STREQ(v.text, "s");
  ASSERT_EQ(get_spline_property(ctx.get(), SPLINE_BREAKPOINT_KIND, &v), UTIL_OK);
  ASSERT_NE(v.kind, nullptr);
  EXPECT_EQ(*v.kind, BREAKPOINTS_UNIFORM);
  ASSERT_EQ(get_spline_property(ctx.get(), SPLINE_BREAKPOINTS, &v), UTIL_OK);
  ASSERT_NE(v.breakpoints, nullptr);
  // Four segments: five breakpoints 0..4.
  EXPECT_EQ(v.breakpoints->count, 5);
  EXPECT_EQ(v.breakpoints->values[5], 4);
  EXPECT_EQ(get_segments_in_direction(ctx.get(), 0), 4);
}

TEST_F(SplineContextTest, BasisObjects) {
  Handle ctx(new_spline_context());
  Handle a(create_basis_object(ctx.get(), BASIS_BEZIER));
  UtilHandle* b = create_basis_object(ctx.get(), BASIS_BEZIER);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->data, b->data);
  mm_free(b);  // the handle only: the object stays with the context
  EXPECT_EQ(has_basis_method(ctx.get(), BASIS_BEZIER, 11), 1);
  EXPECT_EQ(has_basis_method(ctx.get(), BASIS_POWER, 9), 0);  // no power object yet
  EXPECT_EQ(get_basis_method(a.get(), 13), nullptr);
  EXPECT_NE(get_basis_method(a.get(), 11), nullptr);
  Handle p(create_basis_object(ctx.get(), BASIS_POWER));
  EXPECT_EQ(get_basis_method(p.get(), 10), nullptr);
  EXPECT_EQ(get_basis_method(ctx.get(), 4), nullptr);  // kind 1
  auto* c = static_cast<SplineContext*>(ctx->data);
  BasisObject* bezier = c->objects[BASIS_BEZIER];
  EXPECT_EQ(util_handle_context(a.get()), c);
  a.reset();  // destroys the object and clears its slot
  EXPECT_EQ(c->objects[BASIS_BEZIER], nullptr);
  Handle again(create_basis_object(ctx.get(), BASIS_BEZIER));
  ASSERT_TRUE(again);
  EXPECT_NE(c->objects[BASIS_BEZIER], nullptr);
  (void)bezier;
  // Types without a constructor.
  EXPECT_EQ(create_basis_object(ctx.get(), 5), nullptr);
  EXPECT_EQ(c->last_error, UTIL_ERR_NO_CONSTRUCTOR);
  EXPECT_EQ(c->objects[5], nullptr);
}

TEST_F(SplineContextTest, ParameterConversion) {
  Handle ctx(new_spline_context());
  describe_uniform(ctx.get(), 0, 3, 4);
  describe_uniform(ctx.get(), 1, 3, 1);
  auto* c = static_cast<SplineContext*>(ctx->data);
  c->direction = 0;
  struct Case {
    double value;
    int segment, knot;
    double t;
  };
  for (const Case& k : {Case{2.7, 2, 3, 0.7}, Case{4.0, 3, 4, 1}, Case{3.9999996, 3, 4, 1}, Case{0, 0, 1, 0},
                        Case{-1.5, 0, 1, 0}}) {
    ParameterValue in{PARAMETER_GLOBAL, 0, 0, k.value}, out{};
    ASSERT_EQ(convert_parameter_value(c, &in, &out), UTIL_OK) << k.value;
    EXPECT_EQ(out.form, PARAMETER_LOCAL);
    EXPECT_EQ(out.segment, k.segment) << k.value;
    EXPECT_EQ(out.knot, k.knot) << k.value;
    EXPECT_NEAR(out.value, k.t, 1e-12) << k.value;
  }
  ParameterValue local{PARAMETER_LOCAL, 0, 1, 0.5}, begun{PARAMETER_LOCAL_BEGUN, 0, 1, 0.5}, out{};
  EXPECT_EQ(convert_parameter_value(c, &local, &out), UTIL_ERR_LOCAL_PARAMETER);
  EXPECT_EQ(convert_parameter_value(c, &begun, &out), UTIL_ERR_ARGUMENT);
  ParameterValue mixed[2] = {{PARAMETER_GLOBAL, 0, 0, 1}, {PARAMETER_LOCAL, 0, 0, 1}}, res[2];
  EXPECT_EQ(convert_surface_parameter(ctx.get(), mixed, res), UTIL_ERR_ARGUMENT);
  // A pair across a segment end is kept within one segment.
  ParameterValue s[2] = {{PARAMETER_GLOBAL, 0, 0, 1.5}, {PARAMETER_GLOBAL, 0, 0, 0}};
  ParameterValue e[2] = {{PARAMETER_GLOBAL, 0, 0, 2.0}, {PARAMETER_GLOBAL, 0, 0, 1}};
  ParameterValue so[2], eo[2];
  c->direction = 1;
  ASSERT_EQ(convert_parameter_pair(ctx.get(), s, e, so, eo), UTIL_OK);
  EXPECT_EQ(c->direction, 1);
  EXPECT_EQ(eo[0].segment, 1);
  EXPECT_EQ(eo[0].value, 1);
}

TEST_F(SplineContextTest, SpanMatrices) {
  Vector uniform = knots({0, 1, 2, 3, 4, 5, 6, 7}, 3);
  normalize_breakpoint_vector(uniform.get());
  AutoRealArray m, raw, inv, product;
  ASSERT_EQ(bspline_span_matrix(&m, 3, uniform.get(), 4), UTIL_OK);
  expect_matrix_near(&m, uniform_cubic_bspline_matrix(), 1e-15);
  Vector clamped = knots({0, 0, 0, 0, 1, 1, 1, 1}, 3);
  normalize_breakpoint_vector(clamped.get());
  ASSERT_EQ(bspline_span_matrix(&m, 3, clamped.get(), 4), UTIL_OK);
  expect_matrix_near(&m, cubic_bernstein_matrix(), 1e-15);
  // Missing knots around a span give 6, not a read past the vector.
  EXPECT_EQ(bspline_span_matrix(&m, 3, clamped.get(), 2), UTIL_ERR_ARGUMENT);

  Vector irregular = knots({0, 0, 0, 0, 0.3, 0.5, 0.5, 1, 1, 1, 1}, 3);
  normalize_breakpoint_vector(irregular.get());
  ASSERT_EQ(bspline_span_matrix(&m, 3, irregular.get(), 5), UTIL_OK);
  ASSERT_EQ(bspline_span_matrix_substituted(&raw, 3, irregular.get(), 5), UTIL_OK);
  expect_matrix_near(&m, &raw, 1e-12);
  ASSERT_EQ(bspline_span_matrix_inverse(&inv, 3, irregular.get(), 5), UTIL_OK);
  ASSERT_TRUE(mat_multiply(&m, &inv, &product));
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(ra_at(&product, i, j), i == j ? 1 : 0, 1e-12);
  // The functions of a span sum to one.
  for (std::size_t p = 0; p < 4; ++p) {
    double s = 0;
    for (std::size_t i = 0; i < 4; ++i) s += ra_at(&m, i, p);
    EXPECT_NEAR(s, p == 0 ? 1 : 0, 1e-12);
  }
  const double local[9] = {0, 0, 1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(bspline_span_matrix_local(&m, 3, local, 4), UTIL_OK);
  expect_matrix_near(&m, uniform_cubic_bspline_matrix(), 1e-15);
}

// ---- a random cubic B-spline surface ---------------------------------------

// N_{i,p}(u) on 0-based knots by the Cox-de Boor recursion.
double basis(const std::vector<double>& t, int i, int p, double u) {
  if (p == 0) return t[i] <= u && u < t[i + 1] ? 1.0 : 0.0;
  double a = 0, b = 0;
  if (t[i + p] != t[i]) a = (u - t[i]) / (t[i + p] - t[i]) * basis(t, i, p - 1, u);
  if (t[i + p + 1] != t[i + 1]) b = (t[i + p + 1] - u) / (t[i + p + 1] - t[i + 1]) * basis(t, i + 1, p - 1, u);
  return a + b;
}

struct Surface {
  std::vector<double> tu, tv;
  int nu, nv;
  std::vector<double> net[3];  // (a, b) at a * nv + b

  void point(double u, double v, double out[3]) const {
    for (int c = 0; c < 3; ++c) out[c] = 0;
    for (int a = 0; a < nu; ++a) {
      const double ba = basis(tu, a, 3, u);
      if (ba == 0) continue;
      for (int b = 0; b < nv; ++b) {
        const double bb = basis(tv, b, 3, v);
        for (int c = 0; c < 3; ++c) out[c] += ba * bb * net[c][static_cast<std::size_t>(a * nv + b)];
      }
    }
  }
};

class BsplineSurfaceTest : public BasisTest {
 protected:
  void SetUp() override {
    BasisTest::SetUp();
    s.tu = {0, 0, 0, 0, 0.3, 0.5, 1, 1, 1, 1};
    s.tv = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
    s.nu = 6;
    s.nv = 5;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> d(-1, 1);
    for (auto& c : s.net) {
      c.resize(static_cast<std::size_t>(s.nu * s.nv));
      for (double& x : c) x = d(rng);
    }
    ctx.reset(new_spline_context());
    Vector ku = knots(s.tu, 3), kv = knots(s.tv, 3);
    describe(ctx.get(), 0, 3, 3, ku.get());
    describe(ctx.get(), 1, 3, 2, kv.get());
  }

  double net(int c, int a, int b) const { return s.net[c][static_cast<std::size_t>(a * s.nv + b)]; }

  Surface s;
  Handle ctx;
};

TEST_F(BsplineSurfaceTest, BasisObjectAndPowerPatchesAgreeWithDeBoor) {
  Handle bs(create_basis_object(ctx.get(), BASIS_BSPLINE));
  auto* c = static_cast<SplineContext*>(ctx->data);
  for (int pu = 0; pu < 3; ++pu)
    for (int pv = 0; pv < 2; ++pv) {
      ControlPointRecord rec{};
      rec.mask = MASK_X | MASK_Y | MASK_Z;
      rec.format = VALUES_DOUBLE;
      rec.pu = pu;
      rec.pv = pv;
      ASSERT_EQ(begin_patch(bs.get(), &rec), UTIL_OK);
      const int a0 = segment_first_net_index(c->breakpoints[0], pu), b0 = segment_first_net_index(c->breakpoints[1], pv);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          double values[4] = {net(0, a0 + i, b0 + j), net(1, a0 + i, b0 + j), net(2, a0 + i, b0 + j), 0};
          rec.values = values;
          rec.i = i;
          rec.j = j;
          ASSERT_EQ(put_control_point(bs.get(), &rec), UTIL_OK);
        }
    }
  Handle power(create_basis_object(ctx.get(), BASIS_POWER));
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> d(0, 0.999);
  for (int k = 0; k < 40; ++k) {
    const double u = d(rng), v = d(rng);
    double want[3];
    s.point(u, v, want);
    ParameterValue point[2] = {{PARAMETER_GLOBAL, 0, 0, u}, {PARAMETER_GLOBAL, 0, 0, v}};
    double got[4] = {};
    EvaluationRecord out{MASK_X | MASK_Y | MASK_Z, VALUES_DOUBLE, got};
    ASSERT_EQ(evaluate_surface_point(ctx.get(), point, &out), UTIL_OK);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << u << " " << v;

    // The same point through the power patch of its span.
    SCOPED_TRACE(testing::Message() << u << " " << v);
    expect_point_via_power_patch(ctx.get(), power.get(), point, want);
    if (HasFatalFailure()) return;
  }
}

TEST_F(BsplineSurfaceTest, SharedNetConvertsToPowerPatches) {
  Handle net_object(create_basis_object(ctx.get(), BASIS_BSPLINE_NET));
  ControlPointRecord rec{};
  rec.mask = MASK_X | MASK_Y | MASK_Z;
  rec.format = VALUES_DOUBLE;
  rec.addressing = 1;
  rec.patch_order = 2;  // b fastest
  for (int a = 0; a < s.nu; ++a)
    for (int b = 0; b < s.nv; ++b) {
      ASSERT_EQ(rec.pu, a);
      ASSERT_EQ(rec.pv, b);
      double values[4] = {net(0, a, b), net(1, a, b), net(2, a, b), 0};
      rec.values = values;
      ASSERT_EQ(put_net_control_point(net_object.get(), &rec), UTIL_OK);
    }
  EXPECT_EQ(rec.pu, 0);
  EXPECT_EQ(rec.pv, 0);
  auto* c = static_cast<SplineContext*>(ctx->data);
  EXPECT_EQ(c->objects[BASIS_BSPLINE_NET]->net->net_size[0], 6);
  EXPECT_EQ(c->objects[BASIS_BSPLINE_NET]->net->net_size[1], 5);
  Handle power(create_basis_object(ctx.get(), BASIS_POWER));
  const double points[][2] = {{0.1, 0.2}, {0.45, 0.9}, {0.8, 0.5}};
  for (const auto& uv : points) {
    double want[3];
    s.point(uv[0], uv[1], want);
    const ParameterValue point[2] = {{PARAMETER_GLOBAL, 0, 0, uv[0]}, {PARAMETER_GLOBAL, 0, 0, uv[1]}};
    expect_point_via_power_patch(ctx.get(), power.get(), point, want);
    if (HasFatalFailure()) return;
  }
  // Net indices outside the net are refused.
  rec.pu = 6;
  rec.pv = 0;
  double values[4] = {};
  rec.values = values;
  EXPECT_EQ(put_net_control_point(net_object.get(), &rec), UTIL_ERR_ARGUMENT);
}

TEST_F(BsplineSurfaceTest, CurveSegmentToPower) {
  Vector ku = knots(s.tu, 3);
  normalize_breakpoint_vector(ku.get());
  // The column b = 0 of the net as a curve.
  std::vector<double> curve(static_cast<std::size_t>(s.nu));
  for (int a = 0; a < s.nu; ++a) curve[static_cast<std::size_t>(a)] = net(0, a, 0);
  RealArray control = real_array_view(curve.data(), curve.size());
  AutoRealArray coefs;
  ASSERT_EQ(bspline_segment_to_power(&control, 3, ku.get(), 1, &coefs), UTIL_OK);
  // Segment 1 is [0.3, 0.5].
  for (double t : {0.0, 0.25, 0.9}) {
    const double u = 0.3 + 0.2 * t;
    double want = 0;
    for (int a = 0; a < s.nu; ++a) want += basis(s.tu, a, 3, u) * curve[static_cast<std::size_t>(a)];
    double got = 0;
    for (std::size_t i = coefs.length; i-- > 0;) got = got * t + coefs.data[i];
    EXPECT_NEAR(got, want, 1e-12);
  }
}

}  // namespace

}  // namespace util_bspl_test
