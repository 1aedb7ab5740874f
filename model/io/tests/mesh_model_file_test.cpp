#include "model/io/mesh_model_file.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/sealed_file.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "core/tree_edit.h"
#include "mesh/exchange.h"
#include "mesh/kept_walks.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tolerance.h"
#include "mesh/tree_walk.h"
#include "mesh/vecbox.h"

namespace model_io_mesh_model_file_test {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

int g_polls_left = -1;  // polls answered 1 before Stop; -1 never stops

int poll_answer() {
  if (g_polls_left < 0) return 1;
  if (g_polls_left == 0) return 0;
  --g_polls_left;
  return 1;
}

int32_t word_at(const Bytes& b, std::size_t at) {
  int32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}

void set_word(Bytes& b, std::size_t at, int32_t w) { std::memcpy(b.data() + at, &w, 4); }

// A closed tetrahedron shifted by dx, with shared vertices and neighbours, in
// a new context; the second triangle's corners coloured and in shell 2.
MeshContext* tetrahedron_context(float dx) {
  MeshContext* ctx = mesh_context_new();
  const float pts[4][3] = {{dx, 0, 0}, {dx + 1, 0, 0}, {dx, 1, 0}, {dx, 0, 1}};
  const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  MeshVertex* v[4];
  for (int i = 0; i < 4; ++i) vertex_new_at(&v[i], pts[i]);
  TriCell* list = nullptr;
  std::vector<TopoTriangle*> tris;
  for (int k = 0; k < 4; ++k) {
    TopoTriangle* t = nullptr;
    toptri_alloc(&t, nullptr);
    for (int i = 0; i < 3; ++i) t->v[i] = vertex_addref(v[faces[k][i]]);
    t->id = k + 1;
    toptri_compute_normal(t);
    int err = 0;
    trilist_push_topo(t, nullptr, &list, &err, ctx);
    tris.push_back(t);
  }
  toptri_set_rgb(tris[1], 2, 0x10203000u);
  tris[1]->shell = 2;
  link_edge_neighbours(tris);
  float box[6];
  trilist_box(list, box);
  int err = 0;
  EXPECT_EQ(mesh_tree_build(list, 4, box, &err, ctx), 1);
  trilist_free(&list, ctx);
  return ctx;
}

struct TriView {
  std::array<float, 9> corners;
  std::array<int32_t, 3> nb;  // neighbour ids, 0 for none
  std::array<uint32_t, 3> rgb;
  int32_t shell;
  bool operator==(const TriView&) const = default;
};

std::map<int32_t, TriView> view(MeshContext* ctx) {
  std::map<int32_t, TriView> out;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  for (TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    TriView v{};
    for (int i = 0; i < 3; ++i) {
      v.corners[3 * i] = t->v[i]->x;
      v.corners[3 * i + 1] = t->v[i]->y;
      v.corners[3 * i + 2] = t->v[i]->z;
      v.nb[i] = t->nb[i] ? t->nb[i]->id : 0;
      v.rgb[i] = toptri_rgb(t)[i];
    }
    v.shell = t->shell;
    out[t->id] = v;
  }
  trilist_free(&list, ctx);
  return out;
}

MeshContext* context_of(const int32_t* group) {
  return mesh_context_from_handle(get_record_word26_ptr(group));
}

void free_contexts(int32_t* tree) {
  if (!tree) return;
  if (rec_subtype(tree) == ICKTXT) {
    mesh_context_free(context_of(tree));
    set_record_word26_ptr(tree, 0);
  }
  rec_for_each_child(tree, [](int32_t* c) {
    free_contexts(c);
    return true;
  });
}

int32_t* add_group(int32_t subtype, const char* name) {
  std::vector<int32_t> group(400, 0);
  init_record(group.data(), NODE, subtype);
  set_record_name(group.data(), name);
  return lastinsert(model_buffer, model_buffer, group.data());
}

class MeshModelFile : public FileTest {
 protected:
  MeshModelFile()
      : FileTest("mesh_model_file_test", {276, 313, 315, 2089, 2771, 2772, 2773, 3301, 3434}) {}
  void SetUp() override {
    g_polls_left = -1;
    progress_stop_flag = 0;
    FileTest::SetUp();
    mesh_state_reset();
    model_block_init();
    mesh_model_file_set_kdf_iterations(1000);
  }
  void services(ShellServices& s) override { s.progress_poll = poll_answer; }
  void TearDown() override {
    free_contexts(model_buffer);
    free_contexts(work_buffer);
    for (int k = 0; k < POOL_KIND_COUNT; ++k)
      EXPECT_EQ(mesh_pool_live(static_cast<MeshPoolKind>(k)), 0u) << "pool " << k;
    mesh_model_file_reset();
    native_file_reset();
    FileTest::TearDown();
    mesh_kernel_state_reset();
    progress_stop_flag = 0;
  }

  // ROOT with a plain GROUP, triangle models A and B with contexts, and a
  // triangle model C without one.
  void make_model() {
    init_record(model_buffer, NODE, ROOT);
    set_root_name(model_buffer, "Parts");
    add_group(GROUP, "plain");
    set_record_word26_ptr(add_group(ICKTXT, "A"), mesh_context_handle(tetrahedron_context(0)));
    set_record_word26_ptr(add_group(ICKTXT, "B"), mesh_context_handle(tetrahedron_context(10)));
    add_group(ICKTXT, "C");
  }
  int32_t* group(int32_t* root, int n) { return get_nth_child(root, n); }

  // Byte offset of the first section of a plain file of the current model.
  std::size_t image_bytes() const { return static_cast<std::size_t>(rec_totlen(model_buffer)) * 4; }
};

class MeshModelFileBoth : public MeshModelFile, public ::testing::WithParamInterface<bool> {};

TEST_P(MeshModelFileBoth, TwoTriangleModelsSaveAndLoadWhole) {
  const bool protect = GetParam();
  if (protect) native_file_password = "secret";
  make_model();
  const auto a = view(context_of(group(model_buffer, 2)));
  const auto b = view(context_of(group(model_buffer, 3)));
  const fs::path p = dir_ / "parts.mdl";
  ASSERT_EQ(save_model_with_meshes(model_buffer, p), 1);
  EXPECT_EQ(files(), std::vector<std::string>{"parts.mdl"});
  EXPECT_EQ(get_record_word28(group(model_buffer, 2)), 1);
  EXPECT_EQ(get_record_word28(group(model_buffer, 3)), 2);
  EXPECT_EQ(get_record_word28(group(model_buffer, 4)), 0);

  const Bytes bytes = file_bytes<unsigned char>(p);
  if (protect) {
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "RVE-GCM1");
  } else {
    const std::size_t img = image_bytes();
    EXPECT_EQ(word_at(bytes, img), MESH_SECTION_TAG);
    EXPECT_EQ(word_at(bytes, img + 12), 1);
    const std::size_t a_at = static_cast<std::size_t>(group(model_buffer, 2) - model_buffer);
    EXPECT_EQ(word_at(bytes, 4 * (a_at + 26)), 0) << "no live handle in the file";
  }

  ASSERT_EQ(load_model_with_meshes(p), 1);
  EXPECT_TRUE(g_boxes.empty());
  ASSERT_EQ(rec_totlen(work_buffer), rec_totlen(model_buffer));
  MeshContext* la = context_of(group(work_buffer, 2));
  MeshContext* lb = context_of(group(work_buffer, 3));
  ASSERT_NE(la, nullptr);
  ASSERT_NE(lb, nullptr);
  EXPECT_NE(la, context_of(group(model_buffer, 2)));
  EXPECT_EQ(context_of(group(work_buffer, 4)), nullptr);
  EXPECT_EQ(la->mesh_number, 0);
  EXPECT_EQ(la->tri_count, 4u);
  EXPECT_EQ(view(la), a);
  EXPECT_EQ(view(lb), b);
  EXPECT_NE(view(la), view(lb));
}

INSTANTIATE_TEST_SUITE_P(PlainAndProtected, MeshModelFileBoth, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "protected" : "plain"; });

// Set numbers by triangle id.
std::map<int32_t, int32_t> set_numbers(MeshContext* ctx) {
  std::map<int32_t, int32_t> out;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  for (TriCell* c = list; c; c = c->next) out[c->tri->topo->id] = toptri_set_id(c->tri->topo);
  trilist_free(&list, ctx);
  return out;
}

// The triangle-set numbers (the faces the triangles belong to) come back, so
// that an object's triangles are found by its word 34 after an undo.
TEST_F(MeshModelFile, TriangleSetNumbersComeBack) {
  make_model();
  MeshContext* a = context_of(group(model_buffer, 2));
  TriCell* list = nullptr;
  ++a->visit_stamp;
  tree_collect_all(a->tree, &list, nullptr, a);
  for (TriCell* c = list; c; c = c->next) toptri_set_set_id(c->tri->topo, c->tri->topo->id <= 2 ? 5 : 9);
  trilist_free(&list, a);
  const auto before = set_numbers(a);
  const fs::path p = dir_ / "faces.mdl";
  ASSERT_EQ(save_model_with_meshes(model_buffer, p), 1);
  ASSERT_EQ(load_model_with_meshes(p), 1);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(set_numbers(context_of(group(work_buffer, 2))), before);
  // B had none: all 0, and its section has no set numbers after it.
  for (const auto& [id, set] : set_numbers(context_of(group(work_buffer, 3)))) EXPECT_EQ(set, 0) << id;
  const Bytes bytes = file_bytes<unsigned char>(p);
  int set_sections = 0;
  for (std::size_t at = image_bytes(); at + SECTION_HEADER_BYTES <= bytes.size();) {
    const int32_t tag = word_at(bytes, at), length = word_at(bytes, at + 4);
    if (tag == MESH_SECTION_TAG) {
      // Mesh header, vertex block, triangle block.
      const int32_t v = word_at(bytes, at + SECTION_HEADER_BYTES + 12);
      const std::size_t tri_at = at + 2 * SECTION_HEADER_BYTES + 12 * static_cast<std::size_t>(v);
      at = tri_at + SECTION_HEADER_BYTES + 80 * static_cast<std::size_t>(word_at(bytes, tri_at + 12));
      continue;
    }
    EXPECT_EQ(word_at(bytes, at + 8), SECTION_KIND_SKIPPED);
    EXPECT_EQ(word_at(bytes, at + 12), 1);  // after A's section
    EXPECT_EQ(length, static_cast<int32_t>(SECTION_HEADER_BYTES + 4 * 4));
    ++set_sections;
    at += static_cast<std::size_t>(length);
  }
  EXPECT_EQ(set_sections, 1);
}

TEST_F(MeshModelFile, ProtectedFileNeedsItsPassword) {
  native_file_password = "secret";
  make_model();
  const fs::path p = dir_ / "parts.rve";
  ASSERT_EQ(save_model_with_meshes(model_buffer, p), 1);
  native_file_password = "wrong";
  EXPECT_EQ(load_model_with_meshes(p), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M3434"});
  Bytes b = file_bytes<unsigned char>(p);
  b[b.size() / 2] ^= 1;
  put_bytes(p, b);
  native_file_password = "secret";
  EXPECT_EQ(load_model_with_meshes(p), 0);
}

// A protected file is the plain file sealed (core/sealed_file.h) whole.
TEST_F(MeshModelFile, ProtectedFileSealsThePlainFile) {
  make_model();
  const fs::path plain = dir_ / "parts.mdl", sealed = dir_ / "parts.rve";
  ASSERT_EQ(save_model_with_meshes(model_buffer, plain), 1);
  native_file_password = "secret";
  ASSERT_EQ(save_model_with_meshes(model_buffer, sealed), 1);

  std::uint64_t size = 0, body = 0;
  const UniqueFd fd = open_regular_file(sealed, &size);
  SealedHeader header;
  ASSERT_TRUE(read_sealed_header(fd.get(), size, header, &body));
  EXPECT_EQ(header.iterations(), 1000u);
  Bytes opened(static_cast<std::size_t>(body));
  ASSERT_EQ(unseal_file_body(fd.get(), header, body, "secret", opened.data()), UnsealResult::kOk);
  EXPECT_EQ(opened, file_bytes<unsigned char>(plain));
}

TEST_F(MeshModelFile, ModelWithoutTriangleModelsIsAPlainImage) {
  init_record(model_buffer, NODE, ROOT);
  add_group(GROUP, "plain");
  add_group(ICKTXT, "empty");
  const fs::path p = dir_ / "plain.mdl";
  ASSERT_EQ(save_model_with_meshes(model_buffer, p), 1);
  EXPECT_EQ(fs::file_size(p), image_bytes());
  EXPECT_EQ(load_model_with_meshes(p), 1);
  EXPECT_EQ(read_native_model_file(p), static_cast<std::size_t>(rec_totlen(model_buffer)));
}

TEST_F(MeshModelFile, EmptyRecordWritesNothing) {
  std::vector<int32_t> none(8, 0);
  const fs::path p = dir_ / "none.mdl";
  EXPECT_EQ(save_model_with_meshes(none.data(), p), 1);
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(MeshModelFile, OldVersionLoadsThroughThePlainReader) {
  init_record(model_buffer, NODE, ROOT);
  add_group(GROUP, "plain");
  set_root_file_version(model_buffer, 700);
  const fs::path p = dir_ / "old.mdl";
  ASSERT_GT(write_native_model_file(model_buffer, p, 0), 0u);
  EXPECT_EQ(load_model_with_meshes(p), 1);
  EXPECT_EQ(get_root_file_version(work_buffer), 700);
}

TEST_F(MeshModelFile, MeshNumberMismatchIsAlwaysReported) {
  make_model();
  const fs::path p = dir_ / "parts.mdl";
  ASSERT_EQ(save_model_with_meshes(model_buffer, p), 1);
  const std::size_t first = image_bytes();
  Bytes b = file_bytes<unsigned char>(p);
  const std::size_t second = first + static_cast<std::size_t>(word_at(b, first + 4));
  ASSERT_EQ(word_at(b, second + 12), 2);

  // A section numbered 7: no group has it.
  set_word(b, first + 12, 7);
  put_bytes(p, b);
  for (int round = 0; round < 2; ++round) {
    g_boxes.clear();
    ASSERT_EQ(load_model_with_meshes(p), 1);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Data mismatch in backup file, b."});
    EXPECT_EQ(context_of(group(work_buffer, 2)), nullptr);
    EXPECT_NE(context_of(group(work_buffer, 3)), nullptr);
    free_contexts(work_buffer);
  }

  // Both sections numbered 1: the second finds its group taken.
  set_word(b, first + 12, 1);
  set_word(b, second + 12, 1);
  put_bytes(p, b);
  g_boxes.clear();
  ASSERT_EQ(load_model_with_meshes(p), 1);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Data mismatch in backup file, a."});
  EXPECT_NE(context_of(group(work_buffer, 2)), nullptr);
  EXPECT_EQ(context_of(group(work_buffer, 3)), nullptr);
}

struct BadModelFile {
  const char* name;
  int section;        // 0: offsets from the first section; -1 from the file start
  std::size_t at;
  int32_t word;
  std::size_t cut;    // bytes cut off the end
};

void PrintTo(const BadModelFile& c, std::ostream* os) { *os << c.name; }

// In a section: vertex block at 100 (size 108, count 112), vertices at 200,
// four of them, triangle block at 248 (count 260), records from 348.
const BadModelFile kBadModelFiles[] = {
    {"huge_vertex_count", 0, 112, 0x7fffffff, 0},
    {"huge_triangle_count", 0, 260, 0x7fffffff, 0},
    {"vertex_number_out_of_range", 0, 348 + 4, 4, 0},
    {"vertex_record_size_4", 0, 108, 4, 0},
    {"cut_in_the_last_record", 0, 0, 0, 7},
    {"cut_in_a_section_header", 0, 0, 0, 2 * (300 + 4 * 12 + 4 * 80) - 50},
    {"image_longer_than_the_file", -1, 0, 0x7ffffff0, 0},
};

class MeshModelFileBad : public MeshModelFile,
                         public ::testing::WithParamInterface<BadModelFile> {};

TEST_P(MeshModelFileBad, IsRefusedAndLeavesNoContext) {
  const BadModelFile& c = GetParam();
  make_model();
  const fs::path p = dir_ / "bad.mdl";
  ASSERT_EQ(save_model_with_meshes(model_buffer, p), 1);
  Bytes b = file_bytes<unsigned char>(p);
  const std::size_t base = c.section < 0 ? 0 : image_bytes();
  if (c.word != 0) set_word(b, base + c.at, c.word);
  b.resize(b.size() - c.cut);
  put_bytes(p, b);
  const std::vector<int32_t> model(model_buffer, model_buffer + rec_totlen(model_buffer));
  EXPECT_EQ(load_model_with_meshes(p), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M3301"});
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), model);
  // Only the model's own two meshes are alive.
  EXPECT_EQ(mesh_pool_live(POOL_TRIANGLE), 8u);
  EXPECT_EQ(mesh_pool_live(POOL_VERTEX), 8u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeshModelFileBad, ::testing::ValuesIn(kBadModelFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshModelFile, ClipboardGroupSavesWithoutNeighbours) {
  make_model();
  int32_t* b = group(model_buffer, 3);
  set_record_word57_bit0(b, 1);
  const fs::path p = dir_ / "clip.mdl";
  ASSERT_EQ(save_model_with_meshes(b, p), 1);
  ASSERT_EQ(load_model_with_meshes(p), 1);
  ASSERT_EQ(rec_subtype(work_buffer), ICKTXT);
  MeshContext* ctx = context_of(work_buffer);
  ASSERT_NE(ctx, nullptr);
  const auto v = view(ctx);
  ASSERT_EQ(v.size(), 4u);
  for (const auto& [id, t] : v) EXPECT_EQ(t.nb, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST_F(MeshModelFile, StopLeavesTheOldFileWhole) {
  make_model();
  const fs::path p = dir_ / "parts.mdl";
  put_bytes(p, {'o', 'l', 'd'});
  for (int polls : {0, 2}) {  // stopped at the start, and in the first section
    g_polls_left = polls;
    EXPECT_EQ(save_model_with_meshes(model_buffer, p), 0);
  }
  EXPECT_EQ(file_bytes<unsigned char>(p), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(files(), std::vector<std::string>{"parts.mdl"});

  // The undo writer cannot be stopped.
  undo_write_mode = 1;
  EXPECT_EQ(save_model_with_meshes(model_buffer, p), 1);
  undo_write_mode = 0;
  undo_read_mode = 1;
  EXPECT_EQ(load_model_with_meshes(p), 1);
  undo_read_mode = 0;
  free_contexts(work_buffer);
  g_polls_left = 3;
  EXPECT_EQ(load_model_with_meshes(p), 0);  // a stop ends the load
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MeshModelFile, CountModelObjects) {
  make_model();
  int objects = -1, triangles = -1;
  EXPECT_EQ(count_model_objects(&objects, &triangles), 1);
  EXPECT_EQ(objects, 0);
  EXPECT_EQ(triangles, 8);
  EXPECT_EQ(count_model_objects(nullptr, &triangles), 0);
}

// A closed sphere of radius 50: rings bands of segments quads, two facets
// each (the caps' facets fold onto the poles).
std::vector<std::array<float, 9>> sphere_facets(int rings, int segments) {
  auto at = [&](int i, int j) {
    const double th = M_PI * i / rings, ph = 2 * M_PI * j / segments;
    return std::array<float, 3>{static_cast<float>(50 * std::sin(th) * std::cos(ph)),
                                static_cast<float>(50 * std::sin(th) * std::sin(ph)),
                                static_cast<float>(50 * std::cos(th))};
  };
  std::vector<std::array<float, 9>> out;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const auto a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      out.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
      out.push_back({a[0], a[1], a[2], c[0], c[1], c[2], d[0], d[1], d[2]});
    }
  return out;
}

// A model's sections with its triangles gathered on all cores, and an undo
// snapshot's through the write-behind blocks filled on all cores (big ones,
// and small ones used again), are the bytes of the walk in place written at
// once: a sphere of 40000 facets and a shared model, one thread and eight.
TEST_F(MeshModelFile, SectionsOnAllCoresAreTheWalksInPlace) {
  init_record(model_buffer, NODE, ROOT);
  set_root_name(model_buffer, "Ball");
  set_record_word26_ptr(add_group(ICKTXT, "ball"),
                        mesh_context_handle(linked_facets_context(sphere_facets(100, 200), false)));
  const fs::path data = test_data_dir();
  if (!data.empty()) {
    MeshContext* ctx = load_stl_context(data / "openscad/example010.stl", false);
    ASSERT_NE(ctx, nullptr);
    set_record_word26_ptr(add_group(ICKTXT, "part"), mesh_context_handle(ctx));
  }
  const std::size_t cells = tree_walk_parallel_cells();
  const int behind_from = undo_write_behind_from;
  auto save = [&](const char* name, bool undo) {
    const fs::path p = dir_ / name;
    if (undo) {
      undo_write_mode = 1;
      std::shared_future<bool> written;
      EXPECT_EQ(save_model_with_meshes_behind(model_buffer, p, &written), 1) << name;
      undo_write_mode = 0;
      if (written.valid()) {
        EXPECT_TRUE(written.get()) << name;
      }
    } else {
      EXPECT_EQ(save_model_with_meshes(model_buffer, p), 1) << name;
    }
    return file_bytes<unsigned char>(p);
  };
  tree_walk_parallel_cells() = SIZE_MAX;
  undo_write_behind_from = INT_MAX;
  const Bytes in_place = save("in_place.mdl", false);
  const Bytes at_once = save("at_once.mdl", true);
  EXPECT_GT(in_place.size(), std::size_t{3} << 20);
  undo_write_behind_from = 0;
  const std::size_t block = undo_write_behind_block_bytes;
  for (int threads : {1, 8}) {
    ThreadCap cap(threads);
    tree_walk_parallel_cells() = 0;
    EXPECT_EQ(save("runs.mdl", false), in_place) << threads << " threads";
    // Blocks of 64 KiB: many, most of them taken again once written.
    for (std::size_t bytes : {block, std::size_t{64} << 10}) {
      undo_write_behind_block_bytes = bytes;
      EXPECT_EQ(save("behind.mdl", true), at_once) << threads << " threads, blocks of " << bytes;
    }
    undo_write_behind_block_bytes = block;
  }
  tree_walk_parallel_cells() = cells;
  undo_write_behind_from = behind_from;
}

// What a run's collection of a tree leaves: its list's cells and records in
// order, the records it lists, each record's stamp and references then (the
// stamps counted from a given one) and the context's stamp after it.
struct TreeCollection {
  std::vector<TriCell*> cells;
  std::vector<TriRecord*> list, taken;
  std::vector<uint32_t> stamps;
  std::vector<int32_t> refs;
  uint32_t stamp = 0;
  bool operator==(const TreeCollection&) const = default;
};

TreeCollection collect_tree(MeshContext* ctx, uint32_t from, bool kept) {
  std::vector<TriRecord*> walked;
  EXPECT_EQ(tree_walk_take(ctx, &walked), kept);
  ++ctx->visit_stamp;
  TreeCollection out;
  TriCell* list = nullptr;
  int count = 0;
  if (kept) {
    EXPECT_TRUE(tree_collect_all_from_walk(std::move(walked), &list, &count, ctx, &out.taken));
  } else {
    EXPECT_EQ(tree_collect_all_listed(ctx->tree, &list, &count, ctx, &out.taken), 1);
  }
  for (TriCell* c = list; c; c = c->next) {
    out.cells.push_back(c);
    out.list.push_back(c->tri);
    out.stamps.push_back(c->tri->stamp - from);
    out.refs.push_back(c->tri->refs);
  }
  EXPECT_EQ(static_cast<std::size_t>(count), out.cells.size());
  out.stamp = ctx->visit_stamp - from;
  trilist_free(&list, ctx);
  return out;
}

// A snapshot that keeps its walks of the trees, and the collections built
// from them, give the bytes, lists, cells, references and stamps of a
// snapshot and collections that each walk the trees: a sphere of 40000
// facets, hostile shapes (records in many leaves) and shared models, small
// trees walked in place and big ones on all cores, one thread and eight. A
// read-only walk between keeps the walk; a tree walked or changed after it
// is collected by its own walk.
TEST_F(MeshModelFile, KeptSnapshotWalksCollectAsTheirOwnWalks) {
  init_record(model_buffer, NODE, ROOT);
  set_root_name(model_buffer, "Walks");
  std::vector<MeshContext*> ctxs;
  const auto add = [&](const char* name, MeshContext* ctx) {
    ASSERT_NE(ctx, nullptr) << name;
    set_record_word26_ptr(add_group(ICKTXT, name), mesh_context_handle(ctx));
    ctxs.push_back(ctx);
  };
  add("ball", linked_facets_context(sphere_facets(100, 200), false));
  for (const char* kind : {"soup", "flipped", "strip"})
    add(kind, linked_facets_context(hostile_facets(kind, 6000), false));
  const fs::path data = test_data_dir();
  if (!data.empty()) {
    add("example010", load_stl_context(data / "openscad/example010.stl", false));
    add("CSG", load_stl_context(data / "openscad/CSG.stl", false));
  }
  const std::size_t cells = tree_walk_parallel_cells();
  // A snapshot, a read-only walk of every tree, then each tree collected.
  const auto run = [&](const char* name, bool keep) {
    const std::unique_ptr<KeepTreeWalks> walks = keep ? std::make_unique<KeepTreeWalks>() : nullptr;
    std::vector<uint32_t> from;
    for (MeshContext* c : ctxs) from.push_back(c->visit_stamp);
    undo_write_mode = 1;
    EXPECT_EQ(save_model_with_meshes(model_buffer, dir_ / name), 1) << name;
    undo_write_mode = 0;
    std::vector<TreeCollection> got;
    for (std::size_t i = 0; i < ctxs.size(); ++i) {
      {
        const TreeReadOnlyWalk reads(ctxs[i]);
        tree_reduce_triangles(
            ctxs[i], 0, [](int& n, TopoTriangle*) { ++n; }, [](int a, int b) { return a + b; });
      }
      got.push_back(collect_tree(ctxs[i], from[i], keep));
    }
    return std::make_pair(file_bytes<unsigned char>(dir_ / name), got);
  };
  for (int threads : {1, 8}) {
    ThreadCap cap(threads);
    for (std::size_t parallel : {cells, std::size_t{0}}) {
      tree_walk_parallel_cells() = parallel;
      const auto walked = run("walked.mdl", false);
      const auto kept = run("kept.mdl", true);
      EXPECT_EQ(kept.first, walked.first) << threads << " threads";
      ASSERT_EQ(kept.second.size(), walked.second.size());
      for (std::size_t i = 0; i < kept.second.size(); ++i) {
        EXPECT_FALSE(walked.second[i].list.empty());
        EXPECT_TRUE(kept.second[i] == walked.second[i]) << "tree " << i << ", " << threads << " threads";
      }
    }
  }
  tree_walk_parallel_cells() = cells;
  // Walked, or changed, after the snapshot: no kept walk.
  {
    const KeepTreeWalks walks;
    undo_write_mode = 1;
    EXPECT_EQ(save_model_with_meshes(model_buffer, dir_ / "stale.mdl"), 1);
    undo_write_mode = 0;
    ++ctxs[0]->visit_stamp;
    collect_tree(ctxs[0], 0, false);
    ++ctxs[1]->tri_count;
    collect_tree(ctxs[1], 0, false);
    --ctxs[1]->tri_count;
  }
  // No scope: nothing kept.
  undo_write_mode = 1;
  EXPECT_EQ(save_model_with_meshes(model_buffer, dir_ / "plain.mdl"), 1);
  undo_write_mode = 0;
  collect_tree(ctxs[2], 0, false);
}

// With RV_FUZZ_SEEDS set to a folder, small files for the fuzz target are
// written there.
TEST_F(MeshModelFile, SeedFilesForTheFuzzTarget) {
  const char* out = std::getenv("RV_FUZZ_SEEDS");
  if (!out) GTEST_SKIP();
  make_model();
  ASSERT_EQ(save_model_with_meshes(model_buffer, fs::path(out) / "two_meshes.mdl"), 1);
  native_file_password = "fuzz";
  ASSERT_EQ(save_model_with_meshes(model_buffer, fs::path(out) / "two_meshes.rve"), 1);
  native_file_password.reset();
  ASSERT_EQ(save_model_with_meshes(group(model_buffer, 2), fs::path(out) / "one_group.mdl"), 1);
  TriCell* list = nullptr;
  MeshContext* ctx = context_of(group(model_buffer, 3));
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, nullptr, ctx);
  ASSERT_EQ(tri_exchange_write(list, fs::path(out) / "tetra.tmp", 0, 0), 1);
  trilist_free(&list, ctx);
}

}  // namespace

}  // namespace model_io_mesh_model_file_test
