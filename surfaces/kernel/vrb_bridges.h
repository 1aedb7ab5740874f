// Bump bridges of the two traces of a variable-radius blend segment. Where
// the bump check finds a bump on a trace, the positions around it are cut out
// so that the blend bridges the gap later; on the larger-radius trace every
// cut becomes a ring element of the segment with the setbacks on both sides
// (0.3 a where the piece on that side is shorter than half the radius a).
// The margin each side of a bump is 0.9 of the shorter neighbouring piece,
// or 1.26 times the mean radius when that piece is longer than 1.4 times it.
// Arc lengths run over the contact points on the bump's surface.
//
// Elements then get their kinds (2 both setbacks, 0 before only, 1 after
// only, 3 none), and an element with a short piece after it (kind 1 or 2)
// merges into its successor: the successor keeps the setback after only and
// becomes kind 1, so that a chain of close bumps becomes one bridge in one
// walk. A lone element and a pair across an open trace's ends stay as they
// are.
//
// Also the release of the segment set and its rings.
#pragma once

struct BUMP;
struct BlendSpecialPoint;
struct MarchCurve;
struct MarchPosition;
struct VrbSegment;
struct VrbSegmentSet;

void cut_segment_bumps(VrbSegmentSet* set);
void bridge_trace_bumps(VrbSegment* segment);
// Setbacks, surface and cut positions of the element for the bump on trace
// (radius a, the other radius b); the bump's boundaries set.
void measure_bridge(BlendSpecialPoint* element, const BUMP* bump, MarchCurve* trace, double a, double b);
// Releases the positions strictly between first and last (over a closed
// trace's end, the trace then runs from last to first).
void cut_positions(MarchPosition* first, MarchPosition* last, MarchCurve* trace);
void classify_bridges(VrbSegment* segment);
void merge_short_bridges(VrbSegment* segment);

void free_special_point_rings(VrbSegmentSet* set);
void free_vrb_segments(VrbSegmentSet* set);

// Sum of the distances between successive contact points on surface (0 the
// first, 1 the second) from p to q along the trace.
double bridge_arc_length(const MarchPosition* p, const MarchPosition* q, int surface, const MarchCurve* trace);
