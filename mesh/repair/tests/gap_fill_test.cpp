#include "mesh/repair/gap_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <tuple>

#include "mesh/holes.h"
#include "mesh/repair/repair_stages.h"
#include "mesh/shells.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/repair/tests/repair_stage_fixture.h"

namespace mesh_repair_gap_fill_test {

namespace {

const Facet kLoneTriangle = {40, 0, 0, 41, 0, 0, 40, 1, 0};

// Ten boxes in a row, each without its side x+: ten square gaps whose fill
// needs a new edge of 14.14 units.
std::vector<Facet> ten_open_boxes() {
  std::vector<Facet> all;
  for (int i = 0; i < 10; ++i) {
    std::vector<Facet> b = box_facets({20.0f * i, 0, 0}, {20.0f * i + 10, 10, 10});
    b.resize(10);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

}  // namespace

class GapFillTest : public RepairStageTest {
 protected:
  // The repair stages as the run calls them with -g: the gap search, then
  // the filling; what they printed.
  std::string fill_gaps(bool* ok = nullptr) {
    int err = 0;
    bool done = meshmend_find_gaps(ctx, &err) == 1 && meshmend_fill_gaps(ctx, &err) == 1;
    if (ok) *ok = done;
    EXPECT_EQ(err, 0);
    return printed();
  }
};

TEST(GapFillRule, PassesGoOnWhileTheyCloseATenth) {
  struct Case {
    int32_t before, after;
    bool goes_on;
  };
  const Case cases[] = {{INT_MAX, 10, true}, {10, 9, true}, {10, 10, false}, {3, 2, true},
                        {3, 3, false},       {INT_MAX, 1, true}, {1, 1, false}, {5, 0, false},
                        {20, 18, true},      {20, 19, false}};
  for (const Case& c : cases)
    EXPECT_EQ(gap_fill_goes_on(c.before, c.after), c.goes_on) << c.before << " " << c.after;
}

TEST_F(GapFillTest, AMissingFacetIsFilled) {
  ASSERT_TRUE(start({"-m", "0.00001", "-g", "1e9", "-G", "0.0"}, cube_without_facet()));
  bool ok = false;
  const std::string s = fill_gaps(&ok);
  ASSERT_TRUE(ok) << s;
  EXPECT_TRUE(has(s, "meshmend(WARNING): 1 gap(s) found.\n")) << s;
  EXPECT_TRUE(has(s, "meshmend(info): filling gaps ...\n")) << s;
  EXPECT_TRUE(has(s, "meshmend(WARNING): all gaps filled.\n")) << s;
  EXPECT_TRUE(has(s, "longest possible fill triangle edge: 14.14 units.")) << s;
  EXPECT_FALSE(has(s, "90 degree limit")) << s;  // -G 0 gives no limit
  EXPECT_FALSE(has(s, "after reconstruction")) << s;
  EXPECT_EQ(triangles(), 12);
  EXPECT_EQ(closed(), 12);
  EXPECT_EQ(ctx->run_state->result_counters[0], 12);
  EXPECT_EQ(inconsistent_links(), 0);
  EXPECT_NEAR(signed_volume(), 1000.0, 1e-3);
  EXPECT_EQ(topo()->gap_count, 0);
  EXPECT_EQ(meshmend_run().added_count, 1);
  // The added triangle wears the fill colour.
  ASSERT_NE(meshmend_run().added, nullptr);
  EXPECT_EQ(toptri_rgb(meshmend_run().added->tri->topo)[0] & 0xffffff00u, 0x7f7f7f00u);
}

TEST_F(GapFillTest, WithoutAnAngleTheNinetyDegreeDefaultIsNamed) {
  ASSERT_TRUE(start({"-m", "0.00001", "-g", "1e9"}, cube_without_facet()));
  const std::string s = fill_gaps();
  EXPECT_TRUE(has(s, "meshmend(WARNING): using default 90 degree limit for fill triangles.\n")) << s;
  EXPECT_TRUE(has(s, "all gaps filled.")) << s;
  EXPECT_EQ(closed(), 12);
}

TEST_F(GapFillTest, FloatingTrianglesAreRemovedKeptOrListed) {
  struct Case {
    std::vector<std::string> options;
    int triangles;   // after filling
    bool listed;     // on the erroneous list with error kind 35
  };
  const Case cases[] = {{{}, 12, false},
                        {{"-D"}, 13, false},
                        {{"-p", "errors.stl"}, 12, true},
                        {{"-D", "-p", "errors.stl"}, 13, true},
                        {{"-E", "2"}, 12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? std::string("none") : c.options[0]);
    std::vector<std::string> options = {"-m", "0.00001", "-g", "1e9", "-G", "0.0"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    std::vector<Facet> f = cube_without_facet();
    f.push_back(kLoneTriangle);
    ASSERT_TRUE(start(options, f));
    const std::string s = fill_gaps();
    EXPECT_TRUE(has(s, "meshmend(WARNING): 1 triangle(s) floating alone in space.\n")) << s;
    EXPECT_EQ(has(s, "removing triangles with no neighbors."), c.triangles == 12) << s;
    EXPECT_TRUE(has(s, "all gaps filled.")) << s;
    EXPECT_EQ(triangles(), c.triangles);
    EXPECT_EQ(closed(), 12);
    const TriCell* e = topo()->erroneous;
    EXPECT_EQ(e != nullptr, c.listed);
    if (e) {
      EXPECT_EQ(trilist_length(e), 1);
      EXPECT_TRUE(toptri_bit(e->tri->topo, TRI_BIT_FLOATING));
    }
    reset();
    shell_services_install(shell_services_headless());
  }
}

TEST_F(GapFillTest, WithErrorOutputTheAddedTrianglesAreMarked) {
  for (bool errors : {false, true}) {
    SCOPED_TRACE(errors ? "-p" : "no -p");
    std::vector<std::string> options = {"-m", "0.00001", "-g", "1e9", "-G", "0.0"};
    if (errors) options.insert(options.end(), {"-p", "errors.stl"});
    ASSERT_TRUE(start(options, cube_without_facet()));
    const std::string s = fill_gaps();
    EXPECT_TRUE(has(s, "all gaps filled.")) << s;
    int filled = 0, stitched = 0;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      filled += toptri_bit(t, TRI_BIT_GAP_FILLED);
      stitched += toptri_bit(t, TRI_BIT_GAP_STITCHED);
      return true;
    });
    EXPECT_EQ(filled, errors ? 1 : 0);
    EXPECT_EQ(stitched, 0);
    reset();
    shell_services_install(shell_services_headless());
  }
}

TEST_F(GapFillTest, CorrectionLevelZeroOnlyReports) {
  std::vector<Facet> f = cube_without_facet();
  f.push_back(kLoneTriangle);
  ASSERT_TRUE(start({"-m", "0.00001"}, f));
  topo()->correction_level = 0;
  const std::string s = fill_gaps();
  EXPECT_TRUE(has(s, "1 triangle(s) floating alone in space.")) << s;
  EXPECT_TRUE(has(s, "1 gap(s) found.")) << s;
  EXPECT_FALSE(has(s, "filling gaps")) << s;
  EXPECT_EQ(triangles(), 12);
  EXPECT_EQ(closed(), 8);
}

TEST_F(GapFillTest, GapsTooLargeAreReportedWithWhatWouldCloseThem) {
  ASSERT_TRUE(start({"-m", "0.00001", "-g", "2", "-G", "0.0"}, ten_open_boxes()));
  const std::string s = fill_gaps();
  EXPECT_TRUE(has(s, "10 gap(s) found.")) << s;
  // Nothing closes in the first pass: no second pass, and the dry run tells
  // the tolerance that would.
  EXPECT_TRUE(has(s, "meshmend(WARNING): failed to fill 10 gap(s).\n")) << s;
  EXPECT_TRUE(has(s, "largest fill tolerance to close the remainign gaps: ")) << s;
  EXPECT_FALSE(has(s, "possibly can not close")) << s;
  EXPECT_FALSE(has(s, "all gaps filled")) << s;
  EXPECT_EQ(topo()->gap_count, 10);
  EXPECT_EQ(triangles(), 100);
}

TEST_F(GapFillTest, TenGapsAllClose) {
  ASSERT_TRUE(start({"-m", "0.00001", "-g", "100", "-G", "0.0"}, ten_open_boxes()));
  const std::string s = fill_gaps();
  EXPECT_TRUE(has(s, "10 gap(s) found.")) << s;
  EXPECT_TRUE(has(s, "all gaps filled.")) << s;
  EXPECT_EQ(triangles(), 120);
  EXPECT_EQ(closed(), 120);
  EXPECT_EQ(meshmend_run().added_count, 20);
  EXPECT_EQ(inconsistent_links(), 0);
}

TEST_F(GapFillTest, OpenModelDiscardsPartialFills) {
  // The top of a box cut into 10 x 10 squares is missing: a border of 40
  // points a unit apart. A fill tolerance of 1.5 lets the corner ears in and
  // then refuses.
  const std::vector<Facet> box = grid_box_facets({0, 0, 0}, {10, 10, 10}, 10, {"z+"});
  for (bool open_model : {false, true}) {
    SCOPED_TRACE(open_model);
    std::vector<std::string> options = {"-m", "0.00001", "-g", "1.5", "-G", "0.0"};
    if (open_model) options.push_back("-Q");
    ASSERT_TRUE(start(options, box));
    const int before = triangles();
    const std::string s = fill_gaps();
    EXPECT_TRUE(has(s, "failed to fill 1 gap(s).")) << s;
    if (open_model)
      EXPECT_EQ(triangles(), before);
    else
      EXPECT_GT(triangles(), before);
    EXPECT_EQ(meshmend_run().added_count, triangles() - before);
    EXPECT_EQ(ctx->run_state->result_counters[0], closed());
    reset();
    shell_services_install(shell_services_headless());
  }
}

TEST_F(GapFillTest, AFlatGapLargerThanTheToleranceIsFilledWithAWideLimit) {
  ASSERT_TRUE(start({"-m", "0.00001", "-g", "20", "-G", "0.0"},
                    grid_box_facets({0, 0, 0}, {10, 10, 10}, 10, {"z+"})));
  const std::string s = fill_gaps();
  EXPECT_TRUE(has(s, "all gaps filled.")) << s;
  EXPECT_EQ(closed(), triangles());
  EXPECT_EQ(inconsistent_links(), 0);
}

TEST_F(GapFillTest, PerGapReasons) {
  struct Case {
    int32_t code;
    const char* line;
  };
  const Case cases[] = {
      {GAP_CONFLICTING_EDGES, "meshmend(WARNING): conflicting fill edges for the gap 4.\n"},
      {GAP_OPEN_POLYGON, "meshmend(WARNING): open polygon for the gap 4.\n"},
      {GAP_OPEN_POLYGON_2, "meshmend(WARNING): open polygon for the gap 4.\n"},
      {GAP_ONE_TRIANGLE, "meshmend(WARNING): one triangle gap 4.\n"},
      {GAP_NO_GOOD_TRIANGLES, "meshmend(WARNING): no good triangles found for the gap 4.\n"},
      {GAP_FLAT_LIMIT,
       "meshmend(WARNING): flat polygon limit too small for gap  4, use -A0 to override.\n"},
  };
  for (const Case& c : cases) {
    GapFillParams fp;
    fp.result_code = c.code;
    testing::internal::CaptureStderr();
    gap_fill_report(4, &fp);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  GapFillParams fp;
  fp.result_code = 11;
  fp.fill_tolerance = 1.0;
  fp.last_gap_size = 2.5;
  fp.fill_angle_limit = 0.0;
  fp.last_angle = -0.5;  // 60 degrees
  testing::internal::CaptureStderr();
  gap_fill_report(2, &fp);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "meshmend(WARNING): gap size exceeding the fill tolerance 2: 2.50 units.\n"
            "meshmend(WARNING): too large fill triangle angle for the gap 2: 60.00 degrees.\n");
}

TEST_F(GapFillTest, AppendingSharesTheTriangles) {
  ASSERT_TRUE(start({"-m", "0.00001"}, cube_facets()));
  TriCell* all = nullptr;
  int n = 0;
  ASSERT_EQ(meshmend_collect_triangles(&all, &n, ctx), 1);
  ASSERT_EQ(n, 12);
  const int32_t refs = all->tri->refs;
  TriCell* target = nullptr;
  int err = 0;
  ASSERT_EQ(trilist_append_refs(all, ctx, &target, &err), 1);
  EXPECT_EQ(trilist_length(target), 12);
  EXPECT_EQ(all->tri->refs, refs + 1);
  for (const TriCell* c = target; c; c = c->next)
    for (uint32_t w : toptri_rgb(c->tri->topo)) EXPECT_EQ(w & 0xffffff00u, 0x7f7f7f00u);
  trilist_free(&target, ctx);
  trilist_free(&all, ctx);
}

// ---- The shared models ------------------------------------------------------------------------

namespace {

// The options Auto Repair passes, with a fill tolerance and a merge
// tolerance from the model's size.
std::vector<std::string> auto_repair_options(const std::filesystem::path& file) {
  float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  stl_read_facets(file, [&](const float* v) {
    for (int k = 0; k < 3; ++k) box_add_point(box, v + 3 * k);
  });
  const double size = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  char g[64], m[64];
  std::snprintf(g, sizeof g, "%g", size);
  std::snprintf(m, sizeof m, "%g", std::max(size / 1e6, 1e-5));
  return {"-I0", "-g", g, "-G", "0.0", "-b", "0.01", "-u1", "-m", m};
}

}  // namespace

TEST_F(GapFillTest, HoleModelsEndWithoutOpenEdges) {
  const std::filesystem::path data = test_data();
  if (data.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file :
       {"defects/example010-holes.stl", "defects/logo-holes.stl", "admesh/block-fill-holes-bad.stl",
        "admesh/conveyor-fill-holes-bad.stl", "admesh/hourglass-fill-holes-bad.stl"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(start_file(auto_repair_options(data / file), data / file));
    ASSERT_GT(triangles() - closed(), 0);
    ASSERT_EQ(meshmend_repair("Repair", "Stitch", "Smooth", "Gaps", 0, "Check", 0, ctx), 1)
        << printed();
    const std::string s = printed();
    EXPECT_TRUE(has(s, "all gaps filled.")) << s;
    EXPECT_EQ(closed(), triangles()) << s;
    EXPECT_EQ(inconsistent_links(), 0);
    EXPECT_GT(signed_volume(), 0.0);
    reset();
    shell_services_install(shell_services_headless());
  }
}

// The fills of a pass search edge users through the pass's index of leaf
// corners (for leaves of 64 cells or more, or for every leaf) as the tree
// walk does: the same messages, triangles and links, on a fan of triangles on
// one edge, a wavy disc around one corner with sectors missing, stacked copies and
// models with holes (a sphere's round hole left open is filled ear by ear);
// also when the index runs out of memory on the way. The edge counts through
// corner grids of the tree, the fill's own triangles and the pass's other
// new ones (a bigger fan, a soup of random triangles) count as the scans.
TEST_F(GapFillTest, LeafIndexFillsAsTheWalk) {
  struct Shape {
    std::string name;
    std::vector<Facet> facets;
  };
  std::vector<Shape> shapes(5);
  shapes[0].name = "fan";
  shapes[1].name = "spike";
  shapes[2].name = "stacked";
  shapes[3].name = "fan of 1200";
  shapes[4].name = "soup";
  for (int i = 0; i < 1200; ++i) {
    const double a = 2 * M_PI * i / 1200;
    shapes[3].facets.push_back({0, 0, 0, 1, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))});
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coord(0.0f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    Facet f{};
    for (float& x : f) x = coord(random);
    shapes[4].facets.push_back(f);
  }
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, b = 2 * M_PI * (i + 1) / n;
    const float ca = float(std::cos(a)), sa = float(std::sin(a));
    shapes[0].facets.push_back({0, 0, 0, 1, 0, 0, 0.5f, ca, sa});
    // The rim goes up and down: the gaps are not flat.
    const float za = float(i % 2) * 0.05f, zb = float((i + 1) % 2) * 0.05f;
    if (i % 100 < 7 || i % 100 > 12)
      shapes[1].facets.push_back({0, 0, 0, ca, sa, za, float(std::cos(b)), float(std::sin(b)), zb});
    const float z = float(i * 1e-7);
    shapes[2].facets.push_back({0, 0, z, 1, 0, z, 0, 1, z});
  }
  const std::vector<std::string> options = {"-I0", "-g", "2",  "-G", "0.0",
                                            "-b",  "0.01", "-u1", "-m", "1e-05"};
  const std::filesystem::path data = test_data();
  std::vector<std::filesystem::path> files;
  if (!data.empty())
    for (const char* file : {"defects/logo-holes.stl", "admesh/conveyor-fill-holes-bad.stl",
                             "defects/example010-holes.stl", "assimp/stl/sphereWithHole.stl"})
      files.push_back(data / file);
  // With a small fill tolerance the gaps stay open and the report of what
  // would close them fills copies ear by ear, counting edge users.
  for (std::size_t k = 0; k < 2 * (shapes.size() + files.size()); ++k) {
    const std::size_t i = k / 2;
    const bool small = k % 2 == 1;
    SCOPED_TRACE(i < shapes.size() ? shapes[i].name : files[i - shapes.size()].string());
    SCOPED_TRACE(small ? "small fill tolerance" : "Auto Repair's");
    auto run = [&](bool indexed, std::size_t from, std::size_t room = SIZE_MAX, int grids = 1) {
      reset();
      shell_services_install(shell_services_headless());
      gap_fill_leaf_index(indexed);
      hole_fill_leaf_index_from(from);
      hole_fill_leaf_index_room(room);
      hole_fill_edge_grids(grids > 0, grids > 1);
      std::vector<std::string> args =
          i < shapes.size() ? options : auto_repair_options(files[i - shapes.size()]);
      if (small) *(std::find(args.begin(), args.end(), "-g") + 1) = "0.001";
      const bool started = i < shapes.size() ? start(args, shapes[i].facets)
                                             : start_file(args, files[i - shapes.size()]);
      EXPECT_TRUE(started);
      EXPECT_EQ(meshmend_repair("Repair", "Stitch", "Smooth", "Gaps", 0, "Check", 0, ctx), 1);
      gap_fill_leaf_index(true);
      hole_fill_leaf_index_from(64);
      hole_fill_leaf_index_room(SIZE_MAX);
      hole_fill_edge_grids(true);
      std::vector<std::array<float, 9>> corners;
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        std::array<float, 9> c{};
        for (int v = 0; v < 3; ++v)
          if (t->v[v]) std::copy(&t->v[v]->x, &t->v[v]->x + 3, c.begin() + 3 * v);
        corners.push_back(c);
        return true;
      });
      std::sort(corners.begin(), corners.end());
      return std::tuple(printed(), triangles(), closed(), corners);
    };
    const auto walked = run(false, 64, SIZE_MAX, 0);
    EXPECT_TRUE(has(std::get<0>(walked), "filling gaps")) << std::get<0>(walked);
    EXPECT_EQ(run(false, 64), walked);
    EXPECT_EQ(run(true, 64), walked);
    EXPECT_EQ(run(true, 0), walked);
    EXPECT_EQ(run(true, 64, SIZE_MAX, 2), walked);
    // Memory running out in the index: the pass walks the tree, no error.
    EXPECT_EQ(run(true, 0, 1), walked);
  }
}

}  // namespace mesh_repair_gap_fill_test
