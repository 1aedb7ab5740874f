#include "surfaces/patch_triangulation.h"

#include <cstdio>
#include <cstring>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "surfaces/surface_services.h"

namespace {

PatchTriangulationEngine g_engine = nullptr;
TrimRegionPreparer g_preparer = nullptr;
PlanarLoopTriangulator g_planar = nullptr;

// One engine call; on failure what it appended is taken back.
bool engine_call(const std::vector<double>& points, int pr, int pc, const PatchLoops* loops,
                 double tol, double tol2, bool normals, PatchTriangles* out) {
  const std::size_t corners = out->corners.size(), nrm = out->normals.size();
  if (g_engine && g_engine(points, pr, pc, loops, tol, tol2, normals, out)) return true;
  out->corners.resize(corners);
  out->normals.resize(nrm);
  return false;
}

}  // namespace

void set_patch_triangulation_engine(PatchTriangulationEngine engine) { g_engine = engine; }
void set_trim_region_preparer(TrimRegionPreparer preparer) { g_preparer = preparer; }
void set_planar_loop_triangulator(PlanarLoopTriangulator triangulator) { g_planar = triangulator; }

PatchLoops patch_loops_of_trim_group(const int32_t* trim_group) {
  PatchLoops l;
  if (!trim_group) return l;
  rec_for_each_child(trim_group, [&](const int32_t* c) {
    const int n = chain_point_count(c, 2);
    if (rec_listtype(c) != POLYG2 || n < 3) return true;
    std::vector<std::array<double, 2>> loop;
    for (int k = 1; k <= n + 1; ++k) {
      const int32_t* p = chain_point(c, 2, k <= n ? k : 1);
      loop.push_back({word_float(p[0]), word_float(p[1])});
    }
    l.loops.push_back(std::move(loop));
    return true;
  });
  return l;
}

std::vector<PatchLoops> patch_regions_of_trim_group(const int32_t* trim_group) {
  std::vector<const int32_t*> recs;
  if (trim_group) {
    rec_for_each_child(trim_group, [&](const int32_t* c) {
      if (rec_listtype(c) == POLYG2 && chain_point_count(c, 2) >= 3) recs.push_back(c);
      return true;
    });
  }
  const PatchLoops all = patch_loops_of_trim_group(trim_group);
  // Nesting depth of each loop: how many others hold its first point.
  const std::size_t n = recs.size();
  std::vector<int> depth(n, 0);
  auto holds = [&](std::size_t outer, std::size_t inner) {
    const int32_t* p = chain_point(recs[inner], 2, 1);
    return point_in_polygon_2d(word_float(p[0]), word_float(p[1]), recs[outer]) != 0;
  };
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (i != j && holds(j, i)) ++depth[i];
  std::vector<std::size_t> outer;
  for (std::size_t i = 0; i < n; ++i)
    if (depth[i] % 2 == 0) outer.push_back(i);
  if (outer.size() < 2) return {all};
  std::vector<PatchLoops> regions;
  for (std::size_t o : outer) {
    PatchLoops r;
    r.loops.push_back(all.loops[o]);
    for (std::size_t i = 0; i < n; ++i)
      if (depth[i] == depth[o] + 1 && holds(o, i)) r.loops.push_back(all.loops[i]);
    regions.push_back(std::move(r));
  }
  return regions;
}

TriangulationResult triangulation(const int32_t* surface, const int32_t* trim_group, float tolerance,
                                  float second_tolerance, bool want_normals, PatchTriangles* out) {
  TriangulationResult r;
  out->corners.clear();
  out->normals.clear();
  out->cells_cut_short = 0;
  const GridShape g = grid_shape(surface);
  if (g.dim != 3 || g.rows < 4 || g.cols < 4) {
    r.failed = true;
    return r;
  }
  double tol = tolerance;
  if (rec_subtype(surface) == BLEND) tol /= 5;
  std::vector<double> points;
  points.reserve(3 * static_cast<std::size_t>(g.rows) * g.cols);
  for (int i = 1; i <= g.rows; ++i)
    for (int j = 1; j <= g.cols; ++j)
      for (int k = 0; k < 3; ++k) points.push_back(word_float(chain_point(grid_row(surface, i), 3, j)[k]));
  const int pr = g.rows / 4, pc = g.cols / 4;
  if (!trim_group) {
    r.failed = !engine_call(points, pr, pc, nullptr, tol, second_tolerance, want_normals, out);
  } else {
    const std::vector<PatchLoops> regions =
        g_preparer ? g_preparer(surface, trim_group) : patch_regions_of_trim_group(trim_group);
    for (const PatchLoops& region : regions) {
      if (region.loops.empty()) {
        std::fputs("triangulation: degenerate surface ..\n", stderr);
        continue;
      }
      if (!engine_call(points, pr, pc, &region, tol, second_tolerance, want_normals, out))
        r.failed = true;
    }
  }
  r.triangles = out->count();
  r.cells_cut_short = out->cells_cut_short;
  return r;
}

std::vector<int32_t> facet_set_of_triangles(const PatchTriangles& t, bool normals) {
  const int32_t set_head = get_header_length_for_subtype(POLYHD);
  const int32_t h = get_header_length_for_subtype(FACE);
  const int n = t.count();
  std::vector<int32_t> set(static_cast<std::size_t>(set_head) + static_cast<std::size_t>(h + 9) * n, 0);
  init_record(set.data(), NODE, POLYHD);
  set[W_DATALEN] = (h + 9) * n;
  const std::vector<double>& v = normals ? t.normals : t.corners;
  int32_t* w = set.data() + set_head;
  for (int k = 0; k < n; ++k, w += h + 9) {
    init_record(w, POLYG3, FACE);
    w[W_DATALEN] = 9;
    for (int c = 0; c < 9; ++c) {
      const std::size_t at = 9 * static_cast<std::size_t>(k) + c;
      w[h + c] = float_word(at < v.size() ? static_cast<float>(v[at]) : 0.0f);
    }
  }
  return set;
}

int triangulate_surface_to_facets(const int32_t* surface, const int32_t* trim_set, double tolerance,
                                  double second_tolerance, RecordBuffer* out) {
  PatchTriangles t;
  const TriangulationResult r = triangulation(surface, trim_set, static_cast<float>(tolerance),
                                              static_cast<float>(second_tolerance), false, &t);
  if (r.failed || r.triangles <= 0 || !out || !out->root) return 0;
  const std::vector<int32_t> set = facet_set_of_triangles(t, false);
  const std::size_t at = buffer_used_words(out);
  if (!ensure_buffer_capacity(out, set.size())) return 0;
  std::memcpy(out->root + at, set.data(), sizeof(int32_t) * set.size());
  out->root[W_DATALEN] += static_cast<int32_t>(set.size());
  return 1;
}

int triangulate_closed_polygon_3d(const int32_t* polygon, PatchTriangles* out) {
  return triangulate_closed_polygon_3d_with(polygon, g_planar, out);
}

int triangulate_closed_polygon_3d_with(const int32_t* polygon, PlanarLoopTriangulator planar,
                                       PatchTriangles* out) {
  out->corners.clear();
  out->normals.clear();
  if (!polygon || rec_listtype(polygon) != POLYG3 || !planar) return 0;
  const int k = chain_point_count(polygon, 3);
  if (k < 3) return 0;
  // Loop count, spare; point count, spare; k + 1 points of 3 doubles.
  std::vector<int32_t> words(4 + 6 * (static_cast<std::size_t>(k) + 1), 0);
  words[0] = 1;
  words[2] = k + 1;
  int32_t* w = words.data() + 4;
  for (int i = 0; i <= k; ++i) {
    const int32_t* p = chain_point(polygon, 3, i < k ? i + 1 : 1);
    for (int c = 0; c < 3; ++c, w += 2) {
      const double v = word_float(p[c]);
      std::memcpy(w, &v, sizeof v);
    }
  }
  int count = 0;
  const int ok = planar(words.data(), words.size(), &count, &out->corners);
  if (!ok) out->corners.clear();
  return ok;
}

std::vector<int32_t> triangulate_polygon_to_facets(const int32_t* polygon) {
  PatchTriangles t;
  if (!triangulate_closed_polygon_3d(polygon, &t) || t.count() <= 0) return {};
  return facet_set_of_triangles(t, false);
}
