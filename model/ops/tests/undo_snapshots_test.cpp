#include "model/io/undo_snapshots.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/tree_edit.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/pool.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/io/input_merge.h"
#include "model/io/mesh_model_file.h"
#include "model/model_buffer.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/temp_files.h"
#include "model/view_state.h"
#include "model/ops/tests/model_file_fixture.h"

namespace model_ops_undo_snapshots_test {

namespace fs = std::filesystem;

namespace {

MeshContext* context_of(const int32_t* g) {
  return mesh_context_from_handle(get_record_word26_ptr(g));
}

std::vector<int32_t*> groups_of_model() {
  std::vector<int32_t*> out;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    out.push_back(g);
    return true;
  });
  return out;
}

int32_t* mesh_group() {
  for (int32_t* g : groups_of_model())
    if (rec_subtype(g) == ICKTXT) return g;
  return nullptr;
}

// A GROUP named name holding one INTERSET3 object with an open 3D polyline
// of n points.
std::vector<int32_t> polyline_group(const char* name, std::size_t n) {
  std::vector<int32_t> line(128 + 3 * n, 0);
  init_record(line.data(), POLYL3, PDATA);
  line.resize(static_cast<std::size_t>(rec_headlen(line.data())) + 3 * n);
  int32_t* d = line.data() + rec_headlen(line.data());
  for (std::size_t i = 0; i < 3 * n; ++i) d[i] = std::bit_cast<int32_t>(static_cast<float>(i % 977));
  line[W_DATALEN] = static_cast<int32_t>(3 * n);

  std::vector<int32_t> set(128 + line.size(), 0);
  init_record(set.data(), NODE, INTERSET3);
  set.resize(static_cast<std::size_t>(rec_headlen(set.data())));
  set.insert(set.end(), line.begin(), line.end());
  set[W_DATALEN] = static_cast<int32_t>(line.size());

  std::vector<int32_t> g(128, 0);
  init_record(g.data(), NODE, GROUP);
  g.resize(static_cast<std::size_t>(rec_headlen(g.data())));
  set_record_name(g.data(), name);
  g.insert(g.end(), set.begin(), set.end());
  g[W_DATALEN] = static_cast<int32_t>(set.size());
  return g;
}

int32_t* append_group(const std::vector<int32_t>& g) {
  model_buffer_resize(nullptr, 2 * (static_cast<std::size_t>(rec_totlen(model_buffer)) + g.size()));
  return lastinsert(nullptr, model_buffer, g.data());
}

float g_eye[3] = {};
bool get_eye(float e[3]) {
  for (int i = 0; i < 3; ++i) e[i] = g_eye[i];
  return true;
}
void set_eye(const float e[3]) {
  for (int i = 0; i < 3; ++i) g_eye[i] = e[i];
}

class UndoSnapshots : public ModelFileTest {
 protected:
  UndoSnapshots() : ModelFileTest("undo_snapshots_test", {276, 313, 315, 2089, 3301}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    temp_ = get_temp_dir();
  }
  void TearDown() override {
    model_release_meshes();
    model_state_reset();
    camera_eye_setter_install(nullptr);
    file_output_reset();
    core_memory_reset();
    ModelFileTest::TearDown();
  }

  // File > Open of a shared model (replacing the model).
  int32_t* open_shared(const char* name) {
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data) return nullptr;
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    if (!processfile(fs::path(data) / name, &result, &short_name, &base_name, &records))
      return nullptr;
    return merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records);
  }

  std::vector<std::string> undo_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(temp_))
      if (e.path().filename().string().rfind("RVundo", 0) == 0)
        out.push_back(e.path().filename().string());
    return out;
  }

  fs::path temp_;
};

}  // namespace

// A snapshot of a model with a mesh comes back with a new mesh of the same
// triangles, can be restored twice, and its file goes with the record.
TEST_F(UndoSnapshots, TakeRestoreTwiceAndFree) {
  if (!open_shared("openscad/LetterBlock.stl")) GTEST_SKIP() << "RV_TEST_DATA not set";
  int32_t* g = mesh_group();
  ASSERT_NE(g, nullptr);
  const std::size_t groups = groups_of_model().size();
  const uint32_t triangles = context_of(g)->tri_count;
  const std::string name = get_record_name(g);

  UndoSlot slot;
  ASSERT_EQ(undo_snapshot_callback(0, slot), 16);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->size, 16);
  EXPECT_EQ(slot->kind, 0);
  EXPECT_EQ(slot->file_name.parent_path(), temp_);
  EXPECT_EQ(slot->file_name.filename().string().rfind("RVundo" + std::to_string(::getpid()) + "_", 0),
            0u);
  struct stat st {};
  ASSERT_EQ(::lstat(slot->file_name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(undo_files().size(), 1u);

  // The operation: the group goes.
  ModelNode* head = model_node_for_entity(model_buffer);
  model_node_link(head, nullptr);
  ModelNode* node = model_node_for_entity(g);
  model_node_link(node, head);
  ASSERT_EQ(model_list_delete(node), 1);
  EXPECT_EQ(mesh_group(), nullptr);

  for (int op : {1, 2}) {
    const int32_t old_handle = mesh_group() ? get_record_word26_ptr(mesh_group()) : 0;
    ASSERT_EQ(undo_snapshot_callback(op, slot), 1) << op;
    ASSERT_EQ(groups_of_model().size(), groups);
    int32_t* back = mesh_group();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(get_record_name(back)), name);
    ASSERT_NE(context_of(back), nullptr);
    EXPECT_EQ(context_of(back)->tri_count, triangles);
    EXPECT_NE(get_record_word26_ptr(back), old_handle);
    if (old_handle) {
      EXPECT_EQ(mesh_context_from_handle(old_handle), nullptr);  // released
    }
    EXPECT_EQ(rec_datalen(work_buffer), 0);  // the contexts have one owner
    EXPECT_EQ(undo_files().size(), 1u);
  }
  EXPECT_EQ(undo_error_code, 0);

  const fs::path file = slot->file_name;
  EXPECT_EQ(undo_snapshot_callback(3, slot), 1);
  EXPECT_FALSE(slot);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(undo_snapshot_callback(7, slot), 1);  // other ops do nothing
}

// A snapshot written behind is the file written at once, byte for byte,
// restores the same mesh, and freeing it waits for the write and removes the
// file; the memory it was encoded into goes.
TEST_F(UndoSnapshots, WrittenBehindGivesTheSameFileAndRestores) {
  if (!open_shared("openscad/LetterBlock.stl")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(mesh_group(), nullptr);
  const uint32_t triangles = context_of(mesh_group())->tri_count;
  struct Behind {
    ~Behind() { undo_write_behind_from = 100000; }
  } behind_reset;
  UndoSlot at_once, behind;
  undo_write_behind_from = std::numeric_limits<int>::max();
  ASSERT_EQ(undo_snapshot_take(at_once), 16);
  EXPECT_FALSE(at_once->written.valid());
  undo_write_behind_from = 1;
  ASSERT_EQ(undo_snapshot_take(behind), 16);
  ASSERT_TRUE(behind->written.valid());
  EXPECT_TRUE(behind->written.get());
  const auto bytes = file_bytes<unsigned char>(behind->file_name);
  EXPECT_GT(bytes.size(), 50u * triangles);
  EXPECT_EQ(bytes, file_bytes<unsigned char>(at_once->file_name));

  ASSERT_EQ(undo_snapshot_restore(behind), 1);
  ASSERT_NE(mesh_group(), nullptr);
  EXPECT_EQ(context_of(mesh_group())->tri_count, triangles);
  EXPECT_EQ(undo_error_code, 0);
  // Freed before its write ends: the write is waited for, the file goes.
  UndoSlot again;
  ASSERT_EQ(undo_snapshot_take(again), 16);
  const fs::path file = again->file_name;
  EXPECT_EQ(undo_record_free(again), 1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(undo_record_free(behind), 1);
  EXPECT_EQ(undo_record_free(at_once), 1);
  EXPECT_TRUE(undo_files().empty());
}

// A binary STL of a height field of n x n squares, two triangles each.
void write_grid_stl(const fs::path& path, int n) {
  std::vector<unsigned char> d(84 + 50 * std::size_t(2 * n * n), 0);
  const auto count = static_cast<uint32_t>(2 * n * n);
  std::memcpy(d.data() + 80, &count, 4);
  unsigned char* p = d.data() + 84;
  auto corner = [&](int i, int j, unsigned char* at) {
    const float c[3] = {static_cast<float>(i), static_cast<float>(j),
                        static_cast<float>((i * 7 + j * 13) % 5) * 0.25f};
    std::memcpy(at, c, 12);
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int tri[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}},
                                {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
      for (const auto& t : tri) {
        for (int k = 0; k < 3; ++k) corner(t[k][0], t[k][1], p + 12 + 12 * k);
        p += 50;
      }
    }
  put_bytes(path, d.data(), d.size());
}

// A model of more triangles than one block of the memory a snapshot is
// written behind through holds: the file written behind (its chunks cut to
// the blocks' room) is the file written at once, byte for byte, at one
// thread and eight, before and after a restore. Freed, the file goes at once
// and its last descriptor is closed behind.
TEST_F(UndoSnapshots, BigModelWrittenBehindIsTheFileWrittenAtOnce) {
  const fs::path stl = dir_ / "grid.stl";
  write_grid_stl(stl, 330);  // 217,800 triangles, 17 MB of triangle records
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  ASSERT_TRUE(processfile(stl, &result, &short_name, &base_name, &records));
  ASSERT_NE(merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records),
            nullptr);
  ASSERT_NE(mesh_group(), nullptr);
  struct Behind {
    ~Behind() { undo_write_behind_from = 100000; }
  } behind_reset;
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(threads));
    for (int restored = 0; restored < 2; ++restored) {
      SCOPED_TRACE(testing::Message() << threads << " threads, restored " << restored);
      UndoSlot at_once, behind;
      undo_write_behind_from = std::numeric_limits<int>::max();
      ASSERT_EQ(undo_snapshot_take(at_once), 16);
      EXPECT_FALSE(at_once->written.valid());
      const auto expected = file_bytes<unsigned char>(at_once->file_name);
      ASSERT_GT(expected.size(), std::size_t{17} << 20);
      undo_write_behind_from = 1;
      ASSERT_EQ(undo_snapshot_take(behind), 16);
      ASSERT_TRUE(behind->written.valid());
      EXPECT_TRUE(behind->written.get());
      EXPECT_TRUE(file_bytes<unsigned char>(behind->file_name) == expected);
      if (!restored) {
        ASSERT_EQ(undo_snapshot_restore(behind), 1);
      }
      const fs::path file = behind->file_name;
      EXPECT_EQ(undo_record_free(behind), 1);
      EXPECT_FALSE(fs::exists(file));
      EXPECT_EQ(undo_record_free(at_once), 1);
    }
  }
  EXPECT_TRUE(undo_files().empty());
  // Every close handed over has ended: no descriptor of a removed file is left.
  undo_snapshots_reset();
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string to = fs::read_symlink(e.path(), ec).string();
    EXPECT_EQ(to.find("RVundo"), std::string::npos) << to;
  }
}

// Snapshots are distinct files even when an earlier run of the same process
// id left files of the same names behind.
TEST_F(UndoSnapshots, NamesAreNewFilesNeverExistingOnes) {
  const std::string stem = "RVundo" + std::to_string(::getpid()) + "_";
  put_bytes(temp_ / (stem + "1"), "old", 3);
  fs::create_symlink(dir_ / "elsewhere", temp_ / (stem + "2"));
  fs::path a, b;
  ASSERT_EQ(undo_temp_name(a), 1);
  ASSERT_EQ(undo_temp_name(b), 1);
  EXPECT_EQ(a.filename(), stem + "3");
  EXPECT_EQ(b.filename(), stem + "4");
  EXPECT_EQ(file_bytes(temp_ / (stem + "1")).size(), 3u);
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
}

// The model stored in a snapshot is larger than the buffer of the model it
// is restored into: the buffer grows and the nodes stay on their entities.
TEST_F(UndoSnapshots, LargerSnapshotThanBufferRestoresWithNodesOnTheirEntities) {
  if (!open_shared("openscad/LetterBlock.stl")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_NE(append_group(polyline_group("small", 10)), nullptr);
  ASSERT_NE(append_group(polyline_group("big", 400000)), nullptr);  // 1.2M words
  const auto snapshot_words = static_cast<std::size_t>(rec_totlen(model_buffer));
  ASSERT_GT(snapshot_words, kModelBufferMinWords);
  ASSERT_NE(mesh_group(), nullptr);
  const uint32_t triangles = context_of(mesh_group())->tri_count;
  UndoSlot slot;
  ASSERT_EQ(undo_snapshot_take(slot), 16);

  // A new model store of the smallest buffer holding the first two groups.
  model_release_meshes();
  core_memory_reset();
  model_init();
  model_block_init();
  ASSERT_EQ(model_buffer_capacity, kModelBufferMinWords);
  ASSERT_NE(open_shared("openscad/LetterBlock.stl"), nullptr);
  ASSERT_NE(append_group(polyline_group("small", 10)), nullptr);
  ASSERT_LT(model_buffer_capacity, snapshot_words);
  ModelNode* head = model_node_for_entity(model_buffer);
  model_node_link(head, nullptr);
  ModelNode* after = head;
  std::vector<std::pair<ModelNode*, std::string>> nodes;
  for (int32_t* g : groups_of_model()) {
    ModelNode* n = model_node_for_entity(g);
    model_node_link(n, after);
    after = n;
    nodes.emplace_back(n, get_record_name(g));
    rec_for_each_child(g, [&](int32_t* o) {
      ModelNode* m = model_node_for_entity(o);
      model_node_link(m, after);
      after = m;
      nodes.emplace_back(m, std::to_string(rec_subtype(o)));
      return true;
    });
  }
  const int32_t* before = model_buffer;

  ASSERT_EQ(undo_snapshot_restore(slot), 1);
  EXPECT_NE(model_buffer, before);
  EXPECT_GE(model_buffer_capacity, snapshot_words);
  EXPECT_EQ(selection_model_base, model_buffer);
  ASSERT_EQ(static_cast<std::size_t>(rec_totlen(model_buffer)), snapshot_words);
  EXPECT_STREQ(get_record_name(groups_of_model().back()), "big");
  for (const auto& [n, what] : nodes) {
    const int32_t* e = model_node_entity(n);
    ASSERT_NE(e, nullptr) << what;
    const bool group = listdepth_of_subtype(rec_subtype(e)) == LEVEL_GROUP;
    EXPECT_EQ(group ? std::string(get_record_name(e)) : std::to_string(rec_subtype(e)), what);
  }
  ASSERT_NE(mesh_group(), nullptr);
  ASSERT_NE(context_of(mesh_group()), nullptr);
  EXPECT_EQ(context_of(mesh_group())->tri_count, triangles);
  undo_record_free(slot);
}

// The view goes into the snapshot's ROOT and comes back with it.
TEST_F(UndoSnapshots, ViewIsStoredAndSetBack) {
  file_output_hooks().camera_eye = get_eye;
  camera_eye_setter_install(set_eye);
  g_eye[0] = 1, g_eye[1] = 2, g_eye[2] = 3;
  const float window[4] = {-5, -6, 7, 8};
  for (int i = 0; i < 4; ++i) core_world_window[i] = window[i];
  ASSERT_NE(append_group(polyline_group("line", 5)), nullptr);
  UndoSlot slot;
  ASSERT_EQ(undo_snapshot_take(slot), 16);
  g_eye[0] = g_eye[1] = g_eye[2] = 0;
  for (float& w : core_world_window) w = 0;
  ASSERT_EQ(undo_snapshot_restore(slot), 1);
  EXPECT_EQ(g_eye[0], 1);
  EXPECT_EQ(g_eye[1], 2);
  EXPECT_EQ(g_eye[2], 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(core_world_window[i], window[i]);
  undo_record_free(slot);
}

// Display-list handles of the objects in a restored tree are cleared.
TEST_F(UndoSnapshots, RestoredObjectsHoldNoDisplayHandles) {
  int32_t* g = append_group(polyline_group("line", 5));
  ASSERT_NE(g, nullptr);
  int32_t* set = g + rec_headlen(g);
  std::vector<int32_t> empty(128, 0);
  init_record(empty.data(), NODE, POLYHD);
  ASSERT_NE(lastinsert(g, model_buffer, empty.data()), nullptr);
  g = groups_of_model()[0];
  set = g + rec_headlen(g);
  int32_t* phd = rec_end(set);
  set_record_header_slot(set, 0, 11);
  set_record_header_slot(phd, 0, 12);
  set_record_header_slot(phd, 1, 13);
  UndoSlot slot;
  ASSERT_EQ(undo_snapshot_take(slot), 16);
  ASSERT_EQ(undo_snapshot_restore(slot), 1);
  g = groups_of_model()[0];
  set = g + rec_headlen(g);
  phd = rec_end(set);
  EXPECT_EQ(get_record_header_slot(set, 0), 11);  // a curve set keeps its words
  EXPECT_EQ(get_record_header_slot(phd, 0), 0);
  EXPECT_EQ(get_record_header_slot(phd, 1), 0);
  undo_record_free(slot);
}

TEST_F(UndoSnapshots, FailuresSetTheErrorCodeAndChangeNothing) {
  ASSERT_NE(append_group(polyline_group("line", 5)), nullptr);
  const std::vector<int32_t> model(model_buffer, model_buffer + rec_totlen(model_buffer));
  UndoSlot slot;

  // The snapshot file is gone: nothing restored.
  ASSERT_EQ(undo_snapshot_take(slot), 16);
  fs::remove(slot->file_name);
  ASSERT_NE(append_group(polyline_group("second", 5)), nullptr);
  const std::vector<int32_t> changed(model_buffer, model_buffer + rec_totlen(model_buffer));
  EXPECT_EQ(undo_snapshot_restore(slot), 0);
  EXPECT_EQ(undo_error_code, UNDO_FILE_READ);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), changed);
  undo_record_free(slot);

  // A kind 1 record restores nothing.
  ASSERT_EQ(undo_record_new(1, "", slot), 16);
  slot->memory_block.assign(10, 7);
  EXPECT_EQ(undo_snapshot_restore(slot), 1);
  EXPECT_EQ(undo_record_free(slot), 1);
  EXPECT_FALSE(slot);

  // The folder cannot take the file: no record, no file left.
  undo_error_code = 0;
  fs::remove_all(temp_);
  EXPECT_EQ(undo_snapshot_take(slot), 0);
  EXPECT_EQ(undo_error_code, UNDO_FILE_OPEN);
  EXPECT_FALSE(slot);

  // No temporary folder at all.
  temp_files_reset();
  EXPECT_EQ(undo_snapshot_take(slot), 0);
  EXPECT_EQ(undo_error_code, UNDO_NO_DIR);
  EXPECT_TRUE(undo_temp_dir().empty());
  EXPECT_EQ(undo_latest_file_available(), 0);
}

// A snapshot damaged after it was written (a vertex number out of range in
// its last triangle, or its end cut off) restores nothing: the model keeps
// its mesh and nothing of the snapshot stays allocated.
TEST_F(UndoSnapshots, DamagedSnapshotLeavesTheModelAndItsMesh) {
  if (!open_shared("openscad/LetterBlock.stl")) GTEST_SKIP() << "RV_TEST_DATA not set";
  UndoSlot slot;
  ASSERT_EQ(undo_snapshot_take(slot), 16);
  const auto good = file_bytes<unsigned char>(slot->file_name);
  const int32_t handle = get_record_word26_ptr(mesh_group());
  const uint32_t triangles = context_of(mesh_group())->tri_count;
  std::vector<std::size_t> live;
  for (int k = 0; k < POOL_KIND_COUNT; ++k) live.push_back(mesh_pool_live(static_cast<MeshPoolKind>(k)));

  auto bad_corner = good;
  const std::size_t last = bad_corner.size() - EXCHANGE_TRIANGLE_BYTES;
  bad_corner[last + 4] = bad_corner[last + 5] = bad_corner[last + 6] = bad_corner[last + 7] = 0x7f;
  const std::vector<unsigned char> cut(good.begin(), good.end() - 40);
  for (const auto& bytes : {bad_corner, cut}) {
    put_bytes(slot->file_name, bytes);
    undo_error_code = 0;
    EXPECT_EQ(undo_snapshot_restore(slot), 0);
    EXPECT_EQ(undo_error_code, UNDO_FILE_READ);
    ASSERT_NE(mesh_group(), nullptr);
    EXPECT_EQ(get_record_word26_ptr(mesh_group()), handle);
    ASSERT_NE(context_of(mesh_group()), nullptr);
    EXPECT_EQ(context_of(mesh_group())->tri_count, triangles);
    for (int k = 0; k < POOL_KIND_COUNT; ++k)
      EXPECT_EQ(mesh_pool_live(static_cast<MeshPoolKind>(k)), live[static_cast<std::size_t>(k)]) << k;
  }
  put_bytes(slot->file_name, good);
  EXPECT_EQ(undo_snapshot_restore(slot), 1);
  EXPECT_EQ(context_of(mesh_group())->tri_count, triangles);
  undo_record_free(slot);
}

}  // namespace model_ops_undo_snapshots_test
