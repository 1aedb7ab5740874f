#include "mesh/kept_result.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <unordered_map>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/shell_output.h"
#include "mesh/shells.h"
#include "mesh/tolerance.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace {

bool g_loose = false;
bool g_keep = false;

// Bits of which any one makes an object no fixpoint: degenerate, duplicate,
// overlap, intersection and multi-edge (with their substantial and in-shell
// twins), gap, inverted, floating.
constexpr uint64_t kRefusedBits = (uint64_t{1} << TRI_BIT_DEGENERATE) |
                                  (((uint64_t{1} << (TRI_BIT_MULTI_EDGE_IN_SHELL_SUBSTANTIAL + 1)) - 1) &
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

Scan scan_object(MeshContext* oc) {
  std::vector<Scan> runs(kWalkRuns);
  if (oc->tree)
    tree_walk_records_runs<char, true>(
        oc->tree, oc, [](TriRecord* r, char*) { return r->topo != nullptr; },
        [&](std::size_t run, TriRecord* r, char) { runs[run].add(r->topo, r->topo->id); });
  Scan all;
  for (const Scan& s : runs) all.join(s);
  return all;
}

}  // namespace

const KeptResult* kept_result_of(const MeshContext* ctx) { return ctx ? ctx->kept : nullptr; }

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
                        bool gaps_written, MeshContext* run) {
  if (!g_keep) return;
  const std::size_t n = std::min({made.size(), objects.size(), shells.size()});
  std::vector<std::unique_ptr<KeptResult>> kept;
  std::vector<std::array<float, 6>> boxes;
  try {
    kept.resize(n);
    boxes.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      MeshContext* oc = made[k];
      if (!oc || !model_buffer) continue;
      const Scan scan = scan_object(oc);
      if (run && oc->visit_stamp > run->visit_stamp) run->visit_stamp = oc->visit_stamp;
      auto r = std::make_unique<KeptResult>();
      r->tri_count = oc->tri_count;
      r->last_id = oc->last_id;
      r->tolerance = static_cast<float>(point_tolerance);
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
      bool faces_found = true;
      rec_for_each_child(obj, [&](const int32_t* f) {
        if (rec_subtype(f) != ICSURF) return true;
        KeptFace face;
        face.stamp = get_record_word34(f);
        face.texture = get_record_word35(f);
        get_record_cached_bbox(f, face.box);
        const auto it = scan.faces.find(face.stamp);
        if (it == scan.faces.end()) {
          faces_found = false;
        } else {
          face.tri_count = it->second.tri_count;
          face.low_id = it->second.low_id;
        }
        r->faces.push_back(face);
        return true;
      });
      r->fixpoint = g_loose || (faces_found && scan.faces.size() == r->faces.size() &&
                                !(scan.any & kRefusedBits) && !scan.invalid_normal && !scan.repeated &&
                                (scan.textured == 0 || scan.textured == scan.triangles) &&
                                scan.triangles == oc->tri_count);
      box_copy(scan.box, boxes[k].data());
      box_widen(boxes[k].data(), point_tolerance);
      kept[k] = std::move(r);
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  // A fresh weld or link search could join objects whose boxes meet: a
  // sweep along x over the boxes by their lower x.
  std::vector<std::size_t> by_x;
  try {
    for (std::size_t k = 0; k < n; ++k)
      if (kept[k]) by_x.push_back(k);
  } catch (const std::bad_alloc&) {
    return;
  }
  std::sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) {
    return boxes[a][0] < boxes[b][0] || (boxes[a][0] == boxes[b][0] && a < b);
  });
  for (std::size_t i = 0; i < by_x.size(); ++i) {
    const float* a = boxes[by_x[i]].data();
    for (std::size_t j = i + 1; j < by_x.size() && boxes[by_x[j]][0] <= a[3]; ++j)
      if (!g_loose && box_overlaps_inline(a, boxes[by_x[j]].data(), 3))
        kept[by_x[i]]->fixpoint = kept[by_x[j]]->fixpoint = false;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!kept[k]) continue;
    kept[k]->serial = made[k]->edit_serial;
    kept_result_free(made[k]);
    made[k]->kept = kept[k].release();
  }
}
