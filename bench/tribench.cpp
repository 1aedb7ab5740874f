// tribench: times the trimming-loop kernel's stages on trimmed surfaces made
// in code.
//
//   tribench [--until STAGE] [--point-tol T] [--chord C] [--gap] [--dup]
//            [--dump FILE] MODEL
//
// MODEL box is the unit cube's six faces, each a flat one-patch Bezier
// SURFACE record with its normal out and no trim loop but its rectangle;
// box:5 leaves the top out.
// MODEL plate:G:H is G x G unit squares: square (i, j) is one flat one-patch
// Bezier SURFACE record over [i, i+1] x [j, j+1] (net point (a, b) at
// (i + a/3, j + b/3, 0)), trimmed by its parameter rectangle and, for H >= 3,
// by a regular H-gon hole of radius 0.25 at its centre. wave:G:H is the same
// with net point (x, y, 0.25 sin x cos y), so neighbours share their border
// nets exactly. tube:N:K is N rows of K patches round the z axis: net point
// (a, b) of patch (i, j) at angle t = 2 pi (j + b/3) / K, height z = i + a/3
// and radius 10 + sin(z) cos(t + 0.5) / 2, the points at t = 2 pi copied
// from t = 0; its patches carry their rectangles only. --gap leaves the
// centre square (G/2, G/2) out; --dup loads every hole twice.
// The surfaces are added to the first engine as spline contexts; every loop
// is refined to the chord tolerance (--chord, default 0.01) and added to its
// kernel context with the point tolerance --point-tol (default 0.01).
// Stages, each building on the one before (--until ends the run after it):
//   load    the surfaces, their loops refined and added
//   verify  the loops verified and repaired
//   match   the boundaries matched
//   gaps    the gap runs collected
//   grid    every patch of every surface subdivided into grid cells at the
//           chord tolerance (the engine's patch subdivision, no trimming),
//           then released
//   cells   (after match, instead of gaps and grid) every surface
//           triangulated by the engine (vdamesh_triangulate_surface); after
//           the last surface the boundary triangles of every loop's seam marks
//   patches (instead of all the others) the model's patches as one grid
//           (4 N rows of 4 K points) and, when it has holes, one region (the
//           domain rectangle and every hole), triangulated in one call of
//           the trimmed-patch engine at the chord tolerance and the edge
//           limit --edge (default 100 times the chord), with normals;
//           --callback takes the triangles through a triangle callback
//           instead of the arrays; the box model, --gap, --dup, --point-tol and
//           --dump are refused here, and --callback, --edges and --edge by
//           the other stages
//   create  (instead of all the others) the model as SURFACE records with
//           INTERSET2 trim groups in a model group, loaded into a new engine
//           by add_surfaces_to_triangulation (chord and edge options, point
//           tolerance), then the driver's verification and creation stages
//           and every surface buffer's lists merged into one buffer
// It prints
//   stage <name> <seconds>   one line per stage, then
//   stage teardown <seconds>
//   stage total <seconds>    from the start of main to the end of the teardown
//   count <name> <value>     surfaces, loops_loaded, loops_verified,
//                            unmatched_segments, gap_runs, cells (those reached)
//   value max_cell_deviation <d>  (grid) over all cells, the distance of the
//                            surface point at the cell's parameter centre
//                            from the nearest of the four planes through
//                            three of its corners
//   count triangles <n>, count degenerate_triangles <n>, value area <a>
//                            (cells, create, patches) the triangles, those whose
//                            corners lie on one line, and their area summed
//                            in double
//   count failed_surfaces <n>, count gap_polylines <n>   (create)
//   count open_edges <n>, count open_loops <n>, count overused_edges <n>
//                            (patches with --edges) edges used by one triangle, the closed
//                            loops they form (negative when some end meets
//                            more or fewer than two), edges used thrice or more
//   peak_mb <megabytes>
// --dump FILE writes the surfaces (4 x 4 nets) and their refined (u, v)
// loops as text and ends:
//   trim_dump 1
//   surface ID ROWS COLS      then ROWS x COLS lines "x y z", rows along u
//   loop ID N                 then N lines "u v" (a closed loop repeats its
//                             first point), the surface's own loops after it
// --stl FILE (cells, create, patches) writes the triangles as binary STL.
// --gapcheck runs the model gap check (check_model_surface_gaps) on the
// model group instead of the stages and prints count gap_polylines.
// bench/tri_compare.sh runs it against OCCT's sewing (occt_mesh.cpp).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/grid_surface.h"
#include "bench/stage_clock.h"
#include "bench/stl_file.h"
#include "core/geometry.h"
#include "core/surface_bridge.h"
#include "platform/whole_file.h"
#include "core/core_hooks.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/surface_bridge.h"
#include "formats/trim_loops.h"
#include "surfaces/surfaces_init.h"
#include "triangulate/patchmesh/patchmesh_entry.h"
#include "triangulate/patchmesh/patchmesh_run.h"
#include "triangulate/surface_triangulation.h"
#include "triangulate/trim_loading.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/trimkernel/trim_match.h"
#include "triangulate/trimkernel/trim_verify.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/vdamesh/cell_walk.h"
#include "triangulate/vdamesh/grid_companions.h"
#include "triangulate/vdamesh/trim_insertion.h"
#include "triangulate/vdamesh/tests/grid_cells.h"
#include "triangulate/vdamesh/vdamesh_containment.h"
#include "triangulate/vdamesh/vdamesh_engine.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_seam.h"
#include "triangulate/vdamesh/vdamesh_subdivide.h"
#include "util/breakpoints.h"
#include "util/bspl.h"
#include "util/patchstore.h"
#include "util/surfdomain.h"
#include "util/utilmem.h"

namespace {

namespace tk = trimk;

template <class T>
bool read_whole(std::string_view s, T* v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

struct Options {
  std::string until = "gaps";
  double point_tol = 0.01;
  bool point_tol_set = false;  // --point-tol given
  double chord = 0.01;
  bool gap = false;
  bool dup = false;
  bool wave = false;
  bool box = false;
  bool gapcheck = false;
  bool tube = false;
  bool callback = false;
  bool edges = false;  // patches: count the open edges and their loops
  double edge = -1;  // patches: the edge-length limit; below 0: 100 times the chord
  std::string dump;
  std::string stl;
  int g = 0, h = 0;
};

// One surface of the model: its record, spline context and (u, v) loops.
struct Surface {
  int id = 0;
  std::vector<int32_t> record;
  UtilHandle* spline = nullptr;  // the engine's once added
  bool added = false;
  int32_t* grid = nullptr;
  int converted = 0;
  SurfaceDomain domain;
  std::vector<std::vector<double>> loops;  // u, v pairs
};

struct Model {
  std::vector<Surface> surfaces;  // surface id k at k - 1
  void clear() {
    for (Surface& s : surfaces) {
      if (s.spline && !s.added) free_util_handle(s.spline);
      if (s.converted) mm_free(s.grid);
    }
    surfaces.clear();
  }
  ~Model() { clear(); }
};

int keep_going(void*, int) { return 1; }

// The regular h-gon of radius 0.25 round (0.5, 0.5), clockwise (a hole keeps
// the surface on its left), closed by its first point.
std::vector<double> hole(int h) {
  std::vector<double> uv;
  for (int k = 0; k <= h; ++k) {
    const double a = -2 * M_PI * (k % h) / h;
    uv.push_back(0.5 + 0.25 * std::cos(a));
    uv.push_back(0.5 + 0.25 * std::sin(a));
  }
  return uv;
}

// Net point (a, b), 0 to 3, of patch (i, j) of a plate, wave or tube.
void net_point(const Options& o, int i, int j, int a, int b, double q[3]) {
  if (o.tube) {
    // The last point of a row is the first one again.
    const double theta = j == o.h - 1 && b == 3 ? 0 : 2 * M_PI * (j + b / 3.0) / o.h;
    const double z = i + a / 3.0;
    const double radius = 10 + std::sin(z) * std::cos(theta + 0.5) / 2;
    q[0] = radius * std::cos(theta);
    q[1] = radius * std::sin(theta);
    q[2] = z;
    return;
  }
  const double x = i + a / 3.0, y = j + b / 3.0;
  q[0] = x;
  q[1] = y;
  q[2] = o.wave ? 0.25 * std::sin(x) * std::cos(y) : 0.0;
}

// Patch rows and patches per row of the model (tube:N:K is N x K).
int model_rows(const Options& o) { return o.g; }
int model_cols(const Options& o) { return o.tube ? o.h : o.g; }

bool build_plate(const Options& o, Model* m) {
  const std::vector<double> rect = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  const std::vector<double> ring = o.h >= 3 && !o.tube ? hole(o.h) : std::vector<double>();
  for (int i = 0; i < model_rows(o); ++i)
    for (int j = 0; j < model_cols(o); ++j) {
      if (o.gap && i == o.g / 2 && j == o.g / 2) continue;
      Surface s;
      s.id = static_cast<int>(m->surfaces.size()) + 1;
      s.record = grid_surface(4, 4, BEZ_CTRL3, [&](int a, int b, float q[3]) {
        double p[3];
        net_point(o, i, j, a - 1, b - 1, p);
        for (int k = 0; k < 3; ++k) q[k] = static_cast<float>(p[k]);
      });
      s.domain.degree_u = s.domain.degree_v = 3;
      s.domain.spans_u = s.domain.spans_v = 1;
      s.domain.bounds[0][1] = s.domain.bounds[1][1] = 1;
      s.loops.push_back(rect);
      if (!ring.empty()) {
        s.loops.push_back(ring);
        if (o.dup) s.loops.push_back(ring);
      }
      m->surfaces.push_back(std::move(s));
      Surface& t = m->surfaces.back();
      t.spline = surface_to_spline_context(t.record.data(), &t.grid, &t.converted);
      if (!t.spline) return false;
    }
  return true;
}

// The unit cube's faces: origin, the direction across the rows (u) and the
// one along them (v), their cross product pointing out.
bool build_box(const Options& o, Model* m) {
  static const float faces[6][3][3] = {
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
  const std::vector<double> rect = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  for (int f = 0; f < o.g; ++f) {
    Surface s;
    s.id = static_cast<int>(m->surfaces.size()) + 1;
    s.record = grid_surface(4, 4, BEZ_CTRL3, [&](int a, int b, float q[3]) {
      const float x = (a - 1) / 3.0f, y = (b - 1) / 3.0f;
      for (int k = 0; k < 3; ++k) q[k] = faces[f][0][k] + x * faces[f][1][k] + y * faces[f][2][k];
    });
    s.domain.degree_u = s.domain.degree_v = 3;
    s.domain.spans_u = s.domain.spans_v = 1;
    s.domain.bounds[0][1] = s.domain.bounds[1][1] = 1;
    s.loops.push_back(rect);
    m->surfaces.push_back(std::move(s));
    Surface& t = m->surfaces.back();
    t.spline = surface_to_spline_context(t.record.data(), &t.grid, &t.converted);
    if (!t.spline) return false;
  }
  return true;
}

// The model as a group of SURFACE records, each but a box face followed by
// an INTERSET2 trim group of its loops (record point (a, b) = (v, u)).
std::vector<int32_t> model_group(const Model& m, bool box) {
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(g.data(), NODE, GROUP);
  const int32_t loop_head = get_header_length_for_subtype(INTER);
  for (const Surface& s : m.surfaces) {
    g.insert(g.end(), s.record.begin(), s.record.end());
    if (box) continue;
    const std::size_t at = g.size();
    g.resize(at + static_cast<std::size_t>(get_header_length_for_subtype(INTERSET2)), 0);
    init_record(g.data() + at, NODE, INTERSET2);
    for (const std::vector<double>& l : s.loops) {
      const std::size_t r = g.size();
      g.resize(r + static_cast<std::size_t>(loop_head), 0);
      init_record(g.data() + r, POLYG2, INTER);
      for (std::size_t k = 0; k < l.size(); k += 2) {
        g.push_back(float_word(static_cast<float>(l[k + 1])));
        g.push_back(float_word(static_cast<float>(l[k])));
      }
      g[r + W_DATALEN] = static_cast<int32_t>(g.size() - r) - loop_head;
    }
    g[at + W_DATALEN] = static_cast<int32_t>(g.size() - at) - get_header_length_for_subtype(INTERSET2);
  }
  g[W_DATALEN] = static_cast<int32_t>(g.size()) - get_header_length_for_subtype(GROUP);
  return g;
}

// Children of the buffer's root.
long long root_children(const RecordBuffer& b) {
  long long n = 0;
  if (b.root) rec_for_each_child(b.root, [&](const int32_t*) { return ++n > 0; });
  return n;
}

void put_number(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

bool write_dump(const std::string& path, const Model& m) {
  std::string text = "trim_dump 1\n";
  for (const Surface& s : m.surfaces) {
    text += "surface " + std::to_string(s.id) + " 4 4\n";
    for (int a = 1; a <= 4; ++a)
      for (int b = 1; b <= 4; ++b) {
        const int32_t* p = get_surface_control_point(s.grid, a, b);
        for (int k = 0; k < 3; ++k) {
          put_number(text, word_float(p[k]));
          text += k < 2 ? ' ' : '\n';
        }
      }
    for (const std::vector<double>& l : s.loops) {
      text += "loop " + std::to_string(s.id) + " " + std::to_string(l.size() / 2) + "\n";
      for (std::size_t k = 0; k < l.size(); k += 2) {
        put_number(text, l[k]);
        text += ' ';
        put_number(text, l[k + 1]);
        text += '\n';
      }
    }
  }
  std::string error;
  if (!replace_whole_file(path, text, error)) {
    std::fprintf(stderr, "tribench: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Segments of live loops whose start entry is not matched.
long long unmatched_segments(tk::TrimContext* ctx) {
  long long n = 0;
  for (int id = tk::trim_first_loop_id(ctx); id != 0; id = tk::trim_next_loop_id(ctx, id)) {
    tk::TrimVertex* v = nullptr;
    int32_t count = 0;
    tk::trim_loop_vertices(ctx, id, &v, &count);
    for (int k = 0; k + 1 < count; ++k)
      if (!(v[k].flags & tk::kVertexMatched)) ++n;
  }
  return n;
}

// ---- grid stage ----------------------------------------------------------------

// Distance of q from the plane through a, b, c; -1 for a degenerate plane.
double plane_distance(const double* a, const double* b, const double* c, const double* q) {
  const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(len > 0)) return -1;
  return std::fabs(n[0] * (q[0] - a[0]) + n[1] * (q[1] - a[1]) + n[2] * (q[2] - a[2])) / len;
}

// The cells of one patch grid: their count and largest centre deviation.
bool measure_cells(UtilHandle* spline, const vdm::VertexList* u_lines, long long* cells, double* deviation) {
  return vdm_test::for_each_cell(u_lines, [&](const vdm_test::GridCell& c) {
    const double uv[5][2] = {{c.ulo, c.vlo}, {c.uhi, c.vlo}, {c.uhi, c.vhi}, {c.ulo, c.vhi},
                             {(c.ulo + c.uhi) * 0.5, (c.vlo + c.vhi) * 0.5}};
    double p[5][4] = {};
    for (int k = 0; k < 5; ++k)
      if (!vdm::evaluate_patch_point(spline, uv[k][0], uv[k][1], p[k])) return false;
    double nearest = -1;
    for (int k = 0; k < 4; ++k) {
      const double d = plane_distance(p[k], p[(k + 1) % 4], p[(k + 2) % 4], p[4]);
      if (d >= 0 && (nearest < 0 || d < nearest)) nearest = d;
    }
    if (nearest > *deviation) *deviation = nearest;
    ++*cells;
    return true;
  });
}

// Every patch of every surface subdivided at the chord tolerance, measured
// and released, as the engine's run does before it trims.
bool grid_stage(const Model& m, double chord, long long* cells, double* deviation) {
  vdm::VdameshEngine engine;
  vdm::VdameshRun& run = engine.run;
  if (!vdm::vdamesh_run_begin(run)) return false;
  run.chord_tol = chord;
  run.chord_in_use = true;
  run.parameter_tol = 2.220446049250313e-14;
  bool ok = true;
  for (const Surface& s : m.surfaces) {
    const int counts[2] = {get_segments_in_direction(s.spline, 1), get_segments_in_direction(s.spline, 0)};
    UtilHandle* patch = nullptr;
    for (int j = 0; ok && j < counts[0]; ++j)
      for (int k = 0; ok && k < counts[1]; ++k) {
        vdm::VertexList *u_lines = nullptr, *v_lines = nullptr;
        vdm::GridNode* first = nullptr;
        ok = vdm::get_patch_definition(s.spline, j, k, &patch) &&
             vdm::subdivide_patch(run, s.spline, counts, patch, j, j + 1, k, k + 1, nullptr, nullptr, &u_lines,
                                  &v_lines, &first, 0, &run.collapsed_done) &&
             measure_cells(s.spline, u_lines, cells, deviation);
        if (u_lines) vdm::free_u_lines(u_lines);
        if (v_lines) vdm::free_v_lines(v_lines);
      }
    if (patch) free_util_handle(patch);
  }
  if (!ok) vdm::vdamesh_print_error(run);
  vdm::drain_node_pool();
  vdm::drain_list_pool();
  vdm::vdamesh_run_end(run);
  return ok;
}

// ---- cells stage ---------------------------------------------------------------

// The loops' boundary triangles of their seam marks into tris.
void boundary_triangles(vdm::VdameshEngine* engine, std::vector<vdm::OutputTriangle>* tris) {
  tk::TrimContext* ctx = vdm::vdamesh_kernel(engine);
  for (int id = tk::trim_first_loop_id(ctx); id != 0; id = tk::trim_next_loop_id(ctx, id)) {
    const tk::TrimVec** corners = nullptr;
    const size_t n = vdm::vdamesh_region_triangles(engine, id, &corners);
    for (size_t i = 0; i < n; ++i) {
      vdm::OutputTriangle t;
      for (int k = 0; k < 3; ++k) {
        t.p[3 * k] = corners[3 * i + k]->x;
        t.p[3 * k + 1] = corners[3 * i + k]->y;
        t.p[3 * k + 2] = corners[3 * i + k]->z;
      }
      tris->push_back(t);
    }
    mm_free(corners);
  }
}

// Every surface triangulated by the engine, then the loops' boundary
// triangles, into tris (9 doubles each).
bool cells_stage(const Model& m, vdm::VdameshEngine* engine, std::vector<vdm::OutputTriangle>* tris) {
  bool ok = true;
  for (const Surface& s : m.surfaces) {
    if (!vdm::vdamesh_triangulate_surface(engine, s.id, 1)) ok = false;
    const auto* n = static_cast<const size_t*>(vdm::vdamesh_surface_data(engine, s.id, vdm::kDataTriangleCount));
    auto* items = static_cast<vdm::OutputTriangle*>(vdm::vdamesh_surface_data(engine, s.id, vdm::kDataTriangles));
    if (n && items) tris->insert(tris->end(), items, items + *n);
    vdm::vdamesh_free_triangles(engine, s.id);
  }
  boundary_triangles(engine, tris);
  return ok;
}

// The FACE records of the merged lists as triangles.
void face_triangles(const RecordBuffer& b, std::vector<vdm::OutputTriangle>* tris) {
  if (!b.root) return;
  rec_for_each_child(b.root, [&](const int32_t* list) {
    rec_for_each_child(list, [&](const int32_t* face) {
      if (rec_subtype(face) != FACE || rec_datalen(face) != 9) return true;
      vdm::OutputTriangle t;
      const int32_t* p = face + rec_headlen(face);
      for (int k = 0; k < 9; ++k) t.p[k] = word_float(p[k]);
      tris->push_back(t);
      return true;
    });
    return true;
  });
}

// The model group loaded into a new engine, verified and triangulated by the
// driver, the surface buffers merged into one.
bool create_stage(const Options& o, const std::vector<int32_t>& group, std::vector<vdm::OutputTriangle>* tris,
                  std::vector<std::pair<std::string, long long>>* counts) {
  vdm::VdameshEngine* engine = vdm::vdamesh_new();
  if (!engine) return false;
  const double params[4] = {o.point_tol, 0, o.chord, -1};
  const int n = add_surfaces_to_triangulation(group.data(), params, reinterpret_cast<TriEngine*>(engine));
  bool ok = n > 0;
  if (!ok) std::fprintf(stderr, "tribench: the engine refused the model\n");
  RecordBuffer errors;
  std::vector<RecordBuffer> buffers(static_cast<std::size_t>(std::max(n, 0)));
  const TriangulationProgress quiet;
  for (RecordBuffer& b : buffers) ok = ok && open_surface_result_buffer(&b);
  ok = ok && triangulation_verify_stage(engine, &errors, quiet) == 1;
  counts->emplace_back("gap_polylines", root_children(errors));
  int failed = -1;
  if (ok) failed = create_surface_triangulation(engine, buffers.data(), n, quiet);
  counts->emplace_back("failed_surfaces", failed);
  RecordBuffer merged;
  ok = ok && failed >= 0 && buffer_append_new_record(&merged, NODE, GROUP, nullptr) &&
       append_surface_results(&merged, buffers.data(), n) >= 0;
  face_triangles(merged, tris);
  free_record_buffer(&merged);
  for (RecordBuffer& b : buffers) free_record_buffer(&b);
  free_record_buffer(&errors);
  vdm::vdamesh_free(engine);
  return ok;
}

// Twice the area of a triangle and whether its corners lie on one line.
double twice_area(const double* p, bool* degenerate) {
  const double* a = p;
  const double e[3] = {p[3] - a[0], p[4] - a[1], p[5] - a[2]};
  const double f[3] = {p[6] - a[0], p[7] - a[1], p[8] - a[2]};
  const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
  const double ff = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
  *degenerate = !(len > 1e-12 * std::max(ee, ff));
  return len;
}

// The triangles as binary STL.
bool write_stl(const std::string& path, const std::vector<vdm::OutputTriangle>& tris) {
  return write_stl_triangles(path, tris.size(), [&](std::size_t k) { return tris[k].p; }, "tribench");
}

// Their count, degenerate count and area (returned).
// The same of n triangles of 9 doubles each from `at(k)`.
template <class At>
double measure_corners(size_t n, At&& at, std::vector<std::pair<std::string, long long>>* counts) {
  double area = 0;
  long long degenerate = 0;
  for (size_t k = 0; k < n; ++k) {
    bool flat = false;
    area += twice_area(at(k), &flat) / 2;
    if (flat) ++degenerate;
  }
  counts->emplace_back("triangles", static_cast<long long>(n));
  counts->emplace_back("degenerate_triangles", degenerate);
  return area;
}

double measure_triangles(const std::vector<vdm::OutputTriangle>& tris,
                         std::vector<std::pair<std::string, long long>>* counts) {
  return measure_corners(tris.size(), [&](size_t k) { return tris[k].p; }, counts);
}

// The create stage or the gap check on the model as records.
int run_on_records(const Options& o, Clock::time_point start) {
  surfaces_init();
  triangulation_engine_install();
  core_hooks().prepare_trim_group = [](const int32_t* surface, const int32_t* group, std::vector<int32_t>* out) {
    *out = prepare_trim_group(surface, group);
    return 1;
  };
  std::vector<std::pair<std::string, long long>> counts;
  auto t = Clock::now();
  std::vector<int32_t> group;
  bool ok;
  {
    Model model;
    ok = o.box ? build_box(o, &model) : build_plate(o, &model);
    if (ok) group = model_group(model, o.box);
  }
  std::printf("stage records %.6f\n", seconds_since(t));
  if (!ok) std::fprintf(stderr, "tribench: the model could not be made\n");
  std::vector<vdm::OutputTriangle> tris;
  double area = 0;
  t = Clock::now();
  if (ok && o.gapcheck) {
    RecordBuffer errors;
    const double params[2] = {o.point_tol, o.chord};
    ok = check_model_surface_gaps(group.data(), &errors, params, TriangulationProgress{}) == 1;
    std::printf("stage gapcheck %.6f\n", seconds_since(t));
    counts.emplace_back("gap_polylines", root_children(errors));
    free_record_buffer(&errors);
    if (!ok) std::fprintf(stderr, "tribench: the gap check failed\n");
  } else if (ok) {
    ok = create_stage(o, group, &tris, &counts);
    std::printf("stage create %.6f\n", seconds_since(t));
    area = measure_triangles(tris, &counts);
    if (!ok) std::fprintf(stderr, "tribench: the triangulation failed\n");
    if (ok && !o.stl.empty()) ok = write_stl(o.stl, tris);
  }
  t = Clock::now();
  std::vector<vdm::OutputTriangle>().swap(tris);
  std::vector<int32_t>().swap(group);
  std::printf("stage teardown %.6f\n", seconds_since(t));
  std::printf("stage total %.6f\n", seconds_since(start));
  for (const auto& [name, value] : counts) std::printf("count %s %lld\n", name.c_str(), value);
  if (!o.gapcheck) std::printf("value area %.12g\n", area);
  std::printf("peak_mb %.1f\n", peak_mb());
  return ok ? 0 : 1;
}

// ---- patches stage --------------------------------------------------------------

// The model's patches as one grid of doubles: 4 G rows of 4 K points.
std::vector<double> model_grid(const Options& o) {
  const int rows = model_rows(o), cols = model_cols(o);
  std::vector<double> grid(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 48);
  for (int r = 0; r < 4 * rows; ++r)
    for (int c = 0; c < 4 * cols; ++c)
      net_point(o, r / 4, c / 4, r % 4, c % 4, &grid[(static_cast<std::size_t>(r) * 4 * cols + c) * 3]);
  return grid;
}

// The region of a model with holes: the domain rectangle counter-clockwise
// and every patch's hole clockwise in (u, v), each as (v, u) pairs.
PatchLoops model_region(const Options& o) {
  PatchLoops region;
  const double n = model_rows(o), m = model_cols(o);
  region.loops.push_back({{0, 0}, {0, n}, {m, n}, {m, 0}, {0, 0}});
  const std::vector<double> ring = hole(o.h);
  for (int i = 0; i < o.g; ++i)
    for (int j = 0; j < o.g; ++j) {
      std::vector<std::array<double, 2>> loop;
      // hole() runs clockwise with its first value across: as (v, u) it
      // runs counter-clockwise in (u, v), so it is taken backwards.
      for (std::size_t k = ring.size(); k >= 2; k -= 2) loop.push_back({j + ring[k - 2], i + ring[k - 1]});
      region.loops.push_back(std::move(loop));
    }
  return region;
}

void keep_called(const double triangle[9], const double*, const double*, void* data) {
  vdm::OutputTriangle t;
  for (int k = 0; k < 9; ++k) t.p[k] = triangle[k];
  static_cast<std::vector<vdm::OutputTriangle>*>(data)->push_back(t);
}

// Edges used once (their chains: closed loops when every end meets two) and
// edges used three times or more.
void count_open_edges(const std::vector<vdm::OutputTriangle>& tris,
                      std::vector<std::pair<std::string, long long>>* counts) {
  using Key = std::array<long long, 3>;
  auto key = [](const double* p) {
    return Key{std::llround(p[0] * 1e8), std::llround(p[1] * 1e8), std::llround(p[2] * 1e8)};
  };
  std::map<std::pair<Key, Key>, int> uses;
  for (const vdm::OutputTriangle& t : tris)
    for (int k = 0; k < 3; ++k) {
      Key a = key(t.p + 3 * k), b = key(t.p + 3 * ((k + 1) % 3));
      if (b < a) std::swap(a, b);
      ++uses[{a, b}];
    }
  std::map<Key, std::vector<Key>> ends;
  long long open = 0, over = 0;
  for (const auto& [edge, n] : uses) {
    if (n == 1) {
      ++open;
      ends[edge.first].push_back(edge.second);
      ends[edge.second].push_back(edge.first);
    } else if (n > 2) {
      ++over;
    }
  }
  long long loops = 0, branched = 0;
  std::map<Key, bool> seen;
  for (const auto& [start, next] : ends) {
    if (next.size() != 2) ++branched;
    if (seen[start]) continue;
    ++loops;
    std::vector<Key> stack = {start};
    seen[start] = true;
    while (!stack.empty()) {
      const Key k = stack.back();
      stack.pop_back();
      for (const Key& q : ends[k])
        if (!seen[q]) {
          seen[q] = true;
          stack.push_back(q);
        }
    }
  }
  counts->emplace_back("open_edges", open);
  counts->emplace_back("open_loops", branched == 0 ? loops : -loops);
  counts->emplace_back("overused_edges", over);
}

// The model's patches through the trimmed-patch engine in one call.
int run_patches(const Options& o, Clock::time_point start) {
  std::vector<std::pair<std::string, long long>> counts;
  auto t = Clock::now();
  const std::vector<double> grid = model_grid(o);
  const bool holes = !o.tube && o.h >= 3;
  const PatchLoops region = holes ? model_region(o) : PatchLoops{};
  std::printf("stage records %.6f\n", seconds_since(t));
  const double edge = o.edge >= 0 ? o.edge : 100 * o.chord;
  std::vector<vdm::OutputTriangle> tris;
  pmesh::TriangleArrays2 out;
  t = Clock::now();
  int ok = 0;
  if (o.callback) {
    pmesh::ScopedTriangleCallback2 guard(keep_called, &tris);
    ok = pmesh::triangulate_trimmed_patches(grid.data(), model_rows(o), model_cols(o), holes ? &region : nullptr,
                                            o.chord, edge, &out, 1);
  } else {
    ok = pmesh::triangulate_trimmed_patches(grid.data(), model_rows(o), model_cols(o), holes ? &region : nullptr,
                                            o.chord, edge, &out, 1);
  }
  std::printf("stage patches %.6f\n", seconds_since(t));
  if (!ok) std::fprintf(stderr, "tribench: the triangulation failed\n");
  // The arrays are measured in place; copied only for the file or the edges.
  double area = 0;
  if (o.callback || !ok) {
    area = measure_triangles(tris, &counts);
  } else {
    area = measure_corners(static_cast<std::size_t>(out.count), [&](size_t k) { return out.triangles + 9 * k; },
                           &counts);
    if (!o.stl.empty() || o.edges) {
      tris.resize(static_cast<std::size_t>(out.count));
      for (int32_t k = 0; k < out.count; ++k)
        for (int c = 0; c < 9; ++c) tris[static_cast<std::size_t>(k)].p[c] = out.triangles[9 * k + c];
    }
  }
  pmesh::free_triangles(out.triangles);
  pmesh::free_triangles(out.normals);
  if (o.edges) count_open_edges(tris, &counts);
  bool written = true;
  if (ok && !o.stl.empty()) written = write_stl(o.stl, tris);
  t = Clock::now();
  std::vector<vdm::OutputTriangle>().swap(tris);
  std::printf("stage teardown %.6f\n", seconds_since(t));
  std::printf("stage total %.6f\n", seconds_since(start));
  for (const auto& [name, value] : counts) std::printf("count %s %lld\n", name.c_str(), value);
  std::printf("value area %.12g\n", area);
  std::printf("peak_mb %.1f\n", peak_mb());
  return ok && written ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: tribench [--until load|verify|match|gaps|grid|cells|create|patches] [--point-tol T] "
               "[--chord C] [--edge E] [--callback] [--edges] [--gap] [--dup] [--gapcheck] [--dump FILE] [--stl FILE] "
               "plate:G:H|wave:G:H|tube:N:K|box|box:5\n");
  return 2;
}

bool read_model(std::string_view s, Options* o) {
  if (s == "box" || s == "box:5") {
    o->box = true;
    o->g = s == "box" ? 6 : 5;
    return true;
  }
  if (s.substr(0, 6) == "plate:")
    s.remove_prefix(6);
  else if (s.substr(0, 5) == "wave:")
    o->wave = true, s.remove_prefix(5);
  else if (s.substr(0, 5) == "tube:")
    o->tube = true, s.remove_prefix(5);
  else
    return false;
  const std::size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  return read_whole(s.substr(0, colon), &o->g) && read_whole(s.substr(colon + 1), &o->h) && o->g >= 1 &&
         o->g <= 2000 && o->h >= 0 && o->h <= 100000 && (!o->tube || (o->h >= 1 && o->h <= 2000));
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  Options o;
  bool have_model = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--until" && has_value) {
      o.until = argv[++i];
    } else if (a == "--point-tol" && has_value) {
      if (!read_whole(std::string_view(argv[++i]), &o.point_tol) || !(o.point_tol >= 0)) return usage();
      o.point_tol_set = true;
    } else if (a == "--chord" && has_value) {
      if (!read_whole(std::string_view(argv[++i]), &o.chord) || !(o.chord > 0) || !std::isfinite(o.chord))
        return usage();
    } else if (a == "--edge" && has_value) {
      if (!read_whole(std::string_view(argv[++i]), &o.edge) || !(o.edge >= 0) || !std::isfinite(o.edge))
        return usage();
    } else if (a == "--callback") {
      o.callback = true;
    } else if (a == "--edges") {
      o.edges = true;
    } else if (a == "--gap") {
      o.gap = true;
    } else if (a == "--dup") {
      o.dup = true;
    } else if (a == "--gapcheck") {
      o.gapcheck = true;
    } else if (a == "--dump" && has_value) {
      o.dump = argv[++i];
    } else if (a == "--stl" && has_value) {
      o.stl = argv[++i];
    } else if (!have_model && read_model(a, &o)) {
      have_model = true;
    } else {
      return usage();
    }
  }
  static const char* const stages[] = {"load", "verify", "match", "gaps", "grid"};
  int last = -1;
  for (int k = 0; k < 5; ++k)
    if (o.until == stages[k]) last = k;
  // The cells stage follows the matching; the create stage runs alone.
  const bool cells = o.until == "cells";
  const bool create = o.until == "create";
  if (cells) last = 2;
  if (create || o.gapcheck || o.until == "patches") last = 0;
  if (!have_model || last < 0) return usage();
  // Options a stage does not read are refused, not ignored.
  const bool patch_options = o.callback || o.edges || o.edge >= 0;
  if (o.until != "patches" && patch_options) return usage();

  std::vector<std::pair<std::string, long long>> counts;
  Model model;
  if (o.until == "patches") {
    // The model's patches as one grid: no box, no left-out square.
    if (o.box || o.gap || o.dup || o.point_tol_set || !o.dump.empty()) return usage();
    return run_patches(o, start);
  }
  if (create || o.gapcheck) return run_on_records(o, start);
  vdm::VdameshEngine* engine = vdm::vdamesh_new();
  if (!engine) return 1;
  tk::TrimContext* ctx = vdm::vdamesh_kernel(engine);
  tk::trim_set_option(ctx, 7, o.point_tol);
  double chord = o.chord, edge = -1;
  vdm::vdamesh_set_option(engine, vdm::kOptChordTol, &chord);
  vdm::vdamesh_set_option(engine, vdm::kOptEdgeLengthTol, &edge);
  bool ok = true;

  auto t = Clock::now();
  ok = o.box ? build_box(o, &model) : build_plate(o, &model);
  long long loaded = 0;
  for (Surface& s : model.surfaces) {
    if (!ok) break;
    const int id = vdm::vdamesh_add_surface(engine, vdm::kAddSpline, 3, 3, 1, 1, s.spline, nullptr);
    s.added = id != 0;
    ok = id == s.id;
    for (std::vector<double>& l : s.loops) {
      tk::TrimPointList list{};
      for (std::size_t k = 0; ok && k < l.size(); k += 2)
        ok = tk::trim_point_list_push(&list, l[k], l[k + 1]);
      ok = ok && tk::trim_refine_loop_points(ctx, id, &list, o.chord);
      if (ok && !o.dump.empty()) {
        l.clear();
        for (int32_t k = 0; k < list.count; ++k) {
          l.push_back(list.items[k].u);
          l.push_back(list.items[k].v);
        }
      } else if (ok) {
        ok = tk::trim_add_loop(ctx, nullptr, id, list.count, list.items, nullptr) != 0;
        ++loaded;
      }
      tk::trim_point_list_free(&list);
    }
  }
  if (ok && !o.dump.empty()) {
    ok = write_dump(o.dump, model);
    std::printf("stage dump %.6f\n", seconds_since(t));
    last = -1;
  } else {
    std::printf("stage load %.6f\n", seconds_since(t));
    counts.emplace_back("surfaces", static_cast<long long>(model.surfaces.size()));
    counts.emplace_back("loops_loaded", loaded);
  }
  if (!ok) std::fprintf(stderr, "tribench: the model could not be loaded\n");

  if (ok && last >= 1) {
    t = Clock::now();
    ok = tk::trim_verify_loops(ctx, nullptr, nullptr, &keep_going, nullptr) == 1;
    std::printf("stage verify %.6f\n", seconds_since(t));
    counts.emplace_back("loops_verified", tk::trim_count_loops(ctx));
    if (!ok) std::fprintf(stderr, "tribench: the verification failed\n");
  }
  if (ok && last >= 2) {
    t = Clock::now();
    ok = tk::trim_match_loops(ctx, nullptr, nullptr) == 1;
    std::printf("stage match %.6f\n", seconds_since(t));
    counts.emplace_back("unmatched_segments", unmatched_segments(ctx));
    if (!ok) std::fprintf(stderr, "tribench: the matching failed\n");
  }
  if (ok && last >= 3) {
    t = Clock::now();
    tk::TrimGapRunList runs{};
    const int n = tk::trim_collect_gap_runs(ctx, &runs);
    tk::trim_free_gap_runs(ctx, &runs);
    std::printf("stage gaps %.6f\n", seconds_since(t));
    counts.emplace_back("gap_runs", n);
    ok = n >= 0;
    if (!ok) std::fprintf(stderr, "tribench: the gap runs could not be collected\n");
  }
  double deviation = 0;
  if (ok && last >= 4) {
    t = Clock::now();
    long long cells = 0;
    ok = grid_stage(model, o.chord, &cells, &deviation);
    std::printf("stage grid %.6f\n", seconds_since(t));
    counts.emplace_back("cells", cells);
    if (!ok) std::fprintf(stderr, "tribench: the patch subdivision failed\n");
  }
  std::vector<vdm::OutputTriangle> tris;
  double area = 0;
  if (ok && cells && o.dump.empty()) {
    t = Clock::now();
    ok = cells_stage(model, engine, &tris);
    std::printf("stage cells %.6f\n", seconds_since(t));
    area = measure_triangles(tris, &counts);
    if (!ok) std::fprintf(stderr, "tribench: the triangulation failed\n");
    if (ok && !o.stl.empty()) ok = write_stl(o.stl, tris);
  }

  t = Clock::now();
  vdm::vdamesh_free(engine);
  model.clear();
  std::printf("stage teardown %.6f\n", seconds_since(t));
  std::printf("stage total %.6f\n", seconds_since(start));
  for (const auto& [name, value] : counts) std::printf("count %s %lld\n", name.c_str(), value);
  if (last >= 4) std::printf("value max_cell_deviation %.9g\n", deviation);
  if (cells && o.dump.empty()) std::printf("value area %.12g\n", area);
  std::printf("peak_mb %.1f\n", peak_mb());
  return ok ? 0 : 1;
}
