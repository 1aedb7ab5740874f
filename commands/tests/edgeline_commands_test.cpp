// Edge-line editing through the commands, the view's clicks (picks injected
// on a flat model seen from above, 100 pixels a unit) and Escape.
#include "commands/edgeline_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "commands/command_handlers.h"
#include "commands/tests/command_file_test.h"
#include "core/header_fields.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "model/edge_lines.h"
#include "model/ops/triangle_skin.h"
#include "model/ops/repair_status.h"
#include "model/triangle_topology.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"
#include "view/picking.h"
#include "view/scene.h"

namespace commands_edgeline_commands_test {

namespace fs = std::filesystem;

namespace {

struct P {
  double x, y;
};

// Model point <-> window pixel (y from the top).
constexpr double kScale = 100, kLeft = 50, kTop = 700;
int px(double x) { return static_cast<int>(std::lround(kLeft + kScale * x)); }
int py(double y) { return static_cast<int>(std::lround(kTop - kScale * y)); }
double mx(int x) { return (x - kLeft) / kScale; }
double my(int y) { return (kTop - y) / kScale; }

int g_rebuilds = 0;
std::vector<std::string> g_reasons;

int32_t* model_group() {
  std::vector<int32_t*> g = icktxt_groups();
  return g.empty() ? nullptr : g.front();
}

// The triangle of the model under a window point.
SurfaceHit locate(int x, int y) {
  SurfaceHit hit;
  int32_t* group = model_group();
  MeshContext* ctx = group ? icktxt_context(group) : nullptr;
  if (!ctx) return hit;
  const double qx = mx(x), qy = my(y);
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    const TopoTriangle* t = r->topo;
    int sides = 0;
    for (int i = 0; i < 3; ++i) {
      const MeshVertex* a = t->v[i];
      const MeshVertex* b = t->v[(i + 1) % 3];
      sides += (b->x - a->x) * (qy - a->y) - (b->y - a->y) * (qx - a->x) >= 0;
    }
    if (sides != 3) return true;
    hit.kind = 210;
    hit.tri = r;
    hit.point[0] = qx;
    hit.point[1] = qy;
    rec_for_each_child(group, [&](int32_t* c) {
      if (is_mesh_subobject(c) && !hit.record) hit.record = c;
      return true;
    });
    return false;
  });
  return hit;
}

class EdgeLines : public CommandFileTest {
 protected:
  EdgeLines() : CommandFileTest("edgeline_commands_test", {3, 164, 313, 3047, 3301}) {}

  void SetUp() override {
    CommandFileTest::SetUp();
    interaction_state_hooks_reset();
    view_state_stack_reset();
    edgeline_edit_reset();
    edgeline_services_reset();
    install_edgeline_commands();
    edgeline_services().rebuild_group = [](int32_t* g) {
      ++g_rebuilds;
      return g;
    };
    edgeline_services().redraw_all_views = [](const char* r) { g_reasons.emplace_back(r); };
    set_surface_pick_override(locate);
    view_panes_reset();
    ViewPanes& v = view_panes();
    v.width = v.height = 800;
    v.world_to_window[0] = {kScale, 0, 0, kLeft, 0, kScale, 0, 800 - kTop, 0, 0, 1, 0};
    g_rebuilds = 0;
    g_reasons.clear();
    set_edge_line_display(1);
  }
  void TearDown() override {
    set_edge_line_display(0);
    curve_editor_hooks_reset();
    if (get_view_state() == STATE_EDGELINE_EDITING) pop_view_state();
    set_surface_pick_override(nullptr);
    edgeline_edit_reset();
    edgeline_services_reset();
    edge_sketch_hooks_reset();
    edgeline_pick_hooks_reset();
    interaction_state_hooks_reset();
    view_state_stack_reset();
    view_panes_reset();
    CommandFileTest::TearDown();
  }

  // Writes the triangles and opens them as File > Open does; the model current
  // and verified with Verify Shells.
  void open(const std::vector<std::array<P, 3>>& tris) {
    const fs::path p = dir_ / "grid.stl";
    {
      std::ofstream out(p);
      out << "solid g\n";
      for (const auto& t : tris) {
        out << "facet normal 0 0 1\nouter loop\n";
        for (const P& v : t) out << "vertex " << v.x << ' ' << v.y << " 0\n";
        out << "endloop\nendfacet\n";
      }
      out << "endsolid g\n";
    }
    ASSERT_TRUE(read_into_model(p, 1));
    ASSERT_NE(model_group(), nullptr);
    selection_rebuild_top_level(model_group());
    ASSERT_EQ(model_node_entity(current_node), model_group());
  }

  // 4 x 4 unit quads; the columns from x = 3 on raised by shift, so that the
  // rows bend up at x = 2 and back at x = 3.
  static P grid_point(int i, int j, double shift) { return {double(i), j + (i > 2 ? shift : 0.0)}; }
  void open_grid(double shift = 0) {
    std::vector<std::array<P, 3>> tris;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const P a = grid_point(i, j, shift), b = grid_point(i + 1, j, shift);
        const P c = grid_point(i + 1, j + 1, shift), d = grid_point(i, j + 1, shift);
        tris.push_back({a, b, c});
        tris.push_back({a, c, d});
      }
    open(tris);
    verify();
  }
  // A 12-sided disc fanned from its centre.
  void open_disc() {
    std::vector<std::array<P, 3>> tris;
    const P o{2.5, 2.5};
    for (int k = 0; k < 12; ++k) tris.push_back({o, ring(k), ring(k + 1)});
    open(tris);
    verify();
  }
  static P ring(int k) {
    const double a = k * 3.14159265358979 / 6;
    return {2.5 + 2 * std::cos(a), 2.5 + 2 * std::sin(a)};
  }
  void verify() {
    OnVerify();
    ASSERT_TRUE(entity_has_check_flags(model_group()));
    if (turn_ >= 0) turn_corners(turn_);
  }
  // Turns the n-th triangle of the walk by (n + k) % 3 corners: the same
  // geometry and winding, other corner indices.
  static void turn_corners(int k) {
    MeshContext* ctx = icktxt_context(model_group());
    ASSERT_NE(ctx, nullptr);
    int n = k;
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      for (int i = 0; i < n % 3; ++i) {  // two flips make a turn
        toptri_flip(r->topo, 0, 1);
        toptri_flip(r->topo, 1, 2);
      }
      ++n;
      return true;
    });
  }
  int turn_ = -1;  // verify() turns the corners by turn_corners(turn_) when >= 0

  // The model's line edges, starts and ends by their corners, sorted.
  struct LineMarks {
    std::vector<std::array<float, 4>> edges, starts, ends;
    bool operator==(const LineMarks&) const = default;
  };
  static LineMarks line_marks() {
    LineMarks m;
    MeshContext* ctx = icktxt_context(model_group());
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      const TopoTriangle* t = r->topo;
      for (int e = 0; e < 3; ++e) {
        const MeshVertex* a = t->v[e];
        const MeshVertex* b = t->v[(e + 1) % 3];
        const std::array<float, 4> ab{a->x, a->y, b->x, b->y};
        if (toptri_edge_is_line(t, e)) m.edges.push_back(ab);
        if (toptri_edge_is_start(t, e)) m.starts.push_back(ab);
        if (toptri_edge_is_end(t, e)) m.ends.push_back(ab);
      }
      return true;
    });
    for (auto* v : {&m.edges, &m.starts, &m.ends}) std::sort(v->begin(), v->end());
    return m;
  }

  static EdgeLineCounts counts() { return edgeline_count(icktxt_context(model_group())); }

  // A click just left of the edge a -> b (inside the triangle whose edge runs
  // that way).
  static void click_edge(P a, P b) { click(left_of(a, b)); }
  static P left_of(P a, P b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    return {(a.x + b.x) / 2 - 0.05 * dy / l, (a.y + b.y) / 2 + 0.05 * dx / l};
  }
  // The line edge picked there: either half of it.
  static EdgeLineEdge pick_line(P a, P b) {
    const P p = left_of(a, b);
    EdgeLineEdge h{nullptr, -1};
    double d = 0;
    EXPECT_TRUE(pick_line_edge(model_group(), px(p.x), py(p.y), &h.tri, &h.edge, &d));
    return h;
  }
  static void click(P p) { edgeline_on_left_down(px(p.x), py(p.y)); }
  static void escape() { EXPECT_EQ(edgeline_on_key_down(27), 0); }
  static bool editing() { return get_view_state() == STATE_EDGELINE_EDITING; }
};

TEST_F(EdgeLines, AddFollowsTheStraightestEdgeUpTo45Degrees) {
  // The row y = 2 bends at x = 2 by the shift's angle. Straight, it ends at
  // the border (90 degrees there); at 45 degrees it goes on, over the
  // diagonal of the next quad (0) and up the border (45); at 51 degrees it
  // stops at the bend.
  // A line ending on the border has no twin there: one start bit fewer.
  const struct {
    double shift;
    int edges, starts;
  } cases[] = {{0.0, 4, 2}, {1.0, 5, 1}, {1.25, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shift);
    open_grid(c.shift);
    OnEdgeLineAdd();
    ASSERT_TRUE(editing());
    click_edge(grid_point(0, 2, c.shift), grid_point(1, 2, c.shift));
    const EdgeLineCounts n = counts();
    EXPECT_EQ(n.edges, c.edges);
    EXPECT_EQ(n.starts, c.starts);
    EXPECT_EQ(n.ends, 2);
    edgeline_on_right_up();
    EXPECT_FALSE(editing());
    EXPECT_EQ(g_reasons.back(), "end_edgeline_add");
  }
  EXPECT_EQ(g_rebuilds, 3);
}

TEST_F(EdgeLines, SegmentsMarkOneEdgeAndItsTwinWithoutEnds) {
  open_grid();
  OnEdgeLineAddSegment();
  click_edge({1, 2}, {2, 2});
  EdgeLineCounts n = counts();
  EXPECT_EQ(n.edges, 1);
  EXPECT_EQ(n.starts + n.ends, 0);
  // The twin's half picked from the other side.
  OnEdgeLineDeleteSegment();
  EXPECT_TRUE(editing());
  edgeline_on_right_up();
  OnEdgeLineDeleteSegment();
  click_edge({2, 2}, {1, 2});
  n = counts();
  EXPECT_EQ(n.edges, 0);
  EXPECT_EQ(g_reasons.back(), "do_edgeline_delete_segment");
}

TEST_F(EdgeLines, DeleteFromAnyEdgeClearsTheWholeLine) {
  open_grid();
  OnEdgeLineAdd();
  click_edge({0, 2}, {1, 2});
  click_edge({0, 1}, {1, 1});
  ASSERT_EQ(counts().edges, 8);
  edgeline_on_right_up();
  OnEdgeLineDelete();
  click_edge({3, 2}, {2, 2});
  const EdgeLineCounts n = counts();
  EXPECT_EQ(n.edges, 4);  // the line of the row y = 1 stays
  EXPECT_EQ(n.starts, 2);
}

TEST_F(EdgeLines, AClosedLineIsAddedAndDeletedInOnePass) {
  open_disc();
  OnEdgeLineAdd();
  click_edge(ring(0), ring(1));
  EdgeLineCounts n = counts();
  EXPECT_EQ(n.edges, 12);
  EXPECT_EQ(n.starts, 1);  // a border has no twins
  EXPECT_EQ(n.ends, 1);
  edgeline_on_right_up();
  OnEdgeLineDelete();
  click_edge(ring(7), ring(8));
  n = counts();
  EXPECT_EQ(n.edges, 0);
  EXPECT_EQ(n.starts + n.ends, 0);
}

TEST_F(EdgeLines, SplitAtTheFirstVertexChangesNothingAtAnInnerOneGivesTwoLines) {
  open_grid();
  OnEdgeLineAdd();
  click_edge({0, 2}, {1, 2});
  edgeline_on_right_up();
  OnEdgeLineSplit();
  click_edge({2, 2}, {3, 2});
  EXPECT_EQ(edgeline_edit_state().split_step, 2);
  click({0.02, 2.02});
  EXPECT_EQ(edgeline_edit_state().split_step, 1);
  EXPECT_EQ(counts().starts, 2);
  click_edge({2, 2}, {3, 2});
  click({2.02, 2.02});
  const EdgeLineCounts n = counts();
  EXPECT_EQ(n.edges, 4);
  EXPECT_EQ(n.starts, 4);
  EXPECT_EQ(n.ends, 4);
  EXPECT_EQ(g_reasons.back(), "secondpt_edgeline_split");
  // Escape in step 2 goes back to step 1 and the mode goes on.
  click_edge({2, 2}, {3, 2});
  escape();
  EXPECT_EQ(edgeline_edit_state().split_step, 1);
  EXPECT_EQ(edgeline_edit_state().picked_tri, nullptr);
  EXPECT_TRUE(editing());
  EXPECT_EQ(g_reasons.back(), "undo_edgeline_split");
}

TEST_F(EdgeLines, LinesStartingAtOneVertexMergeAndLinesApartDoNot) {
  // At 51 degrees the row y = 2 makes two lines that meet at (2, 2); the
  // right one goes on up the border.
  const double s = 1.25;
  open_grid(s);
  OnEdgeLineAdd();
  click_edge(grid_point(1, 2, s), grid_point(0, 2, s));  // starts at (2, 2), runs left
  click_edge(grid_point(2, 2, s), grid_point(3, 2, s));  // starts at (2, 2), runs right
  click_edge(grid_point(0, 1, s), grid_point(1, 1, s));  // the row y = 1, apart
  ASSERT_EQ(counts().starts, 5);
  edgeline_on_right_up();

  OnEdgeLineMerge();
  click_edge(grid_point(0, 2, s), grid_point(1, 2, s));
  g_boxes.clear();
  click_edge(grid_point(0, 1, s), grid_point(1, 1, s));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"The selected edge lines don't have common endpoint."});
  EXPECT_EQ(edgeline_edit_state().merge_step, 2);
  EXPECT_NE(edgeline_edit_state().picked_tri, nullptr);
  click_edge(grid_point(2, 2, s), grid_point(3, 2, s));
  EXPECT_EQ(edgeline_edit_state().merge_step, 1);
  const EdgeLineCounts n = counts();
  EXPECT_EQ(n.edges, 7);
  EXPECT_EQ(n.starts, 3);
  // No start or end is left at (2, 2): one line from (0, 2) to the top right
  // corner.
  TopoTriangle* t = nullptr;
  int e = -1;
  double d = 0;
  ASSERT_TRUE(pick_line_edge(model_group(), px(1.5), py(2.05), &t, &e, &d));
  TopoTriangle* f = nullptr;
  TopoTriangle* l = nullptr;
  int fe = -1, le = -1;
  edgeline_clear_marks();
  ASSERT_TRUE(edgeline_first(t, e, &f, &fe));
  edgeline_clear_marks();
  ASSERT_TRUE(edgeline_last(t, e, &l, &le));
  const MeshVertex* ends[2] = {f->v[fe], l->v[(le + 1) % 3]};
  for (const MeshVertex* v : ends) EXPECT_NE(v->x, 2.0f);
}

TEST_F(EdgeLines, TurnedCornersGiveTheSameLines) {
  // Add, Merge, Split and Delete on the grid at 51 degrees, its triangles as
  // read and turned three ways (each triangle by each turn once).
  const double s = 1.25;
  const auto at = [s](int i, int j) { return grid_point(i, j, s); };
  std::vector<std::array<LineMarks, 4>> got;
  for (const int k : {-1, 0, 1, 2}) {
    SCOPED_TRACE(k);
    turn_ = k;
    open_grid(s);
    std::array<LineMarks, 4>& m = got.emplace_back();
    OnEdgeLineAdd();
    click_edge(at(1, 2), at(0, 2));
    click_edge(at(2, 2), at(3, 2));
    click_edge(at(0, 1), at(1, 1));
    edgeline_on_right_up();
    m[0] = line_marks();
    OnEdgeLineMerge();
    click_edge(at(0, 2), at(1, 2));
    click_edge(at(2, 2), at(3, 2));
    edgeline_on_right_up();
    m[1] = line_marks();
    OnEdgeLineSplit();
    click_edge(at(0, 2), at(1, 2));
    click({1.02, 2.02});
    edgeline_on_right_up();
    m[2] = line_marks();
    OnEdgeLineDelete();
    click_edge(at(1, 1), at(0, 1));
    edgeline_on_right_up();
    m[3] = line_marks();
  }
  EXPECT_EQ(got[0][0].edges.size(), 2u * 7 - 1);  // the right line's border edge has one half
  EXPECT_EQ(got[0][1].starts.size(), 3u);
  EXPECT_EQ(got[0][2].starts.size(), 5u);
  EXPECT_EQ(got[0][3].edges.size(), got[0][2].edges.size() - 2 * 2);
  for (std::size_t i = 1; i < got.size(); ++i)
    for (std::size_t j = 0; j < 4; ++j) EXPECT_TRUE(got[i][j] == got[0][j]) << i << ", step " << j;
}

TEST_F(EdgeLines, EitherHalfOfALineEdgeReachesTheWholeLine) {
  // The right line goes on along the border, where its edges have one half:
  // the walks from the other half of its first edge stop there.
  const double s = 1.25;
  const auto at = [s](int i, int j) { return grid_point(i, j, s); };
  for (const bool twin : {false, true}) {
    SCOPED_TRACE(twin);
    open_grid(s);
    OnEdgeLineAdd();
    click_edge(at(1, 2), at(0, 2));
    click_edge(at(2, 2), at(3, 2));
    edgeline_on_right_up();
    const EdgeLineEdge a = pick_line(at(0, 2), at(1, 2));
    EdgeLineEdge b = pick_line(at(2, 2), at(3, 2));
    ASSERT_NE(b.tri, nullptr);
    if (twin == (b.tri->v[b.edge]->x == 2.0f)) {
      ASSERT_TRUE(edgeline_twin(b.tri, b.edge, &b.tri, &b.edge));
    }
    EXPECT_EQ(b.tri->v[b.edge]->x == 2.0f, !twin);
    EXPECT_EQ(edgeline_line_edges(b.tri, b.edge).size(), 3u);
    ASSERT_TRUE(edgeline_can_merge(a.tri, a.edge, b.tri, b.edge));
    ASSERT_TRUE(edgeline_merge(a.tri, a.edge, b.tri, b.edge));
    EXPECT_EQ(counts().starts, 1);  // the border end has no twin
    EXPECT_EQ(counts().ends, 2);
    ASSERT_TRUE(edgeline_delete(b.tri, b.edge, 0));
    EXPECT_EQ(counts().edges, 0);
  }
}

TEST_F(EdgeLines, EscapeUndoesOneAddAtATimeThenEndsWithoutRebuild) {
  open_grid();
  OnEdgeLineAdd();
  escape();  // nothing to undo: the mode ends
  EXPECT_FALSE(editing());
  EXPECT_EQ(g_rebuilds, 0);
  EXPECT_EQ(GetOperationStatus(), 0);

  OnEdgeLineAdd();
  click_edge({0, 2}, {1, 2});
  click_edge({0, 1}, {1, 1});  // the same second
  ASSERT_EQ(counts().edges, 8);
  escape();
  EXPECT_EQ(counts().edges, 4);
  EXPECT_EQ(g_reasons.back(), "undo_edgeline_add");
  escape();
  EXPECT_EQ(counts().edges, 0);
  EXPECT_TRUE(editing());
  escape();
  EXPECT_FALSE(editing());
  EXPECT_EQ(g_rebuilds, 0);
}

TEST_F(EdgeLines, AnUnverifiedModelIsRefusedAndTheModeLocksInput) {
  open({{P{0, 0}, P{1, 0}, P{1, 1}}, {P{0, 0}, P{1, 1}, P{0, 1}}});
  OnEdgeLineAddSegment();
  EXPECT_EQ(GetOperationStatus(), kOperationBusy);
  EXPECT_EQ(GetOperationError(), "Sorry, edge line operation unfinished");
  g_boxes.clear();
  click_edge({0, 0}, {1, 0});
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("Verify Shells"), std::string::npos);
  EXPECT_EQ(counts().edges, 0);
  edgeline_on_right_up();
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(EdgeLines, AToolShowsHiddenLinesOnceAndASecondToolWhileEditingDoesNothing) {
  open_grid();
  set_edge_line_display(0);
  g_boxes.clear();
  g_reasons.clear();
  OnEdgeLineAdd();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"The edge line showing was switched on for editing."});
  EXPECT_EQ(get_edge_line_display(), 1);
  EXPECT_EQ(g_reasons.front(), "OnDrawEdgeLines");
  std::string undo;
  ASSERT_TRUE(undo_history().UndoName(&undo));
  EXPECT_EQ(undo, "Edge line Add");
  ASSERT_TRUE(editing());
  // A second tool while editing: nothing, the active tool stays.
  OnEdgeLineDelete();
  EXPECT_EQ(edgeline_edit_state().mode, EDGELINE_ADD);
  ASSERT_TRUE(undo_history().UndoName(&undo));
  EXPECT_EQ(undo, "Edge line Add");
  edgeline_on_right_up();
  ASSERT_FALSE(editing());
  // Shown now: no word again.
  OnEdgeLinePick();
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(edgeline_edit_state().mode, EDGELINE_PICK);
}

TEST_F(EdgeLines, SketchWantsAVerifiedShell) {
  open({{P{0, 0}, P{1, 0}, P{1, 1}}, {P{0, 0}, P{1, 1}, P{0, 1}}});
  g_boxes.clear();
  OnEditsurfacesSketchedgeline();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Shell normals and surface must be created with Fix Model>Verify "
                                              "Shells \r\nbefore editing edge lines."});
  // The ROOT is no shell.
  g_boxes.clear();
  current_node = model_list_head;
  OnEditsurfacesSketchedgeline();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("The edge line edit commands are viable only for shells.", 0), 0u);
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
}

TEST_F(EdgeLines, ASketchDrawsInTheCurveStateAndACancelledCurveEndsIt) {
  open_grid();
  static int (*done)(int) = nullptr;
  done = nullptr;
  curve_editor_hooks().curveedit_set_callback = [](int (*f)(int)) { done = f; };
  g_boxes.clear();
  g_reasons.clear();
  OnEditsurfacesSketchedgeline();
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
  std::string undo;
  ASSERT_TRUE(undo_history().UndoName(&undo));
  EXPECT_EQ(undo, "Edge line Sketch");
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(GetOperationError(), "Sorry, edge line operation unfinished");
  ASSERT_NE(done, nullptr);
  // The user ends the edit without a curve: the state goes, input is free.
  EXPECT_EQ(done(0), 1);
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(EdgeLines, SelectSetOverTheModeEndsItsRunAndFreesInput) {
  open_grid();
  OnEdgeLineAdd();
  click_edge({0, 2}, {1, 2});
  ASSERT_EQ(GetOperationStatus(), kOperationBusy);
  push_view_state(STATE_VIEWING);  // a drag, ended
  pop_view_state();
  set_view_state(STATE_SELECT);
  EXPECT_FALSE(editing());
  EXPECT_EQ(edgeline_edit_state().mode, EDGELINE_NONE);
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_EQ(g_rebuilds, 0);
}

TEST_F(EdgeLines, WithTheProgramsServicesAnEditRebuildsTheModelAlongTheLine) {
  edgeline_services_reset();
  install_edgeline_commands();
  open_grid();
  int32_t* before = model_group();
  const int faces_before = count_child_records(before);
  // Display lists the faces had are gone with them.
  rec_for_each_child(before, [](int32_t* c) {
    set_record_header_slot(c, 0, 77);
    set_record_header_slot(c, 1, 78);
    return true;
  });
  EXPECT_TRUE(command_core_present(ID_EDITSURFACES_ADDEDGELINE));
  EXPECT_TRUE(update_rule_enabled(UpdateRule::kCommon));
  OnEdgeLineAdd();
  ASSERT_TRUE(editing());
  click_edge({0, 2}, {1, 2});
  edgeline_on_right_up();
  EXPECT_FALSE(editing());
  // The row y = 2 runs border to border: the face is cut in two, the new
  // group is the tree's current node and keeps the line.
  int32_t* group = model_group();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(count_child_records(group), faces_before + 1);
  EXPECT_EQ(model_node_entity(current_node), group);
  EXPECT_EQ(counts().edges, 4);
  EXPECT_EQ(GetOperationStatus(), 0);
  rec_for_each_child(group, [](int32_t* c) {
    if (is_mesh_subobject(c)) {
      EXPECT_EQ(get_record_header_slot(c, 0) | get_record_header_slot(c, 1), 0);
    }
    return true;
  });

  // The sketch looks along the active camera and cuts with the cutter curves.
  ViewPanes& v = view_panes();
  v.camera[0].eye = {1, 2, 13};
  v.camera[0].target = {1, 2, 3};
  float dir[3] = {0, 0, 0};
  ASSERT_NE(edge_sketch_hooks().view_direction, nullptr);
  ASSERT_TRUE(edge_sketch_hooks().view_direction(dir));
  EXPECT_EQ(std::vector<float>(dir, dir + 3), (std::vector<float>{0, 0, 1}));
  EXPECT_NE(edge_sketch_hooks().make_cutter_polyline, nullptr);
}

TEST_F(EdgeLines, ACursorOnAnEdgeIsAtDistanceZero) {
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  double d = -1;
  ASSERT_TRUE(screen_dist_to_segment(px(0.5), py(0), a, b, &d));
  EXPECT_EQ(d, 0.0);
  EXPECT_FALSE(screen_dist_to_segment(px(1.5), py(0), a, b, &d));
}

}  // namespace

}  // namespace commands_edgeline_commands_test
