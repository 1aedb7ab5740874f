#include "model/scene_merge.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"

namespace model_scene_merge_test {

namespace {

using Words = std::vector<int32_t>;
using Names = std::vector<std::string>;

int32_t* add_record(int32_t* list, int32_t* root, int32_t subtype, const char* name, int32_t word20 = 0) {
  Words h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(h.data(), NODE, subtype);
  if (name) set_record_name(h.data(), name);
  set_record_word20(h.data(), word20);
  return lastinsert(list, root, h.data());
}

// The names of a list's children, each with word 20 in brackets when set.
Names child_names(int32_t* list) {
  Names out;
  rec_for_each_child(list, [&](int32_t* c) {
    std::string n = get_record_name(c);
    if (get_record_word20(c)) n += "[" + std::to_string(get_record_word20(c)) + "]";
    out.push_back(n);
    return true;
  });
  return out;
}

Names material_names(int32_t* root) { return materials_of(root) ? child_names(materials_of(root)) : Names{}; }
Names light_names(int32_t* root) { return scene_of(root) ? child_names(scene_of(root)) : Names{}; }

int count_of(int32_t* root, int32_t subtype) {
  int n = 0;
  rec_for_each_child(root, [&](int32_t* c) { return n += rec_subtype(c) == subtype, true; });
  return n;
}

// A GROUP whose first child is a PROJECT_NAME record.
int32_t* add_project_group(int32_t* root, const char* name) {
  int32_t* g = add_record(nullptr, root, GROUP, name);
  add_record(g, root, PROJECT_NAME, nullptr);
  return g;
}

class SceneMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
    incoming_.assign(40000, 0);
    init_record(incoming_.data(), NODE, ROOT);
  }
  void TearDown() override {
    core_memory_reset();
    core_hooks_reset();
  }
  int32_t* incoming() { return incoming_.data(); }

  // A MATERIALS group at the end of root with materials of these names, word
  // 20 of each set to mark.
  static int32_t* materials(int32_t* root, std::initializer_list<const char*> names, int32_t mark,
                            const char* group_name = "MAT") {
    add_record(nullptr, root, MATERIALS, group_name);
    int32_t* g = nullptr;
    for (const char* n : names) {
      g = rec_children(root).back();
      add_record(g, root, MATERIAL, n, mark);
    }
    return rec_children(root).back();
  }
  // A SCENE at the end of root with lights of these names; the camera eye
  // at (eye, 0, 0).
  static int32_t* scene(int32_t* root, std::initializer_list<const char*> lights, float eye,
                        const char* name = kSceneName) {
    int32_t* s = add_record(nullptr, root, SCENE, name);
    s[18] = float_word(eye);
    for (const char* n : lights) {
      s = rec_children(root).back();
      add_record(s, root, LIGHTOBJ, n);
    }
    return rec_children(root).back();
  }
  static float eye_of(int32_t* root) { return word_float(scene_of(root)[18]); }

  int merge_scene() { return scene_merge(&model_buffer, &model_buffer_capacity, incoming()); }
  int merge_replace() { return materials_merge_replace(&model_buffer, &model_buffer_capacity, incoming()); }
  int merge_rename() { return materials_merge_rename(&model_buffer, &model_buffer_capacity, incoming()); }

  Words incoming_;
};

TEST_F(SceneMerge, MergeTakesTheIncomingCameraAndLightThenTheCurrentLightsPastIt) {
  scene(model_buffer, {"mine1", "mine2", "mine3"}, 1.0f);
  add_record(nullptr, model_buffer, GROUP, "part");
  scene(incoming(), {"theirs1"}, 2.0f);
  ASSERT_TRUE(both_have_scene(model_buffer, incoming()));
  EXPECT_EQ(merge_scene(), 1);
  EXPECT_EQ(light_names(model_buffer), (Names{"theirs1", "mine2", "mine3"}));
  EXPECT_EQ(eye_of(model_buffer), 2.0f);
  EXPECT_EQ(count_of(model_buffer, SCENE), 1);
  EXPECT_EQ(rec_subtype(rec_children(model_buffer).back()), SCENE) << "the scene goes to the end";
  EXPECT_EQ(scene_delete(incoming()), 1);
  EXPECT_EQ(scene_of(incoming()), nullptr);
}

TEST_F(SceneMerge, SceneMergeWithoutOneSideOrOnNoRoot) {
  // No current scene: a copy of the incoming one.
  scene(incoming(), {"theirs1"}, 2.0f);
  EXPECT_EQ(merge_scene(), 1);
  EXPECT_EQ(light_names(model_buffer), (Names{"theirs1"}));
  EXPECT_EQ(light_names(incoming()), (Names{"theirs1"}));

  // No incoming scene: nothing.
  scene_delete(incoming());
  const Words before(model_buffer, rec_end(model_buffer));
  EXPECT_EQ(merge_scene(), 0);
  EXPECT_FALSE(both_have_scene(model_buffer, incoming()));

  // A tree that is not a ROOT: minus its level.
  int32_t* g = add_record(nullptr, incoming(), GROUP, "part");
  std::size_t capacity = incoming_.size();
  EXPECT_EQ(scene_merge(&g, &capacity, model_buffer), -1);
  EXPECT_EQ(Words(model_buffer, rec_end(model_buffer)), before);
}

TEST_F(SceneMerge, ReplaceTakesTheIncomingMaterialWhereBothHaveOne) {
  materials(model_buffer, {"default", "red", "blue"}, 0);
  materials(incoming(), {"red", "green"}, 7, "THEIRS");
  ASSERT_TRUE(both_have_materials(model_buffer, incoming()));
  EXPECT_EQ(merge_replace(), 1);
  EXPECT_EQ(material_names(model_buffer), (Names{"default", "red[7]", "blue", "green[7]"}));
  EXPECT_STREQ(get_record_name(materials_of(model_buffer)), "THEIRS") << "the incoming group's header";
  EXPECT_EQ(materials_delete(incoming()), 1);
  EXPECT_TRUE(material_names(incoming()).empty());
  EXPECT_EQ(materials_delete(incoming()), 0);
}

// Keep all: an incoming material named as a current one takes the first
// number from 2 free in both models, and the incoming objects follow;
// "default" keeps its name and only the current one stays.
TEST_F(SceneMerge, KeepAllRenamesTheIncomingNamesakeAndItsUses) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> mine, theirs;
    Names result;
    const char* before;  // the incoming object's material before
    const char* after;   // and afterwards
  } cases[] = {
      {"steel on both sides", {"default", "steel"}, {"default", "steel"},
       {"default", "steel", "steel2[7]"}, "steel", "steel2"},
      {"steel2 in the current model", {"steel", "steel2"}, {"steel"},
       {"steel", "steel2", "steel3[7]"}, "steel", "steel3"},
      {"steel2 in the incoming model", {"steel"}, {"steel", "steel2"},
       {"steel", "steel3[7]", "steel2[7]"}, "steel", "steel3"},
      {"default on both sides", {"default"}, {"default"}, {"default"}, "default", "default"},
      {"no namesake", {"red"}, {"steel"}, {"red", "steel[7]"}, "steel", "steel"},
      {"a full-length name keeps the number", {"abcdefghijklmno"}, {"abcdefghijklmno"},
       {"abcdefghijklmno", "abcdefghijklmn2[7]"}, "abcdefghijklmno", "abcdefghijklmn2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_block_init();
    init_record(incoming(), NODE, ROOT);
    materials(model_buffer, c.mine, 0);
    int32_t* part = add_record(nullptr, incoming(), GROUP, "part");
    int32_t* obj = add_record(part, incoming(), POLYHD, nullptr);
    set_record_material_name(obj, c.before);
    // A record that is not surface-like keeps its text.
    int32_t* curves = add_record(rec_children(incoming()).back(), incoming(), CURVESET, nullptr);
    set_record_material_name(curves, c.before);
    materials(incoming(), c.theirs, 7);
    EXPECT_EQ(merge_rename(), 1);
    EXPECT_EQ(material_names(model_buffer), c.result);
    part = rec_children(incoming()).front();
    const std::vector<int32_t*> objects = rec_children(part);
    EXPECT_STREQ(get_record_material_name(objects[0]), c.after);
    EXPECT_STREQ(get_record_material_name(objects[1]), c.before);
  }
}

TEST_F(SceneMerge, RenameReferencesReachesNestedSurfaceObjectsOnly) {
  int32_t* g = add_record(nullptr, incoming(), GROUP, "g");
  int32_t* surface = add_record(g, incoming(), SURFACE, nullptr);
  set_record_material_name(surface, "steel");
  g = rec_children(incoming()).front();
  int32_t* icsurf = add_record(g, incoming(), ICSURF, nullptr);
  set_record_material_name(icsurf, "steel");
  int32_t* other = add_record(rec_children(incoming()).front(), incoming(), POLYHD, nullptr);
  set_record_material_name(other, "iron");
  EXPECT_EQ(material_rename_references(incoming(), "steel", "steel2"), 2);
  const std::vector<int32_t*> objects = rec_children(rec_children(incoming()).front());
  EXPECT_STREQ(get_record_material_name(objects[0]), "steel2");
  EXPECT_STREQ(get_record_material_name(objects[1]), "steel2");
  EXPECT_STREQ(get_record_material_name(objects[2]), "iron");
}

TEST_F(SceneMerge, NormalizeJoinsSeveralScenesAndMaterialsAfterTheOtherGroups) {
  scene(incoming(), {"lamp1a", "lamp1b"}, 1.0f);
  materials(incoming(), {"red", "blue"}, 1);
  add_record(nullptr, incoming(), GROUP, "part");
  scene(incoming(), {"lamp2"}, 2.0f);
  materials(incoming(), {"blue", "green"}, 2);
  const int32_t before = rec_totlen(incoming());
  EXPECT_EQ(scene_merge_normalize(incoming()), 1);
  EXPECT_LE(rec_totlen(incoming()), before);
  Names tops;
  for (int32_t* c : rec_children(incoming())) tops.push_back(get_record_name(c));
  EXPECT_EQ(tops, (Names{"part", kSceneName, "MAT"}));
  EXPECT_EQ(light_names(incoming()), (Names{"lamp2", "lamp1b"}));
  EXPECT_EQ(eye_of(incoming()), 2.0f);
  EXPECT_EQ(material_names(incoming()), (Names{"red[1]", "blue[2]", "green[2]"}));

  // One of each: nothing changes.
  const Words once(incoming(), rec_end(incoming()));
  EXPECT_EQ(scene_merge_normalize(incoming()), 1);
  EXPECT_EQ(Words(incoming(), rec_end(incoming())), once);
}

// Groups far larger than a fixed scratch of 10,000 words join all the same.
TEST_F(SceneMerge, NormalizeOfLargeScenesAndMaterials) {
  constexpr int kGroups = 4, kPerGroup = 60;
  incoming_.assign(2 * kGroups * (kPerGroup + 1) * 100 + 1000, 0);
  init_record(incoming(), NODE, ROOT);
  Names expected_materials, expected_lights;
  for (int g = 0; g < kGroups; ++g) {
    add_record(nullptr, incoming(), SCENE, kSceneName);
    add_record(nullptr, incoming(), MATERIALS, "MAT");
    for (int i = 0; i < kPerGroup; ++i) {
      const std::string light = "l" + std::to_string(g) + "_" + std::to_string(i);
      const std::string mat = "m" + std::to_string(g) + "_" + std::to_string(i);
      std::vector<int32_t*> tops = rec_children(incoming());
      add_record(tops[tops.size() - 2], incoming(), LIGHTOBJ, light.c_str());
      tops = rec_children(incoming());
      add_record(tops.back(), incoming(), MATERIAL, mat.c_str());
      expected_materials.push_back(mat);
      // The last scene's lights, the earlier ones adding none past them.
      if (g == kGroups - 1) expected_lights.push_back(light);
    }
  }
  ASSERT_GT(rec_totlen(incoming()), 40000);
  EXPECT_EQ(scene_merge_normalize(incoming()), 1);
  EXPECT_EQ(count_of(incoming(), SCENE), 1);
  EXPECT_EQ(count_of(incoming(), MATERIALS), 1);
  EXPECT_EQ(light_names(incoming()), expected_lights);
  EXPECT_EQ(material_names(incoming()), expected_materials);
}

TEST_F(SceneMerge, OnlyTheFirstProjectGroupStaysAndOnlyInAnEmptyModel) {
  struct Case {
    bool current_has_data;
    int projects;
    Names tops;
  } cases[] = {
      {false, 2, {"P1", "part"}}, {true, 2, {"part"}},
      {false, 1, {"P1", "part"}}, {true, 1, {"part"}},
      {false, 0, {"part"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.projects) + (c.current_has_data ? " into data" : " into empty"));
    model_block_init();
    init_record(incoming(), NODE, ROOT);
    if (c.current_has_data) add_record(nullptr, model_buffer, GROUP, "mine");
    add_record(nullptr, incoming(), GROUP, "part");
    for (int i = 1; i <= c.projects; ++i) add_project_group(incoming(), ("P" + std::to_string(i)).c_str());
    EXPECT_EQ(project_group_normalize(model_buffer, incoming()), 1);
    Names tops;
    for (int32_t* g : rec_children(incoming())) tops.push_back(get_record_name(g));
    EXPECT_EQ(tops, c.tops);
    if (!c.current_has_data && c.projects > 0) {
      EXPECT_TRUE(is_project_group(rec_children(incoming()).front()));
    }
  }
}

TEST_F(SceneMerge, DeleteClearsTheWordsBehindTheTree) {
  scene(model_buffer, {"l1"}, 1.0f);
  materials(model_buffer, {"red"}, 0);
  int32_t* tail = rec_end(model_buffer);
  for (int i = 0; i < 6; ++i) tail[i] = 77;
  EXPECT_EQ(materials_delete(model_buffer), 1);
  EXPECT_EQ(scene_delete(model_buffer), 1);
  EXPECT_EQ(rec_datalen(model_buffer), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rec_end(model_buffer)[i], 0) << i;
  EXPECT_EQ(scene_delete(model_buffer), 0);
  EXPECT_EQ(materials_delete(model_buffer), 0);
}

// A full model buffer grows for a merge; a block that is not the model
// buffer is never moved, and a merge it cannot hold changes nothing.
TEST_F(SceneMerge, RoomForTheMerge) {
  materials(model_buffer, {"red"}, 0);
  Words filler(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)) + 100, 0);
  init_record(filler.data(), NODE, GROUP);
  while (static_cast<std::size_t>(rec_totlen(model_buffer)) + 2 * filler.size() < model_buffer_capacity)
    lastinsert(nullptr, model_buffer, filler.data());
  materials(incoming(), {"red", "green"}, 7);
  const std::size_t capacity_before = model_buffer_capacity;
  EXPECT_EQ(merge_replace(), 1);
  EXPECT_GT(model_buffer_capacity, capacity_before);
  EXPECT_EQ(material_names(model_buffer), (Names{"red[7]", "green[7]"}));

  Words small(400, 0);
  init_record(small.data(), NODE, ROOT);
  int32_t* block = small.data();
  std::size_t capacity = small.size();
  const Words before = small;
  EXPECT_EQ(materials_merge_rename(&block, &capacity, incoming()), 0);
  EXPECT_EQ(block, small.data());
  EXPECT_EQ(small, before);
}

}  // namespace

}  // namespace model_scene_merge_test
