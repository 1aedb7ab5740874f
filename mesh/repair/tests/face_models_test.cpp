// The face grouping over the shared models.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "mesh/repair/face_groups.h"
#include "mesh/repair/tests/face_fixture.h"
#include "mesh/tests/thread_runs.h"

namespace mesh_repair_face_models_test {

namespace {

// Each face's class, origin, triangle count and area (to 1e-6), then every
// triangle's face number in the tree's order.
using Faces = std::vector<std::tuple<int32_t, int32_t, int32_t, int64_t>>;
struct Outcome {
  Faces faces;
  std::vector<int32_t> groups;
  int32_t polygons = 0;
  bool operator==(const Outcome& o) const {
    return faces == o.faces && groups == o.groups && polygons == o.polygons;
  }
};

class FaceModelsTest : public FaceTest {
 protected:
  // Reads the model (scaled by scale) and builds its topology.
  bool load(const std::string& name, float scale = 1.0f) {
    const std::filesystem::path dir = test_data_dir();
    if (dir.empty()) return false;
    const long n = stl_read_facets(dir / "openscad" / name, [&](const float* v) {
      tri({v[0] * scale, v[1] * scale, v[2] * scale}, {v[3] * scale, v[4] * scale, v[5] * scale},
          {v[6] * scale, v[7] * scale, v[8] * scale});
    });
    EXPECT_GT(n, 0) << name;
    build();
    return n > 0;
  }

  // The grouping steps of separation types 0 to 2 (mode 3 with parting).
  Outcome run(bool parting) {
    int err = 0;
    Outcome out;
    if (parting) {
      params.area_cos = 0.9659;
      EXPECT_EQ(faces_group_parting(&params, &set, 0, &err, &ctx), 1);
    } else {
      EXPECT_EQ(mark_coplanar_overlaps(&ctx), 1);
      EXPECT_EQ(faces_group_directions(&params, &set, &err, &ctx), 1);
      EXPECT_EQ(faces_cut_links(&set), 1);
      EXPECT_EQ(faces_border_polygons(&params, &set, &err, &ctx), 1);
    }
    EXPECT_EQ(err, 0);
    expect_consistent();
    for (int32_t i = 0; i < set.count; ++i) {
      const MeshFace& f = set.faces[i];
      out.faces.emplace_back(f.kind, f.origin_kind, f.tri_count, std::llround(f.area * 1e6));
      out.polygons += f.plg_count;
      for (const PolygonNode* p = f.plgs; p; p = p->next)
        EXPECT_TRUE(p->polygon->count == 0 || plg_is_closed(p->polygon)) << i;
    }
    int32_t assigned = 0;
    for (TopoTriangle* t : tris()) {
      out.groups.push_back(t->group);
      // Types 0 to 2 put every triangle with a normal into a face.
      if (!parting && !toptri_bit(t, TRI_BIT_DEGENERATE)) {
        EXPECT_TRUE(toptri_bit(t, FACE_BIT_ASSIGNED));
      }
      if (toptri_bit(t, FACE_BIT_ASSIGNED)) {
        ++assigned;
        EXPECT_GE(t->group, 1);
        EXPECT_LE(t->group, set.count);
      }
      if (!parting)
        for (const TopoTriangle* n : t->nb)
          if (n) {
            EXPECT_EQ(n->group, t->group);
          }
    }
    int32_t listed = 0;
    for (int32_t i = 0; i < set.count; ++i) listed += set.faces[i].tri_count;
    EXPECT_EQ(listed, assigned);
    return out;
  }

  void reset() {
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
};

TEST_F(FaceModelsTest, EveryModelGroupsTheSameForAnyThreadCount) {
  if (test_data_dir().empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* name : {"CSG.stl", "GEB.stl", "LetterBlock.stl", "example010.stl", "logo.stl",
                           "surface_image.stl"}) {
    for (bool parting : {false, true}) {
      Outcome first;
      for (int threads : {1, 4}) {
        ThreadCap cap(threads);
        ASSERT_TRUE(load(name));
        const Outcome o = run(parting);
        EXPECT_GT(o.faces.size(), 0u) << name;
        if (threads == 1)
          first = o;
        else
          EXPECT_TRUE(o == first) << name << " parting " << parting;
        reset();
      }
    }
  }
}

TEST_F(FaceModelsTest, OverlapMarksEqualThoseOfTheWalkPairByPair) {
  if (test_data_dir().empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  // Marks and links (by place in the tree's order) of every triangle.
  auto state = [&] {
    const std::vector<TopoTriangle*> all = tris();
    std::unordered_map<const TopoTriangle*, int64_t> place;
    for (std::size_t i = 0; i < all.size(); ++i) place[all[i]] = int64_t(i) + 1;
    std::vector<int64_t> out;
    for (TopoTriangle* t : all) {
      out.push_back(toptri_bit(t, FACE_BIT_OVERLAP_MARK));
      for (const TopoTriangle* n : t->nb) out.push_back(n ? place[n] : 0);
    }
    return out;
  };
  for (const char* name : {"../defects/example010-overlap.stl", "../defects/logo-dups.stl",
                           "CSG.stl"}) {
    ASSERT_TRUE(load(name));
    mark_coplanar_overlaps_in_order(&ctx);
    const std::vector<int64_t> want = state();
    reset();
    ASSERT_TRUE(load(name));
    EXPECT_EQ(mark_coplanar_overlaps(&ctx), 1);
    const std::vector<int64_t> got = state();
    int marked = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) marked += int(got[i]);
    EXPECT_EQ(got, want) << name;
    if (std::string(name).find("overlap") != std::string::npos) {
      EXPECT_GT(marked, 0);
    }
    reset();
  }
}

TEST_F(FaceModelsTest, SmallModelGroupsAlikeBeforeAndAfterALargeOne) {
  if (test_data_dir().empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  // LetterBlock at a hundredth of its size: a diagonal well below 10.
  ASSERT_TRUE(load("LetterBlock.stl", 0.01f));
  const double low = plane_tol_low;
  EXPECT_LT(low, 0.01);
  const Outcome first = run(false);
  reset();
  ASSERT_TRUE(load("example010.stl"));
  const Outcome large_after_small = run(false);
  EXPECT_DOUBLE_EQ(plane_tol_low, 0.01);
  reset();
  ASSERT_TRUE(load("LetterBlock.stl", 0.01f));
  EXPECT_EQ(plane_tol_low, low);
  EXPECT_TRUE(run(false) == first);
  reset();
  ASSERT_TRUE(load("example010.stl"));
  EXPECT_TRUE(run(false) == large_after_small);
}

}  // namespace

}  // namespace mesh_repair_face_models_test
