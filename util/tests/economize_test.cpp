#include "util/economize.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "util/bezier.h"
#include "util/econopts.h"
#include "util/poly.h"
#include "util/poly2.h"
#include "util/surfcurv.h"

namespace util_economize_test {

namespace {

struct FreeCaches : ::testing::Environment {
  void TearDown() override {
    qsm_cache_clear();
    free_bernstein_caches();
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FreeCaches);

std::vector<double> coefs(const RealArray* p) { return std::vector<double>(p->data, p->data + p->length); }

// ---- option store and cache --------------------------------------------------

TEST(EconOptions, ResetPresets) {
  econ_options_init();
  EXPECT_EQ(econ_preset_mask(), 0x1C30u);
  const EconValue* four = econ_option_get(4);
  ASSERT_NE(four, nullptr);
  ASSERT_NE(std::get_if<int32_t>(four), nullptr);
  EXPECT_EQ(std::get<int32_t>(*four), 0);
  EXPECT_EQ(econ_option_get(0), nullptr);
  EXPECT_EQ(std::get<FILE*>(*econ_option_get(11)), stderr);
  EXPECT_EQ(std::get<int32_t>(*econ_option_get(12)), 1);
  // Tags 14 and 15 are never answered; others answer once set.
  static const double interval[2] = {2, 3};
  EXPECT_EQ(econ_option_set(14, static_cast<const double*>(interval)), 1u << 14);
  EXPECT_EQ(econ_option_get(14), nullptr);
  EXPECT_EQ(econ_options_apply(0) & (1u << 14), 1u << 14);
  EXPECT_EQ(std::get<const double*>(econ_working_value(14)), interval);
  EXPECT_EQ(econ_option_set(1, 0.5f), 2u);
  EXPECT_EQ(std::get<float>(*econ_option_get(1)), 0.5f);
  // A tag outside 0-15 or a value of the wrong kind changes nothing.
  EXPECT_EQ(econ_option_set(20, int32_t{1}), 0u);
  EXPECT_EQ(econ_option_set(2, 1.0f), 0u);
  EXPECT_EQ(econ_preset_mask(), 0x1C30u | 2u | (1u << 14));
  // A reset keeps the presets of 8, 9, 13-15 and drops the others from the mask.
  econ_option_set(9, "table.txt");
  econ_options_reset();
  EXPECT_EQ(econ_preset_mask(), 0x1C30u);
  econ_options_apply(0);
  EXPECT_STREQ(std::get<const char*>(econ_working_value(9)), "table.txt");
  EXPECT_EQ(std::get<float>(econ_working_value(1)), 0.0f);
  EXPECT_EQ(std::get<const double*>(econ_working_value(14)), interval);
  econ_option_set(14, static_cast<const double*>(nullptr));
  econ_option_set(9, static_cast<const char*>(nullptr));
  econ_options_init();
}

int g_marker = 0;

TEST(EconOptions, ApplyKeepsTheCallsOwnTags) {
  econ_options_init();
  econ_option_set(7, static_cast<void*>(&g_marker));
  econ_option_set(2, int32_t{5});
  econ_set_working_value(2, int32_t{3});
  econ_set_working_value(7, static_cast<void*>(nullptr));
  const uint32_t mask = econ_options_apply(0x7F);
  EXPECT_EQ(mask, 0x7Fu | 0x1C30u | 0x80u | 0x4u);
  EXPECT_EQ(std::get<int32_t>(econ_working_value(2)), 3);
  EXPECT_EQ(std::get<void*>(econ_working_value(7)), static_cast<void*>(&g_marker));
  econ_options_init();
}

TEST(QsmCache, FirstValueStays) {
  econ_options_init();
  AutoRealArray p, q;
  real_array_set_length(&p, 2);
  p.data[0] = 1;
  p.data[1] = 2;
  EXPECT_TRUE(qsm_cache_add(0.5, &p, 3, 7));
  p.data[0] = 9;
  EXPECT_TRUE(qsm_cache_add(0.25, &p, 3, 7));
  double v = 0;
  ASSERT_TRUE(qsm_cache_find(7, 3, &q, &v));
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(coefs(&q), (std::vector<double>{1, 2}));
  EXPECT_FALSE(qsm_cache_find(8, 3, &q, &v));
  EXPECT_FALSE(qsm_cache_add(1, &p, 31, 0));
  EXPECT_FALSE(qsm_cache_find(7, 31, &q, &v));
  econ_options_init();
  EXPECT_FALSE(qsm_cache_find(7, 3, &q, &v));
}

// ---- Q(s, m) -----------------------------------------------------------------

// Q on [0, 1] back on [-1, 1] (monic there) with its norm.
void natural_qsm(int m, int s, std::vector<double>* out, double* norm) {
  AutoRealArray q, back;
  ASSERT_EQ(get_qsm_polynomial(m, s, &q, norm), 1);
  const double unit[2] = {0, 1}, natural[2] = {-1, 1};
  UtilTrap trap;
  poly_reparametrize(&q, unit, natural, &back, &trap);
  const double lead = back.data[back.length - 1];
  *norm /= lead;
  for (std::size_t i = 0; i < back.length; ++i) out->push_back(back.data[i] / lead);
}

TEST(Qsm, ClosedForms) {
  econ_options_init();
  std::vector<double> q;
  double norm = 0;
  natural_qsm(3, 0, &q, &norm);
  ASSERT_EQ(q.size(), 4u);
  const std::vector<double> q03 = {0, -0.75, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], q03[i], 1e-14);
  EXPECT_NEAR(norm, 0.25, 1e-15);

  q.clear();
  natural_qsm(2, 1, &q, &norm);
  ASSERT_EQ(q.size(), 5u);
  const double c = std::cos(std::numbers::pi / 8);
  EXPECT_NEAR(norm, 1 / (8 * std::pow(c, 4)), 1e-14);
  // Vanishes at both ends, and its largest value on [-1, 1] is the norm.
  AutoRealArray p;
  real_array_set_length(&p, q.size());
  for (std::size_t i = 0; i < q.size(); ++i) p.data[i] = q[i];
  EXPECT_NEAR(poly_eval(&p, -1), 0, 1e-14);
  EXPECT_NEAR(poly_eval(&p, 1), 0, 1e-14);
  double largest = 0;
  for (int i = 0; i <= 20000; ++i) largest = std::max(largest, std::fabs(poly_eval(&p, -1 + i / 10000.0)));
  EXPECT_NEAR(largest, norm, 1e-9);

  // On [0, 1] the norm scales by 2^-degree and the polynomial is monic.
  AutoRealArray unit;
  double n01 = 0;
  ASSERT_EQ(get_qsm_polynomial(3, 0, &unit, &n01), 1);
  EXPECT_NEAR(n01, 0.25 / 8, 1e-16);
  EXPECT_EQ(unit.data[unit.length - 1], 1);

  // m = 0 and m = 1 with s = 2: the true maxima.
  q.clear();
  natural_qsm(0, 2, &q, &norm);
  EXPECT_NEAR(norm, 1, 1e-15);
  q.clear();
  natural_qsm(1, 2, &q, &norm);
  EXPECT_NEAR(norm, std::sqrt(0.2) * 0.64, 1e-15);
}

// A text file in the test's temporary folder, removed with the object.
struct TempText {
  std::string path;
  TempText(const std::string& name, const std::string& text) : path(::testing::TempDir() + name) {
    std::ofstream(path) << text;
  }
  TempText(const TempText&) = delete;
  ~TempText() { std::remove(path.c_str()); }
};

TEST(Qsm, TableFile) {
  econ_options_init();
  // Entries for s = 2 before s = 3; the reader stops at the first larger s.
  const TempText table("qsm_table.txt",
                       "2 2 0 0.125\n1 2 3 4 5 6 7\n"
                       "2 3 0 0.0625\n1 2 3 4 5 6 7 8\n"
                       "3 2 0 0.03125\n1 2 3 4 5 6 7 8 9\n");
  const std::string& path = table.path;
  AutoRealArray q;
  double norm = 0;
  ASSERT_EQ(read_qsm_table_entry(2, 3, path.c_str(), &q, &norm), 1);
  EXPECT_EQ(coefs(&q), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(norm, 0.0625);
  ASSERT_EQ(read_qsm_table_entry(3, 2, path.c_str(), &q, &norm), 1);
  EXPECT_EQ(norm, 0.03125);
  EXPECT_EQ(read_qsm_table_entry(2, 5, path.c_str(), &q, &norm), 0);
  EXPECT_EQ(read_qsm_table_entry(2, 2, "/nonexistent/qsm.txt", &q, &norm), 0);
  // Broken fields end the search.
  const TempText broken("qsm_broken.txt", "2 2 0 0.125\n1 2 3x 4 5 6 7\n2 3 0 1\n1 2 3 4 5 6 7 8\n");
  EXPECT_EQ(read_qsm_table_entry(2, 3, broken.path.c_str(), &q, &norm), 0);
  const TempText negative("qsm_negative.txt", "-7 -100 0 1\n2 3 0 1\n");
  EXPECT_EQ(read_qsm_table_entry(2, 3, negative.path.c_str(), &q, &norm), 0);

  // get_qsm_polynomial reads the file of tag 9; a missing entry fails the
  // call, prints the message and the process goes on.
  econ_option_set(9, path.c_str());
  econ_options_apply(0);
  ASSERT_EQ(get_qsm_polynomial(3, 2, &q, &norm), 1);
  EXPECT_EQ(q.length, 8u);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(get_qsm_polynomial(4, 2, &q, &norm), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "?Unable to find Qsm(s:2,m:4) in " + path + "\n");
  econ_options_init();
}

// ---- economize_patch -------------------------------------------------------

struct Collected {
  std::vector<std::vector<double>> pieces;  // u0 u1 v0 v1 error
  std::vector<PatchComponents> patches;
  int refuse = 0;
};

int collect(void* user, PatchComponents* patch, const double u[2], const double v[2], double error) {
  auto* c = static_cast<Collected*>(user);
  c->pieces.push_back({u[0], u[1], v[0], v[1], error});
  PatchComponents copy;
  init_patch_components(&copy);
  UtilTrap trap;
  copy_patch_components(patch, &copy, &trap);
  c->patches.push_back(copy);
  for (PatchComponents& p : c->patches)
    for (int k = 0; k < 4; ++k) p.c[k] = &p.own[k];
  return c->refuse ? 0 : 1;
}

void release(Collected& c) {
  for (PatchComponents& p : c.patches) {
    for (int k = 0; k < 4; ++k) p.c[k] = &p.own[k];
    free_patch_components(&p);
  }
}

// A patch of degree du x dv with x = u, y = v and z a sum of the given terms.
struct TestPatch {
  PatchComponents p;
  TestPatch(int du, int dv, std::vector<std::tuple<int, int, double>> terms) {
    init_patch_components(&p);
    for (int k = 0; k < 3; ++k) real_array_set_shape(p.c[k], static_cast<std::size_t>(du + 1), static_cast<std::size_t>(dv + 1));
    ra_at(p.c[0], 1, 0) = 1;
    ra_at(p.c[1], 0, 1) = 1;
    for (auto [i, j, v] : terms) ra_at(p.c[2], static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = v;
  }
  ~TestPatch() { free_patch_components(&p); }
};

// The largest distance between the source and the pieces over a grid.
double largest_deviation(const TestPatch& source, const Collected& c) {
  double worst = 0;
  for (std::size_t k = 0; k < c.pieces.size(); ++k) {
    const auto& box = c.pieces[k];
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 10; ++j) {
        const double s = i / 10.0, t = j / 10.0;
        const double u = box[0] + s * (box[1] - box[0]), v = box[2] + t * (box[3] - box[2]);
        double d = 0;
        for (int q = 0; q < 3; ++q) {
          const double e = poly2_eval(source.p.c[q], u, v) - poly2_eval(c.patches[k].c[q], s, t);
          d += e * e;
        }
        worst = std::max(worst, std::sqrt(d));
      }
  }
  return worst;
}

int economize(const TestPatch& patch, float tol, int target, Collected& out, const double* u = nullptr,
              const double* v = nullptr) {
  std::vector<EconOption> options = {{0, static_cast<const PatchComponents*>(&patch.p)},
                                     {1, tol},
                                     {2, int32_t{target}},
                                     {3, int32_t{target}},
                                     {6, static_cast<EconOutputCallback>(collect)},
                                     {7, static_cast<void*>(&out)}};
  if (u) options.push_back({14, u});
  if (v) options.push_back({15, v});
  return economize_patch(options);
}

TEST(Economize, WithinTargetComesBackAtOnce) {
  econ_options_init();
  TestPatch patch(3, 2, {{3, 2, 1}, {1, 1, 2}});
  Collected c;
  const double u[2] = {2, 4}, v[2] = {-1, 0};
  ASSERT_EQ(economize(patch, 0.01f, 3, c, u, v), 1);
  ASSERT_EQ(c.pieces.size(), 1u);
  EXPECT_EQ(c.pieces[0], (std::vector<double>{2, 4, -1, 0, 0}));
  release(c);
}

TEST(Economize, MissingOptionsFail) {
  econ_options_init();
  TestPatch patch(5, 5, {});
  Collected c;
  const std::vector<EconOption> options = {{0, static_cast<const PatchComponents*>(&patch.p)}, {1, 0.1f}};
  EXPECT_EQ(economize_patch(options), 0);
  const std::vector<EconOption> wrong = {{0, static_cast<const PatchComponents*>(&patch.p)},
                                         {1, int32_t{1}},  // an integer where a float belongs
                                         {2, int32_t{3}},
                                         {3, int32_t{3}},
                                         {6, static_cast<EconOutputCallback>(collect)},
                                         {7, static_cast<void*>(&c)}};
  EXPECT_EQ(economize_patch(wrong), 0);
  EXPECT_TRUE(c.pieces.empty());
}

TEST(Economize, TinyTopTermsWithoutSplit) {
  econ_options_init();
  TestPatch patch(5, 5, {{5, 5, 1e-6}, {4, 0, 2e-6}, {0, 5, -1e-6}, {2, 2, 1}});
  Collected c;
  ASSERT_EQ(economize(patch, 0.001f, 3, c), 1);
  ASSERT_EQ(c.pieces.size(), 1u);
  EXPECT_GT(c.pieces[0][4], 0);
  EXPECT_LT(c.pieces[0][4], 0.001);
  EXPECT_EQ(ra_rows(c.patches[0].c[2]), 4u);
  EXPECT_EQ(ra_cols(c.patches[0].c[2]), 4u);
  EXPECT_LE(largest_deviation(patch, c), c.pieces[0][4] * (1 + 1e-9));
  release(c);
}

TEST(Economize, SplitsWithinTolerance) {
  econ_options_init();
  TestPatch patch(6, 5, {{6, 0, 3}, {0, 5, -2}, {4, 4, 1.5}, {5, 1, -1}});
  Collected c;
  const double u[2] = {0, 2}, v[2] = {1, 2};
  ASSERT_EQ(economize(patch, 1e-3f, 3, c, u, v), 1);
  EXPECT_GT(c.pieces.size(), 1u);
  double area = 0;
  for (const auto& p : c.pieces) {
    EXPECT_LT(p[4], 1e-3);
    EXPECT_GE(p[4], 0);
    area += (p[1] - p[0]) * (p[3] - p[2]);
  }
  EXPECT_NEAR(area, 2.0, 1e-12);
  for (const auto& m : c.patches) {
    EXPECT_LE(ra_rows(m.c[2]), 4u);
    EXPECT_LE(ra_cols(m.c[2]), 4u);
  }
  // Measure against the source in its own unit parameters.
  Collected local = c;
  for (auto& p : local.pieces) {
    p[0] /= 2;
    p[1] /= 2;
    p[2] -= 1;
    p[3] -= 1;
  }
  EXPECT_LT(largest_deviation(patch, local), 1e-3);
  release(c);
}

TEST(Economize, StepLimitSplits) {
  econ_options_init();
  TestPatch patch(7, 2, {{7, 0, 1e-7}, {6, 1, 1e-7}, {2, 2, 1}});
  Collected free_run;
  ASSERT_EQ(economize(patch, 0.01f, 2, free_run), 1);
  EXPECT_EQ(free_run.pieces.size(), 1u);
  release(free_run);
  // Reducing 7x2 to 2x2 takes 5 steps: with tag 4 preset the piece splits.
  econ_option_set(4, int32_t{1});
  Collected limited;
  ASSERT_EQ(economize(patch, 0.01f, 2, limited), 1);
  EXPECT_GT(limited.pieces.size(), 1u);
  EXPECT_LT(largest_deviation(patch, limited), 0.01);
  release(limited);
  econ_options_init();
}

TEST(Economize, RefusedPieceFailsTheCall) {
  econ_options_init();
  TestPatch patch(6, 5, {{6, 0, 3}, {0, 5, -2}});
  Collected c;
  c.refuse = 1;
  EXPECT_EQ(economize(patch, 1e-3f, 3, c), 0);
  EXPECT_EQ(c.pieces.size(), 1u);
  release(c);
}

}  // namespace

}  // namespace util_economize_test
