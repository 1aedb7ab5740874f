// The material list: entries and their display values, the current entry,
// the snapshot, and the round trip through the model's MATERIALS records.
#include "model/materials.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace model_materials_test {

namespace {

using Factors = std::array<double, kMaterialFactors>;

constexpr Factors kSteel = {0.3, 0.7, 0.9, 0.5, 0.1, 0.25, 0.5, 1.2, 0.05};

std::vector<std::string> list_names() {
  std::vector<std::string> out;
  for (const MaterialEntry* e = get_material_list(); e; e = e->next) out.emplace_back(e->name);
  return out;
}

int count_materials_groups() {
  int n = 0;
  rec_for_each_child(model_buffer, [&](const int32_t* g) {
    n += rec_subtype(g) == MATERIALS;
    return true;
  });
  return n;
}

class Materials : public ::testing::Test {
 protected:
  void SetUp() override {
    model_block_init();
    clear_material_list();
    drop_material_snapshot();
    set_ambient_light(1.0);
    set_use_materials(1);
  }
  void TearDown() override {
    clear_material_list();
    drop_material_snapshot();
    set_ambient_light(1.0);
  }
};

TEST_F(Materials, DisplayValuesFollowColourFactorsAndTheAmbientLevelAtMostOne) {
  struct Case {
    float rgb[3];
    double ambient, level;
    float want_ambient[3];
  } cases[] = {
      {{1.0f, 0.5f, 0.0f}, 0.2, 1.0, {0.2f, 0.1f, 0.0f}},
      {{1.0f, 0.5f, 0.25f}, 0.8, 2.0, {1.0f, 0.8f, 0.4f}},  // 1.6 held to 1
      {{0.5f, 0.5f, 0.5f}, 1.0, 0.5, {0.25f, 0.25f, 0.25f}},
  };
  for (const Case& c : cases) {
    clear_material_list();
    set_ambient_light(c.level);
    Factors f = kSteel;
    f[kMatAmbient] = c.ambient;
    const MaterialEntry* e = add_material("m", c.rgb[0], c.rgb[1], c.rgb[2], f.data());
    ASSERT_NE(e, nullptr);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(e->ambient_rgba[k], c.want_ambient[k]) << k;
      EXPECT_FLOAT_EQ(e->diffuse_rgba[k], static_cast<float>(c.rgb[k] * 0.7)) << k;
      EXPECT_FLOAT_EQ(e->specular_rgba[k], static_cast<float>(c.rgb[k] * 0.9)) << k;
      EXPECT_FLOAT_EQ(e->emission_rgba[k], static_cast<float>(c.rgb[k] * 0.1)) << k;
    }
    EXPECT_EQ(e->ambient_rgba[3], 1.0f);
    EXPECT_EQ(e->diffuse_rgba[3], 1.0f);
    EXPECT_FLOAT_EQ(e->gl_shininess, 64.0f);
    // The factors are kept as given.
    EXPECT_EQ(e->factor[kMatAmbient], c.ambient);
  }
}

TEST_F(Materials, ANewEntryStartsAsTheBuiltInDefault) {
  const MaterialEntry d = default_material_entry();
  EXPECT_STREQ(d.name, "default");
  EXPECT_EQ(d.r, 1.0f);
  const Factors want = {0.2, 0.8, 0, 0, 0, 0, 0, 1.6, 0};
  for (int k = 0; k < kMaterialFactors; ++k) EXPECT_EQ(d.factor[k], want[static_cast<std::size_t>(k)]);
  const MaterialEntry* e = add_material("plain", 0.5f, 0.5f, 0.5f, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->factor[kMatRefraction], 1.6);
  EXPECT_FLOAT_EQ(e->diffuse_rgba[0], 0.4f);
}

TEST_F(Materials, LookupDeleteAndTheCurrentEntry) {
  add_material("a", 1, 0, 0, kSteel.data());
  add_material("b", 0, 1, 0, kSteel.data());
  add_material("c", 0, 0, 1, kSteel.data());
  EXPECT_EQ(list_names(), (std::vector<std::string>{"a", "b", "c"}));
  const MaterialEntry* b = material_lookup_cached("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->g, 1.0f);
  EXPECT_EQ(material_lookup_cached("b"), b);  // remembered
  EXPECT_EQ(material_lookup_cached("none"), nullptr);
  ASSERT_EQ(select_current_material("b"), 1);
  EXPECT_EQ(select_current_material("none"), 0);
  EXPECT_EQ(get_current_material(), b);  // stays
  EXPECT_EQ(set_current_material_transparency(0.5), 1);
  EXPECT_EQ(set_current_material_colour(0.1, 0.2, 0.3), 1);
  EXPECT_EQ(rename_current_material("bee"), 1);
  std::string name;
  float rgb[3];
  double f[kMaterialFactors];
  ASSERT_EQ(get_current_material_values(name, rgb, f), 1);
  EXPECT_EQ(name, "bee");
  EXPECT_FLOAT_EQ(rgb[2], 0.3f);
  EXPECT_EQ(f[kMatTransparency], 0.5);
  EXPECT_EQ(material_lookup_cached("b"), nullptr);  // renamed: the cache follows
  delete_material("bee");
  EXPECT_EQ(list_names(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(get_current_material(), nullptr);
  EXPECT_EQ(set_current_material_ambient(1), 0);
  EXPECT_EQ(get_current_material_values(name, rgb, f), 0);
  delete_material("none");  // nothing
  EXPECT_EQ(list_names().size(), 2u);
}

TEST_F(Materials, SnapshotRestoresTheListInOrderAfterEdits) {
  add_material("a", 1, 0, 0, kSteel.data());
  add_material("b", 0, 1, 0, kSteel.data());
  select_current_material("b");
  snapshot_material_list();
  set_current_material_colour(0.5, 0.5, 0.5);
  delete_material("a");
  add_material("new", 0, 0, 0, nullptr);
  restore_material_list();
  EXPECT_EQ(list_names(), (std::vector<std::string>{"a", "b"}));
  ASSERT_NE(get_current_material(), nullptr);
  EXPECT_STREQ(get_current_material()->name, "b");
  EXPECT_EQ(get_current_material()->r, 0.0f);
  // The snapshot is gone: a second restore changes nothing.
  add_material("later", 0, 0, 0, nullptr);
  restore_material_list();
  EXPECT_EQ(list_names().size(), 3u);
  snapshot_material_list();
  drop_material_snapshot();
  restore_material_list();
  EXPECT_EQ(list_names().size(), 3u);
}

TEST_F(Materials, WrittenRecordsLoadBackAsTheSameList) {
  add_material("default", 1, 1, 1, nullptr);
  add_material("steel", 0.25f, 0.5f, 0.75f, kSteel.data());
  Factors odd = kSteel;
  odd[kMatTransparency] = 1.5;  // kept as given, clamped only when drawn
  odd[kMatMirroring] = 0;
  add_material("glass", 0.1f, 0.2f, 0.3f, odd.data());
  // Two old groups go; one "MAT" comes.
  std::string made;
  const float red[3] = {1, 0, 0};
  ASSERT_EQ(add_vrml_material(0.2f, red, nullptr, 0.1f, nullptr, 0.0f, made), 1);
  ASSERT_EQ(write_materials_record(), 1);
  EXPECT_EQ(count_materials_groups(), 1);
  const std::vector<std::string> before = list_names();
  std::vector<MaterialEntry> values;
  for (const MaterialEntry* e = get_material_list(); e; e = e->next) values.push_back(*e);
  int32_t* steel = find_material_by_name(model_buffer, "steel");
  ASSERT_NE(steel, nullptr);
  double props[13];
  material_properties_get(steel, props);
  EXPECT_FLOAT_EQ(static_cast<float>(props[1]), 0.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(props[9]), 0.25f);  // the mirror value
  EXPECT_EQ(props[10], 1.0);                             // the transparency switch

  clear_material_list();
  ASSERT_EQ(load_materials_from_model(), 1);
  EXPECT_EQ(list_names(), before);
  std::size_t i = 0;
  for (const MaterialEntry* e = get_material_list(); e; e = e->next, ++i) {
    const MaterialEntry& w = values[i];
    EXPECT_EQ(e->r, w.r) << e->name;
    EXPECT_EQ(e->b, w.b) << e->name;
    for (int k = 0; k < kMaterialFactors; ++k)
      EXPECT_FLOAT_EQ(static_cast<float>(e->factor[k]), static_cast<float>(w.factor[k])) << e->name << " " << k;
  }
  EXPECT_EQ(material_lookup_cached("glass")->factor[kMatTransparency], 1.5);
}

TEST_F(Materials, LoadingTakesVrmlMaterialsAfterTheDefaultAndNeedsAGroup) {
  add_material("kept", 0, 0, 0, nullptr);
  EXPECT_EQ(load_materials_from_model(), 0);  // no MATERIALS group: unchanged
  EXPECT_EQ(list_names(), (std::vector<std::string>{"kept"}));
  std::string a, b;
  const float green[3] = {0, 1, 0}, spec[3] = {0.3f, 0.6f, 0.9f};
  ASSERT_EQ(add_vrml_material(0.4f, green, nullptr, 0.2f, spec, 0.5f, a), 1);
  ASSERT_EQ(add_vrml_material(0.1f, green, nullptr, 0.0f, nullptr, 0.0f, b), 1);
  ASSERT_EQ(load_materials_from_model(), 1);
  EXPECT_EQ(list_names(), (std::vector<std::string>{"default", a, b}));
  const MaterialEntry* m = material_lookup_cached(a.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->g, 1.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(m->factor[kMatAmbient]), 0.4f);
  EXPECT_FLOAT_EQ(static_cast<float>(m->factor[kMatSpecular]), 0.6f);
  EXPECT_FLOAT_EQ(static_cast<float>(m->factor[kMatTransparency]), 0.5f);
  EXPECT_EQ(m->factor[kMatRefraction], 1.6);  // not in a VRML material
  EXPECT_FLOAT_EQ(m->diffuse_rgba[1], 1.0f);
  EXPECT_EQ(material_lookup_cached(b.c_str())->factor[kMatTransparency], 0.0);
}

TEST_F(Materials, WritingRefusedWithoutRoomLeavesTheModel) {
  add_material("a", 1, 0, 0, kSteel.data());
  const std::vector<int32_t> words(model_buffer, model_buffer + rec_totlen(model_buffer));
  fixed_arena_megabytes = 4;
  for (int i = 0; i < 40000; ++i) add_material("filler", 0, 0, 0, nullptr);
  EXPECT_EQ(write_materials_record(), 0);
  fixed_arena_megabytes = 0;
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), words);
}

TEST_F(Materials, ObjectMaterialNameSetsDefaultIntoSurfaceObjectsOnly) {
  std::vector<int32_t> surf(static_cast<std::size_t>(get_header_length_for_subtype(ICSURF)) + 4, 0);
  init_record(surf.data(), NODE, ICSURF);
  ASSERT_STREQ(get_record_material_name(surf.data()), "");
  EXPECT_STREQ(object_material_name(surf.data()), "default");
  EXPECT_STREQ(get_record_material_name(surf.data()), "default");
  set_record_material_name(surf.data(), "vrml_3");
  EXPECT_STREQ(object_material_name(surf.data()), "vrml_3");
  std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(ICKTXT)) + 4, 0);
  init_record(group.data(), NODE, ICKTXT);
  EXPECT_EQ(object_material_name(group.data()), nullptr);
  EXPECT_EQ(object_material_name(nullptr), nullptr);
}

}  // namespace

}  // namespace model_materials_test
