#include "model/ops/gap_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/tolerance.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "model/operation_values.h"
#include "model/ops/tool_op_helpers.h"
#include "model/polygon_triangles.h"
#include "model/triangle_topology.h"

namespace {

constexpr int32_t kCurveUndefinedKind = 15;
constexpr int32_t kTrianglesKind = 2;
constexpr int32_t kMsgNotACurve = 2700;

using Point = std::array<float, 3>;

bool in_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  return !lt(rec, model_buffer) && lt(rec, rec_end(model_buffer));
}

std::ptrdiff_t offset(const int32_t* rec) { return rec - model_buffer; }

std::vector<int32_t> new_list(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(h.data(), listtype, subtype);
  return h;
}

// Appends a FACE of three points to a POLYHD list.
void append_face(std::vector<int32_t>& list, const float* p, const float* q, const float* r) {
  std::vector<int32_t> f = new_list(POLYG3, FACE);
  for (const float* v : {p, q, r})
    for (int k = 0; k < 3; ++k) f.push_back(float_word(v[k]));
  f[W_DATALEN] = 9;
  list.insert(list.end(), f.begin(), f.end());
  list[W_DATALEN] += static_cast<int32_t>(f.size());
}

void append_children(std::vector<int32_t>& list, const std::vector<int32_t>& from) {
  const int32_t h = rec_headlen(from.data());
  list.insert(list.end(), from.begin() + h, from.end());
  list[W_DATALEN] += static_cast<int32_t>(from.size()) - h;
}

std::vector<Point> points_of(const int32_t* chain) {
  std::vector<Point> out;
  const int n = chain_point_count(chain, 3);
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const int32_t* p = chain_point(chain, 3, i);
    out.push_back({word_float(p[0]), word_float(p[1]), word_float(p[2])});
  }
  return out;
}

// A point list record of the list type holding the points.
std::vector<int32_t> point_record(int32_t listtype, const std::vector<Point>& pts) {
  std::vector<int32_t> r = new_list(listtype, PDATA);
  for (const Point& p : pts)
    for (float v : p) r.push_back(float_word(v));
  r[W_DATALEN] = static_cast<int32_t>(3 * pts.size());
  return r;
}

void set_kind_colour(int32_t* rec, int32_t kind) {
  float rgb[3];
  kind_colour(kind, rgb);
  entity_set_color(rec, rgb);
}

// Where the results of a curve go: after the INTERSET3, after the curve's
// parent object, or after the curve itself when it is an object.
std::ptrdiff_t anchor_of(int32_t* entity) {
  if (rec_subtype(entity) == INTERSET3 || get_record_listdepth(entity) <= LEVEL_OBJECT)
    return offset(entity);
  int32_t* parent = find_parent_record(entity, model_buffer);
  return parent ? offset(parent) : offset(entity);
}

// The curves of an entity: itself, or its children that pass the test.
template <class Test>
std::vector<std::ptrdiff_t> curves_of(int32_t* entity, Test test) {
  std::vector<std::ptrdiff_t> out;
  if (rec_subtype(entity) == INTERSET3) {
    rec_for_each_child(entity, [&](int32_t* c) {
      if (test(c)) out.push_back(offset(c));
      return true;
    });
  } else if (test(entity)) {
    out.push_back(offset(entity));
  }
  return out;
}

// The topology of the triangle model holding a record, or null.
MeshContext* model_context_above(int32_t* rec) {
  for (int32_t* r = rec; r && r != model_buffer; r = find_parent_record(r, model_buffer))
    if (MeshContext* ctx = icktxt_context(r)) return ctx;
  return nullptr;
}

bool near_point(const MeshVertex* v, const float* p, float tol) {
  return std::fabs(v->x - p[0]) <= tol && std::fabs(v->y - p[1]) <= tol && std::fabs(v->z - p[2]) <= tol;
}

// Whether every corner of the record's triangle is within tol of its own
// point of p, whichever way round (each corner takes the first point left).
bool record_on_points(const TriRecord* r, const float (&p)[3][3], float tol) {
  bool used[3] = {false, false, false};
  int matched = 0;
  for (const MeshVertex* v : r->topo->v) {
    for (int i = 0; i < 3 && v; ++i)
      if (!used[i] && near_point(v, p[i], tol)) {
        used[i] = true;
        ++matched;
        break;
      }
  }
  return matched == 3;
}

// The records of a topology filed by the grid cells (four point tolerances
// wide) of their corners, for a cover of many faces: a triangle that a face
// lies on has a corner within the tolerance of the face's first point, and
// so in a cell within twice the tolerance of it. Corners too far out for the
// grid leave their records among those asked every time.
class CornerGrid {
 public:
  // False when the tolerance gives no grid or memory runs out.
  bool build(MeshContext* ctx, float tol) {
    if (!(tol > 0.0f) || !std::isfinite(tol)) return false;
    side_ = 4.0 * double(tol);
    try {
      tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
        uint64_t keys[3];
        int n = 0;
        for (const MeshVertex* v : r->topo->v) {
          int64_t c[3];
          if (!v || !cell(v->x, &c[0]) || !cell(v->y, &c[1]) || !cell(v->z, &c[2])) {
            far_.push_back(r);
            return true;
          }
          const uint64_t key = key_of(c);
          if (std::find(keys, keys + n, key) == keys + n) keys[n++] = key;
        }
        for (int k = 0; k < n; ++k) cells_[keys[k]].push_back(r);
        return true;
      });
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // Calls fn(r) for the records that may have a corner within the tolerance
  // of p (some more than once) until it answers true; false when p is too
  // far out for the grid (nothing asked).
  template <class Fn>
  bool any_near(const float* p, bool* found, Fn&& fn) const {
    const double reach = side_ / 2.0;
    int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
      if (!cell_of(double(p[a]) - reach, &lo[a]) || !cell_of(double(p[a]) + reach, &hi[a])) return false;
    *found = false;
    for (TriRecord* r : far_)
      if ((*found = fn(r))) return true;
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
      for (int64_t y = lo[1]; y <= hi[1]; ++y)
        for (int64_t z = lo[2]; z <= hi[2]; ++z) {
          const int64_t c[3] = {x, y, z};
          auto it = cells_.find(key_of(c));
          if (it == cells_.end()) continue;
          for (TriRecord* r : it->second)
            if ((*found = fn(r))) return true;
        }
    return true;
  }

 private:
  static constexpr double kReach = 1099511627776.0;  // 2^40 cells
  bool cell_of(double x, int64_t* c) const {
    const double q = std::floor(x / side_);
    if (!(std::fabs(q) <= kReach)) return false;
    *c = static_cast<int64_t>(q);
    return true;
  }
  bool cell(float x, int64_t* c) const { return cell_of(double(x), c); }
  static uint64_t key_of(const int64_t* c) {
    uint64_t h = static_cast<uint64_t>(c[0]) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(c[1]) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(c[2]) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h ^ (h >> 29);
  }
  double side_ = 0.0;
  std::unordered_map<uint64_t, std::vector<TriRecord*>> cells_;
  std::vector<TriRecord*> far_;
};

// Whether a FACE of three points lies on a triangle of the topology: every
// corner of one within the point tolerance of its own corner of the other,
// whichever way round. Such a triangle has a corner at the first point: only
// the records whose boxes hold it are looked at, found through the grid when
// one is given.
bool face_on_triangle(MeshContext* ctx, const int32_t* face, const CornerGrid* grid) {
  if (!ctx || !ctx->tree || rec_datalen(face) != 9) return false;
  float p[3][3];
  const int32_t* d = face + rec_headlen(face);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) p[i][k] = word_float(d[3 * i + k]);
  const float tol = point_tolerance;
  float box[6];
  for (int k = 0; k < 3; ++k) {
    box[k] = p[0][k] - tol;
    box[k + 3] = p[0][k] + tol;
  }
  bool on = false;
  if (grid && grid->any_near(p[0], &on, [&](const TriRecord* r) {
        return box_overlaps_inline(r->box, box, 3) && record_on_points(r, p, tol);
      }))
    return on;
  tree_walk_records(ctx->tree, ctx, box, [&](TriRecord* r) {
    on = record_on_points(r, p, tol);
    return !on;
  });
  return on;
}

// Covers of at least this many faces, and at least a sixteenth of the
// model's triangles, ask the faces through a corner grid.
constexpr std::size_t kGridFaces = 256;

int32_t* fill_gap_after(int32_t* entity, std::ptrdiff_t anchor_at) {
  std::vector<int32_t> list = new_list(NODE, POLYHD);
  // The corner grid of the last mesh asked through one: the meshes do not
  // change while the covers are made.
  std::optional<CornerGrid> grid;
  const MeshContext* grid_ctx = nullptr;
  bool grid_built = false;
  for (std::ptrdiff_t at : curves_of(entity, is_closed_polygon)) {
    int32_t* polygon = model_buffer + at;
    // A gap curve runs the way of the edges of the triangles around the
    // hole: the cover runs against it, so that it turns as they do.
    std::vector<int32_t> against(polygon, rec_end(polygon));
    reverse_record_points(against.data());
    const std::vector<int32_t> faces = triangulate_polygon(against.data());
    if (faces.empty()) continue;
    // A cover that would lie on triangles of the model closes no hole (the
    // outline of duplicate triangles, a crack whose border runs round
    // triangles of its own side): that gap is left as it is.
    MeshContext* ctx = model_context_above(polygon);
    const auto face_count = static_cast<std::size_t>(count_child_records(faces.data()));
    bool gridded = false;
    if (ctx && ctx->tree && face_count >= kGridFaces && 16 * face_count >= ctx->tri_count) {
      if (grid_ctx != ctx) {
        grid.emplace();
        grid_built = grid->build(ctx, point_tolerance);
        grid_ctx = ctx;
      }
      gridded = grid_built;
    }
    bool folds = false;
    rec_for_each_child(faces.data(), [&](const int32_t* f) {
      folds = face_on_triangle(ctx, f, gridded ? &*grid : nullptr);
      return !folds;
    });
    if (folds) continue;
    set_kind_colour(polygon, kCurveUndefinedKind);
    refresh_result_stamps(polygon);
    append_children(list, faces);
  }
  if (rec_datalen(list.data()) == 0) return nullptr;
  set_record_word20(list.data(), kFillGapKind);
  return model_insert_after(anchor_at, list.data());
}

// Moves every point of the chain to the level on the axis: the share t of
// the way from its coordinate.
void move_towards_level(int32_t* chain, int axis, float level, float t) {
  const int n = chain_point_count(chain, 3);
  for (int i = 1; i <= n; ++i) {
    int32_t* p = const_cast<int32_t*>(chain_point(chain, 3, i));
    const float c = word_float(p[axis]);
    p[axis] = float_word(t >= 1.0f ? level : (1.0f - t) * c + t * level);
  }
}

// A SWEEP of control rows: copies of the curve moved the given shares of the
// way to the level.
std::vector<int32_t> sweep_of(const int32_t* curve, int32_t row_type, const std::vector<float>& shares,
                              int axis, float level) {
  std::vector<int32_t> sweep = new_list(NODE, SWEEP);
  const std::vector<Point> pts = points_of(curve);
  for (float t : shares) {
    std::vector<int32_t> row = point_record(row_type, pts);
    move_towards_level(row.data(), axis, level, t);
    sweep.insert(sweep.end(), row.begin(), row.end());
    sweep[W_DATALEN] += static_cast<int32_t>(row.size());
  }
  return sweep;
}

void append_wall(std::vector<int32_t>& wall, const int32_t* curve, int axis, float level) {
  std::vector<Point> pts = points_of(curve);
  const std::size_t n = pts.size();
  if (n < 2) return;
  // A closed curve wraps to its first point (not when its last repeats it).
  const bool wrap = rec_listtype(curve) == POLYG3 && !points3d_equal(pts.front().data(), pts.back().data());
  const std::size_t segments = wrap ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % n];
    Point am = a, bm = b;
    am[static_cast<std::size_t>(axis)] = level;
    bm[static_cast<std::size_t>(axis)] = level;
    append_face(wall, a.data(), b.data(), am.data());
    append_face(wall, b.data(), bm.data(), am.data());
  }
}

bool is_point_curve(const int32_t* rec) { return is_curve_list(rec_listtype(rec)); }

double manhattan(const Point& a, const Point& b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}
double straight_distance(const Point& a, const Point& b) {
  const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return std::sqrt(x * x + y * y + z * z);
}

// The contour of a gap operand, closed by a copy of its first point.
std::vector<Point> contour_of(const int32_t* operand) {
  const int32_t* c = operand;
  if (rec_subtype(operand) == INTERSET3) {
    c = nullptr;
    rec_for_each_child(operand, [&](const int32_t* k) {
      c = k;
      return false;
    });
  }
  if (!c) return {};
  std::vector<Point> pts = points_of(c);
  if (!pts.empty() && !points3d_equal(pts.front().data(), pts.back().data())) pts.push_back(pts.front());
  return pts;
}

// The contour starting at its point k (0-based): points k..n-1, then 1..k.
std::vector<Point> starting_at(const std::vector<Point>& c, std::size_t k) {
  std::vector<Point> out(c.begin() + static_cast<std::ptrdiff_t>(k), c.end());
  out.insert(out.end(), c.begin() + 1, c.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  return out;
}

std::vector<int32_t> band(const std::vector<Point>& c0, const std::vector<Point>& c1) {
  std::vector<int32_t> list = new_list(NODE, POLYHD);
  const std::size_t n0 = c0.size(), n1 = c1.size();
  std::size_t i = 0, j = 0;
  while (i + 1 < n0 || j + 1 < n1) {
    bool advance_i = i + 1 < n0;
    if (i + 1 < n0 && j + 1 < n1) advance_i = manhattan(c0[i + 1], c1[j]) <= manhattan(c0[i], c1[j + 1]);
    const Point& p = c0[i];
    const Point& q = c1[j];
    const Point& r = advance_i ? c0[++i] : c1[++j];
    append_face(list, p.data(), q.data(), r.data());
  }
  return list;
}

}  // namespace

int extrude_gap_axis = 2;

int is_closed_polygon(const int32_t* rec) { return rec && rec_listtype(rec) == POLYG3 ? 1 : 0; }

int is_or_holds_closed_polygon(const int32_t* entity) {
  if (!entity) return 0;
  if (is_closed_polygon(entity)) return 1;
  if (rec_subtype(entity) != INTERSET3) return 0;
  int found = 0;
  rec_for_each_child(entity, [&](const int32_t* c) {
    found = is_closed_polygon(c);
    return !found;
  });
  return found;
}

int object_is_or_holds_closed_polygon(const int32_t* entity) {
  if (!entity || get_record_maintype(entity) == ROOT || get_record_maintype(entity) == GROUP) return 0;
  return is_or_holds_closed_polygon(entity);
}

int32_t* fill_gap(int32_t* entity) {
  if (!in_model(entity) || entity == model_buffer) return nullptr;
  return fill_gap_after(entity, anchor_of(entity));
}

int32_t* extrude_gap(int32_t* entity) {
  if (!in_model(entity) || (rec_subtype(entity) != INTERSET3 && !is_point_curve(entity))) {
    show_message(kMsgNotACurve);
    return nullptr;
  }
  const MeshOperationValues& mv = operation_values().mesh;
  const int axis = extrude_gap_axis >= 0 && extrude_gap_axis <= 2 ? extrude_gap_axis : 2;
  const float level = mv.drop_level;
  const std::ptrdiff_t entity_at = offset(entity);
  const std::ptrdiff_t anchor_at = anchor_of(entity);
  refresh_result_stamps(entity);

  std::vector<int32_t> wall = new_list(NODE, POLYHD);
  // The curves lie inside the anchor or are it: inserts behind it keep them.
  for (std::ptrdiff_t at : curves_of(model_buffer + entity_at, is_point_curve)) {
    int32_t* curve = model_buffer + at;
    switch (get_record_curve_form(curve)) {
      case BSPLINE:
        model_insert_after(anchor_at, sweep_of(curve, BSP_CTRL3, {0, 0, 0, 1, 1, 1}, axis, level).data());
        break;
      case BEZIER:
        model_insert_after(anchor_at,
                           sweep_of(curve, BEZ_CTRL3, {0, 1.0f / 3, 2.0f / 3, 1}, axis, level).data());
        break;
      default:
        append_wall(wall, curve, axis, level);
        break;
    }
    move_towards_level(model_buffer + at, axis, level, 1.0f);
  }
  int32_t* made = nullptr;
  std::ptrdiff_t fill_anchor = anchor_at;
  if (rec_datalen(wall.data()) > 0) {
    set_record_word20(wall.data(), kDropGapKind);
    set_kind_colour(wall.data(), kTrianglesKind);
    made = model_insert_after(anchor_at, wall.data());
    if (made) fill_anchor = offset(made);
  }
  if (mv.drop_fill) {
    int32_t* fill = fill_gap_after(model_buffer + entity_at, fill_anchor);
    if (!made) return fill;
  }
  return made ? model_buffer + fill_anchor : nullptr;
}

int32_t* join_gaps(int32_t* a, int32_t* b) {
  if (!in_model(a) || !in_model(b)) return nullptr;
  std::vector<Point> c0 = contour_of(a), c1 = contour_of(b);
  if (c0.size() < 2 || c1.size() < 2) return nullptr;
  // The closest pair: for each point of contour 0 the nearest of contour 1
  // by the coordinate sum, measured straight.
  std::size_t best0 = 0, best1 = 0;
  double best = -1;
  for (std::size_t i = 0; i < c0.size(); ++i) {
    std::size_t j = 0;
    double m = manhattan(c0[i], c1[0]);
    for (std::size_t k = 1; k < c1.size(); ++k) {
      const double d = manhattan(c0[i], c1[k]);
      if (d < m) m = d, j = k;
    }
    const double d = straight_distance(c0[i], c1[j]);
    if (best < 0 || d < best) best = d, best0 = i, best1 = j;
  }
  if (best0 + 1 == c0.size()) best0 = 0;
  if (best1 + 1 == c1.size()) best1 = 0;
  c0 = starting_at(c0, best0);
  c1 = starting_at(c1, best1);
  std::vector<int32_t> first = band(c0, c1);
  std::vector<Point> r1(c1.rbegin(), c1.rend());
  std::vector<int32_t> second = band(c0, r1);
  double a1 = 0, a2 = 0;
  sum_polygon_areas(first.data(), &a1);
  sum_polygon_areas(second.data(), &a2);
  std::vector<int32_t>& chosen = a2 < a1 ? second : first;
  set_record_word20(chosen.data(), kFillGapKind);
  int32_t* obj = a;
  while (obj && get_record_listdepth(obj) > LEVEL_OBJECT) obj = find_parent_record(obj, model_buffer);
  if (!obj || obj == model_buffer) return nullptr;
  return model_insert_after(offset(obj), chosen.data());
}

std::vector<std::ptrdiff_t> model_gap_curves() {
  std::vector<std::ptrdiff_t> out;
  if (!model_buffer) return out;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (!is_mesh_object(g)) return true;
    rec_for_each_child(g, [&](int32_t* set) {
      if (rec_subtype(set) == INTERSET3)
        rec_for_each_child(set, [&](int32_t* c) {
          if (is_closed_polygon(c)) out.push_back(c - model_buffer);
          return true;
        });
      return true;
    });
    return true;
  });
  return out;
}

std::size_t fill_model_gaps() {
  const std::size_t gaps = model_gap_curves().size();
  std::size_t filled = 0, passed = 0;
  for (std::size_t tries = 0; tries < gaps; ++tries) {
    const std::vector<std::ptrdiff_t> left = model_gap_curves();
    if (left.size() <= passed) break;
    const std::ptrdiff_t at = left[passed];
    int32_t* added = fill_gap(model_buffer + at);
    if (added && ensure_icktxt(added, model_buffer + at, 2, 1))
      ++filled;
    else
      ++passed;
  }
  return filled;
}
