#include "mesh/slice/skin.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_results.h"
#include "mesh/slice/resample.h"
#include "mesh/tests/section_records.h"
#include "mesh/tests/mesh_test_util.h"

namespace mesh_slice_skin_test {

namespace {

using P = std::array<float, 3>;

// n points counter-clockwise (seen from above) on a circle, from angle phase.
std::vector<P> circle(int n, float r, float z, float cx = 0, float cy = 0, double phase = 0) {
  std::vector<P> pts;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < n; ++i) {
    const double a = phase + 2 * pi * i / n;
    pts.push_back(
        {static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a)), z});
  }
  return pts;
}

std::vector<int32_t> layer(const std::vector<std::vector<P>>& contours, int32_t lt = POLYG3) {
  std::vector<std::vector<int32_t>> c;
  for (const auto& pts : contours) c.push_back(point_list(lt, pts));
  return list_of(INTERSET3, c);
}

std::vector<int32_t> stack(const std::vector<std::vector<int32_t>>& layers) {
  return list_of(GROUP, layers);
}

using Key = std::array<float, 3>;
using Edge = std::pair<Key, Key>;
Key key_of(const MeshVertex* v) { return {v->x, v->y, v->z}; }

struct Tally {
  int triangles = 0;
  int open_edges = 0;      // undirected edges used once
  int odd_directions = 0;  // directed edges used more than once, or whose reverse is missing
  double volume = 0;       // signed volume (outward normals give a positive one)
};

void add_list(const TriCell* list, std::vector<const TopoTriangle*>* out) {
  for (const TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) out->push_back(c->tri->topo);
}

Tally tally(const std::vector<const TopoTriangle*>& tris) {
  Tally t;
  std::map<Edge, int> dir;
  for (const TopoTriangle* tri : tris) {
    ++t.triangles;
    for (int k = 0; k < 3; ++k) ++dir[{key_of(tri->v[k]), key_of(tri->v[(k + 1) % 3])}];
    const MeshVertex *a = tri->v[0], *b = tri->v[1], *c = tri->v[2];
    t.volume += (a->x * (b->y * c->z - b->z * c->y) - a->y * (b->x * c->z - b->z * c->x) +
                 a->z * (b->x * c->y - b->y * c->x)) /
                6.0;
  }
  std::map<Edge, int> undirected;
  for (const auto& [e, n] : dir) {
    const Edge u = e.first < e.second ? e : Edge{e.second, e.first};
    undirected[u] += n;
    if (n != 1 || !dir.count({e.second, e.first})) ++t.odd_directions;
  }
  for (const auto& [e, n] : undirected)
    if (n == 1) ++t.open_edges;
  return t;
}

std::vector<const TopoTriangle*> all_triangles(const SkinContext& ctx) {
  std::vector<const TopoTriangle*> t;
  for (const SkinSection& s : ctx.sections) {
    add_list(s.triangles, &t);
    add_list(s.fill_triangles, &t);
  }
  return t;
}

int holes_of(const SkinContext& ctx) {
  int n = 0;
  for (const SkinSection& s : ctx.sections) n += plg_list_count(s.holes);
  return n;
}

class SkinTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    msgout_reset();
    skin_driver_reset();
  }
  void TearDown() override {
    skin_driver_reset();
    MeshTest::TearDown();
  }

  // skin_start and skin_build; null when the start refused.
  std::unique_ptr<SkinContext> skin(const std::vector<int32_t>& input, int32_t* count,
                                    const SkinParams& params = SkinParams{}, int stl = 0,
                                    int kind = 0) {
    std::unique_ptr<SkinContext> ctx = skin_start(input.data(), params);
    if (!ctx) return ctx;
    int failure = -1;
    *count = 0;
    EXPECT_EQ(skin_build(stl, kind, count, ctx.get(), &failure), 1);
    EXPECT_EQ(failure, 0);
    return ctx;
  }
};

// The strip triangles' corners of the first section, in the triangle's own
// cyclic order, follow that section's contour forwards (1) or backwards (-1).
int first_section_direction(const TopoTriangle* t, const SkinContour& c) {
  int at[3] = {-1, -1, -1};
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i + 1 < c.count(); ++i)
      if (key_of(t->v[k]) == Key{c.points[i].pos[0], c.points[i].pos[1], c.points[i].pos[2]})
        at[k] = i;
  const int32_t m = c.count() - 1;
  for (int k = 0; k < 3; ++k) {
    const int a = at[k], b = at[(k + 1) % 3];
    if (a < 0 || b < 0) continue;
    if (b == (a + 1) % m) return 1;
    if (a == (b + 1) % m) return -1;
  }
  return 0;
}

TEST_F(SkinTest, TwoEqualCirclesGiveOneClosedStrip) {
  for (int n : {8, 40}) {
    SCOPED_TRACE(n);
    int32_t count = 0;
    const auto input = stack({layer({circle(n, 3, 0)}), layer({circle(n, 3, 1)})});
    auto ctx = skin(input, &count);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->sections[0].triangle_count, 2 * n);
    EXPECT_EQ(trilist_length(ctx->sections[0].triangles), 2 * n);
    EXPECT_EQ(holes_of(*ctx), 0);
    // The caps: n - 2 triangles on each circle.
    EXPECT_EQ(ctx->sections[0].fill_count + ctx->sections[1].fill_count, 2 * (n - 2));
    const Tally t = tally(all_triangles(*ctx));
    EXPECT_EQ(count, t.triangles);
    EXPECT_EQ(t.open_edges, 0);
    EXPECT_EQ(t.odd_directions, 0);
    EXPECT_GT(t.volume, 0.0);  // counter-clockwise contours rising: facing outwards
    for (const TriCell* c = ctx->sections[0].triangles; c; c = c->next)
      for (uint32_t w : toptri_rgb(c->tri->topo)) EXPECT_EQ(w, std::bit_cast<uint32_t>(123.0f));
    skin_free(&ctx);
  }
}

TEST_F(SkinTest, DownwardStackTurnsTheCornerOrder) {
  const int n = 12;
  struct Case {
    float z0, z1;
    int direction;
  } cases[] = {{0, 1, 1}, {1, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z0);
    int32_t count = 0;
    auto ctx = skin(stack({layer({circle(n, 3, c.z0)}), layer({circle(n, 3, c.z1)})}), &count);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->sections[0].triangle_count, 2 * n);
    const SkinContour& lower = *ctx->sections[0].contours[0];
    for (const TriCell* cell = ctx->sections[0].triangles; cell; cell = cell->next) {
      const int d = first_section_direction(cell->tri->topo, lower);
      if (d != 0) {
        EXPECT_EQ(d, c.direction);
      }
    }
    const Tally t = tally(all_triangles(*ctx));
    EXPECT_EQ(t.open_edges, 0);
    EXPECT_EQ(t.odd_directions, 0);
    EXPECT_GT(t.volume, 0.0);  // both face outwards, caps included
    skin_free(&ctx);
  }
}

TEST_F(SkinTest, MatchingStacksCloseAndFaceOutwards) {
  struct Shape {
    const char* name;
    std::vector<std::vector<int32_t>> layers;
  } shapes[] = {
      {"different counts", {layer({circle(20, 3, 0)}), layer({circle(31, 3, 1)})}},
      {"shifted", {layer({circle(24, 3, 0)}), layer({circle(24, 3, 1, 0.8f, 0)})}},
      {"turned", {layer({circle(24, 3, 0)}), layer({circle(24, 3, 1, 0, 0, 0.1)})}},
      {"three up",
       {layer({circle(24, 3, 0)}), layer({circle(20, 2.5f, 1)}), layer({circle(28, 3.2f, 2)})}},
      {"three down",
       {layer({circle(24, 3, 2)}), layer({circle(20, 2.5f, 1)}), layer({circle(28, 3.2f, 0)})}},
      {"moved and tilted",
       {layer({circle(30, 3, 0)}), layer({circle(30, 3, 0.5f, 0.5f, 0.3f, 1.0)})}},
      {"open contours", {layer({circle(16, 3, 0)}, POLYL3), layer({circle(16, 3, 1)}, POLYL3)}},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    int32_t count = 0;
    auto ctx = skin(stack(s.layers), &count);
    ASSERT_TRUE(ctx);
    const Tally t = tally(all_triangles(*ctx));
    EXPECT_EQ(t.triangles, count);
    if (std::string(s.name) != "open contours") {
      EXPECT_EQ(t.open_edges, 0);
      EXPECT_EQ(t.odd_directions, 0);
      EXPECT_GT(t.volume, 0.0);
    } else {
      // Open contours are zipped but not capped: the strip leaves a slit
      // between their ends.
      EXPECT_EQ(ctx->sections[0].fill_count + ctx->sections[1].fill_count, 0);
      EXPECT_GT(ctx->sections[0].triangle_count, 0);
    }
    skin_free(&ctx);
  }
}

TEST_F(SkinTest, TheSameInputGivesTheSameTriangles) {
  const auto input =
      stack({layer({circle(20, 3, 0), circle(9, 0.5f, 0, 6, 6)}),
             layer({circle(31, 3, 1), circle(9, 0.5f, 1, 6.2f, 6)}), layer({circle(17, 2, 1.7f)})});
  std::vector<std::vector<float>> runs;
  for (int run = 0; run < 2; ++run) {
    int32_t count = 0;
    auto ctx = skin(input, &count);
    ASSERT_TRUE(ctx);
    std::vector<float> corners;
    for (const TopoTriangle* t : all_triangles(*ctx))
      for (const MeshVertex* v : t->v) corners.insert(corners.end(), {v->x, v->y, v->z});
    runs.push_back(corners);
    skin_free(&ctx);
  }
  EXPECT_FALSE(runs[0].empty());
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(SkinTest, TooFewVotesOrTooLowAScoreStartNoStrip) {
  // The lower polyline turns away after its first segment: its first point
  // votes three times (two candidates and the seed vote), its second not at all.
  const auto input = stack({layer({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, POLYL3),
                            layer({{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}}, POLYL3)});
  struct Case {
    int votes;
    float score;
    bool strips;
  } cases[] = {{4, 10, false}, {3, 10, true}, {3, 25, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.votes);
    SkinParams p;
    p.min_votes = c.votes;
    p.min_score = c.score;
    int32_t count = 0;
    auto ctx = skin(input, &count, p);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->sections[0].triangle_count > 0, c.strips);
    if (!c.strips) {
      // The points are left to the hole filling, which takes them.
      const SkinContour& lower = *ctx->sections[0].contours[0];
      for (int32_t i = 0; i + 1 < lower.count(); ++i)
        EXPECT_EQ(lower.points[i].partner, &ctx->hole_marker) << i;
    }
    skin_free(&ctx);
  }
}

TEST_F(SkinTest, WithoutHoleFillingNothingIsFilled) {
  const int n = 10;
  SkinParams p;
  p.fill_holes = false;
  int32_t count = 0;
  auto ctx = skin(stack({layer({circle(n, 3, 0)}), layer({circle(n, 3, 1)})}), &count, p);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(count, 2 * n);
  const Tally t = tally(all_triangles(*ctx));
  EXPECT_EQ(t.open_edges, 2 * n);  // both rims stay open
  skin_free(&ctx);
  // A pair that forms no strip stays empty.
  p.min_score = 1e9f;
  ctx = skin(stack({layer({circle(n, 3, 0)}), layer({circle(n, 3, 1)})}), &count, p);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(holes_of(*ctx), 0);
  skin_free(&ctx);
}

TEST_F(SkinTest, HolesAreWalkedAndFilled) {
  // No strip forms: the lower contour is walked as one hole and filled.
  SkinParams p;
  p.min_score = 1e9f;
  int32_t count = 0;
  auto ctx = skin(stack({layer({circle(10, 3, 0)}), layer({circle(10, 3, 1)})}), &count, p);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->sections[0].triangle_count, 0);
  // The first walk goes round the loop; it cannot pass its start, so the
  // last point starts a second walk of two points, which is not filled.
  std::vector<int> sizes;
  for (const PolygonNode* h = ctx->sections[0].holes; h; h = h->next)
    sizes.insert(sizes.begin(), h->polygon->count);
  EXPECT_EQ(sizes, (std::vector<int>{11, 2}));
  EXPECT_TRUE(plg_is_closed(ctx->sections[0].holes->next->polygon));
  // Hole, bottom cap and top cap: 8 triangles each.
  EXPECT_EQ(count, 24);
  skin_free(&ctx);
}

TEST_F(SkinTest, ContinuationCallsMakeNoCaps) {
  const int n = 10;
  const auto input = stack({layer({circle(n, 3, 0)}), layer({circle(n, 3, 1)})});
  struct Case {
    int stl, kind, fills;
  } cases[] = {
      {1, SKIN_CALL_FIRST, 2 * (n - 2)}, {1, SKIN_CALL_NEXT, 0}, {0, SKIN_CALL_NEXT, 2 * (n - 2)}};
  for (const Case& c : cases) {
    int32_t count = 0;
    auto ctx = skin(input, &count, SkinParams{}, c.stl, c.kind);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(count, 2 * n + c.fills);
    EXPECT_EQ(ctx->sections[0].fill_count + ctx->sections[1].fill_count, c.fills);
    skin_free(&ctx);
  }
}

// Shows message boxes into a list.
std::vector<std::string> g_boxes;
int record_box(const char* text) {
  g_boxes.emplace_back(text);
  return 1;
}

TEST_F(SkinTest, TooFewSectionsAreRefusedWithAMessage) {
  ::setenv("RV_MSGDIR", RV_MSG_DIR, 1);
  ASSERT_EQ(open_msg_catalogue(nullptr), 1);
  ShellServices s = shell_services_headless();
  s.msg_box_warn = record_box;
  shell_services_install(s);
  g_boxes.clear();
  const std::vector<int32_t> cases[] = {
      stack({layer({circle(8, 3, 0)})}),
      stack({layer({{{0, 0, 0}, {1, 0, 0}}}), layer({circle(8, 3, 1)})}),  // no usable curve
      stack({}),
  };
  for (const auto& input : cases) {
    EXPECT_EQ(skin_start(input.data(), SkinParams{}), nullptr);
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back(),
              "A triangle skin needs at least two sections, and its first section needs a curve "
              "of three points or more.");
  }
  // Through the driver: nothing is made, nothing written.
  std::vector<int32_t> one = cases[0];
  const ScratchDir dir("skin");
  const std::string path = (dir / "out").string();
  EXPECT_EQ(make_triangle_skin(one.data(), nullptr, 0), nullptr);
  EXPECT_EQ(make_triangle_skin(one.data(), path.c_str(), SKIN_CALL_FIRST), nullptr);
  EXPECT_EQ(make_triangle_skin(one.data(), path.c_str(), SKIN_CALL_LAST), one.data());
  // Closed with nothing in it: an empty solid.
  EXPECT_EQ(std::filesystem::file_size(dir / "out.stl"), 84u);
  // Neither a group nor a layer.
  auto curve = point_list(POLYG3, circle(8, 3, 0));
  EXPECT_EQ(make_triangle_skin(curve.data(), nullptr, 0), nullptr);
  EXPECT_EQ(g_boxes.back(), "Choose a group of sections or a single layer.");
  shell_services_reset();
  core_state_reset();
  ::unsetenv("RV_MSGDIR");
}

int stl_facets(const std::filesystem::path& p) {
  int err = 0;
  const long n = stl_read_facets(p, [](const float*) {}, &err);
  if (n < 0) return -1;
  return err == 0 ? static_cast<int>(n) : -2;
}

TEST_F(SkinTest, StlModeCollectsEveryCallOfTheMedicalHost) {
  // The host's calls: each gets the last two layers; kind 0 first, 1 after,
  // 2 only closes the file.
  model_block_init();
  const float r = 3;
  std::vector<std::vector<int32_t>> layers;
  for (int k = 0; k < 4; ++k) layers.push_back(layer({circle(24, r, static_cast<float>(k))}));
  // The driver resamples at 0.3: each circle becomes m points.
  std::vector<int32_t> resampled;
  int failure = 0;
  ASSERT_EQ(resample_sections(stack({layers[0]}).data(), &resampled, 0.3f, &failure), 1);
  const int32_t* c0 = resampled.data() + rec_headlen(resampled.data());
  const int32_t* curve = c0 + rec_headlen(c0);
  const int m = rec_datalen(curve) / 3;
  ASSERT_GT(m, 50);

  const ScratchDir dir("skin");
  const std::string path = (dir / "scan").string();
  const int kinds[3] = {SKIN_CALL_FIRST, SKIN_CALL_NEXT, SKIN_CALL_NEXT};
  for (int k = 0; k < 3; ++k) {
    auto pair = stack({layers[k], layers[k + 1]});
    EXPECT_EQ(make_triangle_skin(pair.data(), path.c_str(), kinds[k]), pair.data());
    EXPECT_FALSE(std::filesystem::exists(dir / "scan.stl"));  // written under another name
  }
  auto last = stack({layers[3]});
  EXPECT_EQ(make_triangle_skin(last.data(), path.c_str(), SKIN_CALL_LAST), last.data());
  // Strips of three pairs, caps only from the first call.
  EXPECT_EQ(stl_facets(dir / "scan.stl"), 3 * 2 * m + 2 * (m - 2));
  int left = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left += e.is_regular_file();
  EXPECT_EQ(left, 1);
  core_state_reset();
}

TEST_F(SkinTest, WithoutAPathTheSkinBecomesATriangleModel) {
  model_block_init();
  const int n = 16;
  // Two sections that match, a third that does not: a hole outline is kept.
  auto input =
      stack({layer({circle(n, 3, 0)}), layer({circle(n, 3, 1)}), layer({circle(n, 3, 2, 50, 0)})});
  int32_t* g = make_triangle_skin(input.data(), nullptr, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g, work_buffer);
  EXPECT_EQ(rec_subtype(g), ICKTXT);
  EXPECT_STREQ(get_record_name(g), "triangle skin");
  EXPECT_EQ(get_record_word70(g), 1);
  MeshContext* mc = mesh_context_from_handle(get_record_word26_ptr(g));
  ASSERT_NE(mc, nullptr);
  int surfaces = 0, sets = 0;
  rec_for_each_child(g, [&](const int32_t* c) {
    surfaces += rec_subtype(c) == ICSURF;
    sets += rec_subtype(c) == INTERSET3;
    return true;
  });
  EXPECT_EQ(surfaces, 6);  // strips and fills of each of three sections
  EXPECT_GE(sets, 1);
  EXPECT_GT(mc->tri_count, 2u * n);
  mesh_context_free(mc);
  core_state_reset();
}
}  // namespace

}  // namespace mesh_slice_skin_test
