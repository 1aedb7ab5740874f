// Trim curves clipped to a surface's parameter domain [0, n] x [0, m]: ends
// outside the domain trimmed, points clamped into it, the curve split where
// it steps along or across the boundary, and curves that run from edge to
// edge closed around the outside of the domain. Also the switches that the
// surface commands set for the trim conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RecordBuffer;

// The process-wide switches of the trim conversions, with their start values.
struct TrimSwitches {
  // The trimmed surface against which curves are cut: its buffer and the
  // offsets of the surface and of its trim group there (-1: none).
  RecordBuffer* clip_buffer = nullptr;
  std::ptrdiff_t trim_clip_group = -1;
  std::ptrdiff_t trim_clip_surface = -1;
  int trim_clip_enabled = 0;    // cut surface-1 trims against the group
  int trim_smoothing = 1;       // thin long trim pieces
  int section_uv_selector = 1;  // 3D conversions test the surface-1 (1) or surface-2 (0) points
  int close_open_trims = 0;     // open pieces are extended and closed
  int trim_no_split = 0;        // no splitting at boundary steps
  int trim_keep_all_pieces = 0; // region intersection keeps every cut piece inside the domain
};
TrimSwitches& trim_switches();
void trim_switches_reset();

// A point-list record of the listtype with the subtype's header through the
// coordinates.
std::vector<int32_t> point_list_record(int32_t listtype, int32_t subtype, const std::vector<float>& xs);

struct UVPoint {
  float u = 0, v = 0;
};
using UVPiece = std::vector<UVPoint>;

// The steps of the clipping.
// Side of a point outside the domain: 1 left, 2 top, 3 right, 4 bottom.
int uv_boundary_side(UVPoint p, double n, double m);
// 1 (u = 0), 3 (u = n), 2 (v = 0) or 4 (v = m) for the nearest edge within
// 1.01 (ties to the later of u, n - u, v, m - v), else 0.
int nearest_domain_edge(UVPoint p, double n, double m);
bool uv_on_domain_edge(UVPoint p, double n, double m);    // within 1e-6
bool uv_near_domain_edge(UVPoint p, double n, double m);  // within 0.01
bool uv_outside_domain(UVPoint p, double n, double m);
// Whether the step p -> q steps along or across the boundary.
bool uv_step_leaves_domain(UVPoint p, UVPoint q, double n, double m);
// end 0: the piece's first point, 1: its last.
void extend_end_to_edge(UVPiece* piece, double n, double m, int end, UVPoint partner);
void extend_end_to_frame(UVPiece* piece, double n, double m, int end);
void close_along_boundary(UVPiece* piece, double n, double m);
// Whether the curve runs from edge to edge; a closed one that does is rotated
// to start after its first boundary step.
bool start_at_boundary_step(UVPiece* curve, bool closed, double n, double m);

// Clips the 2D curve (POLYL2 or POLYG2 words; trimmed, clamped and possibly
// rotated in place) into *out, which becomes a NODE / INTERSET2 group of
// INTER pieces, POLYG2 for a closed or edge-to-edge curve, else POLYL2.
void clip_uv_curve_to_domain(std::vector<int32_t>* curve, double n, double m,
                             std::vector<int32_t>* out);
