#include "mesh/flat_hubs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <utility>

#include "mesh/mesh_state.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

int& flat_hub_min = g_mesh_kernel.flat_hub_min;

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
  std::sort(ends.begin(), ends.end(), [&before](const auto& x, const auto& y) {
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
  std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) {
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
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out.size() <= cap;
}

}  // namespace

void flat_hubs_build(const LeafIndex& index, bool near, FlatHubs& out) {
  out = FlatHubs{};
  const int min = std::max(flat_hub_min, 3);
  // The triangles at vertices used often enough, in the index's order.
  std::vector<const TopoTriangle*> tris;
  std::unordered_map<const TopoTriangle*, uint32_t> seen;
  std::vector<Corner> corners;
  for (const LeafEntry& entry : index.entries) {
    const TopoTriangle* t = entry.topo;
    if (!t) continue;
    bool often = false;
    for (const MeshVertex* v : t->v) often = often || (v && v->refs >= min);
    if (!often || !eligible(t) || !seen.emplace(t, 0).second) continue;
    const auto i = static_cast<uint32_t>(tris.size());
    tris.push_back(t);
    for (int c = 0; c < 3; ++c)
      if (t->v[c]->refs >= min) corners.push_back({t->v[c], i, static_cast<uint8_t>(c)});
  }
  if (corners.empty()) return;
  const std::less<const MeshVertex*> before;
  std::sort(corners.begin(), corners.end(), [&before](const Corner& x, const Corner& y) {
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
      const int k = std::fabs(rn[0]) <= std::fabs(rn[1]) && std::fabs(rn[0]) <= std::fabs(rn[2]) ? 0
                    : std::fabs(rn[1]) <= std::fabs(rn[2])                                      ? 1
                                                                                                 : 2;
      double axis[3] = {0, 0, 0};
      axis[k] = 1;
      double e1[3] = {rn[1] * axis[2] - rn[2] * axis[1], rn[2] * axis[0] - rn[0] * axis[2],
                      rn[0] * axis[1] - rn[1] * axis[0]};
      const double l1 = std::sqrt(dot(e1, e1));
      for (double& x : e1) x /= l1;
      const double e2[3] = {rn[1] * e1[2] - rn[2] * e1[1], rn[2] * e1[0] - rn[0] * e1[2],
                            rn[0] * e1[1] - rn[1] * e1[0]};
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
  // Members and their corners' hubs.
  for (std::size_t h = 0; h < hub_members.size(); ++h)
    for (const HubMember& m : hub_members[h]) {
      const TopoTriangle* t = tris[m.rec];
      auto [it, fresh] = out.index_of.emplace(t, static_cast<uint32_t>(out.member.size()));
      if (fresh) out.member.emplace_back();
      out.member[it->second].hub[m.c] = static_cast<uint32_t>(h + 1);
    }
  // Near pairs; a hub with too many goes.
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // member numbers, both ways
  if (near) {
    std::unordered_map<const TopoTriangle*, uint32_t> local;
    std::vector<std::pair<uint32_t, uint32_t>> found;
    for (std::size_t h = 0; h < hub_members.size(); ++h) {
      const std::vector<HubMember>& ms = hub_members[h];
      local.clear();
      for (uint32_t i = 0; i < ms.size(); ++i) local.emplace(tris[ms[i].rec], i);
      if (!near_pairs(ms, tris, local, found)) {
        for (const HubMember& m : ms)
          out.member[out.index_of[tris[m.rec]]].hub[m.c] = 0;
        out.size[h] = 0;
        continue;
      }
      for (const auto& [x, y] : found) {
        const uint32_t a = out.index_of[tris[ms[x].rec]];
        const uint32_t b = out.index_of[tris[ms[y].rec]];
        pairs.emplace_back(a, b);
        pairs.emplace_back(b, a);
      }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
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
  for (std::size_t k = 0; k < pairs.size();) {
    FlatHubMember& m = out.member[pairs[k].first];
    m.first_near = static_cast<uint32_t>(out.near.size());
    const uint32_t x = pairs[k].first;
    for (; k < pairs.size() && pairs[k].first == x; ++k) out.near.push_back(pairs[k].second);
    m.near_count = static_cast<uint32_t>(out.near.size()) - m.first_near;
  }
  // Each entry's key and each member's entry places.
  std::vector<uint32_t> keys(index.entries.size(), 0);
  std::vector<std::pair<uint32_t, uint32_t>> places;  // member, entry
  for (std::size_t k = 0; k < index.entries.size(); ++k) {
    auto it = out.index_of.find(index.entries[k].topo);
    if (it == out.index_of.end()) continue;
    keys[k] = out.member[it->second].primary;
    places.emplace_back(it->second, static_cast<uint32_t>(k));
  }
  std::sort(places.begin(), places.end());
  for (std::size_t k = 0; k < places.size();) {
    FlatHubMember& m = out.member[places[k].first];
    m.first_entry = static_cast<uint32_t>(out.entry_places.size());
    const uint32_t x = places[k].first;
    for (; k < places.size() && places[k].first == x; ++k)
      out.entry_places.push_back(places[k].second);
    m.entry_count = static_cast<uint32_t>(out.entry_places.size()) - m.first_entry;
  }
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
