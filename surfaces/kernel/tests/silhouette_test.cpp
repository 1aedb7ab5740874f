// Silhouettes: whole runs on the paraboloid, the driver's clamps, surfaces
// without usable samples, the flat patch-line retry, border starts, the
// same starts for any thread count and the dump switch.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/silhouette.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_silhouette_test {

namespace {

class Silhouette : public KernelTest {};

int run(TestNet& t, const double d[3], KernelResultList* out, std::string* text = nullptr) {
  PatchNet net = t.patch_net();
  int result = 0;
  testing::internal::CaptureStdout();
  result = silhouette_driver(&net, d, 0.01, 0.005, 1e-5, 3, 3, nullptr, out);
  const std::string s = testing::internal::GetCapturedStdout();
  if (text) *text = s;
  return result;
}

TEST_F(Silhouette, ParaboloidAlongXIsOneCurveInThePlaneXZero) {
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    TestNet t = paraboloid_net(n);
    const double d[3] = {1, 0, 0};
    KernelResultList out;
    std::string text;
    ASSERT_EQ(run(t, d, &out, &text), 0) << text;
    ASSERT_EQ(out.count(), 1);
    const KernelResultCurve* c = out.first;
    ASSERT_GT(c->count, 2);
    for (int k = 0; k < c->count; ++k) EXPECT_LT(std::fabs(c->point(k)[0]), 2e-3);
    EXPECT_FALSE(std::filesystem::exists("ntrace.dat"));
    EXPECT_TRUE(kernel_context().dump.written.empty());
  }
}

TEST_F(Silhouette, DriverClampsItsInputs) {
  const SilhouetteInputs in = silhouette_clamp(2.0, 0.5, 1e-9, 0, 20);
  EXPECT_EQ(in.chord, 0.5);
  EXPECT_EQ(in.march_tol, 0.01);
  EXPECT_EQ(in.accuracy, 1e-6);
  EXPECT_EQ(in.u_density, 1);
  EXPECT_EQ(in.v_density, 8);
  KernelResultList out;
  TestNet t = paraboloid_net(1);
  PatchNet net = t.patch_net();
  EXPECT_EQ(silhouette_driver(&net, nullptr, 0.01, 0.005, 1e-5, 3, 3, nullptr, &out), 1);
  EXPECT_EQ(march_engine().march_max_step, 0.0);
}

TEST_F(Silhouette, ShortDerivativesEverywhereGiveNoStart) {
  // A tiny paraboloid: |Su|, |Sv| at most 0.01 at every sample.
  TestNet t = paraboloid_net(1);
  for (double& x : t.p) x *= 0.002;
  const double d[3] = {1, 0, 0};
  KernelResultList out;
  EXPECT_EQ(run(t, d, &out), 1);
  EXPECT_EQ(out.count(), 0);
}

TEST_F(Silhouette, FlatStartOnAPatchLineMovesOffIt) {
  // Two patches in u: z = -(x - 1)^2 over x in [0, 1], then flat to x = 2.
  // At the patch line u = 1 the normal is perpendicular to d = (1, 0, 0)
  // and the surface (its second patch) is flat along p; 1e-5 lower it is
  // curved: the start moves there.
  TestNet t = make_net(2, 1, [](int r, int k, double* out) {
    const double z[7] = {-1, -1.0 / 3, 0, 0, 0, 0, 0};
    out[0] = k / 3.0;
    out[1] = r / 3.0;
    out[2] = z[k];
  });
  PatchNet net = t.patch_net();
  KernelSurface* s = nullptr;
  new_kernel_surface(&net, &s);
  kernel_context().silhouette.direction[0] = 1;
  kernel_context().silhouette.direction[1] = 0;
  kernel_context().silhouette.direction[2] = 0;
  TerminationPoint* p = new_start_point();
  double* block = start_point_block(p);
  p->x = block;
  p->tangent = block + 2;
  p->x[1] = 1.0;
  p->x[2] = 0.5;
  TerminationPoint* list = silhouette_filter_starts(s, p, 1e-5);
  ASSERT_NE(list, nullptr);
  EXPECT_NEAR(list->x[1], 1 - 1e-5, 1e-12);
  EXPECT_EQ(list->x[2], 0.5);
  free_start_points(list);
  free_kernel_surface(s);
}

TEST_F(Silhouette, BorderPointsStartNothing) {
  TestNet t = paraboloid_net(1);
  PatchNet net = t.patch_net();
  KernelSurface* s = nullptr;
  new_kernel_surface(&net, &s);
  kernel_context().silhouette.direction[0] = 1;
  TerminationPoint* list = nullptr;
  const double points[2][2] = {{0.0005, 0.5}, {0.5, 0.9995}};
  for (const auto& uv : points) {
    TerminationPoint* p = new_start_point();
    double* block = start_point_block(p);
    p->x = block;
    p->tangent = block + 2;
    p->x[1] = uv[0];
    p->x[2] = uv[1];
    p->next = list;
    list = p;
  }
  EXPECT_EQ(silhouette_filter_starts(s, list, 1e-5), nullptr);
  free_kernel_surface(s);
}

TEST_F(Silhouette, StartsAreTheSameForAnyThreadCount) {
  TestNet t = smooth_net(6, 0.5);
  PatchNet net = t.patch_net();
  KernelSurface* s = nullptr;
  new_kernel_surface(&net, &s);
  const double d[3] = {0.95, 0.29, 0.1};
  auto starts = [&] {
    std::vector<double> uv;
    TerminationPoint* list = silhouette_start_points(s, d, 3, 3, 0.001, 1e-5);
    for (TerminationPoint* p = list; p; p = p->next) uv.insert(uv.end(), {p->x[1], p->x[2]});
    free_start_points(list);
    return uv;
  };
  std::vector<double> one;
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    one = starts();
  }
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(starts(), one);
  free_kernel_surface(s);
}

TEST_F(Silhouette, DumpWritesAUniqueFileOnlyWhenSwitchedOn) {
  TestNet t = paraboloid_net(1);
  PatchNet net = t.patch_net();
  KernelSurface* s = nullptr;
  new_kernel_surface(&net, &s);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "silhouette_dump_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  dump_trace(s, 0, 0, 0, 0, 100);
  EXPECT_TRUE(kernel_context().dump.written.empty());
  set_kernel_dump(true, folder);
  dump_trace(s, 0, 0, 0, 0, 100);
  dump_trace(s, 0, 0, 0, 0, 100);
  ASSERT_EQ(kernel_context().dump.written.size(), 2u);
  EXPECT_NE(kernel_context().dump.written[0], kernel_context().dump.written[1]);
  for (const std::string& f : kernel_context().dump.written) {
    EXPECT_EQ(std::filesystem::path(f).parent_path(), folder);
    EXPECT_GT(std::filesystem::file_size(f), 0u);
  }
  std::filesystem::remove_all(folder);
  free_kernel_surface(s);
}

}  // namespace

}  // namespace surfaces_kernel_silhouette_test
