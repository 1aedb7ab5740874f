#include "model/ops/clip_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <numeric>
#include <string>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/mesh_results.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/ops/triangulation_cache.h"

namespace {

constexpr int IDS_CLIPDATA = 41021;
constexpr float kInLine = 0.0001f;
// Levels gathered at a time before they are cut on all cores.
constexpr std::size_t kLevelChunk = 64;

// ---- Triangles onto the section space ----------------------------------------------

// A triangle: three corners x, y, z in the section space, the lowest first.
using Tri = std::array<float, 9>;

// The corner's coordinates with the axis made Z.
void to_section_space(int axis, const float* p, float* out) {
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
  if (axis == 0) std::swap(out[0], out[2]);
  if (axis == 1) std::swap(out[1], out[2]);
}

// Takes the triangle when it reaches the level from both sides (corners in
// model space at c[0..8]).
void take_triangle(int axis, float level, const float* c, std::vector<Tri>& out) {
  Tri t;
  for (int k = 0; k < 3; ++k) to_section_space(axis, c + 3 * k, t.data() + 3 * k);
  const bool below = t[2] <= level || t[5] <= level || t[8] <= level;
  const bool above = t[2] >= level || t[5] >= level || t[8] >= level;
  if (!below || !above) return;
  int low = 0;
  for (int k = 1; k < 3; ++k)
    if (t[3 * k + 2] < t[3 * low + 2]) low = k;
  if (low != 0)
    for (int i = 0; i < 3; ++i) std::swap(t[i], t[3 * low + i]);
  out.push_back(t);
}

// A mesh to cut: the triangles of a facet set, taken once; or an ICSURF
// object with its group's mesh, gathered per level from the tree.
struct SectionSource {
  std::vector<float> corners;  // facet set: 9 floats a triangle, model space
  int32_t* object = nullptr;   // ICSURF
  MeshContext* ctx = nullptr;
  float box[6] = {0, 0, 0, 0, 0, 0};
};

void add_facets(const int32_t* facets, SectionSource& s) {
  rec_for_each_child(facets, [&](const int32_t* t) {
    if (rec_datalen(t) >= 9 && rec_listtype(t) != NODE) {
      const int32_t* d = t + rec_headlen(t);
      for (int i = 0; i < 9; ++i) s.corners.push_back(word_float(d[i]));
    }
    return true;
  });
}

bool box_of_corners(const std::vector<float>& c, float box[6]) {
  if (c.empty()) return false;
  for (int i = 0; i < 3; ++i) {
    box[i] = c[static_cast<std::size_t>(i)];
    box[i + 3] = box[i];
  }
  for (std::size_t k = 0; k < c.size(); k += 3)
    for (std::size_t i = 0; i < 3; ++i) {
      box[i] = std::min(box[i], c[k + i]);
      box[i + 3] = std::max(box[i + 3], c[k + i]);
    }
  return true;
}

// The source of a POLYHD or ICSURF record; false for anything else or an
// object without mesh or box.
bool make_source(int32_t* mesh, SectionSource& s) {
  if (!mesh) return false;
  if (rec_subtype(mesh) == POLYHD) {
    add_facets(mesh, s);
    return box_of_corners(s.corners, s.box);
  }
  if (rec_subtype(mesh) != ICSURF) return false;
  int32_t* owner = entity_owner(mesh);
  if (!owner || rec_subtype(owner) != ICKTXT) return false;
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(owner));
  if (!ctx || !ctx->tree) return false;
  float box[6];
  if (!get_record_cached_bbox(mesh, box)) {
    // A box not measured yet is measured and kept, as the drawing does.
    if (!mesh_subobject_bounds(mesh, box, box + 3) || box[0] > box[3] || box[1] > box[4] || box[2] > box[5])
      return false;
    set_record_cached_bbox(mesh, box);
  }
  s.object = mesh;
  s.ctx = ctx;
  std::copy(box, box + 6, s.box);
  return true;
}

// Hands each triangle (corners in model space) to the levels it reaches;
// levels are (value, slot) pairs sorted by value.
void distribute(int axis, const float* c, const std::vector<std::pair<float, std::size_t>>& levels,
                std::vector<std::vector<Tri>>& out) {
  const auto a = static_cast<std::size_t>(axis);
  const float lo = std::min({c[a], c[3 + a], c[6 + a]});
  const float hi = std::max({c[a], c[3 + a], c[6 + a]});
  auto it = std::lower_bound(levels.begin(), levels.end(), lo,
                             [](const std::pair<float, std::size_t>& l, float v) { return l.first < v; });
  for (; it != levels.end() && it->first <= hi; ++it) take_triangle(axis, it->first, c, out[it->second]);
}

// The triangles of the source that reach each level, into out[i] for
// levels[i]: a facet set's triangles looked at once, an object's gathered
// from its mesh's tree in the slab of the levels (only the leaves that meet
// it are walked). Throws std::bad_alloc.
void collect_section_triangles(const SectionSource& s, int axis, std::span<const float> levels,
                               std::vector<std::vector<Tri>>& out) {
  out.assign(levels.size(), {});
  const auto a = static_cast<std::size_t>(axis);
  std::vector<std::pair<float, std::size_t>> sorted;
  for (std::size_t i = 0; i < levels.size(); ++i)
    // An object is cut only strictly inside its box.
    if (!s.object || (s.box[a] < levels[i] && levels[i] < s.box[a + 3])) sorted.emplace_back(levels[i], i);
  if (sorted.empty()) return;
  std::sort(sorted.begin(), sorted.end());
  if (!s.object) {
    for (std::size_t k = 0; k + 9 <= s.corners.size(); k += 9) distribute(axis, &s.corners[k], sorted, out);
    return;
  }
  float box[6];
  std::copy(s.box, s.box + 6, box);
  box[a] = sorted.front().first;
  box[a + 3] = sorted.back().first;
  TriCell* list = nullptr;
  int count = 0, err = 0;
  ++s.ctx->visit_stamp;
  const int ok = tree_collect_set_in_box(s.ctx->tree, get_record_word34(s.object), box, &list, &count, &err, s.ctx);
  if (ok && !err) {
    for (TriCell* c = list; c; c = c->next) {
      const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t) continue;
      float corners[9];
      for (int k = 0; k < 3; ++k) {
        corners[3 * k] = t->v[k]->x;
        corners[3 * k + 1] = t->v[k]->y;
        corners[3 * k + 2] = t->v[k]->z;
      }
      distribute(axis, corners, sorted, out);
    }
  }
  trilist_free(&list, s.ctx);
  if (!ok || err) throw std::bad_alloc();
}

// ---- The cut ---------------------------------------------------------------------------

struct End {
  float x, y;
  int partner;
  bool live = true;
};

struct Point2 {
  float x, y;
};

bool same(const End& a, const End& b) { return a.x == b.x && a.y == b.y; }

// Whether the segment from the shared point e to f and the piece from e to
// q continue each other in one straight line (rather than overlap).
bool continues(float ex, float ey, float fx, float fy, float qx, float qy) {
  const float ux = fx - ex, uy = fy - ey;
  const float wx = qx - ex, wy = qy - ey;
  if (std::fabs(ux * wy - wx * uy) > kInLine) return false;
  const float dx = fx - qx, dy = fy - qy;
  return dx * dx + dy * dy >= ux * ux + uy * uy + wx * wx + wy * wy;
}

class SectionCut {
 public:
  explicit SectionCut(float level) : level_(level) {}

  // Sorted ascending by the lowest corner's Z, X, Y, then by the other
  // coordinates and the input order.
  void run(std::vector<Tri>& tris) {
    std::vector<std::size_t> order(tris.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const Tri& p = tris[a];
      const Tri& q = tris[b];
      static constexpr int kKey[9] = {2, 0, 1, 3, 4, 5, 6, 7, 8};
      for (int i : kKey)
        if (p[static_cast<std::size_t>(i)] != q[static_cast<std::size_t>(i)])
          return p[static_cast<std::size_t>(i)] < q[static_cast<std::size_t>(i)];
      return a < b;
    });
    for (std::size_t i : order) {
      const Tri& t = tris[i];
      if (t[2] >= level_) break;
      cut(t);
    }
  }

  // Joins the ends that meet in line and hands out the segments.
  std::vector<float> segments() {
    join();
    std::vector<float> out;
    out.reserve(ends_.size() * 2);
    for (int i : sorted_) {
      End& e = ends_[static_cast<std::size_t>(i)];
      if (!e.live) continue;
      End& f = ends_[static_cast<std::size_t>(e.partner)];
      out.insert(out.end(), {e.x, e.y, f.x, f.y});
      e.live = false;
      f.live = false;
    }
    return out;
  }

 private:
  bool crosses(const float* p, const float* q) const {
    return (p[2] < level_ && q[2] >= level_) || (q[2] < level_ && p[2] >= level_);
  }

  Point2 meet(const float* a, const float* b) const {
    const float* p = a[2] <= b[2] ? a : b;
    const float* q = a[2] <= b[2] ? b : a;
    // A corner on the level is the point itself.
    if (q[2] == level_) return {q[0], q[1]};
    const float t = (level_ - p[2]) / (q[2] - p[2]);
    return {p[0] + (q[0] - p[0]) * t, p[1] + t * (q[1] - p[1])};
  }

  void cut(const Tri& t) {
    const float* v[3] = {t.data(), t.data() + 3, t.data() + 6};
    int first = -1;
    for (int e = 0; e < 3 && first < 0; ++e)
      if (crosses(v[e], v[(e + 1) % 3])) first = e;
    if (first < 0) return;
    int second = -1;
    for (int e = first == 0 ? 1 : 2; e < 3 && second < 0; ++e)
      if (crosses(v[e], v[(e + 1) % 3])) second = e;
    if (second < 0) return;
    add(meet(v[first], v[(first + 1) % 3]), meet(v[second], v[(second + 1) % 3]));
  }

  void add(Point2 p, Point2 q) {
    if (!ends_.empty()) {
      // The last segment's ends, the later one first.
      for (std::size_t k = ends_.size(); k-- > ends_.size() - 2;) {
        End& e = ends_[k];
        const End& f = ends_[static_cast<std::size_t>(e.partner)];
        if (e.x == p.x && e.y == p.y && continues(e.x, e.y, f.x, f.y, q.x, q.y)) {
          e.x = q.x;
          e.y = q.y;
          return;
        }
        if (e.x == q.x && e.y == q.y && continues(e.x, e.y, f.x, f.y, p.x, p.y)) {
          e.x = p.x;
          e.y = p.y;
          return;
        }
      }
    }
    const int n = static_cast<int>(ends_.size());
    ends_.push_back({p.x, p.y, n + 1});
    ends_.push_back({q.x, q.y, n});
  }

  void join() {
    sorted_.resize(ends_.size());
    std::iota(sorted_.begin(), sorted_.end(), 0);
    std::sort(sorted_.begin(), sorted_.end(), [&](int a, int b) {
      const End& p = ends_[static_cast<std::size_t>(a)];
      const End& q = ends_[static_cast<std::size_t>(b)];
      if (p.x != q.x) return p.x < q.x;
      if (p.y != q.y) return p.y < q.y;
      const End& r = ends_[static_cast<std::size_t>(p.partner)];
      const End& s = ends_[static_cast<std::size_t>(q.partner)];
      if (r.x != s.x) return r.x < s.x;
      if (r.y != s.y) return r.y < s.y;
      return a < b;
    });
    const std::size_t n = sorted_.size();
    for (std::size_t i = 0; i < n; ++i) {
      End& p = ends_[static_cast<std::size_t>(sorted_[i])];
      if (!p.live) continue;
      std::size_t j = i + 1;
      while (j < n && !ends_[static_cast<std::size_t>(sorted_[j])].live) ++j;
      if (j >= n) break;
      End& q = ends_[static_cast<std::size_t>(sorted_[j])];
      if (same(p, q)) {
        End& r = ends_[static_cast<std::size_t>(p.partner)];
        End& s = ends_[static_cast<std::size_t>(q.partner)];
        if (!same(r, s) && &r != &q && continues(p.x, p.y, r.x, r.y, s.x, s.y)) {
          p.live = false;
          q.live = false;
          r.partner = q.partner;
          s.partner = p.partner;
        }
      }
      i = j - 1;
    }
  }

  float level_;
  std::vector<End> ends_;
  std::vector<int> sorted_;
};

std::vector<float> cut_triangles(std::vector<Tri>& tris, float level) {
  SectionCut cut(level);
  cut.run(tris);
  return cut.segments();
}

// ---- The visible models ----------------------------------------------------------------

bool node_drawn(const int32_t* rec) {
  if (rec_headlen(rec) >= 6 && !(entity_get_draw_flags(rec, 0) & DRAW_VISIBLE)) return false;
  // An object of a hidden group is not drawn either.
  if (get_record_listdepth(rec) == LEVEL_OBJECT)
    if (int32_t* owner = entity_owner(const_cast<int32_t*>(rec));
        owner && rec_headlen(owner) >= 6 && !(entity_get_draw_flags(owner, 0) & DRAW_VISIBLE))
      return false;
  return true;
}

// The meshes of the visible models, in the model's order (the model list's:
// groups, each followed by its objects); the facet sets of a triangulated
// surface go as one source.
std::vector<SectionSource> visible_sources() {
  std::vector<SectionSource> out;
  auto take = [&](int32_t* rec) {
    if (!node_drawn(rec) || entity_is_empty(rec) || !is_surface_like_record(rec)) return;
    SectionSource s;
    if (rec_subtype(rec) == POLYHD || rec_subtype(rec) == ICSURF) {
      if (!make_source(rec, s)) return;
    } else {
      const std::vector<int32_t>* facets = cached_triangulation(triangulate_for_slicing(rec));
      if (!facets || facets->empty()) return;
      rec_for_each_child(facets->data(), [&](const int32_t* c) {
        if (rec_subtype(c) == POLYHD) add_facets(c, s);
        return true;
      });
      if (!box_of_corners(s.corners, s.box)) return;
    }
    out.push_back(std::move(s));
  };
  if (!model_buffer) return out;
  rec_for_each_child(model_buffer, [&](int32_t* group) {
    if (get_record_listdepth(group) != LEVEL_GROUP) return true;
    take(group);
    if (rec_listtype(group) == NODE)
      rec_for_each_child(group, [&](int32_t* object) {
        if (get_record_listdepth(object) == LEVEL_OBJECT) take(object);
        return true;
      });
    return true;
  });
  return out;
}

// ---- Records ---------------------------------------------------------------------------

std::vector<int32_t> new_record(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), listtype, subtype);
  return r;
}

// Appends the child record and counts it into the list at offset `list`
// and every enclosing list at the offsets given.
void append_child(std::vector<int32_t>& tree, std::initializer_list<std::size_t> lists,
                  const std::vector<int32_t>& child) {
  tree.insert(tree.end(), child.begin(), child.end());
  for (std::size_t l : lists) tree[l + W_DATALEN] += static_cast<int32_t>(child.size());
}

// The COLLECTION record of one level from each source's segments; empty
// when no source was cut.
ClipCurves level_record(int axis, float level, const std::vector<std::vector<float>>& segments) {
  ClipCurves rec;
  const std::vector<int32_t> set_head = new_record(NODE, INTERSET3);
  std::vector<int32_t> line = new_record(POLYL3, PDATA);
  const std::size_t h = line.size();
  line.resize(h + 6);
  line[W_DATALEN] = 6;
  for (const std::vector<float>& segs : segments) {
    if (segs.empty()) continue;
    if (rec.empty()) rec = new_record(NODE, COLLECTION);
    const std::size_t set = rec.size();
    append_child(rec, {0}, set_head);
    rec.reserve(rec.size() + segs.size() / 4 * line.size());
    for (std::size_t k = 0; k + 4 <= segs.size(); k += 4) {
      const float pts[6] = {segs[k], segs[k + 1], level, segs[k + 2], segs[k + 3], level};
      for (std::size_t i = 0; i < 6; ++i) line[h + i] = float_word(pts[i]);
      append_child(rec, {0, set}, line);
    }
  }
  if (rec.empty()) return rec;
  // Back from the section space.
  if (axis == 0) permute_record_axes(rec.data(), 3, 2, 1);
  if (axis == 1) permute_record_axes(rec.data(), 1, 3, 2);
  return rec;
}

template <typename Fn>
void for_each_segment_list(const ClipCurves& record, Fn&& fn) {
  if (record.empty()) return;
  rec_for_each_child(record.data(), [&](const int32_t* set) {
    rec_for_each_child(set, [&](const int32_t* l) {
      if (rec_listtype(l) == POLYL3 && rec_datalen(l) == 6) fn(l + rec_headlen(l));
      return true;
    });
    return true;
  });
}

}  // namespace

std::vector<float> section_segments(int32_t* mesh, int axis, double level) {
  SectionSource s;
  if (axis < 0 || axis > 2 || !make_source(mesh, s)) return {};
  const auto l = static_cast<float>(level);
  std::vector<std::vector<Tri>> tris;
  collect_section_triangles(s, axis, std::span<const float>(&l, 1), tris);
  return cut_triangles(tris[0], l);
}

int slice_mesh_at(int32_t* mesh, int axis, double level, RecordBuffer* out) {
  if (!out) return 0;
  std::vector<float> segs;
  try {
    segs = section_segments(mesh, axis, level);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: not enough memory\n", "");
    return 0;
  }
  for (std::size_t k = 0; k + 4 <= segs.size(); k += 4) {
    int32_t* line = nullptr;
    if (!buffer_append_new_record(out, POLYL2, PDATA, &line)) return 0;
    const int ok = grow_last_record(out, line, 4);
    if (ok)
      for (std::size_t i = 0; i < 4; ++i) rec_data(line)[i] = float_word(segs[k + i]);
    release_buffer_pointer(out, &line);
    if (!ok) return 0;
  }
  return 1;
}

std::vector<ClipCurves> clip_curves_at_levels(int axis, std::span<const double> levels) {
  std::vector<ClipCurves> out(levels.size());
  if (axis < 0 || axis > 2 || levels.empty()) return out;
  const std::vector<SectionSource> sources = visible_sources();
  if (sources.empty()) return out;
  for (std::size_t from = 0; from < levels.size(); from += kLevelChunk) {
    const std::size_t to = std::min(levels.size(), from + kLevelChunk);
    // The tree walks share the meshes' visit stamps: gathered in turn, a
    // slab of levels at a time, then cut on all cores.
    std::vector<float> chunk;
    for (std::size_t i = from; i < to; ++i) chunk.push_back(static_cast<float>(levels[i]));
    std::vector<std::vector<std::vector<Tri>>> tris(sources.size());
    for (std::size_t m = 0; m < sources.size(); ++m) collect_section_triangles(sources[m], axis, chunk, tris[m]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(from, to, 1), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        const auto level = static_cast<float>(levels[i]);
        std::vector<std::vector<float>> segs(sources.size());
        for (std::size_t m = 0; m < sources.size(); ++m) {
          segs[m] = cut_triangles(tris[m][i - from], level);
          std::vector<Tri>().swap(tris[m][i - from]);
        }
        out[i] = level_record(axis, level, segs);
      }
    });
  }
  return out;
}

int make_clip_curves(ClipCurves* record, int axis, double level) {
  if (!record) return 0;
  free_clip_curves(record);
  try {
    const double levels[1] = {level};
    std::vector<ClipCurves> made = clip_curves_at_levels(axis, levels);
    *record = std::move(made[0]);
  } catch (const std::bad_alloc&) {
    free_clip_curves(record);
    return 0;
  }
  return 1;
}

void free_clip_curves(ClipCurves* record) {
  if (record) ClipCurves().swap(*record);
}

bool visible_section_box(float box[6]) {
  bool any = false;
  for (const SectionSource& s : visible_sources()) {
    for (int i = 0; i < 3; ++i) {
      box[i] = any ? std::min(box[i], s.box[i]) : s.box[i];
      box[i + 3] = any ? std::max(box[i + 3], s.box[i + 3]) : s.box[i + 3];
    }
    any = true;
  }
  return any;
}

int32_t* add_clip_curves_to_model(const ClipCurves& record, const char* suffix) {
  if (record.empty() || !model_buffer) return nullptr;
  ClipCurves copy = record;
  std::string name = GetLangTextOr(IDS_CLIPDATA, "Clip curves");
  if (suffix && *suffix) name += std::string(" ") + suffix;
  set_record_name(copy.data(), name.c_str());
  model_buffer_make_room(copy.size(), nullptr);
  return lastinsert(nullptr, model_buffer, copy.data());
}

std::vector<double> slice_visible_levels(int axis, double step) {
  std::vector<double> levels;
  if (!(step > 0.0) || !std::isfinite(step) || axis < 0 || axis > 2) return levels;
  float box[6];
  if (!visible_section_box(box)) return levels;
  const auto a = static_cast<std::size_t>(axis);
  // Every multiple of the step inside the box.
  const double first = std::ceil(box[a] / step), last = std::floor(box[a + 3] / step);
  if (!(last >= first) || last - first > 1e7) return levels;
  for (double k = first; k <= last; k += 1.0) levels.push_back(k * step);
  return levels;
}

int slice_visible(ClipCurves* out, int axis, double step) {
  if (!out) return 0;
  free_clip_curves(out);
  if (!(step > 0.0) || !std::isfinite(step) || axis < 0 || axis > 2) return 0;
  try {
    const std::vector<double> levels = slice_visible_levels(axis, step);
    if (levels.empty()) return 1;
    const std::vector<ClipCurves> made = clip_curves_at_levels(axis, levels);
    for (const ClipCurves& level : made) {
      if (level.empty()) continue;
      if (out->empty()) *out = level;
      else {
        out->insert(out->end(), level.begin() + rec_headlen(level.data()), level.end());
        (*out)[W_DATALEN] += rec_datalen(level.data());
      }
    }
  } catch (const std::bad_alloc&) {
    free_clip_curves(out);
    return 0;
  }
  return 1;
}

double clip_curves_length(const ClipCurves& record) {
  double sum = 0.0;
  for_each_segment_list(record, [&](const int32_t* d) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double e = static_cast<double>(word_float(d[i + 3])) - word_float(d[i]);
      s += e * e;
    }
    sum += std::sqrt(s);
  });
  return sum;
}

std::size_t clip_curves_segment_count(const ClipCurves& record) {
  std::size_t n = 0;
  for_each_segment_list(record, [&](const int32_t*) { ++n; });
  return n;
}
