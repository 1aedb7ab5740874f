// The records a traced blend is fitted with, and the hooks through which a
// blend driver fills them. A traced position becomes one BlendSection: the
// four control points of the blend's cross-section there (row 0 the contact
// point on the first surface, row 3 on the second, rows 1 and 2 the inner
// points on their sides), their derivatives along the march and the two
// surface normals. A run of sections becomes one PatchCell, the 4 x 4
// control net of one bicubic Bezier patch whose row r runs from the row-r
// point of the run's first section to that of its last. Both come zeroed from
// the kernel's current chain and are released with it (or free_patch_cells).
#pragma once

#include <cstdint>

#include "surfaces/kernel/dcurve.h"

struct MarchCurve;
struct MarchPosition;
struct VrbSegment;
struct VrbSegmentSet;
struct KernelBSplineCurve;

struct BlendSection {
  double row[4][3];          // P0 .. P3 of the cross-section
  double row_tangent[4][3];  // P0' .. P3' along the march
  double side_normal[2][3];  // nA at row 0, nB at row 3 (side signs applied)
  double filler_data[16];    // the filler's own: u1, v1, u2, v2, then direction vectors
  double chord[4];           // chord[r]: row-r distance to the next section
  double param[4];           // chord parameters in the run; param[0] the run's common one
  double basis[4];           // Hermite h00, h01, h10, h11 at param[0]
  MarchPosition* position;
  std::int32_t serial;       // 0 for traced positions, +1 per refinement level
  BlendSection* next;
};

constexpr int kPatchCellDoubles = 48;

struct PatchCell {
  double point[4][4][3];  // [row][P0 .. P3][xyz]
  PatchCell* next;
};

// Hooks of one section chain fit; user is handed to each.
struct SectionHooks {
  // Components of a position's direction vectors the corner test compares.
  int (*count)(void* user) = nullptr;
  // Squared gap above which a section is inserted.
  double (*gap)(void* user) = nullptr;
  // Computes a section (rows, tangents, normals, filler data) from a position.
  void (*fill)(MarchPosition* position, BlendSection* section, void* user) = nullptr;
  // Recomputes a corner section as the end of the run arriving from previous.
  void (*refill)(BlendSection* previous, BlendSection* corner, void* user) = nullptr;
  // Inserts a traced position after the section's position.
  void (*insert)(BlendSection* section, void* user) = nullptr;
  void* user = nullptr;
};

// The position-data hook of the standard section filler: fills the section's
// filler data from its position (filler_data 0..3 the variables u1, v1, u2,
// v2; 4..7 the direction in use; 8..11 the outgoing tangent; 12..15 the
// incoming tangent).
using SectionPositionData = void (*)(BlendSection* section, void* user);

// A bump of a rolling-ball trace: the two ball positions that bridge a loop
// of one contact curve, and the surface (0 first, 1 second) on which both
// roots keep their contact point; the other surface's contact jumps.
struct BUMP {
  MarchPosition* first_root;
  MarchPosition* last_root;
  std::int32_t surface;
  std::int32_t scratch;
  BUMP* next;
  MarchPosition* boundary_before;  // the previous cut end, or the trace's first position
  MarchPosition* boundary_after;   // the next bump's first root, or the trace's last position
  MarchPosition* trimmed_start;    // where the blend stops before the gap
  MarchPosition* trimmed_end;      // and resumes after it
};

// An element of a variable-radius segment's ring: a bump bridge of its trace
// or (kind 6) the segment's own end, and the piece of the final trace that
// starts after it with that piece's sections and cells.
struct BlendSpecialPoint {
  std::int32_t kind;
  MarchPosition* first_position;   // cut start
  MarchPosition* second_position;  // cut end
  std::int32_t side;               // surface index of the bump; 1 swaps the sides of a bridge
  MarchCurve* trace;
  double setback_before;
  double setback_after;
  double first_spine;
  double second_spine;
  double first_params[4];          // u, v on the first surface, u, v on the second
  double second_params[4];
  double small_first_params[4];
  double small_second_params[4];
  double block_a[9];  // u, v, u, v, centre, spine parameter, eighth variable
  double block_b[9];
  VrbSegment* owner;
  MarchCurve* piece_trace;
  BlendSection* sections;          // the piece's section list
  BlendSection* last_section;
  std::int32_t count;              // its cells
  PatchCell* first_patch;
  PatchCell* last_patch;
  BlendSpecialPoint* previous;
  BlendSpecialPoint* next;
};

// Kind of the ring element that ends a segment: its piece needs no bridge.
constexpr std::int32_t kSpecialSegmentEnd = 6;

// One segment of a variable-radius blend: the stretch between two radius
// positions of its base curve, its two traces at the smaller and larger
// radius, the blended spine the final march follows and the ring of special
// points that cut the final trace into pieces.
struct VrbSegment {
  // 0, 1 start and end on the base curve; 2, 3 smaller and larger radius;
  // 4..9 base tangents at start and end; 10..15 blended spine end tangents;
  // 16..21 their smoothed forms; 22, 23 spine lengths; 24 their mean.
  double d[25];
  double* radius_weights;
  double* small_chord_params;
  double* large_chord_params;
  double small_start[8];
  double small_end[8];
  double large_start[8];
  double large_end[8];
  std::int32_t direction;  // 1 radius increasing, 0 decreasing, 2 constant
  MarchCurve* small_trace;
  MarchCurve* large_trace;
  VrbSegmentSet* owner;
  VrbSegment* next;
  VrbSegment* previous;
  KernelBSplineCurve* small_spine;
  KernelBSplineCurve* large_spine;
  DCurve spine;
  MarchCurve* final_trace;
  BlendSection* sections;  // the final trace's section list
  BlendSection* last_section;
  std::int32_t count;      // its cells
  PatchCell* first_patch;
  PatchCell* last_patch;
  BlendSpecialPoint* special_points;
};

// The segments of one variable-radius blend call, from the driver's chain.
struct VrbSegmentSet {
  std::int32_t closed;         // 1 a closed loop, 2 an open blend
  std::int32_t segment_count;  // radius positions - 1
  VrbSegment* segments;
  std::int32_t run_count;      // runs of segments whose radius keeps rising or falling
  VrbSegment** run_starts;
  void* work;                  // the driver's work block
};
