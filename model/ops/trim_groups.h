// Trim groups of surfaces and the small operations the surface trimming
// commands share on them.
//
// A surface's trims are the NODE / INTERSET2 record right after it (its next
// sibling): 2D curves in its parameter domain [0, U] x [0, V] (U along a row,
// V across the rows). An operation's trim group starts with a domain boundary
// loop; a second boundary loop as its second child inverts the trim. INTERTMP
// records after it hold an alternative cut; unnamed INTERSET2 and INTERTMP
// records after the first trim group are scratch.
//
// Everything here works on the main model (model_buffer). Records are named
// by their word offset from model_buffer, since every insert, delete or
// growth moves the records behind it and may move the whole block; edits
// make room first (model_buffer_room). A "tracked" offset is a caller's
// record that is kept naming the same record across the edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model_list.h"

using ModelOff = std::ptrdiff_t;  // word offset in model_buffer; -1 for none
using Words = std::vector<int32_t>;

// ---- The program-wide state of the surface trimming operations -------------

struct CombineSettings {
  double trim_tolerance = 0.001;
  int force_closed_intersections = 0;
  int second = 0;                // opaque, kept
  int restore_bspline_form = 0;
  int fifth = 1;                 // opaque, kept
  int fifth_companion = 0;       // 1 while fifth is off
};

// The blend kernel's boundary block of one surface: the curved trim loops
// handed over as Bezier segments (8 values a segment).
constexpr int kBlendBlockValues = 2000;
struct BlendBoundaryBlock {
  int segment_count = 0;
  int loop_count = 0;
  int offsets[3] = {0, 0, 0};  // start of each loop in values; [loop_count] the end
  double values[kBlendBlockValues + 16] = {};
};

struct SurfaceTrimContext {
  CombineSettings combine;
  int kernel_intersection_used = 0;
  int merge_for_all = 0;        // set around Trim Surface/All's merges; merging is the same either way
  int adjusted_loop_ends = 0;  // a trim loop's ends had to be fixed (stays set)
  BlendBoundaryBlock blend[2];
  // Highlight colours of the first and second surface of a trim.
  float highlight[2][3] = {{0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.5f}};
};
SurfaceTrimContext& surface_trim_context();
void surface_trim_context_reset();

void set_combine_settings(float tolerance, int force_closed, int second, int restore_bspline, int fifth);
void get_combine_settings(float* tolerance, int* force_closed, int* second, int* restore_bspline, int* fifth);

// Catalogue messages.
constexpr int32_t kMsgKernelNoSolution = 2679;  // result codes 1, 8, 9, 10, 16
constexpr int32_t kMsgKernelMemory = 276;       // result code 2
constexpr int32_t kMsgKernelFailed = 277;       // every other code
constexpr int32_t kMsgTooManyBlendLoops = 2244;
constexpr int32_t kMsgTrimEndMoved = 2599;
constexpr int32_t kMsgTrimTangentMoved = 2600;

// ---- Model offsets ---------------------------------------------------------

// A copy of the record's words.
Words record_words(const int32_t* rec);
// The record right after rec inside its parent, or -1.
ModelOff next_sibling(ModelOff rec);
// Edits of the main model that make room first. Each answers false (nothing
// changed) when the edit was refused.
bool model_insert_next(ModelOff rec, const int32_t* src, ModelOff* inserted = nullptr);
bool model_insert_first(ModelOff list, const int32_t* src);
bool model_insert_last(ModelOff list, const int32_t* src);
bool model_delete(ModelOff rec);
bool model_replace(ModelOff rec, const int32_t* src);
// Moves *tracked by `change` when it lies behind `at`.
void track_change(ModelOff* tracked, ModelOff at, std::ptrdiff_t change);
// The words of the records (adjacent, in order).
Words words_of(const std::vector<ModelOff>& recs);
// The top-level group that holds the record; -1 when it lies at the top.
ModelOff top_group_of(ModelOff rec);

// ---- Trim groups -------------------------------------------------------------

// A SURFACE-class record at OBJECT level.
bool is_object_surface_record(const int32_t* rec);
// The INTERSET2 record right after the surface, or -1.
ModelOff trim_group_of(ModelOff surface);
// Domain [0, U] x [0, V] of a grid surface (U along a row).
void surface_domain(const int32_t* surface, double* u, double* v);
// A closed 2D polygon of 4 corners whose first corner is <= 0 both ways.
bool is_domain_boundary_loop(const int32_t* rec);
// The boundary loop POLYG2 / FRAME around [0, U] x [0, V] with margin 1.
Words domain_boundary_loop(double u, double v);
// A new empty NODE record of the subtype.
Words empty_node(int32_t subtype);

// Inverts the surface's trim (see the header comment): the INTERTMP
// alternative is swapped in, a second boundary loop removed, or one added.
// Nothing when enable is 0 or no trim group follows.
void toggle_trim_inversion(ModelOff surface, ModelOff* tracked, int enable);
// Deletes the INTERTMP and unnamed INTERSET2 records after the surface's first
// trim group; named ones stay.
void drop_scratch_intersets(ModelOff surface, ModelOff* tracked = nullptr);
void drop_scratch_intersets_pair(ModelOff* first, ModelOff* second);
// Attaches a kernel trim group (its first child a boundary loop): appended
// (without that loop) to an existing trim group when append is set, else
// named after the GROUP holding *tracked, word 21 = 0, inserted after the
// surface. False when the model could not grow.
bool attach_intersection_trims(ModelOff surface, ModelOff* tracked, const int32_t* curves, int append);
// Replaces the surface by `saved` (when given).
void restore_saved_surface(const int32_t* saved, ModelOff surface, ModelOff* tracked);
bool has_inner_trim_polygon(ModelOff surface);
bool point_in_trim_loops(ModelOff surface, double v, double u);
// Which side of an intersection curve the surface keeps; 1 or 0.
int decide_cut_side(ModelOff surface, const double* curve, int count, ModelOff other,
                    const double* other_curve, int orientation);
// Copies of the INTERSET2 records after the surface as the children of a
// GROUP list; empty when none follows.
Words save_trim_groups(ModelOff surface);
// Deletes the INTERSET2 and INTERTMP records after the surface and puts the
// saved ones back in their order.
void restore_trim_groups(ModelOff surface, ModelOff* tracked, const Words& saved);
void report_kernel_error(int code);
// Curved trim loops of the surface into the blend block (which 1: first,
// else second). The number of loops, or show_message(2244)'s answer.
int trim_loops_to_blend_arrays(ModelOff surface, int which);
// Closes a 2D Bezier loop (or moves its ends onto the domain edges of a
// closed surface); 1 when something changed.
int fix_trim_loop_ends(int32_t* loop, const int32_t* surface);

// When two trim groups A and B follow the surface: the combination of B's
// and A's regions (unnamed, word 21 = 0) and an unnamed INTERTMP alternative
// (the combination with A's first child left out) are inserted right after
// it; A and B stay behind them. Always stamps the surface and resets its
// display ids. False when the model could not grow.
bool combine_trim_pair(ModelOff surface, ModelOff* tracked);
