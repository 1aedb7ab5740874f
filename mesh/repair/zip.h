// Closing narrow gaps by zipping border polygons together.
//
// The borders are traced gap chains (trace_gap_chains): open polygons whose
// edge record i names the triangle whose edge segment i is. Two passes change
// the mesh in place:
// - gap_zip_pass: every border point looks for the closest point or segment
//   of another border within the zip distance; a foot point inside a segment
//   splits that segment's triangle in two and becomes a new border point
//   (code ZIP_POINT_CODE); then matched points are merged into one shared
//   vertex placed midway;
// - gap_merge_pass: sharp border corners move onto the nearest point of
//   another border within the gap tolerance.
// Triangles next to a matched point and triangles made by splitting get
// status bit ZIP_MARK_BIT. The polygons are stale afterwards (points
// inserted, triangles replaced): the caller frees them, rebuilds the
// topology and traces again.
//
// Matches are kept by polygon and point, never by point address, since point
// records move when a polygon grows. The zip pass keeps the polygons as linked
// point lists while it splits, so that a split costs the same whatever the
// polygon's length, and writes their arrays once at the end.
//
// Operations answer 1 on success and 0 on failure; the error word is set to
// 1 for exhausted memory or a failed tree insertion. A user stop
// (topo_poll_stop) answers 0 without it. Nothing is printed.
#pragma once

#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"

struct ZipParams {
  double zip_distance = 0.0;   // d: matches farther away are not used by the zip pass
  double gap_tolerance = 0.0;  // g: reach of the merge pass and yardstick of the pre-pass
  double direction_cos = 0.7;  // c: segments of another border run within this of parallel
  int32_t prepass = 0;         // 1: skip short borders and borders next to short ones
  int32_t mark_stitched = 0;   // 1: the marked triangles also get TRI_BIT_GAP_STITCHED
};

inline constexpr int32_t ZIP_POINT_CODE = 14;  // code of a point inserted by a split
inline constexpr int ZIP_MARK_BIT = 5;         // status bit 0x20 of byte 0

enum : int32_t { MATCH_NONE = 11, MATCH_SEGMENT = 12, MATCH_POINT = 13 };

// The match of one border point: a foot point on a segment or another point.
struct BorderMatch {
  int32_t kind = MATCH_NONE;
  double distance = 3.4028234663852886e38;  // -1: never applied
  float target_pos[3] = {0, 0, 0};
  int32_t target_poly = -1;   // polygon of the matched point or segment start; -1 once applied
  int32_t target_index = -1;  // its index there
};

// Whether cand replaces best: a point match replaces a segment match unless
// the segment match is closer by more than the point tolerance; otherwise
// the closer one wins (ties keep best).
bool border_match_replaces(const BorderMatch& best, const BorderMatch& cand);
// Whether the merging stage applies a stored match: distance not -1 and at
// most d.
bool border_match_mergeable(const BorderMatch& m, double d);

// 1: the zip pass inserts each foot point into its polygon's arrays at once
// and files the polygon's segments again (cost growing with the polygon's
// length); the same results. Default 0; tests change it to compare both ways.
extern int& zip_split_in_place;
// Tests: false makes the linked zip step sort every near segment before it
// passes over those of the wrong polygon, place or direction (true: it drops
// them first); the same results.
void zip_refuse_early(bool on);

// A point whose near cells hold at least this many filed segments (the
// hub of a fan of borders that all meet at one point) looks its match up
// by distance instead of sorting and trying every one of them: a point
// match at distance 0 from the segments that end exactly there, else the
// segments within reach of the nearest from a box tree; the same match.
// INT_MAX also turns off skipping a merge that the same merge just before
// found changing nothing. Default 256; tests set 0 (always looked up) and INT_MAX (never) to
// compare both ways.
extern int& zip_near_index_min;
// 1: that count takes in the cells the step refuses whole (cells of the
// point's own border whose segments all run in a direction it never
// matches); 0 (default) leaves them out, so a long smooth border whose
// cells are full of such runs is not counted crowded. The same match either
// way; tests compare both.
extern int& zip_near_counts_refused;
// Tests: the points whose match the zip step has looked up by distance so
// far (all runs together).
long long zip_near_lookups();

// 1: a merge takes the triangles it touches out of the tree and inserts them
// again even where no corner or box of theirs changes (0: those stay filed as
// they are, the leaves in their order). Default 0; tests change it to compare
// both ways.
extern int& zip_refile_always;
// 1: a merge whose removal emptied the tree inserts the triangles again one
// by one instead of having the tree built in one go; the same tree. Default
// 0; tests change it to compare both ways.
extern int& zip_refill_one_by_one;
// 1: a merge finds the triangles at a point by collecting every triangle
// whose box meets the point's (tree_collect_in_box) and keeping those with a
// corner there; 0 (default) collects only those (tree_collect_at_point, which
// reads big leaves through their corner indexes). The same triangles in the
// same order; tests change it to compare both ways.
extern int& zip_point_walk;

// *applied (when given) gets the number of matches the zip step applied: with
// none the mesh is left as it was and only the polygons' done flags are set.
int gap_zip_pass(const ZipParams* params, PolygonNode* list, int* err, MeshContext* ctx,
                 int32_t* applied = nullptr);
// *merged (when given) gets the number of corners the merging moved.
int gap_merge_pass(const ZipParams* params, PolygonNode* list, int* err, MeshContext* ctx,
                   int32_t* merged = nullptr);

// Merges the border point at pos into the vertex that has a corner within
// the point tolerance of target: with midway the vertex first moves halfway
// towards pos, then every triangle corner within the tolerance of pos takes
// that vertex, and pos takes its coordinates. Nothing when no vertex is at
// target. 1, or 0 with *err = 1.
int merge_point_into(float* pos, const float* target, int midway, int* err, MeshContext* ctx);
