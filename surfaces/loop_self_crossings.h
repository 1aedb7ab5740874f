// Self-crossings of closed 2D loops: the loop is cut at a crossing and the
// part with the shorter perimeter goes.
#pragma once

#include <cstdint>
#include <vector>

struct TrimPoint {
  double x = 0, y = 0;
};
using TrimLoop = std::vector<TrimPoint>;  // closed: the last point joins the first

// Cuts the loop at its first crossing of two non-adjacent segments (the
// crossing of segments i < j with the smallest i, then the smallest j),
// keeping the part with the longer perimeter; false when it crosses nowhere.
bool cut_first_crossing(TrimLoop* loop);

// Drops the points that repeat the point kept before them (the first point
// counts as the last one's successor): exactly, or with tolerance > 0 when
// both coordinates differ by less than it.
void drop_repeated_points(TrimLoop* loop, double tolerance = 0);

// Cuts the loop at every self-crossing, dropping exact repeats after each cut.
void cut_all_self_crossings(TrimLoop* loop);

// Copies a closed 2D loop (POLYG2) into the work record, drops points within
// 1e-6 of their predecessor and cuts away the shorter loop at every
// self-crossing. The number of points the cuts removed (0: no crossing); 0 at
// once for any other record.
int remove_loop_self_crossings(const int32_t* loop, std::vector<int32_t>* work);
