// meshoffs2: the offset surface of a closed triangle model, or a wireframe
// basket of bars along its edges.
//
//   meshoffs2 -f IN [-Fm|-Fb] -o OUT [-Om|-Ob] -d D [-M] [-Q1] [-R] [-B] [-J]
//             [-w -p P] [-m TOL]
//
// IN is a triangle exchange file (-Fm; the default) or binary STL (-Fb) of a
// closed model; corners within TOL (-m) become one point. The offset surface
// lies D away from the model on the side its triangles face: outside for a
// model written as it is, inside for one written reversed. It is taken from a
// signed distance field of the model, so it is closed, free of
// self-intersections and rounded where the model's corners and edges are
// convex on the offset side (-M and -Q1 ask for just that); its triangles face
// the way the model's do. With -w it is instead the solid union of square
// bars D thick along every edge of the model, their axes moved P percent of
// half the thickness along the model's corner normals (P 100: the bars lie
// against the surfaces on the side the triangles face; at most 1000), facing
// outward.
// -R, -B and -J are accepted and change nothing.
//
// The result is written to OUT as an exchange file (-Om; the default) or
// binary STL (-Ob) through a new file beside it, renamed over it once
// complete. Exit status 0 on success, else 1 with one line on stderr (also
// when no surface is left at that distance).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mesh/indexed_mesh.h"
#include "model/ops/model_init.h"
#include "tools/meshoffs2_engine.h"
#include "tools/tool_main.h"
#include "tools/tool_numbers.h"

namespace {

struct Args {
  std::string in, out;
  bool in_stl = false, out_stl = false, basket = false;
  bool distance_given = false;
  double distance = 0.0, inside = 100.0, weld_tol = 0.0;
};

// The bars' shift at most: five thicknesses, so that the bars' grid stays
// within the model's reach.
constexpr double kMaxInside = 1000.0;

bool parse_args(int argc, char** argv, Args* args, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-Fm" || a == "-Fb") args->in_stl = a == "-Fb";
    else if (a == "-Om" || a == "-Ob") args->out_stl = a == "-Ob";
    else if (a == "-w") args->basket = true;
    else if (a == "-R" || a == "-B" || a == "-J" || a == "-M" || a == "-Q1") continue;
    else if (a.size() >= 2 && a[0] == '-' && std::string_view("fodpm").find(a[1]) != std::string_view::npos) {
      std::string_view value = a.substr(2);
      if (value.empty()) {
        if (i + 1 >= argc) {
          *error = std::string("no value after ") + std::string(a);
          return false;
        }
        value = argv[++i];
      }
      double* number = nullptr;
      switch (a[1]) {
        case 'f': args->in = value; break;
        case 'o': args->out = value; break;
        case 'd': number = &args->distance; args->distance_given = true; break;
        case 'p': number = &args->inside; break;
        case 'm': number = &args->weld_tol; break;
      }
      if (number && !parse_nonnegative(value, number)) {
        *error = std::string("bad value \"") + std::string(value) + "\" of -" + a[1];
        return false;
      }
    } else {
      *error = std::string("unknown argument \"") + std::string(a) + "\"";
      return false;
    }
  }
  if (args->in.empty()) *error = "no input (-f) given";
  else if (args->out.empty()) *error = "no output (-o) given";
  else if (!args->distance_given || !(args->distance > 0.0)) *error = "no distance (-d) above 0 given";
  else if (args->distance > kToolFloatMax)
    *error = out_of_bound_text("-d", args->distance, true, kToolFloatMax);
  else if (args->inside > kMaxInside)
    *error = out_of_bound_text("-p", args->inside, true, kMaxInside, " percent");
  else return true;
  return false;
}

using Vec = std::array<double, 3>;

Vec point(const IndexedMesh& m, uint32_t i) {
  return {m.points[3 * i], m.points[3 * i + 1], m.points[3 * i + 2]};
}
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec& a) { return std::sqrt(dot(a, a)); }
Vec unit(const Vec& a) {
  const double l = length(a);
  return l > 0.0 ? scale(a, 1.0 / l) : Vec{0, 0, 0};
}

double signed_volume(const IndexedMesh& m) {
  double v = 0.0;
  for (std::size_t t = 0; t < m.triangle_count(); ++t) {
    const Vec a = point(m, m.tris[3 * t]), b = point(m, m.tris[3 * t + 1]),
              c = point(m, m.tris[3 * t + 2]);
    v += dot(a, cross(b, c));
  }
  return v / 6.0;
}

// The largest extent of the mesh's box.
double extent(const IndexedMesh& m) {
  Vec lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (std::size_t i = 0; i < m.points.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], m.points[i + k]);
      hi[k] = std::max(hi[k], m.points[i + k]);
    }
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 0.0});
}

// Cells a third of the distance, but no more than 200 across the result.
double cell_size(double model_extent, double distance) {
  return std::max(distance / 3.0, (model_extent + 2.0 * distance) / 200.0);
}

void flip(IndexedMesh* m) {
  for (std::size_t i = 0; i + 2 < m->tris.size(); i += 3) std::swap(m->tris[i + 1], m->tris[i + 2]);
}

// The bars along the edges as one mesh of closed square prisms (which
// overlap at the corners), their axes moved by shift along the corner
// normals.
IndexedMesh basket_bars(const IndexedMesh& m, double thickness, double shift) {
  std::vector<Vec> normals(m.points.size() / 3, Vec{0, 0, 0});
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (std::size_t t = 0; t < m.triangle_count(); ++t) {
    const uint32_t* v = &m.tris[3 * t];
    const Vec n = cross(sub(point(m, v[1]), point(m, v[0])), sub(point(m, v[2]), point(m, v[0])));
    for (int k = 0; k < 3; ++k) {
      normals[v[k]] = add(normals[v[k]], n);
      edges.emplace(std::minmax(v[k], v[(k + 1) % 3]), 0);
    }
  }
  IndexedMesh bars;
  const double h = thickness / 2.0;
  for (const auto& [e, unused] : edges) {
    const Vec a = add(point(m, e.first), scale(unit(normals[e.first]), shift));
    const Vec b = add(point(m, e.second), scale(unit(normals[e.second]), shift));
    const Vec axis = unit(sub(b, a));
    if (length(sub(b, a)) <= 0.0) continue;
    // Two directions across the bar.
    const Vec helper = std::fabs(axis[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
    const Vec u = scale(unit(cross(axis, helper)), h);
    const Vec w = scale(unit(cross(axis, u)), h);
    // Reaching half a thickness past each end, so that bars meet at corners.
    const Vec a0 = sub(a, scale(axis, h)), b0 = add(b, scale(axis, h));
    const uint32_t base = static_cast<uint32_t>(bars.points.size() / 3);
    const Vec corners[4] = {add(u, w), sub(u, w), scale(add(u, w), -1.0), sub(w, u)};
    for (const Vec& end : {a0, b0})
      for (const Vec& c : corners)
        for (double x : add(end, c)) bars.points.push_back(x);
    const uint32_t quads[6][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6},
                                  {3, 0, 4, 7}, {0, 3, 2, 1}, {4, 5, 6, 7}};
    for (const auto& q : quads)
      for (int k : {0, 1, 2, 0, 2, 3}) bars.tris.push_back(base + q[k]);
  }
  return bars;
}

int run(int argc, char** argv, std::string* error) {
  Args args;
  if (!parse_args(argc, argv, &args, error)) return 1;
  IndexedMesh in;
  if (!indexed_mesh_read(args.in, args.in_stl ? MeshFileFormat::stl : MeshFileFormat::exchange,
                         false, args.weld_tol, &in, error))
    return 1;
  const double size = extent(in);
  IndexedMesh out;
  if (args.basket) {
    const double shift = args.inside / 100.0 * args.distance / 2.0;
    const IndexedMesh bars = basket_bars(in, args.distance, shift);
    if (!level_set_surface(bars, cell_size(size, args.distance / 2.0), 0.0, &out, error)) return 1;
  } else {
    // The side the triangles face: outside for a model as it is.
    const bool reversed = signed_volume(in) < 0.0;
    const double iso = reversed ? -args.distance : args.distance;
    if (!level_set_surface(in, cell_size(size, args.distance), iso, &out, error)) return 1;
    if (reversed) flip(&out);
  }
  return indexed_mesh_write(args.out, out, args.out_stl, error) ? 0 : 1;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  model_init();
  std::string error;
  const int status = run(argc, argv, &error);
  if (status != 0) std::fprintf(stderr, "meshoffs2: %s\n", error.c_str());
  return status;
}

int main(int argc, char** argv) { return tool_main("meshoffs2", argc, argv, tool_body); }
