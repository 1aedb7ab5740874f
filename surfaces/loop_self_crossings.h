// Self-crossings of closed 2D loops. Segments cross only strictly inside
// both (a touch at a vertex is no crossing); adjacent segments are never
// compared. At a crossing the loop is cut in two there and the part with the
// longer perimeter is kept (the inner part on a tie), the crossing point
// becoming one of its vertices. Points within 1e-6 of their predecessor in
// both coordinates go first; they are not counted as removed.
#pragma once

#include <cstdint>
#include <vector>

struct TrimPoint {
  double x = 0, y = 0;
};
using TrimLoop = std::vector<TrimPoint>;  // closed: the last point joins the first

// Cuts the loop at its first crossing (the first segment that crosses a
// later one, at the first later segment it crosses), keeping the longer
// part; false when it crosses nowhere.
bool cut_first_crossing(TrimLoop* loop);

// Drops the points that repeat the point kept before them (the first point
// counts as the last one's successor): exactly, or with tolerance > 0 when
// both coordinates differ by less than it.
void drop_repeated_points(TrimLoop* loop, double tolerance = 0);

// Cuts the loop at every self-crossing, then drops exact repeats.
void cut_all_self_crossings(TrimLoop* loop);

// dst becomes a copy of src (a 2D point chain); a closed loop (POLYG2) is
// then cleaned of near repeats and of every self-crossing in place. Answers
// the number of points removed at crossings: 0 for an open chain or a loop
// that does not cross itself.
int remove_loop_self_crossings(const int32_t* src, std::vector<int32_t>* dst);

// Splits a closed loop at its first self-crossing: work becomes src with the
// longer part, loop takes src's header with the shorter part as POLYG2.
// Answers 1 when loop holds a point, 0 otherwise (at once for an open chain,
// work then a copy of src and loop untouched).
int split_polygon_at_self_crossing(const int32_t* src, std::vector<int32_t>* work, std::vector<int32_t>* loop);
