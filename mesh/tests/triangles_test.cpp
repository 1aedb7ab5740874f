#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <tbb/parallel_for.h>
#include <oneapi/tbb/global_control.h>

#include "core/records.h"
#include "core/shell.h"
#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"

namespace mesh_triangles_test {

namespace {

class TrianglesTest : public MeshTest {};

// A FACE record with the given header length and corners.
std::vector<int32_t> face_record(int headlen, const float c[9]) {
  std::vector<int32_t> r(static_cast<size_t>(headlen) + 9, 0);
  r[W_DATALEN] = 9;
  r[W_LISTTYPE] = POLYG3;
  r[W_SUBTYPE] = FACE;
  r[W_HEADLEN] = headlen;
  for (int i = 0; i < 9; ++i) r[static_cast<size_t>(headlen + i)] = float_word(c[i]);
  return r;
}

TEST_F(TrianglesTest, ReferenceCountsFreeObjectsOnLastRelease) {
  TopoTriangle* t = nullptr;
  int err = 0;
  ASSERT_EQ(toptri_new(&t, &err), 1);
  EXPECT_EQ(t->refs, 0);
  EXPECT_EQ(toptri_out_index(t), -1);
  EXPECT_EQ(toptri_rgb(t)[1], TOPTRI_DEFAULT_RGB);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t->v[i]->refs, 1);
  EXPECT_EQ(mesh_pool_live(POOL_VERTEX), 3u);

  TriCell* list = nullptr;
  TriCell* c = trilist_push_topo(t, nullptr, &list, &err, &ctx);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(t->rec, c->tri);
  EXPECT_EQ(t->refs, 1);
  EXPECT_EQ(c->tri->refs, 1);

  // A second list shares the record.
  TriCell* copy = nullptr;
  int n = 0;
  ASSERT_EQ(trilist_copy(list, &n, &copy, &err, &ctx), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(c->tri->refs, 2);
  trilist_free(&list, &ctx);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(mesh_pool_live(POOL_TRIANGLE), 1u);
  EXPECT_EQ(mesh_pool_live(POOL_RECORD), 1u);
  trilist_free(&copy, &ctx);
  EXPECT_EQ(mesh_pool_live(POOL_TRIANGLE), 0u);
  EXPECT_EQ(mesh_pool_live(POOL_RECORD), 0u);
  EXPECT_EQ(mesh_pool_live(POOL_VERTEX), 0u);
  EXPECT_EQ(mesh_pool_live(POOL_CELL), 0u);
}

// A cut link goes with its triangle: the pool slot's next triangle has none.
TEST_F(TrianglesTest, CutLinkEndsWithItsTriangle) {
  TopoTriangle* t = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* other = make_tri({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  int block = 0;
  toptri_set_edge_cuts(toptri_addref(t), &block);
  toptri_set_edge_cuts(toptri_addref(other), &block);
  EXPECT_EQ(toptri_edge_cuts(t), &block);
  toptri_set_edge_cuts(other, nullptr);
  EXPECT_EQ(toptri_edge_cuts(other), nullptr);
  EXPECT_EQ(toptri_edge_cuts(t), &block);
  toptri_release(t);
  TopoTriangle* again = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(again, t);  // the freed slot comes back first
  EXPECT_EQ(toptri_edge_cuts(again), nullptr);
  toptri_release(toptri_addref(again));
  toptri_release(other);
}

// Side fields go with their triangle: the pool slot's next triangle starts
// from the initial values, as does every slot after the pools are released.
TEST_F(TrianglesTest, SideFieldsEndWithTheirTriangle) {
  static_assert(sizeof(TopoTriangle) == 96);
  TopoTriangle* t = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* other = make_tri({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  toptri_addref(t);
  toptri_addref(other);
  toptri_set_rgb(t, 2, 0x11223300u);
  toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
  toptri_tex(t)->texture = 4;
  toptri_set_out_index(t, 17);
  toptri_set_set_id(t, 5);
  toptri_set_set_id(other, 6);
  EXPECT_EQ(toptri_rgb(t)[2], 0x11223300u);
  EXPECT_EQ(toptri_rgb(t)[0], TOPTRI_DEFAULT_RGB);
  EXPECT_EQ(toptri_tex(t)->texture, 4);
  EXPECT_EQ(toptri_out_index(t), 17);
  EXPECT_EQ(toptri_set_id(t), 5);
  EXPECT_EQ(toptri_set_id(other), 6);
  EXPECT_EQ(toptri_rgb(other)[2], TOPTRI_DEFAULT_RGB);
  EXPECT_EQ(toptri_out_index(other), -1);

  toptri_release(t);  // frees the texture block too
  EXPECT_EQ(mesh_pool_live(POOL_TEX), 0u);
  TopoTriangle* again = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ASSERT_EQ(again, t);  // the freed slot comes back first
  EXPECT_EQ(toptri_rgb(again)[2], TOPTRI_DEFAULT_RGB);
  EXPECT_EQ(toptri_tex(again), nullptr);
  EXPECT_EQ(toptri_out_index(again), -1);
  EXPECT_EQ(toptri_set_id(again), 0);
  EXPECT_EQ(toptri_set_id(other), 6);
  toptri_release(toptri_addref(again));
  toptri_release(other);

  auto* block = static_cast<TopoTriangle*>(mesh_pool_alloc_block(POOL_TRIANGLE, 3));
  ASSERT_NE(block, nullptr);
  toptri_set_set_id(block + 1, 9);
  mesh_pools_release_all();
  block = static_cast<TopoTriangle*>(mesh_pool_alloc_block(POOL_TRIANGLE, 3));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(toptri_set_id(block + i), 0);
  mesh_pools_release_all();
}

// Threads set the side fields of a block of triangles at once (readers and
// writers do), and of one triangle at once (file indices of neighbours).
TEST_F(TrianglesTest, SideFieldsTakeWritesFromManyThreads) {
  constexpr std::size_t n = 200000;
  auto* tris = static_cast<TopoTriangle*>(mesh_pool_alloc_block(POOL_TRIANGLE, n));
  ASSERT_NE(tris, nullptr);
  tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
    const auto k = static_cast<int32_t>(i);
    if (i % 3 != 0) toptri_set_rgb(tris + i, static_cast<int>(i % 3), 0x01000000u * (i % 200));
    toptri_set_out_index(tris + i, k);
    toptri_set_set_id(tris + i, k % 7);
    toptri_set_out_index(tris, 0);
  });
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<int32_t>(i);
    const uint32_t rgb = i % 3 != 0 ? 0x01000000u * (i % 200) : TOPTRI_DEFAULT_RGB;
    ASSERT_EQ(toptri_rgb(tris + i)[i % 3], rgb) << i;
    ASSERT_EQ(toptri_out_index(tris + i), k) << i;
    ASSERT_EQ(toptri_set_id(tris + i), k % 7) << i;
  }
  mesh_pools_release_all();
}

// Clearing a run of triangles side by side puts back exactly their side
// fields, across table pages (4096 triangles each) and where pages are missing.
TEST_F(TrianglesTest, SideFieldsClearOverARun) {
  constexpr std::size_t n = 10000;
  auto* tris = static_cast<TopoTriangle*>(mesh_pool_alloc_block(POOL_TRIANGLE, n));
  ASSERT_NE(tris, nullptr);
  toptri_clear_side_fields_range(tris, n);  // no page yet
  auto* tex = pool_new<TexCorners>(POOL_TEX);
  ASSERT_NE(tex, nullptr);
  // Every field set, the texture only on the first 4000: its table misses
  // the pages past them.
  for (std::size_t i = 0; i < n; ++i) {
    toptri_set_rgb(tris + i, 1, 0x22334400u);
    if (i < 4000) toptri_set_tex(tris + i, tex);
    toptri_set_out_index(tris + i, static_cast<int32_t>(i));
    toptri_set_set_id(tris + i, 3);
  }
  const struct {
    std::size_t from, count;
  } runs[] = {{1000, 7000}, {9999, 1}, {0, 0}, {0, 1}};
  std::vector<bool> cleared(n, false);
  for (const auto& run : runs) {
    toptri_clear_side_fields_range(tris + run.from, run.count);
    for (std::size_t i = run.from; i < run.from + run.count; ++i) cleared[i] = true;
    for (std::size_t i = 0; i < n; ++i) {
      const TopoTriangle* t = tris + i;
      ASSERT_EQ(toptri_rgb(t)[1], cleared[i] ? TOPTRI_DEFAULT_RGB : 0x22334400u) << i;
      ASSERT_EQ(toptri_tex(t), cleared[i] || i >= 4000 ? nullptr : tex) << i;
      ASSERT_EQ(toptri_out_index(t), cleared[i] ? -1 : static_cast<int32_t>(i)) << i;
      ASSERT_EQ(toptri_set_id(t), cleared[i] ? 0 : 3) << i;
    }
  }
  mesh_pool_free(POOL_TEX, tex);
  mesh_pools_release_all();
}

TEST_F(TrianglesTest, SharedVertexLivesUntilItsLastCorner) {
  TopoTriangle* a = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = make_tri({1, 0, 0}, {0, 1, 0}, {1, 1, 0});
  toptri_addref(a);
  toptri_addref(b);
  // b's corner 0 takes a's vertex 1 by identity (as the topology builder does).
  vertex_release(b->v[0]);
  b->v[0] = vertex_addref(a->v[1]);
  MeshVertex* shared = a->v[1];
  EXPECT_EQ(shared->refs, 2);
  EXPECT_EQ(mesh_pool_live(POOL_VERTEX), 5u);
  a->nb[0] = b;
  b->nb[2] = a;
  toptri_release(a);
  EXPECT_EQ(shared->refs, 1);
  EXPECT_EQ(b->nb[2], nullptr);  // the dying triangle unlinks its neighbour
  EXPECT_EQ(mesh_pool_live(POOL_VERTEX), 3u);
  toptri_release(b);
  EXPECT_EQ(mesh_pool_live(POOL_VERTEX), 0u);
}

TEST_F(TrianglesTest, VertexReleaseGuardsZero) {
  float p[3] = {1, 2, 3};
  MeshVertex* v = nullptr;
  ASSERT_EQ(vertex_new_at(&v, p), 1);
  EXPECT_EQ(v->refs, 0);
  vertex_release(v);  // nothing at 0
  EXPECT_EQ(mesh_pool_live(POOL_VERTEX), 1u);
  vertex_addref(v);
  vertex_release(v);
  EXPECT_EQ(mesh_pool_live(POOL_VERTEX), 0u);
}

TEST_F(TrianglesTest, FromRecordCleansTinyCoordinatesAndBuildsTheBox) {
  point_tolerance = 0.001f;
  const float c[9] = {5e-11f, 0, 1e-10f, 1, 0, 0, 0, 1, -5e-11f};
  auto rec = face_record(7, c);
  TriCell* list = nullptr;
  float box_a[6], box_b[6];
  box_init_empty(box_a);
  box_init_empty(box_b);
  int32_t ids = 4;
  int err = 0;
  ASSERT_EQ(mesh_add_triangle(rec.data(), -1, &list, box_a, box_b, &ids, 3, &err, &ctx), 1);
  TopoTriangle* t = list->tri->topo;
  EXPECT_EQ(t->v[0]->x, 0.0f);
  EXPECT_EQ(t->v[0]->z, 1e-10f);
  EXPECT_EQ(t->v[2]->z, 0.0f);
  EXPECT_EQ(t->refs, 1);
  EXPECT_EQ(t->id, 5);
  EXPECT_EQ(ids, 5);
  EXPECT_EQ(toptri_set_id(t), 3);
  EXPECT_EQ(toptri_tex(t), nullptr);
  EXPECT_EQ(t->rec, list->tri);
  EXPECT_TRUE(toptri_bit(t, TRI_BIT_NORMAL_VALID));  // normal valid
  EXPECT_FLOAT_EQ(t->normal[2], 1.0f);
  // Record box widened by 1.415 x tolerance.
  EXPECT_FLOAT_EQ(list->tri->box[0], -0.001415f);
  EXPECT_FLOAT_EQ(list->tri->box[3], 1.001415f);
  EXPECT_FLOAT_EQ(list->tri->box[2], -0.001415f);
  EXPECT_FLOAT_EQ(list->tri->box[5], 0.001415f);
  EXPECT_FLOAT_EQ(box_a[3], 1.0f);
  EXPECT_FLOAT_EQ(box_b[4], 1.0f);
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, CollinearTriangleKeepsZeroNormal) {
  const float c[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  auto rec = face_record(7, c);
  TriCell* list = nullptr;
  int32_t ids = 0;
  int err = 0;
  ASSERT_EQ(mesh_add_triangle(rec.data(), -1, &list, nullptr, nullptr, &ids, 0, &err, &ctx), 1);
  TopoTriangle* t = list->tri->topo;
  EXPECT_FALSE(toptri_bit(t, TRI_BIT_NORMAL_VALID));
  EXPECT_EQ(t->normal[0], 0.0f);
  EXPECT_EQ(t->normal[1], 0.0f);
  EXPECT_EQ(t->normal[2], 0.0f);
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, FromRecordReadsAttributesByHeaderLength) {
  const float c[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // 17-word header: attribute bytes in word 6, (u, v) in words 7-12, colours 14-16.
  auto rec = face_record(17, c);
  uint8_t attr[2] = {0x21, 0x04};
  std::memcpy(&rec[6], attr, 2);
  for (int i = 0; i < 6; ++i) rec[static_cast<size_t>(7 + i)] = float_word(0.5f + i);
  rec[14] = static_cast<int32_t>(0x11223344u);
  rec[15] = static_cast<int32_t>(0xAABBCC00u);
  rec[16] = static_cast<int32_t>(0x010203FFu);
  int err = 0;
  TopoTriangle* t = toptri_from_record(rec.data(), 6, &err);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->status[0], 0x21);
  EXPECT_EQ(t->status[1], 0x04);
  ASSERT_NE(toptri_tex(t), nullptr);
  EXPECT_EQ(toptri_tex(t)->texture, 6);
  EXPECT_EQ(toptri_tex(t)->uv[0], 0.5f);
  EXPECT_EQ(toptri_tex(t)->uv[5], 5.5f);
  EXPECT_EQ(toptri_rgb(t)[0], 0x11223300u);
  EXPECT_EQ(toptri_rgb(t)[1], 0xAABBCC00u);
  EXPECT_EQ(toptri_rgb(t)[2], 0x01020300u);
  toptri_release(t);

  // 6-word header: no attribute bytes, zero (u, v), the record's colour.
  auto plain = face_record(6, c);
  plain[W_COLOUR] = static_cast<int32_t>(0x10203000u);
  t = toptri_from_record(plain.data(), 0, &err);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->status[0], 2);
  ASSERT_NE(toptri_tex(t), nullptr);
  EXPECT_EQ(toptri_tex(t)->texture, 0);
  EXPECT_EQ(toptri_tex(t)->uv[2], 0.0f);
  uint8_t b[3];
  get_record_rgb_bytes(plain.data(), b);
  uint32_t expect = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8);
  EXPECT_EQ(toptri_rgb(t)[0], expect);
  toptri_release(t);
  EXPECT_EQ(err, 0);
}

TEST_F(TrianglesTest, AddRecordTrianglesNumbersAndWidens) {
  point_tolerance = 0.001f;
  std::vector<int32_t> model(512, 0);
  init_record(model.data(), NODE, GROUP);
  model.resize(static_cast<size_t>(rec_headlen(model.data())));
  auto add_set = [&](int32_t set_number, int faces) {
    std::vector<int32_t> set(512, 0);
    init_record(set.data(), NODE, POLYHD);
    set.resize(static_cast<size_t>(rec_headlen(set.data())));
    if (rec_headlen(set.data()) > 35) {
      set[34] = set_number;
      set[35] = -1;
    }
    for (int f = 0; f < faces; ++f) {
      float z = static_cast<float>(f);
      const float c[9] = {0, 0, z, 1, 0, z, 0, 1, z};
      auto face = face_record(7, c);
      set.insert(set.end(), face.begin(), face.end());
      set[W_DATALEN] += static_cast<int32_t>(face.size());
    }
    model.insert(model.end(), set.begin(), set.end());
    model[W_DATALEN] += static_cast<int32_t>(set.size());
  };
  add_set(1, 2);
  add_set(2, 3);
  TriCell* list = nullptr;
  float box[6];
  box_init_empty(box);
  int32_t ids = 99, sets = 0;
  int err = 0;
  ASSERT_EQ(mesh_add_record_triangles(&list, box, &ids, &err, &ctx, model.data(), nullptr), 1);
  EXPECT_EQ(trilist_length(list), 5);
  EXPECT_EQ(ids, 5);
  EXPECT_EQ(list->tri->topo->id, 5);
  EXPECT_FLOAT_EQ(box[0], static_cast<float>(-2 * 1.415 * 0.001));
  EXPECT_FLOAT_EQ(box[5], static_cast<float>(2 + 2 * 1.415 * 0.001));
  trilist_free(&list, &ctx);

  sets = 4;
  box_init_empty(box);
  ASSERT_EQ(mesh_add_record_triangles(&list, box, &ids, &err, &ctx, model.data(), &sets), 1);
  EXPECT_EQ(sets, 6);
  EXPECT_EQ(ids, 10);  // the id counter goes on when a set counter is given
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, AssignIdRaisesLastIdToTheTriangleCount) {
  TriCell* list = nullptr;
  TriRecord* r = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ctx.last_id = 5;
  ctx.tri_count = 9;
  EXPECT_EQ(tri_assign_id(r, 0, &ctx), 1);
  EXPECT_EQ(r->topo->id, 10);
  EXPECT_EQ(tri_assign_id(r, 0, &ctx), 1);
  EXPECT_EQ(r->topo->id, 10);
  EXPECT_EQ(tri_assign_id(r, 1, &ctx), 1);
  EXPECT_EQ(r->topo->id, 11);
  TriRecord bare;
  trirec_init(&bare);
  EXPECT_EQ(tri_assign_id(&bare, 1, &ctx), 0);
  ctx.tri_count = 0;
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, ReleasingTheListCellOfATreeRecordOnlyDropsOneReference) {
  TriCell* list = nullptr;
  TriRecord* r = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  float box[6] = {-1, -1, -1, 2, 2, 2};
  int err = 0;
  ASSERT_EQ(mesh_tree_build(list, 1, box, &err, &ctx), 1);
  EXPECT_EQ(r->refs, 2);
  trilist_free(&list, &ctx);
  EXPECT_EQ(r->refs, 1);
  EXPECT_EQ(mesh_pool_live(POOL_TRIANGLE), 1u);
  mesh_remove_triangle(r, &ctx);
  EXPECT_EQ(mesh_pool_live(POOL_TRIANGLE), 0u);
  EXPECT_EQ(ctx.tri_count, 0u);
}

// A long list goes back as one cell after another would: every record's
// count, the records released at their last cell in list order, and the
// pools handing the freed cells and records out again in that order
// (records held twice, held once, listed twice, and cells without one).
TEST_F(TrianglesTest, LongListFreesAsCellAfterCell) {
  enum Kind { held_twice, held_once, listed_twice, no_record };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {{"held twice", held_twice},
                        {"held once", held_once},
                        {"one listed twice", listed_twice},
                        {"some without a record", no_record}};
  constexpr int kCells = 100000;
  for (int threads : {1, 8})
    for (const Case& tc : cases) {
      SCOPED_TRACE(std::string(tc.name) + ", threads " + std::to_string(threads));
      tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threads);
      TriCell* list = nullptr;
      std::vector<TriRecord*> extra;  // references the test holds
      for (int i = 0; i < kCells; ++i) {
        const bool bare = tc.kind == no_record && i % 7 == 3;
        TriCell* c = trilist_push(&list, bare ? 0 : 1, &ctx);
        ASSERT_NE(c, nullptr);
        if (c->tri && (tc.kind != held_once || i % 5 != 0)) extra.push_back(tri_addref(c->tri));
      }
      if (tc.kind == listed_twice) {
        // A record far down the list listed again near the head.
        TriCell* far = list;
        for (int i = 0; i < kCells - 10; ++i) far = far->next;
        TriCell* c = trilist_push(&list, 0, &ctx);
        ASSERT_NE(c, nullptr);
        c->tri = tri_addref(far->tri);
        // The test's reference goes, so the record goes at its last cell.
        extra.erase(std::find(extra.begin(), extra.end(), far->tri));
        --far->tri->refs;
      }
      std::vector<TriCell*> cells;
      std::vector<TriRecord*> released;
      std::vector<std::pair<TriRecord*, int32_t>> kept;
      {
        std::unordered_map<TriRecord*, int32_t> refs;
        for (TriCell* c = list; c; c = c->next) {
          cells.push_back(c);
          if (c->tri) refs.emplace(c->tri, c->tri->refs);
        }
        for (TriCell* c : cells)
          if (c->tri && --refs[c->tri] == 0) released.push_back(c->tri);
        for (const auto& [r, n] : refs)
          if (n > 0) kept.emplace_back(r, n);
      }
      trilist_free(&list, &ctx);
      EXPECT_EQ(list, nullptr);
      for (const auto& [r, n] : kept) ASSERT_EQ(r->refs, n);
      EXPECT_EQ(mesh_pool_live(POOL_CELL), 0u);
      EXPECT_EQ(mesh_pool_live(POOL_RECORD), kept.size());
      // The last freed comes out first.
      std::vector<void*> back(cells.size());
      ASSERT_EQ(mesh_pool_take_run(POOL_CELL, back.size(), back.data()), back.size());
      for (std::size_t k = 0; k < cells.size(); ++k) ASSERT_EQ(back[k], cells[cells.size() - 1 - k]) << k;
      std::vector<void*> recs(released.size());
      ASSERT_EQ(mesh_pool_take_run(POOL_RECORD, recs.size(), recs.data()), recs.size());
      for (std::size_t k = 0; k < released.size(); ++k)
        ASSERT_EQ(recs[k], released[released.size() - 1 - k]) << k;
      for (void* c : back) mesh_pool_free(POOL_CELL, c);
      for (void* r : recs) mesh_pool_free(POOL_RECORD, r);
      for (TriRecord* r : extra) tri_release(r, &ctx);
    }
}

// A list whose records go with their cells, freed at once and cell after
// cell: the same objects back in each pool in the same order, the vertices
// shared with triangles that stay keeping their other references.
TEST_F(TrianglesTest, ListOfLoneRecordsFreesAsCellAfterCell) {
  enum Kind { plain, held_elsewhere };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {{"records held by their cells", plain}, {"one record held by the test", held_elsewhere}};
  // Past the cells trilist_free lets go one by one, a long run is left.
  constexpr int kSide = 160;  // vertices per grid row
  constexpr int kFreedRows = 110;
  // Each pool's objects as they come back (latest freed first), by number in
  // the order made, and what the triangles that stay hold after.
  struct Outcome {
    std::vector<std::vector<long>> back;
    std::vector<int32_t> vertex_refs;
    std::vector<int> open_links;
    std::vector<uint32_t> fresh_rgb;
    bool operator==(const Outcome&) const = default;
  };
  const MeshPoolKind kinds[] = {POOL_VERTEX, POOL_TEX, POOL_TRIANGLE, POOL_RECORD, POOL_CELL};
  const auto run = [&](const Case& tc, int at_once) -> Outcome {
    trilist_release_at_once = at_once;
    std::vector<MeshVertex*> verts;
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i)
        verts.push_back(new_vertex({static_cast<float>(i), static_cast<float>(j), 0.0f}));
    const auto at = [&](int i, int j) { return verts[static_cast<std::size_t>(j * kSide + i)]; };
    TriCell* freed = nullptr;
    TriCell* kept = nullptr;
    std::vector<TopoTriangle*> tris;
    std::vector<TexCorners*> texs;
    for (int j = 0; j + 1 < kSide; ++j)
      for (int i = 0; i + 1 < kSide; ++i) {
        TriCell** list = j < kFreedRows ? &freed : &kept;
        TriRecord* a = push_tri_on(list, at(i, j), at(i + 1, j), at(i + 1, j + 1));
        // Every 97th quad's second triangle folds onto one vertex twice.
        TriRecord* b = (i * 7 + j) % 97 == 0 ? push_tri_on(list, at(i, j), at(i + 1, j + 1), at(i, j))
                                             : push_tri_on(list, at(i, j), at(i + 1, j + 1), at(i, j + 1));
        tris.push_back(a->topo);
        tris.push_back(b->topo);
        if ((i + j) % 5 == 0) {
          TexCorners* tex = pool_new<TexCorners>(POOL_TEX);
          EXPECT_NE(tex, nullptr);
          toptri_set_tex(a->topo, tex);
          texs.push_back(tex);
        }
        if ((i + 2 * j) % 3 == 0) toptri_set_rgb(b->topo, 1, 0x12345678u);
        a->topo->nb[2] = b->topo;
        b->topo->nb[0] = a->topo;
      }
    // Links across the row where the freed part meets the kept one.
    const auto quad = [&](int i, int j, int k) { return tris[static_cast<std::size_t>(2 * (j * (kSide - 1) + i) + k)]; };
    for (int i = 0; i + 1 < kSide; ++i) {
      TopoTriangle* below = quad(i, kFreedRows - 1, 1);
      TopoTriangle* above = quad(i, kFreedRows, 0);
      below->nb[1] = above;
      above->nb[0] = below;
    }
    // Some cells without a record.
    for (int k = 0; k < 50; ++k) EXPECT_NE(trilist_push(&freed, 0, &ctx), nullptr);
    TriRecord* extra = nullptr;
    if (tc.kind == held_elsewhere) {
      TriCell* c = freed;
      for (int k = 0; k < 20000; ++k) c = c->next;
      extra = tri_addref(c->tri);
    }
    std::vector<TriCell*> cells;
    std::vector<TriRecord*> recs;
    for (TriCell* c = freed; c; c = c->next) {
      cells.push_back(c);
      if (c->tri) recs.push_back(c->tri);
    }
    for (TriCell* c = kept; c; c = c->next) recs.push_back(c->tri);
    std::unordered_map<const void*, long> number;
    const auto name = [&](const auto& objs, long base) {
      for (std::size_t k = 0; k < objs.size(); ++k) number[objs[k]] = base + static_cast<long>(k);
    };
    name(verts, 0);
    name(texs, 1000000);
    name(tris, 2000000);
    name(recs, 3000000);
    name(cells, 4000000);
    std::vector<std::size_t> live;
    // What each pool hands out next before the free: it comes back right
    // after the freed objects.
    std::vector<void*> on_top;
    for (MeshPoolKind k : kinds) {
      on_top.push_back(mesh_pool_take(k));
      mesh_pool_free(k, on_top.back());
      live.push_back(mesh_pool_live(k));
    }
    trilist_free(&freed, &ctx);
    EXPECT_EQ(freed, nullptr);
    Outcome o;
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
      const std::size_t n = live[k] - mesh_pool_live(kinds[k]);
      std::vector<void*> back(n + 1);
      EXPECT_EQ(mesh_pool_take_run(kinds[k], n + 1, back.data()), n + 1);
      EXPECT_EQ(back[n], on_top[k]) << "pool " << k << " lost the objects it held before";
      back.pop_back();
      mesh_pool_free(kinds[k], on_top[k]);
      std::vector<long> ids;
      for (void* b : back) ids.push_back(number.count(b) ? number[b] : -1);
      o.back.push_back(ids);
      if (kinds[k] == POOL_TRIANGLE)
        for (void* b : back) o.fresh_rgb.push_back(toptri_rgb(static_cast<TopoTriangle*>(b))[1]);
      for (void* b : back) mesh_pool_free(kinds[k], b);
    }
    std::vector<bool> stays(verts.size());
    for (TriCell* c = kept; c; c = c->next)
      for (MeshVertex* v : c->tri->topo->v) stays[static_cast<std::size_t>(number[v])] = true;
    for (std::size_t k = 0; k < verts.size(); ++k)
      if (stays[k]) o.vertex_refs.push_back(verts[k]->refs);
    for (TriCell* c = kept; c; c = c->next)
      for (int e = 0; e < 3; ++e) o.open_links.push_back(c->tri->topo->nb[e] == nullptr);
    if (extra) tri_release(extra, &ctx);
    trilist_free(&kept, &ctx);
    trilist_release_at_once = 1;
    return o;
  };
  for (int threads : {1, 4, 8})
    for (const Case& tc : cases) {
      SCOPED_TRACE(std::string(tc.name) + ", threads " + std::to_string(threads));
      tbb::global_control cap(tbb::global_control::max_allowed_parallelism, threads);
      const Outcome one = run(tc, 0);
      const Outcome once = run(tc, 1);
      ASSERT_EQ(one.back.size(), once.back.size());
      for (std::size_t k = 0; k < one.back.size(); ++k) EXPECT_EQ(one.back[k], once.back[k]) << "pool " << k;
      EXPECT_EQ(one.vertex_refs, once.vertex_refs);
      EXPECT_EQ(one.open_links, once.open_links);
      EXPECT_EQ(one.fresh_rgb, once.fresh_rgb);
      // The freed part's own vertices went; the shared row stayed.
      EXPECT_GT(one.back[0].size(), std::size_t{kSide * (kFreedRows - 1)});
      EXPECT_EQ(one.vertex_refs.size(), std::size_t{kSide * (kSide - kFreedRows)});
      for (uint32_t w : once.fresh_rgb) EXPECT_EQ(w, TOPTRI_DEFAULT_RGB);
    }
}

TEST_F(TrianglesTest, VisitStampsAndTreeBuildClearStamps) {
  TriCell* list = nullptr;
  TriRecord* r = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  r->stamp = 42;
  ctx.visit_stamp = 42;
  float box[6] = {-1, -1, -1, 2, 2, 2};
  int err = 0;
  ASSERT_EQ(mesh_tree_build_list(1, box, &err, &ctx, list), 1);
  EXPECT_EQ(r->stamp, 42u);
  TriCell* got = nullptr;
  ASSERT_EQ(tree_collect_all(ctx.tree, &got, nullptr, &ctx), 1);
  EXPECT_EQ(got, nullptr);  // already stamped with the current stamp
  tree_free(&ctx);
  ctx.tree = nullptr;
  ASSERT_EQ(mesh_tree_build(list, 1, box, &err, &ctx), 1);
  EXPECT_EQ(r->stamp, 0u);
  EXPECT_EQ(r->topo->id, 1);
  ASSERT_EQ(tree_collect_all(ctx.tree, &got, nullptr, &ctx), 1);
  EXPECT_EQ(trilist_length(got), 1);
  EXPECT_EQ(r->stamp, 42u);
  trilist_free(&got, &ctx);
  trilist_free(&list, &ctx);
}

int refuse_all(TreeNode*, TriRecord*) { return 1; }

TEST_F(TrianglesTest, RefusedDuplicatePointsTheTriangleBackAtItsRecord) {
  TriCell* list = nullptr;
  TriRecord* r = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* t = r->topo;
  float box[6] = {-1, -1, -1, 2, 2, 2};
  int err = 0;
  ASSERT_EQ(mesh_tree_build(list, 1, box, &err, &ctx), 1);
  ctx.duplicate_cb = refuse_all;
  size_t records = mesh_pool_live(POOL_RECORD);
  EXPECT_EQ(trirec_duplicate_into_tree(r, &ctx, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(t->rec, r);
  EXPECT_EQ(t->refs, 1);
  EXPECT_EQ(mesh_pool_live(POOL_RECORD), records);
  EXPECT_EQ(ctx.tri_count, 1u);

  // Accepted: the triangle now names the new record, which the tree holds.
  ctx.duplicate_cb = nullptr;
  EXPECT_EQ(trirec_duplicate_into_tree(r, &ctx, &err), 1);
  EXPECT_NE(t->rec, r);
  EXPECT_EQ(t->rec->refs, 1);
  EXPECT_EQ(t->refs, 2);
  EXPECT_EQ(ctx.tri_count, 2u);
  EXPECT_FLOAT_EQ(t->rec->box[0], -point_tolerance);
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, CloneMakesFreshTriangles) {
  TriCell* list = nullptr;
  TriRecord* r = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  r->topo->id = 7;
  toptri_set_rgb(r->topo, 2, 0x12345600u);
  toptri_set_bit(r->topo, TRI_BIT_ERROR_CODE_5);
  TriCell* out = nullptr;
  int n = 0, err = 0;
  ASSERT_EQ(trilist_clone(list, &n, &out, &err, &ctx), 1);
  ASSERT_EQ(n, 1);
  TopoTriangle* c = out->tri->topo;
  EXPECT_NE(c, r->topo);
  EXPECT_NE(c->v[0], r->topo->v[0]);
  EXPECT_EQ(c->v[1]->x, 1.0f);
  EXPECT_EQ(c->id, 0);
  EXPECT_EQ(toptri_rgb(c)[2], 0x12345600u);
  EXPECT_FALSE(toptri_bit(c, TRI_BIT_ERROR_CODE_5));
  EXPECT_EQ(c->rec, out->tri);
  EXPECT_EQ(out->tri->box[0], BOX_EMPTY_MIN);
  trilist_free(&out, &ctx);
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, FailedPushLeavesTheListAsItWas) {
  TriCell* list = nullptr;
  push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TriCell* head = list;
  mesh_alloc_fail_after(1);  // the cell succeeds, its record fails
  EXPECT_EQ(trilist_push(&list, 1, &ctx), nullptr);
  mesh_alloc_fail_after(-1);
  EXPECT_EQ(list, head);
  EXPECT_EQ(trilist_length(list), 1);
  trilist_free(&list, &ctx);
}

// A run of cells taken from the pool and pushed: the cells one push after
// another would take (fewer, or with whole none and the pool as it was, when
// it runs out), linked as the pushes link them onto the list's head, each
// holding its record (from either end, null ones too) with an added
// reference, stamped when asked; 1 and 8 threads.
TEST_F(TrianglesTest, CellRunsAreTakenAndLinkedAsPushAfterPush) {
  struct Case {
    std::size_t n;
    long fail_after;
    bool whole, last_first, stamped;
    std::size_t grain;
  } cases[] = {{9, -1, false, false, false, 4096},     {9, -1, true, true, true, 2},
               {9, 4, false, false, true, 4096},       {9, 4, true, true, false, 4096},
               {0, -1, true, false, true, 4096},       {20000, -1, false, true, true, 4096},
               {20000, 12000, false, true, false, 16384}, {20000, -1, false, false, true, SIZE_MAX}};
  for (std::size_t threads : {1, 8})
    for (const Case& k : cases) {
      SCOPED_TRACE("n " + std::to_string(k.n) + " fail " + std::to_string(k.fail_after) + " whole " +
                   std::to_string(k.whole) + " threads " + std::to_string(threads));
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      // The cells pushes one by one would take, given back as they came.
      const auto one_by_one = [&] {
        std::vector<void*> objs;
        mesh_alloc_fail_after(k.fail_after);
        while (objs.size() < k.n)
          if (void* p = mesh_pool_take(POOL_CELL))
            objs.push_back(p);
          else
            break;
        mesh_alloc_fail_after(-1);
        for (std::size_t i = objs.size(); i-- > 0;) mesh_pool_free(POOL_CELL, objs[i]);
        return objs;
      };
      const std::vector<void*> wanted = one_by_one();
      std::vector<TriCell*> cells(k.n);
      mesh_alloc_fail_after(k.fail_after);
      const std::size_t got = tricells_take_run(cells.data(), k.n, k.whole);
      mesh_alloc_fail_after(-1);
      const bool short_run = wanted.size() < k.n;
      ASSERT_EQ(got, k.whole && short_run ? 0 : wanted.size());
      for (std::size_t i = 0; i < got; ++i) EXPECT_EQ(static_cast<void*>(cells[i]), wanted[i]) << i;
      if (got == 0) {
        EXPECT_EQ(one_by_one(), wanted);  // the pool as it was
        continue;
      }
      TriCell* list = nullptr;
      push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
      TriCell* const head = list;
      std::vector<TriRecord*> recs(got, nullptr);
      for (std::size_t i = 0; i < got; ++i)
        if (i % 5 != 3) {
          ASSERT_EQ(trirec_new(&recs[i], &ctx), 1);
          recs[i]->stamp = 7;
        }
      const uint32_t stamp = 99;
      trilist_push_run(&list, cells.data(), got, recs.data(), k.last_first, k.stamped ? &stamp : nullptr,
                       k.grain);
      const TriCell* c = list;
      for (std::size_t i = got; i-- > 0; c = c->next) {
        ASSERT_EQ(c, cells[i]);
        TriRecord* r = recs[k.last_first ? got - 1 - i : i];
        EXPECT_EQ(c->tri, r);
        if (!r) continue;
        EXPECT_EQ(r->refs, 1);
        EXPECT_EQ(r->stamp, k.stamped ? stamp : 7u);
      }
      EXPECT_EQ(c, head);
      trilist_free(&list, &ctx);
    }
}

TEST_F(TrianglesTest, FilterBoxSharesOverlappingRecords) {
  TriCell* list = nullptr;
  push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TriRecord* far = push_tri(&list, {5, 5, 5}, {6, 5, 5}, {5, 6, 5});
  float q[6] = {4, 4, 4, 5, 5, 5};  // touches the far triangle's corner
  TriCell* out = nullptr;
  int n = 3, err = 0;
  ASSERT_EQ(trilist_filter_box(q, list, &n, &out, &err, &ctx), 1);
  EXPECT_EQ(n, 4);
  ASSERT_EQ(trilist_length(out), 1);
  EXPECT_EQ(out->tri, far);
  EXPECT_EQ(far->refs, 2);
  trilist_free(&out, &ctx);
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, QueueRemovalKeepsHeadAndTail) {
  TriQueue* q = nullptr;
  ASSERT_EQ(triqueue_new(&q), 1);
  int a = 1, b = 2, c = 3, d = 4;
  ASSERT_EQ(triqueue_push_back(q, &a), 1);
  ASSERT_EQ(triqueue_push_back(q, &b), 1);
  ASSERT_EQ(triqueue_push_back(q, &c), 1);
  EXPECT_EQ(triqueue_remove(q, &b), 1);
  EXPECT_EQ(q->head->data, &a);
  EXPECT_EQ(q->tail->data, &c);
  ASSERT_EQ(triqueue_push_back(q, &d), 1);
  EXPECT_EQ(triqueue_first(q), &a);
  EXPECT_EQ(triqueue_next(q), &c);
  EXPECT_EQ(triqueue_next(q), &d);
  EXPECT_EQ(triqueue_next(q), nullptr);
  EXPECT_EQ(triqueue_remove(q, &b), 0);
  EXPECT_EQ(triqueue_remove(q, &d), 1);
  EXPECT_EQ(q->tail->data, &c);
  ASSERT_EQ(triqueue_push_front(q, &b), 1);
  q->head->aux = mesh_alloc(16, nullptr);  // freed with the cell
  EXPECT_EQ(triqueue_pop_front(q), &b);
  EXPECT_EQ(triqueue_pop_front(q), &a);
  EXPECT_EQ(triqueue_pop_front(q), &c);
  EXPECT_EQ(q->tail, nullptr);
  EXPECT_EQ(triqueue_pop_front(q), nullptr);
  EXPECT_EQ(q->count, 0);
  ASSERT_EQ(triqueue_push_back(q, &a), 1);
  triqueue_free(q);
}

TEST_F(TrianglesTest, EdgeErrorTableGrowsInSteps) {
  EdgeErrorTable table{};
  std::vector<MeshVertex> verts(1002);
  EdgeErrorEntry* e = nullptr;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(edge_errors_add_edge(&verts[i], &verts[i + 1], &table, &e), 1);
  EXPECT_EQ(table.capacity, 1000);
  ASSERT_EQ(edge_errors_add_edge(&verts[1000], &verts[1001], &table, &e), 1);
  EXPECT_EQ(table.capacity, 2000);
  EXPECT_EQ(table.count, 1001);
  EXPECT_EQ(edge_errors_find_edge(&verts[6], &verts[5], &table, &e), 1);
  EXPECT_EQ(e->end_a, &verts[5]);
  EXPECT_EQ(edge_errors_find_edge(&verts[5], &verts[7], &table, &e), 0);

  // Uses: room for 4, then 8.
  TriCell* list = nullptr;
  TriRecord* r = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  for (int i = 0; i < 5; ++i) ASSERT_EQ(edge_entry_new_use(e, nullptr), 1);
  EXPECT_EQ(e->capacity, 8);
  EXPECT_EQ(edge_entry_has_tri(e, r), 0);
  edge_errors_free(&table, &ctx);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.entries, nullptr);
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, EdgeErrorsFreeUnlinksTheListedEdge) {
  TriCell* list = nullptr;
  TriRecord* ra = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TriRecord* rb = push_tri(&list, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
  TopoTriangle* a = ra->topo;
  TopoTriangle* b = rb->topo;
  vertex_release(b->v[0]);
  b->v[0] = vertex_addref(a->v[1]);
  vertex_release(b->v[1]);
  b->v[1] = vertex_addref(a->v[2]);
  a->nb[1] = b;
  b->nb[0] = a;
  toptri_set_bit(a, TRI_BIT_MULTI_EDGE);
  toptri_set_bit(a, TRI_BIT_MULTI_EDGE_IN_SHELL);
  EdgeErrorTable table{};
  ASSERT_EQ(edge_errors_note(a->v[2], a->v[1], ra, 1, &table), 1);
  ASSERT_EQ(edge_errors_note(a->v[1], a->v[2], ra, 1, &table), 1);  // already noted
  EXPECT_EQ(table.count, 1);
  EXPECT_EQ(table.entries[0].count, 1);
  EXPECT_EQ(ra->refs, 2);
  edge_errors_free(&table, &ctx);
  EXPECT_FALSE(toptri_bit(a, TRI_BIT_MULTI_EDGE));
  EXPECT_FALSE(toptri_bit(a, TRI_BIT_MULTI_EDGE_IN_SHELL));
  EXPECT_EQ(a->nb[1], nullptr);
  EXPECT_EQ(b->nb[0], nullptr);
  EXPECT_EQ(ra->refs, 1);
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, CheckNeighboursRepairsOneSidedLinks) {
  TriCell* list = nullptr;
  TriRecord* ra = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TriRecord* rb = push_tri(&list, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
  TriRecord* rc = push_tri(&list, {5, 0, 0}, {6, 0, 0}, {5, 1, 0});
  TopoTriangle *a = ra->topo, *b = rb->topo, *c = rc->topo;
  vertex_release(b->v[0]);
  b->v[0] = vertex_addref(a->v[1]);
  vertex_release(b->v[1]);
  b->v[1] = vertex_addref(a->v[2]);
  a->nb[1] = b;  // mutual across a matching edge: kept
  b->nb[0] = a;
  a->nb[2] = c;  // c does not point back: cleared
  c->nb[1] = b;  // mutual in name only, but no shared edge: both cleared
  b->nb[2] = c;
  ASSERT_EQ(trilist_check_neighbours(list, &ctx), 1);
  EXPECT_EQ(a->nb[1], b);
  EXPECT_EQ(b->nb[0], a);
  EXPECT_EQ(a->nb[2], nullptr);
  EXPECT_EQ(c->nb[1], nullptr);
  EXPECT_EQ(b->nb[2], nullptr);
  trilist_free(&list, &ctx);
}

// A tree is sound exactly when the neighbour check over its list would
// change no link: a linked shape as it is, with a link made one-sided, and
// with a mutual link across no shared edge, at 1 and 8 threads.
TEST_F(TrianglesTest, TreeLinksSoundWhenTheCheckWouldChangeNothing) {
  for (int threads : {1, 8})
    for (const char* kind : {"strip", "flipped", "soup"})
      for (int spoil : {0, 1, 2}) {
        SCOPED_TRACE(std::string(kind) + " spoil " + std::to_string(spoil) + " threads " +
                     std::to_string(threads));
        tbb::global_control only(tbb::global_control::max_allowed_parallelism, threads);
        MeshContext* c = linked_facets_context(hostile_facets(kind, 3000), false);
        TriCell* list = nullptr;
        ++c->visit_stamp;
        ASSERT_EQ(tree_collect_all(c->tree, &list, nullptr, c), 1);
        std::vector<TopoTriangle*> tris;
        for (TriCell* l = list; l; l = l->next) tris.push_back(l->tri->topo);
        TopoTriangle* t = tris[tris.size() / 2];
        TopoTriangle* far = tris.front() == t ? tris.back() : tris.front();
        if (spoil == 1) {
          t->nb[0] = far;  // far does not point back
        } else if (spoil == 2) {
          t->nb[1] = far;  // both ways, but no edge of far runs along t's
          far->nb[1] = t;
        }
        std::vector<TopoTriangle*> links;
        for (const TopoTriangle* x : tris) links.insert(links.end(), x->nb, x->nb + 3);
        const int sound = tree_links_sound(c);
        ASSERT_EQ(trilist_check_neighbours(list, c), 1);
        std::vector<TopoTriangle*> after;
        for (const TopoTriangle* x : tris) after.insert(after.end(), x->nb, x->nb + 3);
        EXPECT_EQ(sound, after == links ? 1 : 0);
        if (spoil == 0) {
          EXPECT_EQ(sound, 1);
        }
        trilist_free(&list, c);
        mesh_context_free(c);
      }
}

// The whole tree's check stamps the records on its walk over the links: the
// links it leaves, the records' stamps and the context's visit stamp are
// those of the check that stamps them in a walk of its own, for a sound
// tree and for one whose bad links the check mends, at 1 and 8 threads.
TEST_F(TrianglesTest, WholeTreeCheckStampsOnItsLinkWalkAsAfterIt) {
  struct After {
    std::vector<long> links;   // neighbour numbers in collection order, -1 none
    std::vector<long> stamps;  // record stamps less the visit stamp
  };
  auto run = [](const std::string& kind, int spoil, bool fused) {
    MeshContext* c = linked_facets_context(
        kind == "sphere" ? closed_sphere(30, 50) : hostile_facets(kind, 3000), false);
    TriCell* list = nullptr;
    ++c->visit_stamp;
    EXPECT_EQ(tree_collect_all(c->tree, &list, nullptr, c), 1);
    std::vector<TopoTriangle*> tris;
    std::vector<TriRecord*> recs;
    for (TriCell* l = list; l; l = l->next) {
      tris.push_back(l->tri->topo);
      recs.push_back(l->tri);
    }
    TopoTriangle* t = tris[tris.size() / 2];
    TopoTriangle* far = tris.front() == t ? tris.back() : tris.front();
    if (spoil == 1) t->nb[0] = far;
    if (spoil == 2) {
      t->nb[1] = far;
      far->nb[2] = t;
    }
    trilist_check_set_fused(fused);
    EXPECT_EQ(trilist_check_neighbours(nullptr, c), 1);
    trilist_check_set_fused(true);
    std::unordered_map<const TopoTriangle*, long> number;
    for (std::size_t i = 0; i < tris.size(); ++i) number[tris[i]] = static_cast<long>(i);
    After a;
    for (const TopoTriangle* x : tris)
      for (const TopoTriangle* n : x->nb) a.links.push_back(n ? number.at(n) : -1);
    for (const TriRecord* r : recs)
      a.stamps.push_back(static_cast<long>(r->stamp) - static_cast<long>(c->visit_stamp));
    trilist_free(&list, c);
    mesh_context_free(c);
    return a;
  };
  for (int threads : {1, 8})
    for (const std::string kind : {"sphere", "soup"})
      for (int spoil : {0, 1, 2}) {
        SCOPED_TRACE(kind + " spoil " + std::to_string(spoil) + " threads " +
                     std::to_string(threads));
        tbb::global_control only(tbb::global_control::max_allowed_parallelism, threads);
        const After fused = run(kind, spoil, true);
        const After apart = run(kind, spoil, false);
        EXPECT_EQ(fused.links, apart.links);
        EXPECT_EQ(fused.stamps, apart.stamps);
        EXPECT_TRUE(std::all_of(fused.stamps.begin(), fused.stamps.end(), [](long d) { return d == 0; }));
        if (spoil != 0 && kind == "sphere") {
          // The check mended something.
          const After sound = run(kind, 0, true);
          EXPECT_GT(std::count(fused.links.begin(), fused.links.end(), -1),
                    std::count(sound.links.begin(), sound.links.end(), -1));
        }
      }
}

TEST_F(TrianglesTest, PointSizedRecordsAndErrorKinds) {
  TriCell* list = nullptr;
  TriRecord* dot = push_tri(&list, {1, 2, 3}, {1, 2, 3}, {1, 2, 3});
  TriRecord* tri = push_tri(&list, {1, 2, 3}, {1, 2, 3}, {1, 2, 3.0001f});
  EXPECT_EQ(trirec_is_point_sized(nullptr, dot), 1);
  EXPECT_EQ(trirec_is_point_sized(nullptr, tri), 0);

  TopoTriangle* t = tri->topo;
  const int kinds[] = {0, 1, 2, 3, 7};
  const int plain[] = {0, 0, 0, 0, 7};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(toptri_matches_kind(t, kinds[i]), plain[i]);
  toptri_set_bit(t, TRI_BIT_GAP);  // mark bit
  EXPECT_EQ(toptri_matches_kind(t, 1), 0);
  EXPECT_EQ(toptri_matches_kind(t, 2), 1);
  EXPECT_EQ(toptri_matches_kind(t, 3), 1);
  toptri_clear_bit(t, TRI_BIT_GAP);
  toptri_set_bit(t, TRI_BIT_INTERSECT_IN_SHELL);
  EXPECT_EQ(toptri_has_error(t), 1);
  EXPECT_EQ(toptri_matches_kind(t, 2), 0);
  EXPECT_EQ(toptri_matches_kind(t, 3), 1);
  toptri_clear_bit(t, TRI_BIT_INTERSECT_IN_SHELL);
  toptri_set_bit(t, TRI_BIT_DUPLICATE_SUBSTANTIAL);
  EXPECT_EQ(toptri_has_error(t), 0);
  trilist_free(&list, &ctx);
}

TEST_F(TrianglesTest, PlainCellListsAndListSets) {
  PlainCell cells[4];
  int vals[4] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) cells[i] = PlainCell{&vals[i], nullptr};
  PlainCell* list = nullptr;
  int32_t n = 99;
  cell_append(&list, &n, &cells[0]);
  EXPECT_EQ(n, 1);
  cell_append(&list, &n, &cells[1]);
  PlainCell* tail = &cells[1];
  cell_append_tail(&list, &n, &tail, &cells[2]);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(tail, &cells[2]);
  EXPECT_EQ(cell_remove_value(&list, &n, &vals[1]), &cells[1]);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(cell_remove_value(&list, &n, &vals[3]), nullptr);
  PlainCell* other = &cells[3];
  cells[3].next = nullptr;
  int32_t m = 1;
  cell_move_head(&list, &n, &other, &m);
  EXPECT_EQ(other, &cells[0]);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(n, 1);
  cell_move_all(&list, &m, &other);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(cells[3].next, &cells[2]);
  EXPECT_EQ(cell_pop(&other, &m), &cells[0]);

  TriListSet* chain = nullptr;
  ASSERT_NE(trilistset_push(&chain, &ctx), nullptr);
  TriListSet* second = trilistset_push(&chain, &ctx);
  push_tri(&second->list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ASSERT_EQ(trilistset_reset(&second, &ctx), 1);
  EXPECT_EQ(second->list, nullptr);
  push_tri(&second->list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  trilistset_remove(&chain, second, &ctx);
  EXPECT_NE(chain, nullptr);
  trilistset_free_all(&chain, &ctx);
  EXPECT_EQ(chain, nullptr);
}

TEST_F(TrianglesTest, EdgeSearchInCellListsUsesTheTolerance) {
  point_tolerance = 0.001f;
  TopoTriangle* t = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  PlainCell cell{t, nullptr};
  float a[3] = {1.0005f, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 1.01f, 0};
  EXPECT_EQ(celllist_has_edge(&cell, b, a), 1);
  EXPECT_EQ(celllist_has_edge(&cell, a, c), 0);
  IntCell i2{7, nullptr}, i1{3, &i2};
  EXPECT_EQ(intlist_contains(7, &i1), 1);
  EXPECT_EQ(intlist_contains(4, &i1), 0);
  TriQueue* q = nullptr;
  ASSERT_EQ(triqueue_new(&q), 1);
  ASSERT_EQ(triqueue_append_list(&cell, q), 1);
  EXPECT_EQ(triqueue_pop_front(q), t);
  triqueue_free(q);
  toptri_addref(t);
  toptri_release(t);
}

// Many FACE records added at once, filled on all cores, end as added one by
// one: the same pool slots for every object (some from the free lists, most
// fresh), the same list order, fields, ids and boxes; with and without
// texture corners, at 1 and 4 threads.
TEST_F(TrianglesTest, AddingManyAtOnceEndsAsOneByOne) {
  point_tolerance = 0.001f;
  constexpr int kHead = 17, kFaces = 5000;
  const std::size_t stride = kHead + 9 + 3;  // records apart by more than their length
  std::vector<int32_t> faces(stride * kFaces, 0);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> at(-2.0f, 2.0f);
  for (int f = 0; f < kFaces; ++f) {
    float c[9];
    for (float& x : c) x = at(rng);
    if (f % 7 == 0) c[f % 9] = 4e-11f;  // cleaned to 0
    if (f % 11 == 0) c[3] = c[0], c[4] = c[1], c[5] = c[2];  // no normal
    const auto rec = face_record(kHead, c);
    int32_t* to = &faces[stride * static_cast<std::size_t>(f)];
    std::copy(rec.begin(), rec.end(), to);
    to[6] = f % 5;
    for (int i = 0; i < 6; ++i) to[7 + i] = float_word(0.1f * static_cast<float>(i + f % 3));
    for (int i = 0; i < 3; ++i) to[14 + i] = static_cast<int32_t>(rng() & 0xFFFFFF00u);
  }
  const MeshPoolKind kinds[] = {POOL_TRIANGLE, POOL_VERTEX, POOL_TEX, POOL_CELL, POOL_RECORD};
  for (int32_t texture : {-1, 7}) {
    std::string ways[3];
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE("texture " + std::to_string(texture) + " way " + std::to_string(way));
      tbb::global_control threads(tbb::global_control::max_allowed_parallelism, way == 2 ? 4 : 1);
      mesh_pools_release_all();
      // Free lists of every other slot of 300.
      std::vector<void*> kept;
      for (MeshPoolKind k : kinds) {
        std::vector<void*> got;
        for (int i = 0; i < 300; ++i) got.push_back(mesh_pool_alloc(k));
        for (int i = 0; i < 300; ++i) {
          if (i % 2)
            mesh_pool_free(k, got[static_cast<std::size_t>(i)]);
          else
            kept.push_back(got[static_cast<std::size_t>(i)]);
        }
      }
      TriCell* list = nullptr;
      ASSERT_NE(trilist_push(&list, 1, &ctx), nullptr);  // the list's old head
      float box_a[6], box_b[6];
      box_init_empty(box_a);
      box_init_empty(box_b);
      box_a[0] = -1.5f;  // a side the corners pass
      int32_t ids = 10;
      int err = 0;
      if (way == 0) {
        for (int f = 0; f < kFaces; ++f)
          ASSERT_EQ(mesh_add_triangle(&faces[stride * static_cast<std::size_t>(f)], texture, &list, box_a, box_b,
                                      &ids, 4, &err, &ctx),
                    1);
      } else {
        ASSERT_EQ(mesh_add_triangles(faces.data(), stride, kFaces, texture, &list, box_a, box_b, &ids, 4, &err, &ctx),
                  1);
      }
      std::string& w = ways[way];
      std::vector<CarvedSlots> slots;
      for (int k = 0; k < POOL_KIND_COUNT; ++k) slots.emplace_back(static_cast<MeshPoolKind>(k));
      for (MeshPoolKind k : kinds) ASSERT_TRUE(slots[k].made_in_order) << "pool " << k;
      char buf[160];
      for (const TriCell* c = list; c; c = c->next) {
        const TriRecord* r = c->tri;
        if (!r->topo) {
          w += "head " + std::to_string(slots[POOL_CELL].index(c)) + "\n";
          continue;
        }
        const TopoTriangle* t = r->topo;
        std::snprintf(buf, sizeof buf, "%zu %zu %zu %d %d | ", slots[POOL_CELL].index(c), slots[POOL_RECORD].index(r),
                      slots[POOL_TRIANGLE].index(t), r->refs, t->refs);
        w += buf;
        for (int v = 0; v < 3; ++v) {
          std::snprintf(buf, sizeof buf, "%zu %a %a %a %d ", slots[POOL_VERTEX].index(t->v[v]), double(t->v[v]->x),
                        double(t->v[v]->y), double(t->v[v]->z), t->v[v]->refs);
          w += buf;
        }
        for (float b : r->box) w += std::to_string(b) + " ";
        for (float n : t->normal) w += std::to_string(n) + " ";
        for (unsigned char b : t->status) w += std::to_string(b) + " ";
        w += std::to_string(t->id) + " " + std::to_string(toptri_set_id(t)) + " " + std::to_string(t->rec == r);
        for (uint32_t rgb : toptri_rgb(t)) w += " " + std::to_string(rgb);
        if (const TexCorners* x = toptri_tex(t)) {
          w += " tex " + std::to_string(slots[POOL_TEX].index(x)) + " " + std::to_string(x->texture);
          for (float u : x->uv) w += " " + std::to_string(u);
        }
        w += "\n";
      }
      for (float b : box_a) w += std::to_string(b) + " ";
      for (float b : box_b) w += std::to_string(b) + " ";
      w += std::to_string(ids) + " " + std::to_string(err);
      trilist_free(&list, &ctx);
      for (std::size_t i = 0; i < kept.size(); ++i) mesh_pool_free(kinds[i / 150], kept[i]);
    }
    EXPECT_EQ(ways[1], ways[0]);
    EXPECT_EQ(ways[2], ways[0]);
    EXPECT_EQ(ways[0].find(" tex ") != std::string::npos, texture != -1);
  }
}

// Corners handed a vertex take it (one more reference, its point kept) and
// the others get new vertices; the triangles, records, cells, ids and boxes
// are those of the adding without vertices handed over, whether added on
// all cores, on one or one by one (an allocation countdown running).
TEST_F(TrianglesTest, CornersHandedAVertexTakeItAndTheRestAddAsBefore) {
  point_tolerance = 0.001f;
  constexpr int kHead = 17, kFaces = 3000, kShared = 40;
  const std::size_t stride = kHead + 9;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> at(-2.0f, 2.0f);
  std::vector<std::array<float, 3>> points(kShared);
  for (auto& p : points) p = {at(rng), at(rng), at(rng)};
  // Every corner k of face f: a shared point when (f + k) % 3 == 0.
  std::vector<int32_t> faces(stride * kFaces, 0);
  std::vector<int> point_of(3 * kFaces, -1);
  for (int f = 0; f < kFaces; ++f) {
    float c[9];
    for (int k = 0; k < 3; ++k) {
      const auto q = static_cast<std::size_t>(3 * f + k);
      if ((f + k) % 3 == 0) point_of[q] = static_cast<int>(rng() % kShared);
      for (int i = 0; i < 3; ++i)
        c[3 * k + i] = point_of[q] >= 0 ? points[static_cast<std::size_t>(point_of[q])][static_cast<std::size_t>(i)]
                                        : at(rng);
    }
    const auto rec = face_record(kHead, c);
    std::copy(rec.begin(), rec.end(), &faces[stride * static_cast<std::size_t>(f)]);
  }
  // way 0: nothing handed over; 1: on one core; 2: on 4; 3: one by one.
  std::string ways[4];
  for (int way = 0; way < 4; ++way) {
    SCOPED_TRACE(way);
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, way == 2 ? 4 : 1);
    mesh_pools_release_all();
    std::vector<MeshVertex*> own(kShared);
    for (std::size_t i = 0; i < own.size(); ++i) {
      ASSERT_EQ(vertex_new_at(&own[i], points[i].data()), 1);
      own[i]->refs = 1;
    }
    std::vector<MeshVertex*> shared(3 * kFaces, nullptr);
    for (std::size_t q = 0; q < shared.size(); ++q)
      if (point_of[q] >= 0) shared[q] = own[static_cast<std::size_t>(point_of[q])];
    const std::size_t live = mesh_pool_live(POOL_VERTEX);
    TriCell* list = nullptr;
    float box[6];
    box_init_empty(box);
    int32_t ids = 3;
    int err = 0;
    if (way == 3) mesh_alloc_fail_after(1000000);
    ASSERT_EQ(mesh_add_triangles_on(faces.data(), stride, kFaces, -1, way == 0 ? nullptr : shared.data(), &list, box,
                                    nullptr, &ids, 2, &err, &ctx),
              1);
    mesh_alloc_fail_after(-1);
    const auto fresh = static_cast<std::size_t>(std::count(point_of.begin(), point_of.end(), -1));
    EXPECT_EQ(mesh_pool_live(POOL_VERTEX) - live, way == 0 ? std::size_t{3} * kFaces : fresh);
    const CarvedSlots cells(POOL_CELL), recs(POOL_RECORD), tris(POOL_TRIANGLE);
    std::string& w = ways[way];
    char buf[160];
    int32_t corner = 3 * kFaces;
    for (const TriCell* c = list; c; c = c->next) {
      const TopoTriangle* t = c->tri->topo;
      std::snprintf(buf, sizeof buf, "%zu %zu %zu %d |", cells.index(c), recs.index(c->tri), tris.index(t), t->id);
      w += buf;
      corner -= 3;
      for (int k = 0; k < 3; ++k) {
        const int q = point_of[static_cast<std::size_t>(corner + k)];
        if (way > 0) {
          if (q >= 0) {
            EXPECT_EQ(t->v[k], own[static_cast<std::size_t>(q)]);
          } else {
            EXPECT_EQ(t->v[k]->refs, 1);
          }
        }
        std::snprintf(buf, sizeof buf, " %a %a %a ", double(t->v[k]->x), double(t->v[k]->y), double(t->v[k]->z));
        w += buf;
      }
      for (float b : c->tri->box) w += std::to_string(b) + " ";
      for (float n : t->normal) w += std::to_string(n) + " ";
      w += "\n";
    }
    for (float b : box) w += std::to_string(b) + " ";
    w += std::to_string(ids) + " " + std::to_string(err);
    for (std::size_t i = 0; way > 0 && i < own.size(); ++i)
      EXPECT_EQ(own[i]->refs, 1 + std::count(shared.begin(), shared.end(), own[i]));
    trilist_free(&list, &ctx);
    for (MeshVertex* v : own) vertex_release(v);
    EXPECT_EQ(mesh_pool_live(POOL_VERTEX), live - kShared);
  }
  for (int way = 1; way < 4; ++way) EXPECT_EQ(ways[way], ways[0]) << way;
}

}  // namespace

}  // namespace mesh_triangles_test
