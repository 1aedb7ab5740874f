#include "model/io/object_triangles.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "formats/dxf_export.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/triangles.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "vrml/vrml_new_object.h"

namespace model_ops_object_triangles_test {

namespace {

struct Seen {
  std::vector<ObjectTriangle> tris;
};

void note(const ObjectTriangle& t, void* user) { static_cast<Seen*>(user)->tris.push_back(t); }

class ObjectTriangles : public ModelFileTest {
 protected:
  ObjectTriangles() : ModelFileTest("object_triangles_test", {}) {}
  void TearDown() override {
    free_loaded_models();
    set_vrml_new_object(0);
    ModelFileTest::TearDown();
  }

  static int32_t* add(int32_t* list, int32_t subtype) {
    std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(h.data(), NODE, subtype);
    return lastinsert(list, model_buffer, h.data());
  }

  // A triangle-model group with two triangles in shell 1 (one textured with
  // a stored normal, one plain without) and one in shell 2, far away; its
  // first object stands for shell 1. Answers the object.
  int32_t* model() {
    init_record(model_buffer, NODE, ROOT);
    int32_t* g = add(model_buffer, ICKTXT);
    add(g, ICSURF);
    g = get_nth_child(model_buffer, 1);
    MeshContext* ctx = mesh_context_new();
    const float pts[][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {50, 50, 50},
                            {51, 50, 50}, {50, 51, 50}};
    MeshVertex* v[7];
    for (int i = 0; i < 7; ++i) vertex_new_at(&v[i], pts[i]);
    const int faces[3][3] = {{0, 1, 2}, {0, 3, 1}, {4, 5, 6}};
    TriCell* list = nullptr;
    for (int k = 0; k < 3; ++k) {
      TopoTriangle* t = nullptr;
      toptri_alloc(&t, nullptr);
      for (int i = 0; i < 3; ++i) t->v[i] = vertex_addref(v[faces[k][i]]);
      t->id = k + 1;
      toptri_set_set_id(t, k < 2 ? 1 : 2);
      toptri_set_rgb(t, 0, 0xff000000u);  // red
      int err = 0;
      trilist_push_topo(t, nullptr, &list, &err, ctx);
      if (k == 0) {
        t->normal[2] = 1.0f;  // stored, and not what the corners give
        toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
        toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
        *toptri_tex(t) = TexCorners{3, {-0.25f, 1.5f, 0.5f, 0.5f, 1.0f, 0.0f}};
      }
    }
    float box[6];
    trilist_box(list, box);
    int err = 0;
    EXPECT_EQ(mesh_tree_build(list, 3, box, &err, ctx), 1);
    trilist_free(&list, ctx);
    set_record_word26_ptr(g, mesh_context_handle(ctx));
    int32_t* object = get_nth_child(g, 1);
    set_record_word34(object, 1);
    const float obox[6] = {-1, -1, -1, 3, 3, 3};
    set_record_cached_bbox(object, obox);
    return object;
  }
};

}  // namespace

TEST_F(ObjectTriangles, WalksTheShellInTheBoxWithWhatExportersNeed) {
  int32_t* object = model();
  Seen seen;
  ASSERT_EQ(for_each_object_triangle(object, note, &seen), 1);
  ASSERT_EQ(seen.tris.size(), 2u);
  for (const ObjectTriangle& t : seen.tris) {
    const TopoTriangle* topo = t.record->topo;
    EXPECT_EQ(toptri_set_id(topo), 1);
    EXPECT_EQ(t.rgb[0][0], 1.0);
    EXPECT_EQ(t.rgb[0][1], 0.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.corner[k][0], topo->v[k]->x);
    if (topo->id == 1) {
      // Stored normal, negated at every corner; negative (u, v) become 0.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(t.normal[k][2], -1.0);
      EXPECT_EQ(t.uv[0][0], 0.0);
      EXPECT_EQ(t.uv[0][1], 1.5);
      EXPECT_EQ(t.uv[2][0], 1.0);
    } else {
      // Corners (0,0,0), (0,0,2), (2,0,0): the computed normal is +y, negated.
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(t.normal[k][0], 0.0, 1e-12);
        EXPECT_NEAR(t.normal[k][1], -1.0, 1e-12);
        EXPECT_NEAR(t.normal[k][2], 0.0, 1e-12);
      }
      for (int k = 0; k < 3; ++k) EXPECT_EQ(t.uv[k][0] + t.uv[k][1], 0.0);
    }
  }
  EXPECT_EQ(for_each_object_triangle(object, nullptr, nullptr), 1);  // walks, calls nothing
}

TEST_F(ObjectTriangles, NoMeshOrNoBoxWalksNothing) {
  int32_t* object = model();
  Seen seen;
  const float inverted[6] = {1, 0, 0, 0, 1, 1};
  set_record_cached_bbox(object, inverted);
  EXPECT_EQ(for_each_object_triangle(object, note, &seen), 0);
  invalidate_record_bbox(object);
  EXPECT_EQ(for_each_object_triangle(object, note, &seen), 0);
  EXPECT_TRUE(seen.tris.empty());
  EXPECT_EQ(for_each_object_triangle(nullptr, note, &seen), 0);
  EXPECT_EQ(for_each_object_triangle(model_buffer, note, &seen), 0);
}

TEST_F(ObjectTriangles, EveryShellOfARealModelIsWalkedOnce) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(std::filesystem::path(data) / "openscad/LetterBlock.stl", 1));
  ASSERT_EQ(icktxt_groups().size(), 1u);
  int32_t* g = icktxt_groups()[0];
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(g, box, 0));  // the objects' boxes, as drawing caches them
  Seen seen;
  int objects = 0;
  rec_for_each_child(g, [&](int32_t* o) {
    if (rec_subtype(o) != ICSURF) return true;
    ++objects;
    EXPECT_EQ(for_each_object_triangle(o, note, &seen), 1);
    return true;
  });
  ASSERT_GT(objects, 0);
  EXPECT_EQ(seen.tris.size(), context_of(g)->tri_count);
}

// The gathered triangles are the walk's, in its order, field for field.
TEST_F(ObjectTriangles, GatheredOnAllCoresAsTheWalkHandsThemOver) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(std::filesystem::path(data) / "assimp/stl/Wuson.stl", 1));
  ASSERT_EQ(icktxt_groups().size(), 1u);
  int32_t* g = icktxt_groups()[0];
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(g, box, 0));
  std::size_t total = 0;
  rec_for_each_child(g, [&](int32_t* o) {
    if (rec_subtype(o) != ICSURF) return true;
    Seen seen;
    EXPECT_EQ(for_each_object_triangle(o, note, &seen), 1);
    ::ObjectTriangles gathered;
    EXPECT_EQ(object_triangles(o, gathered), 1);
    EXPECT_EQ(gathered.size(), seen.tris.size());
    for (std::size_t i = 0; i < std::min(gathered.size(), seen.tris.size()); ++i) {
      EXPECT_EQ(std::memcmp(&gathered[i], &seen.tris[i], sizeof(ObjectTriangle)), 0) << i;
    }
    total += gathered.size();
    return true;
  });
  EXPECT_EQ(total, context_of(g)->tri_count);
  ::ObjectTriangles none;
  EXPECT_EQ(object_triangles(nullptr, none), 0);
  EXPECT_TRUE(none.empty());
}

// The references of a shell of several runs of cells, filled on all cores or
// on one: the walk's records in its order.
TEST_F(ObjectTriangles, ReferencesComeInTheWalksOrderOnAnyCores) {
  const std::filesystem::path file = dir_ / "sphere.stl";
  write_facets_stl(file, closed_sphere(128, 160));
  ASSERT_TRUE(read_into_model(file, 1));
  ASSERT_EQ(icktxt_groups().size(), 1u);
  int32_t* g = icktxt_groups()[0];
  ASSERT_GT(context_of(g)->tri_count, 40000u);
  std::size_t objects = 0;
  rec_for_each_child(g, [&](int32_t* o) {
    if (rec_subtype(o) != ICSURF) return true;
    ++objects;
    float b[6];
    EXPECT_EQ(mesh_subobject_bounds(o, b, b + 3), 1);
    set_record_cached_bbox(o, b);
    Seen seen;
    EXPECT_EQ(for_each_object_triangle(o, note, &seen), 1);
    for (int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      const tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      ObjectTriangleRefs refs;
      EXPECT_EQ(object_triangle_refs(o, refs), 1);
      EXPECT_EQ(refs.size(), seen.tris.size());
      std::size_t off = 0;
      for (std::size_t i = 0; i < std::min(refs.size(), seen.tris.size()); ++i)
        off += refs[i].record != seen.tris[i].record || refs[i].topo != refs[i].record->topo;
      EXPECT_EQ(off, 0u);
    }
    return true;
  });
  EXPECT_EQ(objects, 1u);
  ObjectTriangleRefs none;
  EXPECT_EQ(object_triangle_refs(nullptr, none), 0);
  EXPECT_TRUE(none.empty());
}

// The DXF export reaches the walker through its hook, also for objects whose
// box was never measured.
TEST_F(ObjectTriangles, DxfExportWalksTheObjectThroughItsHook) {
  int32_t* object = model();
  invalidate_record_bbox(object);
  ASSERT_NE(dxf_export_hooks().object_triangles, nullptr);  // model_init installed it
  std::vector<std::array<double, 9>> corners;
  const auto sink = [](const double c[3][3], void* user) {
    std::array<double, 9> a{};
    for (int k = 0; k < 9; ++k) a[k] = c[k / 3][k % 3];
    static_cast<std::vector<std::array<double, 9>>*>(user)->push_back(a);
  };
  EXPECT_EQ(dxf_export_hooks().object_triangles(object, sink, &corners), 1);
  ASSERT_EQ(corners.size(), 2u);  // shell 1 only
  for (const auto& c : corners)
    for (double v : c) EXPECT_LE(v, 2.0);
  EXPECT_EQ(dxf_export_hooks().object_triangles(object, nullptr, nullptr), 1);
  EXPECT_EQ(dxf_export_hooks().object_triangles(model_buffer, sink, &corners), 0);
}

TEST(VrmlNewObject, StartsClearAndKeepsItsValue) {
  EXPECT_EQ(get_vrml_new_object(), 0);
  set_vrml_new_object(1);
  EXPECT_EQ(get_vrml_new_object(), 1);
  set_vrml_new_object(0);
}

}  // namespace model_ops_object_triangles_test
