#include "mesh/kept_result.h"
#include "mesh/kept_walks.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/tree_edit.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/shell_output.h"
#include "mesh/shells.h"
#include "mesh/sorted_sum.h"
#include "mesh/tolerance.h"
#include "mesh/tri_order.h"
#include "mesh/treequery.h"
#include "mesh/tree_build.h"
#include "mesh/tree_walk.h"
#include "mesh/topology.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/turn_area.h"
#include "mesh/vecbox.h"

namespace {

bool g_loose = false;
bool g_keep = false;
bool g_reuse = false;
bool g_reused = false;
std::string g_run_key;
// The most objects a Verify keeps; a run that makes more stores nothing.
constexpr std::size_t kKeptMostObjects = 10000;

// What a Verify's output would give an object with joined faces.
struct PatchPlan {
  MeshContext* ctx = nullptr;
  std::vector<std::pair<TopoTriangle*, uint64_t>> edges;  // face-edge bits as the triangle stands
  std::vector<TopoTriangle*> covers;
  std::vector<int32_t> header;    // the group's header as it stands
  std::vector<int32_t> children;  // the output's children
  int32_t low_id = 0;
};
std::vector<PatchPlan> g_plans;

// Bits of which any one makes an object no fixpoint: duplicate, overlap,
// intersection and multi-edge (with their substantial and in-shell twins),
// gap, inverted, floating. A degenerate triangle passes: its mark follows
// from its corners, which a Verify leaves where they are, and one with a
// corner repeated is refused by its corners.
constexpr uint64_t kRefusedBits = (((uint64_t{1} << (TRI_BIT_MULTI_EDGE_IN_SHELL_SUBSTANTIAL + 1)) - 1) &
                                   ~((uint64_t{1} << TRI_BIT_DUPLICATE) - 1)) |
                                  (uint64_t{1} << TRI_BIT_GAP) | (uint64_t{1} << TRI_BIT_INVERTED_NORMAL) |
                                  (uint64_t{1} << TRI_BIT_FLOATING);

bool repeated_corner(const TopoTriangle* t) {
  const MeshVertex* v[3] = {t->v[0], t->v[1], t->v[2]};
  if (!v[0] || !v[1] || !v[2]) return true;
  for (int i = 0; i < 3; ++i) {
    const MeshVertex* a = v[i];
    const MeshVertex* b = v[(i + 1) % 3];
    if (a == b || (a->x == b->x && a->y == b->y && a->z == b->z)) return true;
  }
  return false;
}

struct FaceTally {
  int32_t tri_count = 0;
  int32_t low_id = 0;
};

// One walk's findings over an object's triangles.
struct Scan {
  uint64_t any = 0;              // status bits set on some triangle
  bool invalid_normal = false;
  bool repeated = false;
  std::size_t textured = 0;
  std::size_t triangles = 0;
  float box[6];
  std::unordered_map<int32_t, FaceTally> faces;
  FaceTally* last = nullptr;  // the tally of last_set (the map keeps its place)
  int32_t last_set = 0;
  Scan() { box_init_empty(box); }
  void add(const TopoTriangle* t, int32_t id) {
    const uint64_t w = toptri_status_word(t);
    any |= w;
    invalid_normal = invalid_normal || !(w & 1u);
    repeated = repeated || repeated_corner(t);
    textured += toptri_tex(t) != nullptr;
    ++triangles;
    box_add_toptri(t, box);
    // Triangles of a leaf mostly follow their face: the last face's tally
    // is kept at hand.
    const int32_t set = toptri_set_id(t);
    if (!last || set != last_set) {
      last = &faces[set];
      last_set = set;
    }
    if (last->tri_count == 0 || id < last->low_id) last->low_id = id;
    ++last->tri_count;
  }
  void join(const Scan& o) {
    any |= o.any;
    invalid_normal = invalid_normal || o.invalid_normal;
    repeated = repeated || o.repeated;
    textured += o.textured;
    triangles += o.triangles;
    box_join(o.box, box);
    for (const auto& [set, f] : o.faces) {
      FaceTally& to = faces[set];
      if (to.tri_count == 0 || f.low_id < to.low_id) to.low_id = f.low_id;
      to.tri_count += f.tri_count;
    }
  }
};

// The walk over an object's triangles; those of the faces patches joined
// are left out.
Scan scan_object(MeshContext* oc, const std::vector<KeptPatch>& patches) {
  std::vector<Scan> runs(kWalkRuns);
  const auto patched = [&](const TopoTriangle* t) {
    for (const KeptPatch& p : patches)
      if (toptri_set_id(t) == p.face) return true;
    return false;
  };
  // Only reads the tree: the snapshot's kept walk still serves the run.
  const TreeReadOnlyWalk read_only(oc);
  if (oc->tree)
    tree_walk_records_runs<char, true>(
        oc->tree, oc, [](TriRecord* r, char*) { return r->topo != nullptr; },
        [&](std::size_t run, TriRecord* r, char) {
          if (patches.empty() || !patched(r->topo)) runs[run].add(r->topo, r->topo->id);
        });
  Scan all;
  for (const Scan& s : runs) all.join(s);
  return all;
}

// The walk the store leaves to the first reader: the faces' counts, the
// gate's verdict over the triangles and the reach's check, while the
// triangles are those the Verify left.
void judge(MeshContext* oc, KeptResult* r) {
  if (r->judged) return;
  r->judged = true;
  const bool unchanged =
      r->patches.empty() ? r->serial == oc->edit_serial : r->patched_serial == oc->edit_serial;
  const bool apart = r->fixpoint;
  r->fixpoint = false;
  if (!unchanged) return;
  const Scan scan = scan_object(oc, r->patches);
  bool faces_found = true;
  for (KeptFace& face : r->faces) {
    const auto it = scan.faces.find(face.stamp);
    if (it == scan.faces.end()) {
      faces_found = false;
    } else {
      face.tri_count = it->second.tri_count;
      face.low_id = it->second.low_id;
    }
  }
  uint32_t patched = 0;
  for (const KeptPatch& p : r->patches) patched += p.added_count;
  float reach[6];
  box_copy(scan.box, reach);
  box_widen(reach, r->reach_tolerance);
  r->fixpoint = g_loose || (apart && r->patches.empty() && faces_found && scan.faces.size() == r->faces.size() &&
                            !(scan.any & kRefusedBits) && !scan.invalid_normal && !scan.repeated &&
                            (scan.textured == 0 || scan.textured == scan.triangles) &&
                            scan.triangles + patched == oc->tri_count && std::equal(reach, reach + 6, r->reach));
}

}  // namespace

const KeptResult* kept_result_of(const MeshContext* ctx) { return ctx ? ctx->kept : nullptr; }

const KeptResult* kept_result_judged(MeshContext* ctx) {
  if (!ctx || !ctx->kept) return nullptr;
  try {
    judge(ctx, ctx->kept);
  } catch (const std::bad_alloc&) {
    ctx->kept->fixpoint = false;
  }
  return ctx->kept;
}

void kept_result_free(MeshContext* ctx) {
  if (!ctx) return;
  delete ctx->kept;
  ctx->kept = nullptr;
}

std::unique_ptr<KeptResult> kept_result_take_holding(MeshContext* ctx) {
  if (!ctx || !ctx->kept) return nullptr;
  const KeptResult* k = ctx->kept;
  const bool holds = k->patches.empty() ? k->serial == ctx->edit_serial : k->patched_serial == ctx->edit_serial;
  std::unique_ptr<KeptResult> out(ctx->kept);
  ctx->kept = nullptr;
  if (!holds) out.reset();
  return out;
}

void kept_result_patch(MeshContext* ctx, std::unique_ptr<KeptResult> kept, const KeptPatch& patch) {
  if (!ctx || !kept) return;
  try {
    kept->patches.push_back(patch);
  } catch (const std::bad_alloc&) {
    return;
  }
  kept->serial = kKeptSerialPatched;
  kept->patched_serial = ctx->edit_serial;
  kept_result_free(ctx);
  ctx->kept = kept.release();
}

const KeptResult* kept_result_patched(const MeshContext* ctx) {
  const KeptResult* k = kept_result_of(ctx);
  return k && !k->patches.empty() && k->patched_serial == ctx->edit_serial ? k : nullptr;
}

bool kept_results_keep(bool on) {
  const bool before = g_keep;
  g_keep = on;
  return before;
}

bool kept_gate_loose(bool loose) {
  const bool before = g_loose;
  g_loose = loose;
  return before;
}

void kept_results_store(const std::vector<MeshContext*>& made, const std::vector<std::ptrdiff_t>& objects,
                        const std::vector<const ShellRecord*>& shells, const ShellOutputParams& p,
                        bool gaps_written, MeshContext* /*run*/) {
  // A run of more objects is never kept (kept_results_hold): nothing to store.
  if (!g_keep || made.size() > kKeptMostObjects) return;
  const std::size_t n = std::min({made.size(), objects.size(), shells.size()});
  std::vector<std::unique_ptr<KeptResult>> kept;
  // Each object's place among the root's children.
  std::unordered_map<std::ptrdiff_t, int> places;
  const auto index_of = [&](std::ptrdiff_t off) {
    const auto it = places.find(off);
    return it == places.end() ? 0 : it->second;
  };
  try {
    if (model_buffer) {
      int place = 0;
      rec_for_each_child(model_buffer, [&](const int32_t* c) {
        places.emplace(c - model_buffer, place++);
        return true;
      });
    }
    kept.resize(n);
    // Each object's from its own records, on all cores when there are many.
    const auto store_one = [&](std::size_t k) {
      MeshContext* oc = made[k];
      if (!oc || !model_buffer) return;
      auto r = std::make_unique<KeptResult>();
      r->tri_count = oc->tri_count;
      r->last_id = oc->last_id;
      r->tolerance = static_cast<float>(point_tolerance);
      r->reach_tolerance = point_tolerance;
      r->dims = oc->dims;
      r->output_mode = p.output_mode;
      r->normal_angle = p.normal_angle;
      r->cos_limit = p.cos_limit;
      r->gap_flags = p.gap_flags;
      r->keep_triangles = p.keep_triangles;
      r->gaps_written = gaps_written;
      const ShellRecord& s = *shells[k];
      r->shell_number = s.number;
      r->area = s.area;
      r->low_id = s.low_id;
      r->open_count = s.open_count;
      r->kind = s.kind;
      box_copy(s.box, r->box);
      const int32_t* obj = model_buffer + objects[k];
      r->words[0] = get_record_word70(obj);
      r->words[1] = get_record_word71(obj);
      r->words[2] = get_record_word72(obj);
      r->words[3] = get_record_word73(obj);
      r->object_kind = get_record_word20(obj);
      {
        const std::vector<int32_t> blank = named_group_header(p.model_name, p.name_suffix, index_of(objects[k]));
        const auto hl = static_cast<std::size_t>(rec_headlen(obj));
        for (std::size_t w = 0; w < hl; ++w)
          if (w != W_DATALEN && w != W_HEADLEN && (w >= blank.size() || blank[w] != obj[w]))
            r->header_set.emplace_back(static_cast<uint32_t>(w), obj[w]);
        r->children.assign(obj + hl, rec_end(obj));
        r->run_key = g_run_key;
        entity_get_color(nullptr, r->colour);
      }
      // The faces' boxes are their triangles' widened by the point
      // tolerance: together the object's reach (the first reader checks it
      // against the triangles).
      box_init_empty(r->reach);
      rec_for_each_child(obj, [&](const int32_t* f) {
        if (rec_subtype(f) != ICSURF) return true;
        KeptFace face;
        face.stamp = get_record_word34(f);
        face.texture = get_record_word35(f);
        get_record_cached_bbox(f, face.box);
        box_join(face.box, r->reach);
        r->faces.push_back(face);
        return true;
      });
      // Apart from the others until the sweep below finds one it meets.
      r->fixpoint = true;
      kept[k] = std::move(r);
    };
    using Range = tbb::blocked_range<std::size_t>;
    if (n < 256) {
      for (std::size_t k = 0; k < n; ++k) store_one(k);
    } else {
      tbb::parallel_for(Range(0, n, 64), [&](const Range& rg) {
        for (std::size_t k = rg.begin(); k != rg.end(); ++k) store_one(k);
      });
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  // A fresh weld or link search could join objects whose reaches meet. An
  // object with triangles short of three neighbours is no fixpoint here;
  // each other one is tried against the reaches whose lower x can meet it
  // (all sorted by their lower x), so that many open pieces cost no pairs.
  if (!g_loose) {
    std::vector<std::size_t> by_x;
    try {
      by_x.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        if (!kept[k]) continue;
        const float* b = kept[k]->reach;
        if (std::isnan(b[0]) || std::isnan(b[3]) || b[0] > b[3]) {
          kept[k]->fixpoint = false;  // meets nothing, and holds no triangle
          continue;
        }
        if (kept[k]->open_count != 0) kept[k]->fixpoint = false;
        by_x.push_back(k);
      }
    } catch (const std::bad_alloc&) {
      return;
    }
    const auto reach = [&](std::size_t k) { return kept[k]->reach; };
    std::sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) {
      return reach(a)[0] < reach(b)[0] || (reach(a)[0] == reach(b)[0] && a < b);
    });
    float widest = 0.0f;
    for (std::size_t k : by_x) widest = std::max(widest, reach(k)[3] - reach(k)[0]);
    for (std::size_t k : by_x) {
      if (!kept[k]->fixpoint) continue;
      const float* a = reach(k);
      const float from = a[0] - widest;
      auto it = std::lower_bound(by_x.begin(), by_x.end(), from,
                                 [&](std::size_t o, float x) { return reach(o)[0] < x; });
      for (; it != by_x.end() && reach(*it)[0] <= a[3]; ++it)
        if (*it != k && box_overlaps_inline(a, reach(*it), 3)) {
          kept[k]->fixpoint = false;
          break;
        }
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!kept[k]) continue;
    kept[k]->serial = made[k]->edit_serial;
    kept_result_free(made[k]);
    made[k]->kept = kept[k].release();
  }
}

void kept_run_key_set(std::string key) { g_run_key = std::move(key); }

bool kept_results_reuse(bool on) {
  const bool before = g_reuse;
  g_reuse = on;
  return before;
}

bool kept_results_reused() { return g_reused; }

namespace {

MeshContext* group_context(const int32_t* g) {
  return g && rec_subtype(g) == ICKTXT ? mesh_context_from_handle(get_record_word26_ptr(g)) : nullptr;
}

// Whether the words at t are the records of kept, but for the records' display
// words (the views set them).
bool same_children(const std::vector<int32_t>& kept, const int32_t* t) {
  std::vector<uint8_t> display(kept.size(), 0);
  const auto mark = [&](auto&& self, std::size_t from, std::size_t to) -> void {
    while (from + W_HEADLEN < to) {
      const int64_t h = kept[from + W_HEADLEN], d = kept[from + W_DATALEN];
      if (h < 4 || d < 0 || from + static_cast<std::size_t>(h + d) > to) return;
      display[from + W_DISPLAY] = 1;
      if (kept[from + W_LISTTYPE] == NODE) self(self, from + static_cast<std::size_t>(h), from + static_cast<std::size_t>(h + d));
      from += static_cast<std::size_t>(h + d);
    }
  };
  mark(mark, 0, kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (!display[i] && kept[i] != t[i]) return false;
  return true;
}

// The order a Verify's output gives its shells: largest area first.
bool shell_before(const KeptResult* a, const KeptResult* b) {
  if (a->area != b->area) return a->area > b->area;
  if (a->tri_count != b->tri_count) return a->tri_count > b->tri_count;
  if (a->low_id != b->low_id) return a->low_id < b->low_id;
  return a->shell_number < b->shell_number;
}

}  // namespace

bool kept_results_hold(const std::vector<const int32_t*>& groups, const std::string& key) {
  g_reused = false;
  g_plans.clear();
  if (!g_reuse || groups.empty() || groups.size() > kKeptMostObjects || !model_buffer) return false;
  float colour[3];
  entity_get_color(nullptr, colour);
  std::vector<const KeptResult*> ks;
  ks.reserve(groups.size());
  for (const int32_t* g : groups) {
    MeshContext* ctx = group_context(g);
    const KeptResult* k = kept_result_of(ctx);
    if (!k || !k->fixpoint || k->serial != ctx->edit_serial || k->run_key != key || !k->gaps_written ||
        k->tri_count != ctx->tri_count || k->tolerance != static_cast<float>(point_tolerance) ||
        !std::equal(colour, colour + 3, k->colour))
      return false;
    if (!kept_result_judged(ctx)->fixpoint) return false;
    // The output's children end the group (a file name may come before them).
    const auto hl = static_cast<std::size_t>(rec_headlen(g));
    const auto dl = static_cast<std::size_t>(rec_totlen(g)) - hl;
    if (dl < k->children.size() || !same_children(k->children, rec_end(g) - k->children.size()))
      return false;
    ks.push_back(k);
  }
  // Shell numbers by low id, as the run would number them.
  std::vector<std::size_t> order(ks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int32_t la = ks[a]->low_id, lb = ks[b]->low_id;
    if ((la > 0) != (lb > 0)) return la > 0;
    return la < lb;
  });
  for (std::size_t r = 0; r < order.size(); ++r)
    if (ks[order[r]]->shell_number != static_cast<int32_t>(r + 1)) return false;
  // No two reaches meet.
  std::vector<std::size_t> by_x(order);
  std::sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) {
    return ks[a]->reach[0] < ks[b]->reach[0] || (ks[a]->reach[0] == ks[b]->reach[0] && a < b);
  });
  for (std::size_t i = 0; i < by_x.size(); ++i) {
    const float* a = ks[by_x[i]]->reach;
    for (std::size_t j = i + 1; j < by_x.size() && ks[by_x[j]]->reach[0] <= a[3]; ++j)
      if (box_overlaps_inline(a, ks[by_x[j]]->reach, 3)) return false;
  }
  return true;
}

std::vector<MeshContext*> kept_results_detach(const std::vector<int32_t*>& groups) {
  std::vector<MeshContext*> out;
  out.reserve(groups.size());
  for (int32_t* g : groups) {
    out.push_back(group_context(g));
    set_record_word26_ptr(g, 0);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const MeshContext* a, const MeshContext* b) { return shell_before(a->kept, b->kept); });
  return out;
}

// ---- Objects with faces joined behind their kept triangles ----------------------------------

namespace {

bool g_patch_reuse = true;



bool is_cover(const KeptResult* k, int32_t set) {
  for (const KeptPatch& p : k->patches)
    if (p.face == set) return true;
  return false;
}

// Each link leads to another triangle that links back once, across the same
// edge run the other way.
bool linked_closed(const TopoTriangle* t) {
  for (int i = 0; i < 3; ++i) {
    const TopoTriangle* n = t->nb[i];
    if (!n || n == t || (t->nb[0] == n) + (t->nb[1] == n) + (t->nb[2] == n) != 1) return false;
    int back = 0;
    bool runs = false;
    for (int j = 0; j < 3; ++j)
      if (n->nb[j] == t) {
        ++back;
        runs = n->v[j] == t->v[(i + 1) % 3] && n->v[(j + 1) % 3] == t->v[i];
      }
    if (back != 1 || !runs) return false;
  }
  return true;
}

// The triangles around v, corner i of t, each once, and the face borders
// among them; false unless they close one fan that holds all v's corners.
bool fan_of(TopoTriangle* t, int i, std::vector<TopoTriangle*>* users, int* borders) {
  const MeshVertex* v = t->v[i];
  TopoTriangle* u = t;
  int c = i;
  for (int32_t step = 0; step < v->refs; ++step) {
    users->push_back(u);
    TopoTriangle* n = u->nb[c];
    if (toptri_set_id(n) != toptri_set_id(u)) ++*borders;
    int j = 0;
    while (j < 3 && n->v[j] != v) ++j;
    if (j == 3) return false;
    u = n;
    c = j;
    if (u == t) return static_cast<int32_t>(step + 1) == v->refs;
  }
  return false;
}

// The object's tree built anew as the output builds an object's: over its
// triangles in the order of their ids, in their records' box.
bool rebuild_tree(MeshContext* oc) {
  TriCell* list = nullptr;
  int count = 0;
  ++oc->visit_stamp;
  tree_walk_drop(oc);
  if (!tree_take_all(oc, &list, &count)) return false;
  std::vector<TriRecord*> recs;
  sort_list_by_id(list, &recs);
  float box[6];
  records_box(recs.data(), recs.size(), box);
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, recs.size(), 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      if (recs[i]) recs[i]->stamp = 0;
  });
  oc->tri_count = 0;
  int err = 0;
  return mesh_tree_build_consume(&list, static_cast<uint32_t>(count), box, &err, oc) != 0;
}

// One patched object's walk: the gate's findings, its area and low id, its
// covers.
struct PatchScan {
  Scan scan;
  bool closed = true;
  int32_t low_id = 0;
  std::vector<TopoTriangle*> covers;
  std::unordered_map<int32_t, std::vector<double>> face_areas;
  std::vector<double>* last = nullptr;  // face_areas of last_set
  int32_t last_set = 0;
  void add_area(int32_t set, double a) {
    if (!last || set != last_set) {
      last = &face_areas[set];
      last_set = set;
    }
    last->push_back(a);
  }
  void join(PatchScan& o) {
    for (auto& [set, v] : o.face_areas) {
      std::vector<double>& to = face_areas[set];
      to.insert(to.end(), v.begin(), v.end());
    }
    scan.join(o.scan);
    closed = closed && o.closed;
    if (o.low_id > 0 && (low_id == 0 || o.low_id < low_id)) low_id = o.low_id;
    covers.insert(covers.end(), o.covers.begin(), o.covers.end());
  }
};

// The gate for one object whose kept result is patched, its plan and its
// result's shell (count, low id) made as the output would make them.
bool judge_patched(const int32_t* g, MeshContext* ctx, KeptResult* k, PatchPlan* plan) {
  uint32_t added = 0;
  for (const KeptPatch& p : k->patches) added += p.added_count;
  if (k->tri_count + added != ctx->tri_count || !ctx->tree) return false;
  std::vector<PatchScan> runs(kWalkRuns);
  tree_walk_records_runs<char, true>(
      ctx->tree, ctx, [](TriRecord* r, char*) { return r->topo != nullptr; },
      [&](std::size_t run, TriRecord* r, char) {
        PatchScan& s = runs[run];
        TopoTriangle* t = r->topo;
        s.scan.add(t, t->id);
        s.closed = s.closed && t->v[0] && t->v[1] && t->v[2] && linked_closed(t);
        if (t->id > 0 && (s.low_id == 0 || t->id < s.low_id)) s.low_id = t->id;
        if (t->v[0] && t->v[1] && t->v[2]) {
          s.add_area(toptri_set_id(t), toptri_area_any_turn(t));
        }
        if (is_cover(k, toptri_set_id(t))) s.covers.push_back(t);
      });
  PatchScan all;
  for (PatchScan& s : runs) all.join(s);
  const Scan& scan = all.scan;
  if (!all.closed || (scan.any & kRefusedBits) || scan.invalid_normal || scan.repeated ||
      scan.textured != 0 || scan.triangles != ctx->tri_count || all.covers.size() != added || scan.faces.size() != k->faces.size() + k->patches.size())
    return false;
  for (const KeptFace& face : k->faces) {
    const auto it = scan.faces.find(face.stamp);
    if (it == scan.faces.end()) return false;
  }
  // The reach: the kept faces' boxes and the joined faces'.
  float reach[6], now[6];
  box_copy(k->reach, reach);
  for (const KeptPatch& p : k->patches) box_join(p.box, reach);
  box_copy(scan.box, now);
  box_widen(now, k->reach_tolerance);
  if (!std::equal(now, now + 6, reach)) return false;
  // A cover stays one face apart from its rim: sound, within the normal
  // angle of its own triangles and beyond it of the rim's.
  const auto dot = [](const TopoTriangle* a, const TopoTriangle* b) {
    return double(a->normal[0]) * b->normal[0] + double(a->normal[1]) * b->normal[1] +
           double(a->normal[2]) * b->normal[2];
  };
  for (const TopoTriangle* t : all.covers) {
    if (toptri_bit(t, TRI_BIT_DEGENERATE) || (t->normal[0] == 0.0f && t->normal[1] == 0.0f && t->normal[2] == 0.0f))
      return false;
    for (const TopoTriangle* n : t->nb) {
      const bool same = toptri_set_id(n) == toptri_set_id(t);
      if (!same && is_cover(k, toptri_set_id(n))) return false;
      if (same ? !(dot(t, n) >= k->cos_limit) : !(dot(t, n) < k->cos_limit)) return false;
    }
  }
  // The face edges at the covers' corners as the output marks them: an edge
  // is a border between sets; a border's end is a face corner where three
  // borders or more meet.
  std::unordered_map<const MeshVertex*, int> borders;
  std::unordered_set<TopoTriangle*> users;
  std::vector<TopoTriangle*> fan;
  for (TopoTriangle* t : all.covers)
    for (int i = 0; i < 3; ++i) {
      if (borders.count(t->v[i])) continue;
      fan.clear();
      int b = 0;
      if (!fan_of(t, i, &fan, &b)) return false;
      borders.emplace(t->v[i], b);
      users.insert(fan.begin(), fan.end());
    }
  plan->edges.clear();
  for (TopoTriangle* u : users) {
    uint64_t w = toptri_status_word(u) & TRI_FACE_EDGE_BITS;
    for (int e = 0; e < 3; ++e) {
      const bool border = toptri_set_id(u->nb[e]) != toptri_set_id(u);
      const uint64_t b = uint64_t{1} << (TRI_BIT_FACE_BORDER_0 + e);
      w = border ? (w | b) : (w & ~(b | (uint64_t{1} << (TRI_BIT_CORNER_START_0 + e)) |
                                    (uint64_t{1} << (TRI_BIT_CORNER_END_0 + e))));
    }
    for (int i = 0; i < 3; ++i) {
      const auto it = borders.find(u->v[i]);
      if (it == borders.end()) continue;
      const bool corner = it->second >= 3;
      const int a = (i + 2) % 3;
      const uint64_t start = uint64_t{1} << (TRI_BIT_CORNER_START_0 + i);
      const uint64_t end = uint64_t{1} << (TRI_BIT_CORNER_END_0 + a);
      w = corner && (w & (uint64_t{1} << (TRI_BIT_FACE_BORDER_0 + i))) ? (w | start) : (w & ~start);
      w = corner && (w & (uint64_t{1} << (TRI_BIT_FACE_BORDER_0 + a))) ? (w | end) : (w & ~end);
    }
    plan->edges.emplace_back(u, w);
  }
  // The children: the kept ones, then the joined faces' records as the
  // output writes them.
  std::vector<const int32_t*> kids;
  rec_for_each_child(g, [&](const int32_t* c) {
    kids.push_back(c);
    return true;
  });
  const std::size_t np = k->patches.size();
  if (kids.size() < np) return false;
  const int32_t* covers_at = kids[kids.size() - np];
  for (std::size_t q = 0; q < np; ++q) {
    const int32_t* c = kids[kids.size() - np + q];
    if (rec_subtype(c) != ICSURF || rec_headlen(c) <= 21 || get_record_word34(c) != k->patches[q].face ||
        c[4] != -256 || c[20] != 43)
      return false;
  }
  // Before them the kept faces (Fill Gap took the gaps' records), a file
  // name maybe before those (the new group makes its own).
  std::vector<int32_t> faces;
  for (std::size_t i = 0; i + W_HEADLEN < k->children.size();) {
    const int32_t* c = k->children.data() + i;
    const auto len = static_cast<std::size_t>(rec_totlen(c));
    if (len < 4 || i + len > k->children.size()) return false;
    if (rec_subtype(c) == ICSURF) faces.insert(faces.end(), c, c + len);
    i += len;
  }
  std::size_t first = 0;
  while (first < kids.size() - np && rec_subtype(kids[first]) == FILE_NAME) ++first;
  const int32_t* faces_at = first < kids.size() ? kids[first] : rec_end(g);
  if (static_cast<std::size_t>(covers_at - faces_at) != faces.size() || !same_children(faces, faces_at))
    return false;
  plan->header.assign(g, g + rec_headlen(g));
  // The faces in the output's order: largest area first, then most
  // triangles, then lowest id; the kept ones keep theirs, the covers go
  // between them (a full tie would take the floods' order: refused).
  struct FaceKey {
    double area;
    int32_t tri_count, low_id;
    const int32_t* rec;
    bool cover;
  };
  std::vector<FaceKey> keys;
  for (std::size_t q = first; q < kids.size(); ++q) {
    const int32_t set = get_record_word34(kids[q]);
    const auto tally = scan.faces.find(set);
    auto areas = all.face_areas.find(set);
    if (tally == scan.faces.end() || areas == all.face_areas.end()) return false;
    keys.push_back({sum_smallest_first(areas->second), tally->second.tri_count, tally->second.low_id, kids[q],
                    q >= kids.size() - np});
  }
  const auto before = [](const FaceKey& a, const FaceKey& b) {
    if (a.area != b.area) return a.area > b.area;
    if (a.tri_count != b.tri_count) return a.tri_count > b.tri_count;
    return a.low_id < b.low_id;
  };
  std::vector<FaceKey> sorted(keys);
  std::stable_sort(sorted.begin(), sorted.end(), before);
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (!before(sorted[i - 1], sorted[i])) return false;
  for (std::size_t i = 0, j = 0; i < sorted.size(); ++i)
    if (!sorted[i].cover) {
      while (keys[j].cover) ++j;
      if (keys[j++].rec != sorted[i].rec) return false;
    }
  plan->children.clear();
  for (const FaceKey& f : sorted) {
    const std::size_t at = plan->children.size();
    plan->children.insert(plan->children.end(), f.rec, rec_end(f.rec));
    if (!f.cover) continue;
    int32_t* c = plan->children.data() + at;
    c[4] = -8388864;
    c[20] = 3;
    for (const KeptPatch& p : k->patches)
      if (p.face == get_record_word34(c)) set_record_cached_bbox(c, p.box);
  }
  plan->ctx = ctx;
  plan->covers = std::move(all.covers);
  plan->low_id = all.low_id;
  return true;
}

// How the run builds its tree over the triangles it collects.
struct RunTreeRule {
  bool limits = false;  // the tree limits of the options: built another way
  bool widen = false;
  double by = 0.0;
};
RunTreeRule g_run_tree;

bool corners_of(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

// Frees a context whose tree shares its records with other trees: the tree
// first, so that no link of theirs is checked or dropped.
struct ContextFree {
  void operator()(MeshContext* c) const {
    tree_free(c);
    c->tree = nullptr;
    c->tri_count = 0;
    mesh_context_free(c);
  }
};

// What the run's shell build makes of the objects' triangles, one shell an
// object: the objects' triangles collected and their tree built as the run
// does, then each object's rank among the shells' seeds (the walk meets its
// first triangle before those of the later ranks) and its area, summed as
// the build sums it in fixed runs of the walk. False when the run would
// build its tree another way or memory ran out.
bool run_shells(const std::vector<MeshContext*>& ctxs, std::vector<std::size_t>* rank,
                std::vector<double>* areas) {
  if (g_run_tree.limits || ctxs.empty()) return false;
  std::unique_ptr<MeshContext, ContextFree> run(mesh_context_new());
  if (!run) return false;
  TriCell* list = nullptr;
  struct ListFree {
    TriCell** list;
    MeshContext* ctx;
    ~ListFree() {
      if (*list) trilist_free(list, ctx);
    }
  } list_free{&list, run.get()};
  std::vector<std::vector<TriRecord*>> taken(ctxs.size());
  float box[6];
  box_init_empty(box);
  std::size_t total = 0;
  for (std::size_t k = 0; k < ctxs.size(); ++k) {
    MeshContext* gctx = ctxs[k];
    if (!gctx || !gctx->tree) return false;
    std::vector<TriRecord*> walked;
    const bool from_walk = tree_walk_take(gctx, &walked);
    ++gctx->visit_stamp;
    int count = 0;
    if (!(from_walk && tree_collect_all_from_walk(std::move(walked), &list, &count, gctx, &taken[k])) &&
        !tree_collect_all_listed(gctx->tree, &list, &count, gctx, &taken[k]))
      return false;
    if (taken[k].size() != static_cast<std::size_t>(count)) return false;
    total += taken[k].size();
    // The union of the boxes, ties kept from the cells in front.
    float own[6];
    records_box(taken[k].data(), taken[k].size(), own);
    if (k == 0) {
      box_copy(own, box);
    } else {
      box_join(box, own);
      box_copy(own, box);
    }
  }
  if (total == 0 || total >= INT32_MAX) return false;
  if (g_run_tree.widen) box_widen(box, g_run_tree.by);
  TreeNode* root = tree_create(box, 0, 0, static_cast<uint32_t>(total), run.get());
  if (!root) return false;
  run->tree = root;
  const int built = tree_build_parallel(&list, static_cast<uint32_t>(total), true, false, run.get());
  if (built == 0) return false;
  // The leaves take the cells a run at a time, as the run's insertions.
  if (built != 1 && tree_insert_cells_in_runs(&list, CellIds::kAssign, nullptr, run.get()) != 1) return false;
  std::vector<TopoTriangle*> tris;
  if (!tree_triangles_in_walk_order(run->tree, tris, run.get())) return false;
  // Each triangle's object (its mark, put back after); the objects hold
  // their own records, each once.
  using Range = tbb::blocked_range<std::size_t>;
  const std::size_t m = ctxs.size();
  std::vector<std::size_t> from(m + 1, 0);
  for (std::size_t k = 0; k < m; ++k) from[k + 1] = from[k] + taken[k].size();
  std::vector<int32_t> marks(total);
  for (std::size_t k = 0; k < m; ++k)
    tbb::parallel_for(Range(0, taken[k].size(), 4096), [&, k](const Range& r) {
      for (std::size_t j = r.begin(); j != r.end(); ++j) {
        TopoTriangle* t = taken[k][j]->topo;
        marks[from[k] + j] = t ? t->mark : 0;
        if (t) t->mark = static_cast<int32_t>(k + 1);
      }
    });
  // Each run of the walk: the objects in the order it meets them, with the
  // place of each one's first triangle and its part of the object's area,
  // summed in walk order; the parts are then added in run order.
  struct Part {
    int32_t owner;
    std::size_t first;
    double area;
  };
  constexpr std::size_t kShellRun = 8192;
  const std::size_t runs = (tris.size() + kShellRun - 1) / kShellRun;
  std::vector<std::vector<Part>> parts(runs);
  // The marks go back also when room runs out.
  bool room = true;
  try {
    tbb::parallel_for(Range(0, runs, 1), [&](const Range& rr) {
      for (std::size_t c = rr.begin(); c != rr.end(); ++c) {
        std::vector<Part>& own = parts[c];
        int32_t last = 0;
        std::size_t slot = 0;
        const std::size_t end = std::min(tris.size(), (c + 1) * kShellRun);
        for (std::size_t i = c * kShellRun; i < end; ++i) {
          const int32_t owner = corners_of(tris[i]) ? tris[i]->mark : 0;
          if (owner == 0) continue;
          if (owner != last) {
            last = owner;
            const auto it = std::find_if(own.begin(), own.end(), [&](const Part& p) { return p.owner == last; });
            slot = static_cast<std::size_t>(it - own.begin());
            if (it == own.end()) own.push_back({last, i, 0.0});
          }
          own[slot].area += toptri_area_any_turn(tris[i]);
        }
      }
    });
  } catch (const std::bad_alloc&) {
    room = false;
  }
  for (std::size_t k = 0; k < m; ++k)
    tbb::parallel_for(Range(0, taken[k].size(), 4096), [&, k](const Range& r) {
      for (std::size_t j = r.begin(); j != r.end(); ++j)
        if (TopoTriangle* t = taken[k][j]->topo) t->mark = marks[from[k] + j];
    });
  if (!room || tris.size() != total) return false;
  // The seeds: each object's first triangle of the walk.
  std::vector<std::size_t> first(m, SIZE_MAX);
  for (const auto& own : parts)
    for (const Part& p : own)
      if (p.owner > 0 && static_cast<std::size_t>(p.owner) <= m && first[p.owner - 1] == SIZE_MAX)
        first[p.owner - 1] = p.first;
  std::vector<std::size_t> by_seed(m);
  for (std::size_t k = 0; k < m; ++k) {
    if (first[k] == SIZE_MAX) return false;
    by_seed[k] = k;
  }
  std::sort(by_seed.begin(), by_seed.end(), [&](std::size_t a, std::size_t b) { return first[a] < first[b]; });
  rank->assign(m, 0);
  for (std::size_t r = 0; r < m; ++r) (*rank)[by_seed[r]] = r;
  areas->assign(m, 0.0);
  for (const auto& own : parts)
    for (const Part& p : own) (*areas)[static_cast<std::size_t>(p.owner - 1)] += p.area;
  return true;
}

}  // namespace

void kept_run_tree_set(bool limits, bool widen, double by) { g_run_tree = {limits, widen, by}; }

bool kept_results_patch_reuse(bool on) {
  const bool before = g_patch_reuse;
  g_patch_reuse = on;
  return before;
}

bool kept_results_hold_patched(const std::vector<const int32_t*>& groups, const std::string& key) {
  g_reused = false;
  g_plans.clear();
  if (!g_patch_reuse || !g_reuse || groups.empty() || groups.size() > kKeptMostObjects || !model_buffer) return false;
  float colour[3];
  entity_get_color(nullptr, colour);
  std::vector<KeptResult*> ks;
  std::vector<MeshContext*> ctxs;
  std::vector<int32_t> low_ids;
  std::vector<PatchPlan> plans;
  // The patched objects: their groups and places among the objects.
  std::vector<const int32_t*> patched_groups;
  std::vector<std::size_t> patched_at;
  try {
    for (const int32_t* g : groups) {
      MeshContext* ctx = group_context(g);
      KeptResult* k = ctx ? ctx->kept : nullptr;
      if (!k || k->run_key != key || !k->gaps_written || k->tolerance != static_cast<float>(point_tolerance) ||
          !std::equal(colour, colour + 3, k->colour))
        return false;
      if (kept_result_patched(ctx)) {
        patched_groups.push_back(g);
        patched_at.push_back(ks.size());
        low_ids.push_back(0);
      } else {
        if (!k->fixpoint || k->serial != ctx->edit_serial || k->tri_count != ctx->tri_count ||
            !kept_result_judged(ctx)->fixpoint)
          return false;
        const auto hl = static_cast<std::size_t>(rec_headlen(g));
        const auto dl = static_cast<std::size_t>(rec_totlen(g)) - hl;
        if (dl < k->children.size() || !same_children(k->children, rec_end(g) - k->children.size()))
          return false;
        low_ids.push_back(k->low_id);
      }
      ks.push_back(k);
      ctxs.push_back(ctx);
    }
    // The patched objects judged at once, each over its own tree; the judges
    // only read the trees, so the snapshot's kept walks still serve
    // run_shells (their guards made and ended here, one after another).
    const std::size_t np = patched_at.size();
    plans.resize(np);
    std::vector<std::unique_ptr<TreeReadOnlyWalk>> read_only(np);
    for (std::size_t i = 0; i < np; ++i) read_only[i] = std::make_unique<TreeReadOnlyWalk>(ctxs[patched_at[i]]);
    std::vector<char> passed(np, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, np, 1), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        const std::size_t at = patched_at[i];
        passed[i] = judge_patched(patched_groups[i], ctxs[at], ks[at], &plans[i]);
      }
    });
    for (std::size_t i = 0; i < np; ++i) read_only[i].reset();
    for (std::size_t i = 0; i < np; ++i) {
      if (!passed[i]) return false;
      low_ids[patched_at[i]] = plans[i].low_id;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (plans.empty()) return false;
  // The run's shells: their seeds' order and their areas.
  std::vector<std::size_t> rank;
  std::vector<double> areas;
  try {
    if (!run_shells(ctxs, &rank, &areas)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Numbered by low id, ties in the order of their seeds.
  std::vector<std::size_t> order(ks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[rank[i]] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int32_t la = low_ids[a], lb = low_ids[b];
    if ((la > 0) != (lb > 0)) return la > 0;
    return la < lb;
  });
  for (std::size_t r = 0; r < order.size(); ++r)
    if (ks[order[r]]->shell_number != static_cast<int32_t>(r + 1)) return false;
  std::vector<std::array<float, 6>> reach(ks.size());
  for (std::size_t i = 0; i < ks.size(); ++i) {
    std::copy(ks[i]->reach, ks[i]->reach + 6, reach[i].begin());
    if (!ks[i]->patches.empty())
      for (const KeptPatch& p : ks[i]->patches) box_join(p.box, reach[i].data());
  }
  std::vector<std::size_t> by_x(order);
  std::sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) {
    return reach[a][0] < reach[b][0] || (reach[a][0] == reach[b][0] && a < b);
  });
  for (std::size_t i = 0; i < by_x.size(); ++i)
    for (std::size_t j = i + 1; j < by_x.size() && reach[by_x[j]][0] <= reach[by_x[i]][3]; ++j)
      if (box_overlaps_inline(reach[by_x[i]].data(), reach[by_x[j]].data(), 3)) return false;
  // The shells as the output makes them, for the order of the objects.
  for (PatchPlan& plan : plans) {
    KeptResult* k = plan.ctx->kept;
    k->low_id = plan.low_id;
    k->tri_count = plan.ctx->tri_count;
  }
  for (std::size_t i = 0; i < ks.size(); ++i) ks[i]->area = areas[i];
  g_plans = std::move(plans);
  return true;
}

bool kept_results_adopt(const std::vector<MeshContext*>& contexts, const char* name, const char* suffix,
                        int32_t word71, int32_t word72, std::size_t* first) {
  // The counters a fresh output starts from; kept objects add nothing to
  // them (the gate passes none with the marks they count).
  face_flood_error_counters_reset();
  shell_output_state().current_set = 0;
  int32_t last_shell = 0;
  std::size_t k = 0;
  try {
    int children = count_child_records(model_buffer);
    for (; k < contexts.size(); ++k) {
      MeshContext* oc = contexts[k];
      KeptResult* r = oc->kept;
      PatchPlan* plan = nullptr;
      for (PatchPlan& pl : g_plans)
        if (pl.ctx == oc) plan = &pl;
      if (plan) r->children = plan->children;
      last_shell = r->shell_number;
      std::size_t off = 0;
      int32_t* g = model_add_named_group_counted(name, suffix, &children, &off);
      if (!g) throw std::bad_alloc();
      if (k == 0 && first) *first = off;
      if (plan) {
        // The header as Fill Gap left it (it set the object's kind).
        const auto hl = std::min(static_cast<std::size_t>(rec_headlen(g)), plan->header.size());
        for (std::size_t w = 0; w < hl; ++w)
          if (w != W_DATALEN && w != W_HEADLEN) g[w] = plan->header[w];
      } else {
        for (const auto& [w, v] : r->header_set)
          if (static_cast<int32_t>(w) < rec_headlen(g)) g[w] = v;
      }
      set_record_word26_ptr(g, mesh_context_handle(oc));
      set_record_word71(g, word71);
      set_record_word72(g, word72);
      const auto n = static_cast<std::size_t>(r->children.size());
      if (n) {
        model_buffer_make_room(n, &g);
        if (!lastinsert_words_in_child(g, model_buffer, r->children.data(), static_cast<int32_t>(n)))
          throw std::bad_alloc();
      }
      // The faces' stamps given anew in record order, as the output takes
      // them: each face its set's, then its record's; from the output's
      // count for writing faces at once, all in one block. The triangles
      // follow their faces' sets.
      std::unordered_map<int32_t, int32_t> sets;
      std::size_t faces = 0;
      rec_for_each_child(g, [&](const int32_t* c) {
        faces += rec_subtype(c) == ICSURF;
        return true;
      });
      const bool block = faces >= static_cast<std::size_t>(std::max(shells_output_bulk_faces(), 0)) &&
                         shell_output_state().held_set == 0;
      uint32_t next = block ? next_modification_stamps(static_cast<uint32_t>(2 * faces)) : 0;
      const auto stamp = [&] { return static_cast<int32_t>(block ? next++ : next_modification_stamp(nullptr, 1)); };
      std::size_t face = 0;
      rec_for_each_child(g, [&](int32_t* c) {
        if (rec_subtype(c) != ICSURF) return true;
        const int32_t set = stamp();
        sets[get_record_word34(c)] = set;
        set_record_word34(c, set);
        if (face < r->faces.size()) r->faces[face].stamp = set;
        ++face;
        if (rec_headlen(c) > 21) c[21] = stamp();
        return true;
      });
      if (!sets.empty())
        tree_each_triangle_parallel(oc, [&](TopoTriangle* t) {
          const auto it = sets.find(toptri_set_id(t));
          if (it != sets.end()) toptri_set_set_id(t, it->second);
          return 0;
        });
      r->children.assign(g + rec_headlen(g), rec_end(g));
      if (plan) {
        // The face edges at the covers' corners, then the covers turned as
        // the output turns them; the next Verify takes the full path.
        for (const auto& [t, w] : plan->edges) {
          uint64_t word = 0;
          std::memcpy(&word, t->status, 8);
          word = (word & ~TRI_FACE_EDGE_BITS) | w;
          std::memcpy(t->status, &word, 8);
          t->mark = 1;
        }
        for (TopoTriangle* t : plan->covers) {
          toptri_turn_lowest_corner_first(t);
          t->shell = r->shell_number;
        }
        kept_result_free(oc);
        if (!rebuild_tree(oc)) throw std::bad_alloc();
      }
    }
  } catch (const std::bad_alloc&) {
    for (; k < contexts.size(); ++k) mesh_context_free(contexts[k]);
    g_plans.clear();
    return false;
  }
  // The output's last shell, as its floods leave it.
  if (!g_plans.empty() && last_shell > 0) shell_output_state().current_shell = last_shell;
  g_plans.clear();
  g_reused = true;
  return true;
}
