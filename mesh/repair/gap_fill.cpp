#include "mesh/repair/gap_fill.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mesh/errors.h"
#include "mesh/holes.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_stages.h"
#include "mesh/tolerance.h"
#include "mesh/tool_messages.h"
#include "mesh/topology.h"
#include "mesh/vecbox.h"

namespace {

constexpr double kPi = 3.1415927;  // angles of the reports
bool g_leaf_index = true;            // fills search big leaves through the pass's index

void set_err(int* err) {
  if (err) *err = 1;
}

void warn(const char* fmt, int a) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a);
  meshmend_message(10, buf);
}
void warn(const char* fmt, int a, double b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  meshmend_message(10, buf);
}
void warn(const char* fmt, double a) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a);
  meshmend_message(10, buf);
}

double fill_angle_degrees(double cosine) {
  const double c = cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine);
  return 180.0 - std::acos(c) * 180.0 / kPi;
}

// Result code of a fill in the run's terms.
int32_t gap_result(int32_t kernel) {
  switch (kernel) {
    case FILL_NO_BORDER_VERTEX:
    case FILL_NO_BORDER_PAIR:
    case FILL_BAD_BORDER_NORMAL:
      return GAP_NO_GOOD_TRIANGLES;
    default:
      return kernel;  // 1, 2, 3, 10, 12, 14 mean the same; 11 and 13 are size and angle
  }
}

// Fills one gap polygon with the kernel's hole filler under the run's
// parameters: the fill tolerance bounds every new edge, the fill angle limit
// the bend against the border triangles. A flat gap goes to the polygon
// triangulator first; with flat gap type 0 a flat gap that the triangulator
// refuses for its edge limit is filled ear by ear instead. Results and
// measures go back into the parameters.
int gap_fill_polygon(TreeNode* tree, IntersectionPolygon* plg, TriCell** out, TriCell* extra,
                     GapFillParams* gp, int* err, MeshContext* ctx, FillLeafIndex* leaves) {
  if (!(gp->fill_tolerance > 0.0)) {
    // No gap is small enough.
    gp->result_code = FILL_TOO_LONG;
    return 1;
  }
  FillParams kp;
  kp.max_edge = gp->fill_tolerance;
  kp.bend_limit = gp->fill_angle_limit;
  kp.min_dot_seen = gp->smallest_needed_cos;
  kp.max_length_seen = gp->largest_needed_tolerance;
  kp.planar_test = 1;
  kp.planar_tolerance = gp->flat_gap_tolerance > 0.0 ? gp->flat_gap_tolerance : point_tolerance;
  int ok = fill_hole_indexed(tree, plg, out, extra, &kp, err, ctx, leaves);
  if (ok && kp.result == FILL_FLAT_LIMIT && gp->flat_gap_type == 0) {
    kp.planar_test = 0;
    ok = fill_hole_indexed(tree, plg, out, extra, &kp, err, ctx, leaves);
  }
  gp->last_gap_size = kp.last_length;
  gp->largest_needed_tolerance = kp.max_length_seen;
  gp->last_angle = kp.last_dot;
  gp->smallest_needed_cos = kp.min_dot_seen;
  gp->result_code = gap_result(kp.result);
  return ok;
}

bool filled(int32_t code) { return code == GAP_FILLED || code == GAP_FILLED_MERGE; }

// Clears the marks and check bits a new triangle may carry.
void clear_marks(TopoTriangle* t) {
  t->mark = 0;
  toptri_clear_pair_errors(t);
  toptri_clear_bit(t, TRI_BIT_GAP);
  toptri_clear_bit(t, TRI_BIT_GAP_COUNTS);
  toptri_clear_bit(t, TRI_BIT_EXAMINED);
}

// The pass's new triangles into the tree, then shared onto the run's list of
// added triangles; the pass's list is freed.
int insert_new_triangles(TriCell** list, int* err, MeshContext* ctx) {
  for (TriCell* c = *list; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || !r->topo) continue;
    if (topo_poll_stop()) {
      trilist_free(list, ctx);
      return 0;
    }
    clear_marks(r->topo);
    if (repair_marks_added()) toptri_set_bit(r->topo, TRI_BIT_GAP_FILLED);
    tri_assign_id(r, 0, ctx);
    int inserted = 0;
    if (!tree_insert_triangle(r, &inserted, ctx)) {
      trilist_free(list, ctx);
      set_err(err);
      return 0;
    }
  }
  MeshmendRun& run = meshmend_run();
  int n = 0;
  const int ok = trilist_copy(*list, &n, &run.added, err, ctx);
  run.added_count += n;
  trilist_free(list, ctx);
  return ok;
}

// Takes the removed triangles off the open set: false (the set left as it
// was) unless the tree lost exactly the listed ones.
bool drop_removed(OpenTriangles* open, const TriCell* gone, uint32_t lost, MeshContext* ctx) {
  std::vector<const TriRecord*> recs;
  try {
    for (const TriCell* c = gone; c; c = c->next)
      if (c->tri && c->tri->topo) recs.push_back(c->tri);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::sort(recs.begin(), recs.end());
  recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
  if (recs.size() != lost) return false;
  TriCell** link = &open->list;
  while (TriCell* c = *link) {
    if (std::binary_search(recs.begin(), recs.end(), static_cast<const TriRecord*>(c->tri))) {
      *link = c->next;
      c->next = nullptr;
      tricell_free(c, ctx);
      --open->count;
    } else {
      link = &c->next;
    }
  }
  box_init_empty(open->box);
  for (const TriCell* c = open->list; c; c = c->next)
    if (c->tri) box_add_points(c->tri->box, c->tri->box + 3, open->box);
  return true;
}

// The pass's index of big leaves, unless the fills walk the tree (also
// without room for it: the walk needs none). The tree stays as it is during a
// pass.
std::unique_ptr<FillLeafIndex> pass_index() {
  return std::unique_ptr<FillLeafIndex>(g_leaf_index ? new (std::nothrow) FillLeafIndex(true)
                                                     : nullptr);
}

}  // namespace

void gap_fill_leaf_index(bool on) { g_leaf_index = on; }

bool gap_fill_goes_on(int32_t before, int32_t after) {
  return after != 0 && static_cast<long long>(static_cast<double>(before) * 0.9) >= after;
}

int trilist_append_refs(const TriCell* list, MeshContext* ctx, TriCell** target, int* err) {
  for (const TriCell* c = list; c; c = c->next) {
    TriCell* cell = trilist_push(target, 0, ctx);
    if (!cell) {
      set_err(err);
      return 0;
    }
    cell->tri = c->tri ? tri_addref(c->tri) : nullptr;
    if (TopoTriangle* t = c->tri ? c->tri->topo : nullptr) {
      // Corner colours (0.5, 0.5, 0.5): each channel 127.
      for (int k = 0; k < 3; ++k) toptri_set_rgb(t, k, 0x7f7f7f00u | (toptri_rgb(t)[k] & 0xffu));
    }
  }
  return 1;
}

void gap_fill_report(int gap, const GapFillParams* fp) {
  if (!fp) return;
  switch (fp->result_code) {
    case GAP_CONFLICTING_EDGES:
      warn("conflicting fill edges for the gap %1d.", gap);
      return;
    case GAP_OPEN_POLYGON:
    case GAP_OPEN_POLYGON_2:
      warn("open polygon for the gap %1d.", gap);
      return;
    case GAP_ONE_TRIANGLE:
      warn("one triangle gap %1d.", gap);
      return;
    case GAP_NO_GOOD_TRIANGLES:
      warn("no good triangles found for the gap %1d.", gap);
      return;
    case GAP_FLAT_LIMIT:
      warn("flat polygon limit too small for gap  %1d, use -A0 to override.", gap);
      return;
    default:
      if (fp->fill_tolerance < fp->last_gap_size)
        warn("gap size exceeding the fill tolerance %1d: %1.2f units.", gap, fp->last_gap_size);
      if (fp->fill_angle_limit > fp->last_angle)
        warn("too large fill triangle angle for the gap %1d: %1.2f degrees.", gap,
             fill_angle_degrees(fp->last_angle));
      return;
  }
}

int gap_fill_pass(MeshContext* ctx, GapFillParams* fp, TreeNode* tree, PolygonNode** gaps,
                  int report, TriCell** new_tris, int* filled_count, int* merge_needed, int* err) {
  if (!ctx || !fp || !gaps || !new_tris) return 0;
  fp->smallest_needed_cos = fp->fill_angle_limit;
  if (!*gaps) return 1;
  PolygonNode* copy = nullptr;
  if (!plg_list_copy(*gaps, &copy, err)) {
    plg_list_free(&copy);
    return 0;
  }
  int number = 1;
  // The new triangles go into the tree after the pass: it stays as it is.
  const std::unique_ptr<FillLeafIndex> leaves = pass_index();
  for (PolygonNode *g = *gaps, *c = copy; g && c; g = g->next, c = c->next, ++number) {
    TriCell* mine = nullptr;
    if (!gap_fill_polygon(tree, c->polygon, &mine, *new_tris, fp, err, ctx, leaves.get())) {
      trilist_free(&mine, ctx);
      plg_list_free(&copy);
      return 0;
    }
    const int32_t code = fp->result_code;
    bool keep = true;
    if (filled(code)) {
      if (filled_count) ++*filled_count;
      g->polygon->kind = PLG_PURGE;
      // A polygon filled by the triangulator brings vertices of its own:
      // the rebuild after the pass must merge them, whichever gap came last.
      if (merge_needed && code == GAP_FILLED_MERGE) *merge_needed = 1;
    } else {
      if (report) gap_fill_report(number, fp);
      keep = fp->open_model == 0;  // a partial fill stays unless the model is open
    }
    if (keep && !trilist_append_refs(mine, ctx, new_tris, err)) {
      trilist_free(&mine, ctx);
      plg_list_free(&copy);
      return 0;
    }
    trilist_free(&mine, ctx);
  }
  plg_list_free(&copy);
  plg_list_purge(gaps);
  return 1;
}

int gap_report_remaining(const PolygonNode* gaps, TreeNode* tree, const GapFillParams* fp,
                         int* err, MeshContext* ctx) {
  if (!gaps || !fp) return 1;
  PolygonNode* copy = nullptr;
  if (!plg_list_copy(gaps, &copy, err)) {
    plg_list_free(&copy);
    return 0;
  }
  GapFillParams local = *fp;
  local.fill_tolerance = 3.4028234663852886e38;
  local.fill_angle_limit = -1.0;
  TriCell* made = nullptr;
  int cannot = 0, flat = 0, number = 1;
  bool ok = true;
  const std::unique_ptr<FillLeafIndex> leaves = pass_index();
  for (PolygonNode* c = copy; c; c = c->next, ++number) {
    // The triangles of the gaps before count as the extra list: the same
    // triangles as below the gap's own on one list.
    TriCell* mine = nullptr;
    const int filled_ok = gap_fill_polygon(tree, c->polygon, &mine, made, &local, err, ctx,
                                           leaves.get());
    if (mine) {
      TriCell* last = mine;
      while (last->next) last = last->next;
      last->next = made;
      made = mine;
    }
    if (!filled_ok) {
      ok = false;
      break;
    }
    if (filled(local.result_code)) {
      c->polygon->kind = PLG_PURGE;
    } else {
      ++cannot;
      if (local.result_code == GAP_FLAT_LIMIT)
        warn("flat polygon limit too small for gap  %1d, use -A0 to override or increase -g.",
             ++flat);
    }
  }
  if (ok) {
    plg_list_purge(&copy);
    if (local.largest_needed_tolerance != 0.0)
      warn("largest fill tolerance to close the remainign gaps: %1.2f units.",
           local.largest_needed_tolerance);
    if (local.smallest_needed_cos != 0.0)
      warn("the smallest fill triangle angle to close the remaining gaps: %1.2f degrees.",
           fill_angle_degrees(local.smallest_needed_cos));
    if (cannot) warn("possibly can not close %1d gap(s).", cannot);
  }
  plg_list_free(&copy);
  trilist_free(&made, ctx);
  return ok ? 1 : 0;
}

int meshmend_fill_gaps(MeshContext* ctx, int* err) {
  if (!ctx) return 0;
  RepairTopologyState* ts = repair_topology(ctx);
  GapFillParams* fp = repair_fill_params(ctx);
  const RepairOptions& opts = repair_options();
  if (!ts || !fp) return 0;
  MeshmendRun& run = meshmend_run();
  // The gap search's open set, when nothing changed since, stands for the
  // walk of the first pass.
  OpenTriangles open;
  open_triangles_take(ctx, &open);
  gap_report_longest_edge(ts->gaps);
  trilist_free(&run.added, ctx);
  run.added_count = 0;
  if (ts->floating_count != 0) {
    warn("%1d triangle(s) floating alone in space.", ts->floating_count);
    if (opts.has('p')) {
      for (TriCell* c = ts->floating; c; c = c->next) {
        if (!c->tri) continue;
        status_set_error(c->tri, TRI_BIT_FLOATING, ctx->run_state);
        TriCell* cell = trilist_push(&ts->erroneous, 0, ctx);
        if (!cell) {
          open_triangles_free(&open, ctx);
          set_err(err);
          return 0;
        }
        cell->tri = tri_addref(c->tri);
      }
    }
    if (ts->correction_level != 0 && !opts.has('D')) {
      const uint32_t before = ctx->tri_count;
      remove_unconnected_triangles(ts->floating, ctx);
      if (open.valid && !drop_removed(&open, ts->floating, before - ctx->tri_count, ctx))
        open_triangles_free(&open, ctx);
      trilist_free(&ts->floating, ctx);
      ts->floating_count = 0;
    }
  }
  warn("%1d gap(s) found.", ts->gap_count);
  if (ts->correction_level == 0) {
    open_triangles_free(&open, ctx);
    return 1;
  }
  const bool fill = opts.has('g');
  if (fill) {
    meshmend_message(3, "filling gaps ...");
    if (fp->fill_angle_limit == 0.0)
      meshmend_message(10, "using default 90 degree limit for fill triangles.");
  }
  bool ok = true;
  // One pass with the parameters, its triangles into the mesh, the topology
  // rebuilt and the gaps traced again.
  auto pass = [&](GapFillParams* params, bool merge_always) {
    TriCell* made = nullptr;
    int count = 0, merge = 0;
    if (!gap_fill_pass(ctx, params, ctx->tree, &ts->gaps, 0, &made, &count, &merge, err)) {
      trilist_free(&made, ctx);
      return false;
    }
    if (!open.valid && !open_triangles_collect(&open, nullptr, ctx, err, 1)) {
      trilist_free(&made, ctx);
      return false;
    }
    float region[6];
    std::copy(open.box, open.box + 6, region);
    for (TriCell* c = made; c; c = c->next)
      if (c->tri) box_add_points(c->tri->box, c->tri->box + 3, region);
    if (!insert_new_triangles(&made, err, ctx)) return false;
    plg_list_free(&ts->gaps);
    ts->gap_count = 0;
    std::copy(region, region + 6, open.box);
    if (!mesh_relink_open(ctx, merge_always || merge, &open, 0.0, nullptr, err)) return false;
    trilist_free(&ts->floating, ctx);
    ts->floating_count = 0;
    return open_triangles_floating(&open, &ts->floating, &ts->floating_count, err, ctx) &&
           open_triangles_trace(&open, &ts->gaps, &ts->gap_count, err, ctx);
  };
  bool changed = false;
  if (fp->fill_angle_limit == -1.0 && ts->gap_count != 0) {
    int32_t before = INT_MAX;
    while (ok && gap_fill_goes_on(before, ts->gap_count) && opts.has('g')) {
      before = ts->gap_count;
      GapFillParams wide = *fp;
      wide.fill_angle_limit = -0.9848;
      ok = pass(&wide, true);
      changed = true;
    }
  }
  int32_t before = INT_MAX;
  while (ok && gap_fill_goes_on(before, ts->gap_count)) {
    before = ts->gap_count;
    ok = pass(fp, false);
    changed = true;
  }
  open_triangles_free(&open, ctx);
  if (!ok) return 0;
  if (changed) {
    // Filling only links new triangles: one running an edge the way of its
    // neighbour calls for the orientation the census of every link would
    // order, without that census.
    const bool orient = ctx->run_state && !ts->no_orient && links_disagree(run.added);
    if (!(orient ? mesh_orient_components(ctx, err) : mesh_check_orientation(ctx, err))) return 0;
  }
  if (fill) {
    if (ts->gap_count != 0) {
      warn("failed to fill %1d gap(s).", ts->gap_count);
      if (!gap_report_remaining(ts->gaps, ctx->tree, fp, err, ctx)) return 0;
    } else {
      meshmend_message(10, "all gaps filled.");
    }
  }
  topology_report(ctx);
  return 1;
}
