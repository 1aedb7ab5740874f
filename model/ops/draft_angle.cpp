#include "model/ops/draft_angle.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <cmath>
#include <functional>
#include <new>
#include <numbers>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/errors.h"
#include "mesh/mesh_context.h"
#include "mesh/orient.h"
#include "mesh/triangles.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/ops/repair_status.h"
#include "model/selection.h"
#include "model/triangle_topology.h"

namespace {

// Triangles per task of the marking pass.
constexpr std::size_t kGrain = 4096;

// One examined group; false when its triangles could not be collected.
bool check_group(int32_t* group, double angle, int* bad_count) {
  return check_group_marks(
      group, icktxt_context(group), op_cmd::ID_PARTING,
      [angle](MeshContext* ctx, int* before, int* after) {
        return draft_angle_mark_mesh(ctx, angle, before, after);
      },
      bad_count);
}

}  // namespace

int draft_angle_mark_mesh(MeshContext* ctx, double angle_deg, int* before, int* after) {
  if (before) *before = 0;
  if (after) *after = 0;
  if (!ctx || !ctx->tree) return 1;
  const double limit = std::sin(angle_deg * std::numbers::pi / 180.0);
  TriCell* all = nullptr;
  int total = 0;
  ++ctx->visit_stamp;
  if (!tree_collect_all(ctx->tree, &all, &total, ctx)) {
    trilist_free(&all, ctx);
    return 0;
  }
  int ok = 1;
  try {
    std::vector<TopoTriangle*> tris;
    tris.reserve(static_cast<std::size_t>(total));
    for (TriCell* c = all; c; c = c->next)
      if (c->tri && c->tri->topo) tris.push_back(c->tri->topo);
    using Counts = std::pair<int, int>;
    const Counts counts = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, tris.size(), kGrain), Counts{0, 0},
        [&](const tbb::blocked_range<std::size_t>& r, Counts c) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) {
            TopoTriangle* t = tris[i];
            if (toptri_bit(t, TRI_BIT_NO_DRAFT)) {
              toptri_clear_bit(t, TRI_BIT_NO_DRAFT);
              ++c.first;
            }
            if (!toptri_bit(t, TRI_BIT_NORMAL_VALID)) toptri_compute_plane(t, 1, nullptr, nullptr, ctx);
            if (toptri_bit(t, TRI_BIT_NORMAL_VALID) && std::fabs(t->normal[2]) < limit) {
              toptri_set_bit(t, TRI_BIT_NO_DRAFT);
              ++c.second;
            }
          }
          return c;
        },
        [](Counts a, Counts b) { return Counts{a.first + b.first, a.second + b.second}; });
    if (before) *before = counts.first;
    if (after) *after = counts.second;
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  trilist_free(&all, ctx);
  return ok;
}

int32_t* draft_angle_check(int32_t* rec, float angle, int* bad_count, const char* /*result_name*/) {
  if (bad_count) *bad_count = 0;
  if (!selection_is_multiple()) {
    if (!icktxt_context(rec)) return rec;
    return check_group(rec, angle, bad_count) ? rec : nullptr;
  }
  int32_t* last = rec;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    int32_t* e = model_node_entity(n);
    if (!icktxt_context(e)) continue;
    if (!check_group(e, angle, bad_count)) return nullptr;
    last = e;
  }
  return last;
}
