#include "mesh/tri_order.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace mesh_tri_order_test {

// A float's place in the total order (-0 before +0).
uint32_t place_of(float f) {
  const uint32_t u = std::bit_cast<uint32_t>(f);
  return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

// The key of the order the sort promises, told without it: whole triangles
// first, by their corners turned so that the lowest comes first, then by
// id; records without a whole triangle last.
using Promised = std::tuple<bool, std::array<uint32_t, 9>, int32_t>;
Promised promised_key(const TriRecord* r) {
  std::array<uint32_t, 9> least{};
  const TopoTriangle* t = r->topo;
  const bool whole = t && t->v[0] && t->v[1] && t->v[2];
  if (whole)
    for (int turn = 0; turn < 3; ++turn) {
      std::array<uint32_t, 9> c{};
      for (int i = 0; i < 3; ++i) {
        const MeshVertex* v = t->v[(turn + i) % 3];
        c[3 * i] = place_of(v->x);
        c[3 * i + 1] = place_of(v->y);
        c[3 * i + 2] = place_of(v->z);
      }
      if (turn == 0 || c < least) least = c;
    }
  return {!whole, least, whole ? t->id : 0};
}

std::vector<TriRecord*> promised_order(const std::vector<TriRecord*>& records) {
  std::vector<std::pair<Promised, std::size_t>> keys;
  for (std::size_t i = 0; i < records.size(); ++i) keys.emplace_back(promised_key(records[i]), i);
  std::sort(keys.begin(), keys.end());
  std::vector<TriRecord*> out;
  for (const auto& k : keys) out.push_back(records[k.second]);
  return out;
}

// Triangles on a small grid of points, so that many share their lowest
// corner and some also the next one; copies of some with other ids; and
// some without all corners.
struct Soup {
  std::deque<MeshVertex> points;
  std::deque<TopoTriangle> tris;
  std::deque<TriRecord> recs;
  std::vector<TriRecord*> order;

  MeshVertex* point(float x, float y, float z) {
    points.push_back(MeshVertex{x, y, z, 1, 0, 0});
    return &points.back();
  }
  void add(MeshVertex* a, MeshVertex* b, MeshVertex* c, int32_t id) {
    tris.emplace_back();
    TopoTriangle& t = tris.back();
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    t.id = id;
    recs.push_back(TriRecord{{0, 0, 0, 0, 0, 0}, 1, 0, &t});
    t.rec = &recs.back();
    order.push_back(&recs.back());
  }
};

Soup make_soup(std::size_t n, unsigned seed, int grid) {
  Soup s;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> at(0, grid - 1);
  const auto corner = [&] {
    // -0 and +0 both appear: they are different places.
    const float x = at(rng) == 0 ? -0.0f : static_cast<float>(at(rng)) - grid / 2.0f;
    return s.point(x, static_cast<float>(at(rng)), static_cast<float>(at(rng) % 2));
  };
  for (std::size_t i = 0; i < n; ++i) {
    MeshVertex* a = corner();
    MeshVertex* b = corner();
    MeshVertex* c = corner();
    const auto id = static_cast<int32_t>(rng() % (4 * n));
    if (i % 97 == 5) c = nullptr;
    s.add(a, b, c, id);
    // A copy turned once, with another id.
    if (i % 13 == 0) s.add(b, c ? c : a, c ? a : b, id + 1);
  }
  std::shuffle(s.order.begin(), s.order.end(), rng);
  return s;
}

TEST(TriOrderTest, GeometricSortGivesThePromisedOrderOnSharedCornersCopiesAndPartTriangles) {
  struct Case {
    std::size_t n;
    int grid;  // points per axis: few make long runs of one lowest corner
  } cases[] = {{50, 3}, {3000, 4}, {20000, 6}, {150000, 40}};
  for (const Case& c : cases) {
    Soup s = make_soup(c.n, static_cast<unsigned>(c.n), c.grid);
    const std::vector<TriRecord*> want = promised_order(s.order);
    std::vector<TriRecord*> got = s.order;
    sort_records_by_geometry(got);
    ASSERT_EQ(got.size(), want.size());
    // Records without a triangle compare equal: the whole triangles must
    // match one for one, the rest only as a set.
    std::size_t whole = 0;
    while (whole < want.size() && want[whole]->topo->v[2]) ++whole;
    for (std::size_t i = 0; i < whole; ++i)
      ASSERT_EQ(got[i], want[i]) << "n " << c.n << " place " << i;
    std::vector<TriRecord*> rest_got(got.begin() + static_cast<std::ptrdiff_t>(whole), got.end());
    std::vector<TriRecord*> rest_want(want.begin() + static_cast<std::ptrdiff_t>(whole), want.end());
    std::sort(rest_got.begin(), rest_got.end());
    std::sort(rest_want.begin(), rest_want.end());
    EXPECT_EQ(rest_got, rest_want) << "n " << c.n;
  }
}

// The list's records by id, equal ids by their corners (turned to the lowest
// first), records without a whole triangle last; the cells stay. Ids repeat
// (copies, a few equal ones), and some are 0 or below.
TEST(TriOrderTest, ListSortByIdGivesThePromisedOrder) {
  using IdKey = std::pair<int32_t, std::array<uint32_t, 9>>;
  const auto id_key = [](const TriRecord* r) {
    const Promised k = promised_key(r);
    return IdKey{std::get<2>(k), std::get<1>(k)};
  };
  for (const std::size_t n : {std::size_t{40}, std::size_t{5000}, std::size_t{120000}}) {
    Soup s = make_soup(n, static_cast<unsigned>(n + 1), 6);
    for (std::size_t i = 0; i < s.tris.size(); i += 7) s.tris[i].id -= static_cast<int32_t>(n);
    std::vector<TriCell> cells(s.order.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
      cells[i] = TriCell{s.order[i], i + 1 < cells.size() ? &cells[i + 1] : nullptr};
    std::vector<TriRecord*> sorted;
    sort_list_by_id(&cells[0], &sorted);
    ASSERT_EQ(sorted.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) ASSERT_EQ(sorted[i], cells[i].tri) << i;
    std::vector<IdKey> want;
    std::vector<TriRecord*> rest_want;
    for (TriRecord* r : s.order) {
      if (std::get<0>(promised_key(r)))
        rest_want.push_back(r);
      else
        want.push_back(id_key(r));
    }
    std::sort(want.begin(), want.end());
    ASSERT_EQ(cells.size(), want.size() + rest_want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(id_key(cells[i].tri), want[i]) << "n " << n << " place " << i;
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) EXPECT_EQ(cells[i].next, &cells[i + 1]);
    std::vector<TriRecord*> rest_got;
    for (std::size_t i = want.size(); i < cells.size(); ++i) rest_got.push_back(cells[i].tri);
    std::sort(rest_got.begin(), rest_got.end());
    std::sort(rest_want.begin(), rest_want.end());
    EXPECT_EQ(rest_got, rest_want) << "n " << n;
  }
}

// ids_order_triangles answers whether the id sort's order is one for every
// order the triangles come in: the sort of the triangles shuffled is then
// the sort of them as they are, with one thread and with eight.
TEST(TriOrderTest, IdsOrderTrianglesWhenNoTwoShareIdAndCorners) {
  enum Change { kNone, kSharedIdOtherCorners, kSharedIdTurnedCopy, kIdZero, kCornerMissing, kIdFarOut };
  struct Case {
    Change change;
    bool orders;
  } cases[] = {{kNone, true},          {kSharedIdOtherCorners, true}, {kSharedIdTurnedCopy, false},
               {kIdZero, false},       {kCornerMissing, false},       {kIdFarOut, false}};
  for (const std::size_t n : {std::size_t{300}, std::size_t{70000}})
    for (const Case& c : cases)
      for (int threads : {1, 8}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " change " << c.change << " threads " << threads);
        tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threads);
        Soup s;
        for (std::size_t i = 0; i < n; ++i) {
          const auto x = static_cast<float>(i);
          s.add(s.point(x, 0, 0), s.point(x + 1, 0, 0), s.point(x, 1, 0), static_cast<int32_t>(i + 1));
        }
        TopoTriangle& last = s.tris.back();
        switch (c.change) {
          case kNone:
            break;
          case kSharedIdOtherCorners:
            for (std::size_t i = 1; i < n; i += 3) s.tris[i].id = s.tris[i - 1].id;
            break;
          case kSharedIdTurnedCopy:
            s.add(last.v[1], last.v[2], last.v[0], last.id);
            break;
          case kIdZero:
            last.id = 0;
            break;
          case kCornerMissing:
            last.v[2] = nullptr;
            break;
          case kIdFarOut:
            last.id = static_cast<int32_t>(4 * n + 2000);
            break;
        }
        std::vector<TopoTriangle*> tris;
        for (TopoTriangle& t : s.tris) tris.push_back(&t);
        EXPECT_EQ(ids_order_triangles(tris.data(), tris.size()), c.orders);
        if (!c.orders) continue;
        std::vector<TriRecord*> want = s.order;
        sort_records_by_id(want);
        std::mt19937 rng(static_cast<unsigned>(n));
        for (int round = 0; round < 3; ++round) {
          std::vector<TriRecord*> got = s.order;
          std::shuffle(got.begin(), got.end(), rng);
          sort_records_by_id(got);
          ASSERT_EQ(got, want);
        }
      }
}

// The copy's corners stand in the first of the six orders (three turns, each
// read both ways) by the corners' float order, the earliest order on ties;
// each edge keeps its neighbour. Corners on a small grid with -0 and +0, so
// that some triangles have two or three corners at one place.
TEST(TriOrderTest, CanonicalCopyTakesTheFirstOfTheSixCornerOrders) {
  static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                        {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
  const float values[] = {-0.0f, 0.0f, 1.0f, -1.0f};
  std::deque<MeshVertex> points;
  for (const float x : values)
    for (const float y : values)
      for (const float z : {0.0f, 2.0f}) points.push_back(MeshVertex{x, y, z, 1, 0, 0});
  std::deque<TopoTriangle> others(3);
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
  int distinct = 0, ties = 0;
  for (int n = 0; n < 4000; ++n) {
    TopoTriangle t{};
    for (int i = 0; i < 3; ++i) {
      t.v[i] = &points[n % 5 == 0 && i == 2 ? pick(rng) % 4 : pick(rng)];
      t.nb[i] = &others[static_cast<std::size_t>(i)];
    }
    if (n % 9 == 0) t.v[1] = t.v[0];
    t.id = n + 1;
    std::array<uint32_t, 9> least{};
    int best = 0;
    for (int k = 0; k < 6; ++k) {
      std::array<uint32_t, 9> c{};
      for (int i = 0; i < 3; ++i) {
        const MeshVertex* v = t.v[kOrders[k][i]];
        c[3 * i] = place_of(v->x);
        c[3 * i + 1] = place_of(v->y);
        c[3 * i + 2] = place_of(v->z);
      }
      if (k == 0 || c < least) {
        least = c;
        best = k;
      }
    }
    const bool apart = least[0] != least[3] || least[1] != least[4] || least[2] != least[5];
    (apart && (least[3] != least[6] || least[4] != least[7] || least[5] != least[8]) ? distinct
                                                                                    : ties)++;
    const TopoTriangle c = tri_canonical_copy(t);
    for (int i = 0; i < 3; ++i) {
      const int at = kOrders[best][i];
      ASSERT_EQ(c.v[i], t.v[at]) << "triangle " << n << " corner " << i;
      EXPECT_EQ(c.nb[i], t.nb[best >= 3 ? (at + 2) % 3 : at]) << "triangle " << n;
    }
  }
  EXPECT_GT(distinct, 1000);
  EXPECT_GT(ties, 100);
}

}  // namespace mesh_tri_order_test
