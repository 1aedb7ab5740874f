#include "mesh/treequery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "mesh/errors.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/triquery.h"

namespace mesh_treequery_test {

namespace {

const float kBox[6] = {-1, -1, -1, 2, 2, 2};

// The unit cube as 12 triangles on 8 shared vertices, in a tree small enough
// to split, so that most triangles sit in several leaves.
class TreeQueryTest : public MeshTest {
 protected:
  TriCell* list = nullptr;
  MeshVertex* v[8] = {};
  std::vector<TopoTriangle*> tris;

  void SetUp() override {
    MeshTest::SetUp();
    error_settings_reset();
    for (int i = 0; i < 8; ++i)
      ASSERT_EQ(vertex_new_at(&v[i], box_corner(cube_box(0, 1), i).data()), 1);
    for (const auto& f : kBoxTriangles) tris.push_back(add(v[f[0]], v[f[1]], v[f[2]]));
    ctx.tree = tree_create(kBox, 2, 4, 12, &ctx);
    ASSERT_NE(ctx.tree, nullptr);
    for (TriCell* c = list; c; c = c->next) insert(c->tri);
  }
  void TearDown() override {
    trilist_free(&list, &ctx);
    error_settings_reset();
    MeshTest::TearDown();
  }

  TopoTriangle* add(MeshVertex* a, MeshVertex* b, MeshVertex* c) {
    TriRecord* r = push_tri_on(&list, a, b, c);
    box_widen(r->box, point_tolerance);
    return r->topo;
  }
  void insert(TriRecord* r) {
    int ins = 0;
    ASSERT_EQ(tree_insert_triangle(r, &ins, &ctx), 1);
    ASSERT_EQ(ins, 1);
  }

  // Runs a collector with a fresh list; answers the triangles collected.
  template <class F>
  std::multiset<TopoTriangle*> run(F collector, int* count_out = nullptr) {
    TriCell* out = nullptr;
    int count = 0, err = 0;
    EXPECT_EQ(collector(&out, &count, &err), 1);
    EXPECT_EQ(err, 0);
    std::multiset<TopoTriangle*> s;
    for (TriCell* c = out; c; c = c->next) s.insert(c->tri->topo);
    EXPECT_EQ(static_cast<size_t>(count), s.size());
    if (count_out) *count_out = count;
    trilist_free(&out, &ctx);
    return s;
  }

  int leaves_holding(TreeNode* n, const TopoTriangle* t) {
    if (n->left) return leaves_holding(n->left, t) + leaves_holding(n->right, t);
    int k = 0;
    for (TriCell* c = n->tris; c; c = c->next) k += c->tri->topo == t;
    return k;
  }
};

TEST_F(TreeQueryTest, StampAndFilter) {
  ASSERT_GT(leaves_holding(ctx.tree, tris[0]), 1);
  auto all = [&](TriCell** l, int* n, int* e) {
    return tree_collect_filtered_walk(ctx.tree, l, n, e, &ctx);
  };
  ++ctx.visit_stamp;
  EXPECT_EQ(run(all).size(), 12u);  // no run state: every triangle once
  EXPECT_EQ(run(all).size(), 0u);   // same stamp: nothing

  RepairRunState rs{};
  ctx.run_state = &rs;
  ++ctx.visit_stamp;
  EXPECT_EQ(run(all).size(), 12u);  // no filter
  // 1 and 0 collect, anything else skips: the two triangles starting at vertex 1 go.
  rs.filter = [](TriRecord* r, RepairRunState*) {
    const MeshVertex* first = r->topo->v[0];
    return first->x == 1.0f ? 2 : (first->z == 1.0f ? 0 : 1);
  };
  ++ctx.visit_stamp;
  auto got = run(all);
  EXPECT_EQ(got.size(), 10u);
  for (TopoTriangle* t : got) EXPECT_NE(t->v[0], v[1]);
  ctx.run_state = nullptr;
}

TEST_F(TreeQueryTest, GroupsVerticesAndPoints) {
  tris[3]->group = 7;
  tris[8]->group = 7;
  ++ctx.visit_stamp;
  auto g = run([&](TriCell** l, int* n, int* e) {
    return tree_collect_group(ctx.tree, 7, l, n, e, &ctx);
  });
  EXPECT_EQ(g, (std::multiset<TopoTriangle*>{tris[3], tris[8]}));

  // Vertex 0 is used by 6 triangles; a degenerate one using it twice counts twice.
  TopoTriangle* twice = add(v[0], v[0], v[6]);
  insert(list->tri);
  ++ctx.visit_stamp;
  auto u = run([&](TriCell** l, int* n, int* e) {
    return tree_collect_vertex_users(ctx.tree, v[0], l, n, e, &ctx);
  });
  EXPECT_EQ(u.size(), 8u);
  EXPECT_EQ(u.count(twice), 2u);

  const float p[3] = {1, 1, 1.0000005f};
  ++ctx.visit_stamp;
  auto near = run([&](TriCell** l, int* n, int* e) {
    return tree_collect_near_point(ctx.tree, p, l, n, e, &ctx);
  });
  EXPECT_EQ(near.size(), 7u);  // vertex 6's six triangles and the degenerate one
}

TEST_F(TreeQueryTest, FirstLeafScansOneLeafOnly) {
  // A vertex on the root's split plane x = 0.5, used by a triangle whose record
  // box lies wholly in the upper half.
  MeshContext c2{};
  mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &c2);
  const float box[6] = {0, 0, 0, 1, 1, 1};
  c2.tree = tree_create(box, 1, 1, 2, &c2);
  c2.deepen_threshold = 1000000;  // no deepening: the second triangle splits the root
  MeshVertex* mid = nullptr;
  const float pm[3] = {0.5f, 0.5f, 0.5f};
  ASSERT_EQ(vertex_new_at(&mid, pm), 1);
  TriCell* l2 = nullptr;
  auto put = [&](Pt b, Pt c, float xmin, float xmax) {
    TopoTriangle* t = make_tri(b, b, c);
    vertex_release(t->v[0]);
    t->v[0] = vertex_addref(mid);
    int err = 0;
    TriCell* cell = trilist_push_topo(t, nullptr, &l2, &err, &c2);
    const float rb[6] = {xmin, 0, 0, xmax, 1, 1};
    std::copy(rb, rb + 6, cell->tri->box);
    int ins = 0;
    EXPECT_EQ(tree_insert_triangle(cell->tri, &ins, &c2), 1);
    return t;
  };
  TopoTriangle* lower = put({0, 0, 0}, {0, 1, 0}, 0.0f, 0.5f);
  TopoTriangle* upper = put({1, 0, 0}, {1, 1, 0}, 0.6f, 1.0f);
  ASSERT_NE(c2.tree->left, nullptr);
  TriCell* out = nullptr;
  int count = 0, err = 0;
  const uint32_t stamp = c2.visit_stamp;
  ASSERT_EQ(tree_collect_vertex_users_first_leaf(c2.tree, mid, &out, &count, &err, &c2), 1);
  EXPECT_EQ(c2.visit_stamp, stamp + 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out->tri->topo, lower);
  trilist_free(&out, &c2);
  ++c2.visit_stamp;
  count = 0;
  ASSERT_EQ(tree_collect_vertex_users(c2.tree, mid, &out, &count, &err, &c2), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out->tri->topo, upper);
  trilist_free(&out, &c2);
  trilist_free(&l2, &c2);
  tree_free(&c2);
}

TEST_F(TreeQueryTest, MarkedCollectorsNeedClearedMarks) {
  toptri_set_bit(tris[1], TRI_BIT_DUPLICATE);
  toptri_set_bit(tris[2], TRI_BIT_DUPLICATE);
  toptri_set_bit(tris[2], TRI_BIT_GAP);
  auto bit15 = [&](TriCell** l, int* n, int* e) {
    return tree_collect_bit15(ctx.tree, l, n, e, &ctx);
  };
  auto bit31 = [&](TriCell** l, int* n, int* e) {
    return tree_collect_bit31(ctx.tree, l, n, e, &ctx);
  };
  ++ctx.visit_stamp;
  EXPECT_EQ(run(bit15), (std::multiset<TopoTriangle*>{tris[1], tris[2]}));
  EXPECT_EQ(tris[1]->mark, 1);
  ++ctx.visit_stamp;
  EXPECT_TRUE(run(bit15).empty());
  ++ctx.visit_stamp;
  EXPECT_TRUE(run(bit31).empty());  // tris[2] is marked already
  tree_clear_marks(ctx.tree);
  ++ctx.visit_stamp;
  EXPECT_EQ(run(bit31), (std::multiset<TopoTriangle*>{tris[2]}));

  // The other bit collectors, one table.
  using Collector = int (*)(TreeNode*, TriCell**, int*, int*, MeshContext*);
  struct Case {
    Collector f;
    int bit;
  };
  const Case cases[] = {{tree_collect_bit27, 27}, {tree_collect_bit19, 19},
                        {tree_collect_bit6, 6},   {tree_collect_bit5, 5},
                        {tree_collect_intersecting, 23}, {tree_collect_intersecting, 25}};
  for (const Case& k : cases) {
    tree_clear_marks_ctx(&ctx);
    toptri_set_bit(tris[5], k.bit);
    ++ctx.visit_stamp;
    auto got = run([&](TriCell** l, int* n, int* e) { return k.f(ctx.tree, l, n, e, &ctx); });
    EXPECT_EQ(got, (std::multiset<TopoTriangle*>{tris[5]})) << k.bit;
    toptri_clear_bit(tris[5], k.bit);
  }
}

TEST_F(TreeQueryTest, ErrorCollectors) {
  toptri_set_bit(tris[0], TRI_BIT_GAP);               // gap: kind 2
  toptri_set_bit(tris[1], TRI_BIT_OVERLAP_IN_SHELL);  // overlap in shell, not substantial
  toptri_set_bit(tris[2], TRI_BIT_OVERLAP_IN_SHELL);
  toptri_set_bit(tris[2],
                 TRI_BIT_OVERLAP_IN_SHELL_SUBSTANTIAL);  // substantial: passes filter level 2
  toptri_set_bit(tris[3], TRI_BIT_ERROR_CODE_5);         // shows an error, matches no kind 1 or 2
  auto kind = [&](int k) {
    ++ctx.visit_stamp;
    return run([&](TriCell** l, int* n, int* e) {
      return tree_collect_error_kind(ctx.tree, k, l, n, e, &ctx);
    });
  };
  EXPECT_EQ(kind(1), (std::multiset<TopoTriangle*>{tris[1], tris[2]}));
  EXPECT_EQ(kind(2), (std::multiset<TopoTriangle*>{tris[0]}));
  EXPECT_EQ(kind(0).size(), 0u);
  EXPECT_EQ(kind(9).size(), 4u);

  auto filtered = [&](TriCell** l, int* n, int* e) {
    return tree_collect_error_filtered(ctx.tree, l, n, e, &ctx);
  };
  ++ctx.visit_stamp;
  EXPECT_EQ(run(filtered), (std::multiset<TopoTriangle*>{tris[2]}));
  ++ctx.visit_stamp;
  EXPECT_TRUE(run(filtered).empty());  // marked
  STG_ED_ERROR_FILTER = 1;
  tree_clear_marks(ctx.tree);
  ++ctx.visit_stamp;
  EXPECT_EQ(run(filtered), (std::multiset<TopoTriangle*>{tris[1], tris[2]}));

  const float far_box[6] = {5, 5, 5, 6, 6, 6};
  ++ctx.visit_stamp;
  EXPECT_TRUE(run([&](TriCell** l, int* n, int* e) {
                return tree_collect_error_filtered_in_box(ctx.tree, far_box, l, n, e, &ctx);
              }).empty());
  ++ctx.visit_stamp;
  EXPECT_EQ(run([&](TriCell** l, int* n, int* e) {
              return tree_collect_error_filtered_in_box(ctx.tree, nullptr, l, n, e, &ctx);
            }).size(),
            2u);
}

TEST_F(TreeQueryTest, CollectorsReportExhaustedMemory) {
  mesh_alloc_fail_after(1);
  TriCell* out = nullptr;
  int count = 0, err = 0;
  ++ctx.visit_stamp;
  EXPECT_EQ(tree_collect_group(ctx.tree, 0, &out, &count, &err, &ctx), 0);
  mesh_alloc_fail_after(-1);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(count, 1);
  trilist_free(&out, &ctx);
}

TEST_F(TreeQueryTest, CountersAndMeasures) {
  for (int i = 0; i < 4; ++i) toptri_set_set_id(tris[i], 3);
  toptri_set_bit(tris[0], TRI_BIT_INTERSECT_IN_SHELL);
  toptri_set_bit(tris[4], TRI_BIT_INTERSECT_IN_SHELL);
  toptri_set_bit(tris[1], TRI_BIT_FLIP_PARITY);
  toptri_set_bit(tris[6], TRI_BIT_INVERTED_NORMAL);
  toptri_set_bit(tris[7], TRI_BIT_INVERTED_NORMAL);

  ++ctx.visit_stamp;
  EXPECT_EQ(tree_count_set(ctx.tree, 3, &ctx), 4);
  EXPECT_EQ(tree_count_set(ctx.tree, 3, &ctx), 0);  // same stamp
  float box[6];
  box_init_empty(box);
  ++ctx.visit_stamp;
  tree_box_of_set(ctx.tree, 3, box, &ctx);
  const float want[6] = {0, 0, 0, 1, 1, 1};
  EXPECT_TRUE(std::equal(box, box + 6, want));
  int n25 = 10;
  ++ctx.visit_stamp;
  tree_count_bit25(ctx.tree, &n25, &ctx);
  EXPECT_EQ(n25, 12);
  int with = 0, without = 0;
  ++ctx.visit_stamp;
  tree_count_bit49(ctx.tree, &with, &without, &ctx);
  EXPECT_EQ(with, 1);
  EXPECT_EQ(without, 11);
  double sum = 0;
  int n33 = 0;
  ++ctx.visit_stamp;
  tree_sum_inverted_area(ctx.tree, &sum, &n33, &ctx);
  EXPECT_DOUBLE_EQ(sum, 1.0);
  EXPECT_EQ(n33, 2);
}

TEST_F(TreeQueryTest, EdgeUsersByShell) {
  // Edge 0-2 (the bottom diagonal) has tris[0] and tris[1]; a third user in shell 2.
  TopoTriangle* extra = add(v[2], v[0], v[5]);
  insert(list->tri);
  tris[0]->shell = 1;
  tris[1]->shell = 2;
  extra->shell = 2;
  float box[6];
  box_of_points(vertex_point(v[0]), vertex_point(v[2]), box);
  struct Case {
    int32_t shell, stamp;
    int want;
  };
  // Marks rise with each stamp value; a repeated value finds nothing new.
  for (const Case& k : {Case{-1, 1, 3}, Case{-1, 1, 0}, Case{2, 2, 2}, Case{1, 3, 1}}) {
    EXPECT_EQ(tree_count_edge_users(ctx.tree, box, v[0], v[2], k.shell, k.stamp, &ctx), k.want)
        << k.shell << " " << k.stamp;
  }
  const float a[3] = {0, 0, 0.0000005f}, b[3] = {1, 1, 0};
  ++ctx.visit_stamp;
  EXPECT_EQ(tree_count_edge_users_tol(ctx.tree, box, a, b, -1, &ctx), 3);
  ++ctx.visit_stamp;
  EXPECT_EQ(tree_count_edge_users_tol(ctx.tree, box, a, b, 2, &ctx), 2);
  EXPECT_EQ(tree_count_edge_users_tol(ctx.tree, box, a, b, 2, &ctx), 0);
}

TEST_F(TreeQueryTest, InTree) {
  EXPECT_EQ(toptri_in_tree(tris[7], &ctx), 1);
  TopoTriangle* loose = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  toptri_addref(loose);
  EXPECT_EQ(toptri_in_tree(loose, &ctx), 0);
  toptri_release(loose);
  tree_remove_triangle(tris[7]->rec, &ctx);
  EXPECT_EQ(toptri_in_tree(tris[7], &ctx), 0);
}

TEST_F(TreeQueryTest, ChangingWalks) {
  for (TopoTriangle* t : tris) {
    t->shell = 4;
    t->group = 9;
    t->mark = 3;
    toptri_set_edge_cuts(t, t);
    for (int b :
         {TRI_BIT_ERROR_CODE_5, TRI_BIT_ERROR_CODE_6, TRI_BIT_DUPLICATE, TRI_BIT_DUPLICATE_IN_SHELL,
          TRI_BIT_OVERLAP, TRI_BIT_OVERLAP_IN_SHELL, TRI_BIT_INTERSECT, TRI_BIT_INTERSECT_IN_SHELL,
          TRI_BIT_MULTI_EDGE, TRI_BIT_MULTI_EDGE_IN_SHELL, TRI_BIT_GAP})
      toptri_set_bit(t, b);
  }
  for (MeshVertex* x : v) x->mark = 8;

  const float low[6] = {-0.5f, -0.5f, -0.5f, 2, 2, 0.0f};  // the bottom face's leaves
  ++ctx.visit_stamp;
  tree_relabel_shell(ctx.tree, low, 4, 6, &ctx);
  EXPECT_EQ(tris[0]->shell, 6);
  EXPECT_EQ(tris[2]->shell, 4);  // top face

  tree_clear_vertex_marks(ctx.tree, &ctx);
  for (MeshVertex* x : v) EXPECT_EQ(x->mark, 0);
  tree_clear_cut_links(ctx.tree);
  tree_clear_marks(ctx.tree);
  tree_clear_groups(ctx.tree);
  for (TopoTriangle* t : tris) {
    EXPECT_EQ(toptri_edge_cuts(t), nullptr);
    EXPECT_EQ(t->mark, 0);
    EXPECT_EQ(t->group, 0);
  }

  using Clear = void (*)(TreeNode*, MeshContext*);
  struct Case {
    Clear f;
    int bits[2];
  };
  const Case cases[] = {{tree_clear_mark, {31, 31}},          {tree_clear_edge_errors, {27, 29}},
                        {tree_clear_overlaps, {19, 21}},      {tree_clear_intersections, {23, 25}},
                        {tree_clear_duplicates, {15, 17}},    {tree_clear_bit6, {6, 6}},
                        {tree_clear_bit5, {5, 5}}};
  for (const Case& k : cases) {
    k.f(ctx.tree, &ctx);  // same stamp as before: nothing happens
    EXPECT_TRUE(toptri_bit(tris[0], k.bits[0]));
    ++ctx.visit_stamp;
    k.f(ctx.tree, &ctx);
    for (TopoTriangle* t : tris) {
      EXPECT_FALSE(toptri_bit(t, k.bits[0])) << k.bits[0];
      EXPECT_FALSE(toptri_bit(t, k.bits[1])) << k.bits[1];
    }
  }

  toptri_set_bit(tris[0], TRI_BIT_INTERSECT);
  toptri_set_bit(tris[0], TRI_BIT_DUPLICATE_IN_SHELL);
  tris[0]->mark = 2;
  trilist_clear_intersections(list);
  trilist_clear_duplicates(list);
  trilist_clear_marks(list);
  EXPECT_FALSE(toptri_bit(tris[0], TRI_BIT_INTERSECT));
  EXPECT_FALSE(toptri_bit(tris[0], TRI_BIT_DUPLICATE_IN_SHELL));
  EXPECT_EQ(tris[0]->mark, 0);
}

}  // namespace

}  // namespace mesh_treequery_test
