#include "mesh/slice/layer_slicer.h"

#include <unistd.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/file_io.h"
#include "mesh/slice/cli_stream.h"
#include "mesh/indexed_mesh.h"
#include "mesh/output_beside.h"
#include "mesh/polygon.h"
#include "mesh/sections.h"
#include "mesh/stl_file_list.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"

namespace {

namespace fs = std::filesystem;

// Every triangle of the tree once, in leaf order.
std::vector<TopoTriangle*> tree_triangles(MeshContext* ctx) {
  std::vector<TopoTriangle*> tris;
  tris.reserve(ctx->tri_count);
  const uint32_t stamp = ++ctx->visit_stamp;
  std::vector<TreeNode*> stack;
  if (ctx->tree) stack.push_back(ctx->tree);
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    if (n->left || n->right) {
      if (n->right) stack.push_back(n->right);
      if (n->left) stack.push_back(n->left);
      continue;
    }
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || r->stamp == stamp) continue;
      r->stamp = stamp;
      TopoTriangle* t = r->topo;
      if (t && t->v[0] && t->v[1] && t->v[2]) tris.push_back(t);
    }
  }
  return tris;
}

double perpendicular_distance(const float* p, const float* a, const float* b) {
  const double dx = static_cast<double>(b[0]) - a[0], dy = static_cast<double>(b[1]) - a[1];
  const double px = static_cast<double>(p[0]) - a[0], py = static_cast<double>(p[1]) - a[1];
  const double len2 = dx * dx + dy * dy;
  if (len2 <= 0.0) return std::sqrt(px * px + py * py);
  const double t = std::clamp((px * dx + py * dy) / len2, 0.0, 1.0);
  const double ex = px - t * dx, ey = py - t * dy;
  return std::sqrt(ex * ex + ey * ey);
}

// Marks in keep the points of [first, last] that Douglas-Peucker keeps;
// first and last are kept by the caller.
void douglas_peucker(const std::vector<float>& xy, std::size_t first, std::size_t last,
                     std::size_t n, double tol, std::vector<char>& keep) {
  std::vector<std::pair<std::size_t, std::size_t>> stack{{first, last}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    double worst = -1.0;
    std::size_t at = a;
    for (std::size_t i = a + 1; i < b; ++i) {
      const double d = perpendicular_distance(&xy[2 * (i % n)], &xy[2 * (a % n)], &xy[2 * (b % n)]);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (worst > tol) {
      keep[at % n] = 1;
      stack.push_back({a, at});
      stack.push_back({at, b});
    }
  }
}

double signed_area(const std::vector<float>& xy) {
  const std::size_t n = xy.size() / 2;
  double a = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    a += static_cast<double>(xy[2 * i]) * xy[2 * j + 1] - static_cast<double>(xy[2 * j]) * xy[2 * i + 1];
  }
  return 0.5 * a;
}

void reverse_points(std::vector<float>& xy) {
  const std::size_t n = xy.size() / 2;
  for (std::size_t i = 0, j = n - 1; i < j; ++i, --j) {
    std::swap(xy[2 * i], xy[2 * j]);
    std::swap(xy[2 * i + 1], xy[2 * j + 1]);
  }
}

// A section polygon taken apart into a contour and its points' normals.
struct RawContour {
  bool closed = false;
  std::vector<float> xy;
  std::vector<float> normals;
};

RawContour take_polygon(const IntersectionPolygon* plg) {
  RawContour c;
  int32_t n = plg->count;
  c.closed = plg_is_closed(plg) != 0;
  if (c.closed) --n;  // the repeated first point
  c.xy.reserve(2 * static_cast<std::size_t>(n));
  c.normals.reserve(3 * static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const PolygonPoint& p = plg->points[i];
    c.xy.push_back(p.pos[0]);
    c.xy.push_back(p.pos[1]);
    for (int k = 0; k < 3; ++k) c.normals.push_back(p.second ? p.second[k] : 0.0f);
  }
  return c;
}

SliceContour finish_contour(RawContour& raw, const LayerSliceOptions& opt) {
  SliceContour out;
  const bool closed = raw.closed && raw.xy.size() >= 6;
  if (closed && !opt.walls) out.dir = orient_contour(raw.xy, raw.normals);
  if (opt.thin_tolerance > 0.0) thin_contour(raw.xy, closed, opt.thin_tolerance);
  out.xy = std::move(raw.xy);
  if (closed && opt.walls) {  // a wall line ends where it began
    out.xy.push_back(out.xy[0]);
    out.xy.push_back(out.xy[1]);
  }
  return out;
}

bool write_all(std::FILE* f, const std::vector<SliceLayer>& layers, const float box[6]) {
  CliStream* s = cli_stream_new();
  if (!s) return false;
  const int writing = CLI_MODE_WRITE, binary = CLI_FORMAT_BINARY;
  int32_t count = 0;
  for (const SliceLayer& l : layers) count += l.contours.empty() ? 0 : 1;
  CliHeader h = cli_header_defaults();
  h.units = 0.01f;
  h.layers = count;
  for (int i = 0; i < 3; ++i) {
    h.range[i][0] = box[i] / h.units;
    h.range[i][1] = box[i + 3] / h.units;
  }
  bool ok = cli_stream_set(s, CLI_OPT_FILE, f) && cli_stream_set(s, CLI_OPT_MODE, &writing) &&
            cli_stream_set(s, CLI_OPT_HEADER, &h) && cli_stream_set(s, CLI_OPT_FORMAT, &binary) &&
            cli_stream_set(s, CLI_OPT_UNIT_SCALING, s);
  CliEntity e{};
  for (const SliceLayer& l : layers) {
    if (!ok) break;
    if (l.contours.empty()) continue;
    ok = cli_stream_set(s, CLI_OPT_LAYER_Z, &l.z) != 0;
    for (const SliceContour& c : l.contours) {
      if (!ok) break;
      const bool closed = c.dir != SLICE_DIR_OPEN;
      const std::size_t n = c.xy.size() / 2, points = closed ? n + 1 : n;
      cli_entity_clear(&e);
      if (!cli_entity_reserve(&e, points)) {
        ok = false;
        break;
      }
      e.type = CLI_POLYLINE;
      e.id = 1;
      e.dir = c.dir;
      std::memcpy(e.points, c.xy.data(), c.xy.size() * sizeof(float));
      if (closed) {
        e.points[2 * n] = c.xy[0];
        e.points[2 * n + 1] = c.xy[1];
      }
      e.n = static_cast<int64_t>(points);
      ok = cli_stream_write_entity(s, &e) != 0;
    }
  }
  cli_entity_free(&e);
  const bool closed = cli_stream_close(s) != 0;
  return ok && closed;
}

// A number in the C locale's shortest form.
std::string number_text(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

LayerPlan plan_layers(double zmin, double zmax, const LayerSliceOptions& opt) {
  LayerPlan p;
  p.thickness = opt.thickness;
  if (!(opt.thickness > 0.0) || !std::isfinite(opt.thickness) || !std::isfinite(zmin) ||
      !std::isfinite(zmax) || zmax < zmin)
    return p;
  p.base = opt.from_lowest ? zmin : 0.0;
  // Layers whose middle lies within [zmin, zmax).
  const double lo = std::ceil((zmin - p.base) / p.thickness + 0.5);
  const double hi = std::ceil((zmax - p.base) / p.thickness + 0.5) - 1.0;
  if (hi < lo || hi - lo > 1e8) return p;
  p.first = static_cast<int64_t>(lo);
  p.count = static_cast<int64_t>(hi - lo) + 1;
  return p;
}

int32_t orient_contour(std::vector<float>& xy, const std::vector<float>& normals) {
  const std::size_t n = xy.size() / 2;
  if (n < 3) return SLICE_DIR_OUTER;
  // Material lies to the left of a counter-clockwise outer contour, so the
  // outward normals point to the right of its segments.
  double right = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const double dx = static_cast<double>(xy[2 * j]) - xy[2 * i];
    const double dy = static_cast<double>(xy[2 * j + 1]) - xy[2 * i + 1];
    const double nx = 3 * i + 1 < normals.size() ? normals[3 * i] : 0.0;
    const double ny = 3 * i + 1 < normals.size() ? normals[3 * i + 1] : 0.0;
    right += nx * dy - ny * dx;
  }
  if (right < 0.0) reverse_points(xy);
  return signed_area(xy) >= 0.0 ? SLICE_DIR_OUTER : SLICE_DIR_INNER;
}

void thin_contour(std::vector<float>& xy, bool closed, double tol) {
  const std::size_t n = xy.size() / 2;
  if (!(tol > 0.0) || n < (closed ? 4u : 3u)) return;
  std::vector<char> keep(n, 0);
  keep[0] = 1;
  if (closed) {
    // Split the ring at point 0 and the point farthest from it.
    std::size_t far = 1;
    double worst = -1.0;
    for (std::size_t i = 1; i < n; ++i) {
      const double dx = static_cast<double>(xy[2 * i]) - xy[0];
      const double dy = static_cast<double>(xy[2 * i + 1]) - xy[1];
      const double d = dx * dx + dy * dy;
      if (d > worst) {
        worst = d;
        far = i;
      }
    }
    keep[far] = 1;
    douglas_peucker(xy, 0, far, n, tol, keep);
    douglas_peucker(xy, far, n, n, tol, keep);
    // A ring keeps three points at least.
    std::size_t kept = 0;
    for (char k : keep) kept += k ? 1 : 0;
    if (kept < 3) {
      const std::size_t third = far > 1 ? far / 2 : (far + n) / 2;
      keep[third % n] = 1;
    }
  } else {
    keep[n - 1] = 1;
    douglas_peucker(xy, 0, n - 1, n, tol, keep);
  }
  std::size_t w = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!keep[i]) continue;
    xy[2 * w] = xy[2 * i];
    xy[2 * w + 1] = xy[2 * i + 1];
    ++w;
  }
  xy.resize(2 * w);
}

int slice_mesh_layers(MeshContext* ctx, const LayerPlan& plan, const LayerSliceOptions& opt,
                      std::vector<SliceLayer>* layers, int* err) {
  layers->clear();
  if (plan.count <= 0 || !ctx || !ctx->tree) return 1;
  // The sections are traced one plane after another (the tracer's state is
  // one series at a time); orienting and thinning go on all cores.
  std::vector<std::vector<RawContour>> raw(static_cast<std::size_t>(plan.count));
  bool ok = true, over = false;
  std::size_t points = 0;
  for (int64_t i = 0; i < plan.count && ok && !over; ++i) {
    PolygonNode* list = nullptr;
    const SlicePlane plane{2, plan.plane(i), 1};
    int e = 0;
    ok = slice_mesh_at_plane(&plane, &list, 0, &e, ctx) != 0;
    for (PolygonNode* n = list; ok && n; n = n->next) {
      if (!n->polygon || n->polygon->count < 2) continue;
      points += static_cast<std::size_t>(n->polygon->count);
      if (opt.max_points && points > opt.max_points) {
        over = true;
        break;
      }
      raw[static_cast<std::size_t>(i)].push_back(take_polygon(n->polygon));
    }
    plg_list_free(&list);
  }
  slice_drop_below(ctx);
  if (!ok || over) {
    if (err) *err = over ? 2 : 1;
    return 0;
  }
  layers->resize(static_cast<std::size_t>(plan.count));
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, raw.size(), 4),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        SliceLayer& l = (*layers)[i];
                        l.z = static_cast<float>(plan.top(static_cast<int64_t>(i)));
                        l.contours.reserve(raw[i].size());
                        for (RawContour& c : raw[i]) {
                          SliceContour out = finish_contour(c, opt);
                          if (out.xy.size() >= 4) l.contours.push_back(std::move(out));
                        }
                        std::vector<RawContour>().swap(raw[i]);
                      }
                    });
  return 1;
}

int write_layers_cli(std::FILE* file, const std::vector<SliceLayer>& layers, const float box[6]) {
  return write_all(file, layers, box) ? 1 : 0;
}

int slice_stl_to_cli(const fs::path& input, const fs::path& output, const LayerSliceOptions& opt,
                     double point_tol, std::string* error, std::string* warning) {
  std::string ignored, unheard;
  if (!error) error = &ignored;
  if (!warning) warning = &unheard;
  warning->clear();
  if (!(opt.thickness > 0.0) || !std::isfinite(opt.thickness)) {
    *error = "the layer thickness (-c) must be above 0";
    return 0;
  }
  MeshContext* ctx = mesh_context_new();
  if (!ctx) {
    *error = "no more memory";
    return 0;
  }
  point_tolerance = point_tol > 0.0 ? static_cast<float>(point_tol) : 1e-6f;
  TriCell* list = nullptr;
  float box[6];
  box_init_empty(box);
  int count = 0, err = 0;
  bool ok = binary_stl_fits(input, error) &&
            read_stl_file_list(input.string(), STL_FORMAT_BINARY, &list, &count, box, ctx, error);
  if (ok && count <= 0) {
    *error = std::string("no triangles in \"") + input.string() + "\"";
    ok = false;
  }
  if (ok && !(point_tol > 0.0))
    set_size_tolerance(std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}));
  if (ok && !mesh_tree_build(list, static_cast<uint32_t>(count), box, &err, ctx)) {
    *error = "no more memory";
    ok = false;
  }
  trilist_free(&list, ctx);
  if (ok && (!topo_prepare_vertices(ctx->tree, nullptr, ctx->run_state, &err, ctx) ||
             !topo_link_exact(ctx->tree, ctx->run_state, &err, ctx))) {
    *error = "cannot build the topology";
    ok = false;
  }
  std::vector<SliceLayer> layers;
  float model_box[6];
  box_init_empty(model_box);
  if (ok) {
    const std::vector<TopoTriangle*> tris = tree_triangles(ctx);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tris.size(), 4096),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i)
                          toptri_compute_normal(tris[i]);
                      });
    for (TopoTriangle* t : tris)
      for (MeshVertex* v : t->v) box_add_point(model_box, vertex_point(v));
    const double height = static_cast<double>(model_box[5]) - model_box[2];
    const LayerPlan plan = plan_layers(model_box[2], model_box[5], opt);
    LayerSliceOptions bounded = opt;
    bounded.max_points = kCliMaxBytes / 8;
    if (height / opt.thickness > static_cast<double>(kCliMaxLayers)) {
      *error = "the model's height of " + number_text(height) + " at a layer thickness of " +
               number_text(opt.thickness) + " needs more layers than the bound of " +
               std::to_string(kCliMaxLayers) + "; give a thicker layer (-c)";
      ok = false;
    } else if (!slice_mesh_layers(ctx, plan, bounded, &layers, &err)) {
      *error = err == 2 ? "the slice file would pass the bound of " +
                              std::to_string(kCliMaxBytes >> 20) +
                              " MB; give a thicker layer (-c)"
                        : "no more memory";
      ok = false;
    }
    std::size_t empty = 0, full = 0;
    for (const SliceLayer& l : layers) (l.contours.empty() ? empty : full) += 1;
    if (ok && full == 0) {
      *error = "no layer of the model has a section";
      if (!(point_tol > 0.0))
        *error += " at the point tolerance of " + number_text(point_tolerance) +
                  " taken from the model's size; give a smaller one (-v)";
      ok = false;
    } else if (ok && empty > 0 && !(point_tol > 0.0)) {
      *warning = std::to_string(empty) + " of " + std::to_string(layers.size()) +
                 " layers have no section; the point tolerance of " +
                 number_text(point_tolerance) +
                 " taken from the model's size may have merged them; give a smaller one (-v)";
    }
  }
  mesh_context_free(ctx);
  if (!ok) return 0;

  std::string tmp;
  const int fd = open_beside(output, &tmp);
  if (fd < 0) {
    *error = std::string("cannot write \"") + output.string() + "\": " + file_error_text(errno);
    return 0;
  }
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    *error = std::string("cannot write \"") + output.string() + "\": " + file_error_text(e);
    return 0;
  }
  errno = 0;
  ok = write_all(f, layers, model_box);
  ok = std::fflush(f) == 0 && !std::ferror(f) && ok;
  int e = errno ? errno : EIO;
  ok = std::fclose(f) == 0 && ok;
  if (ok && !replace_with_temporary(tmp, output)) {
    e = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    *error = std::string("cannot write \"") + output.string() + "\": " + file_error_text(e);
    return 0;
  }
  return 1;
}
