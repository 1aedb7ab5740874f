#include "mesh/repair/repair_stages.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mesh/repair/chains.h"
#include "mesh/repair/gap_fill.h"
#include "mesh/repair/tests/repair_stage_fixture.h"
#include "mesh/repair/zip.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tolerance.h"
#include "mesh/tritri.h"

namespace mesh_repair_repair_stages_test {

namespace {

// Two halves of the box [0, 10] x [0, 4] x [0, 4], cut at x = 5; the upper
// half moved by `slit` in x, so that a crack of that width runs between
// them. Each half is open at the cut, with border points every unit.
std::vector<Facet> slit_box(float slit) {
  std::vector<Facet> a = grid_box_facets({0, 0, 0}, {5, 4, 4}, 4, {"x+"});
  std::vector<Facet> b = grid_box_facets({5, 0, 0}, {10, 4, 4}, 4, {"x-"});
  translate(b, {slit, 0, 0});
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// n triangles on the edge (0,0,0)-(1,0,0), their third corners around it.
std::vector<Facet> edge_fan(int n) {
  const double pi = std::acos(-1.0);
  std::vector<Facet> f;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * pi * k / n;
    f.push_back({0, 0, 0, 1, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))});
  }
  return f;
}

// n triangles around the corner (0,0,0) in the plane z = 0.
std::vector<Facet> spike(int n) {
  const double pi = std::acos(-1.0);
  std::vector<Facet> f;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * pi * k / n, b = 2 * pi * (k + 1) / n;
    f.push_back({0, 0, 0, float(std::cos(a)), float(std::sin(a)), 0, float(std::cos(b)),
                 float(std::sin(b)), 0});
  }
  return f;
}

// Every item's gap chains found: points and edge records, item after item
// (the chains freed); *counter the chains counted.
std::vector<uintptr_t> item_gap_words(MeshContext* ctx, int* counter) {
  ErrorItemList& items = error_items();
  std::vector<uintptr_t> out;
  int err = 0;
  *counter = 0;
  EXPECT_EQ(meshmend_find_item_gaps(ctx, &items, counter, &err), 1);
  EXPECT_EQ(err, 0);
  for (int32_t i = 0; i < items.count; ++i) {
    out.push_back(uintptr_t(plg_list_count(items.records[i].gaps)));
    append_polygon_words(items.records[i].gaps, out);
    plg_list_free(&items.records[i].gaps);
  }
  return out;
}

}  // namespace

// ---- Topology rebuild ---------------------------------------------------------------------------

TEST_F(RepairStageTest, ReconstructionCountsAndReports) {
  ASSERT_TRUE(start({"-m", "0.00001"}, cube_without_facet()));
  int err = 0;
  ASSERT_EQ(meshmend_reconstruct(ctx, 1, 1, &err), 1);
  EXPECT_EQ(err, 0);
  const std::string s = printed();
  EXPECT_TRUE(has(s, "meshmend(info): reconstructing the topology information.\n")) << s;
  EXPECT_TRUE(has(s, "meshmend(WARNING): 3 triangles with less than three neighbors after "
                     "reconstruction.\n"))
      << s;
  EXPECT_FALSE(has(s, "disconnected components")) << s;
  EXPECT_EQ(ctx->run_state->result_counters[0], 8);
  EXPECT_EQ(repair_run_block(ctx)->three_neighbour_count, 8);
  EXPECT_EQ(topo()->merge_switch, 0);
  // Links only: nothing to print without report, the counts are the same.
  ASSERT_EQ(meshmend_reconstruct(ctx, 0, 0, &err), 1);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(topo()->merge_switch, 1);
  EXPECT_EQ(ctx->run_state->result_counters[0], 8);
  // The same counts, printed again on demand.
  topology_report(ctx);
  EXPECT_TRUE(has(printed(), "3 triangles with less than three neighbors"));
}

TEST_F(RepairStageTest, ReconstructionReportsComponents) {
  std::vector<Facet> f = cube_facets();
  std::vector<Facet> g = box_facets({20, 0, 0}, {25, 5, 5});
  f.insert(f.end(), g.begin(), g.end());
  ASSERT_TRUE(start({"-m", "0.00001"}, f));
  int err = 0;
  ASSERT_EQ(meshmend_reconstruct(ctx, 1, 1, &err), 1);
  const std::string s = printed();
  EXPECT_TRUE(has(s, "the number of disconnected components after reconstruction: 2.\n")) << s;
  EXPECT_FALSE(has(s, "less than three neighbors")) << s;
  EXPECT_EQ(repair_run_block(ctx)->component_count, 2);
  EXPECT_EQ(inconsistent_links(), 0);
}

TEST_F(RepairStageTest, ReconstructionMergesTheCornersOfNewTriangles) {
  // The missing facet comes back as a triangle with corners of its own, as
  // the polygon triangulator makes them: a rebuild links it, with merging or
  // without (exactly coinciding corners share their vertex once linked).
  const std::vector<Facet> all = cube_facets();
  for (int merge = 0; merge < 2; ++merge) {
    SCOPED_TRACE(merge);
    ASSERT_TRUE(start({"-m", "0.00001"}, cube_without_facet()));
    EXPECT_EQ(closed(), 8);
    TopoTriangle* t = nullptr;
    int err = 0;
    ASSERT_EQ(toptri_new(&t, &err), 1);
    for (int k = 0; k < 3; ++k) {
      t->v[k]->x = all.back()[static_cast<std::size_t>(3 * k)];
      t->v[k]->y = all.back()[static_cast<std::size_t>(3 * k + 1)];
      t->v[k]->z = all.back()[static_cast<std::size_t>(3 * k + 2)];
    }
    TriCell* list = nullptr;
    ASSERT_NE(trilist_push_topo(t, nullptr, &list, &err, ctx), nullptr);
    toptri_box(t, list->tri->box);
    box_widen(list->tri->box, point_tolerance);
    tri_assign_id(list->tri, 0, ctx);
    int inserted = 0;
    ASSERT_EQ(tree_insert_triangle(list->tri, &inserted, ctx), 1);
    trilist_free(&list, ctx);
    ASSERT_EQ(meshmend_reconstruct(ctx, merge, 0, &err), 1);
    EXPECT_EQ(ctx->run_state->result_counters[0], 12);
    EXPECT_EQ(closed(), 12);
    EXPECT_EQ(inconsistent_links(), 0);
    reset();
    shell_services_install(shell_services_headless());
  }
}

// ---- Gap search ---------------------------------------------------------------------------------

TEST_F(RepairStageTest, AClosedCubeHasNoGaps) {
  ASSERT_TRUE(start({"-m", "0.00001"}, cube_facets()));
  EXPECT_EQ(closed(), 12);
  int err = 0;
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  EXPECT_EQ(topo()->gap_count, 0);
  EXPECT_EQ(topo()->floating_count, 0);
  const std::string s = printed();
  EXPECT_EQ(s, "meshmend(WARNING): gap(s) in the triangle mesh, searching ....\n");
}

TEST_F(RepairStageTest, GapSearchFindsBordersAndFloatingTriangles) {
  std::vector<Facet> f = cube_without_facet();
  f.push_back({20, 0, 0, 21, 0, 0, 20, 1, 0});  // alone in space
  ASSERT_TRUE(start({"-m", "0.00001"}, f));
  int err = 0;
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  EXPECT_EQ(topo()->gap_count, 1);
  EXPECT_EQ(topo()->item_gap_count, 1);
  ASSERT_NE(topo()->gaps, nullptr);
  EXPECT_TRUE(plg_is_closed(topo()->gaps->polygon));
  EXPECT_EQ(topo()->gaps->polygon->count, 4);
  EXPECT_EQ(topo()->floating_count, 1);
  EXPECT_EQ(trilist_length(topo()->floating), 1);
  const std::string s = printed();
  // The gap's corners are three cube corners: the longest span is a face
  // diagonal.
  EXPECT_TRUE(has(s, "meshmend(info): longest possible fill triangle edge: 14.14 units.\n")) << s;
  // A second search starts afresh.
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  EXPECT_EQ(topo()->gap_count, 1);
  EXPECT_EQ(topo()->floating_count, 1);
}

TEST_F(RepairStageTest, RemovingUnconnectedTriangles) {
  std::vector<Facet> f = cube_facets();
  f.push_back({20, 0, 0, 21, 0, 0, 20, 1, 0});
  f.push_back({30, 0, 0, 31, 0, 0, 30, 1, 0});
  ASSERT_TRUE(start({"-m", "0.00001"}, f));
  int err = 0;
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  ASSERT_EQ(topo()->floating_count, 2);
  printed();
  ASSERT_EQ(remove_unconnected_triangles(topo()->floating, ctx), 1);
  EXPECT_EQ(printed(), "meshmend(info): removing triangles with no neighbors.\n");
  EXPECT_EQ(triangles(), 12);
  EXPECT_EQ(closed(), 12);
}

TEST(GapDiameter, MatchesEveryPairCompared) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-50.0f, 50.0f);
  struct Case {
    const char* name;
    int n;
    bool circle;
  };
  const Case cases[] = {{"three", 3, false},       {"small", 64, false},  {"just above", 65, false},
                        {"scattered", 700, false}, {"circle", 2000, true}, {"odd circle", 1999, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntersectionPolygon* p = nullptr;
    ASSERT_EQ(plg_new(&p, 0), 1);
    for (int i = 0; i < c.n; ++i) {
      float q[3];
      if (c.circle) {
        const double a = 2.0 * M_PI * i / c.n;
        q[0] = static_cast<float>(40.0 * std::cos(a));
        q[1] = static_cast<float>(25.0 * std::sin(a));
        q[2] = 0.3f * std::sin(7.0f * static_cast<float>(a));
      } else {
        q[0] = u(rng);
        q[1] = u(rng);
        q[2] = u(rng);
      }
      ASSERT_NE(plg_add_point(p, q, nullptr, 0), nullptr);
    }
    double brute = 0.0;
    for (int i = 0; i < c.n; ++i)
      for (int j = i + 1; j < c.n; ++j) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) {
          const double d = static_cast<double>(p->points[i].pos[k]) - p->points[j].pos[k];
          s += d * d;
        }
        brute = std::max(brute, s);
      }
    EXPECT_DOUBLE_EQ(gap_polygon_diameter(p, 0.0), std::sqrt(brute));
    plg_destroy(p);
  }
}

TEST(GapDiameter, ALongBorderStaysQuick) {
  // A border of 20,000 points on a circle, where many pairs come close to the
  // longest.
  IntersectionPolygon* p = nullptr;
  ASSERT_EQ(plg_new(&p, 0), 1);
  const int n = 20000;
  for (int i = 0; i <= n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    const float q[3] = {static_cast<float>(50.0 * std::cos(a)), static_cast<float>(50.0 * std::sin(a)),
                        0.0f};
    ASSERT_NE(plg_add_point(p, q, nullptr, 0), nullptr);
  }
  EXPECT_NEAR(gap_polygon_diameter(p, 0.0), 100.0, 1e-3);
  plg_destroy(p);
}

// ---- Stitching ----------------------------------------------------------------------------------

TEST_F(RepairStageTest, StitchingWithoutBDoesNothing) {
  ASSERT_TRUE(start({"-m", "0.00001"}, slit_box(0.5f)));
  int err = 0;
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  const int before = triangles();
  ASSERT_EQ(meshmend_stitch(ctx, &err, 0), 1);
  EXPECT_EQ(triangles(), before);
  EXPECT_EQ(topo()->gap_count, 2);
}

TEST_F(RepairStageTest, StitchingClosesASlitWithinTheTolerance) {
  // -b 1 zips at 0.01, 0.1 and 1: the last distance reaches the 0.5 slit;
  // -b 0.4 ends at 0.4 and leaves it open, whatever -q says.
  struct Case {
    std::vector<std::string> options;
    bool closes;
  };
  const Case cases[] = {{{"-b", "1"}, true},
                        {{"-b", "0.4"}, false},
                        {{"-b", "0.4", "-q", "5"}, false},
                        {{"-b", "0.6", "-3"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    std::vector<std::string> options = {"-m", "0.00001"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    ASSERT_TRUE(start(options, slit_box(0.5f)));
    const int open_before = triangles() - closed();
    EXPECT_GT(open_before, 0);
    int err = 0;
    ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
    EXPECT_EQ(topo()->gap_count, 2);
    ASSERT_EQ(meshmend_stitch(ctx, &err, 0), 1);
    EXPECT_EQ(err, 0);
    const double b = repair_options().stitch_tolerance;
    EXPECT_DOUBLE_EQ(repair_low_stitch_tolerance(), b / 100.0);
    EXPECT_DOUBLE_EQ(fill()->stitch_step, b);
    EXPECT_DOUBLE_EQ(fill()->direction_cos_limit, 0.7);
    if (c.closes) {
      EXPECT_EQ(topo()->gap_count, 0);
      EXPECT_EQ(closed(), triangles());
      EXPECT_EQ(ctx->run_state->result_counters[0], triangles());
      EXPECT_EQ(inconsistent_links(), 0);
    } else {
      EXPECT_EQ(topo()->gap_count, 2);
      EXPECT_EQ(triangles() - closed(), open_before);
    }
    // No report lines after a stitch.
    EXPECT_FALSE(has(printed(), "after reconstruction")) << out;
    reset();
    shell_services_install(shell_services_headless());
  }
}

TEST_F(RepairStageTest, StitchingOrientsHalvesThatRanOppositeWays) {
  // The upper half comes with its triangles turned inside out; once zipped
  // to the lower half the joined piece is oriented as one.
  std::vector<Facet> a = grid_box_facets({0, 0, 0}, {5, 4, 4}, 4, {"x+"});
  std::vector<Facet> b = grid_box_facets({5, 0, 0}, {10, 4, 4}, 4, {"x-"});
  translate(b, {0.5f, 0, 0});
  for (Facet& f : b)
    for (int k = 0; k < 3; ++k) std::swap(f[static_cast<std::size_t>(3 + k)], f[static_cast<std::size_t>(6 + k)]);
  a.insert(a.end(), b.begin(), b.end());
  ASSERT_TRUE(start({"-m", "0.00001", "-b", "1"}, a));
  int err = 0;
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  ASSERT_EQ(meshmend_stitch(ctx, &err, 0), 1);
  EXPECT_EQ(closed(), triangles());
  EXPECT_EQ(inconsistent_links(), 0);
  EXPECT_GT(signed_volume(), 0.0);  // facing out
}

TEST_F(RepairStageTest, StitchingKeepsTrianglesThatFloatedBefore) {
  std::vector<Facet> f = slit_box(0.5f);
  f.push_back({40, 0, 0, 41, 0, 0, 40, 1, 0});
  ASSERT_TRUE(start({"-m", "0.00001", "-b", "1"}, f));
  int err = 0;
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  ASSERT_EQ(topo()->floating_count, 1);
  ASSERT_EQ(meshmend_stitch(ctx, &err, 0), 1);
  EXPECT_EQ(topo()->floating_count, 1);
  EXPECT_EQ(triangles() - closed(), 1);
}

TEST_F(RepairStageTest, StitchingAfterSmoothFillingUsesTheSmoothAccuracy) {
  ASSERT_TRUE(start({"-m", "0.00001", "-b", "0.01"}, slit_box(0.5f)));
  int err = 0;
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  fill()->smooth_accuracy = 1.0;
  ASSERT_EQ(meshmend_stitch(ctx, &err, 1), 1);
  EXPECT_EQ(topo()->gap_count, 0);
  EXPECT_EQ(closed(), triangles());
  EXPECT_DOUBLE_EQ(repair_options().stitch_tolerance, 0.01);  // restored
}

TEST_F(RepairStageTest, SlitModelsAreStitched) {
  const std::filesystem::path data = test_data();
  if (data.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"defects/logo-slit.stl", "defects/example010-slit.stl"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(start_file({"-m", "0.0001", "-b", "1"}, data / file));
    const int open_before = triangles() - closed();
    ASSERT_GT(open_before, 0);
    int err = 0;
    ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
    ASSERT_EQ(meshmend_stitch(ctx, &err, 0), 1);
    EXPECT_EQ(ctx->run_state->result_counters[0], closed());
    EXPECT_LT(triangles() - closed(), open_before / 4);
    reset();
    shell_services_install(shell_services_headless());
  }
}

// Stitching leaves out the rebuild after a zip step that applied nothing
// when the rebuild before it left no edge error or floating triangle: a
// rebuild without the weld, done again on the unchanged mesh, gives the same
// open triangles in the same order and the same borders.
TEST_F(RepairStageTest, ARebuildOfAnUnchangedMeshGivesTheSameBorders) {
  const std::filesystem::path data = test_data();
  if (data.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"defects/logo-holes.stl", "defects/example010-holes.stl",
                           "defects/logo-slit.stl"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(start_file({"-m", "0.0001", "-b", "0.01"}, data / file));
    int err = 0;
    OpenTriangles open;
    ASSERT_EQ(open_triangles_collect(&open, nullptr, ctx, &err, 1), 1);
    // The open triangles and the border points after one rebuild.
    auto rebuild = [&](int merge) {
      std::vector<const TriRecord*> tris;
      std::vector<float> points;
      EXPECT_EQ(mesh_relink_open(ctx, merge, &open, 0.01, nullptr, &err), 1);
      for (const TriCell* c = open.list; c; c = c->next) tris.push_back(c->tri);
      PolygonNode* gaps = nullptr;
      int count = 0;
      EXPECT_EQ(open_triangles_trace(&open, &gaps, &count, &err, ctx), 1);
      for (const PolygonNode* g = gaps; g; g = g->next) {
        points.push_back(static_cast<float>(g->polygon->count));
        for (int32_t i = 0; i < g->polygon->count; ++i)
          points.insert(points.end(), g->polygon->points[i].pos, g->polygon->points[i].pos + 3);
      }
      plg_list_free(&gaps);
      return std::make_pair(tris, points);
    };
    // With the weld, as the first rebuild of stitching; then without.
    const auto first = rebuild(1);
    ASSERT_FALSE(first.first.empty());
    ASSERT_EQ(ctx->run_state->edge_errors.count, 0);
    for (int again = 0; again < 2; ++again) {
      const auto next = rebuild(0);
      EXPECT_TRUE(first.first == next.first);
      EXPECT_TRUE(first.second == next.second);
    }
    open_triangles_free(&open, ctx);
    reset();
    shell_services_install(shell_services_headless());
  }
}

// ---- Borders per item, refinement, cutting ------------------------------------------------------

TEST_F(RepairStageTest, ItemGapsAreTracedPerItem) {
  std::vector<Facet> f = cube_without_facet();
  std::vector<Facet> g = box_facets({20, 0, 0}, {25, 5, 5});
  g.erase(g.begin());
  f.insert(f.end(), g.begin(), g.end());
  std::vector<Facet> h = box_facets({40, 0, 0}, {45, 5, 5});
  f.insert(f.end(), h.begin(), h.end());
  ASSERT_TRUE(start({"-m", "0.00001"}, f));
  ErrorItemList& items = error_items();
  ASSERT_EQ(items.count, 3);
  int counter = 0, err = 0;
  ASSERT_EQ(meshmend_find_item_gaps(ctx, &items, &counter, &err), 1);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(topo()->item_gap_count, 2);
  for (int32_t i = 0; i < items.count; ++i) {
    const ShellRecord& item = items.records[i];
    const int n = plg_list_count(item.gaps);
    EXPECT_EQ(n, item.open_count > 0 ? 1 : 0) << i;
  }
  EXPECT_TRUE(has(printed(), "gap(s) in the triangle mesh, searching ....\n"));
}

// Items whose shells have no triangle of one or two neighbours (lone
// triangles, closed boxes) are passed over: the gaps found are those of
// searching every item's box.
TEST_F(RepairStageTest, ItemGapsPassOverShellsWithoutBorders) {
  std::vector<Facet> f = cube_without_facet();
  std::vector<Facet> h = box_facets({40, 0, 0}, {45, 5, 5});
  f.insert(f.end(), h.begin(), h.end());
  for (int k = 0; k < 6; ++k) f.push_back({0.5f, 0.5f, 0.5f, 2, 0.5f, 0.5f, 0.5f, 2, 0.5f});
  for (int k = 0; k < 4; ++k) {
    const float z = 10.0f + static_cast<float>(k);
    f.push_back({0, 0, z, 1, 0, z, 0, 1, z});
  }
  std::vector<std::vector<int>> found;
  for (bool every : {false, true}) {
    SCOPED_TRACE(every);
    reset();
    ASSERT_TRUE(start({"-m", "0.00001"}, f));
    ErrorItemList& items = error_items();
    ASSERT_GT(items.count, 3);
    int counter = 0, err = 0;
    item_gaps_search_every_item(every);
    EXPECT_EQ(meshmend_find_item_gaps(ctx, &items, &counter, &err), 1);
    item_gaps_search_every_item(false);
    EXPECT_EQ(counter, 1);
    std::vector<int> per_item;
    for (int32_t i = 0; i < items.count; ++i) per_item.push_back(plg_list_count(items.records[i].gaps));
    found.push_back(per_item);
  }
  EXPECT_EQ(found[0], found[1]);
}

TEST_F(RepairStageTest, ItemGapsAreTheSameAsSearchedBefore) {
  // Triangles on one edge (0,0,0)-(1,0,0), their third corners round it.
  auto fan = [](int n, int copies, float z) {
    std::vector<Facet> f;
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * 3.141592653589793 * i / n;
      const Facet t{0, 0, z, 1, 0, z, 0.5f, float(std::cos(a)), float(std::sin(a)) + z};
      for (int c = 0; c < copies; ++c) f.push_back(t);
    }
    return f;
  };
  std::vector<std::pair<std::string, std::vector<Facet>>> shapes = {
      {"even", fan(10, 1, 0)},   {"odd", fan(9, 1, 0)},       {"even copies", fan(40, 2, 0)},
      {"odd copies", fan(33, 3, 0)}, {"identical", fan(1, 70, 0)}, {"identical pairs", fan(2, 35, 0)}, {"big", fan(150, 1, 0)}};
  {
    std::vector<Facet> stacked;
    for (int k = 0; k < 4; ++k) {
      const std::vector<Facet> f = fan(21 + k, 1, 0.25f * k);
      stacked.insert(stacked.end(), f.begin(), f.end());
    }
    shapes.emplace_back("stacked", stacked);
  }
  if (!test_data().empty()) shapes.emplace_back("defects/logo-holes.stl", std::vector<Facet>{});
  auto outcome = [&](int* counter) { return item_gap_words(ctx, counter); };
  for (const auto& [name, facets] : shapes) {
    for (const std::size_t from : {std::size_t{0}, std::size_t{64}}) {
      SCOPED_TRACE(name + " " + std::to_string(from));
      chain_leaf_index_from(from);
      if (facets.empty())
        ASSERT_TRUE(start_file({"-m", "0.0001"}, test_data() / name));
      else
        ASSERT_TRUE(start({"-m", "0.00001"}, facets));
      EXPECT_GT(error_items().count, 0);
      int before = 0, now = 0;
      chain_search_as_before(true);
      const std::vector<uintptr_t> old = outcome(&before);
      chain_search_as_before(false);
      EXPECT_EQ(outcome(&now), old);
      EXPECT_EQ(now, before);
      // Through the whole tree's corner index from the first search.
      chain_tree_index_from(0);
      EXPECT_EQ(outcome(&now), old);
      EXPECT_EQ(now, before);
      chain_tree_index_from(kChainTreeIndexTreeSize);
      EXPECT_TRUE(before > 0 || name == "identical");
      reset();
    }
  }
  chain_leaf_index_from(64);
}

// The items' borders read at once from the tree (their starts and the index
// of the border corners) give the chains the walks give, in the same order,
// on files and hostile shapes, on one thread and eight.
TEST_F(RepairStageTest, ItemGapsFromTheTreesBordersAreThoseOfTheWalks) {
  const double pi = std::acos(-1.0);
  std::vector<std::pair<std::string, std::vector<Facet>>> shapes;
  {
    std::vector<Facet> strip, scattered, fan, flipped, thin;
    for (int i = 0; i < 3000; ++i) {
      const float x = float(i);
      strip.push_back({x, 0, 0, x + 1, 0, 0, x, 1, 0});
      const float gx = float(i % 60) * 3, gy = float(i / 60) * 3;
      scattered.push_back({gx, gy, 0, gx + 1, gy, 0, gx, gy + 1, 0});
      const double a = 2 * pi * i / 3000;
      fan.push_back({0, 0, 0, 1, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))});
      flipped.push_back(i % 2 ? Facet{0, 0, 0, 0, 1, 0, 1, 0, 0} : Facet{0, 0, 0, 1, 0, 0, 0, 1, 0});
      const float u = float(i / 2);
      thin.push_back(i % 2 ? Facet{u, 0, 0, u + 1, 0, 0, u + 1, 1e-4f, 0}
                           : Facet{u, 0, 0, u + 1, 1e-4f, 0, u, 1e-4f, 0});
    }
    // Copies on one edge: several border triangles meet at each point, the
    // search's order decides.
    std::vector<Facet> copies;
    for (int i = 0; i < 33; ++i) {
      const double a = 2 * pi * i / 33;
      for (int c = 0; c < 3; ++c)
        copies.push_back({0, 0, 0, 1, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))});
    }
    shapes = {{"strip", strip}, {"scattered", scattered}, {"fan", fan}, {"flipped", flipped},
              {"thin strip", thin}, {"spike", spike(3000)}, {"slit", slit_box(0.001f)},
              {"fan copies", copies}};
  }
  if (!test_data().empty())
    for (const char* name : {"defects/logo-holes.stl", "defects/example010-holes.stl",
                             "defects/logo-slit.stl", "defects/example010-flipped.stl",
                             "openscad/surface_image.stl", "admesh/block-fill-holes-bad.stl"})
      if (std::filesystem::exists(test_data() / name)) shapes.emplace_back(name, std::vector<Facet>{});
  auto outcome = [&](int* counter) { return item_gap_words(ctx, counter); };
  int found = 0;
  for (const auto& [name, facets] : shapes)
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(name + " " + std::to_string(threads));
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(threads));
      if (facets.empty())
        ASSERT_TRUE(start_file({"-m", "0.0001"}, test_data() / name));
      else
        ASSERT_TRUE(start({"-m", "0.00001"}, facets));
      int before = 0, now = 0, walked = 0;
      chain_search_as_before(true);
      const std::vector<uintptr_t> old = outcome(&before);
      chain_search_as_before(false);
      EXPECT_EQ(outcome(&now), old);
      EXPECT_EQ(now, before);
      // The border corners indexed however many they are.
      item_gaps_index_borders_always(true);
      EXPECT_EQ(outcome(&now), old);
      item_gaps_index_borders_always(false);
      EXPECT_EQ(now, before);
      // Without the whole tree's index: the starts alone, the leaves walked.
      chain_tree_index_from(SIZE_MAX);
      EXPECT_EQ(outcome(&walked), old);
      chain_tree_index_from(kChainTreeIndexTreeSize);
      EXPECT_EQ(walked, before);
      found += before;
      reset();
    }
  EXPECT_GT(found, 0);
}

// An item's box narrower than its shell (a stale box) reaches only some of
// the leaves holding its shell: the search over the leaves it reaches finds
// what a walk of the tree over that box finds. Two open boxes, one inside the
// other, share leaves, so each shell's records run leaf by leaf between the
// other's.
TEST_F(RepairStageTest, ItemGapsInPartOfTheShellAreThoseOfATreeWalk) {
  std::vector<Facet> f = grid_box_facets({0, 0, 0}, {10, 10, 10}, 12, {"x+"});
  for (const Facet& x : grid_box_facets({0.5f, 0.5f, 0.5f}, {9.5f, 9.5f, 9.5f}, 12, {"y-"}))
    f.push_back(x);
  // The part of each box kept, as fractions of it per axis: low then high.
  struct Part {
    const char* name;
    std::array<float, 6> at;
  };
  const Part parts[] = {{"upper x half", {0.5f, 0, 0, 1, 1, 1}},
                        {"lower y half", {0, 0, 0, 1, 0.5f, 1}},
                        {"corner", {0.6f, 0, 0.6f, 1, 0.4f, 1}},
                        {"middle slab", {0, 0.45f, 0, 1, 0.55f, 1}},
                        {"thin strip", {0.9f, 0.1f, 0, 1, 0.2f, 1}}};
  int found = 0;
  for (const Part& part : parts)
    for (const std::size_t from : {std::size_t{0}, std::size_t{64}}) {
      SCOPED_TRACE(std::string(part.name) + " " + std::to_string(from));
      chain_leaf_index_from(from);
      std::vector<uintptr_t> out[3];
      int counters[3] = {0, 0, 0};
      reset();
      ASSERT_TRUE(start({"-m", "0.00001"}, f));
      ErrorItemList& items = error_items();
      ASSERT_EQ(items.count, 2);
      for (int32_t i = 0; i < items.count; ++i) {
        float* b = items.records[i].box;
        const float lo[3] = {b[0], b[1], b[2]}, hi[3] = {b[3], b[4], b[5]};
        for (int d = 0; d < 3; ++d) {
          b[d] = lo[d] + (hi[d] - lo[d]) * part.at[std::size_t(d)];
          b[d + 3] = lo[d] + (hi[d] - lo[d]) * part.at[std::size_t(d + 3)];
        }
      }
      // All ways on the same mesh (the chains name its edge records): as
      // before, as now, through the whole tree's corner index.
      for (const int way : {1, 0, 2}) {
        chain_search_as_before(way == 1);
        if (way == 2) chain_tree_index_from(0);
        int err = 0;
        EXPECT_EQ(meshmend_find_item_gaps(ctx, &items, &counters[way], &err), 1);
        chain_search_as_before(false);
        chain_tree_index_from(kChainTreeIndexTreeSize);
        EXPECT_EQ(err, 0);
        for (int32_t i = 0; i < items.count; ++i) {
          out[way].push_back(uintptr_t(plg_list_count(items.records[i].gaps)));
          append_polygon_words(items.records[i].gaps, out[way]);
          plg_list_free(&items.records[i].gaps);
        }
      }
      EXPECT_EQ(out[0], out[1]);
      EXPECT_EQ(out[2], out[1]);
      EXPECT_EQ(counters[0], counters[1]);
      EXPECT_EQ(counters[2], counters[1]);
      found += counters[1];
    }
  chain_leaf_index_from(64);
  reset();
  EXPECT_GT(found, 0);
}

TEST_F(RepairStageTest, RefiningGapTrianglesKeepsTheMeshWhole) {
  ASSERT_TRUE(start({"-m", "0.00001", "-d", "2"}, cube_without_facet()));
  int err = 0;
  // Mark the triangles at the gap, as the result step's search does.
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  int changed = 0;
  ASSERT_EQ(meshmend_refine(&error_items(), &changed, &err, ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(changed, 3);
  ASSERT_EQ(meshmend_retopologise(&err, ctx), 1);
  EXPECT_GT(triangles(), 11);
  EXPECT_EQ(ctx->run_state->result_counters[0], closed());
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  EXPECT_EQ(topo()->gap_count, 1);
  EXPECT_EQ(inconsistent_links(), 0);
}

TEST_F(RepairStageTest, CutPairAcceptance) {
  ASSERT_TRUE(start({"-m", "0.00001"}, cube_facets()));
  std::vector<TopoTriangle*> t;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* x) {
    t.push_back(x);
    return true;
  });
  ASSERT_EQ(t.size(), 12u);
  RepairRunState* rs = ctx->run_state;
  for (TopoTriangle* x : t) x->group = 1;
  rs->trace_pair_data = 1;
  TopoTriangle* a = t[0];
  TopoTriangle* linked = a->nb[0];
  TopoTriangle* apart = nullptr;   // no link, not parallel
  TopoTriangle* facing = nullptr;  // the opposite side, parallel
  for (TopoTriangle* x : t) {
    if (x == a || toptri_neighbour_count(x) != 3) continue;
    bool nb = false;
    for (TopoTriangle* y : a->nb) nb = nb || y == x;
    if (nb) continue;
    const double c = vec3_dot(a->normal, x->normal);
    if (std::fabs(c) < 0.5 && !apart) apart = x;
    if (c < -0.99 && !facing) facing = x;
  }
  ASSERT_TRUE(linked && apart && facing);
  EXPECT_EQ(cut_pair_accept(1, 1, a, a, rs), 0);
  EXPECT_EQ(cut_pair_accept(1, 1, a, linked, rs), 0);
  EXPECT_EQ(cut_pair_accept(1, 1, a, facing, rs), 0);
  EXPECT_EQ(cut_pair_accept(1, 1, a, apart, rs), 1);
  rs->trace_pair_data = 2;  // neither belongs to the current item
  EXPECT_EQ(cut_pair_accept(1, 1, a, apart, rs), 0);
  apart->group = 2;
  EXPECT_EQ(cut_pair_accept(1, 1, a, apart, rs), 1);
}

TEST_F(RepairStageTest, CrossingCubesAreCutApart) {
  std::vector<Facet> f = cube_facets();
  std::vector<Facet> g = box_facets({5, 3, 3}, {15, 7, 7});
  f.insert(f.end(), g.begin(), g.end());
  ASSERT_TRUE(start({"-m", "0.00001"}, f));
  ASSERT_EQ(error_items().count, 2);
  const int before = triangles();
  IntersectionSet cuts{};
  int err = 0;
  ASSERT_EQ(meshmend_fix_intersections(&error_items(), &cuts, &err, ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_GT(isect_set_polygon_count(&cuts), 0u);
  isect_set_free(&cuts, ctx);
  EXPECT_GT(triangles(), before);
  EXPECT_EQ(ctx->run_state->result_counters[0], closed());
  EXPECT_EQ(inconsistent_links(), 0);
}

// ---- Open set kept between stages ---------------------------------------------------------------

TEST_F(RepairStageTest, TheKeptOpenSetServesOnlyAnUnchangedMesh) {
  ASSERT_TRUE(start({"-m", "0.00001"}, cube_without_facet()));
  int err = 0;
  OpenTriangles open;
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  ASSERT_EQ(open_triangles_take(ctx, &open), 1);
  EXPECT_EQ(open.count, 3);
  EXPECT_EQ(open.exact, 1);
  EXPECT_EQ(open_triangles_take(ctx, &open), 0);  // taken once
  open_triangles_free(&open, ctx);
  // Any walk between the stages drops it.
  ASSERT_EQ(meshmend_find_gaps(ctx, &err), 1);
  ++ctx->visit_stamp;
  EXPECT_EQ(open_triangles_take(ctx, &open), 0);
  EXPECT_EQ(open.list, nullptr);
  EXPECT_EQ(err, 0);
}

TEST_F(RepairStageTest, StagesGiveTheSameMeshWithTheOpenSetKeptOrWalkedAgain) {
  const std::filesystem::path data = test_data();
  if (data.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  // The corners of every triangle in tree order, and what the stages printed.
  auto run = [&](const std::filesystem::path& file, bool walk) {
    std::pair<std::vector<float>, std::string> got;
    EXPECT_TRUE(start_file({"-m", "0.0001", "-b", "0.01", "-g", "1e9", "-G", "0.0"}, file));
    int err = 0;
    auto step = [&](auto&& stage) {
      if (walk) ++ctx->visit_stamp;  // as a walk in between would
      EXPECT_EQ(stage(), 1);
    };
    step([&] { return meshmend_find_gaps(ctx, &err); });
    step([&] { return meshmend_stitch(ctx, &err, 0); });
    step([&] { return meshmend_find_gaps(ctx, &err); });
    step([&] { return meshmend_fill_gaps(ctx, &err); });
    EXPECT_EQ(err, 0);
    append_tree_corners(ctx, got.first);
    got.second = printed();
    reset();
    shell_services_install(shell_services_headless());
    return got;
  };
  for (const char* file : {"defects/logo-holes.stl", "defects/example010-holes.stl",
                           "defects/logo-slit.stl", "admesh/conveyor-fill-holes-bad.stl",
                           "admesh/conveyor-remove-unconnected-bad.stl"}) {
    SCOPED_TRACE(file);
    if (!std::filesystem::exists(data / file)) continue;
    const auto kept = run(data / file, false);
    const auto walked = run(data / file, true);
    EXPECT_FALSE(kept.first.empty());
    EXPECT_TRUE(kept.first == walked.first);
    EXPECT_EQ(kept.second, walked.second);
  }
}

// Stitching and filling fans on one edge and around one corner, and shared
// models, with the triangles at each merge's points found through the big
// leaves' corner indexes or by walking the leaves: the same mesh in the same
// tree order after each stage and the same messages; the fans' big leaves
// were read through their indexes.
TEST_F(RepairStageTest, StagesGiveTheSameMeshWithPointsFoundThroughIndexesOrWalks) {
  struct Outcome {
    std::vector<float> corners;  // every triangle's, in tree order, after each stage
    std::string printed;
    unsigned long long indexed = 0;  // leaves read through a corner index
  };
  auto run = [&](const std::function<bool()>& begin, int walk) {
    Outcome got;
    zip_point_walk = walk;
    tree_point_indexed = 0;
    EXPECT_TRUE(begin());
    int err = 0;
    auto mesh = [&] {
      append_tree_corners(ctx, got.corners);
      got.corners.push_back(-1);
    };
    EXPECT_EQ(meshmend_find_gaps(ctx, &err), 1);
    EXPECT_EQ(meshmend_stitch(ctx, &err, 0), 1);
    mesh();
    EXPECT_EQ(meshmend_find_gaps(ctx, &err), 1);
    EXPECT_EQ(meshmend_fill_gaps(ctx, &err), 1);
    mesh();
    EXPECT_EQ(err, 0);
    got.printed = printed();
    got.indexed = tree_point_indexed;
    zip_point_walk = 0;
    reset();
    shell_services_install(shell_services_headless());
    return got;
  };
  struct Case {
    std::string name;
    std::function<bool()> begin;
  };
  std::vector<Case> cases = {
      {"edge fan", [&] { return start({"-m", "0.00001", "-b", "0.05"}, edge_fan(400)); }},
      {"odd edge fan", [&] { return start({"-m", "0.00001", "-b", "0.3"}, edge_fan(301)); }},
      {"spike", [&] { return start({"-m", "0.001", "-b", "0.05"}, spike(300)); }}};
  const std::filesystem::path data = test_data();
  for (const char* file : {"defects/logo-slit.stl", "admesh/block-nearby-bad.stl"})
    if (!data.empty() && std::filesystem::exists(data / file))
      cases.push_back({file, [&data, file, this] {
                         return start_file({"-m", "0.0001", "-b", "1", "-g", "1e9", "-G", "0.0"},
                                           data / file);
                       }});
  unsigned long long indexed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome through = run(c.begin, 0);
    const Outcome walked = run(c.begin, 1);
    EXPECT_GT(through.corners.size(), 2u);
    EXPECT_TRUE(through.corners == walked.corners);
    EXPECT_EQ(through.printed, walked.printed);
    EXPECT_EQ(walked.indexed, 0u);
    indexed += through.indexed;
  }
  EXPECT_GT(indexed, 0u);
}

// Gap outlines through the stages (the search, stitching, the search again,
// the fill passes, each tracing the gaps again) on fans on one edge, a spike,
// a soup of triangles and shared models, with the next triangle of an outline
// searched as before or through an index of the whole tree's corners (from
// the first search, and as the program builds it): the same outlines (points,
// edge records, order, counts) after each stage, the same item outlines, the
// same mesh and the same messages.
TEST_F(RepairStageTest, GapOutlinesAreTheSameThroughTheTreeIndex) {
  // Triangles of a few random points: shared corners and edges, some edges
  // on many triangles.
  auto soup = [](int n, int points) {
    std::mt19937 gen(17);
    std::uniform_real_distribution<float> u(0.0f, 10.0f);
    std::vector<std::array<float, 3>> p(static_cast<std::size_t>(points));
    for (auto& q : p) q = {u(gen), u(gen), u(gen)};
    std::uniform_int_distribution<int> pick(0, points - 1);
    std::vector<Facet> f;
    while (static_cast<int>(f.size()) < n) {
      const int a = pick(gen), b = pick(gen), c = pick(gen);
      if (a == b || b == c || a == c) continue;
      const auto &x = p[std::size_t(a)], &y = p[std::size_t(b)], &z = p[std::size_t(c)];
      f.push_back({x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]});
    }
    return f;
  };
  // The outlines: their number, then each one's points and the ids of its
  // edges' triangles.
  auto words = [](const PolygonNode* gaps, int32_t count, std::vector<uint64_t>& out) {
    out.push_back(uint64_t(uint32_t(count)));
    for (const PolygonNode* g = gaps; g; g = g->next) {
      const IntersectionPolygon* P = g->polygon;
      out.insert(out.end(), {uint64_t(P->count), uint64_t(P->edge_count)});
      for (int32_t i = 0; i < P->count; ++i)
        for (const float x : P->points[i].pos) out.push_back(std::bit_cast<uint32_t>(x));
      for (int32_t i = 0; i < P->edge_count; ++i) {
        const TriRecord* r = P->edges[i].tri;
        out.push_back(r && r->topo ? uint64_t(uint32_t(r->topo->id)) : ~uint64_t{0});
      }
    }
  };
  struct Outcome {
    std::vector<uint64_t> outlines;
    std::vector<float> corners;
    std::string printed;
  };
  auto run = [&](const std::function<bool()>& begin) {
    Outcome got;
    EXPECT_TRUE(begin());
    int err = 0;
    auto gaps = [&] { words(topo()->gaps, topo()->gap_count, got.outlines); };
    EXPECT_EQ(meshmend_find_gaps(ctx, &err), 1);
    gaps();
    EXPECT_EQ(meshmend_stitch(ctx, &err, 0), 1);
    gaps();
    EXPECT_EQ(meshmend_find_gaps(ctx, &err), 1);
    gaps();
    EXPECT_EQ(meshmend_fill_gaps(ctx, &err), 1);
    gaps();
    ErrorItemList& items = error_items();
    int found = 0;
    EXPECT_EQ(meshmend_find_item_gaps(ctx, &items, &found, &err), 1);
    got.outlines.push_back(uint64_t(uint32_t(found)));
    for (int32_t i = 0; i < items.count; ++i) {
      words(items.records[i].gaps, plg_list_count(items.records[i].gaps), got.outlines);
      plg_list_free(&items.records[i].gaps);
    }
    EXPECT_EQ(err, 0);
    append_tree_corners(ctx, got.corners);
    got.printed = printed();
    reset();
    shell_services_install(shell_services_headless());
    return got;
  };
  struct Case {
    std::string name;
    std::function<bool()> begin;
  };
  const std::vector<std::string> fill = {"-m", "0.00001", "-b", "0.05", "-g", "1e9", "-G", "0.0"};
  std::vector<Case> cases = {
      {"edge fan 200", [&] { return start(fill, edge_fan(200)); }},
      {"odd edge fan 801", [&] { return start(fill, edge_fan(801)); }},
      {"spike", [&] { return start({"-m", "0.001", "-b", "0.05", "-g", "1e9", "-G", "0.0"}, spike(300)); }},
      {"soup", [&] { return start({"-m", "0.0001", "-b", "0.5", "-g", "1e9", "-G", "0.0"}, soup(600, 90)); }}};
  const std::filesystem::path data = test_data();
  for (const char* file : {"defects/logo-holes.stl", "defects/example010-slit.stl",
                           "defects/example010-overlap.stl"})
    if (!data.empty() && std::filesystem::exists(data / file))
      cases.push_back({file, [&data, file, this] {
                         return start_file({"-m", "0.0001", "-b", "0.01", "-g", "1e9", "-G", "0.0"},
                                           data / file);
                       }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chain_search_as_before(true);
    const Outcome before = run(c.begin);
    chain_search_as_before(false);
    EXPECT_GT(before.outlines.size(), 4u);
    for (const std::size_t from : {std::size_t{0}, kChainTreeIndexTreeSize}) {
      SCOPED_TRACE(from);
      chain_tree_index_from(from);
      const Outcome now = run(c.begin);
      EXPECT_TRUE(now.outlines == before.outlines);
      EXPECT_TRUE(now.corners == before.corners);
      EXPECT_EQ(now.printed, before.printed);
    }
    chain_tree_index_from(kChainTreeIndexTreeSize);
  }
}

}  // namespace mesh_repair_repair_stages_test
