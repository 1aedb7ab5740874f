// curvebench: the Bezier curve and surface routines, timed per stage, for
// whole-process measurements.
//
//   curvebench sample SEGMENTS STEPS
//     stage build (a 3D Bezier-form curve of SEGMENTS segments), stage sample
//     (tessellate_bezier_curve_3d at STEPS steps per segment); count
//     sampled_points and a checksum of the samples.
//   curvebench eval SEGMENTS
//     For each segment at the table steps of curve_nets.h, one line
//     "eval SEGMENT STEP d1x d1y d1z d2x d2y d2z curvature" (the first and
//     second derivative and the curvature), for comparison with a peer.
//   curvebench thin FILE TOL
//     stage read (FILE: one "x y" point a line), stage thin (the 2D polyline
//     thinned at TOL keeping the farthest points, as the thinning command
//     does); count thinned_points.
//   curvebench fit CHAIN TOL [--angle DEG] [--points]
//     stage read (CHAIN: one "x y z" point a line; a closed chain repeats its
//     first point), stage fit (fit_bezier_curve at TOL; with --angle the way
//     the smoothing command fits: tolerance -1, the preset on at TOL and
//     DEG); count points, count segments, with --points each control point
//     as "ctrl X Y Z". A refused chain exits 1.
//   curvebench join FILE
//     stage read (FILE: polylines of "x y" lines, a blank line between two),
//     stage join (the open 2D curves joined as the surface operations join
//     them); count pieces, curves and closed_curves.
//   curvebench cutset FILE
//     stage read (FILE: polylines of "x y" lines, a blank line between two),
//     stage cut (every curve cut by all the others as Cut Set of Curves cuts
//     them, duplicate pieces dropped); count curves, count pieces.
//   curvebench reduce FILE TOL [--out OUT]
//     stage read (FILE: one "x y z" point a line), stage reduce (the
//     two-stage reduction at TOL); count points, count kept; --out writes the
//     kept points, "x y z" a line.
//   curvebench represent FILE FORM METHOD N
//     stage read (FILE: one "x y z" point a line), stage represent (the
//     polyline into FORM, 1 plain, 2 Bezier, 3 B-spline, by METHOD as
//     Representation... does: 1 convert, 2 by tolerance 0.01, 3 by N points,
//     4 refine, others N averaging passes); count points_in, points_out. A
//     refused conversion exits 1.
//   curvebench offset2d CHAIN DIST MODE
//     stage read (CHAIN: "x y" lines), stage offset (offset_chain_2d by DIST
//     in MODE); "point X Y" per offset point.
//   curvebench offset-curve CURVE D
//     stage read (CURVE: the "x y" control points of a 2D Bezier curve),
//     stage offset (offset_bezier_curve_2d, its query answered D); count
//     result, "point X Y" per offset point.
//   curvebench listfit FILE TOL MODE [--align]
//     stage read (FILE: polylines of "x y z" lines, a blank line between
//     two), stage fit (fit_compatible_bezier_curves at TOL, MODE 1 x mode,
//     other length mode, joints aligned with --align); count curves, then
//     "joint C X Y Z" per segment end of curve C.
//   curvebench setsweep SPINE SECTIONS [--spine2 SPINE2] [--mode M]
//     stage read (SPINE, SPINE2: the "x y" control points of 2D B-spline
//     chains, a clamped one storing its ends three times; SECTIONS as for
//     sweep, "joint N" naming a section's station), stage sweep
//     (sweep_section_set of the set along the spine, or between the two, in
//     mode M); count stations, count curves, "curve C X Y Z" per point of
//     result curve C (modes 6 to 9: "section C X Y" per point of the filled
//     section C; the outline modes 1 to 5, 10 and 11: "outline C X Y" per
//     control point of outline curve C). A refused sweep prints its message
//     and exits 1.
//   curvebench wireframe PATCHES TRIM_EDGES
//   curvebench surface_points PATCHES POINTS SEED
//
// A square Bezier grid of PATCHES x PATCHES wavy patches with one trim loop
// of TRIM_EDGES edges round the middle of its domain; its wireframe at one
// line a patch each way and 8 points a span, with the core's start switches
// (line limit 20, trims shown), into a buffer doubled until it fits, as the
// drawing code calls it. Prints "stage NAME SECONDS", "count NAME VALUE"
// and peak_mb.
//
//   curvebench grid ROWS COLUMNS
// A uniform cubic B-spline grid of ROWS rows of COLUMNS points, point (r, c)
// (0-based) at (c, r, sin(c / 3) cos(r / 4)): stage to_bezier (its Bezier
// form), stage wireframe (one line a span each way, 8 points a span, line
// limit 20), stage rays (10,000 rays along -z from z = 10 over the interior of
// the domain, x and y from an mt19937 seeded 1: 1 + 0.5 + u (COLUMNS - 4)
// with u = draw / 2^32, the same for y with ROWS); counts patches,
// wireframe_polylines, rays, ray_hits; value ray_max_error, the largest
// distance of a hit from the Bezier form at the hit's parameters.
//
//   curvebench project SHAPE N
// A bicubic surface made in code (SHAPE plane, cylinder closed in u, sphere
// with poles at vmin and vmax, or torus; util/tests/surface_shapes.h) and a
// closed polyline of N points within 0.002 of it
// (util/tests/projection_curves.h), projected into the surface's domain at
// tolerance 0.01: stage build, stage analyse
// (analyse_surface_domain), stage project (project_curve_to_surface_domain);
// counts pole1, pole2, seam1, seam2, loops, open_loops, max_distance_um and
// peak_mb.
//
//   curvebench sweep PATH SECTIONS [--rail2 PATH2] [--twist R] [--mode 2]
//                    [--rows] [--samples K]
// PATH: a 3D Bezier-form curve, one "x y z" control point a line, 4 a segment
// (joints repeated). SECTIONS: 2D Bezier-form sections, one "x y" a line, a
// blank line between two; a line "joint J" gives its section joint J. The
// sections as a section set swept along PATH (or between PATH and PATH2) as
// Build sweeps them: stage read, stage sweep; count rows (sections placed),
// count result (the sweep's answer). A refused sweep prints its message and
// exits 1. --rows prints each placed row point as "row J X Y Z", --samples K
// prints K x K points a patch of the surface as "sample X Y Z".
//
//   curvebench loops FILE
// FILE: a closed 2D polygon, one "x y" point a line. Its self-crossing loops
// removed (remove_loop_self_crossings): count removed N, then the points left
// as "point X Y".
//
//   curvebench bulge X1 Y1 X2 Y2 B
// The arc of a DXF bulge B from (X1, Y1) to (X2, Y2) (bulge_to_arc):
// "arc CX CY R START SWEEP" (radians), or "count result 0" for none.
//
// surface_points prints a random Bezier net of PATCHES x PATCHES patches
// ("net ROWS COLUMNS", then one "x y z" line a control point, row by row) and
// POINTS random surface points evaluated exactly ("point U V X Y Z"), for
// occt_wireframe_peer --check to compare with Geom_BezierSurface::D0.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_shell.h"
#include "bench/curve_nets.h"
#include "bench/curvebench_ends.h"
#include "bench/grid_surface.h"
#include "bench/stage_clock.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "core/wireframe_settings.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_fit.h"
#include "curves/bezier_segment.h"
#include "curves/bezier_wireframe.h"
#include "core/shell.h"
#include "curves/bezier_offset.h"
#include "curves/curve_join.h"
#include "curves/curve_list_fit.h"
#include "curves/curves_init.h"
#include "curves/grid_surface_eval.h"
#include "curves/polyline_reduce.h"
#include "model/ops/curve_represent.h"
#include "curves/polyline_thin.h"
#include "curves/sweeps.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/bspline_wireframe.h"
#include "surfaces/bulge_arcs.h"
#include "surfaces/curve_set_cut.h"
#include "surfaces/chain_offset_2d.h"
#include "surfaces/loop_self_crossings.h"
#include "surfaces/ray_cast.h"
#include "surfaces/section_set_sweep.h"
#include "surfaces/surfaces_init.h"
#include "util/curveproj.h"
#include "util/flatten.h"
#include "util/tests/surface_shapes.h"

namespace {

// Reads one number at p, after blanks; p moves past it. False when none.
template <class T>
bool read_number(const char*& p, const char* end, T* v) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  const auto r = std::from_chars(p, end, *v);
  if (r.ec != std::errc()) return false;
  p = r.ptr;
  return true;
}

template <class T>
bool read_whole(const char* s, T* v) {
  const std::string_view t(s);
  const char* p = t.data();
  return read_number(p, p + t.size(), v) && p == t.data() + t.size();
}

bool read_int(const char* s, int* v) { return read_whole(s, v); }

std::vector<int32_t> curve_record(int segments) {
  const std::vector<float> net = curve_nets::random_bezier_net(segments, 1);
  std::vector<int32_t> rec(12 + net.size());
  init_record(rec.data(), BEZ_CURV3, PDATA);
  for (std::size_t i = 0; i < net.size(); ++i) rec[12 + i] = float_word(net[i]);
  rec[W_DATALEN] = static_cast<int32_t>(net.size());
  return rec;
}

// Coordinate of control point k (1-based) along a direction: joins stored
// twice land on the same value.
float grid_coordinate(int k) { return static_cast<float>((k - 1) - (k - 1) / 4); }

// A square wavy grid of n x n patches.
std::vector<int32_t> wavy_grid(int n) {
  return grid_surface(4 * n, 4 * n, BEZ_CTRL3, [](int i, int j, float q[3]) {
    q[0] = grid_coordinate(j);
    q[1] = grid_coordinate(i);
    q[2] = std::sin(q[0] * 0.3f) * std::cos(q[1] * 0.2f);
  });
}

// A trim set holding one wavy loop of `edges` edges round the domain's middle.
std::vector<int32_t> trim_set(int patches, int edges) {
  const int32_t head = get_header_length_for_subtype(INTERSET2);
  const int32_t loop_head = get_header_length_for_subtype(PDATA);
  std::vector<int32_t> t(static_cast<std::size_t>(head + loop_head + 2 * edges), 0);
  init_record(t.data(), NODE, INTERSET2);
  int32_t* l = t.data() + head;
  init_record(l, POLYG2, PDATA);
  l[W_DATALEN] = 2 * edges;
  const double c = patches / 2.0, r = patches * 0.35;
  for (int k = 0; k < edges; ++k) {
    const double a = 2 * M_PI * k / edges;
    const double rr = r * (1 + 0.05 * std::sin(7 * a));
    l[loop_head + 2 * k] = float_word(static_cast<float>(c + rr * std::cos(a)));
    l[loop_head + 2 * k + 1] = float_word(static_cast<float>(c + rr * std::sin(a)));
  }
  t[W_DATALEN] = loop_head + 2 * edges;
  return t;
}

int wireframe(int patches, int edges) {
  const auto start = Clock::now();
  surfaces_init();
  wireframe_settings_reset();
  auto t = Clock::now();
  const std::vector<int32_t> surface = wavy_grid(patches);
  const std::vector<int32_t> trims = trim_set(patches, edges);
  std::printf("stage build %.4f\n", seconds_since(t));

  t = Clock::now();
  std::vector<int32_t> out(100000, 0);
  int doublings = 0;
  while (!bezier_surface_wireframe(surface.data(), 1, 1, 8, trims.data(), nullptr, out.data(),
                                   out.size())) {
    out.assign(2 * out.size(), 0);
    ++doublings;
  }
  std::printf("stage wireframe %.4f\n", seconds_since(t));

  long polylines = 0, points = 0;
  rec_for_each_child(out.data(), [&](const int32_t* c) {
    ++polylines;
    points += rec_datalen(c) / 3;
    return true;
  });
  std::printf("count wireframe_polylines %ld\n", polylines);
  std::printf("count wireframe_points %ld\n", points);
  std::printf("count buffer_doublings %d\n", doublings);
  std::printf("stage total %.4f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

// The B-spline grid of curvebench grid.
std::vector<int32_t> bspline_wavy_grid(int rows, int cols) {
  return grid_surface(rows, cols, BSP_CTRL3, [](int i, int j, float q[3]) {
    q[0] = static_cast<float>(j - 1);
    q[1] = static_cast<float>(i - 1);
    q[2] = static_cast<float>(std::sin((j - 1) / 3.0) * std::cos((i - 1) / 4.0));
  });
}

// The Bezier form's point at surface parameters (row, column), in doubles.
void bezier_form_point(const std::vector<int32_t>& bez, double row, double col, double out[3]) {
  const int head = rec_headlen(bez.data());
  const int row_words = rec_totlen(bez.data() + head);
  const int patch_rows = (rec_datalen(bez.data()) / row_words) / 4;
  const int patch_cols = rec_datalen(bez.data() + head) / 12;
  const int i = std::clamp(static_cast<int>(row), 0, patch_rows - 1);
  const int j = std::clamp(static_cast<int>(col), 0, patch_cols - 1);
  auto bern = [](double t, double n[4]) {
    const double w = 1 - t;
    n[0] = w * w * w, n[1] = 3 * w * w * t, n[2] = 3 * w * t * t, n[3] = t * t * t;
  };
  double bu[4], bv[4];
  bern(row - i, bu), bern(col - j, bv);
  for (int k = 0; k < 3; ++k) out[k] = 0;
  for (int a = 0; a < 4; ++a) {
    const int32_t* r = bez.data() + head + static_cast<std::ptrdiff_t>(4 * i + a) * row_words;
    const int32_t* p = r + rec_headlen(r) + 12 * j;
    for (int b = 0; b < 4; ++b)
      for (int k = 0; k < 3; ++k) out[k] += bu[a] * bv[b] * word_float(p[3 * b + k]);
  }
}

int grid(int rows, int cols) {
  const auto start = Clock::now();
  surfaces_init();
  wireframe_settings_reset();
  const std::vector<int32_t> surface = bspline_wavy_grid(rows, cols);

  auto t = Clock::now();
  std::vector<int32_t> bez(bezier_form_words(surface.data()), 0);
  if (bez.empty() || !bspline_grid_to_bezier(surface.data(), bez.data())) return 1;
  std::printf("stage to_bezier %.6f\n", seconds_since(t));
  std::printf("count patches %d\n", (rows - 3) * (cols - 3));

  t = Clock::now();
  std::vector<int32_t> out(100000, 0);
  while (!bspline_surface_wireframe(surface.data(), 1, 1, 8, nullptr, nullptr, out.data(), out.size()))
    out.assign(2 * out.size(), 0);
  std::printf("stage wireframe %.6f\n", seconds_since(t));
  long polylines = 0;
  rec_for_each_child(out.data(), [&](const int32_t*) {
    ++polylines;
    return true;
  });
  std::printf("count wireframe_polylines %ld\n", polylines);

  constexpr int kRays = 10000;
  std::mt19937 random(1);
  std::vector<float> origins(2 * kRays);
  for (int k = 0; k < kRays; ++k) {
    origins[2 * k] = static_cast<float>(1.5 + random() / 4294967296.0 * (cols - 4));
    origins[2 * k + 1] = static_cast<float>(1.5 + random() / 4294967296.0 * (rows - 4));
  }
  t = Clock::now();
  std::vector<float> hits(5 * kRays, 0.0f);
  std::vector<char> hit(kRays, 0);
  const float down[3] = {0, 0, -1};
  for (int k = 0; k < kRays; ++k) {
    const float o[3] = {origins[2 * k], origins[2 * k + 1], 10};
    float* h = &hits[5 * k];
    hit[k] = static_cast<char>(ray_surface_nearest_hit(surface.data(), o, down, h, h + 3, h + 4, k > 0));
  }
  std::printf("stage rays %.6f\n", seconds_since(t));
  int count = 0;
  double worst = 0;
  for (int k = 0; k < kRays; ++k) {
    if (!hit[k]) continue;
    ++count;
    const float* h = &hits[5 * k];
    double p[3];
    bezier_form_point(bez, h[4], h[3], p);
    worst = std::max(worst, std::sqrt((p[0] - h[0]) * (p[0] - h[0]) + (p[1] - h[1]) * (p[1] - h[1]) +
                                      (p[2] - h[2]) * (p[2] - h[2])));
  }
  release_patch_net_cache();
  std::printf("count rays %d\n", kRays);
  std::printf("count ray_hits %d\n", count);
  std::printf("value ray_max_error %.3g\n", worst);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

int surface_points(int patches, int count, int seed) {
  surfaces_init();
  std::mt19937 random(static_cast<unsigned>(seed));
  std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
  std::vector<int32_t> s = wavy_grid(patches);
  const int32_t head = rec_headlen(s.data());
  const int32_t row_words = rec_totlen(s.data() + head);
  const int rows = 4 * patches, cols = 4 * patches;
  std::printf("net %d %d\n", rows, cols);
  for (int i = 0; i < rows; ++i) {
    int32_t* p = s.data() + head + static_cast<std::ptrdiff_t>(i) * row_words;
    p += rec_headlen(p);
    for (int j = 0; j < 3 * cols; j += 3) {
      for (int c = 0; c < 3; ++c) p[j + c] = float_word(coordinate(random));
      std::printf("%.9g %.9g %.9g\n", word_float(p[j]), word_float(p[j + 1]), word_float(p[j + 2]));
    }
  }
  std::uniform_real_distribution<float> parameter(0.0f, static_cast<float>(patches));
  for (int k = 0; k < count; ++k) {
    const float u = parameter(random), v = parameter(random);
    float q[3];
    eval_surface_point(s.data(), u, v, q);
    std::printf("point %.9g %.9g %.9g %.9g %.9g\n", u, v, q[0], q[1], q[2]);
  }
  return 0;
}

// A whole number from 1 to 100000.
bool positive(const char* s, int* v) { return read_int(s, v) && *v >= 1 && *v <= 100000; }

// The points of a text file of "x y" lines as a POLYL2 record; false with a
// message when the file cannot be read or holds something else.
int usage();

// The whole file; false with a message when it cannot be read.
bool read_text(const char* path, std::string* text) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::perror(path);
    return false;
  }
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) std::perror(path);
  return !failed;
}

// Points of `dim` numbers each (x y, or x y z) as a POLYL2 / POLYL3 record.
bool read_polyline(const char* path, std::vector<int32_t>* rec, int dim = 2) {
  std::string text;
  if (!read_text(path, &text)) return false;
  rec->assign(12, 0);
  init_record(rec->data(), dim == 3 ? POLYL3 : POLYL2, PDATA);
  const char* p = text.data();
  const char* end = p + text.size();
  float v[3] = {0, 0, 0};
  while (read_number(p, end, &v[0])) {
    int k = 1;
    while (k < dim && read_number(p, end, &v[k])) ++k;
    if (k < dim) break;
    for (int i = 0; i < dim; ++i) rec->push_back(float_word(v[i]));
  }
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  if (p != end || rec->size() - 12 > 2'000'000'000u) {
    std::fprintf(stderr, "%s: not a list of %s points\n", path, dim == 3 ? "x y z" : "x y");
    return false;
  }
  (*rec)[W_DATALEN] = static_cast<int32_t>(rec->size() - 12);
  return true;
}

// Stage read of a 3D polyline file ("x y z" a line); false when it cannot be read.
bool read_chain_stage(const char* path, std::vector<int32_t>* chain) {
  const auto t = Clock::now();
  if (!read_polyline(path, chain, 3)) return false;
  std::printf("stage read %.6f\n", seconds_since(t));
  return true;
}

// curvebench fit CHAIN TOL [--angle DEG] [--points]
int fit(int argc, char** argv) {
  double tol = 0, angle = -1;
  bool points = false;
  if (argc < 4 || !read_whole(argv[3], &tol) || !(tol > 0)) return usage();
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--angle") == 0 && i + 1 < argc) {
      if (!read_whole(argv[++i], &angle) || !(angle > 0 && angle < 180)) return usage();
    } else if (std::strcmp(argv[i], "--points") == 0) {
      points = true;
    } else {
      return usage();
    }
  }
  const auto start = Clock::now();
  std::vector<int32_t> chain;
  if (!read_chain_stage(argv[2], &chain)) return 1;
  auto t = Clock::now();
  const std::size_t n = static_cast<std::size_t>(rec_datalen(chain.data()) / 3);
  std::vector<int32_t> out(12 + 12 * (n + 2), 0);
  int r = 0;
  if (angle > 0) {
    // As the smoothing command fits: tolerance -1 with the preset on.
    smoothing_settings().preset = 1;
    smoothing_settings().preset_tolerance = static_cast<float>(tol);
    smoothing_settings().preset_angle = static_cast<float>(angle);
    r = fit_bezier_curve(chain.data(), out.data(), -1);
    smoothing_settings().preset = 0;
  } else {
    r = fit_bezier_curve(chain.data(), out.data(), static_cast<float>(tol));
  }
  std::printf("stage fit %.6f\n", seconds_since(t));
  if (!r) {
    std::fprintf(stderr, "%s: the fitter refused the chain\n", argv[2]);
    return 1;
  }
  const int count = rec_datalen(out.data()) / 3;
  std::printf("count points %zu\n", n);
  std::printf("count segments %d\n", count / 4);
  if (points) {
    for (int k = 0; k < count; ++k) {
      const int32_t* w = out.data() + 12 + 3 * k;
      std::printf("ctrl %.9g %.9g %.9g\n", word_float(w[0]), word_float(w[1]), word_float(w[2]));
    }
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

int thin(const char* path, const char* tol_text) {
  double tol = 0;
  if (!read_whole(tol_text, &tol) || !(tol > 0)) return usage();
  const auto start = Clock::now();
  auto t = Clock::now();
  std::vector<int32_t> poly;
  if (!read_polyline(path, &poly)) return 1;
  std::printf("stage read %.6f\n", seconds_since(t));
  t = Clock::now();
  std::vector<int32_t> out(poly.size(), 0);
  thin_polyline_2d(poly.data(), tol, -1, 1, out.data());
  std::printf("stage thin %.6f\n", seconds_since(t));
  std::printf("count points %d\n", rec_datalen(poly.data()) / 2);
  std::printf("count thinned_points %d\n", rec_datalen(out.data()) / 2);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

int loops(const char* path) {
  std::vector<int32_t> poly;
  if (!read_polyline(path, &poly)) return 1;
  poly[W_LISTTYPE] = POLYG2;
  std::vector<int32_t> out;
  const auto t = Clock::now();
  const int removed = remove_loop_self_crossings(poly.data(), &out);
  std::printf("stage loops %.6f\n", seconds_since(t));
  std::printf("count removed %d\n", removed);
  const int32_t* d = out.data() + rec_headlen(out.data());
  for (int32_t i = 0; i + 1 < rec_datalen(out.data()); i += 2)
    std::printf("point %.9g %.9g\n", static_cast<double>(word_float(d[i])), static_cast<double>(word_float(d[i + 1])));
  return 0;
}

int bulge(char** argv) {
  double v[5];
  for (int i = 0; i < 5; ++i)
    if (!read_whole(argv[2 + i], &v[i])) return usage();
  double c[2], r = 0, start = 0, sweep = 0;
  if (!bulge_to_arc(v[0], v[1], v[2], v[3], v[4], c, &r, &start, &sweep)) {
    std::printf("count result 0\n");
    return 0;
  }
  std::printf("arc %.17g %.17g %.17g %.17g %.17g\n", c[0], c[1], r, start, sweep);
  return 0;
}

// The polylines of a text file of "x y" (dim 3: "x y z") lines, a blank
// line between two, as the POLYL2 (POLYL3) children of a CURVESET; false
// with a message on anything else.
bool read_polylines(const char* path, std::vector<int32_t>* set, int dim = 2) {
  std::string text;
  if (!read_text(path, &text)) return false;
  set->assign(static_cast<std::size_t>(get_header_length_for_subtype(CURVESET)), 0);
  init_record(set->data(), NODE, CURVESET);
  std::size_t open = 0;  // offset of the polyline being read, 0: none
  const char* p = text.data();
  const char* end = p + text.size();
  auto blanks = [](const char*& q, const char* e) {
    while (q < e && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
  };
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!eol) eol = end;
    const char* q = p;
    float v[3] = {0, 0, 0};
    if (read_number(q, eol, &v[0])) {
      int k = 1;
      for (; k < dim; ++k) {
        blanks(q, eol);
        if (!read_number(q, eol, &v[k])) break;
      }
      if (k < dim) break;
      blanks(q, eol);
      if (q != eol) break;
      if (!open) {
        open = set->size();
        set->resize(open + 12, 0);
        init_record(set->data() + open, dim == 3 ? POLYL3 : POLYL2, PDATA);
      }
      for (int i = 0; i < dim; ++i) set->push_back(float_word(v[i]));
      (*set)[open + W_DATALEN] += dim;
    } else {
      blanks(q, eol);
      if (q != eol) break;
      open = 0;
    }
    p = eol < end ? eol + 1 : end;
  }
  if (p < end || set->size() > 2'000'000'000u) {
    std::fprintf(stderr, "%s: not polylines of %s points\n", path, dim == 3 ? "x y z" : "x y");
    return false;
  }
  (*set)[W_DATALEN] = static_cast<int32_t>(set->size()) - rec_headlen(set->data());
  return true;
}

// "point X Y" per point of a 2D point list.
void print_points_2d(const int32_t* rec) {
  const int n = chain_point_count(rec, 2);
  for (int k = 1; k <= n; ++k) {
    const int32_t* w = chain_point(rec, 2, k);
    std::printf("point %.9g %.9g\n", word_float(w[0]), word_float(w[1]));
  }
}

// curvebench offset2d CHAIN DIST MODE
int offset2d(char** argv) {
  double dist = 0;
  int mode = 0;
  if (!read_whole(argv[3], &dist) || !read_int(argv[4], &mode)) return usage();
  const auto start = Clock::now();
  auto t = Clock::now();
  std::vector<int32_t> chain;
  if (!read_polyline(argv[2], &chain, 2)) return 1;
  std::printf("stage read %.6f\n", seconds_since(t));
  t = Clock::now();
  std::vector<int32_t> out(chain.size() + 64, 0);
  offset_chain_2d(chain.data(), out.data(), static_cast<float>(dist), mode);
  std::printf("stage offset %.6f\n", seconds_since(t));
  print_points_2d(out.data());
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

// The distance the offset query is answered with.
double g_offset_answer = 0;
int answer_offset_query(std::vector<QueryField>& fields, bool) {
  for (QueryField& f : fields) f.real_value = g_offset_answer;
  return 1;
}

// curvebench offset-curve CURVE D
int offset_curve(char** argv) {
  if (!read_whole(argv[3], &g_offset_answer)) return usage();
  const auto start = Clock::now();
  curves_init();
  auto t = Clock::now();
  std::vector<int32_t> curve;
  if (!read_polyline(argv[2], &curve, 2)) return 1;
  curve[W_LISTTYPE] = BEZ_CURV2;
  std::printf("stage read %.6f\n", seconds_since(t));
  ShellServices s = shell_services_headless();
  s.run_query = answer_offset_query;
  shell_services_install(s);
  t = Clock::now();
  std::vector<int32_t> out(curve.size() + 64, 0);
  const int r = offset_bezier_curve_2d(curve.data(), out.data());
  std::printf("stage offset %.6f\n", seconds_since(t));
  std::printf("count result %d\n", r);
  print_points_2d(out.data());
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

// curvebench listfit FILE TOL MODE [--align]
int listfit(int argc, char** argv) {
  double tol = 0;
  int mode = 0;
  if (argc < 5 || argc > 6 || !read_whole(argv[3], &tol) || !(tol > 0) || !read_int(argv[4], &mode))
    return usage();
  const bool align = argc == 6 && std::strcmp(argv[5], "--align") == 0;
  if (argc == 6 && !align) return usage();
  const auto start = Clock::now();
  curves_init();
  auto t = Clock::now();
  std::vector<int32_t> set;
  if (!read_polylines(argv[2], &set, 3)) return 1;
  std::printf("stage read %.6f\n", seconds_since(t));
  t = Clock::now();
  std::vector<int32_t> out;
  fit_compatible_bezier_curves(set.data(), &out, static_cast<float>(tol), mode, align ? 1 : 0);
  std::printf("stage fit %.6f\n", seconds_since(t));
  std::printf("count curves %d\n", count_child_records(out.data()));
  int c = 0;
  rec_for_each_child(out.data(), [&](const int32_t* curve) {
    ++c;
    const int n = chain_point_count(curve, 3);
    for (int k = 4; k <= n; k += 4) {
      const int32_t* w = chain_point(curve, 3, k);
      std::printf("joint %d %.9g %.9g %.9g\n", c, word_float(w[0]), word_float(w[1]), word_float(w[2]));
    }
    return true;
  });
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

int join(const char* path) {
  const auto start = Clock::now();
  auto t = Clock::now();
  std::vector<int32_t> set;
  if (!read_polylines(path, &set)) return 1;
  std::printf("stage read %.6f\n", seconds_since(t));
  const int pieces = count_child_records(set.data());
  t = Clock::now();
  join_open_curves(set.data(), set.data());
  std::printf("stage join %.6f\n", seconds_since(t));
  int curves = 0, closed = 0;
  rec_for_each_child(set.data(), [&](const int32_t* c) {
    ++curves;
    if (rec_listtype(c) == POLYG2) ++closed;
    return true;
  });
  std::printf("count pieces %d\n", pieces);
  std::printf("count curves %d\n", curves);
  std::printf("count closed_curves %d\n", closed);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

int cutset(const char* path) {
  const auto start = Clock::now();
  auto t = Clock::now();
  std::vector<int32_t> set;
  if (!read_polylines(path, &set)) return 1;
  std::vector<CutCurve> curves;
  rec_for_each_child(set.data(), [&](const int32_t* c) {
    curves.emplace_back(c, rec_end(c));
    return true;
  });
  std::printf("stage read %.6f\n", seconds_since(t));
  t = Clock::now();
  const std::vector<CutCurve> pieces = cut_curve_set_2d(curves, 1);
  std::printf("stage cut %.6f\n", seconds_since(t));
  std::printf("count curves %zu\n", curves.size());
  std::printf("count pieces %zu\n", pieces.size());
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

int reduce(int argc, char** argv) {
  if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--out") == 0)) return usage();
  double tol = 0;
  if (!read_whole(argv[3], &tol) || !(tol > 0)) return usage();
  const auto start = Clock::now();
  std::vector<int32_t> chain;
  if (!read_chain_stage(argv[2], &chain)) return 1;
  auto t = Clock::now();
  std::vector<int32_t> kept;
  reduce_polyline(chain.data(), static_cast<float>(tol), kept);
  std::printf("stage reduce %.6f\n", seconds_since(t));
  std::printf("count points %d\n", rec_datalen(chain.data()) / 3);
  std::printf("count kept %d\n", rec_datalen(kept.data()) / 3);
  if (argc == 6) {
    std::FILE* f = std::fopen(argv[5], "w");
    if (!f) {
      std::perror(argv[5]);
      return 1;
    }
    const int32_t* p = kept.data() + rec_headlen(kept.data());
    for (int i = 0; i + 2 < rec_datalen(kept.data()); i += 3)
      std::fprintf(f, "%.9g %.9g %.9g\n", word_float(p[i]), word_float(p[i + 1]), word_float(p[i + 2]));
    if (std::fclose(f) != 0) {
      std::perror(argv[5]);
      return 1;
    }
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

int represent(char** argv) {
  double form = 0, method = 0, n = 0;
  if (!read_whole(argv[3], &form) || !read_whole(argv[4], &method) || !read_whole(argv[5], &n) ||
      form < 1 || form > 3 || n < 0)
    return usage();
  const auto start = Clock::now();
  std::vector<int32_t> chain;
  if (!read_chain_stage(argv[2], &chain)) return 1;
  auto t = Clock::now();
  CurveRepresentation r;
  r.target = static_cast<int>(form);
  r.method = static_cast<int>(method);
  r.count = r.passes = static_cast<int>(n);
  std::vector<int32_t> out;
  int message = 0;
  const bool ok = represent_curve(chain.data(), r, out, &message);
  std::printf("stage represent %.6f\n", seconds_since(t));
  std::printf("count points_in %d\n", rec_datalen(chain.data()) / 3);
  std::printf("count points_out %d\n", ok ? rec_datalen(out.data()) / 3 : 0);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return ok ? 0 : 1;
}

// How far the curves of `project` stray from their surfaces: trim curves are
// drawn on or near the surface they trim.
constexpr double kProjectionOffset = 0.002;

int project(const char* shape, int n) {
  const auto start = Clock::now();
  auto t = Clock::now();
  surface_shapes::Shape s;
  if (!surface_shapes::named(s, shape)) return usage();
  std::vector<surface_shapes::Point> points(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    projection_curve_point(shape, i, n, points[static_cast<std::size_t>(i)].data(), kProjectionOffset);
  CurveSegmentList* curve = surface_shapes::closed_polygon(points);
  std::printf("stage build %.6f\n", seconds_since(t));
  t = Clock::now();
  SurfaceDomain analysed = s.domain;
  analyse_surface_domain(&analysed);
  std::printf("stage analyse %.6f\n", seconds_since(t));
  t = Clock::now();
  ProjectionResult result;
  const int loops = project_curve_to_surface_domain(&s.domain, curve, 0.01, nullptr, &result);
  std::printf("stage project %.6f\n", seconds_since(t));
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("count pole1 %d\ncount pole2 %d\ncount seam1 %d\ncount seam2 %d\n", analysed.pole1,
              analysed.pole2, analysed.seam1, analysed.seam2);
  std::printf("count loops %d\ncount open_loops %d\n", loops, result.open_loops);
  std::printf("count max_distance_um %.0f\n", result.max_distance * 1000);
  std::printf("peak_mb %.1f\n", peak_mb());
  free_projection_result(&result);
  free_curve_segment_list(curve);
  reset_flatten_state();
  reset_patch_scratch();
  free_bernstein_caches();
  return loops > 0 ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: curvebench sample SEGMENTS STEPS | eval SEGMENTS\n"
               "       curvebench thin FILE TOL\n"
               "       curvebench fit CHAIN TOL [--angle DEG] [--points]\n"
               "       curvebench join FILE\n"
               "       curvebench cutset FILE\n"
               "       curvebench reduce FILE TOL [--out OUT]\n"
               "       curvebench represent FILE FORM METHOD N\n"
               "       curvebench offset2d CHAIN DIST MODE | offset-curve CURVE D\n"
               "       curvebench listfit FILE TOL MODE [--align]\n"
               "       curvebench loops FILE\n"
               "       curvebench bulge X1 Y1 X2 Y2 B\n"
               "       curvebench wireframe PATCHES TRIM_EDGES\n"
               "       curvebench surface_points PATCHES POINTS SEED\n"
               "       curvebench grid ROWS COLUMNS\n"
               "       curvebench project plane|cylinder|sphere|torus POINTS\n"
               "       curvebench extend sheet:N L | cap tube:R:H:K[:bspline]\n"
               "       curvebench fill circle:R:Z[:TILT] | tube:R:H:K\n"
               "       curvebench tracer quads|patch|bspline5|loops OUT\n"
               "       curvebench setsweep SPINE SECTIONS [--spine2 SPINE2] [--mode M]\n"
               "       curvebench sweep PATH SECTIONS [--rail2 PATH2] [--twist R] [--mode 2]\n"
               "                        [--rows] [--samples K]\n");
  return 2;
}

// A 3D Bezier-form curve of "x y z" lines (4 points a segment) as a BEZ_CURV3
// record; false with a message on anything else.
bool read_bezier_path(const char* path, std::vector<int32_t>* rec) {
  std::string text;
  if (!read_text(path, &text)) return false;
  rec->assign(12, 0);
  init_record(rec->data(), BEZ_CURV3, PDATA);
  const char* p = text.data();
  const char* end = p + text.size();
  float v = 0;
  while (read_number(p, end, &v)) rec->push_back(float_word(v));
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  const std::size_t words = rec->size() - 12;
  if (p != end || words == 0 || words % 12 != 0 || words > 2'000'000'000u) {
    std::fprintf(stderr, "%s: not a 3D Bezier curve of x y z points, 4 a segment\n", path);
    return false;
  }
  (*rec)[W_DATALEN] = static_cast<int32_t>(words);
  return true;
}

// The sections of a SECTIONS file as the BEZ_CURV2 / SECTION children of a
// SECTIONSET; false with a message on anything else.
bool read_sections(const char* path, std::vector<int32_t>* set) {
  std::string text;
  if (!read_text(path, &text)) return false;
  set->assign(static_cast<std::size_t>(get_header_length_for_subtype(SECTIONSET)), 0);
  init_record(set->data(), NODE, SECTIONSET);
  std::size_t open = 0;  // offset of the section being read, 0: none
  int joint = 0;         // joint for the next section
  bool bad = false;
  const char* p = text.data();
  const char* end = p + text.size();
  auto skip_blanks = [](const char*& q, const char* e) {
    while (q < e && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
  };
  while (p < end && !bad) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!eol) eol = end;
    const char* q = p;
    skip_blanks(q, eol);
    float x = 0, y = 0;
    int j = 0;
    if (eol - q >= 5 && std::strncmp(q, "joint", 5) == 0) {
      q += 5;
      bad = !read_number(q, eol, &j);
      skip_blanks(q, eol);
      bad = bad || q != eol;
      if (open)
        set_subrecord_word7(set->data() + open, j);
      else
        joint = j;
    } else if (read_number(q, eol, &x)) {
      skip_blanks(q, eol);
      bad = !read_number(q, eol, &y);
      skip_blanks(q, eol);
      bad = bad || q != eol;
      if (!open) {
        open = set->size();
        set->resize(open + static_cast<std::size_t>(get_header_length_for_subtype(SECTION)), 0);
        init_record(set->data() + open, BEZ_CURV2, SECTION);
        set_subrecord_float6(set->data() + open, 1.0f);
        set_subrecord_word7(set->data() + open, joint);
        joint = 0;
      }
      set->push_back(float_word(x));
      set->push_back(float_word(y));
      (*set)[open + W_DATALEN] += 2;
    } else {
      bad = q != eol;
      open = 0;
    }
    p = eol < end ? eol + 1 : end;
  }
  if (!bad && set->size() <= 2'000'000'000u)
    (*set)[W_DATALEN] = static_cast<int32_t>(set->size()) - rec_headlen(set->data());
  if (bad || rec_datalen(set->data()) == 0) {
    std::fprintf(stderr, "%s: not sections of x y points\n", path);
    return false;
  }
  return true;
}

// Messages of the sweeps go to standard output.
int print_box(const char* text) {
  std::printf("message %s\n", text);
  return 1;
}

int sweep(int argc, char** argv) {
  if (argc < 4) return usage();
  const char* rail2_path = nullptr;
  float twist = 0;
  int mode = 0, samples = 0;
  bool rows = false;
  for (int i = 4; i < argc; ++i) {
    const std::string_view o(argv[i]);
    const bool has_value = i + 1 < argc;
    if (o == "--rail2" && has_value) {
      rail2_path = argv[++i];
    } else if (o == "--twist" && has_value) {
      if (!read_whole(argv[++i], &twist) || !std::isfinite(twist)) return usage();
    } else if (o == "--mode" && has_value) {
      if (!read_int(argv[++i], &mode)) return usage();
    } else if (o == "--samples" && has_value) {
      if (!read_int(argv[++i], &samples) || samples < 1 || samples > 1000) return usage();
    } else if (o == "--rows") {
      rows = true;
    } else {
      return usage();
    }
  }
  bench_shell_install(argv[0], print_box);
  curves_init();

  const auto start = Clock::now();
  auto t = Clock::now();
  std::vector<int32_t> path, rail2, set;
  if (!read_bezier_path(argv[2], &path) || !read_sections(argv[3], &set)) return 1;
  if (rail2_path && !read_bezier_path(rail2_path, &rail2)) return 1;
  std::printf("stage read %.6f\n", seconds_since(t));

  t = Clock::now();
  std::vector<int32_t> surface;
  int result = 0;
  if (rail2_path) {
    result = sweep_section_two_rails(path.data(), rail2.data(), set.data(), surface, nullptr);
  } else {
    const int32_t* first = set.data() + rec_headlen(set.data());
    result = sweep_section_one_rail(path.data(), set.data(), first, surface, nullptr, twist, 0, mode);
  }
  std::printf("stage sweep %.6f\n", seconds_since(t));
  if (result == 0 || surface.empty() || grid_row_count(surface.data()) < 1) {
    std::printf("count result %d\n", result);
    return 1;
  }
  const int m = grid_row_count(surface.data());
  const int length = grid_row_length(surface.data());
  const bool closed = curve3d_is_closed(path.data()) == 2;
  const int placed = length / 4 + (closed ? 0 : 1);
  std::printf("count rows %d\n", placed);
  std::printf("count result %d\n", result);
  if (rows) {
    for (int j = 1; j <= placed; ++j)
      for (int k = 1; k <= m; ++k) {
        const int32_t* p = chain_point(grid_row(surface.data(), k), 3, j == 1 ? 1 : 4 * j - 4);
        std::printf("row %d %.9g %.9g %.9g\n", j, word_float(p[0]), word_float(p[1]),
                    word_float(p[2]));
      }
  }
  if (samples > 0) {
    const int pu = m / 4, pv = length / 4;
    for (int a = 0; a < pu; ++a)
      for (int b = 0; b < pv; ++b)
        for (int i = 0; i < samples; ++i)
          for (int k = 0; k < samples; ++k) {
            const float fu = samples == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(samples - 1);
            const float fv = samples == 1 ? 0.5f : static_cast<float>(k) / static_cast<float>(samples - 1);
            float q[3];
            eval_surface_point(surface.data(), static_cast<float>(a) + std::min(fu, 0.999999f),
                               static_cast<float>(b) + std::min(fv, 0.999999f), q);
            std::printf("sample %.9g %.9g %.9g\n", q[0], q[1], q[2]);
          }
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

// curvebench setsweep SPINE SECTIONS [--spine2 SPINE2] [--mode M]
int setsweep(int argc, char** argv) {
  if (argc < 4) return usage();
  const char* spine2_path = nullptr;
  int mode = 0;
  for (int i = 4; i < argc; ++i) {
    const std::string_view o(argv[i]);
    if (o == "--spine2" && i + 1 < argc) {
      spine2_path = argv[++i];
    } else if (o == "--mode" && i + 1 < argc) {
      if (!read_int(argv[++i], &mode)) return usage();
    } else {
      return usage();
    }
  }
  bench_shell_install(argv[0], print_box);
  curves_init();
  surfaces_init();
  const auto start = Clock::now();
  auto t = Clock::now();
  std::vector<int32_t> spine, spine2, set;
  if (!read_polyline(argv[2], &spine, 2) || !read_sections(argv[3], &set)) return 1;
  if (spine2_path && !read_polyline(spine2_path, &spine2, 2)) return 1;
  std::vector<int32_t> spines(static_cast<std::size_t>(get_header_length_for_subtype(CURVESET)), 0);
  init_record(spines.data(), NODE, CURVESET);
  for (std::vector<int32_t>* c : {&spine, &spine2}) {
    if (c->empty()) continue;
    (*c)[W_LISTTYPE] = BSP_CURV2;
    spines.insert(spines.end(), c->begin(), c->end());
  }
  spines[W_DATALEN] = static_cast<int32_t>(spines.size()) - rec_headlen(spines.data());
  set_section_word6(set.data(), 1);  // sections as drawn, not turned
  std::printf("stage read %.6f\n", seconds_since(t));
  t = Clock::now();
  std::vector<int32_t> result;
  const int ok = sweep_section_set(spines.data(), spines.data(), set.data(), nullptr, nullptr, mode, &result);
  std::printf("stage sweep %.6f\n", seconds_since(t));
  if (!ok) return 1;
  std::printf("count stations %zu\n", spine_stations(spine.data()).size() / 2);
  int c = 0;
  if (!result.empty())
    rec_for_each_child(result.data(), [&](const int32_t*) { return ++c > 0; });
  std::printf("count curves %d\n", c);
  c = 0;
  if (!result.empty())
    rec_for_each_child(result.data(), [&](const int32_t* k) {
      ++c;
      const int32_t* w = k + rec_headlen(k);
      if (rec_listtype(k) / 10 == 2) {  // the slots of modes 6 to 9, or outlines
        const char* what = mode >= 6 && mode <= 9 ? "section" : "outline";
        for (int i = 0; i + 1 < rec_datalen(k); i += 2)
          std::printf("%s %d %.9g %.9g\n", what, c, word_float(w[i]), word_float(w[i + 1]));
        return true;
      }
      for (int i = 0; i + 2 < rec_datalen(k); i += 3)
        std::printf("curve %d %.9g %.9g %.9g\n", c, word_float(w[i]), word_float(w[i + 1]), word_float(w[i + 2]));
      return true;
    });
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

int curves(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view mode(argv[1]);
  int segments = 0, steps = 0;
  if (!read_int(argv[2], &segments) || segments < 1 || segments > 10'000'000) return usage();
  const auto start = Clock::now();
  curves_init();
  if (mode == "sample") {
    if (argc != 4 || !read_int(argv[3], &steps) || steps < 1 || steps > 1024) return usage();
    auto t = Clock::now();
    const std::vector<int32_t> curve = curve_record(segments);
    std::vector<int32_t> out(polyline_record_size(segments, steps, 3));
    std::printf("stage build %.6f\n", seconds_since(t));
    t = Clock::now();
    tessellate_bezier_curve_3d(curve.data(), 4, 4 * segments, steps, out.data());
    std::printf("stage sample %.6f\n", seconds_since(t));
    const int points = rec_datalen(out.data()) / 3;
    double sum = 0;
    for (int i = 0; i < 3 * points; ++i) sum += word_float(out[rec_headlen(out.data()) + i]);
    std::printf("count sampled_points %d\n", points);
    std::printf("checksum %.6e\n", sum);
  } else if (mode == "eval") {
    if (argc != 3) return usage();
    const std::vector<int32_t> curve = curve_record(segments);
    for (int s = 0; s < segments; ++s) {
      for (int j : curve_nets::kEvalSteps) {
        float d1[3], d2[3];
        bezier_derivative_3d_at_step(curve.data(), 4 * s + 1, j, d1);
        bezier_second_derivative_3d_at_step(curve.data(), 4 * s + 1, j, d2);
        const double k = bezier_curvature_3d_at_step(curve.data(), 4 * s + 1, j);
        std::printf("eval %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.12g\n", s, j, d1[0], d1[1], d1[2],
                    d2[0], d2[1], d2[2], k);
      }
    }
  } else {
    return usage();
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int ends = curvebench_ends(argc, argv); ends >= 0) return ends;
  int a = 0, b = 0;
  if (argc == 4 && std::strcmp(argv[1], "wireframe") == 0 && positive(argv[2], &a) &&
      positive(argv[3], &b))
    return wireframe(a, b);
  if (argc >= 2 && std::strcmp(argv[1], "grid") == 0)
    return argc == 4 && positive(argv[2], &a) && positive(argv[3], &b) && a >= 4 && b >= 4 &&
                   a <= 2000 && b <= 2000
               ? grid(a, b)
               : usage();
  if (argc >= 2 && std::strcmp(argv[1], "project") == 0)
    return argc == 4 && read_int(argv[3], &a) && a >= 3 && a <= 10'000'000 ? project(argv[2], a) : usage();
  if (argc >= 2 && std::strcmp(argv[1], "sweep") == 0) return sweep(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "setsweep") == 0) return setsweep(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "join") == 0) return argc == 3 ? join(argv[2]) : usage();
  if (argc >= 2 && std::strcmp(argv[1], "reduce") == 0) return reduce(argc, argv);
  if (argc == 6 && std::strcmp(argv[1], "represent") == 0) return represent(argv);
  if (argc >= 2 && std::strcmp(argv[1], "cutset") == 0) return argc == 3 ? cutset(argv[2]) : usage();
  if (argc >= 2 && std::strcmp(argv[1], "offset2d") == 0) return argc == 5 ? offset2d(argv) : usage();
  if (argc >= 2 && std::strcmp(argv[1], "offset-curve") == 0) return argc == 4 ? offset_curve(argv) : usage();
  if (argc >= 2 && std::strcmp(argv[1], "listfit") == 0) return listfit(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "loops") == 0) return argc == 3 ? loops(argv[2]) : usage();
  if (argc >= 2 && std::strcmp(argv[1], "bulge") == 0) return argc == 7 ? bulge(argv) : usage();
  if (argc >= 2 && std::strcmp(argv[1], "fit") == 0) return fit(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "thin") == 0)
    return argc == 4 ? thin(argv[2], argv[3]) : usage();
  int seed = 0;
  if (argc == 5 && std::strcmp(argv[1], "surface_points") == 0 && positive(argv[2], &a) &&
      positive(argv[3], &b) && positive(argv[4], &seed))
    return surface_points(a, b, seed);
  if (argc >= 2 && (std::strcmp(argv[1], "wireframe") == 0 || std::strcmp(argv[1], "surface_points") == 0))
    return usage();
  return curves(argc, argv);
}
