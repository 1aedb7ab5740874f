// Texture record operations: areas matched on the selection, infos written
// and read, areas and lists made and deleted with their nodes, the kept list
// for Cancel, and bounding surfaces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/io/file_upgrades.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/selection.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"

namespace texture_texture_record_ops_test {

using namespace texture_fixtures;
namespace fs = std::filesystem;

class RecordOps : public TextureModelTest {
 protected:
  static std::vector<ModelNode*> surfaces_with(const std::vector<int>& areas) {
    return surfaces_with_areas(areas);
  }
  static int32_t* entity(ModelNode* n) { return model_node_entity(n); }
};

// Every node's record is the one it was made for: objects keep their names
// and area nodes stand on areas, in address order.
void expect_nodes_in_step() {
  std::ptrdiff_t last = -1;
  for (ModelNode* n = model_list_head; n; n = n->next) {
    int32_t* e = model_node_entity(n);
    ASSERT_NE(e, nullptr);
    EXPECT_GT(n->entity, last);
    last = n->entity;
    const std::string name = n->name ? n->name : "";
    if (!name.empty() && name[0] == 'S') {
      EXPECT_EQ(get_record_name(e), name);
    } else if (name.empty() || name == "a.png") {
      EXPECT_TRUE(entity_is_texture_box(e)) << name;
    }
  }
}

int repeats_of(int32_t* s, int n) { return get_record_word15(get_texture_record(n, s)); }

TEST_F(RecordOps, EntriesMatchFromTheEndOfEachList) {
  std::vector<ModelNode*> s = surfaces_with({2, 3, 1});
  select_nodes(s);
  ASSERT_EQ(selection_count_surfaces(), 3);
  ASSERT_EQ(selection_set_texture_repeats(1, 2, 7, 3), 1);
  const int expected[3][3] = {{1001, 7003, -1}, {1001, 1001, 7003}, {1001, -1, -1}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < entity_texture_box(entity(s[static_cast<std::size_t>(i)])); ++k)
      EXPECT_EQ(repeats_of(entity(s[static_cast<std::size_t>(i)]), k), expected[i][k]) << i << " " << k;
  // Out of range: nothing.
  EXPECT_EQ(selection_set_texture_repeats(2, 2, 9, 9), 0);
  EXPECT_EQ(selection_set_texture_repeats(-1, 2, 9, 9), 0);
}

TEST_F(RecordOps, AChangeSetNeedsTwoSurfacesButAddingWorksOnOne) {
  std::vector<ModelNode*> s = surfaces_with({1, 1});
  select_nodes({s[0]});
  EXPECT_EQ(selection_set_texture_repeats(0, 1, 5, 5), 0);
  EXPECT_EQ(repeats_of(entity(s[0]), 0), 1001);
  ASSERT_EQ(add_texture_area_to_selection(), 1);
  EXPECT_EQ(entity_texture_box(entity(s[0])), 2);
  TextureAreaInfo info;
  info.repeats_sideways = 4;
  put_texture_area_info_to_selection(1, 2, &info, 1);
  EXPECT_EQ(repeats_of(entity(s[0]), 1), 4001);
  double ua, ub, va, vb;
  get_texture_area_box(get_texture_record(1, entity(s[0])), &ua, &ub, &va, &vb);
  EXPECT_EQ(ub, 4);  // box mode 1: the whole domain
  EXPECT_EQ(vb, 2);
  expect_nodes_in_step();
}

TEST_F(RecordOps, NewAreasOnTheSelectionLandOnEverySurface) {
  std::vector<ModelNode*> s = surfaces_with({0, 2, 0});
  select_nodes(s);
  const int32_t first_id = texture_space_counter;
  ASSERT_EQ(add_texture_area_to_selection(), 3);
  // The two new lists take the next texture ids.
  EXPECT_EQ(get_record_word35(find_texture_list(entity(s[0]))), first_id);
  EXPECT_EQ(get_record_word35(find_texture_list(entity(s[2]))), first_id + 1);
  const int expected[3] = {1, 3, 1};
  for (int i = 0; i < 3; ++i) {
    int32_t* sur = entity(s[static_cast<std::size_t>(i)]);
    EXPECT_EQ(get_record_name(sur), "S" + std::to_string(i + 1));
    EXPECT_EQ(entity_texture_box(sur), expected[i]);
  }
  expect_nodes_in_step();
  // The entry for the new areas is the last of each list; Delete takes it back.
  TextureAreaInfo info;
  info.image = "new.png";
  put_texture_area_info_to_selection(0, 1, &info, 1);
  EXPECT_STREQ(get_record_name(get_texture_record(2, entity(s[1]))), "new.png");
  EXPECT_STREQ(get_record_name(get_texture_record(0, entity(s[1]))), "a.png");
  delete_texture_area_of_selection(0, 1);
  EXPECT_FALSE(has_texture_list(entity(s[0])));
  EXPECT_EQ(entity_texture_box(entity(s[1])), 2);
  EXPECT_FALSE(has_texture_list(entity(s[2])));
  expect_nodes_in_step();
  delete_textures_of_selection();
  EXPECT_FALSE(has_texture_list(entity(s[1])));
  expect_nodes_in_step();
}

TEST_F(RecordOps, PatternsWriteTheirMaterialAndScales) {
  std::vector<ModelNode*> s = surfaces_with({1});
  int32_t* sur = entity(s[0]);
  int32_t* a = get_texture_record(0, sur);
  struct Case {
    int pattern;
    const char* material;
    float scale;
    int32_t replications;
  } cases[] = {{6, "brass", 0.5f, 0}, {0, "vein", 0.5f, 0}, {3, "vein", 2.75f, 12}};
  for (const Case& c : cases) {
    TextureAreaInfo info;
    info.kind = 3;
    info.pattern = c.pattern;
    info.material = "brass";
    info.vein_material = "vein";
    info.pattern_scale = 2.75;
    info.pattern_replications = 12;
    set_texture_word17(a, 0);
    ASSERT_EQ(put_texture_area_info(sur, a, &info, 2), 1);
    EXPECT_STREQ(get_record_material_name(a), c.material) << c.pattern;
    float scale[3];
    get_texture_scale(a, scale);
    EXPECT_FLOAT_EQ(scale[0], c.scale) << c.pattern;
    EXPECT_EQ(get_record_word17(a), c.replications) << c.pattern;
    EXPECT_EQ(get_record_word14(a), c.pattern + 2);
  }
}

TEST_F(RecordOps, APatternScaleKeepsItsFractionOnBothPaths) {
  std::vector<ModelNode*> s = surfaces_with({1, 1});
  select_nodes(s);
  ASSERT_EQ(selection_set_texture_pattern_scale(0, 1, 2.75), 1);
  set_texture_area_pattern_scale(get_texture_record(0, entity(s[1])), 2.75);
  for (ModelNode* n : s) {
    TextureAreaInfo info;
    ASSERT_EQ(get_texture_area_info(entity(n), get_texture_record(0, entity(n)), &info), 1);
    EXPECT_DOUBLE_EQ(info.pattern_scale, 2.75);
  }
}

TEST_F(RecordOps, DeletingTheOnlyAreaRemovesTheList) {
  std::vector<ModelNode*> s = surfaces_with({1, 2});
  int32_t* a = get_texture_record(0, entity(s[0]));
  current_node = model_node_find(a);
  selection_set(current_node);
  ASSERT_EQ(delete_texture_area(0, entity(s[0])), 1);
  EXPECT_FALSE(has_texture_list(entity(s[0])));
  EXPECT_EQ(current_node, s[0]);  // the area's node was current
  EXPECT_EQ(selection_first_node(), s[0]);
  EXPECT_EQ(entity_texture_box(entity(s[1])), 2);
  expect_nodes_in_step();
  EXPECT_EQ(delete_texture_area(0, entity(s[0])), 0);
  ASSERT_EQ(delete_texture_list(entity(s[1])), 1);
  EXPECT_FALSE(has_texture_list(entity(s[1])));
  expect_nodes_in_step();
}

TEST_F(RecordOps, AddingAnAreaShiftsTheNodesBehindIt) {
  std::vector<ModelNode*> s = surfaces_with({0, 1, 0});
  ASSERT_EQ(add_texture_area(entity(s[0])), 1);
  ASSERT_EQ(add_texture_area(entity(s[1])), 1);
  EXPECT_EQ(entity_texture_box(entity(s[0])), 1);
  EXPECT_EQ(entity_texture_box(entity(s[1])), 2);
  expect_nodes_in_step();
  // The new area's node follows the surface's older area node.
  ModelNode* n = s[1]->next;
  ASSERT_NE(n->next, nullptr);
  EXPECT_EQ(model_node_entity(n->next), get_texture_record(1, entity(s[1])));
  EXPECT_EQ(add_texture_area(get_texture_record(0, entity(s[1]))), 0);
}

TEST_F(RecordOps, RestoreWithoutACopyDeletesTheNewList) {
  std::vector<ModelNode*> s = surfaces_with({0, 1});
  EXPECT_EQ(save_texture_list(entity(s[0])), 0);
  ASSERT_EQ(add_texture_area(entity(s[0])), 1);
  ASSERT_EQ(restore_texture_list(entity(s[0])), 1);
  EXPECT_FALSE(has_texture_list(entity(s[0])));
  expect_nodes_in_step();

  // A kept copy puts back the list word for word.
  int32_t* list = find_texture_list(entity(s[1]));
  const std::vector<int32_t> before(list, rec_end(list));
  ASSERT_EQ(save_texture_list(get_texture_record(0, entity(s[1]))), 1);
  add_texture_area(entity(s[1]));
  delete_texture_area(0, entity(s[1]));
  ASSERT_EQ(restore_texture_list(entity(s[1])), 1);
  list = find_texture_list(entity(s[1]));
  EXPECT_EQ(std::vector<int32_t>(list, rec_end(list)), before);
  EXPECT_FALSE(texture_list_kept());
  expect_nodes_in_step();
}

TEST_F(RecordOps, BoundingSurfaces) {
  // An ICSURF passes the checks and the prompt but is not made one.
  Words ic = surface(4, 4);
  ic[W_SUBTYPE] = ICSURF;
  Words plain = surface(5, 7);
  model_with({ic, plain});
  std::vector<ModelNode*> s = link_model_nodes();
  const std::vector<int32_t> before(entity(s[0]), rec_end(entity(s[0])));
  int asked = 0;
  const TextPrompt ask = [&](int title, int prompt, std::string& v) {
    ++asked;
    EXPECT_EQ(prompt, 41196);
    v = title == 41193 ? "an eighteen-letter" : "an eighteen-letter name";
    return 1;
  };
  select_nodes({s[0]});
  EXPECT_EQ(define_bounding_surface(ask), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(std::vector<int32_t>(entity(s[0]), rec_end(entity(s[0]))), before);

  select_nodes({s[1]});
  ASSERT_EQ(define_bounding_surface(ask), 1);
  EXPECT_STREQ(get_record_name(entity(s[1])), "an eighteen-let");
  EXPECT_TRUE(is_bounding_surface(entity(s[1])));
  ASSERT_EQ(warnings().size(), 1u);  // no textures yet
  EXPECT_EQ(find_bounding_surface_by_prompt(ask), entity(s[1]));
  EXPECT_EQ(find_bounding_surface_by_prompt([](int, int, std::string&) { return 0; }), nullptr);

  // A name cut at 15 bytes, not inside a character.
  EXPECT_EQ(cut_texture_name("abcdefghijklmnopqr"), "abcdefghijklmno");
  EXPECT_EQ(cut_texture_name("abcdefghijklmn\xc3\xa9"), "abcdefghijklmn");
  EXPECT_EQ(cut_texture_name("abc"), "abc");
}

TEST_F(RecordOps, AssignedNamesKeepFifteenBytes) {
  std::vector<ModelNode*> s = surfaces_with({0});
  select_nodes(s);
  ASSERT_EQ(assign_bounding_surface(3, "eighteen-long-name"), 1);
  int32_t* a = get_texture_record(0, entity(s[0]));
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(get_record_name(a), "eighteen-long-n");
  EXPECT_STREQ(get_record_name(entity(s[0])), "eighteen-long-n");
  EXPECT_TRUE(is_bounding_area(a));
  EXPECT_EQ(projection_from_code(get_record_word17(a)), 3);
  TextureAreaInfo info;
  ASSERT_EQ(get_texture_area_info(entity(s[0]), a, &info), 1);
  EXPECT_EQ(info.bounding_name, "eighteen-long-n");
  info.bounding_name = cut_texture_name("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  EXPECT_EQ(info.bounding_name.size(), 14u);
  EXPECT_NE(model_node_find(a), nullptr);
}

TEST_F(RecordOps, TheImageIsFoundByItsFileWithoutReadingIt) {
  char tmpl[] = "/tmp/texopsXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "not-an-image.png") << "plain text";
  fs::create_directory(dir / "folder.png");
  std::vector<ModelNode*> s = surfaces_with({1});
  int32_t* a = get_texture_record(0, entity(s[0]));
  struct Case {
    const char* name;
    fs::path folder;
  } cases[] = {{"not-an-image.png", dir},
               {"not-an-image", dir},  // the first file of that stem
               {"elsewhere/not-an-image.png", dir},
               {"folder.png", "kept"},
               {"missing.png", "kept"}};
  for (const Case& c : cases) {
    set_texture_area_image(a, c.name);
    TextureAreaInfo info;
    info.folder = "kept";
    ASSERT_EQ(get_texture_area_info(entity(s[0]), a, &info, dir), 1);
    EXPECT_EQ(info.file, c.name);
    EXPECT_EQ(info.folder, c.folder) << c.name;
  }
  // A long name keeps its length in the file field.
  set_texture_area_image(a, "a-rather-long-image-name.png");
  TextureAreaInfo info;
  get_texture_area_info(entity(s[0]), a, &info);
  EXPECT_EQ(info.file, "a-rather-long-image-name.png");
  EXPECT_EQ(info.image, "a-rather-long-i");
  fs::remove_all(dir);
}

TEST_F(RecordOps, NullAndUnsuitableRecordsChangeNothing) {
  std::vector<ModelNode*> s = surfaces_with({1});
  TextureAreaInfo info;
  EXPECT_EQ(get_texture_area_info(nullptr, nullptr, &info), 0);
  EXPECT_EQ(put_texture_area_info(entity(s[0]), nullptr, &info, 0), 0);
  EXPECT_EQ(new_texture_list(entity(s[0])), 0);  // it has one
  EXPECT_EQ(new_texture_area(nullptr), 0);
  Words loose = surface(5, 7);  // in no model
  EXPECT_EQ(new_texture_area(loose.data()), 0);
  EXPECT_EQ(add_texture_area(loose.data()), 0);
  EXPECT_EQ(restore_texture_list(loose.data()), 0);
  EXPECT_EQ(delete_texture_list(nullptr), 0);
  EXPECT_EQ(remove_texture_area(entity(s[0]), 5), 0);
  EXPECT_EQ(apply_texture_area_change_to(entity(s[0]), nullptr, TextureAreaChange{}), 0);
  selection_clear();
  current_node = nullptr;
  EXPECT_EQ(get_current_texture_area_info(0, &info), 0);
  EXPECT_EQ(define_bounding_surface([](int, int, std::string&) { return 1; }), 0);
  EXPECT_FALSE(texture_page_applicable());
}

TEST_F(RecordOps, ThePageModeFollowsTheSelection) {
  std::vector<ModelNode*> s = surfaces_with({1, 0});
  ModelNode* group = s[0]->prev;
  struct Case {
    std::vector<ModelNode*> selected;
    bool several, one_surface, one_area;
  } cases[] = {{{group}, true, false, false},
               {{s[0], s[1]}, true, false, false},
               {{s[0]}, false, true, false},
               {{s[0]->next}, false, false, true},
               {{s[1], s[0]->next}, false, false, false}};
  for (const Case& c : cases) {
    select_nodes(c.selected);
    EXPECT_EQ(texture_page_applicable(), c.several);
    EXPECT_EQ(current_is_texturable_surface(), c.one_surface);
    EXPECT_EQ(current_is_texture_area(), c.one_area);
    EXPECT_FALSE(selection_has_bounding_surface());
  }
  entity(s[1])[W_SUBTYPE] = BOUNDING;
  for (const std::vector<ModelNode*>& selected :
       std::vector<std::vector<ModelNode*>>{{group}, {s[1]}, {s[0], s[1]}}) {
    select_nodes(selected);
    EXPECT_TRUE(selection_has_bounding_surface());
  }
  select_nodes({s[0]});
  EXPECT_FALSE(selection_has_bounding_surface());
}

}  // namespace texture_texture_record_ops_test
