#include "mesh/shells.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/errors.h"
#include "mesh/faces.h"
#include "mesh/polygon.h"
#include "mesh/predicates.h"
#include "mesh/sorted_sum.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"
#include "mesh/turn_area.h"
#include "mesh/vecbox.h"
#include "util/unfilled_vector.h"
#include "util/union_find.h"
#include "util/utilmem.h"

namespace {

bool has_corners(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

// ---- Polygon measures ------------------------------------------------------------------

// Area of the polygon projected along the axis of its points' box widened by
// the point tolerance; 0 for fewer than 4 points.
double polygon_projected_area(const IntersectionPolygon* p) {
  if (!p || p->count < 4) return 0.0;
  float box[6];
  plg_points_box(p->points, p->count, box);
  box_widen(box, point_tolerance);
  return plg_projected_area(p, projection_axis(box, nullptr));
}

// ---- Closed gap polygons held by a record ------------------------------------------------

bool is_intersection_set(const int32_t* r) {
  const int32_t s = rec_subtype(r);
  return s == INTERSET2 || s == INTERSET3 || s == INTERTMP;
}

// Closed 3D polygons (list type POLYG3) inside the intersection sets below rec.
long closed_gap_polygons(int32_t* rec) {
  long n = 0;
  std::vector<int32_t*> stack;
  stack.push_back(rec);
  while (!stack.empty()) {
    int32_t* r = stack.back();
    stack.pop_back();
    rec_for_each_child(r, [&](int32_t* child) {
      if (is_intersection_set(child)) {
        rec_for_each_child(child, [&](int32_t* p) {
          if (rec_listtype(p) == POLYG3) ++n;
          return true;
        });
      } else if (rec_listtype(child) == NODE) {
        stack.push_back(child);
      }
      return true;
    });
  }
  return n;
}

}  // namespace

// ---- Records ----------------------------------------------------------------------------

ShellRecord* shell_array_add(ShellArray* array) {
  if (!array) return nullptr;
  if (array->count >= array->capacity) {
    const std::size_t old_cap = array->capacity > 0 ? static_cast<std::size_t>(array->capacity) : 0;
    const std::size_t grow = std::max<std::size_t>(10, old_cap / 2);
    const std::size_t new_cap = old_cap + grow;
    if (new_cap > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    void* mem = mm_realloc(array->records, old_cap * sizeof(ShellRecord),
                           new_cap * sizeof(ShellRecord));
    if (!mem) return nullptr;
    array->records = static_cast<ShellRecord*>(mem);
    array->capacity = static_cast<int32_t>(new_cap);
  }
  ShellRecord* r = &array->records[array->count++];
  *r = ShellRecord{};
  r->dup_count = -1;
  box_init_empty(r->box);
  return r;
}

void shell_array_release(ShellArray* array) {
  if (!array) return;
  mm_free(array->records);
  array->records = nullptr;
  array->capacity = 0;
  array->count = 0;
}

// ---- Seed cursor ----------------------------------------------------------------------------

void TreeSeedCursor::start(TreeNode* root, uint32_t exhausted_value) {
  stack_.clear();
  leaf_ = nullptr;
  cell_ = nullptr;
  exhausted_ = exhausted_value;
  if (root) stack_.push_back(root);
}

TriCell* TreeSeedCursor::next(MeshContext* ctx) {
  for (;;) {
    while (leaf_ && cell_) {
      TriCell* c = cell_;
      cell_ = cell_->next;
      TriRecord* r = c->tri;
      if (!r || r->stamp == ctx->visit_stamp) continue;
      r->stamp = ctx->visit_stamp;
      return c;
    }
    if (leaf_) {
      leaf_->done = exhausted_;
      leaf_ = nullptr;
    }
    if (stack_.empty()) return nullptr;
    TreeNode* n = stack_.back();
    stack_.pop_back();
    if (n->left || n->right) {
      if (n->right) stack_.push_back(n->right);
      if (n->left) stack_.push_back(n->left);
    } else {
      leaf_ = n;
      cell_ = n->tris;
    }
  }
}

// ---- Building --------------------------------------------------------------------------------

void shell_add_triangle(ShellRecord* shell, const TopoTriangle* t) {
  if (!shell || !has_corners(t)) return;
  box_add_toptri(t, shell->box);
  ++shell->tri_count;
  shell->area += toptri_area_any_turn(t);
  if (toptri_neighbour_count(t) < 3) ++shell->open_count;
  if (toptri_bit(t, TRI_BIT_DUPLICATE) || toptri_bit(t, TRI_BIT_DUPLICATE_IN_SHELL))
    ++shell->dup_count;
  if (toptri_bit(t, TRI_BIT_OVERLAP) || toptri_bit(t, TRI_BIT_OVERLAP_IN_SHELL))
    ++shell->overlap_count;
  if (toptri_bit(t, TRI_BIT_INTERSECT) || toptri_bit(t, TRI_BIT_INTERSECT_IN_SHELL))
    ++shell->isect_count;
  if (t->id > 0 && (shell->low_id == 0 || t->id < shell->low_id)) shell->low_id = t->id;
}

namespace {

constexpr std::size_t kChunk = 8192;

// The part of shell_add_triangles on all cores. With near, the area is
// summed chunk by chunk in order instead of sorted, and *near_bound tells
// how far it may lie from the sorted sum (negative when an area is not a
// finite number >= 0).
void add_triangles_in_chunks(ShellRecord* shell, TopoTriangle* const* tris, std::size_t n,
                             bool with_area, double* near_bound);

}  // namespace

void shell_add_triangles(ShellRecord* shell, TopoTriangle* const* tris, std::size_t n,
                         bool with_area) {
  constexpr std::size_t kFewTriangles = 16;
  if (!shell) return;
  if (!with_area && n < 2 * kChunk) {
    const double before = shell->area;
    for (std::size_t i = 0; i < n; ++i) shell_add_triangle(shell, tris[i]);
    shell->area = before;
    return;
  }
  if (n <= kFewTriangles) {
    // A face of a few triangles (most are): its areas sorted on the stack.
    const double before = shell->area;
    double areas[kFewTriangles];
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
      shell_add_triangle(shell, tris[i]);
      if (has_corners(tris[i])) areas[m++] = toptri_area_any_turn(tris[i]);
    }
    std::sort(areas, areas + m);
    double sum = 0.0;
    for (std::size_t i = 0; i < m; ++i) sum += areas[i];
    shell->area = before + sum;
    return;
  }
  if (n < 2 * kChunk) {
    const double before = shell->area;
    std::vector<double> areas;
    areas.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      shell_add_triangle(shell, tris[i]);
      if (has_corners(tris[i])) areas.push_back(toptri_area_any_turn(tris[i]));
    }
    shell->area = before + sum_smallest_first(areas);
    return;
  }
  add_triangles_in_chunks(shell, tris, n, with_area, nullptr);
}

void shell_add_triangles_near_area(ShellRecord* shell, TopoTriangle* const* tris, std::size_t n,
                                   double* bound) {
  *bound = 0.0;
  if (!shell) return;
  if (n < 2 * kChunk) {
    shell_add_triangles(shell, tris, n);
    return;
  }
  add_triangles_in_chunks(shell, tris, n, true, bound);
}

double shell_triangles_area(TopoTriangle* const* tris, std::size_t n) {
  UnfilledVector<double> areas(n);
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      areas[i] = has_corners(tris[i]) ? toptri_area_any_turn(tris[i]) : 0.0;
  });
  return sum_smallest_first(areas);
}

namespace {

void add_triangles_in_chunks(ShellRecord* shell, TopoTriangle* const* tris, std::size_t n,
                             bool with_area, double* near_bound) {
  const bool near = near_bound != nullptr;
  // Each chunk's part of the record from an empty one; the areas kept per
  // triangle for the sum in order.
  struct Part {
    float box[6];
    int32_t tri_count = 0, open_count = 0, dup_count = 0, overlap_count = 0, isect_count = 0;
    int32_t low_id = 0;
    double area = 0.0;
    bool odd_area = false;  // one not a finite number >= 0
  };
  const std::size_t chunks = (n + kChunk - 1) / kChunk;
  std::vector<Part> parts(chunks);
  UnfilledVector<double> areas(with_area && !near ? n : 0);
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, chunks, 1), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      Part& p = parts[k];
      box_init_empty(p.box);
      for (std::size_t i = k * kChunk; i < std::min(n, (k + 1) * kChunk); ++i) {
        const TopoTriangle* t = tris[i];
        if (!has_corners(t)) {
          if (with_area && !near) areas[i] = 0.0;
          continue;
        }
        box_add_toptri(t, p.box);
        ++p.tri_count;
        if (near) {
          const double a = toptri_area_any_turn(t);
          p.odd_area = p.odd_area || !(a >= 0.0 && a <= DBL_MAX);
          p.area += a;
        } else if (with_area) {
          areas[i] = toptri_area_any_turn(t);
        }
        if (toptri_neighbour_count(t) < 3) ++p.open_count;
        if (toptri_bit(t, TRI_BIT_DUPLICATE) || toptri_bit(t, TRI_BIT_DUPLICATE_IN_SHELL))
          ++p.dup_count;
        if (toptri_bit(t, TRI_BIT_OVERLAP) || toptri_bit(t, TRI_BIT_OVERLAP_IN_SHELL))
          ++p.overlap_count;
        if (toptri_bit(t, TRI_BIT_INTERSECT) || toptri_bit(t, TRI_BIT_INTERSECT_IN_SHELL))
          ++p.isect_count;
        if (t->id > 0 && (p.low_id == 0 || t->id < p.low_id)) p.low_id = t->id;
      }
    }
  });
  for (const Part& p : parts) {
    // A part's extremes are its first of equal ones: taken on the same
    // comparisons, the record keeps the first of the whole run.
    for (int a = 0; a < 3; ++a) {
      if (p.box[a] < shell->box[a]) shell->box[a] = p.box[a];
      if (p.box[a + 3] > shell->box[a + 3]) shell->box[a + 3] = p.box[a + 3];
    }
    shell->tri_count += p.tri_count;
    shell->open_count += p.open_count;
    shell->dup_count += p.dup_count;
    shell->overlap_count += p.overlap_count;
    shell->isect_count += p.isect_count;
    if (p.low_id > 0 && (shell->low_id == 0 || p.low_id < shell->low_id)) shell->low_id = p.low_id;
  }
  if (near) {
    // Any sum of n values >= 0, in whatever order, lies within
    // (n - 1) u / (1 - (n - 1) u) of their total from the true one (u =
    // 2^-53): this sum and the sorted one lie within twice that of each
    // other. The bound takes twice that again, and a few least subnormals.
    double sum = 0.0;
    bool odd = false;
    for (const Part& p : parts) {
      sum += p.area;
      odd = odd || p.odd_area;
    }
    const auto m = static_cast<double>(n);
    *near_bound = odd || !(sum <= DBL_MAX)
                      ? -1.0
                      : 4.0 * m * (DBL_EPSILON / 2) * sum + 4.0 * m * DBL_TRUE_MIN;
    shell->area += sum;
    return;
  }
  // The triangles without corners left 0.
  if (with_area) shell->area += sum_smallest_first(areas);
}

}  // namespace

void shell_update_kind(ShellRecord* shell, const TopoTriangle* t) {
  if (!shell || !t) return;
  const bool offset = toptri_bit(t, TRI_BIT_OFFSET), hollow = toptri_bit(t, TRI_BIT_HOLLOWING);
  if (shell->kind == 1) return;
  if (!offset && !hollow)
    shell->kind = 1;
  else if (hollow)
    shell->kind = 4;
  else
    shell->kind = 3;
}

namespace {

// Pushes the triangle's record on the face's list with an added reference.
bool face_take(ShellRecord* face, TopoTriangle* t, MeshContext* ctx) {
  if (!t->rec) return true;
  TriCell* cell = trilist_push(&face->tris, 0, ctx);
  if (!cell) return false;
  cell->tri = tri_addref(t->rec);
  return true;
}

}  // namespace


namespace {

// ---- Shells on all cores ---------------------------------------------------------------
//
// When every neighbour link runs both ways and no triangle is an offset or
// hollowing one, the breadth-first flood's shells are the connected pieces of
// the link graph: a piece's seed is its first triangle in tree order, and the
// pieces are numbered in the order of their seeds. Union-find over the links
// (the root of a set is always its smallest index) finds them on all cores; the
// records are summed over fixed runs of triangles in tree order, so that every
// number, the areas included, is the same for any thread count.

constexpr std::size_t kShellRun = 8192;  // triangles per partial record run
constexpr std::size_t kSeedRun = 65536;  // triangles per run of the seed search
bool g_flood_only = false;
bool g_seeds_in_one_pass = false;

// The index of a triangle of the collected list (its mark holds index + 1),
// or -1 when it is not one of them.
int64_t listed_index(const TopoTriangle* q, const UnfilledVector<TopoTriangle*>& tris) {
  const int64_t i = static_cast<int64_t>(q->mark) - 1;
  if (i < 0 || i >= static_cast<int64_t>(tris.size()) || tris[i] != q) return -1;
  return i;
}

// Merges a partial record into the shell's record.
void shell_merge_part(ShellRecord* r, const ShellRecord& part) {
  for (int k = 0; k < 3; ++k) {
    r->box[k] = std::min(r->box[k], part.box[k]);
    r->box[k + 3] = std::max(r->box[k + 3], part.box[k + 3]);
  }
  r->tri_count += part.tri_count;
  r->area += part.area;
  r->open_count += part.open_count;
  r->dup_count += part.dup_count;
  r->overlap_count += part.overlap_count;
  r->isect_count += part.isect_count;
  if (part.low_id > 0 && (r->low_id == 0 || part.low_id < r->low_id)) r->low_id = part.low_id;
}

enum class Fast { kDone, kFallback, kStop, kMemory };

// *linked (when given) gets the number of triangles with three neighbours;
// with reset_normals the normal bits are cleared as tree_reset_normals clears
// them, and *reset_normals stays true when that was all it does (no
// hollowing triangle met).
Fast shells_build_parallel(ShellArray* shells, MeshContext* ctx, int32_t* linked,
                           bool* reset_normals, WalkedTriangles* walked) {
  const bool reset = reset_normals && *reset_normals;
  TreeNode* root = ctx->tree;
  using Range = tbb::blocked_range<std::size_t>;
  // The triangles in walk order, each marked with its place plus one.
  UnfilledVector<TopoTriangle*> tris;
  if (!tree_triangles_in_walk_order(root, tris, ctx, walked)) return Fast::kMemory;
  tbb::parallel_for(Range(0, tris.size(), 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      tris[i]->mark = static_cast<int32_t>(std::min<std::size_t>(i + 1, INT32_MAX));
  });
  const std::size_t n = tris.size();
  auto clear_marks = [&]() {
    tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) tris[i]->mark = 0;
    });
  };
  if (n >= INT32_MAX) {
    clear_marks();
    return Fast::kFallback;
  }
  UnionParents parent(n);
  tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      parent[i].store(static_cast<uint32_t>(i), std::memory_order_relaxed);
  });
  // Links one way only, links out of the tree, offset or hollowing triangles:
  // the flood decides.
  const bool plain = tbb::parallel_reduce(
      Range(0, n, 4096), true,
      [&](const Range& r, bool ok) {
        for (std::size_t i = r.begin(); i != r.end() && ok; ++i) {
          const TopoTriangle* p = tris[i];
          if (!has_corners(p)) continue;
          if (toptri_bit(p, TRI_BIT_OFFSET) || toptri_bit(p, TRI_BIT_HOLLOWING)) return false;
          for (int k = 0; k < 3; ++k) {
            const TopoTriangle* q = p->nb[k];
            if (!q || q == p || !has_corners(q)) continue;
            const int64_t j = listed_index(q, tris);
            if (j < 0 || (q->nb[0] != p && q->nb[1] != p && q->nb[2] != p)) return false;
            if (static_cast<std::size_t>(j) > i)
              union_find_unite(parent, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
          }
        }
        return ok;
      },
      [](bool a, bool b) { return a && b; });
  if (!plain) {
    clear_marks();
    return Fast::kFallback;
  }
  if (topo_poll_stop_n(n) != n) {
    clear_marks();
    return Fast::kStop;
  }
  tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      parent[i].store(union_find_root(parent, static_cast<uint32_t>(i)), std::memory_order_relaxed);
  });
  // Shell numbers in the order of the seeds, kept at the seeds' indices
  // (only those are read). The seeds are found on all cores, a list per run
  // of triangles, and numbered run after run.
  UnfilledVector<int32_t> number(n);
  auto is_seed = [&](std::size_t i) {
    return parent[i].load(std::memory_order_relaxed) == i && has_corners(tris[i]);
  };
  auto add_seed = [&](std::size_t i) {
    ShellRecord* rec = shell_array_add(shells);
    if (!rec) return false;
    TopoTriangle* t = tris[i];
    rec->number = shells->count;
    rec->first = t;
    shell_update_kind(rec, t);
    number[i] = rec->number;
    return true;
  };
  bool added = true;
  if (g_seeds_in_one_pass) {
    for (std::size_t i = 0; i < n && added; ++i)
      if (is_seed(i)) added = add_seed(i);
  } else {
    const std::size_t seed_runs = (n + kSeedRun - 1) / kSeedRun;
    std::vector<std::vector<uint32_t>> seeds(seed_runs);
    tbb::parallel_for(Range(0, seed_runs, 1), [&](const Range& rr) {
      for (std::size_t c = rr.begin(); c != rr.end(); ++c)
        for (std::size_t i = c * kSeedRun; i < std::min(n, (c + 1) * kSeedRun); ++i)
          if (is_seed(i)) seeds[c].push_back(static_cast<uint32_t>(i));
    });
    for (std::size_t c = 0; c < seed_runs && added; ++c)
      for (std::size_t k = 0; k < seeds[c].size() && added; ++k) added = add_seed(seeds[c][k]);
  }
  if (!added) {
    clear_marks();
    return Fast::kMemory;
  }
  const std::size_t runs = (n + kShellRun - 1) / kShellRun;
  std::vector<std::vector<ShellRecord>> parts(runs);
  std::atomic<int64_t> closed{0};
  std::atomic<bool> hollow{false};
  tbb::parallel_for(Range(0, runs, 1), [&](const Range& rr) {
    for (std::size_t c = rr.begin(); c != rr.end(); ++c) {
      std::vector<ShellRecord>& own = parts[c];
      std::unordered_map<int32_t, std::size_t> slot;
      int32_t last = 0;
      std::size_t last_slot = 0;
      int64_t three = 0;
      const std::size_t end = std::min(n, (c + 1) * kShellRun);
      for (std::size_t i = c * kShellRun; i < end; ++i) {
        TopoTriangle* t = tris[i];
        t->mark = 0;
        if (t->nb[0] && t->nb[1] && t->nb[2]) ++three;
        if (reset) {
          // The orientation's turn bits start clear, as tree_reset_normals
          // leaves them (a record read from elsewhere may carry them).
          t->status[TRI_BIT_ORIENT_TURN >> 3] &= static_cast<uint8_t>(~(7u << (TRI_BIT_ORIENT_TURN & 7)));
          if (toptri_bit(t, TRI_BIT_HOLLOWING)) {
            hollow.store(true, std::memory_order_relaxed);
          } else {
            toptri_clear_bit(t, TRI_BIT_NORMAL_VALID);
            toptri_clear_bit(t, TRI_BIT_INVERTED_NORMAL);
          }
        }
        if (!has_corners(t)) continue;
        const int32_t shell = number[parent[i].load(std::memory_order_relaxed)];
        t->shell = shell;
        if (shell != last) {
          auto [it, fresh] = slot.try_emplace(shell, own.size());
          if (fresh) {
            ShellRecord part{};
            part.number = shell;
            box_init_empty(part.box);
            own.push_back(part);
          }
          last = shell;
          last_slot = it->second;
        }
        shell_add_triangle(&own[last_slot], t);
      }
      closed.fetch_add(three, std::memory_order_relaxed);
    }
  });
  if (linked) *linked = static_cast<int32_t>(closed.load());
  if (reset && hollow.load()) *reset_normals = false;
  for (const std::vector<ShellRecord>& own : parts)
    for (const ShellRecord& part : own) shell_merge_part(&shells->records[part.number - 1], part);
  return Fast::kDone;
}

}  // namespace

namespace {

int flood_build(int set_mode, int faces, ShellArray* shells, int* err, MeshContext* ctx,
                int32_t* linked, bool* reset_normals, WalkedTriangles* walked) {
  if (linked) *linked = -1;
  const bool reset = reset_normals && *reset_normals;
  if (reset_normals) *reset_normals = false;
  if (!shells || !ctx) return 0;
  shells->count = 0;
  TreeNode* root = ctx->tree;
  if (!root) return 1;
  if (set_mode == 0 && !faces && !g_flood_only) {
    Fast f;
    try {
      if (reset_normals) *reset_normals = reset;
      f = shells_build_parallel(shells, ctx, linked, reset_normals, walked);
      if (f != Fast::kDone && reset_normals) *reset_normals = false;
    } catch (const std::bad_alloc&) {
      shells->count = 0;
      tree_clear_marks(root);
      f = Fast::kMemory;
    }
    if (f == Fast::kMemory && err) *err = 1;
    if (f != Fast::kFallback) {
      ++ctx->visit_stamp;
      if (f == Fast::kDone) tree_set_all_done(root, 0);
      return f == Fast::kDone ? 1 : 0;
    }
    shells->count = 0;
  }
  TriQueue* queue = nullptr;
  int result = 1;
  try {
    tree_set_all_done(root, 1);
    if (!triqueue_new(&queue)) {
      if (err) *err = 1;
      return 0;
    }
    ++ctx->visit_stamp;
    tree_clear_marks(root);
    ++ctx->visit_stamp;
    TreeSeedCursor cursor;
    cursor.start(root, 0);
    for (;;) {
      TriCell* cell = cursor.next(ctx);
      if (!cell) break;
      TopoTriangle* seed = cell->tri->topo;
      if (!has_corners(seed) || seed->mark != 0) continue;
      seed->mark = 1;
      if (topo_poll_stop()) {
        result = 0;
        break;
      }
      ShellRecord* rec = shell_array_add(shells);
      if (!rec) {
        if (err) *err = 1;
        result = 0;
        break;
      }
      const int index = shells->count - 1;
      rec->number = shells->count;
      if (faces) toptri_set_set_id(seed, static_cast<int32_t>(next_modification_stamp(nullptr, 1)));
      seed->shell = rec->number;
      shell_add_triangle(rec, seed);
      rec->first = seed;
      shell_update_kind(rec, seed);
      if ((faces && !face_take(rec, seed, ctx)) || !triqueue_push_back(queue, seed)) {
        if (err) *err = 1;
        result = 0;
        break;
      }
      while (result && queue->count > 0) {
        TopoTriangle* p = static_cast<TopoTriangle*>(triqueue_pop_front(queue));
        if (topo_poll_stop()) {
          result = 0;
          break;
        }
        ShellRecord* s = &shells->records[index];
        for (int i = 0; i < 3; ++i) {
          TopoTriangle* q = p->nb[i];
          if (!q || q->mark != 0 || !has_corners(q)) continue;
          if (set_mode == 1 && toptri_set_id(q) != toptri_set_id(seed)) continue;
          if (faces && !toptri_can_cross(p, i)) continue;
          q->mark = 1;
          q->shell = p->shell;
          if (faces) toptri_set_set_id(q, toptri_set_id(p));
          shell_add_triangle(s, q);
          shell_update_kind(s, p);
          if ((faces && !face_take(s, q, ctx)) || !triqueue_push_back(queue, q)) {
            if (err) *err = 1;
            result = 0;
            break;
          }
        }
      }
      if (!result) break;
    }
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    result = 0;
  }
  triqueue_free(queue);
  ++ctx->visit_stamp;
  tree_clear_marks(root);
  return result;
}

}  // namespace

int shells_flood_build(int set_mode, int faces, ShellArray* shells, int* err, MeshContext* ctx) {
  return flood_build(set_mode, faces, shells, err, ctx, nullptr, nullptr, nullptr);
}

void shells_set_flood_only(int on) { g_flood_only = on != 0; }
void shells_set_seeds_on_all_cores(bool on) { g_seeds_in_one_pass = !on; }

int shells_build(int set_mode, ShellArray* shells, int* err, MeshContext* ctx) {
  return shells_flood_build(set_mode, 0, shells, err, ctx);
}

int shells_build_counting(ShellArray* shells, int32_t* linked, bool* reset_normals, int* err,
                          MeshContext* ctx, WalkedTriangles* walked) {
  const int ok = flood_build(0, 0, shells, err, ctx, linked, reset_normals, walked);
  if (walked) *walked = WalkedTriangles{};
  return ok;
}

// ---- Sorting --------------------------------------------------------------------------------

void shells_number_by_low_id(ShellArray* shells, MeshContext* ctx) {
  if (!shells || !ctx || shells->count < 2) return;
  const auto count = static_cast<std::size_t>(shells->count);
  for (std::size_t k = 0; k < count; ++k)
    if (shells->records[k].number != static_cast<int32_t>(k + 1)) return;
  std::vector<int32_t> order(count);
  for (std::size_t k = 0; k < count; ++k) order[k] = static_cast<int32_t>(k);
  const ShellRecord* r = shells->records;
  std::stable_sort(order.begin(), order.end(), [r](int32_t a, int32_t b) {
    const int32_t la = r[a].low_id, lb = r[b].low_id;
    if ((la > 0) != (lb > 0)) return la > 0;
    return la < lb;
  });
  std::vector<int32_t> renumber(count + 1, 0);
  bool moved = false;
  for (std::size_t k = 0; k < count; ++k) {
    renumber[static_cast<std::size_t>(order[k]) + 1] = static_cast<int32_t>(k + 1);
    moved = moved || order[k] != static_cast<int32_t>(k);
  }
  if (!moved) return;
  tree_each_triangle_parallel(ctx, [&](TopoTriangle* t) {
    if (t->shell > 0 && static_cast<std::size_t>(t->shell) <= count)
      t->shell = renumber[static_cast<std::size_t>(t->shell)];
    return 0;
  });
  for (std::size_t k = 0; k < count; ++k) shells->records[k].number = renumber[k + 1];
}

int shells_sort_by_area(ShellArray* shells) {
  if (!shells || shells->count < 2) return 1;
  std::sort(shells->records, shells->records + shells->count,
            [](const ShellRecord& a, const ShellRecord& b) {
              if (a.area != b.area) return a.area > b.area;
              if (a.tri_count != b.tri_count) return a.tri_count > b.tri_count;
              if (a.low_id != b.low_id) return a.low_id < b.low_id;
              return a.number < b.number;
            });
  return 1;
}

int shells_sort_by_texture(ShellArray* shells) {
  if (!shells || shells->count < 2) return 1;
  std::stable_sort(shells->records, shells->records + shells->count,
                   [](const ShellRecord& a, const ShellRecord& b) { return a.texture < b.texture; });
  return 1;
}

// ---- Release ----------------------------------------------------------------------------------

void shells_free(ShellArray* shells, MeshContext* ctx) {
  if (!shells) return;
  for (int32_t i = 0; i < shells->count; ++i) {
    ShellRecord& r = shells->records[i];
    trilist_free(&r.tris, ctx);
    plg_list_free(&r.gaps);
    plg_list_free(&r.outline);
  }
  shell_array_release(shells);
}

// ---- Tests on shells ----------------------------------------------------------------------------

int shell_is_negligible(const ShellRecord* shell, double total_area) {
  if (!shell || shell->tri_count <= 1) return 1;
  return total_area > 0.0 && shell->area / total_area < 1e-6 ? 1 : 0;
}

int shells_open_count(const ShellArray* shells, int* count) {
  int with_gaps = 0, with_open = 0;
  if (shells) {
    for (int32_t i = 0; i < shells->count; ++i) {
      const ShellRecord& r = shells->records[i];
      if (r.gaps) ++with_gaps;
      if (r.open_count > 0) ++with_open;
    }
  }
  const int n = with_gaps > 0 ? with_gaps : with_open;
  if (count) *count = n;
  return n;
}

int shells_merge_inner(ShellArray* shells, MeshContext* ctx) {
  if (!shells || !ctx) return 1;
  double total = 0.0;
  for (int32_t i = 0; i < shells->count; ++i) total += shells->records[i].area;
  for (int32_t i = 0; i < shells->count; ++i) {
    ShellRecord& s = shells->records[i];
    if (shell_is_negligible(&s, total) || (s.kind != 3 && s.kind != 4)) continue;
    bool merged = false;
    for (int32_t j = shells->count - 1; j >= 0; --j) {
      if (j == i) continue;
      const ShellRecord& h = shells->records[j];
      if (!box_inside(s.box, h.box, 3)) continue;
      ++ctx->visit_stamp;
      tree_relabel_shell(ctx->tree, s.box, s.number, h.number, ctx);
      merged = true;
      break;
    }
    if (!merged) s.kind = 1;
  }
  return 1;
}

int shell_collect_group(ShellArray* shells, int* err, MeshContext* ctx) {
  if (!shells || shells->count < 1 || !ctx) return 1;
  ShellRecord& first = shells->records[0];
  if (!first.first) return 1;
  ++ctx->visit_stamp;
  int n = 0, e = 0;
  if (!tree_collect_group(ctx->tree, first.first->group, &first.tris, &n, &e, ctx)) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

namespace {

bool normal_counts(const TopoTriangle* t) {
  return toptri_bit(t, TRI_BIT_NORMAL_VALID) && !toptri_bit(t, TRI_BIT_DEGENERATE);
}

// shell_is_patch's area (summed in order) and least cosine to the first
// counted normal of n triangles (topo_at(i), null passed over), their parts
// on all cores.
template <class TopoAt>
void patch_sums_at(std::size_t n, TopoAt&& topo_at, double* area, double* min_dot) {
  std::size_t first = 0;
  while (first < n && !(topo_at(first) && normal_counts(topo_at(first)))) ++first;
  const float* ref = first < n ? topo_at(first)->normal : nullptr;
  // Every place is written below.
  const std::unique_ptr<double[]> areas = std::make_unique_for_overwrite<double[]>(n);
  using Range = tbb::blocked_range<std::size_t>;
  *min_dot = tbb::parallel_reduce(
      Range(0, n, 4096), 1.0,
      [&](const Range& r, double least) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          const TopoTriangle* t = topo_at(i);
          // A passed-over place adds +0, which leaves the sum as it is.
          areas[i] = t ? toptri_area(t) : 0.0;
          if (t && i > first && normal_counts(t)) least = std::min(least, vec3_dot(ref, t->normal));
        }
        return least;
      },
      [](double a, double b) { return std::min(a, b); });
  for (std::size_t i = 0; i < n; ++i) *area += areas[i];
}

// The same for a long list; false (nothing done) for a short list or when
// memory runs out.
bool patch_sums(const TriCell* tris, double* area, double* min_dot) {
  constexpr std::size_t kParallelFrom = 16384;
  std::size_t n = 0;
  for (const TriCell* c = tris; c && n < kParallelFrom; c = c->next) ++n;
  if (n < kParallelFrom) return false;
  std::vector<const TopoTriangle*> ts;
  try {
    for (const TriCell* c = tris; c; c = c->next)
      if (c->tri && c->tri->topo) ts.push_back(c->tri->topo);
    patch_sums_at(ts.size(), [&ts](std::size_t i) { return ts[i]; }, area, min_dot);
  } catch (const std::bad_alloc&) {
    *area = 0.0;
    *min_dot = 1.0;
    return false;
  }
  return true;
}

// The same one by one: each(fn) calls fn(t) for each triangle in order.
template <class Each>
void patch_sums_in_turn(Each&& each, double* area, double* min_dot) {
  const float* ref = nullptr;
  each([&](const TopoTriangle* t) {
    *area += toptri_area(t);
    if (!normal_counts(t)) return;
    if (!ref) {
      ref = t->normal;
      return;
    }
    *min_dot = std::min(*min_dot, vec3_dot(ref, t->normal));
  });
}

// The total length and the closed curves' projected area of the gaps.
void gap_measures(const PolygonNode* gaps, double* length, double* curve_area) {
  *length = plg_list_length(gaps);
  *curve_area = 0.0;
  for (const PolygonNode* n = gaps; n; n = n->next) {
    const IntersectionPolygon* p = n->polygon;
    if (p && p->count > 3 && plg_is_closed(p)) *curve_area += polygon_projected_area(p);
  }
}

int patch_verdict(double area, double min_dot, double length, double curve_area) {
  if (area / 10.0 > curve_area) return 0;
  if (min_dot > 0.7071) return 1;
  const double q = length / 4.0;
  return area / (q * q) <= 1.5 ? 1 : 0;
}

}  // namespace

int shell_is_patch(const TriCell* tris, const PolygonNode* gaps) {
  if (!gaps) return 0;
  double length = 0.0, curve_area = 0.0;
  gap_measures(gaps, &length, &curve_area);
  if (length < point_tolerance) return 0;
  double area = 0.0, min_dot = 1.0;
  if (!patch_sums(tris, &area, &min_dot))
    patch_sums_in_turn(
        [tris](auto&& fn) {
          for (const TriCell* c = tris; c; c = c->next)
            if (c->tri && c->tri->topo) fn(c->tri->topo);
        },
        &area, &min_dot);
  return patch_verdict(area, min_dot, length, curve_area);
}

int shell_records_are_patch(TriRecord* const* recs, std::size_t n, const PolygonNode* gaps) {
  if (!gaps) return 0;
  double length = 0.0, curve_area = 0.0;
  gap_measures(gaps, &length, &curve_area);
  if (length < point_tolerance) return 0;
  auto topo_at = [recs](std::size_t i) -> const TopoTriangle* {
    return recs[i] ? recs[i]->topo : nullptr;
  };
  double area = 0.0, min_dot = 1.0;
  try {
    patch_sums_at(n, topo_at, &area, &min_dot);
  } catch (const std::bad_alloc&) {
    patch_sums_in_turn(
        [&](auto&& fn) {
          for (std::size_t i = 0; i < n; ++i)
            if (const TopoTriangle* t = topo_at(i)) fn(t);
        },
        &area, &min_dot);
  }
  return patch_verdict(area, min_dot, length, curve_area);
}

namespace {

void set_relevance(int32_t* record, const ShellRecord* shell) {
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(record));
  if (!ctx || !ctx->tree) return;
  TreeNode* root = ctx->tree;
  if (STG_ED_ERROR_FILTER == 1) {
    tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
      if (toptri_bit(t, TRI_BIT_INVERTED_NORMAL))
        toptri_set_bit(t, TRI_BIT_INVERTED_COUNTS);
      else
        toptri_clear_bit(t, TRI_BIT_INVERTED_COUNTS);
      if (toptri_bit(t, TRI_BIT_GAP)) toptri_set_bit(t, TRI_BIT_GAP_COUNTS);
      return 0;
    });
    return;
  }
  // Gaps.
  const bool gaps_count = closed_gap_polygons(record) != 0;
  const int32_t inverted = tree_each_triangle_parallel(ctx, [&](TopoTriangle* t) {
    if (toptri_bit(t, TRI_BIT_GAP)) {
      if (gaps_count)
        toptri_set_bit(t, TRI_BIT_GAP_COUNTS);
      else
        toptri_clear_bit(t, TRI_BIT_GAP_COUNTS);
    }
    if (toptri_bit(t, TRI_BIT_INVERTED_NORMAL)) return 1;
    toptri_clear_bit(t, TRI_BIT_INVERTED_COUNTS);
    return 0;
  });
  if (!gaps_count) set_record_counter41(record, 8, 0);
  // Inverted normals: their areas summed in walk order.
  const double limit = shell->area * STG_ED_ERROR_FILTER_COEFF / 1000000.0;
  double sum = 0.0;
  int n = 0;
  if (inverted > 0) {
    ++ctx->visit_stamp;
    tree_sum_inverted_area(root, &sum, &n, ctx);
  }
  bool counts = n > 0 && sum / n > limit;
  if (!counts && plg_list_length(shell->outline) > point_tolerance) {
    double projected = 0.0;
    for (const PolygonNode* p = shell->outline; p; p = p->next)
      if (p->polygon && p->polygon->count > 2) projected += polygon_projected_area(p->polygon);
    counts = projected > limit;
  }
  if (inverted > 0)
    tree_each_triangle_parallel(ctx, [&](TopoTriangle* t) {
      if (toptri_bit(t, TRI_BIT_INVERTED_NORMAL)) {
        if (counts)
          toptri_set_bit(t, TRI_BIT_INVERTED_COUNTS);
        else
          toptri_clear_bit(t, TRI_BIT_INVERTED_COUNTS);
      }
      return 0;
    });
  if (!counts) set_record_counter41(record, 12, 0);
}

}  // namespace

void shell_set_relevance(int32_t* record, const ShellRecord* shell) {
  if (!record || !shell || rec_subtype(record) != ICKTXT) return;
  try {
    set_relevance(record, shell);
  } catch (const std::bad_alloc&) {
    // The walks' stacks could not grow: the bits stay as they were.
  }
}

int shell_from_list(int kind, ShellArray* shells, const TriCell* list, int* err) {
  if (!shells) return 0;
  ShellRecord* rec = shell_array_add(shells);
  if (!rec) {
    if (err) *err = 1;
    return 0;
  }
  rec->number = shells->count;
  rec->kind = kind;
  TopoTriangle* seed = list && list->tri ? list->tri->topo : nullptr;
  rec->first = seed;
  shell_add_triangle(rec, seed);
  for (const TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) c->tri->topo->shell = rec->number;
  return 1;
}

int shell_kind_of(const ShellRecord* shell, int* kind) {
  int k = 1;
  const TopoTriangle* seed = shell ? shell->first : nullptr;
  if (seed) {
    if (toptri_bit(seed, TRI_BIT_OFFSET))
      k = 3;
    else if (toptri_bit(seed, TRI_BIT_HOLLOWING))
      k = 4;
  }
  if (kind) *kind = k;
  return seed ? 1 : 0;
}
