// The order in which surfaces are handed out for triangulation.
//
// The matched segments of the loops make an adjacency graph of surfaces. The
// order hands the surfaces out breadth first, one connected group after the
// other, and calls a visit callback for every surface once it and all of its
// neighbours have been handed out (then its seam triangles can be built and
// its data released). Visits made due by a surface run at the next call, so
// the caller works on each surface before its visits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "triangulate/trimkernel/trim_types.h"

namespace trimk {

// Visit of a surface; 0 stops the walk.
using SurfaceVisitFn = int (*)(void* data, int32_t surface);

inline constexpr uint8_t kOrderQueued = 0x01;
inline constexpr uint8_t kOrderTaken = 0x02;
inline constexpr uint8_t kOrderVisited = 0x04;
inline constexpr uint8_t kOrderPresent = 0x08;  // the surface has live loops

struct SurfaceOrderNeighbour {
  int32_t surface = 0;
  int32_t shared = 0;  // matched segments between the two
};

struct SurfaceOrderNode {
  uint8_t flags = 0;
  std::vector<SurfaceOrderNeighbour> neighbours;
  int32_t taken_neighbours = 0;
  int32_t neighbour_count = 0;  // neighbours with a shared count above 0
};

struct SurfaceOrder {
  std::vector<int32_t> discovered;  // read first in, first out from `read`
  std::size_t read = 0;
  std::vector<int32_t> due;         // surfaces due for their visit
  std::vector<SurfaceOrderNode> nodes;  // surface id s at s - 1
  std::size_t scan = 0;             // no untaken present node below this index
  int32_t groups = 0;               // kept across starts
  SurfaceVisitFn visit = nullptr;
  void* visit_data = nullptr;
  TrimContext* context = nullptr;
};

// The adjacency of the context's live loops; null when memory runs out.
SurfaceOrder* surface_order_new(TrimContext* context);
// Starts a walk with the visit callback (may be null); 1, or 0 while a walk
// is under way (a queue is not empty).
int surface_order_start(SurfaceOrder* order, SurfaceVisitFn visit, void* data);
// Runs the pending visits and hands out the next surface id; *group (may be
// null) gets the new group number when the surface starts a connected group,
// else 0. 0 at the end of the walk; -1 when a visit answered 0 or memory ran
// out.
int32_t surface_order_next(SurfaceOrder* order, int32_t* group);
// Frees the order (null allowed); 1.
int surface_order_free(SurfaceOrder* order);

}  // namespace trimk
