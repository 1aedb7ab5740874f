// Hand-made meshes grouped into faces: the ground of the face grouping,
// cleanup and border tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "mesh/repair/face_groups.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/triquery.h"

class FaceTest : public TopologyTest {
 protected:
  MeshFaceSet set{};
  SeparationParams params{0.0, 0.7071, 0.017452};

  void SetUp() override {
    TopologyTest::SetUp();
    set.context = &ctx;
    plane_tol_low = 0.01;
    plane_tol_high = 0.0;
  }
  void TearDown() override {
    face_set_free(&set);
    TopologyTest::TearDown();
  }

  // A triangle with its normal (degenerate bit when it has none).
  TopoTriangle* tri(Pt a, Pt b, Pt c) {
    TopoTriangle* t = add(a, b, c);
    if (!toptri_compute_normal(t)) toptri_set_bit(t, TRI_BIT_DEGENERATE);
    return t;
  }

  // Tree, exact topology and the plane tolerances of the model's box.
  void build() {
    float box[6];
    trilist_box(list, box);
    ASSERT_NO_FATAL_FAILURE(build_topology());
    faces_set_plane_tolerances(box);
  }

  // The triangles of the tree after the topology build (the welded ones).
  TopoTriangle* find(Pt a, Pt b, Pt c) {
    for (TopoTriangle* t : tris()) {
      int hits = 0;
      for (const Pt& p : {a, b, c})
        for (const MeshVertex* v : t->v)
          if (v->x == p[0] && v->y == p[1] && v->z == p[2]) {
            ++hits;
            break;
          }
      if (hits == 3) return t;
    }
    ADD_FAILURE() << "no such triangle";
    return nullptr;
  }

  // A new face of the given triangles, as the grouping makes one.
  MeshFace* make_face(std::initializer_list<TopoTriangle*> ts, int32_t kind = FACE_KIND_OK) {
    MeshFace* f = face_set_add(&set);
    EXPECT_NE(f, nullptr);
    f->number = set.count;
    f->kind = f->origin_kind = kind;
    box_init_empty(f->box);
    bool first = true;
    for (TopoTriangle* t : ts) {
      if (first) {
        for (int k = 0; k < 3; ++k) f->normal[k] = t->normal[k];
        for (int k = 0; k < 3; ++k) f->anchor[k] = vertex_point(t->v[0])[k];
        first = false;
      }
      TriCell* c = trilist_push(&f->tris, 0, &ctx);
      c->tri = tri_addref(t->rec);
      ++f->tri_count;
      f->area += toptri_area(t);
      toptri_set_bit(t, FACE_BIT_ASSIGNED);
      t->group = f->number;
      for (const MeshVertex* v : t->v) box_add_point(f->box, vertex_point(v));
    }
    return f;
  }

  // Runs a grouping pass with the direction tests.
  void pass(int p) {
    FaceTestsScope tests(direction_seed_test, direction_grow_test);
    tree_clear_exhausted(ctx.tree);
    face_pass = p;
    int err = 0;
    ASSERT_EQ(faces_grow_pass(&err, &set, &ctx, &params), 1);
    ASSERT_EQ(err, 0);
  }

  // Number of triangles of each face, in set order.
  std::vector<int32_t> face_sizes() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < set.count; ++i) out.push_back(set.faces[i].tri_count);
    return out;
  }

  // Every face's number is its position + 1, its triangles carry it and the
  // counts match the lists.
  void expect_consistent() const {
    for (int32_t i = 0; i < set.count; ++i) {
      const MeshFace& f = set.faces[i];
      EXPECT_EQ(f.number, i + 1);
      int32_t n = 0;
      for (const TriCell* c = f.tris; c; c = c->next, ++n) EXPECT_EQ(c->tri->topo->group, f.number);
      EXPECT_EQ(n, f.tri_count);
    }
  }
};

// Corners of a strip bent around the y axis: quad k runs from angle k*step to
// (k+1)*step (degrees) on a circle of radius r in the xz plane, y from 0 to 1.
inline Pt bent_point(float r, double deg, float y) {
  const double a = deg * 3.14159265358979 / 180.0;
  return {static_cast<float>(r * std::cos(a)), y, static_cast<float>(r * std::sin(a))};
}
