#include "mesh/repair/face_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/repair/tests/face_fixture.h"
#include "mesh/repair/vertex_fans.h"
#include "mesh/tests/thread_runs.h"

namespace mesh_repair_face_area_test {

namespace {

class FaceAreaTest : public FaceTest {
 protected:
  // Component number of every non-degenerate triangle by its neighbour links.
  std::map<const TopoTriangle*, int> components() {
    std::map<const TopoTriangle*, int> out;
    int n = 0;
    for (TopoTriangle* t : tris()) {
      if (toptri_bit(t, TRI_BIT_DEGENERATE) || out.count(t)) continue;
      std::vector<TopoTriangle*> todo{t};
      out[t] = ++n;
      while (!todo.empty()) {
        TopoTriangle* q = todo.back();
        todo.pop_back();
        for (TopoTriangle* r : q->nb)
          if (r && !toptri_bit(r, TRI_BIT_DEGENERATE) && !out.count(r)) {
            out[r] = n;
            todo.push_back(r);
          }
      }
    }
    return out;
  }

  // Each face holds exactly one component, and each component one face.
  void expect_one_face_per_component() {
    const std::map<const TopoTriangle*, int> comp = components();
    std::map<int, int> face_of_component;
    int32_t in_faces = 0;
    for (int32_t i = 0; i < set.count; ++i)
      for (const TriCell* c = set.faces[i].tris; c; c = c->next, ++in_faces) {
        auto it = comp.find(c->tri->topo);
        ASSERT_NE(it, comp.end());
        auto [f, fresh] = face_of_component.try_emplace(it->second, i);
        EXPECT_EQ(f->second, i) << "a component in two faces";
      }
    EXPECT_EQ(in_faces, static_cast<int32_t>(comp.size()));
    int max_component = 0;
    for (const auto& [t, k] : comp) max_component = std::max(max_component, k);
    EXPECT_EQ(set.count, max_component);
    EXPECT_EQ(static_cast<int>(face_of_component.size()), max_component);
  }

  // Every neighbour link of the tree's triangles.
  std::vector<std::tuple<const TopoTriangle*, int, const TopoTriangle*>> links() {
    std::vector<std::tuple<const TopoTriangle*, int, const TopoTriangle*>> out;
    for (TopoTriangle* t : tris())
      for (int j = 0; j < 3; ++j) out.emplace_back(t, j, t->nb[j]);
    return out;
  }
};

TEST_F(FaceAreaTest, OffsetPointOfTwoNormals) {
  struct Case {
    const char* what;
    std::vector<Pt> a, b;  // triangle b's corners; a's corner 0 is the base
    Pt expected;
    bool message;
  } cases[] = {
      {"same normal", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
       {0, 0, 2}, false},
      {"opposite normals", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
       {0, 0, 0}, true},
      {"b degenerate", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
       {0, 0, 2}, false},
      {"a degenerate", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
       {-2, 0, 0}, false},
      {"both degenerate", {{5, 5, 5}, {6, 5, 5}, {7, 5, 5}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
       {0, 0, 0}, false},
      {"normals at a right angle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
       {-float(std::sqrt(2.0)), 0, float(std::sqrt(2.0))}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TopoTriangle* a = tri(c.a[0], c.a[1], c.a[2]);
    TopoTriangle* b = tri(c.b[0], c.b[1], c.b[2]);
    OffsetPoint* p = nullptr;
    int err = 0;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(gen_tr_vtx_avg(2.0, &p, a, 0, b, &err));
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, c.message ? "gen_tr_vtx_avg: normalized vector not found\n" : "");
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p->p[i], c.expected[i], 1e-6);
    for (int32_t w : p->words) EXPECT_EQ(w, 0);
    delete p;
    trilist_free(&list, &ctx);
  }
}

TEST_F(FaceAreaTest, OffsetPointMarksItsMarker) {
  struct Case {
    int32_t kind;
    uint8_t flags;
    bool marked;
  } cases[] = {{2, 0x02, true}, {4, 0x03, true}, {2, 0x06, false}, {3, 0x02, false}, {2, 0x00, false}};
  const float d[3] = {0, 1, 0}, base[3] = {1, 1, 1};
  for (const Case& c : cases) {
    OffsetMarker m{c.kind, c.flags, 0x10};
    float out[3];
    offset_point(&m, d, 0.5, base, out);
    EXPECT_EQ(out[1], 1.5f);
    EXPECT_EQ(m.flags2, c.marked ? 0x11 : 0x10) << c.kind << " " << int(c.flags);
  }
}

// A strip of two faces folded along x = 1, the second half turned towards the
// first half's normal (z = 1) or away from it: one step each, of the two kinds.
TEST_F(FaceAreaTest, FanTransitionsAcrossAFold) {
  for (float z : {-1.0f, 1.0f}) {
    SCOPED_TRACE(z);
    tri({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    tri({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
    tri({1, 0, 0}, {2, 0, z}, {2, 1, z});
    tri({1, 0, 0}, {2, 1, z}, {1, 1, 0});
    build();
    TopoTriangle* a = find({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    TopoTriangle* b = find({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
    TopoTriangle* c = find({1, 0, 0}, {2, 0, z}, {2, 1, z});
    TopoTriangle* d = find({1, 0, 0}, {2, 1, z}, {1, 1, 0});
    make_face({a, b});
    make_face({c, d});
    VertexFanTable fans;
    vertex_fans_build(&ctx, &fans);
    const MeshVertex* v = a->v[1];  // (1, 0, 0): a, c, d
    const VertexFan* fan = vertex_fan(&fans, v);
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(fan->tris.size(), 3u);
    int32_t numbers[100];
    int n = 0;
    fan_faces(fan, numbers, &n);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(fan_is_mixed(fan, 0));
    EXPECT_TRUE(fan_has_faces(fan, 1, 2));
    TopoTriangle *of1 = nullptr, *of2 = nullptr;
    EXPECT_TRUE(fan_face_pair(fan, 1, 2, &of1, &of2));
    EXPECT_EQ(of1->group, 1);
    EXPECT_EQ(of2->group, 2);
    int concave = -1, convex = -1;
    fan_transitions(fan, &concave, &convex);
    EXPECT_EQ(convex, z > 0 ? 1 : 0);
    EXPECT_EQ(concave, z > 0 ? 0 : 1);
    fan_face_transitions(&set, fan, &concave, &convex);
    EXPECT_EQ(concave + convex, 1);
    // Round a vertex of one face: no transitions.
    const VertexFan* inner = vertex_fan(&fans, b->v[2]);
    fan_transitions(inner, &concave, &convex);
    EXPECT_EQ(concave + convex, 0);
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceAreaTest, AcceptAllGroupsOneFacePerRegion) {
  add_cube(0, 1);
  add_cube(3, 1);
  add_cube(6, 2, true);
  tri({20, 0, 0}, {21, 0, 0}, {20, 1, 0});
  build();
  VertexFanTable fans;
  vertex_fans_build(&ctx, &fans);
  int err = 0;
  ASSERT_EQ(faces_group_components(&params, &set, &fans, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(set.count, 4);
  expect_one_face_per_component();
  expect_consistent();
  EXPECT_EQ(set.faces[0].tri_count, 12);  // the largest first
}

TEST_F(FaceAreaTest, AcceptAllOnSharedModels) {
  const std::filesystem::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"openscad/CSG.stl", "defects/logo-holes.stl", "admesh/conveyor.stl"}) {
    SCOPED_TRACE(file);
    ASSERT_GT(add_stl(dir / file), 0);
    build();
    int err = 0;
    ASSERT_EQ(faces_group_components_sorted(&params, &set, &err, &ctx), 1);
    expect_one_face_per_component();
    for (int32_t i = 1; i < set.count; ++i) EXPECT_GE(set.faces[i - 1].area, set.faces[i].area);
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceAreaTest, SmallFoldedFaceMergesMarkedReversed) {
  tri({0, 0, 0}, {10, 0, 0}, {10, 10, 0});
  tri({0, 0, 0}, {10, 10, 0}, {0, 10, 0});
  tri({10, 0, 0}, {0, 0, 0}, {5, 0.01f, 0});
  build();
  TopoTriangle* a = find({0, 0, 0}, {10, 0, 0}, {10, 10, 0});
  TopoTriangle* b = find({0, 0, 0}, {10, 10, 0}, {0, 10, 0});
  TopoTriangle* s = find({10, 0, 0}, {0, 0, 0}, {5, 0.01f, 0});
  ASSERT_LT(s->normal[2], 0);
  make_face({a, b});
  make_face({s});
  params.area_limit = 1.0;
  EXPECT_TRUE(face_is_small(&set.faces[1], (1 - params.area_cos) * params.area_limit));
  EXPECT_FALSE(face_is_small(&set.faces[0], (1 - params.area_cos) * params.area_limit));
  faces_merge_small(&params, &set);
  ASSERT_EQ(set.count, 1);
  EXPECT_EQ(set.faces[0].tri_count, 3);
  EXPECT_TRUE(toptri_bit(s, FACE_BIT_REVERSED));
  EXPECT_FALSE(toptri_bit(a, FACE_BIT_REVERSED));
  expect_consistent();
}

// A flat square and a strip along its edge at x = 10, tilted by dz at its far
// side, of width w.
TEST_F(FaceAreaTest, NearAndParallelMerges) {
  struct Case {
    const char* what;
    float w, dz;
    int faces_after_near, faces_after_parallel;
  } cases[] = {
      {"narrow strip, slightly tilted", 0.05f, 0.001f, 1, 1},
      {"wide strip, slightly tilted", 1.0f, 0.05f, 2, 1},
      {"wide strip at a right angle", 1.0f, 20.0f, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tri({0, 0, 0}, {10, 0, 0}, {10, 10, 0});
    tri({0, 0, 0}, {10, 10, 0}, {0, 10, 0});
    tri({10, 0, 0}, {10 + c.w, 0, c.dz}, {10 + c.w, 10, c.dz});
    tri({10, 0, 0}, {10 + c.w, 10, c.dz}, {10, 10, 0});
    build();
    make_face({find({0, 0, 0}, {10, 0, 0}, {10, 10, 0}), find({0, 0, 0}, {10, 10, 0}, {0, 10, 0})});
    make_face({find({10, 0, 0}, {10 + c.w, 0, c.dz}, {10 + c.w, 10, c.dz}),
               find({10, 0, 0}, {10 + c.w, 10, c.dz}, {10, 10, 0})});
    params.area_limit = 1.0;
    VertexFanTable fans;
    vertex_fans_build(&ctx, &fans);
    faces_merge_near(&params, &set, &fans);
    EXPECT_EQ(set.count, c.faces_after_near);
    faces_merge_parallel(&params, &set);
    EXPECT_EQ(set.count, c.faces_after_parallel);
    expect_consistent();
    for (TopoTriangle* t : tris()) EXPECT_FALSE(toptri_bit(t, FACE_BIT_REVERSED));
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceAreaTest, AreaGroupingOfASharedModel) {
  const std::filesystem::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_GT(add_stl(dir / "openscad/example010.stl"), 0);
  build();
  VertexFanTable fans;
  vertex_fans_build(&ctx, &fans);
  params.area_limit = 1.0;
  int err = 0;
  ASSERT_EQ(faces_group_area(&params, &set, &fans, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_GT(set.count, 0);
  expect_consistent();
  int32_t in_faces = 0;
  for (int32_t i = 0; i < set.count; ++i) in_faces += set.faces[i].tri_count;
  int32_t regular = 0;
  for (TopoTriangle* t : tris()) regular += !toptri_bit(t, TRI_BIT_DEGENERATE);
  EXPECT_EQ(in_faces, regular);
}

TEST_F(FaceAreaTest, TinyFaceIsAlwaysSmall) {
  MeshFace f{};
  f.area = point_tolerance / 2;
  for (int i = 0; i < 3; ++i) f.box[i + 3] = 100;
  EXPECT_TRUE(face_is_small(&f, 0.0));
  f.area = 5000;
  EXPECT_FALSE(face_is_small(&f, 1e9));
}

// Three triangles on one edge: the open edge of the first is offered to the
// other two, unless one of them is flagged.
TEST_F(FaceAreaTest, FlaggedCollectionIsNeverRelinked) {
  struct Case {
    int bit;  // -1 for none
    bool linked;
  } cases[] = {{-1, true},
               {TRI_BIT_DUPLICATE, false},
               {TRI_BIT_DUPLICATE_IN_SHELL, false},
               {TRI_BIT_INTERSECT, false},
               {TRI_BIT_INTERSECT_IN_SHELL, false},
               {TRI_BIT_OVERLAP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    TopoTriangle* t = tri({0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0});
    TopoTriangle* u = tri({1, 0, 0}, {0, 0, 0}, {0.5f, -1, 0.2f});
    TopoTriangle* w = tri({1, 0, 0}, {0, 0, 0}, {0.5f, 0, -1});
    build_tree();
    if (c.bit >= 0) toptri_set_bit(w, c.bit);
    std::vector<EdgeUser> users;
    edge_triangles_collect(t, 0, users, &ctx);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(collected_has_flagged(users), c.bit >= 0 && c.linked == false);
    EXPECT_EQ(edge_relink(t, users, 0), c.linked);
    EXPECT_EQ(t->nb[0] != nullptr, c.linked);
    if (c.linked) {
      EXPECT_TRUE(t->nb[0] == u || t->nb[0] == w);
      const TopoTriangle* p = t->nb[0];
      EXPECT_EQ(p->nb[0], t);
    }
    edge_collection_release(users);
    EXPECT_EQ(t->nb[0], nullptr);
    EXPECT_EQ(u->nb[0], nullptr);
    EXPECT_EQ(w->nb[0], nullptr);
    clear_tree();
  }
}

// The relinking releases every collection it makes: no link is left changed.
TEST_F(FaceAreaTest, RelinkingLeavesTheLinksAsTheyWere) {
  const std::filesystem::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_GT(add_stl(dir / "defects/logo-slit.stl"), 0);
  build();
  int err = 0;
  ASSERT_EQ(faces_group_directions(&params, &set, &err, &ctx), 1);
  ASSERT_EQ(faces_cut_links(&set), 1);
  ASSERT_EQ(faces_border_polygons(&params, &set, &err, &ctx), 1);
  const auto before = links();
  for (int mode : {0, 1, 2}) {
    ASSERT_EQ(faces_relink(&set, mode, &err, &ctx), 1);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(links() == before) << "mode " << mode;
  }
}

TEST(FaceAreaHelpers, CornerIsLowest) {
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 1}, c[3] = {2, 0, 0.5f};
  const float* const corners[3] = {a, b, c};
  EXPECT_TRUE(corner_is_lowest(2, corners, 0, 0.0));
  EXPECT_FALSE(corner_is_lowest(2, corners, 0, 0.5));
  EXPECT_FALSE(corner_is_lowest(2, corners, 2, 0.0));
  EXPECT_FALSE(corner_is_lowest(1, corners, 0, 0.0));
}

TEST(FaceAreaHelpers, PointBoxAndApart) {
  const float p[3] = {1, 2, 3}, q[3] = {1, 2.5f, 3};
  float box[6];
  point_box(p, 0.5, box);
  EXPECT_EQ(box[0], 0.0f);
  EXPECT_EQ(box[4], 3.0f);
  EXPECT_TRUE(points_apart(p, q, 0.4));
  EXPECT_FALSE(points_apart(p, q, 0.5));
}

}  // namespace

}  // namespace mesh_repair_face_area_test
