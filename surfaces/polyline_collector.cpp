#include "surfaces/polyline_collector.h"

#include <new>

#include "util/utilmem.h"

namespace {

CollectorRealloc grow_of(const PolylineCollector* c) { return c->grow ? c->grow : mm_realloc; }

}  // namespace

PolylineCallbacks polyline_collector_callbacks() {
  PolylineCallbacks cb;
  cb.begin = collector_begin;
  cb.add_points = collector_add_points;
  cb.end = collector_end;
  return cb;
}

int collector_begin(int, void* collector) {
  auto* c = static_cast<PolylineCollector*>(collector);
  if (!c) return 0;
  void* block = grow_of(c)(nullptr, 0, sizeof(CollectedPolyline));
  if (!block) return 0;
  auto* node = new (block) CollectedPolyline{};
  node->next = c->head;
  c->head = node;
  ++c->polylines;
  return 1;
}

int collector_reserve(PolylineCollector* c, CollectedPolyline* node, int count) {
  if (!c || !node) return 0;
  if (count <= 0 || node->count + count <= node->capacity) return 1;
  const int capacity = node->count + count + (count == 1 ? 8 : 0);
  const std::size_t old_bytes = sizeof(double) * static_cast<std::size_t>(node->capacity);
  const std::size_t new_bytes = sizeof(double) * static_cast<std::size_t>(capacity);
  auto* x = static_cast<double*>(grow_of(c)(node->x, old_bytes, new_bytes));
  if (!x) return 0;
  // The larger x block holds the old points; the capacity stays the old one
  // until both arrays have grown.
  node->x = x;
  auto* y = static_cast<double*>(grow_of(c)(node->y, old_bytes, new_bytes));
  if (!y) return 0;
  node->y = y;
  node->capacity = capacity;
  return 1;
}

int collector_add_points(int, void* collector, int count, const double* xy) {
  auto* c = static_cast<PolylineCollector*>(collector);
  if (!c || !c->head) return 0;
  if (count <= 0) return 1;
  CollectedPolyline* node = c->head;
  if (!collector_reserve(c, node, count)) return 0;
  for (int i = 0; i < count; ++i) {
    node->x[node->count + i] = xy[2 * i];
    node->y[node->count + i] = xy[2 * i + 1];
  }
  node->count += count;
  c->total_points += count;
  return 1;
}

int collector_end(int kind, void* collector) {
  auto* c = static_cast<PolylineCollector*>(collector);
  if (!c || !c->head || c->head->count <= 0) return 1;
  const double first[2] = {c->head->x[0], c->head->y[0]};
  collector_add_points(kind, collector, 1, first);
  return 1;
}

void collector_free(PolylineCollector* c) {
  if (!c) return;
  for (CollectedPolyline* n = c->head; n;) {
    CollectedPolyline* next = n->next;
    mm_free(n->x);
    mm_free(n->y);
    mm_free(n);
    n = next;
  }
  c->head = nullptr;
  c->total_points = 0;
  c->polylines = 0;
}
