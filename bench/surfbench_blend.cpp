#include "bench/surfbench_blend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/surfbench_sections.h"
#include "surfaces/kernel/blend_core.h"
#include "surfaces/kernel/center_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/pab_blend.h"
#include "surfaces/kernel/intersection.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/silhouette.h"
#include "surfaces/kernel/vrb_blend.h"

namespace {

void print_point(const char* what, const double* p) {
  std::printf("%s %.17g %.17g %.17g\n", what, p[0], p[1], p[2]);
}

}  // namespace

void print_net_samples(const PatchNet& net, int k) {
  KernelOperation op;
  PatchNet copy = net;
  KernelSurface* s = nullptr;
  new_kernel_surface(&copy, &s);
  for (int c = 0; c < net.n; ++c)
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j) {
        const double u = c + (k == 1 ? 0.5 : i / (k - 1.0)), v = k == 1 ? 0.5 : j / (k - 1.0);
        double p[3];
        INQ_SURF(s, u, v, 0, p);
        print_point("sample", p);
      }
}

namespace {

// The first intersection curve of a and b into list: the driver's code, -1
// when it found none; its stage line printed.
int first_intersection(PatchNet* a, PatchNet* b, KernelResultList* list) {
  const Clock::time_point t = Clock::now();
  const int result = intersection_driver(a, b, 0.01, 0.01, 1e-5, 1e-5, 0, list);
  std::printf("stage intersect %.6f\n", seconds_since(t));
  return result == 0 && !list->first ? -1 : result;
}

void print_contacts(const KernelResultCurve& contact) {
  for (int k = 0; k < contact.count; ++k) {
    print_point("contact_a", contact.point(k));
    print_point("contact_b", &contact.space_b[6 * static_cast<std::size_t>(k)]);
  }
}

// Samples, the blend's release and the closing lines; the run's exit status.
int finish_blend(int result, int samples, KernelResultCurve* contact, PatchNet* net, Clock::time_point start) {
  if (samples > 0 && result == 0 && net->net) print_net_samples(*net, samples);
  free_blend_result(contact, net);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return result == 0 ? 0 : 1;
}

}  // namespace

int run_blend(PatchNet* a, PatchNet* b, double radius, int side_a, int side_b, int samples, Clock::time_point start) {
  KernelResultList list;
  int result = first_intersection(a, b, &list);
  KernelResultCurve contact;
  PatchNet net{};
  if (result == 0) {
    const Clock::time_point t = Clock::now();
    const int end = list.first->closed ? 2 : 1;
    const double step = std::min(radius / 1000, 0.001);
    result = blend_driver(a, side_a, b, side_b, list.first, &contact, radius, end, 0, end, 0, step, 1e-5, 1e-5, 1, 1,
                          &net);
    std::fflush(stdout);
    std::printf("stage blend %.6f\n", seconds_since(t));
    std::printf("stage bump_check %.6f\n", kernel_context().blend.bump_check_seconds);
  }
  std::printf("count result %d\ncount patches %d\ncount contact_points %d\n", result, result == 0 ? net.n : 0,
              contact.count);
  print_contacts(contact);
  return finish_blend(result, samples, &contact, &net, start);
}

int run_vrb(PatchNet* a, PatchNet* b, const double* radii, int count, int side_a, int side_b, int samples,
            Clock::time_point start) {
  KernelResultList list;
  int result = first_intersection(a, b, &list);
  KernelResultCurve contact;
  PatchNet net{};
  if (result == 0) {
    const Clock::time_point t = Clock::now();
    const double n = list.first->fit[0].segments();
    std::vector<double> positions(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) positions[static_cast<std::size_t>(i)] = count > 1 ? n * i / (count - 1) : 0.0;
    VrbBlendRequest request;
    request.base = list.first;
    request.result = &contact;
    request.reserved = 1;
    request.mode = 0;
    request.count = count;
    request.positions = positions.data();
    request.radii = radii;
    request.tolerance = 0.001;
    request.eps = 1e-5;
    request.net = &net;
    kernel_context().blend.keep_balls = true;
    result = vrb_blend_driver(a, side_a, b, side_b, request);
    std::fflush(stdout);
    std::printf("stage vrb %.6f\n", seconds_since(t));
  }
  std::printf("count result %d\ncount patches %d\n", result, result == 0 ? net.n : 0);
  print_contacts(contact);
  const std::vector<double>& balls = kernel_context().blend.balls;
  if (result == 0)
    for (std::size_t k = 0; k + 3 < balls.size(); k += 4)
      std::printf("ball %.17g %.17g %.17g %.17g\n", balls[k], balls[k + 1], balls[k + 2], balls[k + 3]);
  return finish_blend(result, samples, &contact, &net, start);
}

namespace {

// Two straight parameter lines (U0, V0, U1, V1 each) of four cubic segments.
struct LinePair {
  static constexpr int kSegments = 4;
  std::vector<double> points[2];
  UVCurveDesc desc[2];
  LinePair(const double* l1, const double* l2) {
    for (int c = 0; c < 2; ++c) {
      const double* l = c == 0 ? l1 : l2;
      for (int k = 0; k < kSegments; ++k)
        for (int i = 0; i < 4; ++i) {
          const double t = (k + i / 3.0) / kSegments;
          points[c].push_back(l[0] + t * (l[2] - l[0]));
          points[c].push_back(l[1] + t * (l[3] - l[1]));
        }
      desc[c].n = kSegments;
      desc[c].points = points[c].data();
    }
  }
};

// The stage, result and patch lines of a driver between two lines, then the
// samples and closing lines.
int finish_line_blend(const char* stage, int result, PatchNet* net, int samples, Clock::time_point t,
                      Clock::time_point start) {
  std::fflush(stdout);
  std::printf("stage %s %.6f\n", stage, seconds_since(t));
  std::printf("count result %d\ncount patches %d\n", result, result == 0 ? net->n : 0);
  KernelResultCurve none;
  return finish_blend(result, samples, &none, net, start);
}

}  // namespace

int run_pab(PatchNet* a, PatchNet* b, const double* l1, const double* l2, int side_a, int side_b, int samples,
            Clock::time_point start) {
  LinePair lines(l1, l2);
  const Clock::time_point t = Clock::now();
  PatchNet net{};
  const int result =
      pab_blend_driver(a, side_a, &lines.desc[0], 0, 1, 0, 0, b, side_b, &lines.desc[1], 0, 1, 0, 0, 1e-4, &net);
  return finish_line_blend("pab", result, &net, samples, t, start);
}

int run_curve_blend(PatchNet* a, PatchNet* b, const double* l1, const double* l2, int side_a, int side_b,
                    int samples, Clock::time_point start) {
  LinePair lines(l1, l2);
  const Clock::time_point t = Clock::now();
  PatchNet net{};
  const int result = curve_blend_driver(a, side_a, &lines.desc[0], b, side_b, &lines.desc[1], 0, 1, 1e-4, &net);
  return finish_line_blend("curve_blend", result, &net, samples, t, start);
}

int run_silhouette(PatchNet* net, const double d[3], double chord, double march_tol, Clock::time_point start) {
  const Clock::time_point t = Clock::now();
  KernelResultList list;
  const int result = silhouette_driver(net, d, chord, march_tol, 1e-5, 3, 3, nullptr, &list);
  std::fflush(stdout);
  std::printf("stage silhouette %.6f\n", seconds_since(t));
  std::printf("count result %d\ncount curves %d\n", result, list.count());
  print_result_curves(&list, 0);
  // The residual at the traced points: their parameters on the net.
  double worst = 0;
  {
    KernelOperation op;
    KernelSurface* s = nullptr;
    new_kernel_surface(net, &s);
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (const KernelResultCurve* c = list.first; c; c = c->next)
      for (int k = 0; k < c->count; ++k) {
        const double* uv = c->param(0, k);
        double e[12];
        INQ_SURF(s, uv[0], uv[1], 1, e);
        const double* su = e + 6;
        const double* sv = e + 3;
        const double n[3] = {su[1] * sv[2] - su[2] * sv[1], su[2] * sv[0] - su[0] * sv[2],
                             su[0] * sv[1] - su[1] * sv[0]};
        const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (nl > 0 && len > 0) worst = std::max(worst, std::fabs((n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / (nl * len)));
      }
  }
  std::printf("value max_residual %.17g\n", worst);
  free_result_curves(&list);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return result == 0 || result == 1 ? 0 : 1;
}
