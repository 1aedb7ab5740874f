#include "model/io/clipboard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/mesh_state.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_clipboard_test {

namespace fs = std::filesystem;

namespace {

class ClipboardTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    const char* tmp = std::getenv("TMPDIR");
    base_ = fs::path(tmp && *tmp ? tmp : "/tmp") / ("clipboard_test_" + std::to_string(getpid()));
    fs::create_directories(base_);
    for (const char* name : kVars)
      if (const char* v = std::getenv(name)) saved_[name] = v;
    setenv("TMP", base_.c_str(), 1);
    temp_files_reset();
    ASSERT_EQ(temp_dir_init(), 1);
  }
  void TearDown() override {
    for (int32_t* tree : {model_buffer, work_buffer})
      if (tree) free_meshes(tree);
    temp_files_reset();
    for (const char* name : kVars) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ec;
    fs::remove_all(base_, ec);
    clipboard_mesh_ops_reset();
    ModelTreeTest::TearDown();
    mesh_kernel_state_reset();
  }
  static void free_meshes(int32_t* tree) {
    if (rec_subtype(tree) == ICKTXT) {
      mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(tree)));
      set_record_word26_ptr(tree, 0);
    }
    rec_for_each_child(tree, [](int32_t* c) {
      free_meshes(c);
      return true;
    });
  }
  // A fresh list of nodes for the ROOT, each group and each object.
  static void build_list() {
    model_list_free();
    ModelTreeTest::build_list();
  }
  static ModelNode* node_of(const int32_t* rec) { return model_node_find(rec); }
  static int32_t* group_n(int n) { return get_nth_child(model_buffer, n); }

  static constexpr const char* kVars[] = {"TMP", "TEMP", "TEMPDIR", "TMPDIR"};
  fs::path base_;
  std::map<std::string, std::string> saved_;
};

TEST_F(ClipboardTest, TwoObjectsOfOneGroupPastedOnTheRoot) {
  const Off g = add_group("Bracket");
  add_polyhd(g, 2, 0, "left");
  add_polyhd(g, 3, 5, "right");
  add_curve_set(g, 4);
  int32_t* gp = at(g);
  ASSERT_EQ(add_filename_record(&gp, model_buffer, "/parts/bracket.stl", nullptr), 1);
  build_list();
  selection_add(node_of(get_nth_child(at(g), 2)));
  selection_add(node_of(get_nth_child(at(g), 3)));

  ClipboardRecord clip;
  ASSERT_EQ(clipboard_copy(nullptr, &clip), 1);
  EXPECT_EQ(clip.level, LEVEL_OBJECT);
  ASSERT_FALSE(clip.file.empty());
  EXPECT_EQ(clip.file.parent_path(), get_temp_dir());
  EXPECT_EQ(clip.file.filename(), "RVcopypaste000.cvl");
  EXPECT_TRUE(fs::exists(clip.file));

  const int before = count_child_records(model_buffer);
  int error = 0, grown = -1;
  int32_t* r = clipboard_paste(nullptr, &clip, &error, &grown);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(count_child_records(model_buffer), before + 1);
  int32_t* copy = group_n(before + 1);
  EXPECT_STREQ(get_record_name(copy), "Copy 1 of Bracket");
  // The file name, then the two objects in selection order.
  ASSERT_EQ(count_child_records(copy), 3);
  EXPECT_EQ(entity_get_filename(copy), "/parts/bracket.stl");
  EXPECT_STREQ(get_record_name(get_nth_child(copy, 2)), "left");
  EXPECT_STREQ(get_record_name(get_nth_child(copy, 3)), "right");
  EXPECT_EQ(count_child_records(get_nth_child(copy, 3)), 3);
  EXPECT_EQ(r, copy);
  EXPECT_NE(get_record_word77(copy), 0);

  // The next copy's file replaces the old one.
  selection_clear();
  ASSERT_EQ(clipboard_copy(group_n(1), &clip), 1);
  EXPECT_EQ(clip.level, LEVEL_GROUP);
  int files = 0;
  for (const auto& e : fs::directory_iterator(get_temp_dir()))
    files += e.path().filename().string().rfind("RVcopypaste", 0) == 0 ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(ClipboardTest, LevelRulesOfPaste) {
  const Off g = add_group("g");
  const Off o = add_curve_set(g, 3);
  add_polyhd(g, 1, 5);
  build_list();

  ClipboardRecord group_clip;
  ASSERT_EQ(clipboard_copy(at(g), &group_clip), 1);
  ClipboardRecord root_clip;
  ASSERT_EQ(clipboard_copy(model_buffer, &root_clip), 1);
  EXPECT_EQ(root_clip.level, LEVEL_ROOT);

  struct Case {
    const char* what;
    ClipboardRecord* clip;
    Off target;
    int error;
  };
  const Off sub = off(get_nth_child(at(o), 1));
  for (const Case& k : {Case{"group on subobject", &group_clip, sub, kPasteLevel},
                        Case{"root on subobject", &root_clip, sub, kPasteRootToLeaf},
                        Case{"root on object", &root_clip, o, kPasteRootToLeaf}}) {
    SCOPED_TRACE(k.what);
    const std::vector<int32_t> before(model_buffer, rec_end(model_buffer));
    int error = 0;
    EXPECT_EQ(clipboard_paste(at(k.target), k.clip, &error, nullptr), nullptr);
    EXPECT_EQ(error, k.error);
    EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);
  }
  EXPECT_EQ(paste_error_string_id(kPasteLevel), 40423);
  EXPECT_EQ(paste_error_string_id(kPasteRootToLeaf), 40421);
  EXPECT_EQ(paste_error_string_id(99), 40425);
}

TEST_F(ClipboardTest, GroupPastedOnAnObjectGoesInAfterIt) {
  const Off a = add_group("a");
  add_polyhd(a, 1, 0, "a1");
  add_polyhd(a, 1, 2, "a2");
  const Off b = add_group("b");
  const Off b1 = add_polyhd(b, 1, 10, "b1");
  add_polyhd(b, 1, 12, "b2");
  build_list();
  ClipboardRecord clip;
  ASSERT_EQ(clipboard_copy(at(a), &clip), 1);
  int error = 0;
  int32_t* r = clipboard_paste(at(b1), &clip, &error, nullptr);
  ASSERT_NE(r, nullptr);
  int32_t* gb = group_n(2);
  std::vector<std::string> names;
  rec_for_each_child(gb, [&](int32_t* c) {
    if (rec_subtype(c) != FILE_NAME) names.push_back(get_record_name(c));
    return true;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"b1", "a1", "a2", "b2"}));
  EXPECT_STREQ(get_record_name(r), "a2");
}

TEST_F(ClipboardTest, GroupPastedOnAGroupFollowsIt) {
  const Off a = add_group("a");
  add_polyhd(a, 1);
  add_group("b");
  build_list();
  ClipboardRecord clip;
  ASSERT_EQ(clipboard_copy(at(a), &clip), 1);
  int error = 0;
  ASSERT_NE(clipboard_paste(at(a), &clip, &error, nullptr), nullptr);
  ASSERT_EQ(count_child_records(model_buffer), 3);
  EXPECT_STREQ(get_record_name(group_n(2)), "Copy 1 of a");
  EXPECT_STREQ(get_record_name(group_n(3)), "b");
}

TEST_F(ClipboardTest, SubobjectsPastedOnACurveObject) {
  const Off g = add_group("g");
  const Off c = add_curve_set(g, 3);
  add_points(c, POLYL3, 5);
  const Off d = add_curve_set(g, 2);
  build_list();
  ClipboardRecord clip;
  ASSERT_EQ(clipboard_copy(get_nth_child(at(c), 2), &clip), 1);
  EXPECT_EQ(clip.level, LEVEL_SUBOBJECT);
  int error = 0;
  int32_t* r = clipboard_paste(at(d), &clip, &error, nullptr);
  ASSERT_NE(r, nullptr);
  // The copied line becomes the first child of the target curve set.
  int32_t* target = get_nth_child(group_n(1), 2);
  ASSERT_EQ(count_child_records(target), 2);
  EXPECT_EQ(r, get_nth_child(target, 1));
  EXPECT_EQ(rec_datalen(r), 15);
}

TEST_F(ClipboardTest, FailedReadLeavesTheModel) {
  add_group("g");
  ClipboardRecord clip;
  clip.file = base_ / "missing.cvl";
  clip.level = 1;
  const std::vector<int32_t> before(model_buffer, rec_end(model_buffer));
  int error = 0;
  EXPECT_EQ(clipboard_paste(nullptr, &clip, &error, nullptr), nullptr);
  EXPECT_EQ(error, 0);  // the document says "Can not paste."
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);
}

TEST_F(ClipboardTest, DeletesSelectedObjectsOfDifferentGroups) {
  const Off a = add_group("a");
  add_polyhd(a, 1, 0, "a1");
  add_polyhd(a, 1, 2, "a2");
  const Off b = add_group("b");
  add_polyhd(b, 1, 10, "b1");
  add_curve_set(b, 2, "b2");
  const Off c = add_group("c");
  add_polyhd(c, 1, 20, "c1");
  build_list();
  // Selected out of address order.
  selection_add(node_of(get_nth_child(at(b), 2)));
  selection_add(node_of(get_nth_child(at(a), 1)));
  selection_add(node_of(get_nth_child(at(c), 1)));
  ASSERT_EQ(selection_delete(), 1);
  EXPECT_EQ(model_list_head, nullptr);
  ASSERT_EQ(count_child_records(model_buffer), 3);
  EXPECT_STREQ(get_record_name(get_nth_child(group_n(1), 1)), "a2");
  EXPECT_EQ(count_child_records(group_n(1)), 1);
  EXPECT_STREQ(get_record_name(get_nth_child(group_n(2), 1)), "b1");
  EXPECT_EQ(count_child_records(group_n(2)), 1);
  EXPECT_EQ(count_child_records(group_n(3)), 0);
}

TEST_F(ClipboardTest, CopyAllGathersDisplayedSurfaces) {
  const Off a = add_group("a");
  const Off p = add_polyhd(a, 2);
  set_record_display_state(at(p), 1);
  add_curve_set(a, 3);
  const Off hidden = add_polyhd(a, 1, 4);
  set_record_display_state(at(hidden), 0);
  int error = 0;
  ClipboardRecord clip;
  int32_t* g = copy_all(nullptr, &clip, 0, &error);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(get_record_name(g), "ALL");
  EXPECT_EQ(rec_subtype(g), COLLECTION);
  EXPECT_EQ(count_child_records(g), 1);

  g = copy_all(nullptr, nullptr, 0, &error);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g, group_n(2));
  EXPECT_FALSE(record_is_displayed(g));

  const Off e = add_group("curves only");
  add_curve_set(e, 2);
  error = 0;
  EXPECT_EQ(copy_all(at(e), nullptr, 0, &error), nullptr);
  EXPECT_EQ(error, kPasteKind);
}

TEST_F(ClipboardTest, CloneHasTwiceTheRoomAndItsOwnBuffer) {
  const Off a = add_group("a");
  add_polyhd(a, 2);
  ClipboardRecord clip;
  clip.document_words[2] = 7;
  ASSERT_EQ(clipboard_copy(at(a), &clip), 1);
  const std::size_t used = static_cast<std::size_t>(rec_totlen(clip.buffer.data()));
  std::unique_ptr<ClipboardRecord> clone;
  clipboard_record_clone(&clone, clip);
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->buffer.size(), 2 * used);
  EXPECT_NE(clone->buffer.data(), clip.buffer.data());
  EXPECT_EQ(clone->document_words[2], 7);
  EXPECT_EQ(clone->level, clip.level);
  EXPECT_EQ(clone->file, clip.file);
  clipboard_record_free_clone(&clone);
  EXPECT_FALSE(clone);
}

TEST_F(ClipboardTest, VisibleObjectsForOutput) {
  const Off a = add_group("a");
  const Off p = add_polyhd(a, 2, 0, "shown");
  entity_set_draw_flags(at(p), 0, DRAW_VISIBLE);
  const Off h = add_polyhd(a, 1, 4, "hidden");
  entity_set_draw_flags(at(h), 0, DRAW_SHADED);
  CollectedCopy copy;
  EXPECT_EQ(copy.first, -1);
  ASSERT_EQ(copy_visible_objects(nullptr, &copy), 1);
  int32_t* root = copy.buffer.data();
  ASSERT_EQ(count_child_records(root), 1);
  int32_t* g = get_nth_child(root, 1);
  EXPECT_STREQ(get_record_name(g), "Copy 1 of a");
  ASSERT_EQ(count_child_records(g), 1);
  EXPECT_STREQ(get_record_name(get_nth_child(g, 1)), "shown");

  entity_set_draw_flags(at(p), 0, DRAW_SHADED);
  CollectedCopy none;
  EXPECT_EQ(copy_visible_objects(nullptr, &none), 0);
  EXPECT_TRUE(none.buffer.empty());
}

TEST_F(ClipboardTest, PlacementMovesTheBottomCentreToThePoint) {
  const Off a = add_group("a");
  add_polyhd(a, 2, 10);  // x 10..12, y 0..1, z 0..1
  ClipboardRecord clip;
  ASSERT_EQ(clipboard_copy(get_nth_child(at(a), 1), &clip), 1);
  const float point[3] = {0, 0, 5};
  PastePlacement where;
  where.point = point;
  int error = 0;
  int32_t* r = clipboard_paste(nullptr, &clip, &error, nullptr, &where);
  ASSERT_NE(r, nullptr);
  int32_t* object = get_nth_child(r, 1);
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(object, box, 1));
  EXPECT_FLOAT_EQ((box[0] + box[3]) / 2, 0);
  EXPECT_FLOAT_EQ((box[1] + box[4]) / 2, 0);
  EXPECT_FLOAT_EQ(box[2], 5);
}

// A polyhedron pasted by a transform: its faces' corner order turns with a
// mirror, so that their normals are the source's mapped by the transform.
TEST_F(ClipboardTest, MirroredPolyhedronKeepsItsFacesOrientation) {
  // The source faces' normal by their corner order: (0, -1, 1).
  const double n[3] = {0, -1, 1};
  struct Case {
    const char* what;
    float m[12];
  } cases[] = {
      {"mirror in x", {-1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"mirror in z", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 3}},
      {"quarter turn about z", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Off a = add_group("a");
    add_polyhd(a, 2, 10);
    ClipboardRecord clip;
    ASSERT_EQ(clipboard_copy(get_nth_child(at(a), 1), &clip), 1);
    PastePlacement place;
    place.transform = c.m;
    int error = 0;
    ASSERT_NE(clipboard_paste(nullptr, &clip, &error, nullptr, &place), nullptr) << error;
    int32_t* pasted = get_nth_child(group_n(count_child_records(model_buffer)), 1);
    ASSERT_EQ(rec_subtype(pasted), POLYHD);
    const double want[3] = {c.m[0] * n[0] + c.m[1] * n[1] + c.m[2] * n[2],
                            c.m[4] * n[0] + c.m[5] * n[1] + c.m[6] * n[2],
                            c.m[8] * n[0] + c.m[9] * n[1] + c.m[10] * n[2]};
    int faces = 0;
    rec_for_each_child(pasted, [&](const int32_t* f) {
      const int32_t* d = f + rec_headlen(f);
      double p[9];
      for (int i = 0; i < 9; ++i) p[i] = word_float(d[i]);
      const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
      const double w[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
      const double got[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      EXPECT_GT(got[0] * want[0] + got[1] * want[1] + got[2] * want[2], 0) << faces;
      ++faces;
      return true;
    });
    EXPECT_EQ(faces, 2);
  }
}

// A grid surface pasted by a mirroring transform, or at a point with a
// downward direction, is turned over (rows and columns exchanged), so that
// its normal is the source's mapped by the move; a turn keeps its rows.
TEST_F(ClipboardTest, MirroredGridSurfaceKeepsItsNormal) {
  constexpr int kRows = 2, kPoints = 20;
  // Normal by the first row's direction crossed with the first column's.
  const auto normal = [](int32_t* s, double n[3]) {
    int32_t* r0 = get_nth_child(s, 1);
    int32_t* r1 = get_nth_child(s, 2);
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = word_float(rec_data(r0)[3 + k]) - word_float(rec_data(r0)[k]);
      v[k] = word_float(rec_data(r1)[k]) - word_float(rec_data(r0)[k]);
    }
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
  };
  const float down[3] = {0, 0, -1}, point[3] = {1, 2, 3};
  struct Case {
    const char* what;
    float m[12];  // the move; by point when `at` is set
    bool at;
    bool turned;
  } cases[] = {
      {"mirror in x", {-1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0}, false, true},
      {"mirror in z", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 3}, false, true},
      {"quarter turn about z", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, false, false},
      {"at a point, downward", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Off a = add_group("a");
    const Off s = add_child(a, NODE, BUILD, "patch");
    for (int r = 0; r < kRows; ++r) {
      std::vector<int32_t> row = header(BEZ_CTRL3, CONTROL);
      row.resize(static_cast<std::size_t>(rec_headlen(row.data())));
      for (int i = 0; i < kPoints; ++i)
        for (float v : {float(i), float(r), 0.1f * float(i * r)}) row.push_back(float_word(v));
      row[W_DATALEN] = 3 * kPoints;
      lastinsert(at(s), model_buffer, row.data());
    }
    double n[3];
    normal(at(s), n);
    ClipboardRecord clip;
    ASSERT_EQ(clipboard_copy(at(s), &clip), 1);
    PastePlacement place;
    if (c.at) {
      place.point = point;
      std::copy(down, down + 3, place.direction);
    } else {
      place.transform = c.m;
    }
    int error = 0;
    ASSERT_NE(clipboard_paste(nullptr, &clip, &error, nullptr, &place), nullptr) << error;
    int32_t* pasted = get_nth_child(group_n(count_child_records(model_buffer)), 1);
    ASSERT_EQ(rec_subtype(pasted), BUILD);
    EXPECT_EQ(count_child_records(pasted), c.turned ? kPoints : kRows);
    const double want[3] = {c.m[0] * n[0] + c.m[1] * n[1] + c.m[2] * n[2],
                            c.m[4] * n[0] + c.m[5] * n[1] + c.m[6] * n[2],
                            c.m[8] * n[0] + c.m[9] * n[1] + c.m[10] * n[2]};
    double got[3];
    normal(pasted, got);
    EXPECT_GT(got[0] * want[0] + got[1] * want[1] + got[2] * want[2], 0);
    rec_for_each_child(pasted, [&](const int32_t* row) {
      EXPECT_EQ(rec_datalen(row), 3 * (c.turned ? kRows : kPoints));
      return true;
    });
  }
}

// A real mesh: the pasted group holds a mesh of its own with the same
// triangles, and the copy keeps no handle of the model's.
TEST_F(ClipboardTest, MeshGroupOfARealFile) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  const fs::path stl = fs::path(data) / "openscad" / "LetterBlock.stl";
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  ASSERT_NE(processfile(stl, &result, &short_name, &base_name, &records), nullptr);
  int32_t* group = merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(rec_subtype(group), ICKTXT);
  const int triangles = icktxt_triangle_count(group);
  ASSERT_GT(triangles, 0);
  build_list();

  const auto source = [] {
    int32_t* found = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (rec_subtype(g) == ICKTXT) found = g;
      return !found;
    });
    return found;
  };
  for (int level : {LEVEL_GROUP, LEVEL_OBJECT}) {
    SCOPED_TRACE(level);
    group = source();
    int32_t* entity = level == LEVEL_GROUP ? group : get_nth_child(group, count_child_records(group));
    ASSERT_EQ(rec_subtype(entity), level == LEVEL_GROUP ? ICKTXT : ICSURF);
    ClipboardRecord clip;
    ASSERT_EQ(clipboard_copy(entity, &clip), 1);
    int error = 0;
    int32_t* r = clipboard_paste(nullptr, &clip, &error, nullptr);
    ASSERT_NE(r, nullptr);
    int32_t* copy = group_n(count_child_records(model_buffer));
    ASSERT_EQ(rec_subtype(copy), ICKTXT);
    EXPECT_NE(get_record_word26_ptr(copy), 0);
    EXPECT_NE(get_record_word26_ptr(copy), get_record_word26_ptr(source()));
    EXPECT_EQ(icktxt_triangle_count(copy), triangles);
    EXPECT_EQ(icktxt_triangle_count(source()), triangles);
    EXPECT_EQ(get_record_word26_ptr(get_nth_child(clip.buffer.data(), 1)), 0);
  }

  // Triangle objects pasted into another mesh group need the mesh
  // operations: without them nothing is pasted.
  clipboard_mesh_ops_reset();
  group = source();
  ClipboardRecord clip;
  ASSERT_EQ(clipboard_copy(get_nth_child(group, count_child_records(group)), &clip), 1);
  const std::vector<int32_t> before(model_buffer, rec_end(model_buffer));
  int error = 0;
  EXPECT_EQ(clipboard_paste(group, &clip, &error, nullptr), nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), before);

  static int relinked;
  relinked = 0;
  clipboard_mesh_ops().relink_mesh_objects = [](int32_t* target, int32_t* src,
                                                const std::vector<int32_t*>& objects) {
    relinked = static_cast<int>(objects.size());
    return rec_subtype(target) == ICKTXT && rec_subtype(src) == ICKTXT ? 1 : 0;
  };
  const int children = count_child_records(source());
  int32_t* r = clipboard_paste(source(), &clip, &error, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(relinked, 1);
  EXPECT_EQ(rec_subtype(r), ICSURF);
  EXPECT_EQ(count_child_records(source()), children + 1);
}


// Two LetterBlock models read as File > Open reads them.
class MeshPasteTest : public ClipboardTest {
 protected:
  void SetUp() override {
    ClipboardTest::SetUp();
    if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
    for (bool replace : {true, false})
      ASSERT_NE(read_data_file("openscad/LetterBlock.stl", replace), nullptr);
    ASSERT_NE(mesh_group(2), nullptr);
    build_list();
  }
  // The n-th ICKTXT group of the model, from 1.
  static int32_t* mesh_group(int n) {
    for (int32_t* g : rec_children(model_buffer))
      if (rec_subtype(g) == ICKTXT && --n == 0) return g;
    return nullptr;
  }
  static MeshContext* context(const int32_t* g) {
    return rec_subtype(g) == ICKTXT ? mesh_context_from_handle(get_record_word26_ptr(g)) : nullptr;
  }
  // The triangles of a mesh group's context, each once, counted by face
  // number; triangles of no ICSURF child of the group count under INT_MIN.
  static std::map<int32_t, int> faces(const int32_t* g) {
    std::map<int32_t, int> out;
    std::set<int32_t> numbers;
    rec_for_each_child(g, [&](const int32_t* c) {
      if (rec_subtype(c) == ICSURF) {
        EXPECT_TRUE(numbers.insert(get_record_word34(c)).second) << "face number twice";
        out[get_record_word34(c)] = 0;
      }
      return true;
    });
    MeshContext* ctx = context(g);
    if (!ctx || !ctx->tree) return out;
    int total = 0;
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      const int32_t n = toptri_set_id(r->topo);
      ++out[numbers.count(n) ? n : INT_MIN];
      ++total;
      return true;
    });
    EXPECT_EQ(static_cast<uint32_t>(total), ctx->tri_count);
    return out;
  }
  static int32_t* first_face(int32_t* g) {
    int32_t* found = nullptr;
    rec_for_each_child(g, [&](int32_t* c) {
      if (rec_subtype(c) == ICSURF) found = c;
      return !found;
    });
    return found;
  }
  // The children of a group but its FILE_NAME record.
  static int objects(const int32_t* g) {
    int n = 0;
    rec_for_each_child(g, [&](const int32_t* c) {
      n += rec_subtype(c) != FILE_NAME;
      return true;
    });
    return n;
  }
  static std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// A shell of one model pasted onto the other model's group, onto one of its
// objects and onto a plain group: each target holds its own faces and the
// pasted one, every triangle once in its mesh; the source and the clipboard
// stay as they were.
TEST_F(MeshPasteTest, ShellPastedIntoAnotherModelJoinsItsMesh) {
  ClipboardRecord clip;
  int32_t* shell = first_face(mesh_group(1));
  ASSERT_NE(shell, nullptr);
  const int shell_triangles = faces(mesh_group(1)).at(get_record_word34(shell));
  ASSERT_GT(shell_triangles, 0);
  ASSERT_EQ(clipboard_copy(shell, &clip), 1);
  ASSERT_EQ(clip.level, LEVEL_OBJECT);
  const std::map<int32_t, int> source = faces(mesh_group(1));
  const std::string file = file_text(clip.file);
  ASSERT_FALSE(file.empty());
  const Off plain = add_group("plain");
  add_child(plain, NODE, POLYHD, "empty");

  enum Target { kGroup, kObject, kPlainGroup };
  for (Target t : {kGroup, kObject, kPlainGroup}) {
    SCOPED_TRACE(t);
    const auto target_group = [t] {
      return t == kPlainGroup ? group_n(count_child_records(model_buffer)) : mesh_group(2);
    };
    int32_t* group = target_group();
    const std::map<int32_t, int> before = faces(group);
    const int children = objects(group);
    int32_t* target = t == kObject ? first_face(group) : group;
    const std::ptrdiff_t target_at = target - model_buffer;
    int error = 0;
    ASSERT_NE(clipboard_paste(target, &clip, &error, nullptr), nullptr) << error;
    group = target_group();
    EXPECT_EQ(rec_subtype(group), ICKTXT);
    EXPECT_EQ(objects(group), children + 1);
    if (t == kObject) {
      // Right after the target object.
      int32_t* pasted = rec_end(model_buffer + target_at);
      ASSERT_EQ(rec_subtype(pasted), ICSURF);
      EXPECT_EQ(faces(group).count(get_record_word34(pasted)), 1u);
      EXPECT_EQ(before.count(get_record_word34(pasted)), 0u);
    }
    std::map<int32_t, int> after = faces(group);
    EXPECT_EQ(after.count(INT_MIN), 0u);
    for (const auto& [face, n] : before) {
      EXPECT_EQ(after[face], n) << face;
      after.erase(face);
    }
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.begin()->second, shell_triangles);
    EXPECT_EQ(faces(mesh_group(1)), source);
    EXPECT_EQ(file_text(clip.file), file);
    EXPECT_EQ(context(get_nth_child(clip.buffer.data(), 1)), nullptr);
  }
}

// Pastes whose meshes cannot be joined change nothing: face numbers that
// would pass the largest int, into the group and next to its object.
TEST_F(MeshPasteTest, FailedJoinLeavesTheModel) {
  ClipboardRecord clip;
  ASSERT_EQ(clipboard_copy(first_face(mesh_group(1)), &clip), 1);
  int32_t* face = first_face(mesh_group(2));
  set_record_word34(face, INT_MAX);
  const std::map<int32_t, int> before = faces(mesh_group(2));
  const std::vector<int32_t> model(model_buffer, rec_end(model_buffer));
  for (bool on_object : {false, true}) {
    SCOPED_TRACE(on_object);
    int error = 0;
    EXPECT_EQ(clipboard_paste(on_object ? first_face(mesh_group(2)) : mesh_group(2), &clip, &error,
                              nullptr),
              nullptr);
    EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), model);
    EXPECT_EQ(faces(mesh_group(2)), before);
  }
}

// A shell pasted at a point: its triangles stand on the point, centred on
// it in x and y.
TEST_F(MeshPasteTest, ShellPlacedAtAPointTakesItsTriangles) {
  ClipboardRecord clip;
  ASSERT_EQ(clipboard_copy(first_face(mesh_group(1)), &clip), 1);
  const float point[3] = {100, 50, 10};
  PastePlacement place;
  place.point = point;
  int error = 0;
  ASSERT_NE(clipboard_paste(mesh_group(2), &clip, &error, nullptr, &place), nullptr) << error;
  int32_t* pasted = nullptr;
  rec_for_each_child(mesh_group(2), [&](int32_t* c) {
    if (rec_subtype(c) == ICSURF) pasted = c;
    return true;
  });
  ASSERT_NE(pasted, nullptr);
  float lo[3], hi[3];
  ASSERT_EQ(mesh_object_vertex_bounds(pasted, lo, hi), 1);
  EXPECT_NEAR((lo[0] + hi[0]) / 2, 100, 1e-3);
  EXPECT_NEAR((lo[1] + hi[1]) / 2, 50, 1e-3);
  EXPECT_NEAR(lo[2], 10, 1e-3);
}

// The summed signed volume of every mesh object of the model.
double model_mesh_volume() {
  double sum = 0;
  for (int32_t* g : rec_children(model_buffer))
    rec_for_each_child(g, [&](const int32_t* o) {
      double v = 0;
      if (rec_subtype(o) == ICSURF && mesh_object_volume(o, &v)) sum += v;
      return true;
    });
  return sum;
}

// Triangles of the model's meshes whose normal points against their corner
// order's.
int normals_against_corners() {
  int against = 0;
  for (int32_t* g : rec_children(model_buffer)) {
    if (rec_subtype(g) != ICKTXT) continue;
    MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(g));
    if (!ctx || !ctx->tree) continue;
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      const TopoTriangle* t = r->topo;
      const MeshVertex *a = t->v[0], *b = t->v[1], *c = t->v[2];
      const double u[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
      const double w[3] = {c->x - a->x, c->y - a->y, c->z - a->z};
      const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      against += n[0] * t->normal[0] + n[1] * t->normal[1] + n[2] * t->normal[2] < 0;
      return true;
    });
  }
  return against;
}

// A mirrored paste of a shell or of the whole model, by a transform or at a
// point below a surface (downward direction), onto the other model's group
// or the ROOT: the copies keep their faces pointing out, as the source's.
TEST_F(MeshPasteTest, MirroredPasteKeepsTheFacesPointingOut) {
  // x mirrored about x = 50.
  const float mirror_x[12] = {-1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};
  const float point[3] = {20, 30, 40};
  struct Case {
    const char* what;
    bool whole_model;
    bool onto_root;
    bool at_point;
  } cases[] = {
      {"shell by transform onto a group", false, false, false},
      {"shell by transform onto the root", false, true, false},
      {"model by transform onto the root", true, true, false},
      {"shell at a point onto a group", false, false, true},
      {"model at a point onto the root", true, true, true},
  };
  ASSERT_EQ(normals_against_corners(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t* source = c.whole_model ? mesh_group(1) : first_face(mesh_group(1));
    double copied = 0;
    if (c.whole_model) {
      rec_for_each_child(source, [&](const int32_t* o) {
        double v = 0;
        if (rec_subtype(o) == ICSURF && mesh_object_volume(o, &v)) copied += v;
        return true;
      });
    } else {
      ASSERT_EQ(mesh_object_volume(source, &copied), 1);
    }
    ASSERT_GT(copied, 0);
    const double before = model_mesh_volume();
    ClipboardRecord clip;
    ASSERT_EQ(clipboard_copy(source, &clip), 1);
    PastePlacement place;
    if (c.at_point) {
      place.point = point;
      place.direction[2] = -1;
    } else {
      place.transform = mirror_x;
    }
    int error = 0;
    ASSERT_NE(clipboard_paste(c.onto_root ? nullptr : mesh_group(2), &clip, &error, nullptr, &place), nullptr)
        << error;
    build_list();
    EXPECT_NEAR(model_mesh_volume(), before + copied, 1e-3 * copied);
    EXPECT_EQ(normals_against_corners(), 0);
  }
}

}  // namespace

}  // namespace model_ops_clipboard_test
