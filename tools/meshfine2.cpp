// meshfine2: a triangle model refined so that no edge is longer than a
// target length.
//
//   meshfine2 -f IN [-Fb] -o OUT [-Ob] [-e LENGTH] [-m1]
//
// IN is binary STL. Each triangle whose edges are longer than the target is
// split (mesh/refine.h): every long edge into equal pieces, the outline then
// cut back into well-shaped triangles, so that triangles sharing an edge
// split it at the same points. The target is LENGTH (-e), else the mean edge
// length of the model. With -m1 the produced triangles are refined again
// until no edge is longer (at most 20 passes), else once. A target that
// would make more than 10000000 triangles (or eight for each of the model's,
// when that is more) is refused before any is made. The
// result is written to OUT as binary STL through a new file beside it,
// renamed over it once complete. Exit status 0 on success, else 1 with one
// line on stderr.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/indexed_mesh.h"
#include "mesh/refine.h"
#include "model/ops/model_init.h"
#include "tools/tool_main.h"
#include "tools/tool_numbers.h"

namespace {

struct Args {
  std::string in, out;
  double length = 0.0;
  bool repeat = false;
};

constexpr int kMaxPasses = 20;
// Triangles a run may make at most: this many, or eight for each of the
// model's (about 150 bytes each while it runs).
constexpr double kMaxTriangles = 1e7;

// What the refinement's size follows: every edge is cut into pieces of the
// target's length, and with -m1 the area gets covered by triangles of that
// edge length, of about 0.17 t^2 each as the split edges' ear clipping makes
// them (equilateral ones would cover 0.433 t^2). About count + length / t +
// area / (0.17 t^2) triangles (area only with -m1) come out for a target t.
struct RefineLoad {
  static constexpr double kCover = 0.17;
  double count = 0.0, length = 0.0, area = 0.0;
  double triangles(double t) const { return count + length / t + area / (kCover * t * t); }
  // The shortest target that keeps the triangles at most bound (above count).
  double least_target(double bound) const {
    const double a = area / kCover, c = count - bound;
    const double u = a > 0.0 ? (-length + std::sqrt(length * length - 4.0 * a * c)) / (2.0 * a)
                             : -c / length;
    return 1.0 / u;
  }
};

RefineLoad refine_load(const std::vector<float>& facets, bool repeat) {
  RefineLoad load;
  for (std::size_t t = 0; t + 12 <= facets.size(); t += 12) {
    const float* f = &facets[t + 3];
    double e[3][3];
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) e[k][j] = double(f[3 * ((k + 1) % 3) + j]) - f[3 * k + j];
    load.count += 1.0;
    for (const auto& v : e) load.length += std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!repeat) continue;
    const double n[3] = {e[0][1] * e[2][2] - e[0][2] * e[2][1], e[0][2] * e[2][0] - e[0][0] * e[2][2],
                         e[0][0] * e[2][1] - e[0][1] * e[2][0]};
    load.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  return load;
}

bool parse_args(int argc, char** argv, Args* args, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-Fb" || a == "-Ob") continue;
    if (a == "-m1") {
      args->repeat = true;
      continue;
    }
    if (a.size() >= 2 && a[0] == '-' && std::string_view("foe").find(a[1]) != std::string_view::npos) {
      std::string_view value = a.substr(2);
      if (value.empty()) {
        if (i + 1 >= argc) {
          *error = std::string("no value after ") + std::string(a);
          return false;
        }
        value = argv[++i];
      }
      if (a[1] == 'f') {
        args->in = value;
      } else if (a[1] == 'o') {
        args->out = value;
      } else if (!parse_nonnegative(value, &args->length) || !(args->length > 0.0)) {
        *error = std::string("bad value \"") + std::string(value) + "\" of -e";
        return false;
      }
    } else {
      *error = std::string("unknown argument \"") + std::string(a) + "\"";
      return false;
    }
  }
  if (args->in.empty()) *error = "no input (-f) given";
  else if (args->out.empty()) *error = "no output (-o) given";
  else return true;
  return false;
}

// The produced triangles with their corners shared by exact position.
struct Collector {
  IndexedMesh mesh;
  std::map<std::array<float, 3>, uint32_t> index;
  uint32_t point(const float* p) {
    const std::array<float, 3> key{p[0], p[1], p[2]};
    const auto [it, added] = index.emplace(key, static_cast<uint32_t>(index.size()));
    if (added)
      for (float x : key) mesh.points.push_back(x);
    return it->second;
  }
};

int emit(void* data, const float* facet) {
  auto* c = static_cast<Collector*>(data);
  for (int k = 0; k < 3; ++k) c->mesh.tris.push_back(c->point(facet + 3 + 3 * k));
  return 1;
}

int run(int argc, char** argv, std::string* error) {
  Args args;
  if (!parse_args(argc, argv, &args, error)) return 1;
  IndexedMesh in;
  if (!indexed_mesh_read(args.in, MeshFileFormat::stl, false, 0.0, &in, error)) return 1;
  std::vector<float> facets(12 * in.triangle_count(), 0.0f);
  double sum = 0.0;
  for (std::size_t t = 0; t < in.triangle_count(); ++t) {
    float* f = &facets[12 * t];
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j)
        f[3 + 3 * k + j] = static_cast<float>(in.points[3 * in.tris[3 * t + k] + j]);
    sum += facet_mean_edge(f);
  }
  double target = args.length;
  if (target <= 0.0) target = sum / static_cast<double>(in.triangle_count());
  if (!(target > 0.0) || !std::isfinite(target)) {
    *error = "no edge length to refine to";
    return 1;
  }
  const RefineLoad load = refine_load(facets, args.repeat);
  const double bound = std::max(kMaxTriangles, 8.0 * load.count);
  if (const double made = load.triangles(target); !(made <= bound)) {
    *error = out_of_bound_text(args.length > 0.0 ? "-e" : "the mean edge length", target, false,
                               load.least_target(bound),
                               " for this model: it would make about " + tool_number_text(made) +
                                   " triangles, above " + tool_number_text(bound));
    return 1;
  }
  // With -m1 the produced triangles are refined again while an edge is too
  // long; a shared edge is split alike from both sides in every pass.
  Collector c;
  for (int pass = 0; pass < (args.repeat ? kMaxPasses : 1); ++pass) {
    c = Collector{};
    retri_reset();
    RetriSettings& s = retri_settings();
    s.target_length = target;
    s.emit_cb = emit;
    s.emit_data = &c;
    bool refined = false;
    for (std::size_t t = 0; t < facets.size() / 12; ++t) {
      refined = refined || edges_too_long(&facets[12 * t]);
      if (!retri_triangle(&facets[12 * t], nullptr)) {
        *error = "a triangle could not be refined";
        return 1;
      }
    }
    if (!refined) break;
    facets.assign(12 * c.mesh.triangle_count(), 0.0f);
    for (std::size_t t = 0; t < c.mesh.triangle_count(); ++t)
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
          facets[12 * t + 3 + 3 * k + j] =
              static_cast<float>(c.mesh.points[3 * c.mesh.tris[3 * t + k] + j]);
  }
  return indexed_mesh_write(args.out, c.mesh, true, error) ? 0 : 1;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  model_init();
  std::string error;
  const int status = run(argc, argv, &error);
  if (status != 0) std::fprintf(stderr, "meshfine2: %s\n", error.c_str());
  return status;
}

int main(int argc, char** argv) { return tool_main("meshfine2", argc, argv, tool_body); }
