#include "mesh/tri_order.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/weld.h"
#include "util/unfilled_vector.h"

namespace {

// A float's place in the total order, as an unsigned word.
uint32_t ordered(float f) {
  const uint32_t u = std::bit_cast<uint32_t>(f);
  return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

struct Key {
  std::array<uint32_t, 9> c{};
  int32_t id = 0;
  bool none = true;
  TriRecord* rec = nullptr;
};

Key key_of(const TopoTriangle* t) {
  Key k;
  if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return k;
  k.none = false;
  k.id = t->id;
  std::array<std::array<uint32_t, 9>, 3> turn{};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 3; ++i) {
      const MeshVertex* v = t->v[(r + i) % 3];
      turn[r][3 * i] = ordered(v->x);
      turn[r][3 * i + 1] = ordered(v->y);
      turn[r][3 * i + 2] = ordered(v->z);
    }
  k.c = std::min({turn[0], turn[1], turn[2]});
  return k;
}

using Corners = std::array<uint32_t, 9>;

// The corners in the order of the slots in at.
Corners corners_in(const TopoTriangle& t, const int at[3]) {
  Corners c{};
  for (int i = 0; i < 3; ++i) {
    const MeshVertex* v = t.v[at[i]];
    c[3 * i] = ordered(v->x);
    c[3 * i + 1] = ordered(v->y);
    c[3 * i + 2] = ordered(v->z);
  }
  return c;
}

// Records without a triangle last, then by id, then by corners.
bool id_less(const Key& x, const Key& y) {
  if (x.none != y.none) return y.none;
  if (x.id != y.id) return x.id < y.id;
  return x.c < y.c;
}

bool key_less(const Key& a, const Key& b) {
  if (a.none != b.none) return b.none;
  if (a.c != b.c) return a.c < b.c;
  return a.id < b.id;
}

}  // namespace


TopoTriangle tri_canonical_copy(const TopoTriangle& t) {
  TopoTriangle out = t;
  if (!t.v[0] || !t.v[1] || !t.v[2]) return out;
  // Turns of the corners, then the same read backwards.
  static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                        {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
  int best = 0;
  std::array<std::array<uint32_t, 3>, 3> p{};
  for (int i = 0; i < 3; ++i)
    p[i] = {ordered(t.v[i]->x), ordered(t.v[i]->y), ordered(t.v[i]->z)};
  if (p[0] != p[1] && p[1] != p[2] && p[0] != p[2]) {
    // Distinct corners: the first order starts at the lowest corner and goes
    // on to the lower of the other two.
    const int m = p[0] < p[1] ? (p[0] < p[2] ? 0 : 2) : (p[1] < p[2] ? 1 : 2);
    static constexpr int kBackFrom[3] = {3, 5, 4};
    best = p[(m + 1) % 3] < p[(m + 2) % 3] ? m : kBackFrom[m];
  } else {
    Corners least = corners_in(t, kOrders[0]);
    for (int k = 1; k < 6; ++k) {
      const Corners c = corners_in(t, kOrders[k]);
      if (c < least) {
        least = c;
        best = k;
      }
    }
  }
  const int* at = kOrders[best];
  const bool back = best >= 3;
  for (int i = 0; i < 3; ++i) {
    out.v[i] = t.v[at[i]];
    // The edge from corner i to the next: forwards edge at[i], backwards the
    // edge ending at corner at[i].
    out.nb[i] = t.nb[back ? (at[i] + 2) % 3 : at[i]];
  }
  if (back)
    for (float& n : out.normal) n = -n;
  // A known normal is made again from the corners in their new order.
  if (out.normal[0] != 0.0f || out.normal[1] != 0.0f || out.normal[2] != 0.0f) {
    const TopoTriangle kept = out;
    if (!toptri_compute_normal(&out)) std::copy(kept.normal, kept.normal + 3, out.normal);
    std::copy(kept.status, kept.status + 8, out.status);
  }
  return out;
}

bool tri_canonical_less(const TopoTriangle& a, const TopoTriangle& b) {
  static constexpr int kAsTheyAre[3] = {0, 1, 2};
  const bool a_whole = a.v[0] && a.v[1] && a.v[2], b_whole = b.v[0] && b.v[1] && b.v[2];
  if (a_whole != b_whole) return a_whole;
  if (a_whole) {
    const Corners ca = corners_in(a, kAsTheyAre), cb = corners_in(b, kAsTheyAre);
    if (ca != cb) return ca < cb;
  }
  return a.id < b.id;
}

namespace {

// The records by their whole keys, compared one with another.
void sort_by_whole_keys(std::vector<TriRecord*>& records) {
  std::vector<Key> keys(records.size());
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, records.size(), 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      keys[i] = key_of(records[i] ? records[i]->topo : nullptr);
      keys[i].rec = records[i];
    }
  });
  tbb::parallel_sort(keys.begin(), keys.end(), key_less);
  for (std::size_t i = 0; i < keys.size(); ++i) records[i] = keys[i].rec;
}

bool same_corner(const PointKey& a, const PointKey& b) {
  return a.k[0] == b.k[0] && a.k[1] == b.k[1] && a.k[2] == b.k[2];
}

}  // namespace

void sort_records_by_geometry(std::vector<TriRecord*>& records) {
  // A key's first three words are its lowest corner: the records are sorted
  // by that corner on all cores (records without a triangle last), then each
  // run of one lowest corner by the whole keys. The order is total, so it is
  // the order of a sort by the whole keys.
  const std::size_t n = records.size();
  if (n < 2) return;
  if (n >= UINT32_MAX) {
    sort_by_whole_keys(records);
    return;
  }
  // The next corner of each key (words 3 to 5) by record place: within a run
  // the keys mostly differ there. The records are kept aside for the
  // gather at the end, which then writes into records.
  UnfilledVector<PointKey> keys(n);
  UnfilledVector<std::array<uint32_t, 3>> next(n);
  UnfilledVector<TriRecord*> given(n);
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      TriRecord* rec = records[i];
      given[i] = rec;
      const auto idx = static_cast<uint32_t>(i);
      const TopoTriangle* t = rec ? rec->topo : nullptr;
      if (t && t->v[0] && t->v[1] && t->v[2]) {
        std::array<uint32_t, 3> p[3];
        for (int c = 0; c < 3; ++c)
          p[c] = {ordered(t->v[c]->x), ordered(t->v[c]->y), ordered(t->v[c]->z)};
        // A corner below both others starts the least turn.
        const int m = p[0] < p[1] ? (p[0] < p[2] ? 0 : 2) : (p[1] < p[2] ? 1 : 2);
        if (p[m] < p[(m + 1) % 3] && p[m] < p[(m + 2) % 3]) {
          keys[i] = PointKey{{p[m][0], p[m][1], p[m][2]}, idx};
          next[i] = p[(m + 1) % 3];
          continue;
        }
      }
      const Key k = key_of(t);
      keys[i] = k.none ? PointKey{{UINT32_MAX, UINT32_MAX, UINT32_MAX}, idx}
                       : PointKey{{k.c[0], k.c[1], k.c[2]}, idx};
      next[i] = {k.c[3], k.c[4], k.c[5]};
    }
  });
  // Places break ties: the order of a stable sort by the corner.
  tbb::parallel_sort(keys.begin(), keys.end(), [](const PointKey& a, const PointKey& b) {
    for (int w = 0; w < 3; ++w)
      if (a.k[w] != b.k[w]) return a.k[w] < b.k[w];
    return a.idx < b.idx;
  });
  // Each block takes the runs that start in it: a run by the next corner,
  // and by the whole keys when two share that too.
  std::vector<TriRecord*>& sorted = records;
  constexpr std::size_t kBlock = 4096;
  try {
    tbb::parallel_for(Range(0, n, kBlock), [&](const Range& r) {
      std::vector<Key> run;
      std::size_t s = r.begin();
      while (s > 0 && s < r.end() && same_corner(keys[s], keys[s - 1])) ++s;
      while (s < r.end()) {
        std::size_t e = s + 1;
        while (e < n && same_corner(keys[e], keys[s])) ++e;
        PointKey* first = keys.data() + s;
        PointKey* last = keys.data() + e;
        std::sort(first, last, [&next](const PointKey& x, const PointKey& y) {
          return next[x.idx] != next[y.idx] ? next[x.idx] < next[y.idx] : x.idx < y.idx;
        });
        bool tied = false;
        for (PointKey* k = first + 1; k < last && !tied; ++k) tied = next[k[-1].idx] == next[k->idx];
        if (keys[s].k[0] == UINT32_MAX) tied = e - s > 1;  // records without a triangle may be there
        if (!tied) {
          for (std::size_t k = s; k < e; ++k) sorted[k] = given[keys[k].idx];
        } else {
          run.clear();
          for (std::size_t k = s; k < e; ++k) {
            TriRecord* rec = given[keys[k].idx];
            run.push_back(key_of(rec ? rec->topo : nullptr));
            run.back().rec = rec;
          }
          // Equal keys (records without a triangle) keep the order they came in.
          std::stable_sort(run.begin(), run.end(), key_less);
          for (std::size_t k = s; k < e; ++k) sorted[k] = run[k - s].rec;
        }
        s = e;
      }
    });
  } catch (...) {
    std::copy(given.begin(), given.end(), records.begin());
    throw;
  }
}

void sort_records_by_id(std::vector<TriRecord*>& recs) {
  const std::size_t n = recs.size();
  // One word per record: whether it has no triangle, its id in the order of
  // the ids, its place; equal ids (rare) are then ordered by their corners.
  constexpr std::size_t kPlaces = std::size_t{1} << 31;
  if (n >= kPlaces) {
    std::vector<Key> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = key_of(recs[i] ? recs[i]->topo : nullptr);
      keys[i].rec = recs[i];
    }
    std::stable_sort(keys.begin(), keys.end(), id_less);
    for (std::size_t i = 0; i < n; ++i) recs[i] = keys[i].rec;
    return;
  }
  UnfilledVector<uint64_t> words(n);
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const TopoTriangle* t = recs[i] ? recs[i]->topo : nullptr;
      const bool none = !t || !t->v[0] || !t->v[1] || !t->v[2];
      const uint64_t id = none ? 0 : static_cast<uint32_t>(t->id) ^ 0x80000000u;
      words[i] = (uint64_t{none} << 63) | (id << 31) | i;
    }
  });
  tbb::parallel_sort(words.begin(), words.end());
  const auto place = [&](std::size_t k) { return static_cast<std::size_t>(words[k] & (kPlaces - 1)); };
  const auto same_id = [&](std::size_t a, std::size_t b) { return (words[a] >> 31) == (words[b] >> 31); };
  std::vector<TriRecord*> sorted(n);
  tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) sorted[k] = recs[place(k)];
  });
  // Runs of one id among the records with a triangle.
  std::vector<Key> run;
  for (std::size_t s = 0; s < n && !(words[s] >> 63);) {
    std::size_t e = s + 1;
    while (e < n && same_id(s, e)) ++e;
    if (e - s > 1) {
      run.clear();
      for (std::size_t k = s; k < e; ++k) {
        run.push_back(key_of(sorted[k]->topo));
        run.back().rec = sorted[k];
      }
      std::stable_sort(run.begin(), run.end(), id_less);
      for (std::size_t k = s; k < e; ++k) sorted[k] = run[k - s].rec;
    }
    s = e;
  }
  recs = std::move(sorted);
}

bool ids_order_triangles(TopoTriangle* const* tris, std::size_t n) {
  using Range = tbb::blocked_range<std::size_t>;
  const auto whole = [](const TopoTriangle* t) { return t->v[0] && t->v[1] && t->v[2]; };
  // The largest id, or -1 when one has none or lacks a corner.
  const int64_t top = tbb::parallel_reduce(
      Range(0, n, 4096), int64_t{0},
      [&](const Range& r, int64_t most) {
        for (std::size_t i = r.begin(); most >= 0 && i != r.end(); ++i)
          most = tris[i]->id <= 0 || !whole(tris[i]) ? -1 : std::max<int64_t>(most, tris[i]->id);
        return most;
      },
      [](int64_t x, int64_t y) { return x < 0 || y < 0 ? -1 : std::max(x, y); });
  if (top <= 0 || static_cast<std::size_t>(top) > 4 * n + 1024) return false;
  // Bit 1: the id was met; bit 2: met again.
  std::vector<uint8_t> seen(static_cast<std::size_t>(top) + 1, 0);
  const bool unique = tbb::parallel_reduce(
      Range(0, n, 4096), true,
      [&](const Range& r, bool none_twice) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          std::atomic_ref<uint8_t> at(seen[static_cast<std::size_t>(tris[i]->id)]);
          if (at.fetch_or(1) & 1) {
            at.fetch_or(2);
            none_twice = false;
          }
        }
        return none_twice;
      },
      [](bool x, bool y) { return x && y; });
  if (unique) return true;
  // The triangles of shared ids, by id and corners: no two may be equal.
  std::vector<Key> shared;
  for (std::size_t i = 0; i < n; ++i)
    if (seen[static_cast<std::size_t>(tris[i]->id)] & 2) shared.push_back(key_of(tris[i]));
  std::sort(shared.begin(), shared.end(), id_less);
  for (std::size_t k = 1; k < shared.size(); ++k)
    if (shared[k - 1].id == shared[k].id && shared[k - 1].c == shared[k].c) return false;
  return true;
}

void sort_list_by_id(TriCell* list, std::vector<TriRecord*>* sorted_out) {
  std::vector<TriRecord*> recs;
  for (TriCell* c = list; c; c = c->next) recs.push_back(c->tri);
  sort_records_by_id(recs);
  std::size_t k = 0;
  for (TriCell* c = list; c; c = c->next) c->tri = recs[k++];
  if (sorted_out) *sorted_out = std::move(recs);
}

void toptri_turn_lowest_corner_first(TopoTriangle* t) {
  static constexpr int kTurns[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
  if (!t->v[0] || !t->v[1] || !t->v[2]) return;
  int best = 0;
  Corners least = corners_in(*t, kTurns[0]);
  for (int k = 1; k < 3; ++k)
    if (const Corners c = corners_in(*t, kTurns[k]); c < least) {
      least = c;
      best = k;
    }
  // Two flips make a turn: corner `best` comes first.
  if (best == 1) {
    toptri_flip(t, 0, 1);
    toptri_flip(t, 1, 2);
  } else if (best == 2) {
    toptri_flip(t, 1, 2);
    toptri_flip(t, 0, 1);
  }
}

bool tree_turn_lowest_corner_first(MeshContext* ctx) {
  if (!ctx || !ctx->tree) return true;
  // Each triangle turns on its own: one pass over the tree's triangles.
  tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
    toptri_turn_lowest_corner_first(t);
    return 0;
  });
  return true;
}
