// surfbench [--at U,V] [--evals N] [--net] [--points K] FILE...: kernel surface
// files (".dtf")
// read as the kernel reads them, timed per stage:
//   file PATH
//   stage read SECONDS
//   count patches_u N / count patches_v M / count closed C
//   value x X / value y Y / value z Z     (the surface point at U,V; 0.5,0.5)
//   stage inq_surf SECONDS                (with --evals: N evaluations of
//                                          order 2 at random points, fixed seed)
//   value inq_surf_sum S
//   net N M, then the (3M + 1) rows of 3N + 1 control points "x y z"
//                                         (with --net: for a peer program)
//   eval k u v, then the 30 coordinates of the partials up to order 3 in the
//   order 00 10 01 20 11 02 30 21 12 03   (with --points: K random points)
//   stage total SECONDS
//   peak_mb MB
// surfbench --sxs A B UA,VA,UB,VB [--fit]: the intersection curve of the surfaces of
// files A and B traced from that start (refined onto the curve first) as the
// intersection core marches (step tolerance 0.01, accuracy 1e-4, largest
// step 0.1), forward and backward:
//   stage read SECONDS
//   stage march SECONDS
//   count positions N / count border_positions K (patch borders crossed)
//   count march_result R
//   point X Y Z                           (per position, in curve order)
//   stage fit SECONDS                     (with --fit: the traced curve made a
//                                          general curve, evaluated at 101
//                                          even parameters)
//   count fit_segments S
//   value fit_max_error E                 (largest distance of an evaluated
//                                          point from the positions' polyline)
//   stage total SECONDS
//   peak_mb MB
// surfbench --intersect A B [--step S] [--accuracy D]: every intersection
// curve of two surfaces by the intersection driver (step tolerance S, 0.01;
// accuracy D, 1e-5):
//   stage read SECONDS
//   stage intersect SECONDS
//   count result R                        (the driver's result)
//   count curves N / count closed_curves C
//   curve K closed|open N, then its N points "point X Y Z"
//   stage total SECONDS
//   peak_mb MB
// surfbench --write-net FILE A: A's patch net written to FILE as "net N M",
// then the (3M + 1) rows of 3N + 1 points "x y z" (for a peer program).
// surfbench --rolling-ball A B R [--sides SA,SB] [--samples K]: the ball of
// radius R along the first intersection curve of A and B, from end to end
// (sides +1: the ball on the side of Su x Sv; -1 the other), fitted with a
// strip of patch cells:
//   stage read SECONDS
//   stage intersect SECONDS / stage march SECONDS
//   count positions N, then per position "centre X Y Z", "contact_a X Y Z",
//   "contact_b X Y Z"
//   stage fit SECONDS
//   count cells C, then (with --samples) K x K points "sample X Y Z" a cell
//   stage total SECONDS
//   peak_mb MB
// A and B: ".dtf" files, or built-in grids: paraboloid:N (z = x^2 + y^2 over
// [-1, 1]^2, N x N exact patches), zplane:H (z = H over [-2, 2]^2, one
// patch), wave:N[:K] (N x N patches, net point (a, b) at (a/3, b/3,
// 0.5 sin(a/3 + K) cos(b/4))), floor:N (z = 0, x in [-2, N], y in [0, N];
// one patch along x, N along y, u along x: normal +z), xwall:X:N (x = X, y in
// [0, N], z in [-2, 3]; N patches along y, u along y: normal +x), smooth:N[:A]
// (the uniform bicubic B-spline of control points (i, j, A sin(i/2)
// cos(0.4 j)), i, j = -1 .. N + 1, A 0.5: N x N patches over [0, N]^2).
// surfbench --blend A B R [--sides SA,SB] [--samples K]: the rolling-ball
// blend of radius R along the first intersection curve of A and B as the
// blend command runs it, lines as bench/surfbench_blend.h says.
// surfbench --vrb A B R1,R2[,...] [--sides SA,SB] [--samples K]: the
// variable-radius blend along the first intersection curve of A and B with
// the radii at evenly spaced parameters of it, lines as
// bench/surfbench_blend.h says.
// surfbench --pab A B U0,V0,U1,V1 U0,V0,U1,V1 [--sides SA,SB] [--samples K]:
// the PAB blend between the two straight parameter lines, lines as
// bench/surfbench_blend.h says.
// surfbench --curve-blend A B U0,V0,U1,V1 U0,V0,U1,V1 [--sides SA,SB]
// [--samples K]: the curve blend about the centre curve of the two straight
// parameter lines, lines as bench/surfbench_blend.h says.
// surfbench --silhouette A DX,DY,DZ [--chord C] [--march M]: the silhouette
// of A along the direction as the parting command runs it (chord 0.01, march
// tolerance 0.005 unless given), lines as bench/surfbench_blend.h says.
// surfbench --sections A L1,L2,...: the planar sections of the surface of
// A at the levels (ascending), lines as bench/surfbench_sections.h says.
// A refused file ends the run with its message and exit status 1.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/stage_clock.h"
#include "bench/surfbench_blend.h"
#include "bench/surfbench_sections.h"
#include "surfaces/kernel/dtf_reader.h"
#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/intersection.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/rolling_ball.h"
#include "surfaces/kernel/sxs.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: surfbench [--at U,V] [--evals N] [--net] [--points K] FILE...\n"
               "       surfbench --sxs A B UA,VA,UB,VB [--fit]\n"
               "       surfbench --intersect A B [--step S] [--accuracy D]\n"
               "       surfbench --write-net FILE A\n"
               "       surfbench --rolling-ball A B R [--sides SA,SB] [--samples K]\n"
               "       surfbench --blend A B R [--sides SA,SB] [--samples K]\n"
               "       surfbench --vrb A B R1,R2[,...] [--sides SA,SB] [--samples K]\n"
               "       surfbench --pab A B U0,V0,U1,V1 U0,V0,U1,V1 [--sides SA,SB] [--samples K]\n"
               "       surfbench --curve-blend A B U0,V0,U1,V1 U0,V0,U1,V1 [--sides SA,SB] [--samples K]\n"
               "       surfbench --silhouette A DX,DY,DZ [--chord C] [--march M]\n"
               "       surfbench --sections A L1,L2,...\n");
  return 2;
}

bool parse_number(std::string_view s, double* out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// count numbers separated by commas.
bool parse_numbers(std::string_view s, double* out, int count) {
  for (int i = 0; i < count; ++i) {
    const size_t comma = i + 1 < count ? s.find(',') : s.size();
    if (comma == std::string_view::npos || !parse_number(s.substr(0, comma), out + i)) return false;
    s.remove_prefix(i + 1 < count ? comma + 1 : s.size());
  }
  return true;
}

// The surface of a file, or null after the refusal's message.
KernelSurface* read_surface(const std::string& path) {
  KernelSurface* s = open_dtf_surface(path.c_str());
  if (!s)
    std::fprintf(stderr, "surfbench: %s: %s\n", path.c_str(),
                 kernel_message().empty() ? "refused" : kernel_message().c_str());
  return s;
}

// Distance of p from the polyline of the curve's position points.
double polyline_distance(const MarchCurve* curve, const double p[3]) {
  double best = 1e300;
  for (const MarchPosition* a = curve->first; a; a = a->next) {
    const double* u = a->solver + 6;
    const double* v = a->next ? a->next->solver + 6 : u;
    double d[3], e[3];
    for (int c = 0; c < 3; ++c) d[c] = v[c] - u[c], e[c] = p[c] - u[c];
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double f = dd > 0 ? (e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / dd : 0.0;
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    for (int c = 0; c < 3; ++c) e[c] -= f * d[c];
    best = std::min(best, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
  }
  return best;
}

// The traced curve as a general curve, evaluated at 101 even parameters.
void fit_traced_curve(MarchCurve* curve) {
  const Clock::time_point t = Clock::now();
  GeneralCurve* g = sxs_gcurve_from_march(curve);
  double worst = 0;
  for (int i = 0; i <= 100; ++i) {
    double p[3];
    INQUIRE_GCURVE(g, i / 100.0, 0, p);
    worst = std::max(worst, polyline_distance(curve, p));
  }
  std::printf("stage fit %.6f\n", seconds_since(t));
  std::printf("count fit_segments %d\nvalue fit_max_error %.17g\n", g->m, worst);
  free_gcurve(g);
}

int run_sxs(const std::string& path_a, const std::string& path_b, const double start_x[4], bool fit,
            Clock::time_point start) {
  std::printf("file %s\nfile %s\n", path_a.c_str(), path_b.c_str());
  std::fflush(stdout);
  KernelOperation op;
  try {
    Clock::time_point t = Clock::now();
    KernelSurface* a = read_surface(path_a);
    KernelSurface* b = a ? read_surface(path_b) : nullptr;
    if (!b) return 1;
    std::printf("stage read %.6f\n", seconds_since(t));
    t = Clock::now();
    sxs_intersection_tolerances(0.01, 1e-4);
    MarchCurve* curve = nullptr;
    const int result = sxs_march_from(a, b, 0, start_x, &curve);
    std::printf("stage march %.6f\n", seconds_since(t));
    int positions = 0, borders = 0;
    for (const MarchPosition* p = curve ? curve->first : nullptr; p; p = p->next) {
      ++positions;
      if (p->flags & kPosBorderCrossed) ++borders;
    }
    std::printf("count positions %d\ncount border_positions %d\ncount march_result %d\n", positions,
                borders, result);
    for (const MarchPosition* p = curve ? curve->first : nullptr; p; p = p->next)
      std::printf("point %.17g %.17g %.17g\n", p->solver[6], p->solver[7], p->solver[8]);
    if (fit && curve) fit_traced_curve(curve);
    if (curve) free_march_curve(curve);
  } catch (const KernelError& e) {
    std::fprintf(stderr, "surfbench: kernel error %d\n", e.code);
    return 1;
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

bool parse_int(std::string_view s, int* out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A built-in grid ("paraboloid:N", "zplane:H", "wave:N[:K]", "floor:N",
// "xwall:X:N", "smooth:N[:A]"); false when the
// name is none of them or its numbers are bad.
bool builtin_grid(std::string_view name, TestNet* out) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view kind = name.substr(0, colon), args = name.substr(colon + 1);
  int n = 0;
  if (kind == "paraboloid") {
    if (!parse_int(args, &n) || n < 1 || n > 1000) return false;
    *out = paraboloid_net(n);
    return true;
  }
  if (kind == "zplane") {
    double h = 0;
    if (!parse_number(args, &h) || !std::isfinite(h)) return false;
    *out = zplane_net(h);
    return true;
  }
  if (kind == "floor") {
    if (!parse_int(args, &n) || n < 1 || n > 1000) return false;
    *out = floor_net(n);
    return true;
  }
  if (kind == "xwall" || kind == "smooth") {
    const size_t c2 = args.find(':');
    const std::string_view first = args.substr(0, c2);
    const std::string_view second = c2 == std::string_view::npos ? std::string_view() : args.substr(c2 + 1);
    if (kind == "xwall") {
      double x = 0;
      if (!parse_number(first, &x) || !std::isfinite(x) || !parse_int(second, &n) || n < 1 || n > 1000)
        return false;
      *out = xwall_net(x, n);
      return true;
    }
    double a = 0.5;
    if (!parse_int(first, &n) || n < 1 || n > 1000) return false;
    if (c2 != std::string_view::npos && (!parse_number(second, &a) || !std::isfinite(a))) return false;
    *out = smooth_net(n, a);
    return true;
  }
  if (kind == "wave") {
    const size_t c2 = args.find(':');
    double k = 0;
    if (!parse_int(args.substr(0, c2), &n) || n < 1 || n > 1000) return false;
    if (c2 != std::string_view::npos && (!parse_number(args.substr(c2 + 1), &k) || !std::isfinite(k)))
      return false;
    *out = wave_net(n, k);
    return true;
  }
  return false;
}

// The patch net of a built-in grid or a ".dtf" file; false after the
// refusal's message.
bool load_net(const std::string& name, TestNet* out) {
  if (builtin_grid(name, out)) return true;
  KernelOperation op;
  try {
    KernelSurface* s = read_surface(name);
    if (!s) return false;
    *out = make_net(s->n, s->m, [&](int r, int k, double* p) {
      const double* q = s->net + 3 * (static_cast<size_t>(r) * (3 * s->n + 1) + k);
      p[0] = q[0];
      p[1] = q[1];
      p[2] = q[2];
    });
  } catch (const KernelError& e) {
    std::fprintf(stderr, "surfbench: %s: kernel error %d\n", name.c_str(), e.code);
    return false;
  }
  return true;
}

// Both nets, then "stage read"; false after a refusal's message.
bool load_net_pair(const std::string& name_a, const std::string& name_b, TestNet* na, TestNet* nb) {
  const Clock::time_point t = Clock::now();
  if (!load_net(name_a, na) || !load_net(name_b, nb)) return false;
  std::printf("stage read %.6f\n", seconds_since(t));
  std::fflush(stdout);
  return true;
}

int run_intersect(const std::string& name_a, const std::string& name_b, double step, double accuracy,
                  Clock::time_point start) {
  TestNet na, nb;
  if (!load_net_pair(name_a, name_b, &na, &nb)) return 1;
  PatchNet a = na.patch_net(), b = nb.patch_net();
  const Clock::time_point t = Clock::now();
  KernelResultList list;
  const int result = intersection_driver(&a, &b, step, step, accuracy, accuracy, 0, &list);
  std::printf("stage intersect %.6f\n", seconds_since(t));
  int closed = 0;
  for (const KernelResultCurve* c = list.first; c; c = c->next) closed += c->closed ? 1 : 0;
  std::printf("count result %d\ncount curves %d\ncount closed_curves %d\n", result, list.count(), closed);
  print_result_curves(&list, 0);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return result == 0 ? 0 : 1;
}

struct StageTimes {
  Clock::time_point at;
  std::vector<std::pair<std::string, double>> stages;
};

void stage_done(const char* stage, void* user) {
  auto* t = static_cast<StageTimes*>(user);
  t->stages.emplace_back(stage, seconds_since(t->at));
  t->at = Clock::now();
}

void print_point(const char* what, const double* p) {
  std::printf("%s %.17g %.17g %.17g\n", what, p[0], p[1], p[2]);
}

// K x K points a cell of the strip, cell after cell.
void print_strip_samples(const RollingBallRun& run, int k) {
  print_net_samples(PatchNet{run.cells, 1, const_cast<double*>(run.net.data()), 0}, k);
}

int run_rolling_ball(const std::string& name_a, const std::string& name_b, double radius, int side_a,
                     int side_b, int samples, Clock::time_point start) {
  TestNet na, nb;
  if (!load_net_pair(name_a, name_b, &na, &nb)) return 1;
  PatchNet a = na.patch_net(), b = nb.patch_net();
  StageTimes times{Clock::now(), {}};
  RollingBallRun run;
  run.radius = radius;
  run.side_a = side_a;
  run.side_b = side_b;
  run.stage_done = stage_done;
  run.user = &times;
  const int result = rolling_ball_driver(&a, &b, &run);
  std::fflush(stdout);
  std::size_t next = 0;
  auto print_stage = [&](const char* name) {
    if (next < times.stages.size() && times.stages[next].first == name)
      std::printf("stage %s %.6f\n", name, times.stages[next++].second);
  };
  print_stage("intersect");
  print_stage("march");
  std::printf("count positions %zu\n", run.points.size());
  for (const RollingBallPoint& p : run.points) {
    print_point("centre", p.centre);
    print_point("contact_a", p.contact_a);
    print_point("contact_b", p.contact_b);
  }
  print_stage("fit");
  std::printf("count cells %d\n", run.cells);
  if (samples > 0 && run.cells > 0) print_strip_samples(run, samples);
  std::printf("count result %d\n", result);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return result == 0 ? 0 : 1;
}

// "net N M", then the (3M + 1) rows of 3N + 1 points "x y z"; false when a
// write failed.
bool write_net_rows(std::FILE* f, int n, int m, const double* net) {
  bool ok = std::fprintf(f, "net %d %d\n", n, m) > 0;
  const size_t count = (3 * static_cast<size_t>(n) + 1) * (3 * static_cast<size_t>(m) + 1);
  for (size_t k = 0; ok && k < count; ++k)
    ok = std::fprintf(f, "%.17g %.17g %.17g\n", net[3 * k], net[3 * k + 1], net[3 * k + 2]) > 0;
  return ok;
}

// Writes the net to path through a temporary file beside it.
int write_net(const std::string& path, const std::string& name) {
  TestNet net;
  if (!load_net(name, &net)) return 1;
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "surfbench: %s: cannot write\n", path.c_str());
    return 1;
  }
  bool ok = write_net_rows(f, net.n, net.m, net.p.data());
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "surfbench: %s: cannot write\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  double at_u = 0.5, at_v = 0.5;
  long long evals = 0;
  bool print_net = false;
  long long points = 0;
  std::vector<std::string> files;
  if (argc >= 2 && std::string_view(argv[1]) == "--sxs") {
    double x[4];
    const bool fit = argc == 6 && std::string_view(argv[5]) == "--fit";
    if ((argc != 5 && !fit) || !parse_numbers(argv[4], x, 4)) return usage();
    return run_sxs(argv[2], argv[3], x, fit, start);
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--intersect") {
    if (argc < 4) return usage();
    double step = 0.01, accuracy = 1e-5;
    for (int i = 4; i < argc; ++i) {
      const std::string_view a = argv[i];
      double* target = a == "--step" ? &step : a == "--accuracy" ? &accuracy : nullptr;
      if (!target || i + 1 >= argc || !parse_number(argv[++i], target) || !(*target > 0)) return usage();
    }
    return run_intersect(argv[2], argv[3], step, accuracy, start);
  }
  const bool vrb = argc >= 2 && std::string_view(argv[1]) == "--vrb";
  const bool curve_blend = argc >= 2 && std::string_view(argv[1]) == "--curve-blend";
  const bool line_pair = curve_blend || (argc >= 2 && std::string_view(argv[1]) == "--pab");
  if (argc >= 2 && (std::string_view(argv[1]) == "--rolling-ball" || std::string_view(argv[1]) == "--blend" || vrb ||
                    line_pair)) {
    double radius = 0;
    std::vector<double> radii;
    double lines[2][4];
    int first_option = 5;
    if (line_pair) {
      if (argc < 6 || !parse_numbers(argv[4], lines[0], 4) || !parse_numbers(argv[5], lines[1], 4)) return usage();
      first_option = 6;
    } else if (vrb) {
      if (argc < 5) return usage();
      std::string_view list = argv[4];
      for (;;) {
        const std::size_t comma = list.find(',');
        double r = 0;
        if (!parse_number(list.substr(0, comma), &r) || !(r > 0) || !std::isfinite(r)) return usage();
        radii.push_back(r);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
    } else if (argc < 5 || !parse_number(argv[4], &radius) || !(radius > 0) || !std::isfinite(radius)) {
      return usage();
    }
    int sides[2] = {1, 1};
    int samples = 0;
    for (int i = first_option; i < argc; ++i) {
      const std::string_view o = argv[i];
      if (i + 1 >= argc) return usage();
      const std::string_view v = argv[++i];
      if (o == "--sides") {
        double d[2];
        if (!parse_numbers(v, d, 2)) return usage();
        for (int k = 0; k < 2; ++k) {
          if (d[k] != 1 && d[k] != -1) return usage();
          sides[k] = static_cast<int>(d[k]);
        }
      } else if (o == "--samples") {
        if (!parse_int(v, &samples) || samples < 1 || samples > 1000) return usage();
      } else {
        return usage();
      }
    }
    if (line_pair) {
      TestNet na, nb;
      if (!load_net_pair(argv[2], argv[3], &na, &nb)) return 1;
      PatchNet a = na.patch_net(), b = nb.patch_net();
      return (curve_blend ? run_curve_blend : run_pab)(&a, &b, lines[0], lines[1], sides[0], sides[1], samples, start);
    }
    if (vrb) {
      TestNet na, nb;
      if (!load_net_pair(argv[2], argv[3], &na, &nb)) return 1;
      PatchNet a = na.patch_net(), b = nb.patch_net();
      return run_vrb(&a, &b, radii.data(), static_cast<int>(radii.size()), sides[0], sides[1], samples, start);
    }
    if (std::string_view(argv[1]) == "--blend") {
      TestNet na, nb;
      if (!load_net_pair(argv[2], argv[3], &na, &nb)) return 1;
      PatchNet a = na.patch_net(), b = nb.patch_net();
      return run_blend(&a, &b, radius, sides[0], sides[1], samples, start);
    }
    return run_rolling_ball(argv[2], argv[3], radius, sides[0], sides[1], samples, start);
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--silhouette") {
    double d[3], chord = 0.01, march = 0.005;
    if (argc < 4 || !parse_numbers(argv[3], d, 3)) return usage();
    for (int i = 4; i < argc; ++i) {
      const std::string_view o = argv[i];
      double* target = o == "--chord" ? &chord : o == "--march" ? &march : nullptr;
      if (!target || i + 1 >= argc || !parse_number(argv[++i], target) || !(*target > 0)) return usage();
    }
    TestNet net;
    const Clock::time_point t = Clock::now();
    if (!load_net(argv[2], &net)) return 1;
    std::printf("stage read %.6f\n", seconds_since(t));
    PatchNet p = net.patch_net();
    return run_silhouette(&p, d, chord, march, start);
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--write-net") {
    if (argc != 4) return usage();
    return write_net(argv[2], argv[3]);
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--sections") {
    std::vector<double> levels;
    if (argc != 4 || !parse_section_levels(argv[3], &levels)) return usage();
    std::printf("file %s\n", argv[2]);
    TestNet t;
    if (!load_net(argv[2], &t)) return 1;
    PatchNet net = t.patch_net();
    return run_sections(&net, levels, start);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--at" && i + 1 < argc) {
      double uv[2];
      if (!parse_numbers(argv[++i], uv, 2)) return usage();
      at_u = uv[0];
      at_v = uv[1];
    } else if (a == "--evals" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      const auto r = std::from_chars(v.data(), v.data() + v.size(), evals);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || evals < 0) return usage();
    } else if (a == "--points" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      const auto r = std::from_chars(v.data(), v.data() + v.size(), points);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || points < 0) return usage();
    } else if (a == "--net") {
      print_net = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage();
    } else {
      files.emplace_back(a);
    }
  }
  if (files.empty()) return usage();
  for (const std::string& path : files) {
    std::printf("file %s\n", path.c_str());
    std::fflush(stdout);
    KernelOperation op;
    KernelSurface* s = nullptr;
    Clock::time_point t = Clock::now();
    try {
      s = read_surface(path);
    } catch (const KernelError& e) {
      std::fprintf(stderr, "surfbench: %s: kernel error %d\n", path.c_str(), e.code);
      return 1;
    }
    if (!s) return 1;
    std::printf("stage read %.6f\n", seconds_since(t));
    std::printf("count patches_u %d\n", s->n);
    std::printf("count patches_v %d\n", s->m);
    std::printf("count closed %d\n", s->closed);
    double p[3];
    INQ_SURF(s, at_u, at_v, 0, p);
    std::printf("value x %.17g\nvalue y %.17g\nvalue z %.17g\n", p[0], p[1], p[2]);
    if (evals > 0) {
      std::mt19937_64 rng(12345);
      std::uniform_real_distribution<double> du(0.0, s->n), dv(0.0, s->m);
      std::vector<double> us(4096), vs(4096);
      for (size_t k = 0; k < us.size(); ++k) {
        us[k] = du(rng);
        vs[k] = dv(rng);
      }
      double out[27], sum = 0;
      t = Clock::now();
      for (long long k = 0; k < evals; ++k) {
        const size_t q = static_cast<size_t>(k) & 4095;
        INQ_SURF(s, us[q], vs[q], 2, out);
        sum += out[0] + out[9] + out[3] + out[18] + out[12] + out[6];
      }
      std::printf("stage inq_surf %.6f\n", seconds_since(t));
      std::printf("value inq_surf_sum %.17g\n", sum);
    }
    if (points > 0) {
      // Inside the patches and a little past the ends.
      std::mt19937_64 rng(777);
      std::uniform_real_distribution<double> du(-0.2, s->n + 0.2), dv(-0.2, s->m + 0.2);
      static const int order[10][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1},
                                       {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}};
      for (long long k = 0; k < points; ++k) {
        const double u = du(rng), v = dv(rng);
        double out[48];
        INQ_SURF(s, u, v, 3, out);
        std::printf("eval %lld %.17g %.17g", k, u, v);
        for (const auto& e : order)
          for (int x = 0; x < 3; ++x) std::printf(" %.17g", out[3 * (4 * e[0] + e[1]) + x]);
        std::printf("\n");
      }
    }
    if (print_net) write_net_rows(stdout, s->n, s->m, s->net);
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
