#include "mesh/repair/zip.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mesh/tests/mesh_test_util.h"
#include "core/shell.h"
#include "mesh/repair/chains.h"
#include "mesh/shells.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/triquery.h"

namespace mesh_repair_zip_test {

namespace {

// The triangles under test and the gap borders traced from them.
class ZipTest : public PolygonListTest {
 protected:
  TriCell*& list = out;
  PolygonNode*& borders = polys;

  void build() {
    float box[6];
    trilist_box(list, box);
    for (int a = 0; a < 3; ++a) {
      box[a] -= 1;
      box[a + 3] += 1;
    }
    int err = 0;
    ASSERT_EQ(mesh_tree_build(list, static_cast<uint32_t>(trilist_length(list)), box, &err, &ctx),
              1);
    trilist_free(&list, &ctx);
  }

  // An open border along the points; segment i is an edge of recs[i].
  IntersectionPolygon* border(const std::vector<Pt>& pts, const std::vector<TriRecord*>& recs) {
    IntersectionPolygon* p = nullptr;
    EXPECT_NE(plg_list_new(&p, &borders, 0, 0, nullptr), nullptr);
    for (std::size_t i = 0; i < pts.size(); ++i) {
      plg_add_point(p, pts[i].data(), nullptr, 1);
      if (i > 0) plg_add_edge(p, nullptr, recs[i - 1], 0);
    }
    return p;
  }

};

TEST_F(ZipTest, VertexOverASegmentSplitsItAndSharesOneVertexMidway) {
  point_tolerance = 1e-4f;
  TriRecord* upper = push_tri(&list, {1, 0.5f, 0}, {1, 3, 0}, {-1, 2, 0});
  TriRecord* lower = push_tri(&list, {0, 0, 0}, {2, 0, 0}, {1, -1, 0});
  build();
  border({{1, 0.5f, 0}, {1, 3, 0}}, {upper});
  IntersectionPolygon* low = border({{0, 0, 0}, {2, 0, 0}}, {lower});
  ZipParams zp;
  zp.zip_distance = zp.gap_tolerance = 1.0;
  int err = 0;
  ASSERT_EQ(gap_zip_pass(&zp, borders, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(low->count, 3);
  EXPECT_EQ(low->points[1].code, ZIP_POINT_CODE);
  EXPECT_EQ(low->edge_count, 2);
  const std::vector<TopoTriangle*> tris = tree_triangles();
  ASSERT_EQ(tris.size(), 3u);
  const float mid[3] = {1, 0.25f, 0};
  MeshVertex* shared = nullptr;
  int at_mid = 0, marked = 0;
  for (TopoTriangle* t : tris) {
    marked += toptri_bit(t, ZIP_MARK_BIT);
    EXPECT_FALSE(toptri_bit(t, TRI_BIT_GAP_STITCHED));  // only when asked
    for (MeshVertex* v : t->v)
      if (points_equal_tol(vertex_point(v), mid, 3)) {
        if (!shared) shared = v;
        EXPECT_EQ(v, shared);
        ++at_mid;
      }
  }
  EXPECT_EQ(at_mid, 3);
  EXPECT_GE(marked, 2);
  // The halves are the edge records of the two new segments (the merged
  // vertex has moved, the stale border keeps the foot point).
  const float ends[2][3] = {{0, 0, 0}, {2, 0, 0}};
  for (int e = 0; e < 2; ++e) {
    ASSERT_NE(low->edges[e].tri, nullptr);
    int k = -1;
    EXPECT_EQ(toptri_corner_near_point(ends[e], low->edges[e].tri->topo, &k), 1);
    EXPECT_TRUE(toptri_bit(low->edges[e].tri->topo, ZIP_MARK_BIT));
  }
  EXPECT_NE(low->edges[0].tri, low->edges[1].tri);
}

// A zip moves and merges vertices: the context keeps no record of a whole
// weld from before it.
TEST_F(ZipTest, AZipDropsTheRecordOfTheLastWholeWeld) {
  point_tolerance = 1e-4f;
  TriRecord* upper = push_tri(&list, {1, 0.5f, 0}, {1, 3, 0}, {-1, 2, 0});
  TriRecord* lower = push_tri(&list, {0, 0, 0}, {2, 0, 0}, {1, -1, 0});
  build();
  int err = 0;
  ASSERT_EQ(topo_build(ctx.tree, &point_tolerance, nullptr, &err, &ctx), 1);
  ASSERT_EQ(ctx.welded_tolerance, point_tolerance);
  border({{1, 0.5f, 0}, {1, 3, 0}}, {upper});
  border({{0, 0, 0}, {2, 0, 0}}, {lower});
  ZipParams zp;
  zp.zip_distance = zp.gap_tolerance = 1.0;
  ASSERT_EQ(gap_zip_pass(&zp, borders, &err, &ctx), 1);
  EXPECT_LT(ctx.welded_tolerance, 0.0f);
}

TEST_F(ZipTest, MarkedTrianglesAreStitchedWhenAsked) {
  point_tolerance = 1e-4f;
  TriRecord* upper = push_tri(&list, {1, 0.5f, 0}, {1, 3, 0}, {-1, 2, 0});
  TriRecord* lower = push_tri(&list, {0, 0, 0}, {2, 0, 0}, {1, -1, 0});
  build();
  border({{1, 0.5f, 0}, {1, 3, 0}}, {upper});
  border({{0, 0, 0}, {2, 0, 0}}, {lower});
  ZipParams zp;
  zp.zip_distance = zp.gap_tolerance = 1.0;
  zp.mark_stitched = 1;
  int err = 0;
  ASSERT_EQ(gap_zip_pass(&zp, borders, &err, &ctx), 1);
  int zipped = 0, stitched = 0;
  for (TopoTriangle* t : tree_triangles()) {
    zipped += toptri_bit(t, ZIP_MARK_BIT);
    stitched += toptri_bit(t, TRI_BIT_GAP_STITCHED);
  }
  EXPECT_GE(zipped, 2);
  EXPECT_EQ(stitched, zipped);
}

TEST_F(ZipTest, PointMatchWinsOverASegmentMatchWithinTheTolerance) {
  point_tolerance = 1e-3f;
  BorderMatch seg;
  seg.kind = MATCH_SEGMENT;
  seg.distance = 0.3;
  BorderMatch pt;
  pt.kind = MATCH_POINT;
  struct Case {
    double point_distance;
    bool wins;
  } cases[] = {{0.3 + point_tolerance / 2, true}, {0.3 + 2 * point_tolerance, false}, {0.2, true}};
  for (const Case& c : cases) {
    pt.distance = c.point_distance;
    EXPECT_EQ(border_match_replaces(seg, pt), c.wins) << c.point_distance;
  }
  BorderMatch closer = pt;
  closer.distance = 0.1;
  EXPECT_TRUE(border_match_replaces(pt, closer));
  EXPECT_FALSE(border_match_replaces(closer, pt));
}

TEST_F(ZipTest, MatchOfDistanceMinusOneIsNeverMerged) {
  BorderMatch m;
  m.kind = MATCH_POINT;
  m.distance = -1.0;
  EXPECT_FALSE(border_match_mergeable(m, 1.0));
  m.distance = 0.5;
  EXPECT_TRUE(border_match_mergeable(m, 1.0));
  m.distance = 1.5;
  EXPECT_FALSE(border_match_mergeable(m, 1.0));
}

TEST_F(ZipTest, MergeCornersOnlyAtSharpCorners) {
  point_tolerance = 1e-4f;
  struct Case {
    double degrees;
    bool moves;
  } cases[] = {{140, false}, {130, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    // A border p0 p1 p2 p3 with its corner at p2 (previous point two back is
    // p0, on the line through p1); the other border's point lies 0.2 below.
    const double r = c.degrees * 3.14159265358979323846 / 180;
    const Pt p0 = {-2, 0, 0}, p1 = {-1, 0, 0}, p2 = {0, 0, 0};
    const Pt p3 = {float(-std::cos(r)), float(std::sin(r)), 0};
    TriRecord* t0 = push_tri(&list, p0, p1, {-1.5f, 1, 0});
    TriRecord* t1 = push_tri(&list, p1, p2, {-0.5f, 1, 0});
    TriRecord* t2 = push_tri(&list, p2, p3, {0.5f, 2, 0});
    TriRecord* o = push_tri(&list, {-1, -0.2f, 0}, {0.1f, -0.2f, 0}, {0, -2, 0});
    build();
    IntersectionPolygon* b = border({p0, p1, p2, p3}, {t0, t1, t2});
    border({{0.1f, -0.2f, 0}, {-1, -0.2f, 0}}, {o});
    ZipParams zp;
    zp.zip_distance = zp.gap_tolerance = 0.5;
    int err = 0;
    ASSERT_EQ(gap_merge_pass(&zp, borders, &err, &ctx), 1);
    EXPECT_EQ(b->points[2].pos[1] < -0.1f, c.moves);
    plg_list_free(&borders);
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}

// The slit of a real file (one half moved by 1/1000 of the box) closes up:
// after zipping with a reach of a few slit widths, far fewer open edges stay.
TEST_F(ZipTest, SlitFileZipsShut) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  shell_services_reset();
  int err = 0;
  const long n = stl_read_facets(std::filesystem::path(root) / "defects/logo-slit.stl",
                                 [&](const float* v) { push_corner_tri(v, true, &list, &err, &ctx); });
  ASSERT_GT(n, 0);
  float box[6];
  trilist_box_exact(list, box);
  const double slit = box_max_side(box) / 1000;
  ASSERT_EQ(build_tree_sized(list, static_cast<uint32_t>(n), &err, &ctx), 1);
  trilist_free(&list, &ctx);
  RepairRunState rs{};
  auto open_edges = [&]() {
    EXPECT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    int chains = 0;
    EXPECT_EQ(trace_gap_chains(&borders, &chains, &err, nullptr, &ctx), 1);
    int edges = 0;
    for (const PolygonNode* p = borders; p; p = p->next) edges += p->polygon->edge_count;
    return edges;
  };
  const int before = open_edges();
  ZipParams zp;
  zp.zip_distance = zp.gap_tolerance = 3 * slit;
  ASSERT_EQ(gap_zip_pass(&zp, borders, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  plg_list_free(&borders);
  const int after = open_edges();
  std::printf("logo-slit: %d open edges before zipping, %d after\n", before, after);
  EXPECT_GT(before, 0);
  EXPECT_LT(after, before / 4);
  plg_list_free(&borders);
  trilist_free(&rs.edge_error_tris, &ctx);
  edge_errors_free(&rs.edge_errors, &ctx);
}

using Facets = std::vector<std::array<float, 9>>;

// A new context over the facets, its tolerance set by the model's size.
MeshContext* context_of(const Facets& facets) {
  MeshContext* c = mesh_context_new();
  TriCell* list = nullptr;
  int err = 0;
  for (const auto& f : facets) push_corner_tri(f.data(), true, &list, &err, c);
  build_tree_sized(list, static_cast<uint32_t>(facets.size()), &err, c);
  trilist_free(&list, c);
  return c;
}

// Everything the zip passes leave: per pass its answers and the borders it
// leaves (points, codes, edge records by their triangles' corners), then the
// mesh's triangles in the tree's order with their marks.
std::vector<double> zip_outcome(MeshContext* c, double reach, int in_place, int passes,
                                int* feet) {
  zip_split_in_place = in_place;
  std::vector<double> out;
  auto corners = [&](const TopoTriangle* t) {
    for (const MeshVertex* v : t->v) out.insert(out.end(), {v->x, v->y, v->z});
  };
  for (int k = 0; k < passes; ++k) {
    int err = 0, chains = 0;
    EXPECT_EQ(topo_build(c->tree, nullptr, c->run_state, &err, c), 1);
    PolygonNode* borders = nullptr;
    EXPECT_EQ(trace_gap_chains(&borders, &chains, &err, nullptr, c), 1);
    ZipParams zp;
    zp.zip_distance = zp.gap_tolerance = reach;
    int32_t applied = 0;
    out.insert(out.end(), {double(gap_zip_pass(&zp, borders, &err, c, &applied)), double(err),
                           double(applied)});
    for (const PolygonNode* n = borders; n; n = n->next) {
      const IntersectionPolygon* P = n->polygon;
      out.insert(out.end(), {double(P->count), double(P->edge_count), double(P->last_index),
                             double(P->done)});
      for (int32_t i = 0; i < P->count; ++i) {
        const PolygonPoint& pt = P->points[i];
        *feet += pt.code == ZIP_POINT_CODE;
        out.insert(out.end(), {pt.pos[0], pt.pos[1], pt.pos[2], double(pt.code),
                               double(pt.texcoord != nullptr), double(pt.owner == P)});
      }
      for (int32_t i = 0; i < P->edge_count; ++i)
        if (P->edges[i].tri && P->edges[i].tri->topo)
          corners(P->edges[i].tri->topo);
        else
          out.push_back(-1);
    }
    plg_list_free(&borders);
  }
  tree_for_each_triangle(c->tree, c, [&](TopoTriangle* t) {
    corners(t);
    out.insert(out.end(), {double(toptri_bit(t, ZIP_MARK_BIT)), double(t->v[0]->refs)});
    return true;
  });
  zip_split_in_place = 0;
  return out;
}

// Both ways of zipping (the foot points inserted at once, or linked in and
// written at the end; with refusal: linked, the refused near segments dropped
// before or after their sort; with refile: merges that change nothing refiled
// in place or taken out of the tree and in again; with refill: a tree that a
// merge emptied built again in one go or one by one; with near: every point's
// match looked up by distance or every near segment tried; with crowd: a
// point counted crowded with or without the cells the step refuses whole;
// with point: the triangles at a merge's points found through the big
// leaves' corner indexes or by walking the leaves) leave the same borders
// and the same mesh. Answers the foot points the
// borders got; lookups (when given) gets each way's matches looked up by
// distance.
enum class ZipWays { insert_or_link, refusal, refile, refill, near, crowd, point };
int expect_zips_alike(const std::function<MeshContext*()>& make, double reach,
                      const std::string& what, ZipWays ways_of = ZipWays::insert_or_link,
                      std::array<long long, 3>* lookups = nullptr) {
  SCOPED_TRACE(what + " reach " + std::to_string(reach));
  // The near lookups: never, always, and from a few segments on (some points
  // crowded, some not).
  const int nears[3] = {INT_MAX, 0, 8};
  const int count = ways_of == ZipWays::near ? 3 : 2;
  std::vector<double> ways[3];
  int feet[3] = {0, 0, 0};
  for (int way = 0; way < count; ++way) {
    mesh_state_reset();
    MeshContext* c = make();
    EXPECT_NE(c, nullptr);
    if (!c) return 0;
    const bool refusal = ways_of == ZipWays::refusal, refile = ways_of == ZipWays::refile;
    zip_refuse_early(!refusal || way == 0);
    zip_refile_always = refile ? way : 0;
    zip_refill_one_by_one = ways_of == ZipWays::refill ? way : 0;
    zip_point_walk = ways_of == ZipWays::point ? way : 0;
    if (ways_of == ZipWays::near) zip_near_index_min = nears[way];
    if (ways_of == ZipWays::crowd) {
      zip_near_index_min = 8;
      zip_near_counts_refused = way == 0 ? 1 : 0;
    }
    const long long looked_up = zip_near_lookups();
    ways[way] = zip_outcome(c, reach, ways_of == ZipWays::insert_or_link ? way : 0, 2, &feet[way]);
    if (lookups) (*lookups)[std::size_t(way)] = zip_near_lookups() - looked_up;
    zip_refile_always = 0;
    zip_refill_one_by_one = 0;
    zip_point_walk = 0;
    zip_near_index_min = 256;
    zip_near_counts_refused = 0;
    zip_refuse_early(true);
    mesh_context_free(c);
  }
  for (int way = 1; way < count; ++way) {
    SCOPED_TRACE("way " + std::to_string(way));
    EXPECT_EQ(ways[0].size(), ways[way].size());
    std::size_t diff = 0;
    while (diff < ways[0].size() && diff < ways[way].size() && ways[0][diff] == ways[way][diff])
      ++diff;
    EXPECT_EQ(diff, ways[0].size()) << "first difference at " << diff;
  }
  mesh_state_reset();
  expect_pools_empty();
  return feet[0];
}

// Zero-area facets overlapping on one line; two fans whose borders are
// circles of different point counts a slit apart (closed borders); two
// strips whose border points alternate along a slit.
Facets line_facets(int n) {
  Facets f;
  for (int i = 0; i < n; ++i)
    f.push_back({float(i), 0, 0, float(i + 1), 0, 0, float(i + 2), 0, 0});
  return f;
}

Facets ring_facets(int n) {
  Facets f;
  const double pi = 3.14159265358979323846;
  auto at = [&](double r, int k, int m) {
    return std::array<float, 2>{float(r * std::cos(2 * pi * k / m)),
                                float(r * std::sin(2 * pi * k / m))};
  };
  for (int k = 0; k < n; ++k) {
    const auto a = at(1.0, k, n), b = at(1.0, k + 1, n);
    f.push_back({0, 0, 0, a[0], a[1], 0, b[0], b[1], 0});
  }
  const int m = n + 3;
  for (int k = 0; k < m; ++k) {
    const auto a = at(1.002, k, m), b = at(1.002, k + 1, m), A = at(2.0, k, m),
               B = at(2.0, k + 1, m);
    f.push_back({a[0], a[1], 0, A[0], A[1], 0, B[0], B[1], 0});
    f.push_back({a[0], a[1], 0, B[0], B[1], 0, b[0], b[1], 0});
  }
  return f;
}

Facets strip_facets(int n) {
  Facets f;
  for (int k = 0; k < n; ++k) {
    const float x = float(k), u = x + 0.5f, y = 0.003f;
    f.push_back({x, -1, 0, x + 1, -1, 0, x + 1, 0, 0});
    f.push_back({x, -1, 0, x + 1, 0, 0, x, 0, 0});
    f.push_back({u, y, 0, u + 1, y, 0, u + 1, 1, 0});
    f.push_back({u, y, 0, u + 1, 1, 0, u, 1, 0});
  }
  return f;
}

// Facets and the reaches to zip them at.
struct ZipCase {
  const char* name;
  Facets facets;
  std::vector<double> reaches;
};

std::vector<ZipCase> slit_cases() {
  return {{"line", line_facets(300), {1e-4, 0.5}},
          {"rings", ring_facets(40), {0.003, 0.05}},
          {"strips", strip_facets(60), {0.002, 0.01, 0.6}}};
}

TEST_F(ZipTest, LinkedAndInPlaceSplitsZipAlike) {
  for (const ZipCase& c : slit_cases()) {
    int feet = 0;
    for (double reach : c.reaches)
      for (ZipWays w : {ZipWays::insert_or_link, ZipWays::refile})
        feet += expect_zips_alike([&] { return context_of(c.facets); }, reach, c.name, w);
    EXPECT_GT(feet, 0) << c.name;  // segments were split
  }
}

// Triangles on one edge (0,0,0)-(1,0,0), their third corners on a circle:
// every merge into an end of that edge takes each triangle out of the tree.
Facets edge_fan_facets(int n) {
  Facets f;
  const double pi = 3.14159265358979323846;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * pi * k / n;
    f.push_back({0, 0, 0, 1, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))});
  }
  return f;
}

TEST_F(ZipTest, EmptiedTreeRefilledOrInsertedOneByOneZipsAlike) {
  for (int n : {40, 300})
    for (double reach : {0.05, 0.6})
      expect_zips_alike([&] { return context_of(edge_fan_facets(n)); }, reach,
                        "edge fan " + std::to_string(n), ZipWays::refill);
}

// A midway merge into an end of the fan's edge, from that very point, moves
// no corner and changes no box, and every triangle of the tree is on that
// vertex: the tree stays exactly as it was, the order of every leaf's list
// included (taking them all out and in would build it anew).
TEST_F(ZipTest, MidwayMergeThatMovesNothingLeavesTheTreeAsItWas) {
  MeshContext* c = context_of(edge_fan_facets(300));
  ASSERT_NE(c, nullptr);
  int err = 0;
  ASSERT_EQ(topo_build(c->tree, nullptr, c->run_state, &err, c), 1);  // one vertex per end
  const std::string before = tree_state(c->tree, *c);
  for (const Pt& end : {Pt{0, 0, 0}, Pt{1, 0, 0}}) {
    SCOPED_TRACE(end[0]);
    Pt pos = end;
    EXPECT_EQ(merge_point_into(pos.data(), end.data(), 1, &err, c), 1);
    EXPECT_EQ(pos, end);
    EXPECT_EQ(tree_state(c->tree, *c), before);
  }
  EXPECT_EQ(err, 0);
  mesh_context_free(c);
  mesh_state_reset();
  expect_pools_empty();
}

// Triangles around one corner whose rim is the border: its own near segments
// run its way and are refused.
Facets spike_facets(int n) {
  Facets f;
  const double pi = 3.14159265358979323846;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * pi * k / n, b = 2 * pi * (k + 1) / n;
    f.push_back({0, 0, 0, float(std::cos(a)), float(std::sin(a)), 0, float(std::cos(b)),
                 float(std::sin(b)), 0});
  }
  return f;
}

// The strips with the upper one's facets turned over: borders that run the
// same way along the slit.
Facets turned_strip_facets(int n) {
  Facets f = strip_facets(n);
  for (std::size_t k = 2; k < f.size(); k += 4)
    for (std::size_t j : {k, k + 1}) std::swap_ranges(f[j].begin() + 3, f[j].begin() + 6, f[j].begin() + 6);
  return f;
}

// The tree's leaves by their triangles' ids, in list order.
std::string leaves_by_id(const TreeNode* n) {
  if (n->left) return "(" + leaves_by_id(n->left) + leaves_by_id(n->right) + ")";
  std::string s = "[";
  for (const TriCell* c = n->tris; c; c = c->next)
    s += std::to_string(c->tri && c->tri->topo ? c->tri->topo->id : -1) + " ";
  return s + "]";
}

// Merges of every few corners into themselves (the triangles on them stay
// filed, their cells refiled in place) and now and then into the next
// corner, midway or not, as a pass makes them with the leaf locator on; then
// the answers, the places the points took and the tree.
std::string self_merges(MeshContext* c, std::size_t every) {
  int err = 0;
  EXPECT_EQ(topo_build(c->tree, nullptr, c->run_state, &err, c), 1);
  std::vector<Pt> points;
  tree_for_each_triangle(c->tree, c, [&](TopoTriangle* t) {
    for (const MeshVertex* v : t->v) points.push_back({v->x, v->y, v->z});
    return true;
  });
  tree_locator_on(c);
  std::string out;
  for (std::size_t k = 0; k < points.size(); k += every) {
    Pt pos = points[k];
    const bool onto_next = k % 11 == 5 && k + 1 < points.size();
    const Pt target = onto_next ? points[k + 1] : pos;
    out += std::to_string(merge_point_into(pos.data(), target.data(), k % 3 != 0, &err, c));
    char buf[64];
    std::snprintf(buf, sizeof buf, " %a %a %a,", double(pos[0]), double(pos[1]), double(pos[2]));
    out += buf;
  }
  EXPECT_TRUE(tree_locator_consistent(c));
  tree_locator_off(c);
  EXPECT_EQ(err, 0);
  return out + " tree " + leaves_by_id(c->tree) + " count " + std::to_string(c->tri_count) +
         " cells " + std::to_string(c->leaf_cells);
}

struct SelfMergeCase {
  std::string name;
  std::function<MeshContext*()> make;
  std::size_t every;
};

// Each case's self merges with `way` 0 and 1 end alike; `indexed` (the
// counter of the indexed path, read after each run) grew with way 0 only.
void expect_self_merges_alike(const std::vector<SelfMergeCase>& cases, int& way,
                              const unsigned long long& indexed) {
  for (const SelfMergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ways[2];
    unsigned long long counts[2] = {0, 0};
    for (int w = 0; w < 2; ++w) {
      mesh_state_reset();
      MeshContext* ctx = c.make();
      ASSERT_NE(ctx, nullptr);
      way = w;
      ways[w] = self_merges(ctx, c.every);
      counts[w] = indexed;
      way = 0;
      mesh_context_free(ctx);
    }
    EXPECT_EQ(ways[0], ways[1]);
    EXPECT_GT(counts[0], 0u);
    EXPECT_EQ(counts[1], 0u);
    mesh_state_reset();
    expect_pools_empty();
  }
}

// Merges on a fan of triangles on one edge (whose boxes all reach the leaf
// of that edge), around one corner and on a shared model: the cells they
// refile moved through the leaves' indexes or the leaves listed end alike.
TEST_F(ZipTest, SelfMergesRefileThroughLeafIndexesOrListedAlike) {
  std::vector<SelfMergeCase> cases = {
      {"edge fan", [] { return context_of(edge_fan_facets(300)); }, 1},
      {"spike", [] { return context_of(spike_facets(400)); }, 1}};
  if (const char* root = std::getenv("RV_TEST_DATA")) {
    const std::filesystem::path path = std::filesystem::path(root) / "defects/logo-slit.stl";
    cases.push_back({"logo-slit", [path] { return load_stl_context(path, true); }, 17});
  }
  // Big leaves (the fans' hubs): cells moved through their indexes.
  expect_self_merges_alike(cases, tree_refile_listed, tree_refile_indexed);
}

TEST_F(ZipTest, RefusedSegmentsDroppedBeforeOrAfterTheirSortZipAlike) {
  std::vector<ZipCase> cases = slit_cases();
  cases.push_back({"turned strips", turned_strip_facets(60), {0.002, 0.01, 0.6}});
  cases.push_back({"spike", spike_facets(500), {0.001, 0.05}});
  for (const ZipCase& c : cases)
    for (double reach : c.reaches)
      expect_zips_alike([&] { return context_of(c.facets); }, reach, c.name, ZipWays::refusal);
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) return;
  for (const char* file : {"defects/logo-slit.stl", "admesh/block-nearby-bad.stl"}) {
    const std::filesystem::path path = std::filesystem::path(root) / file;
    MeshContext* c = load_stl_context(path, true);
    ASSERT_NE(c, nullptr) << file;
    const double side = box_max_side(c->tree->box);
    mesh_context_free(c);
    for (double reach : {side / 1e4, 3 * side / 1000})
      expect_zips_alike([&] { return load_stl_context(path, true); }, reach, file, ZipWays::refusal);
  }
}

TEST_F(ZipTest, LinkedAndInPlaceSplitsZipSharedModelsAlike) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file :
       {"defects/logo-slit.stl", "defects/example010-slit.stl", "defects/logo-holes.stl",
        "admesh/block-nearby-bad.stl", "admesh/conveyor-nearby-bad.stl",
        "admesh/hourglass-nearby-bad.stl"}) {
    const std::filesystem::path path = std::filesystem::path(root) / file;
    float box[6];
    {
      MeshContext* c = load_stl_context(path, true);
      ASSERT_NE(c, nullptr) << file;
      std::copy(c->tree->box, c->tree->box + 6, box);
      mesh_context_free(c);
    }
    const double side = box_max_side(box);
    for (double reach : {side / 1e4, 3 * side / 1000})
      for (ZipWays w : {ZipWays::insert_or_link, ZipWays::refile}) {
        const int feet =
            expect_zips_alike([&] { return load_stl_context(path, true); }, reach, file, w);
        std::printf("%s, reach %g: %d foot points\n", file, reach, feet);
      }
  }
}

// Triangles on one edge whose third corners lie closer together than the
// point tolerance (runs of near matches), with a few apart.
Facets close_fan_facets(int n) {
  Facets f;
  for (int k = 0; k < n; ++k) {
    const double a = k % 10 == 9 ? 0.1 * k : 3e-7 * k;
    f.push_back({0, 0, 0, 1, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))});
  }
  return f;
}

// Points looked up by distance (the hub's point matches at distance 0 from
// the segments ending there, the rest from the box tree) or matched against
// every near segment: the same borders and mesh, on one thread and on all.
TEST_F(ZipTest, MatchesLookedUpByDistanceZipAlike) {
  std::vector<ZipCase> cases = slit_cases();
  cases.push_back({"turned strips", turned_strip_facets(60), {0.002, 0.6}});
  cases.push_back({"spike", spike_facets(500), {0.001, 0.05}});
  cases.push_back({"edge fan", edge_fan_facets(300), {0.003, 0.05, 0.6}});
  cases.push_back({"odd edge fan", edge_fan_facets(41), {0.05, 0.6}});
  cases.push_back({"close fan", close_fan_facets(200), {1e-6, 1e-4, 0.05}});
  for (int threads : {1, 0}) {
    std::unique_ptr<ThreadCap> cap;
    if (threads) cap = std::make_unique<ThreadCap>(threads);
    int feet = 0;
    for (const ZipCase& c : cases)
      for (double reach : c.reaches)
        feet += expect_zips_alike([&] { return context_of(c.facets); }, reach, c.name,
                                  ZipWays::near);
    EXPECT_GT(feet, 0);
    const char* root = std::getenv("RV_TEST_DATA");
    if (!root) continue;
    for (const char* file : {"defects/logo-slit.stl", "defects/example010-slit.stl",
                             "admesh/block-nearby-bad.stl", "admesh/hourglass-nearby-bad.stl"}) {
      const std::filesystem::path path = std::filesystem::path(root) / file;
      MeshContext* c = load_stl_context(path, true);
      ASSERT_NE(c, nullptr) << file;
      const double side = box_max_side(c->tree->box);
      mesh_context_free(c);
      for (double reach : {side / 1e4, 3 * side / 1000})
        expect_zips_alike([&] { return load_stl_context(path, true); }, reach, file,
                          ZipWays::near);
    }
  }
}

// A smooth border whose cells are full of its own runs (the spike's rim, the
// rings, a line), its points counted crowded with those cells or without
// them: the same borders and mesh. Leaving those cells out counts fewer
// points crowded, so fewer matches are looked up by distance.
TEST_F(ZipTest, CrowdCountedWithOrWithoutRefusedCellsZipsAlike) {
  std::vector<ZipCase> cases = slit_cases();
  cases.push_back({"spike", spike_facets(500), {0.001, 0.05, 0.3}});
  cases.push_back({"edge fan", edge_fan_facets(300), {0.003, 0.05}});
  cases.push_back({"close fan", close_fan_facets(200), {1e-4, 0.05}});
  int feet = 0;
  long long with_refused = 0, without = 0;
  for (const ZipCase& c : cases)
    for (double reach : c.reaches) {
      std::array<long long, 3> lookups{};
      feet += expect_zips_alike([&] { return context_of(c.facets); }, reach, c.name,
                                ZipWays::crowd, &lookups);
      EXPECT_GE(lookups[0], lookups[1]) << c.name << " reach " << reach;
      with_refused += lookups[0];
      without += lookups[1];
    }
  EXPECT_GT(feet, 0);
  EXPECT_GT(with_refused, without);
}

// Sharp corners merged into the segment starts found by place or among every
// near segment: the same merges and mesh.
TEST_F(ZipTest, CornerTargetsLookedUpByPlaceMergeAlike) {
  std::vector<ZipCase> cases = slit_cases();
  cases.push_back({"spike", spike_facets(500), {0.001, 0.05}});
  cases.push_back({"edge fan", edge_fan_facets(300), {0.003, 0.05, 1.5}});
  cases.push_back({"close fan", close_fan_facets(200), {1e-6, 0.05}});
  double merges = 0;
  for (const ZipCase& c : cases)
    for (double reach : c.reaches) {
      SCOPED_TRACE(std::string(c.name) + " reach " + std::to_string(reach));
      std::vector<double> ways[3];
      for (int way = 0; way < 3; ++way) {
        mesh_state_reset();
        MeshContext* m = context_of(c.facets);
        ASSERT_NE(m, nullptr);
        zip_near_index_min = way == 0 ? INT_MAX : way == 1 ? 0 : 8;
        int err = 0, chains = 0;
        EXPECT_EQ(topo_build(m->tree, nullptr, m->run_state, &err, m), 1);
        PolygonNode* borders = nullptr;
        EXPECT_EQ(trace_gap_chains(&borders, &chains, &err, nullptr, m), 1);
        ZipParams zp;
        zp.zip_distance = zp.gap_tolerance = reach;
        int32_t merged = 0;
        ways[way] = {double(gap_merge_pass(&zp, borders, &err, m, &merged)), double(err),
                     double(merged)};
        for (const PolygonNode* n = borders; n; n = n->next)
          for (int32_t i = 0; i < n->polygon->count; ++i)
            ways[way].insert(ways[way].end(), n->polygon->points[i].pos,
                             n->polygon->points[i].pos + 3);
        tree_for_each_triangle(m->tree, m, [&](TopoTriangle* t) {
          for (const MeshVertex* v : t->v) ways[way].insert(ways[way].end(), {v->x, v->y, v->z});
          ways[way].push_back(toptri_bit(t, ZIP_MARK_BIT));
          return true;
        });
        zip_near_index_min = 256;
        plg_list_free(&borders);
        mesh_context_free(m);
      }
      EXPECT_EQ(ways[0], ways[1]);
      EXPECT_EQ(ways[0], ways[2]);
      merges += ways[0].size() > 2 ? ways[0][2] : 0;
    }
  EXPECT_GT(merges, 0);  // corners were merged
  mesh_state_reset();
}

}  // namespace

// The triangles at each merge's points found through the big leaves'
// corner indexes or by walking the leaves: fans on one edge (whose blades
// all reach the leaves of the edge), a fan whose tips lie closer than the
// point tolerance, triangles around one corner, slits and shared models
// zip alike.
TEST_F(ZipTest, PointsFoundThroughCornerIndexesOrByWalksZipAlike) {
  std::vector<ZipCase> cases = slit_cases();
  cases.push_back({"spike", spike_facets(500), {0.001, 0.05}});
  cases.push_back({"edge fan", edge_fan_facets(300), {0.003, 0.05, 0.6}});
  cases.push_back({"edge fan 601", edge_fan_facets(601), {0.05, 2.0}});
  cases.push_back({"close fan", close_fan_facets(300), {1e-6, 1e-4, 0.05}});
  int feet = 0;
  for (const ZipCase& c : cases)
    for (double reach : c.reaches)
      feet += expect_zips_alike([&] { return context_of(c.facets); }, reach, c.name,
                                ZipWays::point);
  EXPECT_GT(feet, 0);
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) return;
  for (const char* file : {"defects/logo-slit.stl", "admesh/block-nearby-bad.stl"}) {
    const std::filesystem::path path = std::filesystem::path(root) / file;
    if (!std::filesystem::exists(path)) continue;
    MeshContext* c = load_stl_context(path, true);
    ASSERT_NE(c, nullptr) << file;
    const double side = box_max_side(c->tree->box);
    mesh_context_free(c);
    for (double reach : {side / 1e4, 3 * side / 1000})
      expect_zips_alike([&] { return load_stl_context(path, true); }, reach, file, ZipWays::point);
  }
}

// Merges into corners and into themselves with the leaf locator on (the
// corner indexes kept up through every step) end as the walks leave them;
// the fans' big leaves were read through their indexes.
TEST_F(ZipTest, SelfMergesFindPointsThroughCornerIndexesOrWalksAlike) {
  // Leaves read through a corner index.
  expect_self_merges_alike({{"edge fan", [] { return context_of(edge_fan_facets(300)); }, 1},
                            {"close fan", [] { return context_of(close_fan_facets(300)); }, 1},
                            {"spike", [] { return context_of(spike_facets(400)); }, 1}},
                           zip_point_walk, tree_point_indexed);
}

}  // namespace mesh_repair_zip_test
