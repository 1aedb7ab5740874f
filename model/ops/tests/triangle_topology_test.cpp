// Triangle models: conversion into faces, adding a face, merging, updates and
// what a saved model keeps of its topology.
#include "model/triangle_topology.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "core/header_fields.h"
#include "core/native_file.h"
#include "mesh/errors.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/polygon.h"
#include "mesh/repair/chains.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/mesh_model_file.h"
#include "model/ops/gap_curves.h"
#include "model/ops/repair_status.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_triangle_topology_test {

namespace fs = std::filesystem;

namespace {

class TopologyTest : public ModelTreeTest {
 protected:
  void TearDown() override {
    free_contexts(model_buffer);
    ModelTreeTest::TearDown();
  }

  // A POLYHD object of a triangle kind with n faces.
  static Off add_triangles(Off group, int n, float dx = 0) {
    const Off p = add_polyhd(group, n, dx);
    set_record_word20(at(p), 1);
    return p;
  }

  // A group of triangle objects (faces per object) converted in place into a
  // triangle model; its offset.
  static Off add_model(const std::vector<int>& objects, float dx = 0) {
    const Off g = add_group("M");
    for (std::size_t i = 0; i < objects.size(); ++i)
      add_triangles(g, objects[i], dx + 10.0f * static_cast<float>(i));
    EXPECT_EQ(ensure_icktxt(at(g) + rec_headlen(at(g)), at(g), ICKTXT_OBJECT_COLOUR, 0), 1);
    return g;
  }

  // A triangle object of the unit square's two triangles at height z.
  static Off add_square(Off group, float z = 0) {
    const Off p = add_child(group, NODE, POLYHD);
    set_record_word20(at(p), 1);
    const float tris[2][9] = {{0, 0, z, 1, 0, z, 1, 1, z}, {0, 0, z, 1, 1, z, 0, 1, z}};
    for (const auto& t : tris) {
      std::vector<int32_t> r = header(POLYG3, FACE);
      r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
      for (float v : t) r.push_back(float_word(v));
      r[W_DATALEN] = 9;
      lastinsert(at(p), model_buffer, r.data());
    }
    return p;
  }

  static std::vector<int32_t> face_numbers(const int32_t* g) {
    std::vector<int32_t> out;
    rec_for_each_child(g, [&](const int32_t* c) {
      if (is_mesh_subobject(c)) out.push_back(get_record_word34(c));
      return true;
    });
    return out;
  }

  // Triangles per set number in the group's context.
  static std::map<int32_t, int> triangles_by_face(const int32_t* g) {
    std::map<int32_t, int> out;
    MeshContext* ctx = context_of(g);
    if (!ctx || !ctx->tree) return out;
    TriCell* list = nullptr;
    ++ctx->visit_stamp;
    tree_collect_all(ctx->tree, &list, nullptr, ctx);
    for (TriCell* c = list; c; c = c->next) ++out[toptri_set_id(c->tri->topo)];
    trilist_free(&list, ctx);
    return out;
  }
};

TEST_F(TopologyTest, GroupConversionNumbersFacesAndTakesTheFollowingTextureSpace) {
  const Off g = add_group("Textured");
  add_triangles(g, 2);
  add_triangles(g, 3, 5);
  add_child(g, NODE, TEXTURE_SPACE, "tex");
  std::vector<int32_t> out;
  ASSERT_EQ(convert_to_icktxt(at(g), &out, ICKTXT_NO_COLOUR), 1);
  int32_t* rec = out.data();
  EXPECT_TRUE(is_mesh_object(rec));
  std::vector<const int32_t*> kids;
  rec_for_each_child(rec, [&](const int32_t* c) {
    kids.push_back(c);
    return true;
  });
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_TRUE(is_mesh_subobject(kids[0]));
  EXPECT_EQ(get_record_word34(kids[0]), 0);
  EXPECT_EQ(get_record_word35(kids[0]), -1);
  EXPECT_EQ(rec_datalen(kids[0]), 0);
  EXPECT_EQ(get_record_word34(kids[1]), 1);
  EXPECT_EQ(get_record_word35(kids[1]), 0);
  EXPECT_EQ(rec_subtype(kids[2]), TEXTURE_SPACE);
  EXPECT_EQ(get_record_word35(kids[2]), 0);
  float box[6];
  ASSERT_TRUE(get_record_cached_bbox(kids[1], box));
  EXPECT_FLOAT_EQ(box[0], 5.0f);
  EXPECT_FLOAT_EQ(box[3], 8.0f);
  MeshContext* ctx = context_of(rec);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->tri_count, 5u);
  EXPECT_EQ(triangles_by_face(rec), (std::map<int32_t, int>{{0, 2}, {1, 3}}));
  mesh_context_free(ctx);
}

TEST_F(TopologyTest, OtherRecordsConvertToNothing) {
  std::vector<int32_t> out{1, 2, 3};
  EXPECT_EQ(convert_to_icktxt(model_buffer, &out, 0), 1);
  EXPECT_TRUE(out.empty());
}

TEST_F(TopologyTest, EnsureBesideFaceThreeGivesFaceFour) {
  const Off g = add_model({1, 1, 1, 1});
  ASSERT_EQ(face_numbers(at(g)), (std::vector<int32_t>{0, 1, 2, 3}));
  const Off extra = add_triangles(g, 2, 100);
  ASSERT_EQ(ensure_icktxt(at(extra), at(extra), ICKTXT_OBJECT_COLOUR, 1), 1);
  EXPECT_EQ(face_numbers(at(g)), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(triangles_by_face(at(g)),
            (std::map<int32_t, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}}));
  EXPECT_EQ(context_of(at(g))->tri_count, 6u);
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  ASSERT_EQ(mesh_bounds(at(g), lo, hi), 1);
  EXPECT_GE(hi[0], 102.0f);
}

TEST_F(TopologyTest, MergingRenumbersTheLowerGroupsFacesAboveTheOthers) {
  const Off a = add_model({1, 1, 1});
  const Off b = add_model({1, 1, 1, 1, 1}, 50);
  const int32_t handle_b = get_record_word26_ptr(at(b));
  const int32_t a_len = rec_totlen(at(a));
  int32_t* merged = icktxt_merge(at(a), at(b));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged, at(b) - a_len);
  EXPECT_EQ(count_child_records(model_buffer), 1);
  EXPECT_EQ(face_numbers(merged), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(context_of(merged)->tri_count, 8u);
  const std::map<int32_t, int> faces = triangles_by_face(merged);
  EXPECT_EQ(faces.size(), 8u);
  EXPECT_EQ(faces.at(5) + faces.at(6) + faces.at(7), 3);
  EXPECT_NE(get_record_word26_ptr(merged), handle_b);
  EXPECT_EQ(mesh_context_from_handle(handle_b), nullptr);  // replaced, not shared
}

// Edge lines cut a face: marked across the square's diagonal (both halves)
// the one face becomes two; other children stay, the context is kept.
TEST_F(TopologyTest, RebuildSplitsAFaceAlongItsEdgeLines) {
  const Off g = add_group("M");
  add_square(g);
  add_child(g, NODE, MISCDATA);
  ASSERT_EQ(ensure_icktxt(at(g) + rec_headlen(at(g)), at(g), ICKTXT_OBJECT_COLOUR, 1), 1);
  const int32_t handle = get_record_word26_ptr(at(g));
  // Unmarked: one face as before.
  int32_t* same = icktxt_rebuild_group(at(g));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(face_numbers(same), std::vector<int32_t>{0});
  MeshContext* ctx = context_of(same);
  ASSERT_NE(ctx, nullptr);
  std::vector<TopoTriangle*> tris;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    tris.push_back(t);
    return true;
  });
  ASSERT_EQ(tris.size(), 2u);
  // The diagonal's halves: the edge of each triangle whose neighbour is the other.
  for (TopoTriangle* t : tris)
    for (int i = 0; i < 3; ++i)
      if (t->nb[i]) t->status[i < 2 ? 4 : 5] |= i == 0 ? 0x40 : i == 1 ? 0x80 : 0x01;
  int32_t* split = icktxt_rebuild_group(off(same) + model_buffer);
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(face_numbers(split), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(get_record_word26_ptr(split), handle);
  EXPECT_NE(toptri_set_id(tris[0]), toptri_set_id(tris[1]));
  int misc = 0;
  for (const int32_t* c : children(split)) misc += get_record_maintype(c) == MISCDATA;
  EXPECT_EQ(misc, 1);
  // No triangle model: the record itself.
  const Off plain = add_group("P");
  EXPECT_EQ(icktxt_rebuild_group(at(plain)), at(plain));
}

TEST_F(TopologyTest, MergeRefusesAGroupWithoutTopology) {
  const Off a = add_group("plain", ICKTXT);
  const Off b = add_model({1});
  EXPECT_EQ(icktxt_merge(at(a), at(b)), nullptr);
}

TEST_F(TopologyTest, UpdateOfALockedGroupChangesNothing) {
  const Off g = add_model({2});
  set_record_word22_bit0(at(g), 1);
  const std::vector<int32_t> before(at(g), at(g) + rec_totlen(at(g)));
  EXPECT_EQ(icktxt_update_topology_run(at(g), nullptr), 1);
  EXPECT_EQ(std::vector<int32_t>(at(g), at(g) + rec_totlen(at(g))), before);
}

TEST_F(TopologyTest, UpdateOfAnOpenModelAddsItsGapOutlineAndKeepsTheStatus) {
  const Off g = add_group("square");
  add_square(g);
  ASSERT_EQ(ensure_icktxt(at(g) + rec_headlen(at(g)), at(g), ICKTXT_OBJECT_COLOUR, 0), 1);
  const int32_t size = icktxt_update_topology_run(at(g), nullptr);
  EXPECT_EQ(size, rec_totlen(at(g)));
  int sets = 0;
  rec_for_each_child(at(g), [&](const int32_t* c) {
    sets += rec_subtype(c) == INTERSET3 ? 1 : 0;
    return true;
  });
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(count_closed_polygons(at(g)), 1);
  EXPECT_EQ(get_group_word20(at(g)), 0);  // never verified: stays 0
  set_op_status(at(g), 0x01);             // verified: the open border is an error
  EXPECT_GT(icktxt_update_topology_run(at(g), nullptr), 1);
  EXPECT_EQ(get_group_word20(at(g)), 2);
  EXPECT_EQ(count_closed_polygons(at(g)), 1);  // the outline is replaced, not added again
}

TEST_F(TopologyTest, ReleasingAFaceKeepsTheOtherFacesTriangles) {
  const Off g = add_model({2, 3});
  int32_t* face = at(g) + rec_headlen(at(g));
  ASSERT_EQ(get_record_word34(face), 0);
  int32_t* second = face + rec_totlen(face);
  set_record_word34(second, 1);
  EXPECT_EQ(release_mesh_topology(second), 1);
  EXPECT_EQ(get_record_word34(second), 0);
  EXPECT_EQ(triangles_by_face(at(g)), (std::map<int32_t, int>{{0, 2}}));
}

TEST_F(TopologyTest, ReleasingTheGroupTopologyClearsTheHandle) {
  const Off g = add_model({1});
  EXPECT_EQ(release_group_mesh_topology(model_buffer), 1);
  EXPECT_EQ(get_record_word26_ptr(at(g)), 0);
}

TEST_F(TopologyTest, SavedModelHoldsNoLiveHandleAndFloatBoxWords) {
  const Off g = add_model({2, 1});
  const int32_t handle = get_record_word26_ptr(at(g));
  ASSERT_NE(handle, 0);
  const fs::path dir = fs::temp_directory_path() / ("topology-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "model.rv";
  ASSERT_EQ(save_model_with_meshes(model_buffer, path), 1);

  // The file's image: the group's handle word is 0 and each face's box is
  // the floats of its triangles.
  std::ifstream in(path, std::ios::binary);
  std::vector<int32_t> words(static_cast<std::size_t>(rec_totlen(model_buffer)));
  in.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
  ASSERT_TRUE(in.good());
  const std::size_t group_at = static_cast<std::size_t>(g);
  EXPECT_EQ(words[group_at + 26], 0);
  const int32_t* file_group = words.data() + group_at;
  int faces = 0;
  rec_for_each_child(file_group, [&](const int32_t* c) {
    if (!is_mesh_subobject(c)) return true;
    ++faces;
    for (int i = 0; i < 3; ++i) {
      const float lo = std::bit_cast<float>(c[26 + i]);
      const float hi = std::bit_cast<float>(c[29 + i]);
      EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && lo <= hi);
    }
    return true;
  });
  EXPECT_EQ(faces, 2);

  ASSERT_EQ(load_model_with_meshes(path), 1);
  int32_t* loaded = work_buffer + group_at;
  ASSERT_TRUE(is_mesh_object(loaded));
  MeshContext* ctx = context_of(loaded);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->tri_count, 3u);
  EXPECT_NE(get_record_word26_ptr(loaded), handle);
  free_contexts(work_buffer);
  fs::remove_all(dir);
}

TEST_F(TopologyTest, InvertedNormalsFollowTheOrientationOfNeighbours) {
  const Off g = add_model({2});
  MeshContext* ctx = context_of(at(g));
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  ASSERT_NE(list, nullptr);
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri->topo;
    toptri_set_bit(t, TRI_BIT_INVERTED_NORMAL);
    EXPECT_EQ(recheck_inverted_normals(t), 1);
    EXPECT_FALSE(toptri_bit(t, TRI_BIT_INVERTED_NORMAL));
  }
  EXPECT_EQ(normals_deviate(list, 10.0), 0);
  trilist_free(&list, ctx);
}

// Real models opened as File > Open does: after a verification mark the
// update finds the closed one clean and outlines the other's holes.
TEST_F(TopologyTest, UpdateOfOpenedModelsOutlinesTheirHoles) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  struct Row {
    const char* file;
    uint32_t triangles;
    int32_t status;
    bool outlines;
  };
  const Row rows[] = {{"openscad/LetterBlock.stl", 64, 1, false},
                      {"defects/logo-holes.stl", 8115, 2, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    ASSERT_NE(processfile(fs::path(data) / r.file, &result, &short_name, &base_name, &records),
              nullptr);
    int32_t* g = merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records);
    ASSERT_TRUE(is_mesh_object(g));
    ASSERT_EQ(context_of(g)->tri_count, r.triangles);
    set_op_status(g, 0x01);
    const std::ptrdiff_t at = g - model_buffer;
    EXPECT_GT(icktxt_update_topology_run(g, nullptr), 1);
    g = model_buffer + at;
    EXPECT_EQ(get_group_word20(g), r.status);
    EXPECT_EQ(count_closed_polygons(g) > 0, r.outlines);
    EXPECT_EQ(context_of(g)->tri_count, r.triangles);
  }
}

// The group's triangles with their links and shared corners, independent of
// the tree's order: per triangle its corners, the corners of the neighbour
// on each edge (empty when open) and how many triangles hold each corner's
// vertex.
std::multiset<std::string> linked_triangles(const int32_t* g) {
  MeshContext* ctx = context_of(g);
  std::multiset<std::string> out;
  if (!ctx || !ctx->tree) return out;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  std::map<const MeshVertex*, int> users;
  for (TriCell* c = list; c; c = c->next)
    for (const MeshVertex* v : c->tri->topo->v) ++users[v];
  const auto corners = [](const TopoTriangle* t) {
    std::string s;
    for (const MeshVertex* v : t->v)
      for (float x : {v->x, v->y, v->z}) s += std::to_string(std::bit_cast<uint32_t>(x)) + ",";
    return s;
  };
  for (TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    std::string s = corners(t) + "|";
    for (const TopoTriangle* n : t->nb) s += (n ? corners(n) : std::string()) + "|";
    for (const MeshVertex* v : t->v) s += std::to_string(users[v]) + ",";
    out.insert(s);
  }
  trilist_free(&list, ctx);
  return out;
}

// Fills every gap outline of the group at offset at (at most most of them)
// as Fill Gap does, each fill linked around its new face; how many were
// filled.
int fill_every_gap(std::ptrdiff_t at, int most = 20) {
  int filled = 0;
  for (int tries = 0; tries < most; ++tries) {
    int32_t* curve = nullptr;
    rec_for_each_child(model_buffer + at, [&](int32_t* set) {
      if (rec_subtype(set) == INTERSET3)
        rec_for_each_child(set, [&](int32_t* c) {
          if (is_closed_polygon(c) && !curve) curve = c;
          return !curve;
        });
      return !curve;
    });
    if (!curve) break;
    const std::ptrdiff_t curve_at = curve - model_buffer;
    int32_t* added = fill_gap(curve);
    if (!added || ensure_icktxt(added, model_buffer + curve_at, 2, 1) != 1) break;
    ++filled;
  }
  return filled;
}

// Opens a model of the test data as a triangle group and builds its
// topology; the group's offset (-1 when it cannot be opened).
std::ptrdiff_t open_linked(const char* file) {
  const char* data = std::getenv("RV_TEST_DATA");
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (!processfile(fs::path(data) / file, &result, &short_name, &base_name, &records)) return -1;
  int32_t* g = merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records);
  if (!is_mesh_object(g)) return -1;
  const std::ptrdiff_t at = g - model_buffer;
  if (icktxt_update_topology_run(g, nullptr) <= 1) return -1;
  return at;
}

// The group's words without its context's handle, its context's counts and
// weld record, and its tree node by node: boxes, and each leaf's triangles
// (id, face, corners, neighbours' ids) sorted, as the order inside a leaf
// follows the order of insertion.
std::vector<uint32_t> filled_state(std::ptrdiff_t at) {
  int32_t* g = model_buffer + at;
  std::vector<int32_t> words(g, g + rec_totlen(g));
  set_record_word26_ptr(words.data(), 0);
  std::vector<uint32_t> out(words.begin(), words.end());
  MeshContext* ctx = context_of(g);
  if (!ctx || !ctx->tree) return out;
  for (uint32_t x : {ctx->tri_count, static_cast<uint32_t>(ctx->last_id), ctx->welded_tri_count,
                     std::bit_cast<uint32_t>(ctx->welded_tolerance), ctx->leaf_cells})
    out.push_back(x);
  std::vector<const TreeNode*> stack{ctx->tree};
  while (!stack.empty()) {
    const TreeNode* n = stack.back();
    stack.pop_back();
    for (float b : n->box) out.push_back(std::bit_cast<uint32_t>(b));
    if (n->left) {
      stack.push_back(n->right);
      stack.push_back(n->left);
      continue;
    }
    std::vector<std::vector<uint32_t>> cells;
    for (const TriCell* c = n->tris; c; c = c->next) {
      const TopoTriangle* t = c->tri->topo;
      std::vector<uint32_t> cell{static_cast<uint32_t>(t->id), static_cast<uint32_t>(toptri_set_id(t))};
      for (const MeshVertex* v : t->v)
        for (float x : {v->x, v->y, v->z}) cell.push_back(std::bit_cast<uint32_t>(x));
      for (const TopoTriangle* nb : t->nb) cell.push_back(nb ? static_cast<uint32_t>(nb->id) : 0u);
      cells.push_back(cell);
    }
    std::sort(cells.begin(), cells.end());
    out.push_back(static_cast<uint32_t>(cells.size()));
    for (const std::vector<uint32_t>& cell : cells) out.insert(out.end(), cell.begin(), cell.end());
  }
  return out;
}

TEST_F(TopologyTest, FacesJoinedInPlaceLeaveTheGroupAndTreeABuildAnewLeaves) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const unsigned long before = icktxt_faces_joined_in_place;
  struct Restore {
    ~Restore() {
      icktxt_faces_join_in_place = 1;
      modification_stamps_reset();
    }
  } restore;
  for (const char* file : {"defects/logo-holes.stl", "defects/example010-holes.stl",
                           "admesh/hourglass-fill-holes-bad.stl", "assimp/stl/sphereWithHole.stl"}) {
    SCOPED_TRACE(file);
    std::vector<uint32_t> state[2];
    for (int in_place : {0, 1}) {
      icktxt_faces_join_in_place = in_place;
      modification_stamps_reset([] { return uint32_t{1}; });  // stamps from a fixed clock
      const std::ptrdiff_t at = open_linked(file);
      ASSERT_GE(at, 0);
      ASSERT_GT(fill_every_gap(at), 0);
      state[in_place] = filled_state(at);
    }
    EXPECT_EQ(state[1], state[0]);
  }
  EXPECT_GT(icktxt_faces_joined_in_place, before);
}

// Records boxed at a smaller tolerance than the join's (each box an ulp in
// on every side): a join in place gives them their boxes anew, and the group,
// tree and boxes are those a build anew leaves.
TEST_F(TopologyTest, RecordsBoxedAtAnotherToleranceJoinInPlaceAsABuildAnewLeaves) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  struct Restore {
    ~Restore() {
      icktxt_faces_join_in_place = 1;
      modification_stamps_reset();
    }
  } restore;
  const auto boxes = [](std::ptrdiff_t at) {
    std::map<int32_t, std::array<float, 6>> out;
    MeshContext* ctx = context_of(model_buffer + at);
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      std::array<float, 6>& b = out[r->topo->id];
      std::copy(r->box, r->box + 6, b.begin());
      return true;
    });
    return out;
  };
  for (const char* file : {"defects/logo-holes.stl", "defects/example010-holes.stl",
                           "admesh/hourglass-fill-holes-bad.stl", "assimp/stl/sphereWithHole.stl"}) {
    SCOPED_TRACE(file);
    std::vector<uint32_t> state[2];
    std::map<int32_t, std::array<float, 6>> boxed[2];
    unsigned long joined = 0;
    for (int in_place : {0, 1}) {
      icktxt_faces_join_in_place = in_place;
      modification_stamps_reset([] { return uint32_t{1}; });
      const std::ptrdiff_t at = open_linked(file);
      ASSERT_GE(at, 0);
      MeshContext* ctx = context_of(model_buffer + at);
      tree_walk_records(ctx->tree, ctx, nullptr, [](TriRecord* r) {
        for (int i = 0; i < 3; ++i) {
          r->box[i] = std::nextafter(r->box[i], std::numeric_limits<float>::infinity());
          r->box[i + 3] = std::nextafter(r->box[i + 3], -std::numeric_limits<float>::infinity());
        }
        return true;
      });
      const unsigned long before = icktxt_faces_joined_in_place;
      ASSERT_GT(fill_every_gap(at), 0);
      joined = icktxt_faces_joined_in_place - before;
      state[in_place] = filled_state(at);
      boxed[in_place] = boxes(at);
    }
    EXPECT_GT(joined, 0u) << "no face joined in place";
    EXPECT_EQ(state[1], state[0]);
    EXPECT_TRUE(boxed[1] == boxed[0]) << "the records are boxed otherwise";
  }
}

TEST_F(TopologyTest, FilledGapsAreLinkedAsTheWholeBuildLinksThem) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"defects/logo-holes.stl", "defects/logo-slit.stl",
                           "admesh/hourglass-fill-holes-bad.stl"}) {
    SCOPED_TRACE(file);
    const std::ptrdiff_t at = open_linked(file);
    ASSERT_GE(at, 0);
    ASSERT_GT(fill_every_gap(at), 0);
    const std::multiset<std::string> filled = linked_triangles(model_buffer + at);
    // The whole build over the same triangles links them the same way.
    ASSERT_GT(icktxt_update_topology_run(model_buffer + at, nullptr), 1);
    EXPECT_EQ(linked_triangles(model_buffer + at), filled);
  }
}

TEST_F(TopologyTest, FillsAfterACornerWentApartAreLinkedAsTheWholeBuildLinksThem) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  // Between the topology and the fills, the corner of the triangle farthest
  // along x gets a vertex of its own, apart x the model's point tolerance
  // away along the model's thinnest axis: a tool welds the whole mesh with
  // the tolerance factor x that one after it, or the triangle leaves the
  // tree and comes back, or its record is refiled where it lies now; then
  // the group may be squeezed along that axis. Then every gap is filled, or
  // one only (a fill whose face gets no triangle links all at once). The
  // fills link with the model's tolerance, which welds the corner back when
  // it is near enough.
  enum How { kWeld, kReinsert, kRefile };
  const struct {
    const char* file;
    How how;
    float factor, apart, squeeze;
    int fills;
  } cases[] = {
      {"defects/logo-holes.stl", kWeld, 0.25f, 0.5f, 1.0f, 20},
      {"defects/logo-holes.stl", kWeld, 1.0f, 0.5f, 1.0f, 20},
      {"defects/logo-holes.stl", kWeld, 4.0f, 0.5f, 1.0f, 20},
      {"defects/example010-holes.stl", kWeld, 0.25f, 0.5f, 1.0f, 20},
      {"admesh/hourglass-fill-holes-bad.stl", kWeld, 0.25f, 0.5f, 1.0f, 20},
      {"defects/logo-holes.stl", kWeld, 2.0f, 2.5f, 0.3f, 20},
      {"defects/logo-holes.stl", kWeld, 2.0f, 2.5f, 0.3f, 1},
      {"defects/logo-holes.stl", kReinsert, 0.0f, 0.5f, 1.0f, 1},
      {"defects/example010-holes.stl", kReinsert, 0.0f, 0.5f, 1.0f, 20},
      {"defects/example010-holes.stl", kReinsert, 0.0f, 0.5f, 1.0f, 1},
      {"defects/logo-holes.stl", kRefile, 0.0f, 0.5f, 1.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " how " + std::to_string(c.how) + " x " +
                 std::to_string(c.factor) + " apart " + std::to_string(c.apart) + " squeeze " +
                 std::to_string(c.squeeze) + " fills " + std::to_string(c.fills));
    const std::ptrdiff_t at = open_linked(c.file);
    ASSERT_GE(at, 0);
    const float model_tolerance = point_tolerance;
    MeshContext* ctx = context_of(model_buffer + at);
    ASSERT_TRUE(ctx && ctx->tree);
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (ctx->tree->box[k + 3] - ctx->tree->box[k] < ctx->tree->box[axis + 3] - ctx->tree->box[axis])
        axis = k;
    TriCell* list = nullptr;
    ++ctx->visit_stamp;
    tree_collect_all(ctx->tree, &list, nullptr, ctx);
    TopoTriangle* far = nullptr;
    for (TriCell* l = list; l; l = l->next)
      if (!far || l->tri->topo->v[0]->x > far->v[0]->x) far = l->tri->topo;
    trilist_free(&list, ctx);
    ASSERT_NE(far, nullptr);
    TriRecord* rec = far->rec;
    ASSERT_NE(rec, nullptr);
    tri_addref(rec);  // held as the tools hold what they move
    if (c.how == kReinsert) tree_remove_triangle(rec, ctx);
    MeshVertex* apart = vertex_clone(far->v[0]);
    ASSERT_NE(apart, nullptr);
    (&apart->x)[axis] += c.apart * model_tolerance;
    vertex_release(far->v[0]);
    far->v[0] = vertex_addref(apart);
    toptri_box(far, rec->box);
    box_widen(rec->box, model_tolerance);
    if (c.how == kWeld) {
      const float weld = c.factor * model_tolerance;
      int err = 0;
      ASSERT_EQ(topo_build(ctx->tree, &weld, ctx->run_state, &err, ctx), 1);
    } else if (c.how == kReinsert) {
      int inserted = 0;
      ASSERT_EQ(tree_insert_triangle(rec, &inserted, ctx), 1);
      ASSERT_EQ(inserted, 1);
    } else {
      ASSERT_TRUE(tree_refile_in_place(&rec, 1, false, ctx));
    }
    tri_release(rec, ctx);
    if (c.squeeze != 1.0f) {
      double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
      m[5 * axis] = c.squeeze;
      ASSERT_EQ(transform_mesh_group_d(model_buffer + at, m), 1);
    }

    ASSERT_GT(fill_every_gap(at, c.fills), 0);
    if (c.squeeze == 1.0f) {
      EXPECT_EQ(point_tolerance, model_tolerance);
    }
    const std::multiset<std::string> filled = linked_triangles(model_buffer + at);
    ASSERT_GT(icktxt_update_topology_run(model_buffer + at, nullptr), 1);
    EXPECT_EQ(linked_triangles(model_buffer + at), filled);
  }
}

TEST_F(TopologyTest, AdoptedFaceMovesWithItsTrianglesCopiedFaceLeavesThemBehind) {
  const Off src = add_model({2, 3});
  const Off dst = add_model({1}, 50);
  build_list();
  int32_t* face = get_nth_child(at(src), 2);
  ASSERT_EQ(get_record_word34(face), 1);
  ASSERT_EQ(icktxt_copy_face(nullptr, at(src), face, at(dst)), 1);
  EXPECT_EQ(context_of(at(src))->tri_count, 5u);
  EXPECT_EQ(face_numbers(at(dst)), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(triangles_by_face(at(dst)), (std::map<int32_t, int>{{0, 1}, {1, 3}}));

  face = get_nth_child(at(src), 1);
  ASSERT_EQ(icktxt_adopt_face(nullptr, at(src), face, at(dst), 1), 1);
  EXPECT_EQ(face_numbers(at(src)), (std::vector<int32_t>{1}));
  EXPECT_EQ(triangles_by_face(at(src)), (std::map<int32_t, int>{{1, 3}}));
  const Off moved_dst = off(get_nth_child(model_buffer, 2));
  EXPECT_EQ(face_numbers(at(moved_dst)), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(triangles_by_face(at(moved_dst)), (std::map<int32_t, int>{{0, 1}, {1, 3}, {2, 2}}));
  // The model list still finds each group where it lies.
  EXPECT_NE(model_node_find(at(src)), nullptr);
  EXPECT_NE(model_node_find(at(moved_dst)), nullptr);
  // A face header from the model itself is refused as the copy.
  EXPECT_EQ(icktxt_copy_face(at(src), at(src), get_nth_child(at(src), 1), at(moved_dst)), 0);
}

TEST_F(TopologyTest, MergeKeepsTheModelListInStep) {
  const Off a = add_model({1, 1});
  const Off b = add_model({1}, 50);
  const Off c = add_group("after");
  build_list();
  ModelNode* after = model_node_find(at(c));
  ASSERT_NE(after, nullptr);
  int32_t* merged = icktxt_merge(at(a), at(b));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(model_node_entity(after), get_nth_child(model_buffer, 2));
  EXPECT_STREQ(get_record_name(model_node_entity(after)), "after");
  EXPECT_EQ(model_node_entity(model_node_find(merged)), merged);
}

// The group keeps no box words: box writes leave its handle alone and its
// box comes from the tree.
TEST_F(TopologyTest, BoxWritesNeverReachTheGroupsHandle) {
  const Off g = add_model({2});
  const int32_t handle = get_record_word26_ptr(at(g));
  ASSERT_NE(context_of(at(g)), nullptr);
  const float box[6] = {1, 2, 3, 4, 5, 6};
  set_record_cached_bbox(at(g), box);
  invalidate_record_bbox(at(g));
  stamp_record_modified(at(g), 0);
  EXPECT_EQ(get_record_word26_ptr(at(g)), handle);
  float out[6];
  EXPECT_FALSE(get_record_cached_bbox(at(g), out));
  float lo[3] = {9, 9, 9}, hi[3] = {-9, -9, -9};
  ASSERT_EQ(mesh_bounds(at(g), lo, hi), 1);
  EXPECT_LE(lo[0], 0.0f);
  EXPECT_GE(hi[0], 2.0f);
}

TEST_F(TopologyTest, FaceMarksByKind) {
  struct Case {
    int32_t kind;
    int byte;
    uint8_t value;
  };
  for (const Case c : {Case{13, 0, 4}, Case{14, 5, 2}, Case{52, 0, 2}}) {
    SCOPED_TRACE(c.kind);
    const Off g = add_model({1, 2});
    int32_t* second = get_nth_child(at(g), 2);
    ASSERT_EQ(icsurf_mark_triangles(second, at(g), c.kind), 1);
    MeshContext* ctx = context_of(at(g));
    TriCell* list = nullptr;
    ++ctx->visit_stamp;
    tree_collect_all(ctx->tree, &list, nullptr, ctx);
    for (TriCell* cell = list; cell; cell = cell->next) {
      const TopoTriangle* t = cell->tri->topo;
      if (toptri_set_id(t) == 1) {
        EXPECT_NE(t->status[c.byte] & c.value, 0);
      } else if (c.kind != 52) {  // byte 0 value 2 is the kernel's own "loaded" mark too
        EXPECT_EQ(t->status[c.byte] & c.value, 0);
      }
    }
    trilist_free(&list, ctx);
    EXPECT_EQ(icsurf_mark_triangles(at(g), at(g), c.kind), 0);
    free_contexts(model_buffer);
    ASSERT_EQ(delete_record(at(g), model_buffer), 1);
  }
}

// The facets of a sphere of rings x segments quads (two triangles each, none
// at the poles' points), with the ring and segment of each quad.
struct SphereFacet {
  int ring, segment;
  std::array<std::array<double, 3>, 3> corners;
};
std::vector<SphereFacet> sphere_facets(int rings, int segments) {
  const auto point = [&](int i, int j) {
    const double th = 3.14159265358979 * i / rings, ph = 2 * 3.14159265358979 * j / segments;
    return std::array<double, 3>{10 * std::sin(th) * std::cos(ph), 10 * std::sin(th) * std::sin(ph),
                                 10 * std::cos(th)};
  };
  std::vector<SphereFacet> facets;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const auto a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
      if (i > 0) facets.push_back({i, j, {a, b, d}});
      if (i < rings - 1) facets.push_back({i, j, {b, c, d}});
    }
  return facets;
}

// A sphere of rings x segments quads with every third quad of every other
// ring left out: many small gaps, written as an ASCII STL file under dir; its
// path.
fs::path holed_sphere(const fs::path& dir, int rings, int segments) {
  const fs::path file = dir / "holed-sphere.stl";
  std::ofstream out(file);
  out << "solid s\n";
  for (const SphereFacet& f : sphere_facets(rings, segments)) {
    const int i = f.ring;
    if (i > 1 && i < rings - 2 && i % 2 == 0 && f.segment % 3 == 0) continue;
    out << "facet normal 0 0 0\nouter loop\n";
    for (const auto& p : f.corners) out << "vertex " << p[0] << " " << p[1] << " " << p[2] << "\n";
    out << "endloop\nendfacet\n";
  }
  out << "endsolid s\n";
  return file;
}

// Each triangle's id and status words, by id.
std::vector<uint64_t> triangle_status(std::ptrdiff_t at) {
  std::vector<uint64_t> out;
  MeshContext* ctx = context_of(model_buffer + at);
  if (!ctx || !ctx->tree) return out;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  for (TriCell* c = list; c; c = c->next) {
    out.push_back(static_cast<uint64_t>(c->tri->topo->id));
    out.push_back(toptri_status_word(c->tri->topo));
  }
  trilist_free(&list, ctx);
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  for (std::size_t k = 0; k + 1 < out.size(); k += 2) pairs.push_back({out[k], out[k + 1]});
  std::sort(pairs.begin(), pairs.end());
  out.clear();
  for (const auto& [id, word] : pairs) out.insert(out.end(), {id, word});
  return out;
}

// The models with gaps of the test data and a sphere with many holes,
// written to a scratch folder of its own (removed with it).
struct GapModels {
  fs::path dir = fs::temp_directory_path() / ("rv-gap-models-" + std::to_string(getpid()));
  std::vector<std::string> files;
  GapModels() {
    fs::create_directories(dir);
    files = {"defects/logo-holes.stl", "defects/example010-holes.stl", "defects/logo-slit.stl",
             "admesh/hourglass-fill-holes-bad.stl", "assimp/stl/sphereWithHole.stl",
             holed_sphere(dir, 24, 48).string()};
  }
  ~GapModels() { fs::remove_all(dir); }
  GapModels(const GapModels&) = delete;
  GapModels& operator=(const GapModels&) = delete;
};

TEST_F(TopologyTest, SetTrianglesAreListedAsTheCollectionOfTheSetListsThem) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const GapModels models;
  struct Restore {
    ~Restore() { tree_walk_parallel_cells() = 65536; }
  } restore;
  for (const std::string& file : models.files) {
    const std::ptrdiff_t at = open_linked(file.c_str());
    ASSERT_GE(at, 0) << file;
    ASSERT_GT(fill_every_gap(at), 0) << file;
    MeshContext* ctx = context_of(model_buffer + at);
    ASSERT_TRUE(ctx && ctx->tree);
    for (std::size_t threads : {1, 8})
      for (std::size_t cells : {std::size_t{65536}, std::size_t{64}}) {
        SCOPED_TRACE(file + " threads " + std::to_string(threads) + " cells " + std::to_string(cells));
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        tree_walk_parallel_cells() = cells;
        for (int32_t set = -1; set <= icktxt_max_face_number(model_buffer + at) + 1; ++set) {
          TriCell* list = nullptr;
          int err = 0;
          ++ctx->visit_stamp;
          ASSERT_EQ(tree_collect_set(ctx->tree, set, &list, nullptr, &err, ctx), 1);
          std::vector<TopoTriangle*> collected;
          for (TriCell* c = list; c; c = c->next) collected.push_back(c->tri->topo);
          trilist_free(&list, ctx);
          const uint32_t s0 = ctx->visit_stamp;
          EXPECT_EQ(icktxt_set_triangles(ctx, set), collected) << "set " << set;
          const uint32_t whole_end = ctx->visit_stamp;
          // From the set's records in another order: the leaves their boxes
          // meet give the same list and stamp.
          std::vector<TriRecord*> recs;
          for (TopoTriangle* t : collected) recs.push_back(t->rec);
          std::rotate(recs.begin(), recs.begin() + recs.size() / 2, recs.end());
          std::vector<TopoTriangle*> from;
          const uint32_t s1 = ctx->visit_stamp;
          EXPECT_EQ(icktxt_set_triangles_from(ctx, set, recs, &from), !recs.empty()) << "set " << set;
          EXPECT_EQ(from, collected) << "set " << set;
          EXPECT_EQ(ctx->visit_stamp - s1, recs.empty() ? 0u : whole_end - s0) << "set " << set;
        }
      }
  }
}

// Each triangle's id and its record's stamp, by id, then the context's
// visit stamp.
std::vector<uint32_t> record_stamps(std::ptrdiff_t at) {
  MeshContext* ctx = context_of(model_buffer + at);
  std::vector<uint32_t> out;
  if (!ctx || !ctx->tree) return out;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  // Read without a walk of their own, which would stamp them.
  std::vector<const TreeNode*> stack{ctx->tree};
  while (!stack.empty()) {
    const TreeNode* n = stack.back();
    stack.pop_back();
    if (n->left) {
      stack.push_back(n->right);
      stack.push_back(n->left);
      continue;
    }
    for (const TriCell* c = n->tris; c; c = c->next)
      if (c->tri && c->tri->topo) pairs.push_back({static_cast<uint32_t>(c->tri->topo->id), c->tri->stamp});
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (const auto& [id, stamp] : pairs) out.insert(out.end(), {id, stamp});
  out.push_back(ctx->visit_stamp);
  return out;
}

// Each leaf's records in list order, by id with their reference counts.
std::vector<int32_t> leaf_lists(std::ptrdiff_t at) {
  std::vector<int32_t> out;
  MeshContext* ctx = context_of(model_buffer + at);
  if (!ctx || !ctx->tree) return out;
  tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* n) {
    out.push_back(-1);
    for (const TriCell* c = n->tris; c; c = c->next)
      out.insert(out.end(), {c->tri && c->tri->topo ? c->tri->topo->id : -2, c->tri ? c->tri->refs : -3});
    return true;
  });
  return out;
}

// The first triangle of the tree's walk with all three neighbours.
TopoTriangle* first_linked_all_round(std::ptrdiff_t at) {
  MeshContext* ctx = context_of(model_buffer + at);
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  TopoTriangle* pick = nullptr;
  for (TriCell* c = list; c && !pick; c = c->next)
    if (toptri_neighbour_count(c->tri->topo) == 3) pick = c->tri->topo;
  trilist_free(&list, ctx);
  return pick;
}

TEST_F(TopologyTest, FillsBuildingTheTreeAnewListTheOldCellsAndCheckTheLinksAsBefore) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const GapModels models;
  struct Restore {
    ~Restore() {
      icktxt_rebuild_takes_cells = 1;
      icktxt_joined_walks = 1;
      icktxt_faces_join_in_place = 1;
      tree_walk_parallel_cells() = 65536;
      modification_stamps_reset();
    }
  } restore;
  // boxed: one record's box off its triangle's and off the tree (the first
  // fill builds the tree anew after the join's check); one-sided: also a
  // link its neighbour does not return; anew: joins in place off.
  enum Change { kBoxed, kOneSided, kAnew };
  for (const std::string& file : models.files)
    for (std::size_t threads : {1, 8})
      for (Change change : {kBoxed, kOneSided, kAnew}) {
        SCOPED_TRACE(file + " threads " + std::to_string(threads) + " change " + std::to_string(change));
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        tree_walk_parallel_cells() = threads == 8 ? 64 : 65536;
        icktxt_faces_join_in_place = change == kAnew ? 0 : 1;
        // Bit 0: the list made of the old tree's cells; bit 1: the joined walks.
        std::vector<uint32_t> state[4], stamps[4];
        std::vector<uint64_t> status[4];
        std::vector<int32_t> leaves[4];
        std::multiset<std::string> links[4];
        for (int way = 0; way < 4; ++way) {
          icktxt_rebuild_takes_cells = way & 1;
          icktxt_joined_walks = way >> 1;
          modification_stamps_reset([] { return uint32_t{1}; });
          const std::ptrdiff_t at = open_linked(file.c_str());
          ASSERT_GE(at, 0);
          if (change != kAnew) {
            TopoTriangle* pick = first_linked_all_round(at);
            ASSERT_NE(pick, nullptr);
            pick->rec->box[0] = pick->rec->box[3] = std::numeric_limits<float>::max();
            if (change == kOneSided) {
              TopoTriangle* n = pick->nb[0];
              for (TopoTriangle*& back : n->nb)
                if (back == pick) back = nullptr;
              ASSERT_EQ(toptri_has_unsound_link(pick), 1);
            }
          }
          const unsigned long before = icktxt_faces_joined_in_place;
          const int filled = fill_every_gap(at);
          ASSERT_GT(filled, 0);
          // The first fill at least built the tree anew.
          EXPECT_LT(icktxt_faces_joined_in_place - before, static_cast<unsigned long>(filled));
          stamps[way] = record_stamps(at);
          state[way] = filled_state(at);
          status[way] = triangle_status(at);
          leaves[way] = leaf_lists(at);
          links[way] = linked_triangles(model_buffer + at);
        }
        for (int way = 1; way < 4; ++way) {
          SCOPED_TRACE(way);
          EXPECT_EQ(state[way], state[0]);
          EXPECT_EQ(status[way], status[0]);
          EXPECT_EQ(leaves[way], leaves[0]);
          EXPECT_EQ(links[way], links[0]);
        }
        EXPECT_EQ(stamps[1], stamps[0]);
        EXPECT_EQ(stamps[3], stamps[2]);
      }
}

TEST_F(TopologyTest, FillsLinkWithTheDegenerateRemovalsJoinedAsWithAWalkForEach) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const GapModels models;
  struct Restore {
    ~Restore() {
      topo_set_open_or_set_joined(true);
      icktxt_joined_walks = 1;
      tree_walk_parallel_cells() = 65536;
      modification_stamps_reset();
    }
  } restore;
  unsigned long joined_at_all = 0;
  // degenerate: a triangle away from the gaps made degenerate before the
  // fills (the joined walks find it and take the removal's own walk);
  // numbered: a triangle away from the gaps carries the number the first
  // fill's face takes (its triangles are then listed from the whole tree).
  enum Change { kNone, kDegenerate, kNumbered };
  for (const std::string& file : models.files)
    for (std::size_t threads : {1, 8})
      for (Change change : {kNone, kDegenerate, kNumbered}) {
        SCOPED_TRACE(file + " threads " + std::to_string(threads) + " change " +
                     std::to_string(change));
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        // On eight threads the whole walks of small trees too go in runs.
        tree_walk_parallel_cells() = threads == 8 ? 64 : 65536;
        // 0: every walk of its own; 1: the open-or-set build's walks joined;
        // 2: also the walks after a face joined in place cut to its leaves.
        std::vector<uint32_t> state[3], stamps[3];
        std::vector<uint64_t> status[3];
        std::multiset<std::string> links[3];
        unsigned long joined_in_place[3] = {0, 0, 0};
        for (int joined : {0, 1, 2}) {
          topo_set_open_or_set_joined(joined >= 1);
          icktxt_joined_walks = joined >= 2 ? 1 : 0;
          modification_stamps_reset([] { return uint32_t{1}; });
          const std::ptrdiff_t at = open_linked(file.c_str());
          ASSERT_GE(at, 0);
          if (change != kNone) {
            TopoTriangle* pick = first_linked_all_round(at);
            ASSERT_NE(pick, nullptr);
            if (change == kDegenerate) {
              vertex_release(pick->v[1]);
              pick->v[1] = vertex_addref(pick->v[0]);
            } else {
              toptri_set_set_id(pick, icktxt_max_face_number(model_buffer + at) + 1);
            }
          }
          const unsigned long before = icktxt_faces_joined_in_place;
          ASSERT_GT(fill_every_gap(at), 0);
          joined_in_place[joined] = icktxt_faces_joined_in_place - before;
          stamps[joined] = record_stamps(at);
          state[joined] = filled_state(at);
          status[joined] = triangle_status(at);
          links[joined] = linked_triangles(model_buffer + at);
        }
        for (int joined : {1, 2}) {
          SCOPED_TRACE(joined);
          EXPECT_EQ(joined_in_place[joined], joined_in_place[0]);
          EXPECT_EQ(state[joined], state[0]);
          EXPECT_EQ(status[joined], status[0]);
          EXPECT_EQ(links[joined], links[0]);
        }
        // The walks cut to the face's leaves leave the stamps as the whole
        // walks leave them.
        EXPECT_EQ(stamps[2], stamps[1]);
        joined_at_all += joined_in_place[2];
      }
  EXPECT_GT(joined_at_all, 0u);
}

// The group's error summary as record_errors_summarise writes it (the
// record's words, then its answer), or as record_errors_add writes it one
// triangle after another.
std::vector<int32_t> error_summary(std::ptrdiff_t at, bool one_by_one) {
  int32_t* g = model_buffer + at;
  std::vector<int32_t> rec(g, g + rec_headlen(g));
  MeshContext* ctx = context_of(g);
  int passing = 0;
  if (!one_by_one) {
    passing = record_errors_summarise(rec.data(), ctx);
  } else {
    record_errors_clear(rec.data());
    TriCell* list = nullptr;
    ++ctx->visit_stamp;
    tree_collect_all(ctx->tree, &list, nullptr, ctx);
    for (TriCell* c = list; c; c = c->next) {
      record_errors_add(rec.data(), c->tri->topo);
      if (tri_matches_error_filter(c->tri->topo, 1, -1)) ++passing;
    }
    trilist_free(&list, ctx);
  }
  rec.push_back(passing);
  return rec;
}

TEST_F(TopologyTest, ErrorSummaryByRunsOfStatusWordsIsTheOneByOneSummary) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const GapModels models;
  for (const std::string& file : models.files)
    for (int fills : {0, 20}) {
      const std::ptrdiff_t at = open_linked(file.c_str());
      ASSERT_GE(at, 0);
      if (fills > 0) {
        ASSERT_GT(fill_every_gap(at, fills), 0);
      }
      // Status words of all kinds: bits from the triangle's id.
      if (fills == 0) {
        MeshContext* ctx = context_of(model_buffer + at);
        tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
          const auto id = static_cast<uint32_t>(t->id);
          for (int bit : {TRI_BIT_FLOATING, TRI_BIT_SHALLOW_CROSSING, TRI_BIT_DEGENERATE,
                          TRI_BIT_OVERLAP_IN_SHELL, TRI_BIT_OVERLAP_IN_SHELL_SUBSTANTIAL,
                          TRI_BIT_INVERTED_NORMAL, TRI_BIT_INVERTED_COUNTS, TRI_BIT_THIN_WALL})
            if ((id * 2654435761u >> (bit % 29)) % 7 == 0) toptri_set_bit(t, bit);
          return 0;
        });
      }
      const std::vector<int32_t> one_by_one = error_summary(at, true);
      for (std::size_t threads : {1, 8}) {
        SCOPED_TRACE(file + " fills " + std::to_string(fills) + " threads " + std::to_string(threads));
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        EXPECT_EQ(error_summary(at, false), one_by_one);
      }
    }
}

// How the chains are traced: the walk in place (a block of the built-in
// rules), tree_trace_open_chains, tree_visit_intersections without hooks.
enum class ChainTrace { InPlace, OpenChains, Visit };

// The chains traced over the group's tree, its gap bits cleared first (by
// tree_trace_open_chains in the same walk): each polygon's kind and points,
// then each triangle's id and status words.
std::vector<uint64_t> traced_chains(std::ptrdiff_t at, ChainTrace how) {
  MeshContext* ctx = context_of(model_buffer + at);
  std::vector<uint64_t> out;
  if (!ctx || !ctx->tree) return out;
  const uint32_t before = ctx->visit_stamp;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  for (TriCell* c = list; c; c = c->next) {
    if (how == ChainTrace::OpenChains) continue;
    toptri_clear_bit(c->tri->topo, TRI_BIT_GAP);
    toptri_clear_bit(c->tri->topo, TRI_BIT_GAP_COUNTS);
  }
  trilist_free(&list, ctx);
  PolygonNode* polygons = nullptr;
  int count = 0, err = 0;
  ++ctx->visit_stamp;
  const ChainHooks built_in{};
  const int ok =
      how == ChainTrace::OpenChains
          ? tree_trace_open_chains(ctx->tree, true, &polygons, &count, &err, ctx)
          : tree_visit_intersections(ctx->tree, nullptr, &polygons, &count, &err,
                                     how == ChainTrace::InPlace ? &built_in : nullptr, ctx);
  out.push_back(ctx->visit_stamp - before);
  out.insert(out.end(), {static_cast<uint64_t>(ok), static_cast<uint64_t>(count)});
  for (const PolygonNode* n = polygons; n; n = n->next) {
    const IntersectionPolygon* plg = n->polygon;
    out.insert(out.end(), {static_cast<uint64_t>(plg->kind), static_cast<uint64_t>(plg->count)});
    for (int32_t k = 0; k < plg->count; ++k)
      for (float x : plg->points[k].pos) out.push_back(std::bit_cast<uint32_t>(x));
  }
  plg_list_free(&polygons);
  // The triangles the pass stamped, by id.
  std::set<int32_t> stamped;
  tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* n) {
    for (const TriCell* c = n->tris; c; c = c->next)
      if (c->tri && c->tri->topo && c->tri->stamp == ctx->visit_stamp) stamped.insert(c->tri->topo->id);
    return true;
  });
  out.push_back(stamped.size());
  out.insert(out.end(), stamped.begin(), stamped.end());
  const std::vector<uint64_t> status = triangle_status(at);
  out.insert(out.end(), status.begin(), status.end());
  return out;
}

// A binary STL file of the facets.
fs::path facets_file(const fs::path& file, const std::vector<std::array<float, 9>>& facets) {
  std::ofstream out(file, std::ios::binary);
  const std::string head(80, ' ');
  out.write(head.data(), 80);
  const auto n = static_cast<uint32_t>(facets.size());
  out.write(reinterpret_cast<const char*>(&n), 4);
  for (const std::array<float, 9>& f : facets) {
    const float normal[3] = {0, 0, 0};
    const uint16_t attr = 0;
    out.write(reinterpret_cast<const char*>(normal), 12);
    out.write(reinterpret_cast<const char*>(f.data()), 36);
    out.write(reinterpret_cast<const char*>(&attr), 2);
  }
  return file;
}

// A sphere of rings x segments quads without the facets whose centroid lies
// within half of the equator: two caps, each with one gap.
fs::path banded_sphere(const fs::path& dir, int rings, int segments, double half) {
  std::vector<std::array<float, 9>> facets;
  for (const SphereFacet& f : sphere_facets(rings, segments)) {
    const auto& [a, b, c] = f.corners;
    if (std::abs(a[2] + b[2] + c[2]) / 3 < half) continue;
    std::array<float, 9> out{};
    for (std::size_t k = 0; k < 9; ++k) out[k] = static_cast<float>(f.corners[k / 3][k % 3]);
    facets.push_back(out);
  }
  return facets_file(dir / "banded-sphere.stl", facets);
}

// n squares of two triangles each, apart in a row of rows: a gap round
// each square.
fs::path square_scatter(const fs::path& dir, int n) {
  std::vector<std::array<float, 9>> facets;
  for (int i = 0; i < n; ++i) {
    const auto x = static_cast<float>(2 * (i % 40)), y = static_cast<float>(2 * (i / 40));
    facets.push_back({x, y, 0, x + 1, y, 0, x + 1, y + 1, 0});
    facets.push_back({x, y, 0, x + 1, y + 1, 0, x, y + 1, 0});
  }
  return facets_file(dir / "square-scatter.stl", facets);
}

// The chains of the walk in place, of tree_trace_open_chains and of
// tree_visit_intersections without hooks (both with the starts found on all
// cores): the same chains in the same order with the same points, the same
// count, stamp and status bits. Shared models with gaps, a sphere with many
// holes, a banded sphere, 1,500 squares apart; 0, 1 and 20 fills; 1 and 8
// threads. (The walk in place: the built-in rules given as a block.)
TEST_F(TopologyTest, ChainsStartedFromTrianglesFoundOnAllCoresAreTracedAsInPlace) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const GapModels models;
  std::vector<std::string> files = models.files;
  files.push_back(banded_sphere(models.dir, 40, 80, 0.8).string());
  files.push_back(square_scatter(models.dir, 1500).string());
  // Every tree big enough for the starts on all cores.
  struct Restore {
    ~Restore() { tree_walk_parallel_cells() = 65536; }
  } restore;
  tree_walk_parallel_cells() = 0;
  for (const std::string& file : files)
    for (int fills : {0, 1, 20})
      for (std::size_t threads : {1, 8}) {
        SCOPED_TRACE(file + " fills " + std::to_string(fills) + " threads " + std::to_string(threads));
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const std::ptrdiff_t at = open_linked(file.c_str());
        ASSERT_GE(at, 0);
        if (fills > 0) {
          ASSERT_GT(fill_every_gap(at, fills), 0);
        }
        const std::vector<uint64_t> in_place = traced_chains(at, ChainTrace::InPlace);
        ASSERT_GE(in_place.size(), 3u);
        EXPECT_EQ(in_place[0], 2u);  // the collection's stamp and the pass's
        EXPECT_EQ(in_place[1], 1u);
        if (fills == 0) {
          EXPECT_GT(in_place[2], 0u);  // gaps to trace
        }
        EXPECT_EQ(traced_chains(at, ChainTrace::OpenChains), in_place);
        MeshContext* ctx = context_of(model_buffer + at);
        if (file.find("-sphere.stl") != std::string::npos) {
          EXPECT_TRUE(visit_finds_starts_on_all_cores(ctx->tree, nullptr, nullptr, ctx));
        }
        EXPECT_EQ(traced_chains(at, ChainTrace::Visit), in_place);
      }
}

}  // namespace

}  // namespace model_ops_triangle_topology_test
