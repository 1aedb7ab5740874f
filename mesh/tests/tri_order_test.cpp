#include "mesh/tri_order.h"

#include <gtest/gtest.h>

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
    sort_list_by_id(&cells[0]);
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

}  // namespace mesh_tri_order_test
