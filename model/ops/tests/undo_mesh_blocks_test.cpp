// The mesh blocks that undo snapshots carry after the model image: layout of
// small meshes, colours and neighbours back bit for bit, and seeds for the
// undo mesh fuzz target.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/triangles.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/temp_files.h"
#include "model/io/undo_snapshots.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "util/byteorder.h"

namespace model_ops_undo_mesh_blocks_test {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;
using Pt = std::array<float, 3>;
using Face = std::array<int, 3>;

// A context holding the faces over the points, neighbours linked across
// shared edges; face k gets id k + 1.
MeshContext* mesh_of(const std::vector<Pt>& pts, const std::vector<Face>& faces,
                     const std::vector<std::array<uint32_t, 3>>& rgb = {}) {
  MeshContext* ctx = mesh_context_new();
  std::vector<MeshVertex*> v(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) vertex_new_at(&v[i], pts[i].data());
  TriCell* list = nullptr;
  std::vector<TopoTriangle*> tris;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    TopoTriangle* t = nullptr;
    toptri_alloc(&t, nullptr);
    for (int i = 0; i < 3; ++i) t->v[i] = vertex_addref(v[static_cast<std::size_t>(faces[k][i])]);
    t->id = static_cast<int32_t>(k + 1);
    if (k < rgb.size())
      for (int i = 0; i < 3; ++i) toptri_set_rgb(t, i, rgb[k][i]);
    toptri_compute_normal(t);
    int err = 0;
    trilist_push_topo(t, nullptr, &list, &err, ctx);
    tris.push_back(t);
  }
  link_edge_neighbours(tris);
  float box[6];
  trilist_box(list, box);
  int err = 0;
  EXPECT_EQ(mesh_tree_build(list, static_cast<uint32_t>(faces.size()), box, &err, ctx), 1);
  trilist_free(&list, ctx);
  return ctx;
}

struct Tri {
  std::array<float, 9> corners;
  std::array<int32_t, 3> nb;  // neighbour ids, 0 none
  std::array<uint32_t, 3> rgb;
  bool operator==(const Tri&) const = default;
};

std::map<int32_t, Tri> triangles_of(MeshContext* ctx) {
  std::map<int32_t, Tri> out;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    Tri r{};
    for (int i = 0; i < 3; ++i) {
      r.corners[3 * i] = t->v[i]->x;
      r.corners[3 * i + 1] = t->v[i]->y;
      r.corners[3 * i + 2] = t->v[i]->z;
      r.nb[i] = t->nb[i] ? t->nb[i]->id : 0;
      r.rgb[i] = toptri_rgb(t)[i];
    }
    out[t->id] = r;
    return true;
  });
  return out;
}

int32_t word(const Bytes& b, std::size_t at) { return get_le_i32(b.data() + at); }

class UndoMeshBlocks : public ModelFileTest {
 protected:
  UndoMeshBlocks() : ModelFileTest("undo_mesh_blocks_test", {276, 313, 315, 3301}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
  }
  void TearDown() override {
    undo_record_free(slot_);
    model_release_meshes();
    model_state_reset();
    ModelFileTest::TearDown();
  }

  // The model: a ROOT with one triangle-model group holding ctx.
  int32_t* model_with(MeshContext* ctx) {
    init_record(model_buffer, NODE, ROOT);
    set_root_name(model_buffer, "Parts");
    std::vector<int32_t> group(400, 0);
    init_record(group.data(), NODE, ICKTXT);
    set_record_name(group.data(), "part");
    int32_t* g = lastinsert(model_buffer, model_buffer, group.data());
    set_record_word26_ptr(g, mesh_context_handle(ctx));
    return g;
  }

  // The snapshot's bytes after the model image.
  Bytes blocks() {
    EXPECT_EQ(undo_snapshot_take(slot_), 16);
    const auto image = static_cast<std::size_t>(rec_totlen(model_buffer)) * 4;
    Bytes all = file_bytes<unsigned char>(slot_->file_name);
    EXPECT_GE(all.size(), image);
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(image), all.end());
  }

  UndoSlot slot_;
};

}  // namespace

TEST_F(UndoMeshBlocks, OneTriangleGivesAGroupOf416BytesWithoutNeighbours) {
  model_with(mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
  const Bytes b = blocks();
  ASSERT_EQ(b.size(), 416u);
  EXPECT_EQ(word(b, 0), 333);
  EXPECT_EQ(word(b, 4), 12 * 3 + 80 + 300);
  EXPECT_EQ(word(b, 8), 1);
  EXPECT_EQ(word(b, 12), 1);  // the group's number
  EXPECT_EQ(word(b, 100), 444);
  EXPECT_EQ(word(b, 112), 3);
  EXPECT_EQ(word(b, 236), 555);
  EXPECT_EQ(word(b, 248), 1);
  const std::size_t tri = 336;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(word(b, tri + 4 + 4 * i), i);      // corners
  for (int i = 0; i < 3; ++i) EXPECT_EQ(word(b, tri + 16 + 4 * i), -1);    // neighbours
  EXPECT_EQ(word(b, tri + 28), -1);                                         // no texture
  for (int i = 0; i < 6; ++i) EXPECT_EQ(word(b, tri + 32 + 4 * i), 0);     // no (u, v)
}

TEST_F(UndoMeshBlocks, TwoTrianglesOnAnEdgeShareItsVerticesAndNameEachOther) {
  model_with(mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}));
  const Bytes b = blocks();
  ASSERT_EQ(b.size(), 300u + 4 * 12 + 2 * 80);
  EXPECT_EQ(word(b, 4), 12 * 4 + 80 * 2 + 300);
  EXPECT_EQ(word(b, 112), 4);
  const std::size_t t0 = 300 + 4 * 12, t1 = t0 + 80;
  // The shared edge is 1-2 of the first triangle and 2-0 of the second.
  const int32_t first = word(b, t0) == 1 ? 0 : 1;
  const std::size_t a = first == 0 ? t0 : t1, c = first == 0 ? t1 : t0;
  EXPECT_EQ(word(b, a + 16), -1);
  EXPECT_EQ(word(b, a + 20), 1 - first);
  EXPECT_EQ(word(b, a + 24), -1);
  EXPECT_EQ(word(b, c + 16), -1);
  EXPECT_EQ(word(b, c + 20), -1);
  EXPECT_EQ(word(b, c + 24), first);
}

// Corner colours move as bits: one that reads as a float NaN comes back
// unchanged, as do the neighbours.
TEST_F(UndoMeshBlocks, RestoreGivesTheSameTrianglesColoursAndNeighbours) {
  const uint32_t nan_bits = 0x7fc01234u;
  ASSERT_TRUE(std::isnan(std::bit_cast<float>(nan_bits)));
  MeshContext* ctx = mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}},
                             {{nan_bits, 0xff000000u, 0x00ff00aau}, {1u, 2u, 0xffffffffu}});
  model_with(ctx);
  const auto before = triangles_of(ctx);
  ASSERT_EQ(undo_snapshot_take(slot_), 16);
  ASSERT_EQ(undo_snapshot_restore(slot_), 1);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  MeshContext* back = context_of(icktxt_groups()[0]);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(triangles_of(back), before);
}

// The restored triangles are not known to be welded: their group's context
// keeps no record of a whole weld, which a fill would take for its own.
TEST_F(UndoMeshBlocks, RestoredGroupHasNoWeldRecord) {
  MeshContext* ctx = mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
  const float tol = 1e-3f;
  int err = 0;
  ASSERT_EQ(topo_build(ctx->tree, &tol, ctx->run_state, &err, ctx), 1);
  ASSERT_EQ(ctx->welded_tolerance, tol);
  model_with(ctx);
  ASSERT_EQ(undo_snapshot_take(slot_), 16);
  ASSERT_EQ(undo_snapshot_restore(slot_), 1);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  MeshContext* back = context_of(icktxt_groups()[0]);
  ASSERT_NE(back, nullptr);
  EXPECT_LT(back->welded_tolerance, 0.0f);
}

// A neighbour number equal to the triangle count names no triangle; a corner
// outside the vertex block refuses the snapshot and keeps the model.
TEST_F(UndoMeshBlocks, BadNumbersInTheBlocks) {
  model_with(mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}));
  blocks();
  const auto image = static_cast<std::size_t>(rec_totlen(model_buffer)) * 4;
  Bytes file = file_bytes<unsigned char>(slot_->file_name);
  const std::size_t t0 = image + 300 + 4 * 12;
  for (int i = 0; i < 3; ++i) put_le_i32(file.data() + t0 + 16 + 4 * i, 2);
  put_bytes(slot_->file_name, file);
  ASSERT_EQ(undo_snapshot_restore(slot_), 1);
  // The first triangle names none, so the second's link is not returned either.
  for (const auto& [id, t] : triangles_of(context_of(icktxt_groups()[0])))
    EXPECT_EQ(t.nb, (std::array<int32_t, 3>{0, 0, 0})) << id;

  put_le_i32(file.data() + t0 + 4, 4);  // vertex 4 of 4
  put_bytes(slot_->file_name, file);
  const int32_t handle = get_record_word26_ptr(icktxt_groups()[0]);
  EXPECT_EQ(undo_snapshot_restore(slot_), 0);
  EXPECT_EQ(undo_error_code, UNDO_FILE_READ);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(get_record_word26_ptr(icktxt_groups()[0]), handle);
  EXPECT_NE(context_of(icktxt_groups()[0]), nullptr);
}

// With RV_FUZZ_SEEDS set to a folder, the mesh blocks of small snapshots and
// whole snapshot files are written there for fuzz_undo_mesh.
TEST_F(UndoMeshBlocks, SeedFilesForTheFuzzTarget) {
  const char* out = std::getenv("RV_FUZZ_SEEDS");
  if (!out) GTEST_SKIP();
  model_with(mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}},
                     {{0, 1, 2}, {1, 3, 2}, {0, 4, 1}}));
  put_bytes(fs::path(out) / "three_triangles.blocks", blocks());
  fs::copy_file(slot_->file_name, fs::path(out) / "three_triangles.undo",
                fs::copy_options::overwrite_existing);
}

}  // namespace model_ops_undo_mesh_blocks_test
