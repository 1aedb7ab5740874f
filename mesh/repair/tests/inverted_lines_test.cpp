#include "mesh/repair/inverted_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/orient.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"

namespace mesh_repair_inverted_lines_test {

namespace {

using Edge = std::pair<Pt, Pt>;

Edge undirected(Pt a, Pt b) { return a < b ? Edge{a, b} : Edge{b, a}; }

Pt at(const PolygonPoint& p) { return {p.pos[0], p.pos[1], p.pos[2]}; }

class InvertedLinesTest : public TopologyTest {
 protected:
  PolygonNode* lines = nullptr;

  void TearDown() override {
    plg_list_free(&lines);
    inverted_lines_display = 0;
    TopologyTest::TearDown();
  }

  // An n x n grid of unit squares in z = 0, two triangles a square, facing
  // up; the squares in flipped face down.
  void grid(int n, const std::set<std::pair<int, int>>& flipped) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const Pt a{float(i), float(j), 0}, b{float(i + 1), float(j), 0},
            c{float(i + 1), float(j + 1), 0}, d{float(i), float(j + 1), 0};
        if (flipped.count({i, j})) {
          add(a, c, b);
          add(a, d, c);
        } else {
          add(a, b, c);
          add(a, c, d);
        }
      }
  }

  // The kernel's mark of disagreeing neighbours on both triangles; the
  // disagreeing edges.
  std::set<Edge> mark_disagreeing() {
    std::set<Edge> out;
    for (TopoTriangle* t : tris())
      for (int j = 0; j < 3; ++j) {
        TopoTriangle* n = t->nb[j];
        if (!n || toptri_edge_consistent(t, n, j)) continue;
        toptri_set_bit(t, TRI_BIT_INVERTED_NORMAL);
        toptri_set_bit(n, TRI_BIT_INVERTED_NORMAL);
        out.insert(undirected(at_vertex(t, j), at_vertex(t, (j + 1) % 3)));
      }
    return out;
  }

  static Pt at_vertex(const TopoTriangle* t, int k) {
    const float* p = vertex_point(t->v[k]);
    return {p[0], p[1], p[2]};
  }

  int trace(int32_t* entity = nullptr, const TriRecord* filter = nullptr) {
    int count = 0, err = 0;
    EXPECT_EQ(trace_inverted_boundaries(entity, filter, &lines, &count, &err, &ctx), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(count, plg_list_count(lines));
    return count;
  }

  // Every segment of every line, each counted.
  std::map<Edge, int> segments() {
    std::map<Edge, int> out;
    for (PolygonNode* n = lines; n; n = n->next)
      for (int32_t i = 0; i + 1 < n->polygon->count; ++i)
        ++out[undirected(at(n->polygon->points[i]), at(n->polygon->points[i + 1]))];
    return out;
  }

  // Every segment is a disagreeing edge, traced once; all of them are when
  // all is set.
  void expect_each_once(const std::set<Edge>& inverted, bool all = true) {
    const std::map<Edge, int> seen = segments();
    if (all) {
      EXPECT_EQ(seen.size(), inverted.size());
    }
    for (const auto& [e, k] : seen) {
      EXPECT_EQ(k, 1);
      EXPECT_TRUE(inverted.count(e));
    }
  }
};

TEST_F(InvertedLinesTest, LinesByFlippedRegion) {
  struct Case {
    const char* what;
    int n;
    std::set<std::pair<int, int>> flipped;
    int lines;
    int points;  // of the first line
    bool closed;
  } cases[] = {
      {"no flipped square", 3, {}, 0, 0, false},
      {"a square at the border", 2, {{0, 0}}, 1, 3, false},
      {"a patch inside", 4, {{1, 1}, {1, 2}, {2, 1}, {2, 2}}, 1, 9, true},
      {"one square inside", 3, {{1, 1}}, 1, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grid(c.n, c.flipped);
    build_topology();
    const std::set<Edge> inverted = mark_disagreeing();
    ASSERT_EQ(trace(), c.lines);
    if (c.lines) {
      EXPECT_EQ(lines->polygon->count, c.points);
      EXPECT_EQ(plg_is_closed(lines->polygon) != 0, c.closed);
      EXPECT_EQ(lines->polygon->edge_count, c.points - 1);
      for (int32_t i = 0; i < lines->polygon->count; ++i)
        EXPECT_EQ(lines->polygon->points[i].code, 1);
    }
    expect_each_once(inverted);
    for (TopoTriangle* t : tris()) EXPECT_FALSE(toptri_bit(t, TRI_BIT_GAP));
    plg_list_free(&lines);
    clear_tree();
  }
}

TEST_F(InvertedLinesTest, OppositePairGivesTheSharedEdgeOnce) {
  const Pt a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
  add(a, b, c);
  add(a, d, c);  // runs a -> c as the first does
  build_topology();
  const std::set<Edge> inverted = mark_disagreeing();
  ASSERT_EQ(inverted.size(), 1u);
  ASSERT_EQ(trace(), 1);
  ASSERT_EQ(lines->polygon->count, 2);
  EXPECT_EQ(undirected(at(lines->polygon->points[0]), at(lines->polygon->points[1])),
            undirected(a, c));
  // A second run traces it again, once.
  ASSERT_EQ(trace(), 1);
}

TEST_F(InvertedLinesTest, UnmarkedDisagreementIsNoLine) {
  add({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  add({0, 0, 0}, {0, 1, 0}, {1, 1, 0});
  build_topology();
  EXPECT_EQ(trace(), 0);
}

TEST_F(InvertedLinesTest, FilterBoxLimitsTheStarts) {
  grid(6, {{1, 1}, {4, 4}});
  build_topology();
  mark_disagreeing();
  TriRecord far{};
  const float box[6] = {3.5f, 3.5f, -1, 6, 6, 1};
  std::copy(box, box + 6, far.box);
  ASSERT_EQ(trace(nullptr, &far), 1);
  for (int32_t i = 0; i < lines->polygon->count; ++i) EXPECT_GE(lines->polygon->points[i].pos[0], 4.0f);
  EXPECT_EQ(trace(), 2);
}

TEST_F(InvertedLinesTest, StartWithoutInvertedEdgeFailsWithItsText) {
  add({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  build_topology();
  TopoTriangle* t = tris()[0];
  IntersectionPolygon* plg = nullptr;
  ASSERT_EQ(plg_new(&plg, 1), 1);
  const ChainHooks hooks = inverted_line_hooks(&ctx);
  int err = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(add_first_points(t->rec, plg, &err, &hooks), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "add_first_points: SKIP, no inv nrm nbors\n");
  EXPECT_EQ(err, 1);
  plg_destroy(plg);
}

// The lines written into a model entity, red, with the entity's kind.
class InvertedLinesModelTest : public InvertedLinesTest {
 protected:
  void SetUp() override {
    InvertedLinesTest::SetUp();
    model_block_init();
  }
  void TearDown() override {
    InvertedLinesTest::TearDown();
    core_state_reset();
  }
  int32_t* entity() {
    std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
    init_record(g.data(), NODE, GROUP);
    return lastinsert(nullptr, model_buffer, g.data());
  }
};

TEST_F(InvertedLinesModelTest, DisplayWritesOneRedSetOfLines) {
  grid(5, {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {4, 4}});
  build_topology();
  mark_disagreeing();
  int32_t* e = entity();
  ASSERT_NE(e, nullptr);
  inverted_lines_display = 1;
  ASSERT_EQ(trace(e), 2);
  e = rec_children(model_buffer)[0];
  EXPECT_EQ(get_record_word20(e), 2);
  const std::vector<int32_t*> sets = rec_children(e);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0][W_LISTTYPE], NODE);
  EXPECT_EQ(sets[0][W_SUBTYPE], INTERSET3);
  EXPECT_EQ(get_record_word20(sets[0]), 21);
  float rgb[3];
  EXPECT_EQ(entity_get_color(sets[0], rgb), 1);
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 0.0f);
  const std::vector<int32_t*> polys = rec_children(sets[0]);
  ASSERT_EQ(polys.size(), 2u);
  std::multiset<std::pair<int32_t, int32_t>> kinds;  // list type, points
  for (int32_t* p : polys) {
    EXPECT_EQ(p[W_SUBTYPE], PDATA);
    EXPECT_EQ(entity_get_color(p, rgb), 1);
    EXPECT_EQ(rgb[0], 1.0f);
    kinds.insert({p[W_LISTTYPE], rec_datalen(p) / 3});
  }
  // The patch's ring closed, the corner square's border line open.
  EXPECT_EQ(kinds, (std::multiset<std::pair<int32_t, int32_t>>{{POLYL3, 3}, {POLYG3, 9}}));
}

TEST_F(InvertedLinesModelTest, NoMarksWriteNoGroup) {
  grid(3, {});
  build_topology();
  int32_t* e = entity();
  inverted_lines_display = 1;
  EXPECT_EQ(trace(e), 0);
  EXPECT_TRUE(rec_children(rec_children(model_buffer)[0]).empty());
}

// Every tenth facet of a real model reversed: each traced edge disagrees and
// lies on one line. An edge between two triangles that disagree with all
// their neighbours (a facet amid reversed ones) starts no line and continues
// none: nearly all, not all, edges are traced.
TEST_F(InvertedLinesTest, FlippedModelsTraceEveryDisagreeingEdgeOnce) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"defects/logo-flipped.stl", "defects/example010-flipped.stl"}) {
    SCOPED_TRACE(file);
    ASSERT_GT(add_stl(std::filesystem::path(data) / file), 0);
    build_topology();
    const std::set<Edge> inverted = mark_disagreeing();
    EXPECT_GT(inverted.size(), 100u);
    EXPECT_GT(trace(), 0);
    expect_each_once(inverted, false);
    EXPECT_GT(segments().size(), inverted.size() * 97 / 100);
    plg_list_free(&lines);
    clear_tree();
  }
}

}  // namespace

}  // namespace mesh_repair_inverted_lines_test
