// Scan-line intersection and section hatching.
#include "mesh/repair/view_hatch.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "mesh/mesh_context.h"

int scan_error = 0;
int scan_allow_equal = 0;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kFloatEps = 1.1920929e-7f;
constexpr double kSteepSlope = 1e10;

void turn(float* u, float* v, double s, double c) {
  const float nu = static_cast<float>(*u * c - *v * s);
  const float nv = static_cast<float>(*u * s + *v * c);
  *u = nu;
  *v = nv;
}

// The crossings of the edge from a to b (both shared with the neighbouring
// edges: a point lying on a line moves up).
int scan_edge_cross(float* a, float* b, const ScanPolygon& poly, double h, ScanLines* lines) {
  // lo has the smaller v; with equal v, the edge's second point.
  float* lo = a[1] < b[1] ? a : b;
  float* hi = lo == a ? b : a;
  bool lo_on = false, hi_on = false;
  const int32_t n = lines->count();
  if (n == 0) return 1;
  const float first = lines->lines[0].position;
  int32_t k = first >= lo[1] ? 0 : static_cast<int32_t>((lo[1] - first) / h + 1.0);
  if (k < 0) k = 0;
  bool slope_known = false;
  bool steep = false;
  double slope = 0.0;
  for (; k < n; ++k) {
    ScanLine& line = lines->lines[std::size_t(k)];
    const float y = line.position;
    if (y > hi[1] + kScanTolerance) break;
    if (!lo_on && std::fabs(y - lo[1]) <= kScanTolerance) {
      lo_on = hi_on = true;
      lo[1] += kScanShift;
      hi[1] += kScanShift;
    }
    if (!hi_on && std::fabs(y - hi[1]) <= kScanTolerance) {
      hi_on = true;
      hi[1] += kScanShift;
    }
    if (lo[1] < y && y < hi[1]) {
      if (!slope_known) {
        slope_known = true;
        const double du = double(hi[0]) - lo[0];
        const double dv = double(hi[1]) - lo[1];
        slope = du == 0.0 ? 0.0 : dv / du;
        steep = du == 0.0 || std::fabs(slope) > kSteepSlope;
      }
      float u;
      if (steep)
        u = static_cast<float>((double(lo[0]) + hi[0]) / 2.0);
      else
        u = static_cast<float>(lo[0] + (double(y) - lo[1]) / slope);
      if (line.nodes.empty()) ++lines->used;
      if (!scan_line_insert(poly.tag[0], poly.tag[1], u, &line)) return 0;
    }
  }
  return 1;
}

// box: min u, min v, max u, max v.
void box2_init(float* box) {
  box[0] = box[1] = 1e10f;
  box[2] = box[3] = -1e10f;
}

void box2_add(float* box, const float* p) {
  if (p[0] < box[0]) box[0] = p[0];
  if (p[1] < box[1]) box[1] = p[1];
  if (p[0] > box[2]) box[2] = p[0];
  if (p[1] > box[3]) box[3] = p[1];
}

}  // namespace

int scan_polygons_new(int axis, const PolygonNode* list, ScanPolygons* out) {
  try {
    out->polygons.clear();
    for (const PolygonNode* n = list; n; n = n->next) {
      const IntersectionPolygon* p = n->polygon;
      ScanPolygon sp;
      if (p) {
        sp.points.reserve(2 * std::size_t(p->count));
        for (int32_t i = 0; i < p->count; ++i) {
          sp.points.push_back(pt_axis_u(p->points[i].pos, axis));
          sp.points.push_back(pt_axis_v(p->points[i].pos, axis));
        }
      }
      out->polygons.push_back(std::move(sp));
    }
  } catch (const std::bad_alloc&) {
    out->polygons.clear();
    return 0;
  }
  return 1;
}

void scan_polygons_free(ScanPolygons* set) {
  set->polygons.clear();
  set->polygons.shrink_to_fit();
}

void scan_polygons_rotate(double angle, ScanPolygons* set) {
  if (std::fabs(angle) < kFloatEps) return;
  const double a = angle * kPi / 180.0;
  const double s = std::sin(a), c = std::cos(a);
  for (ScanPolygon& p : set->polygons)
    for (std::size_t i = 0; i + 1 < p.points.size(); i += 2) turn(&p.points[i], &p.points[i + 1], s, c);
}

void scan_lines_rotate(double angle, ScanLines* lines) {
  const double a = angle * kPi / 180.0;
  const double s = std::sin(a), c = std::cos(a);
  for (ScanLine& l : lines->lines)
    for (ScanNode& n : l.nodes) turn(&n.u, &n.v, s, c);
}

int scan_lines_new(const float* box, double h, ScanLines* lines) {
  const double extent = double(box[3]) - box[1];
  const long long count = extent < 0 ? 2 : static_cast<long long>(extent / h) + 2;
  try {
    lines->lines.assign(std::size_t(count), ScanLine{});
  } catch (const std::bad_alloc&) {
    lines->lines.clear();
    scan_error = SCAN_ERR_MEMORY;
    return 0;
  }
  lines->used = 0;
  return 1;
}

void scan_lines_free(ScanLines* lines) {
  lines->lines.clear();
  lines->lines.shrink_to_fit();
  lines->used = 0;
}

void scan_line_clear(ScanLine* line) { line->nodes.clear(); }

int scan_line_insert(int32_t tag0, int32_t tag1, float u, ScanLine* line) {
  auto at = line->nodes.begin();
  for (; at != line->nodes.end(); ++at) {
    if (at->u > u) break;
    if (at->u == u && !scan_allow_equal) {
      scan_error = SCAN_ERR_EQUAL;
      return 0;
    }
  }
  ScanNode node;
  node.tag[0] = tag0;
  node.tag[1] = tag1;
  node.u = u;
  node.v = line->position;
  try {
    line->nodes.insert(at, node);
  } catch (const std::bad_alloc&) {
    scan_error = SCAN_ERR_MEMORY;
    return 0;
  }
  return 1;
}

int scan_intersect(ScanPolygons* set, double start, double h, ScanLines* lines) {
  if (h < kScanShift) {
    scan_error = SCAN_ERR_SPACING;
    return 0;
  }
  scan_lines_free(lines);
  float box[4];
  box2_init(box);
  for (const ScanPolygon& p : set->polygons)
    for (std::size_t i = 0; i + 1 < p.points.size(); i += 2) box2_add(box, &p.points[i]);
  if (!scan_lines_new(box, h, lines)) return 0;
  const float fstart = static_cast<float>(start);
  const float fh = static_cast<float>(h);
  const float d = box[1] - fstart;
  float y;
  if (std::fabs(d) <= kScanTolerance)
    y = fstart + kScanShift;
  else if (d > 0)
    y = fstart + fh * std::trunc(d / fh) + fh;
  else
    y = fstart + fh * std::trunc(d / fh);
  for (ScanLine& l : lines->lines) {
    l.position = y;
    y += fh;
  }
  for (ScanPolygon& p : set->polygons) {
    const int32_t n = p.point_count();
    for (int32_t i = 0; i + 1 < n; ++i) {
      const float first[2] = {p.points[0], p.points[1]};
      if (!scan_edge_cross(&p.points[2 * std::size_t(i)], &p.points[2 * std::size_t(i) + 2], p, h,
                           lines))
        return 0;
      // The ring stays closed when its first point moved.
      if (i == 0 && p.tag[0] != 2 && (first[0] != p.points[0] || first[1] != p.points[1])) {
        p.points[2 * std::size_t(n - 1)] = p.points[0];
        p.points[2 * std::size_t(n - 1) + 1] = p.points[1];
      }
    }
  }
  for (int32_t i = 0; i < lines->count(); ++i) {
    const ScanLine& l = lines->lines[std::size_t(i)];
    if (l.nodes.size() % 2)
      std::fprintf(stderr, "WARNING: odd number of ipts, %1d:%6.6f.\n", i, double(l.position));
  }
  return 1;
}

int hatch_polylines(int axis, double level, const ScanLines* lines, int* count,
                    PolygonNode** list, int* err) {
  for (const ScanLine& l : lines->lines) {
    // A last crossing without a partner (an odd line) is left out.
    for (std::size_t i = 0; i + 1 < l.nodes.size(); i += 2) {
      IntersectionPolygon* plg = plg_list_push_new(list, 0, 0, err);
      if (!plg) return 0;
      ++*count;
      for (std::size_t j = i; j < i + 2; ++j) {
        float p[3] = {0, 0, 0};
        pt_set_axis_w(p, axis, static_cast<float>(level));
        pt_set_axis_u(p, axis, l.nodes[j].u);
        pt_set_axis_v(p, axis, l.nodes[j].v);
        if (!plg_add_point(plg, p, nullptr, 0)) {
          if (err) *err = 1;
          return 0;
        }
      }
    }
  }
  return 1;
}

int section_hatch(const PolygonNode* polygons, double spacing, PolygonNode** list, int* count,
                  int* err, const MeshContext* view) {
  ScanPolygons set;
  if (!scan_polygons_new(2, polygons, &set)) {
    if (err) *err = 1;
    return 0;
  }
  scan_polygons_rotate(45.0, &set);
  const float* box = view && view->tree ? view->tree->box : nullptr;
  double middle = 0.0, h = spacing;
  if (box) {
    middle = (double(box[0]) + box[3]) / 2.0;
    if (spacing == 0.0) h = ((double(box[3]) - box[0]) + (double(box[4]) - box[1])) / 40.0;
  }
  ScanLines lines;
  scan_allow_equal = 1;
  const int scanned = scan_intersect(&set, middle, h, &lines);
  scan_allow_equal = 0;
  if (!scanned && scan_error == SCAN_ERR_MEMORY) {
    if (err) *err = 1;
    return 0;
  }
  scan_lines_rotate(-45.0, &lines);
  const double level = polygons && polygons->polygon && polygons->polygon->count > 0
                           ? polygons->polygon->points[0].pos[2]
                           : 0.0;
  return hatch_polylines(2, level, &lines, count, list, err);
}
