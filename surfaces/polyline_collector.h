// Callbacks that collect sampled points into a list of 2D polylines.
//
// A sampler of curves and surface boundaries reports its points through a
// callback set: begin a polyline, add points, end it. This set keeps them in
// growable arrays of doubles (utility allocator), one node per polyline,
// newest first. A user copies polyline_collector_callbacks(), fills in its
// mode and collector and hands the copy to the sampler. A failed growth
// answers 0 (the sampler then stops) and leaves every node with valid arrays.
#pragma once

#include <cstddef>

struct CollectedPolyline {
  CollectedPolyline* next = nullptr;
  int count = 0;     // points
  int capacity = 0;  // points the arrays hold
  double* x = nullptr;
  double* y = nullptr;
};

// Resizes a block from old to new bytes, zero-filling the new part; null on
// failure with the old block kept (mm_realloc, or a test's stand-in).
using CollectorRealloc = void* (*)(void* block, std::size_t old_size, std::size_t new_size);

struct PolylineCollector {
  int reserved = 0;
  int total_points = 0;
  int polylines = 0;
  CollectedPolyline* head = nullptr;
  CollectorRealloc grow = nullptr;  // null: mm_realloc
};

// The sampler's callback set: the three operations, then the user's words.
struct PolylineCallbacks {
  int (*begin)(int kind, void* collector) = nullptr;
  int (*add_points)(int kind, void* collector, int count, const double* xy) = nullptr;
  int (*end)(int kind, void* collector) = nullptr;
  int mode = 0;
  void* collector = nullptr;
};
// The template: the three collector operations, mode 0, no collector.
PolylineCallbacks polyline_collector_callbacks();

// A new zero node at the head of the list; 1, or 0 when it cannot be made.
int collector_begin(int kind, void* collector);
// Appends count (x, y) pairs to the head node; 1 (also for 0 points), 0 when
// the arrays cannot grow or there is no node.
int collector_add_points(int kind, void* collector, int count, const double* xy);
// Closes the head polyline by repeating its first point (when it has any); 1.
int collector_end(int kind, void* collector);
// Room for count more points: the capacity becomes count + count, plus 8
// spare for a single point. 1; 0 when a reallocation fails (the node keeps
// its old capacity and points).
int collector_reserve(PolylineCollector* c, CollectedPolyline* node, int count);
// Frees every node and its arrays; the collector is empty afterwards.
void collector_free(PolylineCollector* c);
