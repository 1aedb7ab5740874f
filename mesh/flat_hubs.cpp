#include "mesh/flat_hubs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include "mesh/kernel_values.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/vec3d.h"
#include "mesh/vecbox.h"

int& flat_hub_min = g_mesh_kernel.flat_hub_min;
int& flat_hub_search = g_mesh_kernel.flat_hub_search;
int& flat_hub_lean = g_mesh_kernel.flat_hub_lean;

namespace {

constexpr double kNormalSpread = 1e-7;      // per component, against the hub's first member
constexpr double kMaxMargin = 0.05;         // widest sector margin of a member (radians)
constexpr std::size_t kNearPerMember = 16;  // near pairs a hub may hold per member
constexpr double kPi = 3.14159265358979323846;

bool eligible(const TopoTriangle* t) {
  if (!t->v[0] || !t->v[1] || !t->v[2] || t->v[0] == t->v[1] || t->v[1] == t->v[2] ||
      t->v[0] == t->v[2])
    return false;
  if (toptri_bit(t, TRI_BIT_DEGENERATE) || toptri_bit(t, TRI_BIT_HOLLOWING)) return false;
  const float* n = t->normal;
  // A unit normal: the pair tests compare normals by their dot product.
  const double len2 = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
  return std::fabs(len2 - 1.0) <= 1e-5;
}

bool along(const float* n, const float* r) {
  bool same = true, opposite = true;
  for (int k = 0; k < 3; ++k) {
    if (!(std::fabs(double(n[k]) - r[k]) <= kNormalSpread)) same = false;
    if (!(std::fabs(double(n[k]) + r[k]) <= kNormalSpread)) opposite = false;
  }
  return same || opposite;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Angles about the hub's normal: [lo, lo + len], widened by margin on each side.
struct Sector {
  double lo = 0, len = 0, margin = 0;
};

// The sector of t's corner c in the plane of e1, e2. The margin covers the
// tolerances of the overlap tests (the point tolerance on unit edge vectors,
// on crossings near ends, rounding of the coordinates) at the distance of
// the nearest point those tests try (the other corners, the centroid, the
// opposite edge). False when that margin is too wide.
bool sector_of(const TopoTriangle* t, int c, const double* e1, const double* e2, Sector& s) {
  const float* v = vertex_point(t->v[c]);
  const float* p = vertex_point(t->v[(c + 1) % 3]);
  const float* q = vertex_point(t->v[(c + 2) % 3]);
  double u[3], w[3], e[3], m = 0;
  for (int k = 0; k < 3; ++k) {
    u[k] = double(p[k]) - v[k];
    w[k] = double(q[k]) - v[k];
    e[k] = w[k] - u[k];
    m = std::max({m, std::fabs(double(v[k])), std::fabs(double(p[k])), std::fabs(double(q[k]))});
  }
  const double lu = std::sqrt(dot(u, u)), lw = std::sqrt(dot(w, w));
  const double cv[3] = {(u[0] + w[0]) / 3, (u[1] + w[1]) / 3, (u[2] + w[2]) / 3};
  const double ee = dot(e, e);
  if (!(ee > 0)) return false;
  const double f = std::clamp(-dot(u, e) / ee, 0.0, 1.0);
  const double d[3] = {u[0] + f * e[0], u[1] + f * e[1], u[2] + f * e[2]};
  const double rho = std::min({lu, lw, std::sqrt(dot(cv, cv)), std::sqrt(dot(d, d))});
  if (!(rho > 0) || !std::isfinite(rho) || !std::isfinite(m)) return false;
  const double tol = point_tolerance;
  s.margin = 1e-5 + 4 * tol + (4 * tol + 16 * 1.2e-7 * m) / rho;
  if (!(s.margin <= kMaxMargin)) return false;
  const double u1 = dot(u, e1), u2 = dot(u, e2), w1 = dot(w, e1), w2 = dot(w, e2);
  // Both edges lie close to the plane.
  if (!(std::hypot(u1, u2) >= 0.5 * lu) || !(std::hypot(w1, w2) >= 0.5 * lw)) return false;
  const double au = std::atan2(u2, u1), aw = std::atan2(w2, w1);
  double span = aw - au;
  if (span > kPi) span -= 2 * kPi;
  if (span <= -kPi) span += 2 * kPi;
  s.lo = span >= 0 ? au : aw;
  s.len = std::fabs(span);
  return true;
}

struct Corner {
  const MeshVertex* v;
  uint32_t rec;
  uint8_t c;
};

struct HubMember {
  uint32_t rec;
  uint8_t c;
  Sector s;
};

// Pairs of local members (x < y) that a walk must still try; false when
// there are more than the hub may hold.
bool near_pairs(const std::vector<HubMember>& ms, const std::vector<const TopoTriangle*>& tris,
                const std::unordered_map<const TopoTriangle*, uint32_t>& local,
                std::vector<std::pair<uint32_t, uint32_t>>& out) {
  const std::size_t cap = kNearPerMember * ms.size();
  out.clear();
  auto add = [&out](uint32_t x, uint32_t y) {
    if (x != y) out.emplace_back(std::min(x, y), std::max(x, y));
  };
  // Edge neighbours: members sharing their other corner.
  std::vector<std::pair<const MeshVertex*, uint32_t>> ends;
  ends.reserve(2 * ms.size());
  for (uint32_t i = 0; i < ms.size(); ++i) {
    const TopoTriangle* t = tris[ms[i].rec];
    ends.emplace_back(t->v[(ms[i].c + 1) % 3], i);
    ends.emplace_back(t->v[(ms[i].c + 2) % 3], i);
  }
  const std::less<const MeshVertex*> before;
  // A total order: the same on all cores.
  tbb::parallel_sort(ends.begin(), ends.end(), [&before](const auto& x, const auto& y) {
    return x.first != y.first ? before(x.first, y.first) : x.second < y.second;
  });
  for (std::size_t s = 0; s < ends.size();) {
    std::size_t e = s + 1;
    while (e < ends.size() && ends[e].first == ends[s].first) ++e;
    for (std::size_t a = s; a < e; ++a)
      for (std::size_t b = a + 1; b < e; ++b) {
        add(ends[a].second, ends[b].second);
        if (out.size() > cap) return false;
      }
    s = e;
  }
  // Linked ones.
  for (uint32_t i = 0; i < ms.size(); ++i)
    for (const TopoTriangle* nb : tris[ms[i].rec]->nb) {
      if (!nb) continue;
      auto it = local.find(nb);
      if (it != local.end()) add(i, it->second);
    }
  // Sectors within their margins: a sweep over the circle unrolled twice.
  struct Span {
    double s, e;
    uint32_t m;
  };
  std::vector<Span> spans;
  spans.reserve(2 * ms.size());
  for (uint32_t i = 0; i < ms.size(); ++i) {
    const Sector& x = ms[i].s;
    double s = x.lo - x.margin;
    s -= 2 * kPi * std::floor(s / (2 * kPi));
    const double e = s + x.len + 2 * x.margin;
    spans.push_back({s, e, i});
    spans.push_back({s + 2 * kPi, e + 2 * kPi, i});
  }
  tbb::parallel_sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) {
    return x.s != y.s ? x.s < y.s : x.m < y.m;
  });
  std::vector<std::pair<double, uint32_t>> open;  // a min-heap on the end
  auto later_end = [](const auto& x, const auto& y) { return x.first > y.first; };
  for (const Span& sp : spans) {
    while (!open.empty() && open.front().first < sp.s) {
      std::pop_heap(open.begin(), open.end(), later_end);
      open.pop_back();
    }
    for (const auto& [e, m] : open) add(m, sp.m);
    if (out.size() > 2 * cap) return false;
    open.emplace_back(sp.e, sp.m);
    std::push_heap(open.begin(), open.end(), later_end);
  }
  tbb::parallel_sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out.size() <= cap;
}

// Whether every child's box lies in its parent's.
bool nested_boxes(const LeafIndex& index) {
  auto inside = [](const float* c, const float* p) {
    for (int k = 0; k < 3; ++k)
      if (!(c[k] >= p[k] && c[k + 3] <= p[k + 3])) return false;
    return true;
  };
  for (std::size_t i = 0; i < index.nodes.size(); ++i) {
    const FlatNode& n = index.nodes[i];
    if (n.leaf >= 0) continue;
    if (!inside(index.nodes[i + 1].box, n.box) ||
        !inside(index.nodes[static_cast<std::size_t>(n.right)].box, n.box))
      return false;
  }
  return true;
}

constexpr uint32_t kHubLeaf = 4;  // items of a leaf of the search tree

// A node of the search tree over items [first, first + count) and its subtree.
void build_tree(uint32_t first, uint32_t count, HubSearch& hs) {
  const auto at = hs.nodes.size();
  hs.nodes.emplace_back();
  {
    HubTreeNode& n = hs.nodes[at];
    std::fill(n.box, n.box + 3, BOX_EMPTY_MIN);
    std::fill(n.box + 3, n.box + 6, BOX_EMPTY_MAX);
    n.key = hs.item_key[first];
    for (uint32_t k = first; k < first + count; ++k) {
      const float* b = &hs.item_box[6 * std::size_t(k)];
      for (int d = 0; d < 3; ++d) {
        n.box[d] = std::min(n.box[d], b[d]);
        n.box[d + 3] = std::max(n.box[d + 3], b[d + 3]);
      }
      if (hs.item_key[k] != n.key) n.key = 0;
    }
    if (count <= kHubLeaf) {
      n.first = first;
      n.count = count;
      return;
    }
  }
  const uint32_t half = count / 2;
  build_tree(first, half, hs);
  hs.nodes[at].right = static_cast<int32_t>(hs.nodes.size());
  build_tree(first + half, count - half, hs);
}

// Hubs in space order: recursive halving on the axis of widest spread.
void order_hubs(const std::vector<const MeshVertex*>& vertex, std::vector<uint32_t>::iterator b,
                std::vector<uint32_t>::iterator e) {
  if (e - b < 2) return;
  float lo[3] = {BOX_EMPTY_MIN, BOX_EMPTY_MIN, BOX_EMPTY_MIN};
  float hi[3] = {BOX_EMPTY_MAX, BOX_EMPTY_MAX, BOX_EMPTY_MAX};
  for (auto it = b; it != e; ++it) {
    const float* p = vertex_point(vertex[*it]);
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (double(hi[k]) - lo[k] > double(hi[axis]) - lo[axis]) axis = k;
  const auto mid = b + (e - b) / 2;
  std::nth_element(b, mid, e, [&vertex, axis](uint32_t x, uint32_t y) {
    const float px = vertex_point(vertex[x])[axis], py = vertex_point(vertex[y])[axis];
    return px != py ? px < py : x < y;
  });
  order_hubs(vertex, b, mid);
  order_hubs(vertex, mid, e);
}

// A point's place on a Morton curve over 1024 cells a side of the box.
uint32_t morton(const float* c, const float* lo, const float* hi) {
  uint32_t code = 0;
  uint32_t q[3];
  for (int k = 0; k < 3; ++k) {
    const double w = double(hi[k]) - lo[k];
    const double f = w > 0 ? (double(c[k]) - lo[k]) / w : 0;
    q[k] = static_cast<uint32_t>(std::clamp(f, 0.0, 1.0) * 1023);
  }
  for (int bit = 9; bit >= 0; --bit)
    for (int k = 0; k < 3; ++k) code = (code << 1) | ((q[k] >> bit) & 1);
  return code;
}

// The member number of each entry (UINT32_MAX for none): through its
// record, or from a table by entry (flat_hub_lean 0).
struct Owners {
  const LeafIndex* index = nullptr;
  const std::vector<uint32_t>* of_record = nullptr;
  const std::vector<uint32_t>* of_entry = nullptr;
  std::size_t size() const { return index->entries.size(); }
  uint32_t operator[](std::size_t k) const {
    return of_entry ? (*of_entry)[k] : (*of_record)[index->entries[k].record];
  }
};

// Nodes build_tree makes over count items.
std::size_t tree_nodes(uint32_t count) {
  if (count <= kHubLeaf) return 1;
  return 1 + tree_nodes(count / 2) + tree_nodes(count - count / 2);
}

// An item over entry places [first, first + count) of out.entry_places.
void add_item(const LeafIndex& index, const FlatHubs& out, uint32_t first, uint32_t count,
              uint32_t key, HubSearch& hs) {
  float b[6] = {BOX_EMPTY_MIN, BOX_EMPTY_MIN, BOX_EMPTY_MIN,
                BOX_EMPTY_MAX, BOX_EMPTY_MAX, BOX_EMPTY_MAX};
  for (uint32_t k = first; k < first + count; ++k) {
    const float* eb = index.entries[out.entry_places[k]].box;
    for (int d = 0; d < 3; ++d) {
      b[d] = std::min(b[d], eb[d]);
      b[d + 3] = std::max(b[d + 3], eb[d + 3]);
    }
  }
  hs.item_first.push_back(first);
  hs.item_count.push_back(count);
  hs.item_key.push_back(key);
  hs.item_box.insert(hs.item_box.end(), b, b + 6);
}

// The search tree.
void build_search(const LeafIndex& index, const std::vector<uint32_t>& member_of,
                  const std::vector<std::vector<HubMember>>& hub_members,
                  const Owners& owner, FlatHubs& out) {
  HubSearch& hs = out.search;
  // The lean build passes no table by entry.
  const bool lean = owner.of_entry == nullptr;
  std::size_t plain_count = 0;  // records that are no hub's primary member
  if (lean) {
    // Items: the members of a hub with entries, then the plain records.
    std::size_t items = 0;
    for (const FlatHubMember& m : out.member) items += m.primary != 0 && m.entry_count > 0;
    for (uint32_t r = 0; r < index.records.size(); ++r) {
      const uint32_t x = (*owner.of_record)[r];
      plain_count += x == UINT32_MAX || out.member[x].primary == 0;
    }
    items += plain_count;
    hs.item_first.reserve(items);
    hs.item_count.reserve(items);
    hs.item_key.reserve(items);
    hs.item_box.reserve(6 * items);
  }
  // Members by their primary hub, hubs in space order, then by angle.
  std::vector<uint32_t> hub_order(out.vertex.size());
  for (uint32_t h = 0; h < hub_order.size(); ++h) hub_order[h] = h;
  order_hubs(out.vertex, hub_order.begin(), hub_order.end());
  std::vector<std::pair<double, uint32_t>> by_angle;
  for (uint32_t h : hub_order) {
    by_angle.clear();
    for (const HubMember& hm : hub_members[h]) {
      const uint32_t x = member_of[hm.rec];
      if (out.member[x].primary == h + 1) by_angle.emplace_back(hm.s.lo + 0.5 * hm.s.len, x);
    }
    tbb::parallel_sort(by_angle.begin(), by_angle.end());
    for (const auto& [angle, x] : by_angle) {
      const FlatHubMember& y = out.member[x];
      if (y.entry_count > 0) add_item(index, out, y.first_entry, y.entry_count, y.primary, hs);
    }
  }
  const auto hub_items = static_cast<uint32_t>(hs.item_first.size());
  // The other records, their entries after the members': records by
  // address, each with its places ascending.
  if (lean) {
    const std::vector<uint32_t>& of_record = *owner.of_record;
    std::vector<uint32_t> plain;  // record numbers
    plain.reserve(plain_count);
    for (uint32_t r = 0; r < index.records.size(); ++r)
      if (of_record[r] == UINT32_MAX || out.member[of_record[r]].primary == 0) plain.push_back(r);
    tbb::parallel_sort(plain.begin(), plain.end(), [&index](uint32_t x, uint32_t y) {
      return std::less<const TriRecord*>()(index.records[x].rec, index.records[y].rec);
    });
    // Each plain record's first place in entry_places, then its next one.
    std::vector<uint32_t> next(index.records.size(), UINT32_MAX);
    const auto base = static_cast<uint32_t>(out.entry_places.size());
    for (std::size_t k = 0; k < index.entries.size(); ++k) {
      const uint32_t r = index.entries[k].record;
      if (of_record[r] == UINT32_MAX || out.member[of_record[r]].primary == 0)
        next[r] = next[r] == UINT32_MAX ? 1 : next[r] + 1;
    }
    uint32_t at = base;
    std::vector<uint32_t> first(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      first[i] = at;
      const uint32_t c = next[plain[i]] == UINT32_MAX ? 0 : next[plain[i]];
      next[plain[i]] = at;
      at += c;
    }
    out.entry_places.resize(at);
    for (std::size_t k = 0; k < index.entries.size(); ++k) {
      const uint32_t r = index.entries[k].record;
      if (of_record[r] == UINT32_MAX || out.member[of_record[r]].primary == 0)
        out.entry_places[next[r]++] = static_cast<uint32_t>(k);
    }
    next = {};
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const uint32_t end = i + 1 < plain.size() ? first[i + 1] : at;
      if (end > first[i]) add_item(index, out, first[i], end - first[i], 0, hs);
    }
  } else {
    std::vector<std::pair<const TriRecord*, uint32_t>> plain;  // record, place
    for (std::size_t k = 0; k < owner.size(); ++k)
      if (owner[k] == UINT32_MAX || out.member[owner[k]].primary == 0)
        plain.emplace_back(leaf_entry(index, k).rec, static_cast<uint32_t>(k));
    tbb::parallel_sort(plain.begin(), plain.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? std::less<const TriRecord*>()(x.first, y.first)
                                : x.second < y.second;
    });
    out.entry_places.reserve(out.entry_places.size() + plain.size());
    for (std::size_t s = 0; s < plain.size();) {
      std::size_t e = s + 1;
      while (e < plain.size() && plain[e].first == plain[s].first) ++e;
      const auto first = static_cast<uint32_t>(out.entry_places.size());
      for (std::size_t k = s; k < e; ++k) out.entry_places.push_back(plain[k].second);
      add_item(index, out, first, static_cast<uint32_t>(e - s), 0, hs);
      s = e;
    }
  }
  // Those in space order by their boxes' centres.
  const auto items = static_cast<uint32_t>(hs.item_first.size());
  if (items > hub_items) {
    float lo[3] = {BOX_EMPTY_MIN, BOX_EMPTY_MIN, BOX_EMPTY_MIN};
    float hi[3] = {BOX_EMPTY_MAX, BOX_EMPTY_MAX, BOX_EMPTY_MAX};
    std::vector<float> centre(3 * std::size_t(items - hub_items));
    for (uint32_t i = hub_items; i < items; ++i)
      for (int d = 0; d < 3; ++d) {
        const float* b = &hs.item_box[6 * std::size_t(i)];
        const float c = float(0.5 * (double(b[d]) + b[d + 3]));
        centre[3 * std::size_t(i - hub_items) + d] = c;
        lo[d] = std::min(lo[d], c);
        hi[d] = std::max(hi[d], c);
      }
    std::vector<std::pair<uint32_t, uint32_t>> order;  // code, item
    order.reserve(items - hub_items);
    for (uint32_t i = hub_items; i < items; ++i)
      order.emplace_back(morton(&centre[3 * std::size_t(i - hub_items)], lo, hi), i);
    tbb::parallel_sort(order.begin(), order.end());
    if (lean) {
      centre = {};
      // Each array in the new order in turn.
      auto reorder = [&order, hub_items](auto& v, std::size_t width) {
        std::vector<std::remove_reference_t<decltype(v[0])>> t(width * order.size());
        for (std::size_t k = 0; k < order.size(); ++k)
          std::copy_n(&v[width * order[k].second], width, &t[width * k]);
        std::copy(t.begin(), t.end(), v.begin() + std::ptrdiff_t(width * hub_items));
      };
      reorder(hs.item_first, 1);
      reorder(hs.item_count, 1);
      reorder(hs.item_box, 6);
    } else {
      std::vector<uint32_t> first(order.size()), count(order.size());
      std::vector<float> b(6 * order.size());
      for (std::size_t k = 0; k < order.size(); ++k) {
        const uint32_t i = order[k].second;
        first[k] = hs.item_first[i];
        count[k] = hs.item_count[i];
        std::copy_n(&hs.item_box[6 * std::size_t(i)], 6, &b[6 * k]);
      }
      std::copy(first.begin(), first.end(), hs.item_first.begin() + hub_items);
      std::copy(count.begin(), count.end(), hs.item_count.begin() + hub_items);
      std::copy(b.begin(), b.end(), hs.item_box.begin() + 6 * std::size_t(hub_items));
    }
  }
  // Whether a query may stop at an item's first entry in reach.
  hs.one_record_items = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, hs.item_first.size(), 1024), true,
      [&](const tbb::blocked_range<std::size_t>& r, bool one) {
        for (std::size_t i = r.begin(); one && i != r.end(); ++i) {
          const uint32_t* p = out.entry_places.data() + hs.item_first[i];
          const uint32_t record = index.entries[p[0]].record;
          for (uint32_t k = 1; one && k < hs.item_count[i]; ++k)
            one = index.entries[p[k]].record == record;
        }
        return one;
      },
      [](bool x, bool y) { return x && y; });
  // Each leaf's node and first entry.
  hs.leaf_first.resize(index.spans.size());
  for (std::size_t l = 0; l < index.spans.size(); ++l)
    hs.leaf_first[l] = static_cast<uint32_t>(index.spans[l].first_entry);
  hs.leaf_node.assign(index.spans.size(), 0);
  for (std::size_t i = 0; i < index.nodes.size(); ++i)
    if (index.nodes[i].leaf >= 0)
      hs.leaf_node[static_cast<std::size_t>(index.nodes[i].leaf)] = static_cast<uint32_t>(i);
  // A root over the members' tree and the others' tree.
  if (lean)
    hs.nodes.reserve(hub_items > 0 && items > hub_items
                         ? 1 + tree_nodes(hub_items) + tree_nodes(items - hub_items)
                         : tree_nodes(items));
  if (hub_items > 0 && items > hub_items) {
    hs.nodes.emplace_back();
    build_tree(0, hub_items, hs);
    hs.nodes[0].right = static_cast<int32_t>(hs.nodes.size());
    build_tree(hub_items, items - hub_items, hs);
    HubTreeNode& root = hs.nodes[0];
    const HubTreeNode& l = hs.nodes[1];
    const HubTreeNode& r = hs.nodes[static_cast<std::size_t>(root.right)];
    for (int d = 0; d < 3; ++d) {
      root.box[d] = std::min(l.box[d], r.box[d]);
      root.box[d + 3] = std::max(l.box[d + 3], r.box[d + 3]);
    }
    root.key = 0;
  } else if (items > 0) {
    build_tree(0, items, hs);
  }
  hs.ready = true;
}

}  // namespace

void flat_hubs_build(const LeafIndex& index, bool near, FlatHubs& out, int32_t most_refs) {
  out = FlatHubs{};
  const int min = std::max(flat_hub_min, 3);
  if (most_refs < min) return;  // no candidate
  // The triangles at vertices used often enough, in the index's order.
  std::vector<const TopoTriangle*> tris;
  std::unordered_map<const TopoTriangle*, uint32_t> seen;
  std::vector<Corner> corners;
  // A record met before was taken or passed over then.
  std::vector<uint8_t> met(index.records.size(), 0);
  const std::vector<uint8_t> candidate = leaf_index_record_flags(index, [min](const TopoTriangle* t) {
    bool often = false;
    for (const MeshVertex* v : t->v) often = often || (v && v->refs >= min);
    return often && eligible(t);
  });
  // Without a candidate there are no corners (most models): the entries
  // are not read.
  if (std::find(candidate.begin(), candidate.end(), uint8_t{1}) == candidate.end()) return;
  for (const LeafSlot& slot : index.entries) {
    if (!candidate[slot.record] || met[slot.record]) continue;
    met[slot.record] = 1;
    const TopoTriangle* t = index.records[slot.record].topo;
    if (!seen.emplace(t, 0).second) continue;
    const auto i = static_cast<uint32_t>(tris.size());
    tris.push_back(t);
    for (int c = 0; c < 3; ++c)
      if (t->v[c]->refs >= min) corners.push_back({t->v[c], i, static_cast<uint8_t>(c)});
  }
  if (corners.empty()) return;
  const std::less<const MeshVertex*> before;
  tbb::parallel_sort(corners.begin(), corners.end(), [&before](const Corner& x, const Corner& y) {
    return x.v != y.v ? before(x.v, y.v) : x.rec < y.rec;
  });
  std::vector<std::vector<HubMember>> hub_members;
  for (std::size_t s = 0; s < corners.size();) {
    std::size_t e = s + 1;
    while (e < corners.size() && corners[e].v == corners[s].v) ++e;
    if (e - s >= static_cast<std::size_t>(min)) {
      const float* r = tris[corners[s].rec]->normal;
      double rn[3] = {r[0], r[1], r[2]};
      const double len = std::sqrt(dot(rn, rn));
      for (double& x : rn) x /= len;
      // A basis of the plane across the normal.
      double e1[3], e2[3];
      v3d::across_basis(rn, e1, e2);
      std::vector<HubMember> ms;
      for (std::size_t i = s; i < e; ++i) {
        const TopoTriangle* t = tris[corners[i].rec];
        HubMember m{corners[i].rec, corners[i].c, {}};
        if (along(t->normal, r) && sector_of(t, m.c, e1, e2, m.s)) ms.push_back(m);
      }
      if (ms.size() >= static_cast<std::size_t>(min)) {
        out.vertex.push_back(corners[s].v);
        out.size.push_back(static_cast<uint32_t>(ms.size()));
        hub_members.push_back(std::move(ms));
      }
    }
    s = e;
  }
  if (out.vertex.empty()) return;
  // Members and their corners' hubs; each member's number by its place in
  // tris too (tris holds each triangle once).
  std::vector<uint32_t> member_of(tris.size(), UINT32_MAX);
  for (std::size_t h = 0; h < hub_members.size(); ++h)
    for (const HubMember& m : hub_members[h]) {
      const TopoTriangle* t = tris[m.rec];
      auto [it, fresh] = out.index_of.emplace(t, static_cast<uint32_t>(out.member.size()));
      if (fresh) out.member.emplace_back();
      out.member[it->second].hub[m.c] = static_cast<uint32_t>(h + 1);
      member_of[m.rec] = it->second;
    }
  // Near pairs; a hub with too many goes.
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // member numbers, each pair once
  if (near) {
    // Each hub's pairs on its own core, then taken in hub order.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> found(hub_members.size());
    std::vector<uint8_t> held(hub_members.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, hub_members.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        std::unordered_map<const TopoTriangle*, uint32_t> local;
                        for (std::size_t h = r.begin(); h != r.end(); ++h) {
                          const std::vector<HubMember>& ms = hub_members[h];
                          local.clear();
                          for (uint32_t i = 0; i < ms.size(); ++i) local.emplace(tris[ms[i].rec], i);
                          held[h] = near_pairs(ms, tris, local, found[h]);
                          if (!held[h]) found[h] = {};
                          else found[h].shrink_to_fit();
                        }
                      });
    std::size_t total = 0;
    for (const auto& f : found) total += f.size();
    pairs.reserve(total);
    for (std::size_t h = 0; h < hub_members.size(); ++h) {
      const std::vector<HubMember>& ms = hub_members[h];
      if (!held[h]) {
        for (const HubMember& m : ms) out.member[member_of[m.rec]].hub[m.c] = 0;
        out.size[h] = 0;
        continue;
      }
      for (const auto& [x, y] : found[h])
        pairs.emplace_back(member_of[ms[x].rec], member_of[ms[y].rec]);
      found[h] = {};
    }
  }
  bool any = false;
  for (FlatHubMember& m : out.member) {
    for (uint32_t h : m.hub)
      if (h != 0 && (m.primary == 0 || out.size[h - 1] > out.size[m.primary - 1] ||
                     (out.size[h - 1] == out.size[m.primary - 1] && h < m.primary)))
        m.primary = h;
    any = any || m.primary != 0;
  }
  if (!any) {
    out = FlatHubs{};
    return;
  }
  // Each member's near partners, ascending, once.
  for (const auto& [a, b] : pairs) {
    ++out.member[a].near_count;
    ++out.member[b].near_count;
  }
  std::size_t near_total = 0;
  for (FlatHubMember& m : out.member) {
    m.first_near = static_cast<uint32_t>(near_total);
    near_total += m.near_count;
    m.near_count = 0;
  }
  out.near.resize(near_total);
  for (const auto& [a, b] : pairs) {
    out.near[out.member[a].first_near + out.member[a].near_count++] = b;
    out.near[out.member[b].first_near + out.member[b].near_count++] = a;
  }
  pairs = {};
  // Each member's list sorted and its repeats dropped on all cores, then
  // the lists closed up in order.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, out.member.size(), 1024),
                    [&out](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k) {
                        FlatHubMember& m = out.member[k];
                        auto from = out.near.begin() + m.first_near;
                        auto to = from + m.near_count;
                        std::sort(from, to);
                        m.near_count = static_cast<uint32_t>(std::unique(from, to) - from);
                      }
                    });
  std::size_t kept = 0;
  for (FlatHubMember& m : out.member) {
    auto from = out.near.begin() + m.first_near;
    auto to = from + m.near_count;
    const auto first = static_cast<uint32_t>(kept);
    kept = static_cast<std::size_t>(std::copy(from, to, out.near.begin() + std::ptrdiff_t(kept)) -
                                    out.near.begin());
    m.first_near = first;
    m.near_count = static_cast<uint32_t>(kept) - first;
  }
  out.near.resize(kept);
  out.near.shrink_to_fit();
  // Each entry's member and each member's entry places.
  std::vector<uint32_t> of_record(index.records.size(), UINT32_MAX);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, index.records.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k) {
                        auto it = out.index_of.find(index.records[k].topo);
                        if (it != out.index_of.end()) of_record[k] = it->second;
                      }
                    });
  // The hook read once: the owners below carry the choice on.
  const bool lean = flat_hub_lean != 0;
  std::vector<uint32_t> of_entry;  // the old way: a table by entry
  if (!lean) {
    of_entry.assign(index.entries.size(), UINT32_MAX);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, index.entries.size(), 4096),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t k = r.begin(); k != r.end(); ++k)
                          of_entry[k] = of_record[index.entries[k].record];
                      });
    of_record = {};
  }
  const Owners owner{&index, &of_record, lean ? nullptr : &of_entry};
  const bool search =
      flat_hub_search && index.entries.size() < UINT32_MAX && nested_boxes(index);
  // Places by member (a count sort keeps them ascending).
  std::size_t total = 0, plain = 0;
  for (std::size_t k = 0; k < owner.size(); ++k) {
    const uint32_t x = owner[k];
    if (x != UINT32_MAX) ++out.member[x].entry_count;
    if (x == UINT32_MAX || out.member[x].primary == 0) ++plain;
  }
  for (FlatHubMember& m : out.member) {
    m.first_entry = static_cast<uint32_t>(total);
    total += m.entry_count;
    m.entry_count = 0;
  }
  // Room for the search's plain places too.
  if (lean && search) out.entry_places.reserve(total + plain);
  out.entry_places.resize(total);
  for (std::size_t k = 0; k < owner.size(); ++k)
    if (const uint32_t x = owner[k]; x != UINT32_MAX) {
      FlatHubMember& m = out.member[x];
      out.entry_places[m.first_entry + m.entry_count++] = static_cast<uint32_t>(k);
    }
  if (search) {
    build_search(index, member_of, hub_members, owner, out);
    return;
  }
  // Keys: the entries' primary hubs.
  std::vector<uint32_t> keys(owner.size());
  for (std::size_t k = 0; k < owner.size(); ++k) {
    const uint32_t x = owner[k];
    keys[k] = x == UINT32_MAX ? 0 : out.member[x].primary;
  }
  of_entry = {};
  leaf_runs_build(index, std::move(keys), out.runs);
}

void flat_hub_keep(const FlatHubs& hubs, const FlatHubMember& m, std::vector<uint32_t>& keep) {
  keep.clear();
  for (uint32_t k = 0; k < m.near_count; ++k) {
    const FlatHubMember& y = hubs.member[hubs.near[m.first_near + k]];
    keep.insert(keep.end(), hubs.entry_places.begin() + y.first_entry,
                hubs.entry_places.begin() + y.first_entry + y.entry_count);
  }
  std::sort(keep.begin(), keep.end());
}
