#include "mesh/edge_fans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <utility>

#include "mesh/flat_hubs.h"
#include "mesh/mesh_context.h"
#include "mesh/kernel_values.h"
#include "mesh/tritri.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

int& edge_fan_min = g_mesh_kernel.edge_fan_min;

namespace {

bool g_across_shells = true;

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnit = 1e-5;    // |n|^2 within this of 1
constexpr double kAcross = 1e-3;  // |n . edge direction| at most this

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool eligible(const TopoTriangle* t) {
  return t->v[0] && t->v[1] && t->v[2] && t->v[0] != t->v[1] && t->v[1] != t->v[2] &&
         t->v[0] != t->v[2] && !toptri_bit(t, TRI_BIT_HOLLOWING);
}

// Whether t folds over any triangle: the fold test of t with itself passes
// unless t is degenerate or too thin (its normal is a unit one).
bool folds(const TopoTriangle* t) {
  return tripair_fold_overlap(t, t, 0, 0, error_min_size, nullptr) != 0;
}

struct FanEdgeUse {
  const MeshVertex* lo;
  const MeshVertex* hi;
  int32_t shell;
  uint32_t tri;
  uint8_t slot;
  bool across = false;  // one run of a fan across shells
};

struct FanMemberUse {
  uint32_t tri;
  uint8_t slot;
  double angle;
};

}  // namespace

void edge_fans_across_shells(bool on) { g_across_shells = on; }

void edge_fans_build(const LeafIndex& index, const FlatHubs& hubs, EdgeFans& out) {
  out = EdgeFans{};
  const int min = std::max(edge_fan_min, 3);
  // Normals across one edge with cosines over cmin may fold over each other
  // (the normals' parts along the edge and their lengths bounded as above).
  const double cmin = (plane_parallel_cos - kAcross * kAcross - 1e-9) / (1 + 2 * kUnit);
  if (!(cmin > 0.5)) return;
  // Triangles at two vertices used often enough, in the index's order.
  std::vector<TopoTriangle*> tris;
  std::unordered_set<const TopoTriangle*> seen;
  for (const LeafSlot& slot : index.entries) {
    TopoTriangle* t = index.records[slot.record].topo;
    if (!t || !eligible(t)) continue;
    int often = 0;
    for (const MeshVertex* v : t->v) often += v->refs >= min;
    if (often < 2 || hubs.find(t) || !seen.insert(t).second) continue;
    tris.push_back(t);
  }
  if (tris.size() < static_cast<std::size_t>(min)) return;
  const std::less<const MeshVertex*> before;
  // Triangles on the same three vertices stay out when there are too many;
  // the others take the number of their set (UINT32_MAX: alone).
  std::vector<uint32_t> set_of;
  {
    std::vector<std::pair<std::array<const MeshVertex*, 3>, uint32_t>> keys;
    keys.reserve(tris.size());
    for (uint32_t i = 0; i < tris.size(); ++i) {
      std::array<const MeshVertex*, 3> k = {tris[i]->v[0], tris[i]->v[1], tris[i]->v[2]};
      std::sort(k.begin(), k.end(), before);
      keys.emplace_back(k, i);
    }
    auto less_key = [&before](const auto& x, const auto& y) {
      for (int k = 0; k < 3; ++k)
        if (x.first[k] != y.first[k]) return before(x.first[k], y.first[k]);
      return x.second < y.second;
    };
    std::sort(keys.begin(), keys.end(), less_key);
    constexpr uint32_t kOut = UINT32_MAX - 1;
    std::vector<uint32_t> set(tris.size(), UINT32_MAX);
    uint32_t sets = 0;
    for (std::size_t k = 0; k < keys.size();) {
      std::size_t e = k + 1;
      while (e < keys.size() && keys[e].first == keys[k].first) ++e;
      if (e - k > 1) {
        const uint32_t id = e - k > kFanCopiesMax ? kOut : sets++;
        for (std::size_t j = k; j < e; ++j) set[keys[j].second] = id;
      }
      k = e;
    }
    std::size_t n = 0;
    for (uint32_t i = 0; i < tris.size(); ++i)
      if (set[i] != kOut) {
        tris[n] = tris[i];
        set_of.push_back(set[i]);
        ++n;
      }
    tris.resize(n);
  }
  std::vector<FanEdgeUse> uses;
  for (uint32_t i = 0; i < tris.size(); ++i) {
    const TopoTriangle* t = tris[i];
    for (int s = 0; s < 3; ++s) {
      const MeshVertex* p = t->v[s];
      const MeshVertex* q = t->v[(s + 1) % 3];
      if (p->refs < min || q->refs < min) continue;
      if (before(q, p)) std::swap(p, q);
      uses.push_back({p, q, t->shell, i, static_cast<uint8_t>(s), false});
    }
  }
  std::sort(uses.begin(), uses.end(), [&before](const FanEdgeUse& x, const FanEdgeUse& y) {
    if (x.lo != y.lo) return before(x.lo, y.lo);
    if (x.hi != y.hi) return before(x.hi, y.hi);
    if (x.shell != y.shell) return x.shell < y.shell;
    return x.tri < y.tri;
  });
  std::vector<std::vector<FanMemberUse>> fans;
  std::vector<bool> across;
  std::vector<FanMemberUse> ms;
  // The triangles of an edge's shells that each hold too few of them for a
  // fan of their own are one fan across those shells when they are enough
  // together, their uses after the others' and in triangle order.
  for (std::size_t s = 0; g_across_shells && s < uses.size();) {
    std::size_t e = s + 1;
    while (e < uses.size() && uses[e].lo == uses[s].lo && uses[e].hi == uses[s].hi) ++e;
    std::size_t few = 0;
    for (std::size_t r = s; r < e;) {
      std::size_t q = r + 1;
      while (q < e && uses[q].shell == uses[r].shell) ++q;
      if (q - r < static_cast<std::size_t>(min)) few += q - r;
      r = q;
    }
    if (few >= static_cast<std::size_t>(min)) {
      for (std::size_t r = s; r < e;) {
        std::size_t q = r + 1;
        while (q < e && uses[q].shell == uses[r].shell) ++q;
        if (q - r < static_cast<std::size_t>(min))
          for (std::size_t i = r; i < q; ++i) uses[i].across = true;
        r = q;
      }
      std::stable_sort(uses.begin() + std::ptrdiff_t(s), uses.begin() + std::ptrdiff_t(e),
                       [](const FanEdgeUse& x, const FanEdgeUse& y) {
                         if (x.across != y.across) return y.across;
                         return x.across && x.tri < y.tri;
                       });
    }
    s = e;
  }
  for (std::size_t s = 0; s < uses.size();) {
    std::size_t e = s + 1;
    while (e < uses.size() && uses[e].lo == uses[s].lo && uses[e].hi == uses[s].hi &&
           uses[e].across == uses[s].across && (uses[s].across || uses[e].shell == uses[s].shell))
      ++e;
    if (e - s >= static_cast<std::size_t>(min)) {
      // A basis across the edge.
      const float* p0 = vertex_point(uses[s].lo);
      const float* p1 = vertex_point(uses[s].hi);
      double u[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
      const double lu = std::sqrt(dot(u, u));
      if (lu > 0 && std::isfinite(lu)) {
        for (double& x : u) x /= lu;
        const int k = std::fabs(u[0]) <= std::fabs(u[1]) && std::fabs(u[0]) <= std::fabs(u[2]) ? 0
                      : std::fabs(u[1]) <= std::fabs(u[2])                                    ? 1
                                                                                               : 2;
        double axis[3] = {0, 0, 0};
        axis[k] = 1;
        double e1[3] = {u[1] * axis[2] - u[2] * axis[1], u[2] * axis[0] - u[0] * axis[2],
                        u[0] * axis[1] - u[1] * axis[0]};
        const double l1 = std::sqrt(dot(e1, e1));
        for (double& x : e1) x /= l1;
        const double e2[3] = {u[1] * e1[2] - u[2] * e1[1], u[2] * e1[0] - u[0] * e1[2],
                              u[0] * e1[1] - u[1] * e1[0]};
        ms.clear();
        for (std::size_t i = s; i < e; ++i) {
          const TopoTriangle* t = tris[uses[i].tri];
          FanMemberUse m{uses[i].tri, uses[i].slot, 0};
          if (folds(t)) {
            const double n[3] = {t->normal[0], t->normal[1], t->normal[2]};
            if (!(std::fabs(dot(n, n) - 1) <= kUnit) || !(std::fabs(dot(n, u)) <= kAcross))
              continue;
            double a = std::atan2(dot(n, e2), dot(n, e1));
            // The edge running the other way: folds over the opposite normals.
            if (t->v[m.slot] != uses[s].lo) a += kPi;
            a = std::fmod(a, 2 * kPi);
            if (a < 0) a += 2 * kPi;
            if (!(a < 2 * kPi)) a = 0;
            m.angle = a;
          }
          ms.push_back(m);
        }
        if (ms.size() >= static_cast<std::size_t>(min)) {
          fans.push_back(ms);
          across.push_back(uses[s].across);
        }
      }
    }
    s = e;
  }
  if (fans.empty()) return;
  out.window = std::acos(cmin) + 1e-9;
  out.fan.resize(fans.size());
  std::vector<std::pair<uint32_t, uint32_t>> in_set;  // (set, member) of members with copies
  for (std::size_t f = 0; f < fans.size(); ++f) {
    out.fan[f].size = static_cast<uint32_t>(fans[f].size());
    out.fan[f].across = across[f];
    for (const FanMemberUse& m : fans[f]) {
      TopoTriangle* t = tris[m.tri];
      auto [it, fresh] = out.index_of.emplace(t, static_cast<uint32_t>(out.member.size()));
      if (fresh) {
        out.member.emplace_back();
        out.member.back().t = t;
        out.member.back().folds = folds(t);
        if (set_of[m.tri] != UINT32_MAX) in_set.emplace_back(set_of[m.tri], it->second);
      }
      EdgeFanMember& x = out.member[it->second];
      x.fan[m.slot] = static_cast<uint32_t>(f + 1);
      x.angle[m.slot] = m.angle;
    }
  }
  for (uint32_t i = 0; i < out.member.size(); ++i) {
    EdgeFanMember& m = out.member[i];
    for (int s = 0; s < 3; ++s) {
      const uint32_t f = m.fan[s];
      if (f != 0 && (m.primary == 0 || out.fan[f - 1].size > out.fan[m.primary - 1].size ||
                     (out.fan[f - 1].size == out.fan[m.primary - 1].size && f < m.primary)))
        m.primary = f;
    }
  }
  // Each member's copies among the members.
  std::sort(in_set.begin(), in_set.end());
  for (std::size_t k = 0; k < in_set.size();) {
    std::size_t e = k + 1;
    while (e < in_set.size() && in_set[e].first == in_set[k].first) ++e;
    for (std::size_t i = k; e - k > 1 && i < e; ++i) {
      EdgeFanMember& m = out.member[in_set[i].second];
      m.first_copy = static_cast<uint32_t>(out.copies.size());
      for (std::size_t j = k; j < e; ++j)
        if (j != i) out.copies.push_back(in_set[j].second);
      m.copy_count = static_cast<uint32_t>(out.copies.size()) - m.first_copy;
    }
    k = e;
  }
  // Each fan's primary members by angle, and their marks.
  std::vector<std::vector<std::pair<double, uint32_t>>> sorted(out.fan.size());
  for (uint32_t i = 0; i < out.member.size(); ++i) {
    const EdgeFanMember& m = out.member[i];
    EdgeFan& f = out.fan[m.primary - 1];
    const int32_t mark = m.t->mark;
    f.marks.push_back(mark > 0 ? static_cast<uint32_t>(mark) : UINT32_MAX);
    if (!m.folds) continue;
    for (int s = 0; s < 3; ++s)
      if (m.fan[s] == m.primary) sorted[m.primary - 1].emplace_back(m.angle[s], i);
  }
  for (std::size_t f = 0; f < out.fan.size(); ++f) {
    std::sort(sorted[f].begin(), sorted[f].end());
    for (const auto& [a, i] : sorted[f]) {
      if (out.fan[f].across)
        out.fan[f].shell_places.emplace_back(out.member[i].t->shell,
                                             static_cast<uint32_t>(out.fan[f].by_angle.size()));
      out.fan[f].angle.push_back(a);
      out.fan[f].by_angle.push_back(i);
    }
    std::sort(out.fan[f].shell_places.begin(), out.fan[f].shell_places.end());
    std::sort(out.fan[f].marks.begin(), out.fan[f].marks.end());
  }
  // Each entry's key and each member's entry places.
  std::vector<uint32_t> keys(index.entries.size(), 0);
  std::vector<std::pair<uint32_t, uint32_t>> places;  // member, entry
  for (std::size_t k = 0; k < index.entries.size(); ++k) {
    auto it = out.index_of.find(leaf_entry(index, k).topo);
    if (it == out.index_of.end()) continue;
    keys[k] = out.member[it->second].primary;
    places.emplace_back(it->second, static_cast<uint32_t>(k));
  }
  std::sort(places.begin(), places.end());
  for (std::size_t k = 0; k < places.size();) {
    EdgeFanMember& m = out.member[places[k].first];
    m.first_entry = static_cast<uint32_t>(out.entry_places.size());
    const uint32_t x = places[k].first;
    for (; k < places.size() && places[k].first == x; ++k)
      out.entry_places.push_back(places[k].second);
    m.entry_count = static_cast<uint32_t>(out.entry_places.size()) - m.first_entry;
  }
  // Skip indexes of the fans holding a quarter of the entries or more.
  std::vector<std::size_t> fan_entries(out.fan.size() + 1, 0);
  for (const uint32_t k : keys) ++fan_entries[k];
  for (uint32_t f = 1; f <= out.fan.size(); ++f) {
    if (4 * fan_entries[f] < keys.size()) continue;
    EdgeFanSkip& sk = out.skips.emplace_back();
    sk.fan = f;
    sk.strip_first.reserve(index.strips.size() + 1);
    sk.slots.reserve(keys.size() - fan_entries[f]);
    sk.place.reserve(keys.size() - fan_entries[f]);
    for (const LeafStrip& st : index.strips) {
      sk.strip_first.push_back(static_cast<uint32_t>(sk.slots.size()));
      for (std::size_t k = st.first; k < st.first + st.count; ++k)
        if (keys[k] != f) {
          sk.slots.push_back(index.entries[k]);
          sk.place.push_back(static_cast<uint32_t>(k));
        }
    }
    sk.strip_first.push_back(static_cast<uint32_t>(sk.slots.size()));
    std::vector<bool> in(index.records.size(), false);
    for (const LeafSlot& s : sk.slots) in[s.record] = true;
    for (uint32_t r = 0; r < in.size(); ++r)
      if (in[r]) sk.records.push_back(r);
  }
  leaf_runs_build(index, std::move(keys), out.runs);
}

const EdgeFanSkip* edge_fan_skip_of(const EdgeFans& fans, const EdgeFanMember& m) {
  uint32_t f = 0;
  for (const uint32_t x : m.fan) {
    if (x == 0) continue;
    if (f != 0 && x != f) return nullptr;
    f = x;
  }
  for (const EdgeFanSkip& sk : fans.skips)
    if (sk.fan == f) return &sk;
  return nullptr;
}

bool edge_fan_kept(const EdgeFanMember& m, const TopoTriangle* b) {
  const TopoTriangle* a = m.t;
  if (b == a->nb[0] || b == a->nb[1] || b == a->nb[2]) return true;
  // Members have three distinct corners: the same set is the same corners.
  for (const MeshVertex* v : b->v)
    if (v != a->v[0] && v != a->v[1] && v != a->v[2]) return false;
  return true;
}

bool edge_fan_bulk(const EdgeFans& fans, const EdgeFanMember& m, const TopoTriangle* b) {
  if (b == m.t) return false;
  const EdgeFanMember* x = fans.find(b);
  if (!x || !edge_fan_passes(m, x->primary)) return false;
  return !edge_fan_kept(m, b);
}

void edge_fan_keep(const EdgeFans& fans, const EdgeFanMember& m, std::vector<uint32_t>& keep) {
  keep.clear();
  auto add = [&fans, &m, &keep](const EdgeFanMember* y) {
    if (!y || !edge_fan_passes(m, y->primary)) return;
    keep.insert(keep.end(), fans.entry_places.begin() + y->first_entry,
                fans.entry_places.begin() + y->first_entry + y->entry_count);
  };
  for (const TopoTriangle* nb : m.t->nb) add(nb ? fans.find(nb) : nullptr);
  for (uint32_t k = 0; k < m.copy_count; ++k) add(&fans.member[fans.copies[m.first_copy + k]]);
  std::sort(keep.begin(), keep.end());
  keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
}

int edge_fan_ranges(const EdgeFans& fans, const EdgeFan& f, double angle,
                    std::size_t (&range)[2][2]) {
  const double lo = angle - fans.window, hi = angle + fans.window;
  const auto& a = f.angle;
  auto first = [&a](double x) {
    return static_cast<std::size_t>(std::lower_bound(a.begin(), a.end(), x) - a.begin());
  };
  auto last = [&a](double x) {
    return static_cast<std::size_t>(std::upper_bound(a.begin(), a.end(), x) - a.begin());
  };
  int n = 0;
  if (lo < 0) {
    range[n][0] = first(lo + 2 * kPi);
    range[n++][1] = a.size();
    range[n][0] = 0;
    range[n++][1] = last(hi);
  } else if (hi >= 2 * kPi) {
    range[n][0] = first(lo);
    range[n++][1] = a.size();
    range[n][0] = 0;
    range[n++][1] = last(hi - 2 * kPi);
  } else {
    range[n][0] = first(lo);
    range[n++][1] = last(hi);
  }
  // Wrapped ranges that meet: one.
  if (n == 2 && range[1][1] >= range[0][0]) {
    range[0][0] = 0;
    range[0][1] = a.size();
    n = 1;
  }
  return n;
}
