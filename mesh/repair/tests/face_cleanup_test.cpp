#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mesh/repair/face_groups.h"
#include "mesh/repair/tests/face_fixture.h"

namespace mesh_repair_face_cleanup_test {

namespace {

using FaceCleanupTest = FaceTest;

// Records without triangles, told apart by anchor[0] (their creation index).
void fill_records(MeshFaceSet* set, const std::vector<std::array<float, 3>>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    MeshFace* f = face_set_add(set);
    f->number = set->count;
    f->anchor[0] = static_cast<float>(i);
    f->area = keys[i][0];
    f->box[2] = keys[i][1];
    f->box[5] = keys[i][2];
  }
}

// The exchange sort over whole records, step by step.
template <class Swap>
std::vector<float> literal_exchange(std::vector<MeshFace> f, Swap swap) {
  for (std::size_t i = 0; i + 1 < f.size(); ++i)
    for (std::size_t j = i + 1; j < f.size(); ++j)
      if (swap(f[i], f[j])) std::swap(f[i], f[j]);
  std::vector<float> order;
  for (const MeshFace& r : f) order.push_back(r.anchor[0]);
  return order;
}

std::vector<float> set_order(const MeshFaceSet& set) {
  std::vector<float> order;
  for (int32_t i = 0; i < set.count; ++i) order.push_back(set.faces[i].anchor[0]);
  return order;
}

TEST_F(FaceCleanupTest, EqualAreasTakeTheExchangeOrder) {
  fill_records(&set, {{1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  EXPECT_EQ(faces_sort_by_area(&set), 3);
  EXPECT_EQ(set_order(set), (std::vector<float>{2, 1, 0}));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(set.faces[i].number, i + 1);
}

TEST_F(FaceCleanupTest, SortsGiveTheLiteralExchangeOrder) {
  struct Case {
    int n;
    int distinct;  // values drawn from 0..distinct-1; 0: continuous
    unsigned seed;
  };
  const Case cases[] = {{0, 3, 1},   {1, 3, 2},  {2, 1, 3},    {7, 2, 4},   {50, 3, 5},
                        {300, 5, 6}, {300, 0, 7}, {120, 40, 8}, {64, 1, 9}};
  for (const Case& k : cases) {
    std::mt19937 rng(k.seed);
    std::vector<std::array<float, 3>> keys;
    for (int i = 0; i < k.n; ++i) {
      auto draw = [&] {
        return k.distinct ? float(rng() % unsigned(k.distinct)) : float(rng() % 100000) / 7.0f;
      };
      const float lo = draw();
      keys.push_back({draw(), lo, lo + draw()});
    }
    for (int key : {-1, 0, 1}) {
      fill_records(&set, keys);
      std::vector<MeshFace> before(set.faces, set.faces + set.count);
      std::vector<float> want;
      if (key < 0) {
        faces_sort_by_area(&set);
        want = literal_exchange(before, [](const MeshFace& i, const MeshFace& j) {
          return i.area < j.area;
        });
      } else {
        faces_sort_by_height(&set, key);
        want = literal_exchange(before, [key](const MeshFace& i, const MeshFace& j) {
          return face_height_order(key, &i, &j);
        });
      }
      EXPECT_EQ(set_order(set), want) << "n " << k.n << " seed " << k.seed << " key " << key;
      face_set_free(&set);
    }
  }
}

TEST_F(FaceCleanupTest, HeightKeysOrderByBottomOrTop) {
  fill_records(&set, {{0, 2, 5}, {0, 1, 9}, {0, 1, 3}, {0, 4, 9}});
  faces_sort_by_height(&set, 0);
  EXPECT_EQ(set_order(set), (std::vector<float>{2, 1, 0, 3}));
  faces_sort_by_height(&set, 1);
  EXPECT_EQ(set_order(set), (std::vector<float>{3, 1, 0, 2}));
}

TEST_F(FaceCleanupTest, FlatPatchesOfCurvedSurfacesAreDissolved) {
  // Three neighbouring facets of a cylinder of 360 facets, a face each; the
  // middle one's long edges are smooth borders, its ends open.
  struct Case {
    float length;
    bool middle_dissolved;
  };
  for (const Case& k : {Case{2, true}, Case{100, false}}) {
    std::vector<std::array<Pt, 3>> corners;
    for (int q = 0; q < 3; ++q) {
      const Pt a = bent_point(10, q, 0), b = bent_point(10, q + 1, 0),
               c = bent_point(10, q + 1, k.length), d = bent_point(10, q, k.length);
      corners.push_back({a, c, b});
      corners.push_back({a, d, c});
      tri(a, c, b);
      tri(a, d, c);
    }
    ASSERT_NO_FATAL_FAILURE(build());
    std::vector<TopoTriangle*> ts;
    for (const auto& c : corners) ts.push_back(find(c[0], c[1], c[2]));
    for (int q = 0; q < 3; ++q) make_face({ts[2 * q], ts[2 * q + 1]});
    faces_dissolve_curved(&set, &ctx);
    EXPECT_EQ(ts[2]->group == 0, k.middle_dissolved) << k.length;
    EXPECT_EQ(!toptri_bit(ts[3], FACE_BIT_ASSIGNED), k.middle_dissolved) << k.length;
    expect_consistent();
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceCleanupTest, FacesWithoutCountedBorderAreDissolved) {
  // A square (two triangles) with two more triangles beside its edge y = 0,
  // perpendicular to it.
  struct Case {
    const char* what;
    bool walls, wall_errors, dissolved;
  };
  const Case cases[] = {{"open edges only", false, false, true},
                        {"walls with errors", true, true, true},
                        {"perpendicular walls", true, false, false}};
  for (const Case& k : cases) {
    tri({0, 0, 0}, {4, 0, 0}, {4, 4, 0});
    tri({0, 0, 0}, {4, 4, 0}, {0, 4, 0});
    if (k.walls) {
      tri({4, 0, 0}, {0, 0, 0}, {0, 0, 4});
      tri({4, 0, 0}, {0, 0, 4}, {4, 0, 4});
    }
    ASSERT_NO_FATAL_FAILURE(build());
    TopoTriangle* a = find({0, 0, 0}, {4, 0, 0}, {4, 4, 0});
    TopoTriangle* b = find({0, 0, 0}, {4, 4, 0}, {0, 4, 0});
    if (k.wall_errors)
      for (TopoTriangle* t : tris())
        if (t != a && t != b) toptri_set_bit(t, TRI_BIT_INTERSECT);
    make_face({a, b});
    faces_dissolve_curved(&set, &ctx);
    EXPECT_EQ(set.count, k.dissolved ? 0 : 1) << k.what;
    EXPECT_EQ(a->group == 0, k.dissolved) << k.what;
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceCleanupTest, ClassesFollowDuplicatesAndErrorArea) {
  struct Case {
    const char* what;
    int tris;         // triangles of the face (1 or 2, equal areas)
    int duplicates;   // of them carrying the duplicate bit
    int overlapping;  // of them carrying an error bit
    int32_t kind;
  };
  const Case cases[] = {{"one duplicate", 1, 1, 0, FACE_KIND_DUPLICATE},
                        {"two duplicates", 2, 2, 0, FACE_KIND_OVERLAPPING},
                        {"tiny clean face", 1, 0, 0, FACE_KIND_OK},
                        {"half erroneous", 2, 0, 1, FACE_KIND_OVERLAPPING},
                        {"clean pair", 2, 0, 0, FACE_KIND_OK}};
  for (const Case& k : cases) {
    TopoTriangle* a = tri({0, 0, 0}, {1e-3f, 0, 0}, {0, 1e-3f, 0});
    TopoTriangle* b = tri({0, 0, 5}, {1e-3f, 0, 5}, {0, 1e-3f, 5});
    ASSERT_NO_FATAL_FAILURE(build());
    if (k.duplicates > 0) toptri_set_bit(a, FACE_BIT_DUPLICATE);
    if (k.duplicates > 1) toptri_set_bit(b, FACE_BIT_DUPLICATE);
    if (k.overlapping > 0) toptri_set_bit(b, TRI_BIT_OVERLAP);
    if (k.tris == 1)
      make_face({a}, 7);
    else
      make_face({a, b}, 7);
    faces_classify(&set);
    EXPECT_EQ(set.faces[0].kind, k.kind) << k.what;
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceCleanupTest, ErrorShareAboveATenthMakesAFaceOverlapping) {
  // Triangles of areas 9 and 1 (one tenth), then 8 and 2.
  for (float big : {3.0f, 2.0f * std::sqrt(2.0f)}) {
    const float small = std::sqrt(10.0f - big * big);
    TopoTriangle* a = tri({0, 0, 0}, {big, 0, 0}, {0, 2 * big, 0});
    TopoTriangle* b = tri({0, 0, 5}, {small, 0, 5}, {0, 2 * small, 5});
    ASSERT_NO_FATAL_FAILURE(build());
    toptri_set_bit(b, TRI_BIT_INTERSECT);
    make_face({a, b});
    const double share = trilist_error_area(set.faces[0].tris) / trilist_area(set.faces[0].tris);
    faces_classify(&set);
    EXPECT_EQ(set.faces[0].kind, share > 0.1 ? FACE_KIND_OVERLAPPING : FACE_KIND_OK) << share;
    EXPECT_EQ(face_error_area_high(set.faces[0].tris), share > 0.1);
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceCleanupTest, NormalSpreadAndItsUpdate) {
  TopoTriangle* a = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = tri({0, 0, 3}, {1, 0, 3}, {0, 0, 4});  // normal -y
  ASSERT_NO_FATAL_FAILURE(build());
  make_face({a, b});
  faces_normal_spread(&set, 0);
  EXPECT_NEAR(set.faces[0].min_normal_cos, 0.0, 1e-7);
  EXPECT_FLOAT_EQ(set.faces[0].normal[2], 1.0f);
  faces_normal_spread(&set, 1);
  EXPECT_NEAR(set.faces[0].normal[1], -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(set.faces[0].normal[2], std::sqrt(0.5), 1e-6);
}

}  // namespace

}  // namespace mesh_repair_face_cleanup_test
