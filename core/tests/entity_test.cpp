#include <gtest/gtest.h>

#include <vector>

#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"

namespace core_entity_test {

namespace {



class Entity : public testing::Test {
 protected:
  void SetUp() override { entity_state_reset(); }
  void TearDown() override { entity_state_reset(); }
};

}  // namespace

TEST_F(Entity, BlackIsStoredAsOneOneOne) {
  auto b = make_record(NODE, LINESET);
  b[W_COLOUR] = 0x5a;
  const float black[3] = {0, 0, 0};
  EXPECT_EQ(entity_set_color(b.data(), black), 1);
  EXPECT_EQ(static_cast<uint32_t>(b[W_COLOUR]), 0x0101015au);  // low byte kept
  float rgb[3];
  EXPECT_EQ(entity_get_color(b.data(), rgb), 1);
  EXPECT_NEAR(rgb[0], 1.0f / 255.0f, 1e-6f);
}

TEST_F(Entity, ColourBytesAreTruncated) {
  auto b = make_record(NODE, LINESET);
  const float c[3] = {0.5f, 0.7f, 2.0f};
  entity_set_color(b.data(), c);
  EXPECT_EQ(static_cast<uint32_t>(b[W_COLOUR]) >> 8, (127u << 16) | (178u << 8) | 255u);
}

TEST_F(Entity, NoColourReadsDefaultEntry) {
  auto b = make_record(NODE, LINESET);
  b[W_COLOUR] = 0;
  float rgb[3];
  EXPECT_EQ(entity_get_color(b.data(), rgb), 0);
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 0.5f);
  EXPECT_EQ(entity_get_color(nullptr, rgb), 0);
  EXPECT_EQ(entity_set_color(nullptr, rgb), 1);
}

TEST_F(Entity, CurveObjectPassesColourToChildren) {
  auto set = make_record(NODE, TMPSET);  // word 20 is 0, still a curve object
  add_child_record(set, POLYL3, PDATA);
  EXPECT_TRUE(is_curve_object_kind(set.data()));
  const float red[3] = {1, 0, 0};
  entity_set_color(set.data(), red);
  EXPECT_EQ(get_record_colour_code(set.data() + 99), 243);

  auto plain = make_record(NODE, LINESET);
  add_child_record(plain, POLYL3, PDATA);
  EXPECT_FALSE(is_curve_object_kind(plain.data()));
  entity_set_color(plain.data(), red);
  EXPECT_EQ(get_record_colour_code(plain.data() + 99), 240);
}

TEST_F(Entity, DrawFlags) {
  auto b = make_record(NODE, LINESET);
  struct Case {
    int byte, mask, shaded, wire, want;
  } cases[] = {
      {0, 1, 1, 0, 1},         {0, 0, 1, 0, 3},      {0, 0, 1, 1, 7},   {0, 0, 0, 0, 1},
      {4, 0, 1, 0, 4},         {4, 256, 1, 0, 7},    {4, 256, 0, 0, 5}, {6, 2, 1, 0, 2},
      {8, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    set_record_flag_byte(b.data(), c.byte);
    default_shaded = c.shaded;
    default_wireframe = c.wire;
    EXPECT_EQ(entity_get_draw_flags(b.data(), c.mask), c.want)
        << c.byte << " mask " << c.mask;
  }
  default_shaded = 1;
  default_wireframe = 0;
  EXPECT_EQ(entity_get_draw_flags(nullptr, 0), 3);
  EXPECT_TRUE(record_state_bit1_set(b.data()) == false);  // byte 8 has no visible bit

  set_record_flag_byte(b.data(), 0x0f);
  EXPECT_EQ(entity_set_draw_flags(b.data(), 11, 4), 4);
  EXPECT_EQ(entity_set_draw_flags(b.data(), 0, 11), 11);
  EXPECT_EQ(get_record_display_state(b.data()), 1);  // state byte untouched
  EXPECT_EQ(entity_set_draw_flags(nullptr, 0, 1), 0);
}

TEST_F(Entity, KindSets) {
  struct Case {
    int32_t kind;
    bool triangle, curve, own_colour, fixed;
  } cases[] = {
      {1, true, false, false, false},  {5, true, false, true, true},
      {10, true, false, true, false},  {15, false, true, false, false},
      {36, false, false, true, false}, {50, true, false, false, true},
      {104, false, true, false, false}, {0, false, false, false, false},
      {200, false, false, false, false}, {-1, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kind_is_triangle_model(c.kind), c.triangle) << c.kind;
    EXPECT_EQ(kind_is_curve(c.kind), c.curve) << c.kind;
    EXPECT_EQ(kind_has_own_colour(c.kind), c.own_colour) << c.kind;
    EXPECT_EQ(kind_has_fixed_flags(c.kind), c.fixed) << c.kind;
  }
}

TEST_F(Entity, KindCodesForColours) {
  auto group = make_record(NODE, ICKTXT);
  EXPECT_EQ(entity_set_kind(group.data(), 2), 1);
  EXPECT_EQ(entity_get_kind(group.data()), 2);
  EXPECT_TRUE(is_triangle_object_kind(group.data()));

  struct Case {
    int32_t listtype, subtype, kind;
  } cases[] = {
      {NODE, POLYHD, 2},    {NODE, ICSURF, 2},     {NODE, BUILD, 32},  {NODE, INTERSET3, 15},
      {NODE, LINESET, 0},   {POLYL2, TEXTURE_BOX, 106}, {POLYG2, INTER, 105},
      {POLYG3, FACE, 69},   {BSP_CURV3, PDATA, 73}, {BEZ_CURV3, PDATA, 72}, {POLYL2, PDATA, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(entity_get_kind(make_record(c.listtype, c.subtype).data()), c.kind) << c.subtype;
}

TEST_F(Entity, KindColourTable) {
  struct Case {
    int32_t kind;
    float r, g, b;
  } cases[] = {
      {0, 1.0f, 0.5f, 1.0f},   {38, 0.0f, 1.0f, 0.5f}, {20, 1.0f, 0.0f, 0.0f},
      {45, 0.847f, 0.847f, 0.847f}, {12, 1.0f, 0.5f, 0.25f}, {93, 1.0f, 1.0f, 0.5f},
      {500, 1.0f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    float rgb[3];
    kind_colour(c.kind, rgb);
    EXPECT_EQ(rgb[0], c.r) << c.kind;
    EXPECT_EQ(rgb[1], c.g) << c.kind;
    EXPECT_EQ(rgb[2], c.b) << c.kind;
  }
  EXPECT_EQ(kind_colour_index[105], 9);
  kind_colours[9][0] = 0.25f;  // the preference page edits the table
  float rgb[3];
  kind_colour(105, rgb);
  EXPECT_EQ(rgb[0], 0.25f);
}

TEST_F(Entity, TextureSpace) {
  EXPECT_EQ(entity_is_texture_space(make_record(NODE, TEXTURE_SPACE).data()), 1);
  EXPECT_EQ(entity_is_texture_space(make_record(POLYL3, TEXTURE_SPACE).data()), 0);
  EXPECT_EQ(entity_is_texture_space(make_record(NODE, INTERSET2).data()), 0);
  EXPECT_EQ(entity_is_texture_space(nullptr), 0);
}

}  // namespace core_entity_test
