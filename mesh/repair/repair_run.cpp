#include "mesh/repair/repair_run.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include <atomic>
#include <climits>
#include <new>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/repair/error_items.h"
#include "mesh/errors.h"
#include "mesh/repair/gap_fill.h"
#include "mesh/kept_walks.h"
#include "mesh/mesh_read.h"
#include "mesh/orient.h"
#include "mesh/repair/repair_job.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_stages.h"
#include "mesh/shell_output.h"
#include "mesh/shells.h"
#include "mesh/repair/smooth_fill.h"
#include "mesh/tolerance.h"
#include "mesh/tool_messages.h"
#include "mesh/topology.h"
#include "mesh/trace.h"
#include "mesh/tree_build.h"
#include "mesh/tree_walk.h"
#include "mesh/trilist_io.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "util/getopt.h"

namespace {

MeshmendRun g_run;

// The tool's records of every context made by meshmend_setup and not yet
// freed (the application may keep a run's context after the run).
struct RunRecords {
  MeshContext* context;
  RepairRunBlock* block;
  RepairTopologyState* topology;
  GapFillParams* fill;
};
std::vector<RunRecords>& run_records() {
  static std::vector<RunRecords> records;
  return records;
}

// The kernel's run state of a context: its own, else the topology state's.
RepairRunState* kernel_state(MeshContext* ctx) {
  if (!ctx) return nullptr;
  if (ctx->run_state) return ctx->run_state;
  const RepairTopologyState* topo = repair_topology(ctx);
  return topo ? topo->kernel : nullptr;
}

void set_label(const char* text) { file_progress_set_label(text ? text : ""); }

// Progress N: false once the user pressed Stop.
bool progress(int percent) { return tool_progress(percent) != 0; }

// A run without correction (-E 0) leaves the triangles as they came.
bool keeps_triangles(const MeshContext* ctx) {
  const RepairTopologyState* topo = repair_topology(ctx);
  return topo && topo->correction_level == 0;
}

void accumulator_clear(MeshContext* ctx) {
  if (g_run.acc_list) trilist_free(&g_run.acc_list, ctx);
  g_run.acc_list = nullptr;
  g_run.acc_count = 0;
  g_run.acc_read_only = true;
  box_init_empty(g_run.acc_box);
  g_run.boxed_head = nullptr;
}

void free_topology_lists(RepairTopologyState* topo, MeshContext* ctx) {
  if (!topo) return;
  plg_list_free(&topo->gaps);
  topo->gap_count = 0;
  trilist_free(&topo->floating, ctx);
  topo->floating_count = 0;
  trilist_free(&topo->erroneous, ctx);
  if (RepairRunState* rs = topo->kernel)
    for (TriCell*& list : rs->error_lists) trilist_free(&list, ctx);
}

void free_records(const RunRecords& r) {
  free_topology_lists(r.topology, r.context);
  if (r.topology) delete r.topology->transform;
  delete r.topology;
  delete r.fill;
  delete r.block;
}

// Clears the pair-error flags (duplicates, overlaps, intersections) of every
// triangle.
void clear_check_flags(MeshContext* ctx) {
  tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
    toptri_clear_pair_errors(t);
    return 0;
  });
}

// Clears the intersection flags of every triangle, the shallow ones too.
void clear_intersection_flags(MeshContext* ctx) {
  tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
    for (int bit = TRI_BIT_INTERSECT; bit <= TRI_BIT_INTERSECT_IN_SHELL_SUBSTANTIAL; ++bit)
      toptri_clear_bit(t, bit);
    toptri_clear_bit(t, TRI_BIT_SHALLOW_CROSSING);
    return 0;
  });
}

// Intersection check of all triangles (the result is not looked at).
void check_intersections(int mode, MeshContext* ctx) {
  meshmend_compute_planes(ctx);
  int err = 0;
  mesh_check_errors(mode, 1, &err, nullptr, ctx);
}

// The neighbour pairing repeated on each item's triangles only, for items that
// are not minor.
int pair_items(MeshContext* ctx) {
  ErrorItemList& items = error_items();
  const double total = error_items_total_area(&items);
  TopologyState& ts = topology_state();
  const int mode = ts.matching_mode;
  const int32_t shell = ts.current_shell;
  int ok = 1;
  for (int32_t i = 0; i < items.count && ok; ++i) {
    const ErrorItem& item = items.records[i];
    if (item_is_minor(&item, total)) continue;
    ts.matching_mode = 3;
    ts.current_shell = item.number;
    int err = 0;
    ok = topo_match_edges(ctx->tree, 0, ctx->run_state, &err, ctx);
  }
  ts.matching_mode = mode;
  ts.current_shell = shell;
  return ok;
}

constexpr const char* kErrorTexts[] = {
    nullptr,
    "memory end\n",
    "input error\n",
    "output error\n",
    "STL-file output error\n",
    "STL-file input error\n",
    "MOVIE-file output error\n",
    "MOVIE-file input error\n",
    "Wavefront-file output error\n",
    "Wavefront-file input error\n",
    "TSR-file output error\n",
    "TSR-file input error\n",
    "Leaf-file output error\n",
    "Leaf-file input error\n",
    "illegal bounding box\n",
    "unknown error\n",
    "CLI-file output error\n",
    "CLI-file input error\n",
    "HPGL-file output error\n",
    "HPGL-file input error\n",
    "polygon cutting error\n",
    "polygon handling error\n",
    "VDAFS-file intialization error\n",
    "VDAFS-file output error\n",
    "unknown error(0)\n",
    "unknown error(1)\n",
};

}  // namespace

MeshmendRun& meshmend_run() { return g_run; }

RepairTopologyState* repair_topology(const MeshContext* ctx) {
  return ctx && ctx == g_run.context ? g_run.topology : nullptr;
}
GapFillParams* repair_fill_params(const MeshContext* ctx) {
  return ctx && ctx == g_run.context ? g_run.fill : nullptr;
}
RepairRunBlock* repair_run_block(const MeshContext* ctx) {
  return ctx && ctx == g_run.context ? g_run.block : nullptr;
}
void meshmend_run_reset() {
  g_run = MeshmendRun{};
  run_records().clear();
}

// ---- Set-up and start ------------------------------------------------------------------

int meshmend_setup(int reset, MeshContext** ctx_out) {
  RepairOptions& opts = repair_options();
  if (reset) {
    repair_options_reset();
    opts.verbosity = 3;
    tool_message_state().verbosity = 3;
  }
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return 0;  // "memory end" printed
  auto* block = new RepairRunBlock;
  block->program = opts.program.empty() ? "meshmend" : opts.program;
  auto* fill = new GapFillParams;
  block->fill = fill;
  auto* topo = new RepairTopologyState;
  topo->kernel = ctx->run_state;
  topo->correction_level = 1;
  block->topology = topo;
  run_records().push_back({ctx, block, topo, fill});
  g_run.context = ctx;
  g_run.block = block;
  g_run.topology = topo;
  g_run.fill = fill;
  g_run.acc_list = nullptr;
  g_run.acc_count = 0;
  g_run.acc_read_only = true;
  box_init_empty(g_run.acc_box);
  g_run.boxed_head = nullptr;
  g_run.added = nullptr;
  g_run.added_count = 0;
  g_run.base_percent = 30;
  g_run.items_stale = false;
  if (ctx_out) *ctx_out = ctx;
  return 1;
}

int meshmend_main(int argc, char* argv[], const char* title, const char* caption,
                  MeshContext** ctx_out) {
  MeshContext* ctx = nullptr;
  if (!meshmend_setup(1, &ctx)) return 0;
  if (ctx_out) *ctx_out = ctx;
  RepairOptions& opts = repair_options();
  opts.program = argc > 0 && argv && argv[0] ? argv[0] : "";
  if (!meshmend_parse_options(argc, argv, &opts)) return 0;
  if (!meshmend_check_options()) return 0;
  file_progress_set_title(title ? title : "");
  set_label(caption);
  if (!opts.no_progress_window) file_progress_show();
  progress_set_percent(0);
  tool_abort_hook("meshmend");
  return 1;
}

// ---- Triangles ---------------------------------------------------------------------------

void meshmend_begin_triangles() { accumulator_clear(g_run.context); }

int meshmend_add_record_triangles(const int32_t* record, int* running_count, const char* caption,
                                  MeshContext* ctx, int* added) {
  if (added) *added = 0;
  set_label(caption);
  if (!progress(1)) return 0;
  if (!running_count) accumulator_clear(ctx);
  g_run.acc_read_only = false;
  const int before = trilist_length(g_run.acc_list);
  int32_t id_counter = 0, running = running_count ? *running_count : 0;
  int err = 0;
  if (!mesh_add_record_triangles(&g_run.acc_list, g_run.acc_box, &id_counter, &err, ctx, record,
                                 &running))
    return 0;
  const int now = trilist_length(g_run.acc_list);
  g_run.acc_count = now;
  if (running_count) *running_count = running;
  if (added) *added = now - before;
  return 1;
}

int meshmend_add_mesh_group(MeshContext* ctx, const int32_t* group, const int* keep,
                            const char* /*caption*/, int* added) {
  if (added) *added = 0;
  if (!progress(1)) return 0;
  if (!keep) accumulator_clear(ctx);
  g_run.acc_read_only = false;
  if (!group || rec_subtype(group) != ICKTXT) return 0;
  MeshContext* gctx = mesh_context_from_handle(get_record_word26_ptr(group));
  if (!gctx || !gctx->tree) return 0;
  // The walk a snapshot just made of the tree, when it left one.
  std::vector<TriRecord*> walked;
  const bool from_walk = tree_walk_take(gctx, &walked);
  ++gctx->visit_stamp;
  int count = 0;
  TriCell* const held = g_run.acc_list;
  const bool boxed = held && held == g_run.boxed_head &&
                     std::memcmp(g_run.acc_box, g_run.boxed_box, sizeof g_run.acc_box) == 0;
  // The records taken, in the order of their new cells, box them without a
  // walk down the list.
  std::vector<TriRecord*> taken;
  if (!(from_walk &&
        tree_collect_all_from_walk(std::move(walked), &g_run.acc_list, &count, gctx, &taken)) &&
      !tree_collect_all_listed(gctx->tree, &g_run.acc_list, &count, gctx, &taken))
    return 0;
  g_run.acc_count += count;
  const bool listed = taken.size() == static_cast<std::size_t>(count);
  if (boxed) {
    // The union of the widened boxes is the widened union, ties kept from the
    // cells in front as the whole list's walk keeps them.
    float box[6];
    if (listed) {
      records_box(taken.data(), taken.size(), box);
    } else {
      box_init_empty(box);
      trilist_box_into(g_run.acc_list, held, box);
    }
    box_join(g_run.acc_box, box);
    box_copy(box, g_run.acc_box);
  } else if (!held && listed) {
    records_box(taken.data(), taken.size(), g_run.acc_box);
  } else {
    trilist_box(g_run.acc_list, g_run.acc_box);
  }
  g_run.boxed_head = g_run.acc_list;
  box_copy(g_run.acc_box, g_run.boxed_box);
  if (added) *added = count;
  return 1;
}

int meshmend_read_stl(StlStream* stream, int limit, int* err, MeshContext* ctx) {
  int count = 0, e = 0;
  float box[6];
  box_init_empty(box);
  TriCell* list = nullptr;
  // Without a maximum the corners at one point share a vertex from the start.
  const int ok = limit == INT_MAX
                     ? trilist_read_stl_shared(&list, box, &count, stream, &e, ctx)
                     : trilist_read_stl(&list, box, limit, &count, stream, nullptr, &e, ctx);
  // The new cells go in front of those already held.
  if (list && g_run.acc_list) {
    TriCell* tail = list;
    while (tail->next) tail = tail->next;
    tail->next = g_run.acc_list;
    g_run.acc_list = list;
  } else if (list) {
    g_run.acc_list = list;
  }
  g_run.acc_count += count;
  if (count > 0) {
    box_add_point(g_run.acc_box, box);
    box_add_point(g_run.acc_box, box + 3);
  }
  if (!ok) {
    if (err) *err = 1;
    return 0;
  }
  if (e != 0 || (stream && stream->error_code != STL_OK)) {
    if (err) *err = 5;
    return 0;
  }
  return 1;
}

// ---- Topology -----------------------------------------------------------------------------

namespace {

void store_linked_count(int32_t n, MeshContext* ctx) {
  if (RepairRunState* rs = kernel_state(ctx)) rs->result_counters[0] = n;
  if (RepairRunBlock* b = repair_run_block(ctx)) b->three_neighbour_count = n;
}

}  // namespace

int32_t meshmend_count_linked(MeshContext* ctx) {
  if (!ctx) return 0;
  const int32_t n = tree_each_triangle_parallel(
      ctx, [](const TopoTriangle* t) { return t->nb[0] && t->nb[1] && t->nb[2] ? 1 : 0; });
  store_linked_count(n, ctx);
  return n;
}

void meshmend_compute_planes(MeshContext* ctx) {
  tree_each_triangle_parallel(ctx, [ctx](TopoTriangle* t) {
    if (!toptri_bit(t, TRI_BIT_NORMAL_VALID)) toptri_compute_plane(t, 1, nullptr, nullptr, ctx);
    return 0;
  });
}

namespace {

// Orients the shells of the current items (unless -J) and sets the counts;
// normals_reset tells that the normal bits were reset since the mesh changed.
int orient_items(int* err, MeshContext* ctx, bool normals_reset = false) {
  RepairTopologyState* topo = repair_topology(ctx);
  RepairRunState* rs = kernel_state(ctx);
  if (!rs) return 0;
  ErrorItemList& items = error_items();
  if (topo) topo->rebuilt_switches[0] = topo->rebuilt_switches[1] = 1;
  const bool orient = !(topo && topo->no_orient);
  if (orient) {
    if (!normals_reset) tree_reset_normals(ctx->tree);
    rs->orient_mode = 0;
    rs->flip_flag = 1;
    rs->normal_flag = 1;
    if (!orient_shells(ctx->tree, &items, rs, err, ctx)) return 0;
  } else {
    meshmend_compute_planes(ctx);
  }
  if (topo) {
    topo->shell_count = items.count;
    topo->component_count = orient ? rs->orient_components : items.count;
    topo->inconsistent_pairs = orient ? rs->orient_inconsistent : 0;
    topo->total_area = error_items_total_area(&items);
    topo->edge_error_tris = rs->edge_error_tri_count;
  }
  if (RepairRunBlock* b = repair_run_block(ctx))
    b->component_count = topo ? topo->shell_count : items.count;
  return 1;
}

}  // namespace

int meshmend_number_shells(int* err, MeshContext* ctx) {
  if (!kernel_state(ctx)) return 0;
  ErrorItemList& items = error_items();
  if (!error_items_build(0, &items, err, ctx)) return 0;
  error_items_sort(&items);
  if (ctx == g_run.context) g_run.items_stale = false;
  return orient_items(err, ctx);
}

namespace {
int build_links(int check, int mode, const char* caption, const char* check_caption, int* err,
                bool read_only, MeshContext* ctx);
}  // namespace

int meshmend_build_topology(int check, int mode, const char* caption, const char* check_caption,
                            int* err, MeshContext* ctx) {
  if (err) *err = 0;
  set_label(caption);
  if (!progress(10)) return 0;
  if (!ctx || !g_run.acc_list || g_run.acc_count <= 0) return 0;
  // The tree over the accumulated triangles.
  const bool read_only = g_run.acc_read_only;
  const RepairOptions& opts = repair_options();
  float box[6];
  box_copy(g_run.acc_box, box);
  if (opts.has('b')) box_widen(box, opts.stitch_tolerance);
  const bool limits = opts.has('l') && opts.has('n');
  TreeNode* root = tree_create(box, limits ? ctx->bucket_size : 0, limits ? ctx->depth_limit : 0,
                               static_cast<uint32_t>(g_run.acc_count), ctx);
  if (!root) {
    if (err) *err = 1;
    return 0;
  }
  ctx->tree = root;
  // Without the tree limits of -l and -n the tree is built on all cores as
  // the insertions one by one would build it.
  if (!limits && tree_build_parallel(&g_run.acc_list, static_cast<uint32_t>(g_run.acc_count), true,
                                     false, ctx) == 1) {
    accumulator_clear(ctx);
    return build_links(check, mode, caption, check_caption, err, read_only, ctx);
  }
  // The leaves take the accumulated cells, a run at a time between the stop
  // polls (one per cell, as the cells went one by one); what they leave (and
  // the rest after a stop) stays on the accumulator for accumulator_clear.
  g_run.boxed_head = nullptr;
  const int went = tree_insert_cells_in_runs(&g_run.acc_list, CellIds::kAssign, topo_poll_stop_n, ctx);
  if (went != 1) {
    if (went == 0 && err) *err = 1;
    return 0;
  }
  accumulator_clear(ctx);
  return build_links(check, mode, caption, check_caption, err, read_only, ctx);
}

namespace {

// The rest of the topology build once the tree holds the triangles;
// read_only: they all were just read (no error bit is set).
int build_links(int check, int mode, const char* caption, const char* check_caption, int* err,
                bool read_only, MeshContext* ctx) {
  int e = 0;
  RepairTopologyState* topo = repair_topology(ctx);
  RepairRunState* rs = ctx->run_state;
  const RepairOptions& opts = repair_options();
  // The flip parity then tells the triangles this run's orientation turned.
  // With the check's flags to clear too, both go in one pass.
  const bool parity = keeps_triangles(ctx);
  const bool flags = !read_only;
  auto clear_parity = [](TopoTriangle* t) {
    toptri_clear_bit(t, TRI_BIT_FLIP_PARITY);
    return 0;
  };
  if (parity && !flags) tree_each_triangle_parallel(ctx, clear_parity);
  if (!progress(20)) return 0;

  // Vertices, the optional check, neighbours, items, shells.
  const float tol = static_cast<float>(opts.merge_tolerance);
  // The tolerance weld's collection clears the check's flags (and the
  // parity) on its walk: nothing before it looks at them.
  const bool on_weld = flags && tol > 0.0f;
  auto clear_flags = [&] {
    if (parity && flags)
      tree_each_triangle_parallel(ctx, [&](TopoTriangle* t) {
        toptri_clear_pair_errors(t);
        return clear_parity(t);
      });
    else if (flags)
      clear_check_flags(ctx);
  };
  if (!on_weld) clear_flags();
  rs->skip_vertex_merge = 0;
  if (topo) topo->merge_switch = 0;
  // The weld's list of the tree's triangles serves the numbering when
  // nothing in between can change the tree (the check can).
  WalkedTriangles walked;
  uint64_t clear = 0;
  if (on_weld) {
    for (int bit = TRI_BIT_DUPLICATE; bit <= TRI_BIT_INTERSECT_IN_SHELL_SUBSTANTIAL; ++bit)
      clear |= uint64_t{1} << bit;  // as toptri_clear_pair_errors
    if (parity) clear |= uint64_t{1} << TRI_BIT_FLIP_PARITY;
  }
  bool cleared = false;
  const int welded = topo_prepare_vertices_walked(ctx->tree, &tol, rs, &e, ctx, check ? nullptr : &walked,
                                                  clear, on_weld ? &cleared : nullptr);
  if (on_weld && !cleared) clear_flags();
  if (!welded) {
    if (err) *err = e;
    return 0;
  }
  if (!progress(21)) return 0;
  if (check) {
    set_label(check_caption);
    check_intersections(mode, ctx);
    set_label(caption);
  }
  if (!progress(22)) return 0;
  const int paired = mode == 0 ? topo_link_exact(ctx->tree, rs, &e, ctx)
                               : topo_match_edges(ctx->tree, mode, rs, &e, ctx);
  if (!paired) {
    if (err) *err = e;
    return 0;
  }
  if (!progress(23)) return 0;
  // The numbering counts the triangles with three neighbours on the way and
  // resets the normal bits for the orientation.
  int32_t linked = -1;
  bool normals_reset = !(topo && topo->no_orient);
  if (!error_items_build_counting(&error_items(), &linked, &normals_reset, &e, ctx, &walked)) {
    if (err) *err = e;
    return 0;
  }
  if (linked < 0)
    meshmend_count_linked(ctx);
  else
    store_linked_count(linked, ctx);
  if (!progress(24)) return 0;
  error_items_sort(&error_items());
  if (ctx == g_run.context) g_run.items_stale = false;
  if (!progress(27)) return 0;
  if (!progress(29)) return 0;
  if (!orient_items(&e, ctx, normals_reset)) {
    if (err) *err = e;
    return 0;
  }
  return progress(30) ? 1 : 0;
}

}  // namespace

namespace {

// The triangles as they came: those the orientation turned go back, marked
// as inverted normals, and one without any neighbour is marked floating.
void keep_as_handed_over(MeshContext* ctx) {
  if (!ctx || !ctx->tree) return;
  tree_turn_back_turned(ctx);
  tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
    if (!t->nb[0] && !t->nb[1] && !t->nb[2]) toptri_set_bit(t, TRI_BIT_FLOATING);
    return 0;
  });
}

}  // namespace

int meshmend_check_triangles(int kind, const char* caption, const char* second_caption,
                             MeshContext* ctx) {
  set_label(caption);
  if (kind == 1) {
    if (second_caption) set_label(second_caption);
    clear_intersection_flags(ctx);
    check_intersections(0, ctx);
    set_label(" ");
  } else if (kind == 2) {
    if (second_caption) set_label(second_caption);
    clear_intersection_flags(ctx);
    meshmend_compute_planes(ctx);
    int err = 0;
    if (!mesh_recheck_errors(0, 1, &err, nullptr, ctx)) return 0;
    set_label(" ");
  }
  if (keeps_triangles(ctx)) keep_as_handed_over(ctx);
  return progress(85) ? 1 : 0;
}

// ---- Repair ----------------------------------------------------------------------------------

int meshmend_error_exit(int code) {
  job_end(0, 0.0, 0, 0);
  MeshContext* ctx = g_run.context;
  free_topology_lists(g_run.topology, ctx);
  meshmend_message(11, meshmend_error_text(code));
  return 0;
}

std::string meshmend_error_text(int code) {
  if (code > 0 && code < static_cast<int>(std::size(kErrorTexts))) return kErrorTexts[code];
  return "error number " + std::to_string(code);
}

int meshmend_repair(const char* caption, const char* stitch_caption, const char* smooth_caption,
                    const char* gap_caption, int check, const char* check_caption,
                    int fix_intersections, MeshContext* ctx) {
  const int base = g_run.base_percent;
  const RepairOptions& opts = repair_options();
  set_label(caption);
  if (!progress(base)) return 0;
  int err = 0;
  RepairRunState* rs = ctx->run_state;
  if (rs->result_counters[0] != static_cast<int32_t>(ctx->tri_count)) {
    if (!meshmend_find_gaps(ctx, &err)) return meshmend_error_exit(err);
    if (!progress(base + 1)) return 0;
    if (opts.has('b')) {
      file_progress_set_label(stitch_caption ? stitch_caption : "");
      if (!meshmend_stitch(ctx, &err, 0)) return 0;
    }
    if (!progress(base + 2)) return 0;
    if (opts.has('x')) {
      file_progress_set_label(smooth_caption ? smooth_caption : "");
      if (!meshmend_smooth_fill(&err, ctx)) return 0;
      if (!progress(base + 5)) return 0;
      if (!meshmend_stitch(ctx, &err, 1)) return 0;
    }
    if (!progress(base + 6)) return 0;
    if (opts.has('g')) {
      if (!meshmend_find_gaps(ctx, &err)) return meshmend_error_exit(err);
      file_progress_set_label(gap_caption ? gap_caption : "");
      if (!meshmend_fill_gaps(ctx, &err)) return meshmend_error_exit(err);
    }
    if (!progress(base + 9)) return 0;
  }
  if (opts.has('b') || g_run.added_count > 0 || g_run.added) {
    g_run.items_stale = true;
    trilist_free(&g_run.added, ctx);
    g_run.added_count = 0;
  }
  set_label("");
  if (!progress(40)) return 0;
  if (opts.has('d')) {
    int changed = 0;
    ErrorItemList* items = meshmend_items(&err, ctx);
    if (!items || !meshmend_refine(items, &changed, &err, ctx)) return 0;
    if (!progress(45)) return 0;
    if (changed && !meshmend_retopologise(&err, ctx)) return 0;
  }
  if (!progress(50)) return 0;
  if (check) {
    if (!meshmend_items(&err, ctx)) return 0;
    set_label(check_caption);
    clear_intersection_flags(ctx);
    check_intersections(0, ctx);
    set_label(" ");
  }
  if (!progress(60)) return 0;
  if (fix_intersections) {
    if (!progress(61)) return 0;
    ErrorItemList* items = meshmend_items(&err, ctx);
    if (!items) return 0;
    IntersectionSet cuts{};
    if (!progress(62)) return 0;
    const int ok = meshmend_fix_intersections(items, &cuts, &err, ctx);
    isect_set_free(&cuts, ctx);
    if (!ok) return meshmend_error_exit(err);
    if (!progress(70)) return 0;
  }
  return progress(80) ? 1 : 0;
}

ErrorItemList* meshmend_items(int* err, MeshContext* ctx) {
  ErrorItemList& items = error_items();
  if (ctx == g_run.context && g_run.items_stale) {
    if (!error_items_build(0, &items, err, ctx)) return nullptr;
    error_items_sort(&items);
    g_run.items_stale = false;
  }
  return &items;
}

// ---- Result --------------------------------------------------------------------------------

int32_t* mesh_process_triangles(const char* name, const char* name_list, int mode, int builder,
                                int search_gaps, double value, double cosine, const char* caption,
                                int fix_intersections, MeshContext* ctx, std::size_t* first,
                                int32_t word71, int32_t word72, int flag,
                                const TextureSpaces* textures) {
  face_flood_error_counters_reset();
  // The marks of added triangles serve the tool's error-triangle files only.
  if (repair_marks_added() && ctx)
    tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
      toptri_clear_bit(t, TRI_BIT_GAP_FILLED);
      toptri_clear_bit(t, TRI_BIT_GAP_STITCHED);
      return 0;
    });
  if (!progress(90)) return nullptr;
  set_label(caption);
  ErrorItemList& items = error_items();
  int err = 0;
  if (mode == 4 || mode == 54) {
    if (!error_items_build(0, &items, &err, ctx)) return nullptr;
    error_items_sort(&items);
    if (ctx == g_run.context) g_run.items_stale = false;
    if (fix_intersections && !pair_items(ctx)) return nullptr;
  } else if (!meshmend_items(&err, ctx)) {
    return nullptr;
  }
  error_items_prepare(&items, ctx);
  if (!progress(95)) return nullptr;
  if (search_gaps) {
    tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
      toptri_clear_bit(t, 31);
      return 0;
    });
    int counter = 0;
    if (!meshmend_find_item_gaps(ctx, &items, &counter, &err)) return nullptr;
  }
  if (!progress(98)) return nullptr;
  ShellOutputParams p;
  p.model_name = name ? name : "";
  p.name_suffix = name_list;
  p.output_mode = mode;
  p.normal_angle = value != 0.0 ? 1 : 0;
  p.cos_limit = cosine;
  p.word71 = word71;
  p.word72 = word72;
  p.gap_flags = flag;
  p.textures = textures;
  p.keep_triangles = keeps_triangles(ctx);
  std::size_t index = 0;
  int32_t* result = builder ? result_build_group_alt(&items, p, &err, ctx, &index)
                            : result_build_group(&items, p, &err, ctx, &index);
  if (!result) return nullptr;
  // Once the group is made it is the answer, also when the user stops now.
  tool_progress(100);
  if (first) *first = index;
  error_items_free(&items, ctx);
  // The flood's set is its own: each face's flood sets it first.
  shell_output_state().current_set = 0;
  return result;
}

void meshmend_end() { file_progress_hide(); }

void meshmend_context_free(MeshContext* ctx) {
  if (!ctx) return;
  if (ctx == g_run.context) {
    error_items_free(&error_items(), ctx);
    accumulator_clear(ctx);
    trilist_free(&g_run.added, ctx);
    g_run.added_count = 0;
  }
  auto& records = run_records();
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (it->context != ctx) continue;
    free_records(*it);
    records.erase(it);
    break;
  }
  if (ctx == g_run.context) {
    g_run.context = nullptr;
    g_run.block = nullptr;
    g_run.topology = nullptr;
    g_run.fill = nullptr;
  }
  mesh_context_drop(ctx);  // at once when nothing else holds the pools' objects
  util_getopt_reset();
}

int meshmend_collect_triangles(TriCell** list, int* count, MeshContext* ctx) {
  if (!ctx || !ctx->tree) return 1;
  ++ctx->visit_stamp;
  return tree_collect_all(ctx->tree, list, count, ctx);
}
