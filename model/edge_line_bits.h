// Edge-line bits of triangle models and the change records of their edits.
//
// An edge line is a chain of mesh edges marked in the status bytes of the
// triangles on both sides: edge i of a triangle runs from corner i to corner
// (i + 1) % 3, and each edge has a line, a start and an end bit (status bits
// 38-40, 42-44 and 45-47: the face-border and face-corner bits). A line edge's
// twin is a line edge too; a start bit on one half goes with the end bit on
// the other.
//
// Every bit change first records the triangle's nine bits under the current
// stamp. A stamp is taken once per user action (edgeline_new_stamp), so that
// edgeline_undo_last takes back one action at a time. The list is program-wide.
#pragma once

#include <cstdint>

struct TopoTriangle;

// 1 or 0; 0 for a null triangle or an edge outside 0..2.
int toptri_edge_is_line(const TopoTriangle* t, int edge);
int toptri_edge_is_start(const TopoTriangle* t, int edge);
int toptri_edge_is_end(const TopoTriangle* t, int edge);

// Record the triangle's bits, then set or clear the one bit; nothing for a
// null triangle or an edge outside 0..2.
void toptri_set_line_edge(TopoTriangle* t, int edge);
void toptri_set_start_edge(TopoTriangle* t, int edge);
void toptri_set_end_edge(TopoTriangle* t, int edge);
void toptri_clear_line_edge(TopoTriangle* t, int edge);
void toptri_clear_start_edge(TopoTriangle* t, int edge);
void toptri_clear_end_edge(TopoTriangle* t, int edge);

// The nine bits as a mask: bit edge for line, 3 + edge start, 6 + edge end.
uint32_t toptri_edge_line_bits(const TopoTriangle* t);

// ---- Change records ---------------------------------------------------------------

// One saved state: the action's stamp, the triangle and its nine bits before
// the change.
struct EdgeLineChange {
  uint64_t stamp;
  TopoTriangle* triangle;
  uint32_t bits;
};

// Starts a user action: the current stamp becomes a new one.
void edgeline_new_stamp();
// The current stamp; 0 when none is pending.
uint64_t edgeline_current_stamp();
// Saves the triangle's bits under the current stamp.
void edgeline_record_change(TopoTriangle* t);
// Writes back the saved bits of the newest action, newest record first; then
// the newest action left becomes the current one.
void edgeline_undo_last();
// 1 when no change is recorded.
int edgeline_changes_empty();
// Forgets every change record (the stamp is kept going).
void edgeline_changes_free();
