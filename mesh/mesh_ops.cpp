#include "mesh/mesh_ops.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <new>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/tree_walk.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "util/unfilled_vector.h"

namespace {

bool inside_main_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  return !lt(rec, model_buffer) && lt(rec, rec_end(model_buffer));
}

// The mesh context of the group that holds an ICSURF object of the main model.
MeshContext* group_context_of(const int32_t* rec, int32_t** group_out = nullptr) {
  if (!inside_main_model(rec) || rec_subtype(rec) != ICSURF) return nullptr;
  int32_t* group = find_parent_record(const_cast<int32_t*>(rec), model_buffer);
  if (!group) return nullptr;
  if (group_out) *group_out = group;
  return mesh_context_from_handle(get_record_word26_ptr(group));
}

// The triangles of one part (triangle set) of a context.
bool collect_part(MeshContext* ctx, int32_t part, TriCell** list, int* count) {
  if (!ctx->tree) return false;
  int err = 0;
  ++ctx->visit_stamp;
  return tree_collect_set(ctx->tree, part, list, count, &err, ctx) != 0;
}

using Range = tbb::blocked_range<std::size_t>;

// box takes in b, of equal values the later (b's) kept.
void take_later_box(float* box, const float* b) {
  for (int a = 0; a < 3; ++a) {
    if (b[a] <= box[a]) box[a] = b[a];
    if (b[a + 3] >= box[a + 3]) box[a + 3] = b[a + 3];
  }
}

}  // namespace

int release_mesh_topology(int32_t* rec) {
  if (!rec) return 1;
  if (rec_subtype(rec) == ICSURF && inside_main_model(rec) &&
      get_record_listdepth(rec) == LEVEL_OBJECT) {
    MeshContext* ctx = group_context_of(rec);
    if (!ctx) return 0;
    if (!ctx->tree) return 0;
    // The part's cells, in list order.
    TriCell* list = nullptr;
    std::vector<TriCell*> cells;
    int count = 0, err = 0;
    ++ctx->visit_stamp;
    if (!tree_collect_set_cells(ctx->tree, get_record_word34(rec), &list, &cells, &count, &err, ctx)) return 0;
    // Unlinked, then out of the tree in one walk: the tree ends as after
    // mesh_remove_triangle of each.
    std::vector<TriRecord*> gone(cells.size());
    tbb::parallel_for(Range(0, cells.size(), 8192), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) gone[i] = cells[i]->tri;
    });
    records_detach_triangles(gone.data(), gone.size());
    tree_remove_triangles(gone.data(), gone.size(), ctx);
    tricells_free_run(cells.data(), cells.size(), ctx);
    set_record_word34(rec, 0);
    return 1;
  }
  if (rec_subtype(rec) == ICKTXT) {
    if (MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(rec))) {
      mesh_context_free(ctx);
      set_record_word26_ptr(rec, 0);
    }
  }
  return 1;
}

void records_detach_triangles(TriRecord* const* recs, std::size_t n, std::size_t split_min) {
  const auto detach = [recs](std::size_t i) {
    if (TopoTriangle* t = recs[i]->topo) {
      toptri_detach_neighbours(t);
      toptri_detach_cuts(t);
    }
  };
  if (n < split_min) {
    for (std::size_t i = 0; i < n; ++i) detach(i);
    return;
  }
  tbb::parallel_for(Range(0, n, 1024), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) detach(i);
  });
}

int mesh_subobject_bounds(const int32_t* rec, float lo[3], float hi[3]) {
  if (!rec || rec_subtype(rec) != ICSURF) return 0;
  MeshContext* ctx = group_context_of(rec);
  if (!ctx || !ctx->tree) return 0;
  const int32_t part = get_record_word34(rec);
  // The part's records in walk order, of equal values the later taken: the
  // box of a collected list of them, which runs from the last to the first.
  // Each run's box, joined in run order by the same rule: the walk's box.
  std::vector<float> boxes;
  try {
    boxes.resize(6 * kWalkRuns);
    for (std::size_t k = 0; k < kWalkRuns; ++k) box_init_empty(&boxes[6 * k]);
    tree_walk_records_runs<bool>(
        ctx->tree, ctx, [&](const TriRecord* r, bool*) { return toptri_set_id(r->topo) == part; },
        [&](std::size_t k, const TriRecord* r, bool) { take_later_box(&boxes[6 * k], r->box); });
  } catch (const std::bad_alloc&) {
    return 0;
  }
  float box[6];
  box_init_empty(box);
  for (std::size_t k = 0; k < kWalkRuns; ++k) take_later_box(box, &boxes[6 * k]);
  for (int a = 0; a < 3; ++a) {
    lo[a] = box[a];
    hi[a] = box[a + 3];
  }
  return 1;
}

namespace {

MeshContext* group_context(const int32_t* group) {
  if (!group || rec_subtype(group) != ICKTXT) return nullptr;
  return mesh_context_from_handle(get_record_word26_ptr(group));
}

// The triangles a transform changes: all (part < 0) or one part's.
bool collect_for_change(MeshContext* ctx, int32_t part, TriCell** list, int* count) {
  if (!ctx || !ctx->tree) return false;
  if (part >= 0) return collect_part(ctx, part, list, count);
  ++ctx->visit_stamp;
  return tree_collect_all(ctx->tree, list, count, ctx) != 0;
}

// Written only where set: a vertex is shared by several triangles, and most
// marks are clear already.
void clear_vertex_marks(const TopoTriangle* t) {
  for (MeshVertex* v : t->v) {
    if (!v) continue;
    std::atomic_ref<int32_t> mark(v->mark);
    if (mark.load(std::memory_order_relaxed) != 0) mark.store(0, std::memory_order_relaxed);
  }
}

// Every record of the tree in the order tree_collect_all lists them (the
// walk's order reversed, gathered on all cores for a big tree) into recs,
// under a fresh visit stamp, the marks of their triangles' corners cleared
// on the way; with list, also that list, one reference per cell, its cells
// taken as that collection takes them.
bool gather_all(MeshContext* ctx, UnfilledVector<TriRecord*>& recs, TriCell** list) {
  // The list's cells: taken one by one as the collection takes them (from the
  // last record back), beside the walk for as many records as the context
  // counts triangles, else after it; then filled and linked on all cores:
  // cell i holds record i and leads to cell i + 1.
  UnfilledVector<TriCell*> cells;
  const std::size_t expect = list ? ctx->tri_count : 0;
  std::size_t taken = 0;  // cells[expect - taken, expect) are taken
  const auto give_back = [&] {
    for (std::size_t i = expect - taken; i < expect; ++i) mesh_pool_free(POOL_CELL, cells[i]);
    taken = 0;
  };
  std::vector<std::vector<TriRecord*>> runs;
  bool walked = false;
  try {
    cells.resize(expect);
    runs.resize(kWalkRuns);
  } catch (const std::bad_alloc&) {
    return false;
  }
  {
    tbb::task_group taking;
    if (expect > 0)
      taking.run([&] {
        for (std::size_t i = expect; i-- > 0; ++taken)
          if (!(cells[i] = pool_new<TriCell>(POOL_CELL))) return;
      });
    try {
      tree_walk_records_runs<char, true, true>(
          ctx->tree, ctx,
          [](const TriRecord* r, char*) {
            if (r->topo) clear_vertex_marks(r->topo);
            return true;
          },
          [&](std::size_t k, TriRecord* r, char) { runs[k].push_back(r); },
          [&](std::size_t k, std::size_t n) { runs[k].reserve(n); });
      walked = true;
    } catch (const std::bad_alloc&) {
    }
    taking.wait();
  }
  std::size_t total = 0;
  for (const std::vector<TriRecord*>& run : runs) total += run.size();
  if (walked) {
    try {
      recs.resize(total);
    } catch (const std::bad_alloc&) {
      walked = false;
    }
  }
  if (!walked) {
    give_back();
    return false;
  }
  // Each run's records reversed into its place from the end.
  tbb::parallel_for(Range(0, kWalkRuns, 1), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      std::size_t at = total;
      for (std::size_t j = 0; j < k; ++j) at -= runs[j].size();
      for (TriRecord* rec : runs[k]) recs[--at] = rec;
    }
  });
  std::vector<std::vector<TriRecord*>>().swap(runs);
  if (!list) return true;
  if (total != expect || taken != expect) {
    give_back();
    try {
      cells.resize(total);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (std::size_t i = total; i-- > 0;) {
      cells[i] = pool_new<TriCell>(POOL_CELL);
      if (!cells[i]) {
        for (std::size_t j = i + 1; j < total; ++j) mesh_pool_free(POOL_CELL, cells[j]);
        return false;
      }
    }
  }
  tbb::parallel_for(Range(0, total, 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      if (i + 16 < r.end()) __builtin_prefetch(recs[i + 16], 1);
      cells[i]->tri = tri_addref(recs[i]);
      cells[i]->next = i + 1 < total ? cells[i + 1] : nullptr;
    }
  });
  *list = total ? cells[0] : nullptr;
  return true;
}

// box takes in b, the first of equal values kept (as a list's walk does).
void grow_box(float* box, const float* b) {
  for (int a = 0; a < 3; ++a) {
    box[a] = std::min(box[a], b[a]);
    box[a + 3] = std::max(box[a + 3], b[a + 3]);
  }
}

// The tree made anew over the records of *all (every record of the context,
// collected when *all is null), their boxes as they are now; *all is used up.
// known: the records' box, when measured already over that list.
bool rebuild_tree(MeshContext* ctx, TriCell** list, int count, const float* known = nullptr) {
  TriCell* all = *list;
  *list = nullptr;
  if (!all) {
    ++ctx->visit_stamp;
    count = 0;  // the collection counts on from here
    if (!tree_collect_all(ctx->tree, &all, &count, ctx)) {
      trilist_free(&all, ctx);
      return false;
    }
  }
  float box[6];
  box_init_empty(box);
  if (known) box_copy(known, box);
  for (TriCell* c = known ? nullptr : all; c; c = c->next)
    if (c->tri) grow_box(box, c->tri->box);
  if (count == 0) {
    for (int a = 0; a < 3; ++a) box[a] = box[a + 3] = 0;
  }
  tree_free(ctx);
  ctx->tree = nullptr;
  int err = 0;
  return mesh_tree_build_consume(&all, static_cast<uint32_t>(count), box, &err, ctx) != 0;
}

// Cofactor matrix of the 3 x 3 part: maps a face normal as the corners map.
void cofactors(const double m[12], double c[9]) {
  const double a = m[0], b = m[1], d = m[2], e = m[4], f = m[5], g = m[6], h = m[8], i = m[9], k = m[10];
  c[0] = f * k - g * i;
  c[1] = g * h - e * k;
  c[2] = e * i - f * h;
  c[3] = d * i - b * k;
  c[4] = a * k - d * h;
  c[5] = b * h - a * i;
  c[6] = b * g - d * f;
  c[7] = d * e - a * g;
  c[8] = a * f - b * e;
}

// Whether a whole mesh mapped by m keeps its tree (change_mesh): m scales
// by at least 1 along each axis (a move alone scales by 1) and moves, so
// regions and record boxes mapped alike meet as they met, and each record's
// box keeps at least the margin it had around its corners.
bool keeps_tree(const double* m) {
  return m[1] == 0 && m[2] == 0 && m[4] == 0 && m[6] == 0 && m[8] == 0 && m[9] == 0 && m[0] >= 1 &&
         m[5] >= 1 && m[10] >= 1;
}

// A box mapped by the diagonal of m and its move: the same bound maps to the
// same value in every box, so that regions still meet where they met.
void map_box(float* b, const double* m) {
  for (int a = 0; a < 3; ++a) {
    const double s = m[5 * a], d = m[4 * a + 3];
    b[a] = static_cast<float>(b[a] * s + d);
    b[a + 3] = static_cast<float>(b[a + 3] * s + d);
  }
}

void map_tree(TreeNode* root, const double* m) {
  std::vector<TreeNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    map_box(n->box, m);
    if (n->left) stack.push_back(n->left);
    if (n->right) stack.push_back(n->right);
  }
}

int change_mesh(MeshContext* ctx, int32_t part, const double* m, bool reverse) {
  // Moved vertices can come within the point tolerance of others.
  if (m) weld_record_drop(ctx);
  // A whole mesh moved, or scaled up along the axes, keeps its tree: every
  // region and record box maps with it.
  const bool kept_tree = m && part < 0 && !reverse && keeps_tree(m);
  TriCell* list = nullptr;
  int count = 0;
  UnfilledVector<TriRecord*> recs;
  if (m && part < 0) {
    // A whole mesh: its records gathered on all cores; a list only for a new
    // tree.
    if (!ctx || !ctx->tree || !gather_all(ctx, recs, kept_tree ? nullptr : &list)) return 0;
    count = static_cast<int>(recs.size());
  } else if (!collect_for_change(ctx, part, &list, &count)) {
    trilist_free(&list, ctx);
    return 0;
  }
  // The records' box for the new tree, measured on the way when the list
  // goes into it as it is.
  const bool whole = m && part < 0 && !reverse && !kept_tree;
  float known[6];
  box_init_empty(known);
  // The old tree of a whole mesh going into a new one is freed beside the
  // passes below (they read and write no cell, node or reference count, and
  // take nothing from the pools; the list holds every record).
  tbb::task_group freeing;
  const bool free_beside = whole && list != nullptr;
  if (free_beside)
    freeing.run([ctx] {
      tree_free(ctx);
      ctx->tree = nullptr;
    });
  if (m) {
    double c[9];
    cofactors(m, c);
    if (part >= 0) {
      recs.reserve(static_cast<std::size_t>(std::max(count, 0)));
      for (TriCell* cell = list; cell; cell = cell->next)
        if (cell->tri) recs.push_back(cell->tri);
    }
    const std::size_t n = recs.size();
    // Fixed blocks, their boxes joined in list order: the same box on any
    // number of threads.
    constexpr std::size_t kBlock = 4096;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    // The records, their triangles and the triangles' corners fetched ahead.
    auto each_block = [&](auto&& fn) {
      tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
        for (std::size_t q = r.begin(); q != r.end(); ++q) {
          const std::size_t end = std::min(n, (q + 1) * kBlock);
          for (std::size_t i = q * kBlock; i < end; ++i) {
            prefetch_records_ahead(recs.data(), i, end);
            fn(q, recs[i]);
          }
        }
      });
    };
    // (A whole mesh's marks were cleared as it was gathered.)
    if (part >= 0)
      each_block([&](std::size_t, TriRecord* rec) {
        if (rec->topo) clear_vertex_marks(rec->topo);
      });
    // Each vertex once, by the triangle that claims its mark first; each
    // triangle's normal on its own.
    each_block([&](std::size_t, TriRecord* rec) {
      TopoTriangle* t = rec->topo;
      if (!t) return;
      for (MeshVertex* v : t->v) {
        if (!v) continue;
        // Read first: the vertex's other triangles find it claimed without a
        // locked exchange.
        std::atomic_ref<int32_t> mark(v->mark);
        if (mark.load(std::memory_order_relaxed) != 0 || mark.exchange(1, std::memory_order_relaxed) != 0)
          continue;
        const double x = v->x, y = v->y, z = v->z;
        v->x = static_cast<float>(m[0] * x + m[1] * y + m[2] * z + m[3]);
        v->y = static_cast<float>(m[4] * x + m[5] * y + m[6] * z + m[7]);
        v->z = static_cast<float>(m[8] * x + m[9] * y + m[10] * z + m[11]);
      }
      const double nn[3] = {t->normal[0], t->normal[1], t->normal[2]};
      double r[3];
      for (int k = 0; k < 3; ++k) r[k] = c[3 * k] * nn[0] + c[3 * k + 1] * nn[1] + c[3 * k + 2] * nn[2];
      const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      if (len > 0)
        for (int k = 0; k < 3; ++k) t->normal[k] = static_cast<float>(r[k] / len);
    });
    std::vector<float> block_boxes(whole ? 6 * blocks : 0);
    for (std::size_t q = 0; q < blocks && whole; ++q) box_init_empty(&block_boxes[6 * q]);
    each_block([&](std::size_t q, TriRecord* rec) {
      if (rec->topo) {
        if (kept_tree) {
          map_box(rec->box, m);
        } else {
          toptri_box(rec->topo, rec->box);
          box_widen(rec->box, point_tolerance);
        }
        clear_vertex_marks(rec->topo);
      }
      if (whole) grow_box(&block_boxes[6 * q], rec->box);
    });
    for (std::size_t q = 0; q < blocks && whole; ++q) grow_box(known, &block_boxes[6 * q]);
  }
  if (free_beside) freeing.wait();
  UnfilledVector<TriRecord*>().swap(recs);  // not kept through the new tree's build
  if (kept_tree) {
    map_tree(ctx->tree, m);
    tree_locator_corners_moved(ctx);
    return 1;
  }
  if (reverse) trilist_reverse(list);
  // A whole mesh's list goes into the new tree; a part's is dropped and the
  // tree takes every record.
  if (part >= 0 || !m) trilist_free(&list, ctx);
  if (m && !rebuild_tree(ctx, &list, count, whole ? known : nullptr)) return 0;
  return 1;
}

// The group's objects' boxes after m: mapped as their records' boxes were,
// where the tree was kept (the same box a new measure gives), else unknown.
void update_object_boxes(int32_t* group, const double* m) {
  const bool mapped = keeps_tree(m);
  rec_for_each_child(group, [&](int32_t* o) {
    if (rec_subtype(o) != ICSURF) return true;
    float box[6];
    if (mapped && get_record_cached_bbox(o, box)) {
      map_box(box, m);
      set_record_cached_bbox(o, box);
    } else {
      invalidate_record_bbox(o);
    }
    return true;
  });
}

struct DoubleMatrix {
  double v[12];
};

DoubleMatrix widened(const float m[12]) {
  DoubleMatrix d;
  for (int i = 0; i < 12; ++i) d.v[i] = m[i];
  return d;
}

DoubleMatrix translation(float dx, float dy, float dz) {
  return DoubleMatrix{{1, 0, 0, dx, 0, 1, 0, dy, 0, 0, 1, dz}};
}

}  // namespace

int transform_mesh_group_d(int32_t* group, const double m[12]) {
  MeshContext* ctx = group_context(group);
  if (!ctx || !change_mesh(ctx, -1, m, false)) return 0;
  update_object_boxes(group, m);
  return 1;
}

int transform_mesh_group(int32_t* group, const float m[12]) { return transform_mesh_group_d(group, widened(m).v); }

int translate_mesh_group(int32_t* group, float dx, float dy, float dz) {
  return transform_mesh_group_d(group, translation(dx, dy, dz).v);
}

int transform_mesh_part(int32_t* group, int32_t part, const float m[12]) {
  MeshContext* ctx = group_context(group);
  return part >= 0 && ctx && change_mesh(ctx, part, widened(m).v, false) ? 1 : 0;
}

int transform_mesh_object_d(int32_t* object, const double m[12]) {
  MeshContext* ctx = group_context_of(object);
  if (!ctx || !change_mesh(ctx, get_record_word34(object), m, false)) return 0;
  invalidate_record_bbox(object);
  return 1;
}

int transform_mesh_object(int32_t* object, const float m[12]) {
  return transform_mesh_object_d(object, widened(m).v);
}

int translate_mesh_object(int32_t* object, float dx, float dy, float dz) {
  return transform_mesh_object_d(object, translation(dx, dy, dz).v);
}

int reverse_mesh_group(int32_t* group) {
  MeshContext* ctx = group_context(group);
  return ctx ? change_mesh(ctx, -1, nullptr, true) : 0;
}

int reverse_mesh_part(int32_t* group, int32_t part) {
  MeshContext* ctx = group_context(group);
  return part >= 0 && ctx && change_mesh(ctx, part, nullptr, true) ? 1 : 0;
}

int reverse_mesh_object(int32_t* object) {
  MeshContext* ctx = group_context_of(object);
  return ctx ? change_mesh(ctx, get_record_word34(object), nullptr, true) : 0;
}

int mesh_object_volume(const int32_t* object, double* volume, bool clear_marks) {
  *volume = 0;
  if (!object || rec_subtype(object) != ICSURF) return 0;
  MeshContext* ctx = group_context_of(object);
  if (!ctx || !ctx->tree) return 0;
  const int32_t part = get_record_word34(object);
  // The terms in the tree's walk order, added in that order: the same sum
  // every run.
  std::vector<std::vector<double>> terms;
  try {
    terms.resize(kWalkRuns);
    tree_walk_records_runs<double, true>(
        ctx->tree, ctx,
        [&](const TriRecord* r, double* term) {
          const TopoTriangle* t = r->topo;
          if (clear_marks) clear_vertex_marks(t);
          if (toptri_set_id(t) != part) return false;
          const MeshVertex* a = t->v[0];
          const MeshVertex* b = t->v[1];
          const MeshVertex* d = t->v[2];
          if (!a || !b || !d) return false;
          *term = (double{a->x} * (double{b->y} * d->z - double{b->z} * d->y) -
                   double{a->y} * (double{b->x} * d->z - double{b->z} * d->x) +
                   double{a->z} * (double{b->x} * d->y - double{b->y} * d->x)) / 6.0;
          return true;
        },
        [&](std::size_t k, const TriRecord*, double term) { terms[k].push_back(term); },
        [&](std::size_t k, std::size_t n) { terms[k].reserve(n); });
  } catch (const std::bad_alloc&) {
    return 0;
  }
  double sum = 0;
  for (const std::vector<double>& run : terms)
    for (double term : run) sum += term;
  *volume = sum;
  return 1;
}

int mesh_object_vertex_bounds(const int32_t* object, float lo[3], float hi[3]) {
  if (!object || rec_subtype(object) != ICSURF) return 0;
  MeshContext* ctx = group_context_of(object);
  if (!ctx || !ctx->tree) return 0;
  const int32_t part = get_record_word34(object);
  bool any = false;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    if (toptri_set_id(r->topo) != part) return true;
    for (const MeshVertex* v : r->topo->v) {
      if (!v) continue;
      const float p[3] = {v->x, v->y, v->z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = any ? std::min(lo[k], p[k]) : p[k];
        hi[k] = any ? std::max(hi[k], p[k]) : p[k];
      }
      any = true;
    }
    return true;
  });
  return any ? 1 : 0;
}

int reset_mesh_vertex_marks(int32_t* group) {
  MeshContext* ctx = group_context(group);
  if (!ctx || !ctx->tree) return 0;
  try {
    tree_walk_records_unordered(ctx->tree, ctx, [](TriRecord* r) { clear_vertex_marks(r->topo); });
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}
