// A triangle model opened as File > Open opens it, a pane whose window
// pixels are the model's x and y, a surface pick that answers the triangle
// under the window point, and scripted clicks and keys for picking runs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/records.h"
#include "mesh/mesh_state.h"
#include "mesh/tree_walk.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "model/io/model_state.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/triangle_topology.h"
#include "select/tri_colour.h"
#include "select/tri_edit.h"
#include "select/tri_paint.h"
#include "transform/view_link.h"

struct ScriptedEvent {
  int code;
  int x, y;
  int key;
};

class TriPickTest : public ModelFileTest {
 protected:
  TriPickTest() : ModelFileTest("tri_pick_test", {3, 164, 313, 3047, 3301}) {}

  void SetUp() override {
    ModelFileTest::SetUp();
    tri_colour_reset();
    TransformPanes panes;
    panes.pane[0].world_to_pixel = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    set_transform_panes(panes);
    tri_edit_services().pick_surface = pick_under;
    paint_run_hooks().wait = scripted_wait;
    script().clear();
  }
  void TearDown() override {
    tri_colour_reset();
    tri_edit_services_reset();
    paint_run_hooks().wait = nullptr;
    free_loaded_models();
    model_state_reset();
    ModelFileTest::TearDown();
  }

  // Opens an ASCII STL of the facets (three corners each) written to the
  // test's folder; the triangle-model group.
  int32_t* open_facets(const std::vector<std::array<float, 9>>& facets) {
    const std::filesystem::path p = dir_ / "facets.stl";
    std::ofstream f(p);
    f << "solid t\n";
    for (const auto& c : facets) {
      f << "facet normal 0 0 1\nouter loop\n";
      for (int k = 0; k < 3; ++k)
        f << "vertex " << c[3 * k] << ' ' << c[3 * k + 1] << ' ' << c[3 * k + 2] << '\n';
      f << "endloop\nendfacet\n";
    }
    f << "endsolid t\n";
    f.close();
    return open_file(p);
  }
  int32_t* open_file(const std::filesystem::path& p) {
    if (!read_into_model(p, 1)) return nullptr;
    const std::vector<int32_t*> groups = icktxt_groups();
    return groups.empty() ? nullptr : groups.back();
  }

  // The group's first face (ICSURF object).
  static int32_t* first_face(int32_t* group) {
    int32_t* face = nullptr;
    rec_for_each_child(group, [&](int32_t* c) {
      if (is_mesh_subobject(c)) face = c;
      return face == nullptr;
    });
    return face;
  }

  // The triangle whose centroid lies nearest to (x, y) in the x-y plane.
  static TriRecord* triangle_near(double x, double y) {
    TriRecord* best = nullptr;
    double best_d = 1e300;
    for (int32_t* g : icktxt_groups()) {
      MeshContext* ctx = context_of(g);
      if (!ctx) continue;
      tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
        double cx = 0, cy = 0;
        for (const MeshVertex* v : r->topo->v) cx += v->x / 3.0, cy += v->y / 3.0;
        const double d = std::hypot(cx - x, cy - y);
        if (d < best_d) best_d = d, best = r;
        return true;
      });
    }
    return best;
  }
  static bool inside(const TopoTriangle* t, double x, double y) {
    double s[3];
    for (int k = 0; k < 3; ++k) {
      const MeshVertex* a = t->v[k];
      const MeshVertex* b = t->v[(k + 1) % 3];
      s[k] = (b->x - a->x) * (y - a->y) - (b->y - a->y) * (x - a->x);
    }
    return (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0);
  }
  // The surface pick: the triangle under (x, y), preferring one whose
  // centroid lies nearest, or the one the test aims at.
  static int pick_under(int x, int y, int32_t** record, TriRecord** tri, double point[3]) {
    TriRecord* r = aimed() ? aimed() : triangle_near(x, y);
    if (!r || (!aimed() && !inside(r->topo, x, y))) return 0;
    for (int32_t* g : icktxt_groups())
      if (context_of(g))
        rec_for_each_child(g, [&](int32_t* c) {
          if (is_mesh_subobject(c) && get_record_word34(c) == toptri_set_id(r->topo)) *record = c;
          return true;
        });
    *tri = r;
    point[0] = x, point[1] = y, point[2] = 0;
    return *record ? kTriPickMesh : 0;
  }
  static TriRecord*& aimed() {
    static TriRecord* r = nullptr;
    return r;
  }

  static std::deque<ScriptedEvent>& script() {
    static std::deque<ScriptedEvent> s;
    return s;
  }
  static int scripted_wait(int* x, int* y, int* key) {
    if (script().empty()) return kPaintWaitCancelled;
    const ScriptedEvent e = script().front();
    script().pop_front();
    *x = e.x, *y = e.y, *key = e.key;
    return e.code;
  }
  static void click(int x, int y) { script().push_back({kPaintWaitLeft, x, y, 0}); }
  static void key(int k, int x = 0, int y = 0) { script().push_back({kPaintWaitKey, x, y, k}); }

  static void set_colour(TopoTriangle* t, const float c[3]) { toptri_set_corner_vectors(t, c, c, c); }
  static std::array<float, 9> colours(const TopoTriangle* t) {
    std::array<float, 9> out;
    toptri_get_corner_vectors(t, &out[0], &out[3], &out[6]);
    return out;
  }
  // The corner of t at (x, y).
  static int corner_at(const TopoTriangle* t, float x, float y) {
    for (int k = 0; k < 3; ++k)
      if (t->v[k]->x == x && t->v[k]->y == y) return k;
    return -1;
  }
};
