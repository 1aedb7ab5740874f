// The run of the verify/repair tool meshmend inside the process.
//
// A run is a fixed sequence of calls, each reporting progress through
// tool_progress and failing once the user pressed Stop:
//   meshmend_main                    set-up, option parse and check, progress window
//   meshmend_begin_triangles         empties the triangle accumulator
//   meshmend_add_record_triangles /  hand over the triangles of model records
//   meshmend_add_mesh_group          or of a triangle-model group
//   meshmend_build_topology          tree, vertex merging, neighbours, items (10-30)
//   meshmend_check_triangles         verification (85)  or
//   meshmend_repair                  the repair stages (30-80)
//   mesh_process_triangles           the result group in the model buffer (90-100)
//   meshmend_end                     closes the progress window
//   meshmend_context_free            frees the run and resets the option scanner
// One run at a time: the options, the accumulator, the error items and the
// current context are program-wide.
//
// The run's context comes from mesh_context_new (its RepairRunState is the
// kernel's part of the topology state); the tool's own records below hang on
// the program-wide run state and are freed with the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/stl_stream.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"

struct TextureSpaces;
struct ErrorItemList;

// Offset and scale of the tool's output (zero at creation): offset switch,
// offset x, y, z, scale switch, scale x, y, z.
using TransformRecord = CoordTransform;

// Gap-fill and stitch parameters of a run with the filler's results. (The
// kernel's hole filler has its own FillParams, holes.h.)
struct GapFillParams {
  double fill_tolerance = 0.0;            // largest gap size that may be filled (-g)
  double stitch_step = 0.0;               // zip distance of the stitching pass
  double stitch_gap_tolerance = 0.0;      // gap tolerance of the stitching
  double smooth_accuracy = 0.0;           // -x
  int32_t open_model = 0;                 // -Q
  double last_gap_size = 0.0;             // result: size of the last gap tried
  double largest_needed_tolerance = 0.0;  // result: largest fill tolerance the gaps need
  double fill_angle_limit = 0.0;          // cos(180 - G); -1 no limit; 0 the 90-degree default
  double last_angle = 0.0;                // result: angle measure of the last gap (cosine)
  double smallest_needed_cos = 0.0;       // result; set to the limit at every pass start
  int32_t flat_gap_type = 0;              // -A
  double flat_gap_tolerance = 0.0;        // -a
  double filler_data[3] = {0.0, 0.0, 0.0};  // the filler's own
  double direction_cos_limit = 0.0;       // stitching (0.7)
  double filler_data2 = 0.0;              // the filler's own
  int32_t result_code = 0;                // of the last gap tried
};

// Result codes of one gap fill.
enum GapFillResult : int32_t {
  GAP_FILLED = 1,
  GAP_FILLED_MERGE = 2,      // filled; points need merging
  GAP_OPEN_POLYGON = 3,      // also 9
  GAP_NO_GOOD_TRIANGLES = 5,
  GAP_OPEN_POLYGON_2 = 9,
  GAP_ONE_TRIANGLE = 10,
  GAP_CONFLICTING_EDGES = 12,
  GAP_FLAT_LIMIT = 14,
};

struct RepairRunBlock;

// The tool's topology state. The kernel keeps its part (counts of the last
// build, edge errors, the nine error lists, the walk, ray and cutting filters,
// the classification callback) in the context's RepairRunState, which `kernel`
// points to; the tool's own fields follow. (The name TopologyState belongs to
// the kernel's topology module, topology.h.)
struct RepairTopologyState {
  RepairRunState* kernel = nullptr;   // the context's run state
  // Count of triangles with three neighbours: kernel->result_counters[0].
  int32_t duplicates_removed = 0;
  // 1: the vertices are merged (rebuilds skip merging); kept equal to
  // kernel->skip_vertex_merge, which is what the kernel reads.
  int32_t merge_switch = 0;
  int32_t shell_count = 0;
  int32_t component_count = 0;
  int32_t inconsistent_pairs = 0;
  int32_t rebuilt_switches[2] = {0, 0};  // set to 1 after every rebuild
  TransformRecord* transform = nullptr;  // owned
  PolygonNode* gaps = nullptr;        // gap border polygons (owned)
  int32_t gap_count = 0;
  int32_t duplicate_pairs = 0;        // non-thin duplicate pairs
  int32_t edge_error_tris = 0;        // triangles with edge errors
  int32_t floating_count = 0;
  TriCell* floating = nullptr;        // triangles without any neighbour (owned cells)
  double min_error_scope = 0.0;       // minimum scope of reported error (-M)
  int32_t correction_level = 1;       // -E
  int32_t no_orient = 0;              // -J
  double total_area = 0.0;            // total model area
  double deleted_area = 0.0;          // area deleted for edge errors
  TriCell* erroneous = nullptr;       // erroneous triangles (-p) (owned cells)
  int32_t item_gap_count = 0;         // gap polygons found per item
  int32_t regenerate = 0;             // -3: full rebuild in fill and stitch passes
  // Item value of the intersection cutting's filters (the filters themselves
  // are the kernel's trace_tri_filter / trace_pair_filter).
  int32_t cut_item_value = 0;
};

// The run block of a meshmend run (what ppktxtinit sets).
struct RepairRunBlock {
  int32_t three_neighbour_count = 0;
  int32_t component_count = 0;
  int32_t normal_output = 1;
  int32_t separate_components = 0;    // -T
  int32_t reserved = 0;
  int32_t one = 1;
  double reals[6] = {0, 0, 0, 0, 0, 0};
  std::string program = "meshmend";
  RepairTopologyState* topology = nullptr;
  GapFillParams* fill = nullptr;
  int32_t filter_switch = 0;          // -r
  double filter_value = 0.0;
};

// The program-wide state of the tool.
struct MeshmendRun {
  MeshContext* context = nullptr;     // the current run's context
  RepairRunBlock* block = nullptr;    // owned with the context
  RepairTopologyState* topology = nullptr;
  GapFillParams* fill = nullptr;
  // The triangle accumulator: triangles handed over so far, their count and
  // box (empty: min +1e30, max -1e30).
  TriCell* acc_list = nullptr;
  int32_t acc_count = 0;
  float acc_box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  // The list head and box the last group added left: while both stand, the
  // next group boxes only its own cells (they go in front) and joins them.
  const TriCell* boxed_head = nullptr;
  float boxed_box[6] = {};
  // Every accumulated triangle was read from STL in this run (its error
  // bits are all clear).
  bool acc_read_only = true;
  // Triangles added by gap filling, with their count.
  TriCell* added = nullptr;
  int32_t added_count = 0;
  int base_percent = 30;              // base percentage of the repair stages
  // The mesh changed since the error items were numbered (meshmend_items).
  bool items_stale = false;
};
MeshmendRun& meshmend_run();
// The records of the current run when ctx is its context, else null.
RepairTopologyState* repair_topology(const MeshContext* ctx);
GapFillParams* repair_fill_params(const MeshContext* ctx);
RepairRunBlock* repair_run_block(const MeshContext* ctx);

// ---- Run steps (1 success, 0 failure or Stop, unless said otherwise) -------------

// Starts a run: set-up with reset (*ctx set before the parse, so that the
// caller can free it after a failure), parse and check; then the progress
// window with the title and caption (with -W C only its continue flag), bar
// 0 and the abort hook.
int meshmend_main(int argc, char* argv[], const char* title, const char* caption,
                  MeshContext** ctx);
// Set-up: with reset the option record is reset; run block, context and
// topology state are made and the context becomes current. 1; 0 with "memory
// end" when memory runs out.
int meshmend_setup(int reset, MeshContext** ctx);
void meshmend_begin_triangles();
// The facet triangles of every facet list among the record's children; with
// running_count null the accumulator is emptied first, otherwise it advances
// by the record's children.
int meshmend_add_record_triangles(const int32_t* record, int* running_count, const char* caption,
                                  MeshContext* ctx, int* added);
// Every triangle of a triangle-model group (ICKTXT with its own context) with
// an added reference; keep null empties the accumulator first.
int meshmend_add_mesh_group(MeshContext* ctx, const int32_t* group, const int* keep,
                            const char* caption, int* added);
// Reads the facets of an STL stream (at most limit) into the accumulator: the
// path of the tool program, which reads its file itself. With no maximum
// (INT_MAX) the corners at one point share one vertex as read. 1; 0 with
// *err = 1 when memory runs out, *err = 5 on a stream error.
int meshmend_read_stl(StlStream* stream, int limit, int* err, MeshContext* ctx);
int meshmend_build_topology(int check, int mode, const char* caption, const char* check_caption,
                            int* err, MeshContext* ctx);
// Without correction (-E 0) the triangles the orientation of the topology
// build turned are turned back here, once checked, with the inverted-normal
// bit (33), and a triangle without neighbours gets the floating bit (35): the
// run leaves every triangle as it was handed over, and its result groups take
// every shell (mesh_process_triangles).
int meshmend_check_triangles(int kind, const char* caption, const char* second_caption,
                             MeshContext* ctx);
// The error items (and the triangles' shell numbers) are numbered again once
// the repair changed the mesh, when they are next asked for through
// meshmend_items: the steps of the run that read them ask so themselves.
int meshmend_repair(const char* caption, const char* stitch_caption, const char* smooth_caption,
                    const char* gap_caption, int check, const char* check_caption,
                    int fix_intersections, MeshContext* ctx);
// The error items of the current mesh: numbered and sorted again first when
// the mesh changed since. Null on a stop or, with *err = 1, exhausted memory.
ErrorItemList* meshmend_items(int* err, MeshContext* ctx);
// The result group; answers its first new record or null. *first gets its word
// offset in the model buffer. The faces take their texture spaces from
// textures (may be null).
int32_t* mesh_process_triangles(const char* name, const char* name_list, int mode, int builder,
                                int search_gaps, double value, double cosine, const char* caption,
                                int fix_intersections, MeshContext* ctx, std::size_t* first,
                                int32_t word71, int32_t word72, int flag,
                                const TextureSpaces* textures = nullptr);
void meshmend_end();
// Frees the run's context and records, then resets the option scanner.
void meshmend_context_free(MeshContext* ctx);

// The error exit of the repair stages: ends an active batch job with an error
// state, frees the gap polygons and the state's triangle lists and prints the
// code's text ("error number 0" for 0). Answers 0.
int meshmend_error_exit(int code);
// Text of an error code of the error exit (with its own line end).
std::string meshmend_error_text(int code);

// Every triangle of the run's tree (one reference each) pushed on *list.
int meshmend_collect_triangles(TriCell** list, int* count, MeshContext* ctx);

// ---- Topology helpers shared by the run and the repair stages --------------------

// Counts the triangles with three neighbours; the count goes to the kernel
// run state's result_counters[0] and the run block, and is answered.
int32_t meshmend_count_linked(MeshContext* ctx);
// Shell numbering and orientation after a topology build: the error items are
// rebuilt and sorted, the shells oriented (unless -J), and the shell,
// component and inconsistent-pair counts, the total area and the run block's
// component count set; the two rebuilt switches become 1. 1; 0 on a stop or,
// with *err = 1, exhausted memory.
int meshmend_number_shells(int* err, MeshContext* ctx);
// The plane of every triangle whose normal is not marked valid.
void meshmend_compute_planes(MeshContext* ctx);

// Tests: forgets the run state (nothing is freed).
void meshmend_run_reset();
