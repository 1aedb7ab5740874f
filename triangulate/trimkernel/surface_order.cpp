#include "triangulate/trimkernel/surface_order.h"

#include <new>

#include "triangulate/trimkernel/trim_context.h"

namespace trimk {

namespace {

SurfaceOrderNode& node_of(SurfaceOrder& order, int32_t surface) {
  if (static_cast<std::size_t>(surface) > order.nodes.size()) order.nodes.resize(static_cast<std::size_t>(surface));
  return order.nodes[static_cast<std::size_t>(surface) - 1];
}

void add_neighbour(SurfaceOrderNode& node, int32_t surface) {
  for (SurfaceOrderNeighbour& n : node.neighbours)
    if (n.surface == surface) {
      ++n.shared;
      return;
    }
  node.neighbours.push_back({surface, 1});
}

void build(SurfaceOrder& order, TrimContext* context) {
  for (TrimLoop* loop = trim_first_loop(context); loop; loop = trim_next_loop(context, loop)) {
    if (loop->surface < 1) continue;
    node_of(order, loop->surface).flags |= kOrderPresent;
    const TrimVertexList& list = loop->list;
    for (int32_t k = 0; k < list.count; ++k) {
      const TrimVertex& v = list.entries[k];
      if ((v.flags & kVertexClosing) || !(v.flags & kVertexMatched) || !v.partner) continue;
      const int32_t other = trim_loop_surface_id(context, v.partner->loop);
      if (other < 1 || other == loop->surface) continue;
      node_of(order, other);  // grows the table before a is taken
      SurfaceOrderNode& a = node_of(order, loop->surface);
      SurfaceOrderNode& b = node_of(order, other);
      a.flags |= kOrderPresent;
      b.flags |= kOrderPresent;
      add_neighbour(a, other);
      add_neighbour(b, loop->surface);
    }
  }
  for (SurfaceOrderNode& n : order.nodes) {
    n.neighbour_count = 0;
    for (const SurfaceOrderNeighbour& e : n.neighbours)
      if (e.shared > 0) ++n.neighbour_count;
  }
}

// The next surface and its group number (0 from the queue), or 0.
int32_t take_next(SurfaceOrder& order, int32_t* group) {
  if (order.read < order.discovered.size()) {
    *group = 0;
    const int32_t id = order.discovered[order.read++];
    if (order.read == order.discovered.size()) {
      order.discovered.clear();
      order.read = 0;
    }
    return id;
  }
  for (; order.scan < order.nodes.size(); ++order.scan) {
    const uint8_t f = order.nodes[order.scan].flags;
    if ((f & kOrderPresent) && !(f & (kOrderQueued | kOrderTaken))) {
      *group = ++order.groups;
      return static_cast<int32_t>(order.scan + 1);
    }
  }
  return 0;
}

}  // namespace

SurfaceOrder* surface_order_new(TrimContext* context) {
  try {
    auto* order = new SurfaceOrder;
    order->context = context;
    try {
      build(*order, context);
    } catch (const std::bad_alloc&) {
      delete order;
      return nullptr;
    }
    return order;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int surface_order_start(SurfaceOrder* order, SurfaceVisitFn visit, void* data) {
  if (order->read < order->discovered.size() || !order->due.empty()) return 0;
  order->visit = visit;
  order->visit_data = data;
  order->discovered.clear();
  order->read = 0;
  order->scan = 0;
  for (SurfaceOrderNode& n : order->nodes) {
    n.flags &= static_cast<uint8_t>(~(kOrderQueued | kOrderTaken | kOrderVisited));
    n.taken_neighbours = 0;
  }
  return 1;
}

int32_t surface_order_next(SurfaceOrder* order, int32_t* group) {
  SurfaceOrder& o = *order;
  // Visits made due by the surface handed out last.
  for (std::size_t k = 0; k < o.due.size(); ++k) {
    SurfaceOrderNode& n = o.nodes[static_cast<std::size_t>(o.due[k]) - 1];
    if (n.flags & kOrderVisited) continue;
    n.flags |= kOrderVisited;
    if (o.visit && o.visit(o.visit_data, o.due[k]) == 0) {
      o.due.erase(o.due.begin(), o.due.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      return -1;
    }
  }
  o.due.clear();
  int32_t number = 0;
  const int32_t id = take_next(o, &number);
  if (group) *group = number;
  if (id == 0) return 0;
  try {
    SurfaceOrderNode& n = o.nodes[static_cast<std::size_t>(id) - 1];
    if (n.taken_neighbours == n.neighbour_count) o.due.push_back(id);
    n.flags = static_cast<uint8_t>((n.flags | kOrderTaken) & ~kOrderQueued);
    for (const SurfaceOrderNeighbour& e : n.neighbours) {
      SurfaceOrderNode& m = o.nodes[static_cast<std::size_t>(e.surface) - 1];
      ++m.taken_neighbours;
      if (m.flags & kOrderTaken) {
        if (m.taken_neighbours == m.neighbour_count) o.due.push_back(e.surface);
      } else if (!(m.flags & kOrderQueued)) {
        o.discovered.push_back(e.surface);
        m.flags |= kOrderQueued;
      }
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return id;
}

int surface_order_free(SurfaceOrder* order) {
  delete order;
  return 1;
}

}  // namespace trimk
