#include "mesh/edge_fans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <utility>
#include <cfloat>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "mesh/flat_hubs.h"
#include "mesh/mesh_context.h"
#include "mesh/vec3d.h"
#include "mesh/kernel_values.h"
#include "mesh/tritri.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

int& edge_fan_min = g_mesh_kernel.edge_fan_min;

namespace {

bool g_across_shells = true;

constexpr double kPi = 3.14159265358979323846;
// Most members a windowed triangle may fold with (their pairs are walked).
constexpr std::size_t kFoldMembersMax = 4096;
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

// Coordinates about a fan's edge: along it from its first vertex (z), and
// across it (x, y).
struct EdgeFrame {
  double p0[3], u[3], e1[3], e2[3];
  double length = 0;
  bool make(const float* a, const float* b) {
    for (int k = 0; k < 3; ++k) {
      p0[k] = a[k];
      u[k] = double(b[k]) - a[k];
    }
    length = std::sqrt(dot(u, u));
    if (!(length > 0) || !std::isfinite(length)) return false;
    for (double& x : u) x /= length;
    v3d::across_basis(u, e1, e2);
    return true;
  }
  // x, y across the edge and z along it.
  void at(const float* p, double out[3]) const {
    const double d[3] = {double(p[0]) - p0[0], double(p[1]) - p0[1], double(p[2]) - p0[2]};
    out[0] = dot(d, e1);
    out[1] = dot(d, e2);
    out[2] = dot(d, u);
  }
};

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

void edge_fans_build(const LeafIndex& index, const FlatHubs& hubs, EdgeFans& out,
                     int32_t most_refs) {
  out = EdgeFans{};
  const int min = std::max(edge_fan_min, 3);
  if (most_refs < min) return;  // no candidate
  // Normals across one edge with cosines over cmin may fold over each other
  // (the normals' parts along the edge and their lengths bounded as above).
  const double cmin = (plane_parallel_cos - kAcross * kAcross - 1e-9) / (1 + 2 * kUnit);
  if (!(cmin > 0.5)) return;
  // Triangles at two vertices used often enough, in the index's order.
  std::vector<TopoTriangle*> tris;
  std::unordered_set<const TopoTriangle*> seen;
  const std::vector<uint8_t> candidate =
      leaf_index_record_flags(index, [min, &hubs](const TopoTriangle* t) {
        if (!eligible(t)) return false;
        int often = 0;
        for (const MeshVertex* v : t->v) often += v->refs >= min;
        return often >= 2 && !hubs.find(t);
      });
  // Fewer candidate records than a fan takes make fewer triangles (most
  // models): the entries are not read.
  if (static_cast<std::size_t>(std::count(candidate.begin(), candidate.end(), uint8_t{1})) <
      static_cast<std::size_t>(min))
    return;
  for (const LeafSlot& slot : index.entries) {
    if (!candidate[slot.record]) continue;
    TopoTriangle* t = index.records[slot.record].topo;
    if (!seen.insert(t).second) continue;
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
      EdgeFrame fr;
      if (fr.make(vertex_point(uses[s].lo), vertex_point(uses[s].hi))) {
        const double* u = fr.u;
        const double* e1 = fr.e1;
        const double* e2 = fr.e2;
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
  edge_fans_index(index, out);
}

void edge_fans_index(const LeafIndex& index, EdgeFans& out) {
  out.entry_places.clear();
  out.window_places.clear();
  out.skips.clear();
  const auto nf = static_cast<uint32_t>(out.fan.size());
  // Each entry's key and each member's and windowed triangle's entry places.
  std::vector<uint32_t> keys(index.entries.size(), 0);
  std::vector<std::pair<uint32_t, uint32_t>> places;   // member, entry
  std::vector<std::pair<uint32_t, uint32_t>> wplaces;  // window, entry
  for (std::size_t k = 0; k < index.entries.size(); ++k) {
    const TopoTriangle* t = leaf_entry(index, k).topo;
    auto it = out.index_of.find(t);
    if (it != out.index_of.end()) {
      keys[k] = out.member[it->second].primary;
      places.emplace_back(it->second, static_cast<uint32_t>(k));
      continue;
    }
    if (out.window_of.empty()) continue;
    auto w = out.window_of.find(t);
    if (w == out.window_of.end()) continue;
    keys[k] = edge_fan_window_key(out, out.windows[w->second]);
    wplaces.emplace_back(w->second, static_cast<uint32_t>(k));
  }
  auto spread = [](std::vector<std::pair<uint32_t, uint32_t>>& pl, std::vector<uint32_t>& to,
                   auto&& first, auto&& count) {
    std::sort(pl.begin(), pl.end());
    for (std::size_t k = 0; k < pl.size();) {
      const uint32_t x = pl[k].first;
      first(x) = static_cast<uint32_t>(to.size());
      for (; k < pl.size() && pl[k].first == x; ++k) to.push_back(pl[k].second);
      count(x) = static_cast<uint32_t>(to.size()) - first(x);
    }
  };
  spread(places, out.entry_places, [&out](uint32_t x) -> uint32_t& { return out.member[x].first_entry; },
         [&out](uint32_t x) -> uint32_t& { return out.member[x].entry_count; });
  spread(wplaces, out.window_places,
         [&out](uint32_t x) -> uint32_t& { return out.windows[x].first_entry; },
         [&out](uint32_t x) -> uint32_t& { return out.windows[x].entry_count; });
  // Skip indexes of the fans holding a quarter of the entries or more,
  // without their windowed triangles either.
  std::vector<std::size_t> fan_entries(2 * std::size_t{nf} + 1, 0);
  for (const uint32_t k : keys) ++fan_entries[k];
  for (uint32_t f = 1; f <= nf; ++f) {
    if (4 * fan_entries[f] < keys.size()) continue;
    EdgeFanSkip& sk = out.skips.emplace_back();
    sk.fan = f;
    sk.strip_first.reserve(index.strips.size() + 1);
    auto passed = [nf, f](uint32_t key) { return key == f || key == nf + f; };
    const std::size_t others = keys.size() - fan_entries[f] - fan_entries[nf + f];
    sk.slots.reserve(others);
    sk.place.reserve(others);
    for (const LeafStrip& st : index.strips) {
      sk.strip_first.push_back(static_cast<uint32_t>(sk.slots.size()));
      for (std::size_t k = st.first; k < st.first + st.count; ++k)
        if (!passed(keys[k])) {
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

void edge_fan_kept_entries(const EdgeFans& fans, const uint32_t* ids, std::size_t count,
                           std::vector<uint32_t>& out) {
  out.clear();
  for (std::size_t k = 0; k < count; ++k) {
    const uint32_t id = ids[k];
    const bool member = (id & kFanKeepMember) != 0;
    const uint32_t x = id & ~kFanKeepMember;
    const std::vector<uint32_t>& places = member ? fans.entry_places : fans.window_places;
    const uint32_t first = member ? fans.member[x].first_entry : fans.windows[x].first_entry;
    const uint32_t n = member ? fans.member[x].entry_count : fans.windows[x].entry_count;
    out.insert(out.end(), places.begin() + first, places.begin() + first + n);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool fan_window_holds(double lo, double width, double angle) {
  double d = std::fmod(angle - lo, 2 * kPi);
  if (d < 0) d += 2 * kPi;
  return d <= width;
}

namespace {

// Distance from the origin to the segment a-b of the plane.
double segment_reach(const double* a, const double* b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? -(a[0] * dx + a[1] * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(a[0] + t * dx, a[1] + t * dy);
}

// Distance from the origin to the triangle p of the plane (0 inside).
double triangle_reach(const double (*p)[3]) {
  double side[3];
  for (int k = 0; k < 3; ++k) {
    const double* a = p[k];
    const double* b = p[(k + 1) % 3];
    side[k] = a[0] * b[1] - a[1] * b[0];
  }
  if ((side[0] >= 0 && side[1] >= 0 && side[2] >= 0) ||
      (side[0] <= 0 && side[1] <= 0 && side[2] <= 0))
    return 0;
  return std::min({segment_reach(p[0], p[1]), segment_reach(p[1], p[2]),
                   segment_reach(p[2], p[0])});
}

double angle_of(double x, double y) {
  double a = std::atan2(y, x);
  if (a < 0) a += 2 * kPi;
  if (!(a < 2 * kPi)) a = 0;
  return a;
}

}  // namespace

bool fan_windows_view(const LeafIndex& index, const FlatHubs& hubs, const EdgeFans& fans,
                      uint32_t f, double margin, FanView& out) {
  out = FanView{};
  // The fan's members, each in this fan alone and listed.
  std::vector<uint32_t> ms;
  for (uint32_t i = 0; i < fans.member.size(); ++i) {
    const EdgeFanMember& m = fans.member[i];
    bool in = false, other = false;
    for (const uint32_t x : m.fan) {
      in = in || x == f;
      other = other || (x != 0 && x != f);
    }
    if (!in) continue;
    if (other || m.t->mark <= 0) return false;
    ms.push_back(i);
  }
  if (ms.empty()) return false;
  {
    const EdgeFanMember& m = fans.member[ms[0]];
    for (int s = 0; s < 3; ++s)
      if (m.fan[s] == f) {
        out.hinge[0] = m.t->v[s];
        out.hinge[1] = m.t->v[(s + 1) % 3];
      }
  }
  EdgeFrame fr;
  if (!fr.make(vertex_point(out.hinge[0]), vertex_point(out.hinge[1]))) return false;
  // Each member's angle; the steepest ratio of a member's far corner's
  // offset along the edge to its distance from it; the members' largest
  // normal part along the edge; the fan's box and coordinates' size.
  double steep = 0, along = 0, skew = 0, size = 0;
  float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  std::vector<std::pair<double, uint32_t>> by_angle;
  by_angle.reserve(ms.size());
  for (const uint32_t i : ms) {
    const TopoTriangle* t = fans.member[i].t;
    const MeshVertex* tip = nullptr;
    for (const MeshVertex* v : t->v)
      if (v != out.hinge[0] && v != out.hinge[1]) tip = v;
    if (!tip) return false;
    double c[3];
    fr.at(vertex_point(tip), c);
    const double r = std::hypot(c[0], c[1]);
    if (!(r > 0)) return false;
    steep = std::max(steep, std::max(std::fabs(c[2]), std::fabs(c[2] - fr.length)) / r);
    if (!toptri_bit(t, TRI_BIT_DEGENERATE)) {
      const double n[3] = {t->normal[0], t->normal[1], t->normal[2]};
      along = std::max(along, std::fabs(dot(n, fr.u)) / std::max(1.0, std::sqrt(dot(n, n))));
      // How far its normal's turn about the edge strays from a quarter turn
      // past its far corner's (mod half a turn).
      double off = std::atan2(dot(n, fr.e2), dot(n, fr.e1)) - std::atan2(c[1], c[0]) - kPi / 2;
      off = std::remainder(off, kPi);
      skew = std::max(skew, std::isfinite(off) ? std::fabs(off) : kPi);
    }
    for (const MeshVertex* v : t->v) {
      const float* p = vertex_point(v);
      for (int k = 0; k < 3; ++k) {
        box[k] = std::min(box[k], p[k]);
        box[k + 3] = std::max(box[k + 3], p[k]);
        size = std::max(size, std::fabs(double(p[k])));
      }
    }
    by_angle.emplace_back(angle_of(c[0], c[1]), i);
  }
  std::sort(by_angle.begin(), by_angle.end());
  for (const auto& [a, i] : by_angle) {
    out.angle.push_back(a);
    out.members.push_back(i);
  }
  if (!std::isfinite(steep)) return false;
  const double reach = std::max(margin, 64e-6 * (1 + size));
  if (!(fr.length > 4 * reach)) return false;
  // A triangle's normal this far from across the edge is never near
  // parallel to a member's.
  const double sin_max = (plane_parallel_cos - 1e-6 - 1.0001 * along) / 1.0001;
  if (!(sin_max > 0)) return false;
  const double tilt_min = std::sqrt(std::max(0.0, 1 - sin_max * sin_max));
  // The candidates, by record.
  std::vector<FanWindowCandidate> found(index.records.size(), FanWindowCandidate{nullptr, 0, 0});
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, index.records.size(), 2048),
                    [&](const tbb::blocked_range<std::size_t>& rr) {
    for (std::size_t r = rr.begin(); r != rr.end(); ++r) {
      TopoTriangle* b = index.records[r].topo;
      if (!b || b->mark <= 0) continue;
      if (!eligible(b) || toptri_bit(b, TRI_BIT_DEGENERATE) || fans.find(b) || hubs.find(b))
        continue;
      if (!box_overlaps_inline(b->rec->box, box, 3)) continue;
      const double n[3] = {b->normal[0], b->normal[1], b->normal[2]};
      const double nl = std::sqrt(dot(n, n));
      if (!(nl > 0)) continue;
      double fold_lo = 0, fold_width = 0;
      if (!(std::fabs(dot(n, fr.u)) / nl * 0.9999 >= tilt_min)) {
        // Only members whose normals turn about the edge near b's can fold
        // onto it: within acos(least) of it, plus the members' skew.
        const double across = std::hypot(dot(n, fr.e1), dot(n, fr.e2)) / nl;
        const double least = (plane_parallel_cos - 1e-6 -
                              1.0001 * (std::fabs(dot(n, fr.u)) / nl) * along) /
                             (1.0001 * across);
        if (!(least > 0) || !(skew < 0.1)) continue;
        const double half = std::acos(std::min(1.0, least)) + skew + 1e-9;
        if (!(half < kPi / 8)) continue;
        // Members' angles are a quarter turn from their normals' turn.
        const double turn = std::atan2(dot(n, fr.e2), dot(n, fr.e1)) - kPi / 2;
        fold_lo = std::fmod(turn - half, 2 * kPi);
        if (fold_lo < 0) fold_lo += 2 * kPi;
        fold_width = 2 * half;
        std::size_t range[2][2], folding = 0;
        for (int k = 0; k < 2; ++k) {
          const int m = angle_ranges(out.angle, fold_lo + k * kPi, fold_lo + k * kPi + fold_width, range);
          for (int j = 0; j < m; ++j) folding += range[j][1] - range[j][0];
        }
        if (folding > kFoldMembersMax) continue;
      }
      int hinge = -1, hinges = 0;
      double c[3][3];
      for (int k = 0; k < 3; ++k) {
        if (b->v[k] == out.hinge[0] || b->v[k] == out.hinge[1]) {
          hinge = k;
          ++hinges;
        }
        fr.at(vertex_point(b->v[k]), c[k]);
      }
      if (hinges > 1) continue;
      // The part of b the pair tests read away from a shared edge vertex: its
      // far edge, else the whole triangle; its least distance from the edge
      // line and the sine of the least angle past its span that keeps it two
      // margins from a member. Twice that, and at most a half, so that two
      // windows apart keep their triangles apart too (the sine of the sum of
      // two such angles is over 0.85 times the sum of their sines).
      double d = 0, sine = 0;
      int from = 0, count = 3;
      if (hinge >= 0) {
        from = (hinge + 1) % 3;
        count = 2;
        d = segment_reach(c[from], c[(from + 1) % 3]);
        if (!(d > 0)) continue;
        const double zh = b->v[hinge] == out.hinge[0] ? 0.0 : fr.length;
        const double zb = std::max(std::fabs(c[from][2] - zh), std::fabs(c[(from + 1) % 3][2] - zh));
        sine = std::max(4 * reach / d, 4 * reach * (zb / d + steep) / (fr.length - 2 * reach));
      } else {
        d = triangle_reach(c);
        if (!(d > 0)) continue;
        sine = 4 * reach / d;
      }
      if (!(sine <= 0.5)) continue;
      const double gap = std::asin(sine) + 1e-12;
      // The span of those corners' angles (under pi: the part misses the line).
      const double a0 = angle_of(c[from][0], c[from][1]);
      double lo = 0, hi = 0;
      for (int k = 0; k < count; ++k) {
        const double* p = c[(from + k) % 3];
        double x = angle_of(p[0], p[1]) - a0;
        if (x > kPi) x -= 2 * kPi;
        if (x < -kPi) x += 2 * kPi;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      const double width = hi - lo + 2 * gap;
      if (!(width < 2 * kPi - 1e-9)) continue;
      double start = std::fmod(a0 + lo - gap, 2 * kPi);
      if (start < 0) start += 2 * kPi;
      found[r] = {b, start, width, fold_lo, fold_width};
    }
  });
  for (const FanWindowCandidate& c : found)
    if (c.t) out.candidates.push_back(c);
  std::sort(out.candidates.begin(), out.candidates.end(),
            [](const FanWindowCandidate& x, const FanWindowCandidate& y) {
              return x.t->mark < y.t->mark;
            });
  return true;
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

int angle_ranges(const std::vector<double>& a, double lo, double hi, std::size_t (&range)[2][2]) {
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

int edge_fan_ranges(const EdgeFans& fans, const EdgeFan& f, double angle,
                    std::size_t (&range)[2][2]) {
  return angle_ranges(f.angle, angle - fans.window, angle + fans.window, range);
}
