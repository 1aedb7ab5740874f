// extend sheet:N L | cap tube:R:H:K[:bspline] | fill circle:R:Z[:TILT] |
// fill tube:R:H:K | tracer quads|patch|bspline5|loops OUT. With --stl OUT
// the first three write their result surfaces (each with the trim group
// after it) triangulated to chord 0.001 as binary STL and print `count
// facets`, `count open_edges` (edges not used exactly twice), `value
// stl_area` and `value stl_volume` (enclosed, by the divergence theorem);
// fill circle also `value plane_error` (the corners' largest distance from
// the circle's plane).
#include "bench/curvebench_ends.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <map>
#include <string_view>
#include <vector>

#include "bench/stl_file.h"
#include "core/record_buffer.h"
#include "surfaces/surface_services.h"

#include "core/geometry.h"
#include "core/grid.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/ops/model_init.h"
#include "surfaces/planar_fill.h"
#include "surfaces/surface_reshape.h"
#include "surfaces/tracer_geometry.h"

namespace {

using Words = std::vector<int32_t>;

int usage() {
  std::fprintf(stderr,
               "usage: curvebench extend sheet:N L [--stl OUT]\n"
               "       curvebench cap tube:R:H:K[:bspline] [--stl OUT]\n"
               "       curvebench fill circle:R:Z[:TILT] | tube:R:H:K [--stl OUT]\n"
               "       curvebench tracer quads|patch|bspline5|loops OUT\n");
  return 2;
}

// The numbers after "name:" separated by ':'; the words that are not numbers
// go to `flags`.
bool parse_spec(std::string_view s, std::string_view name, std::vector<double>* v, std::vector<std::string>* flags) {
  if (s.substr(0, name.size()) != name || s.size() <= name.size() || s[name.size()] != ':') return false;
  s.remove_prefix(name.size() + 1);
  while (!s.empty()) {
    const std::size_t c = s.find(':');
    const std::string_view part = s.substr(0, c);
    double x = 0;
    const auto r = std::from_chars(part.data(), part.data() + part.size(), x);
    if (r.ec == std::errc() && r.ptr == part.data() + part.size() && std::isfinite(x))
      v->push_back(x);
    else
      flags->emplace_back(part);
    s = c == std::string_view::npos ? std::string_view() : s.substr(c + 1);
  }
  return true;
}

Words point_rec(int32_t lt, int32_t st, const std::vector<float>& xs) {
  Words w(std::size_t(get_header_length_for_subtype(st)), 0);
  init_record(w.data(), lt, st);
  for (float x : xs) w.push_back(float_word(x));
  w[W_DATALEN] = int32_t(xs.size());
  return w;
}

Words node(int32_t st, const std::vector<Words>& kids) {
  Words w(std::size_t(get_header_length_for_subtype(st)), 0);
  init_record(w.data(), NODE, st);
  for (const Words& k : kids) w.insert(w.end(), k.begin(), k.end());
  w[W_DATALEN] = int32_t(w.size()) - rec_headlen(w.data());
  return w;
}

// K Bezier arcs round (radius R; 4 points each) one patch up (height H), or the closed
// B-spline grid of K points round, clamped up.
Words tube(double r, double h, int k, bool bspline) {
  std::vector<Words> rows;
  if (bspline) {
    for (int i = 0; i < 6; ++i) {
      std::vector<float> xs;
      for (int j = 0; j < k + 3; ++j) {
        const double a = 2 * M_PI * (j % k) / k;
        xs.insert(xs.end(), {float(r * std::cos(a)), float(r * std::sin(a)), float(i < 3 ? 0 : h)});
      }
      rows.push_back(point_rec(BSP_CTRL3, CONTROL, xs));
    }
  } else {
    const double t = 2 * M_PI / k, c = 4.0 / 3.0 * std::tan(t / 4);
    for (int i = 0; i < 4; ++i) {
      std::vector<float> xs;
      for (int s = 0; s < k; ++s) {
        // The last arc ends exactly where the first starts.
        const double a0 = s * t, a1 = s + 1 == k ? 0.0 : (s + 1) * t;
        const double p[4][2] = {{std::cos(a0), std::sin(a0)},
                                {std::cos(a0) - c * std::sin(a0), std::sin(a0) + c * std::cos(a0)},
                                {std::cos(a1) + c * std::sin(a1), std::sin(a1) - c * std::cos(a1)},
                                {std::cos(a1), std::sin(a1)}};
        for (int q = 0; q < 4; ++q)
          xs.insert(xs.end(), {float(r * p[q][0]), float(r * p[q][1]), float(h * i / 3)});
      }
      rows.push_back(point_rec(BEZ_CTRL3, CONTROL, xs));
    }
  }
  return node(SURFACE, rows);
}

Words sheet(int n) {
  std::vector<Words> rows;
  for (int i = 0; i < 4 * n; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < 4 * n; ++j) xs.insert(xs.end(), {float(j), float(i), 0});
    rows.push_back(point_rec(BEZ_CTRL3, CONTROL, xs));
  }
  return node(SURFACE, rows);
}

double dist(const int32_t* a, const int32_t* b) {
  double s = 0;
  for (int k = 0; k < 3; ++k) s += std::pow(double(word_float(a[k])) - word_float(b[k]), 2);
  return std::sqrt(s);
}

// The triangles (9 doubles each) of one surface, trimmed by trims when
// given, to chord 0.001; false when the triangulation failed.
bool surface_triangles(const int32_t* surface, const int32_t* trims, std::vector<double>* corners) {
  RecordBuffer out;
  if (!buffer_append_new_record(&out, NODE, ROOT, nullptr)) return false;
  bool done;
  if (get_record_curve_form(surface) == BSPLINE) {
    RecordBuffer bez;
    done = bspline_surface_to_bezier(surface, &bez, 0) && bez.root &&
           triangulate_surface_to_facets(bez.root, trims, 0.001, 0.01, &out);
    free_record_buffer(&bez);
  } else {
    done = triangulate_surface_to_facets(surface, trims, 0.001, 0.01, &out);
  }
  if (done)
    rec_for_each_child(out.root, [&](const int32_t* set) {
      rec_for_each_child(set, [&](const int32_t* face) {
        if (get_point3d_count(face) < 3) return true;
        for (int i = 1; i <= 3; ++i)
          for (int k = 0; k < 3; ++k) corners->push_back(word_float(get_point3d(face, i)[k]));
        return true;
      });
      return true;
    });
  free_record_buffer(&out);
  return done;
}

// The STL of a result: a surface, or a list of surfaces each with its trim
// group after it; its lines as the file's head says. 0, or 1 when a surface
// did not triangulate or the file was not written.
int write_result_stl(const std::string& path, const Words& result, const double* plane) {
  std::vector<double> c;
  bool ok = true;
  if (rec_subtype(result.data()) == SURFACE) {
    ok = surface_triangles(result.data(), nullptr, &c);
  } else {
    std::vector<const int32_t*> kids;
    rec_for_each_child(result.data(), [&](const int32_t* k) {
      kids.push_back(k);
      return true;
    });
    for (std::size_t i = 0; i < kids.size() && ok; ++i) {
      if (rec_subtype(kids[i]) == INTERSET2) continue;
      const int32_t* trims = i + 1 < kids.size() && rec_subtype(kids[i + 1]) == INTERSET2 ? kids[i + 1] : nullptr;
      ok = surface_triangles(kids[i], trims, &c);
    }
  }
  const std::size_t n = c.size() / 9;
  if (!ok || !write_stl_triangles(path, n, [&](std::size_t k) { return c.data() + 9 * k; }, "curvebench")) {
    std::printf("count facets 0\n");
    return 1;
  }
  // Edges by their corners' float coordinates, either way round.
  using Corner = std::array<float, 3>;
  std::map<std::pair<Corner, Corner>, int> edges;
  double area = 0, volume = 0, plane_error = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double* p = c.data() + 9 * k;
    Corner q[3];
    for (int i = 0; i < 3; ++i) q[i] = {float(p[3 * i]), float(p[3 * i + 1]), float(p[3 * i + 2])};
    for (int i = 0; i < 3; ++i) ++edges[std::minmax(q[i], q[(i + 1) % 3])];
    const double e[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double g[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const double x[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0]};
    area += std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) / 2;
    volume += (p[0] * (p[4] * p[8] - p[5] * p[7]) - p[1] * (p[3] * p[8] - p[5] * p[6]) +
               p[2] * (p[3] * p[7] - p[4] * p[6])) / 6;
    if (plane)
      for (int i = 0; i < 3; ++i)
        plane_error = std::max(plane_error, std::fabs(p[3 * i] * plane[0] + p[3 * i + 1] * plane[1] +
                                                      p[3 * i + 2] * plane[2] - plane[3]));
  }
  int open = 0;
  for (const auto& [edge, uses] : edges) open += uses != 2;
  std::printf("count facets %zu\ncount open_edges %d\nvalue stl_area %.9g\nvalue stl_volume %.9g\n", n, open, area,
              std::fabs(volume));
  if (plane) std::printf("value plane_error %.3g\n", plane_error);
  return 0;
}

// "--stl OUT" as the last two arguments: OUT, and argc less them.
std::string stl_option(int* argc, char** argv) {
  if (*argc >= 2 && std::string_view(argv[*argc - 2]) == "--stl") {
    *argc -= 2;
    return argv[*argc + 1];
  }
  return {};
}

int extend(int argc, char** argv) {
  const std::string stl = stl_option(&argc, argv);
  std::vector<double> v;
  std::vector<std::string> f;
  double length = 0;
  if (argc != 4 || !parse_spec(argv[2], "sheet", &v, &f) || v.size() != 1 || !f.empty() || v[0] < 1 || v[0] > 200)
    return usage();
  const auto r = std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), length);
  if (r.ec != std::errc() || !std::isfinite(length)) return usage();
  const Words s = sheet(int(v[0]));
  Words out;
  const int result = extend_surface_ends(s.data(), float(length), &out);
  std::printf("count result %d\n", result);
  std::printf("count rows %d\n", result ? grid_row_count(out.data()) : 0);
  double err = 0;
  if (result) {
    const int rows = grid_row_count(out.data()), cols = grid_row_length(out.data()), old = grid_row_count(s.data());
    for (int j = 1; j <= cols; ++j) {
      err = std::max(err, std::fabs(dist(get_surface_control_point(out.data(), 1, j), get_surface_control_point(s.data(), 1, j)) - length));
      err = std::max(err, std::fabs(dist(get_surface_control_point(out.data(), rows, j),
                                         get_surface_control_point(s.data(), old, j)) - length));
    }
  }
  std::printf("value extension_error %.9g\n", err);
  return result && !stl.empty() ? write_result_stl(stl, out, nullptr) : 0;
}

int cap(int argc, char** argv) {
  const std::string stl = stl_option(&argc, argv);
  std::vector<double> v;
  std::vector<std::string> f;
  if (argc != 3 || !parse_spec(argv[2], "tube", &v, &f) || v.size() != 3 || f.size() > 1 ||
      (f.size() == 1 && f[0] != "bspline") || !(v[0] > 0) || !(v[1] > 0) || v[2] < 3 || v[2] > 10000)
    return usage();
  const bool bspline = f.size() == 1;
  const Words t = tube(v[0], v[1], int(v[2]), bspline);
  Words out;
  const int result = bspline ? cap_bspline_surface_ends(t.data(), &out) : cap_bezier_surface_ends(t.data(), &out);
  std::printf("count result %d\n", result);
  std::printf("count rows %d\n", grid_row_count(out.data()));
  return result && !stl.empty() ? write_result_stl(stl, out, nullptr) : 0;
}

// The area the trim loops keep on a flat fill: their parameter areas scaled
// by the patch's size per parameter unit.
double fill_area(const Words& list, int* loops) {
  double area = 0;
  const int32_t* surface = nullptr;
  rec_for_each_child(list.data(), [&](const int32_t* c) {
    if (rec_subtype(c) != INTERSET2) {
      surface = c;
      return true;
    }
    const int rows = grid_row_count(surface), cols = grid_row_length(surface);
    const double du = dist(get_surface_control_point(surface, 1, 1), get_surface_control_point(surface, 1, cols)) / 2;
    const double dv = dist(get_surface_control_point(surface, 1, 1), get_surface_control_point(surface, rows, 1)) / 2;
    rec_for_each_child(c, [&](const int32_t* l) {
      if (rec_subtype(l) == FRAME || rec_listtype(l) != POLYG2) return true;
      ++*loops;
      const int n = chain_point_count(l, 2);
      double a = 0;
      for (int k = 1; k <= n; ++k) {
        const int32_t* p = chain_point(l, 2, k);
        const int32_t* q = chain_point(l, 2, k % n + 1);
        a += double(word_float(p[0])) * word_float(q[1]) - double(word_float(q[0])) * word_float(p[1]);
      }
      area += std::fabs(a) / 2 * du * dv;
      return true;
    });
    return true;
  });
  return area;
}

int fill(int argc, char** argv) {
  const std::string stl = stl_option(&argc, argv);
  std::vector<double> v;
  std::vector<std::string> f;
  if (argc != 3) return usage();
  Words out;
  int result = 0;
  double plane[4];
  bool circle = false;
  if (parse_spec(argv[2], "circle", &v, &f)) {
    if (!f.empty() || v.size() < 2 || v.size() > 3 || !(v[0] > 0)) return usage();
    const double tilt = v.size() == 3 ? v[2] * M_PI / 180 : 0;
    // (0, 0, 1) turned about x by the tilt, at the distance Z.
    plane[0] = 0;
    plane[1] = -std::sin(tilt);
    plane[2] = std::cos(tilt);
    plane[3] = v[1];
    circle = true;
    std::vector<float> xs;
    for (int k = 0; k < 64; ++k) {
      const double a = 2 * M_PI * k / 64, x = v[0] * std::cos(a), y = v[0] * std::sin(a), z = v[1];
      xs.insert(xs.end(), {float(x), float(y * std::cos(tilt) - z * std::sin(tilt)), float(y * std::sin(tilt) + z * std::cos(tilt))});
    }
    result = fill_closed_curves(point_rec(POLYG3, PDATA, xs).data(), &out);
  } else if (parse_spec(argv[2], "tube", &v, &f)) {
    if (!f.empty() || v.size() != 3 || !(v[0] > 0) || !(v[1] > 0) || v[2] < 3 || v[2] > 10000) return usage();
    result = fill_surface_ends(tube(v[0], v[1], int(v[2]), false).data(), &out);
  } else {
    return usage();
  }
  int loops = 0;
  const double area = result ? fill_area(out, &loops) : 0;
  std::printf("count result %d\n", result);
  std::printf("count records %d\n", result ? count_child_records(out.data()) : 0);
  std::printf("count trim_loops %d\n", loops);
  std::printf("value area %.9g\n", area);
  return result && !stl.empty() ? write_result_stl(stl, out, circle ? plane : nullptr) : 0;
}

int tracer(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string_view what(argv[2]);
  Words rec, trims;
  int kind = BEZIER;
  if (what == "quads") {
    rec = node(POLYHD, {point_rec(POLYG3, FACE, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}),
                        point_rec(POLYG3, FACE, {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1})});
    kind = LINEAR;
  } else if (what == "patch" || what == "loops" || what == "bspline5") {
    const int n = what == "bspline5" ? 5 : 4;
    std::vector<Words> rows;
    for (int i = 0; i < n; ++i) {
      std::vector<float> xs;
      for (int j = 0; j < n; ++j) xs.insert(xs.end(), {float(i), float(j), 0});
      rows.push_back(point_rec(n == 5 ? BSP_CTRL3 : BEZ_CTRL3, CONTROL, xs));
    }
    rec = node(SURFACE, rows);
    if (n == 5) kind = BSPLINE;
    if (what == "loops") {
      std::vector<Words> kids;
      for (int m : {5, 7}) {
        std::vector<float> xs;
        for (int k = 0; k < m; ++k) {
          const double a = 2 * M_PI * k / m;
          xs.insert(xs.end(), {float(0.5 + 0.3 * std::cos(a)), float(0.5 + 0.3 * std::sin(a))});
        }
        kids.push_back(point_rec(POLYG2, INTER, xs));
      }
      trims = node(INTERSET2, kids);
    }
  } else {
    return usage();
  }
  const int form = kind == LINEAR ? 1 : kind;
  const int result = write_tracer_geometry_file(argv[3], kind, rec.data(), trims.empty() ? nullptr : trims.data(),
                                                form, 1, 0, 0);
  std::printf("count result %d\n", result);
  return result ? 0 : 1;
}

}  // namespace

int curvebench_ends(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string_view c(argv[1]);
  if (c != "extend" && c != "cap" && c != "fill" && c != "tracer") return -1;
  model_init();
  if (c == "extend") return extend(argc, argv);
  if (c == "cap") return cap(argc, argv);
  if (c == "fill") return fill(argc, argv);
  return tracer(argc, argv);
}
