#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core_defaults.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "core/shell.h"

namespace core_records_test {

namespace {



uint32_t colour_rgb(const int32_t* r) { return static_cast<uint32_t>(r[W_COLOUR]) >> 8; }

void set_bytes(int32_t* r, uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t rgb[3] = {a, b, c};
  set_record_rgb_bytes(r, rgb);
}

}  // namespace

TEST(Records, NewRootHasViewDefaultsVersionAndWhite) {
  float saved[3];
  std::memcpy(saved, core_view_vector, sizeof saved);
  core_view_vector[0] = 3;
  core_view_vector[1] = 4;
  core_view_vector[2] = 5;
  view_vector_a[0] = view_vector_b[0] = 0;
  auto b = make_record(NODE, ROOT);
  const int32_t* r = b.data();
  EXPECT_EQ(rec_headlen(r), 99);
  EXPECT_EQ(rec_datalen(r), 0);
  EXPECT_EQ(r[47], 800);
  EXPECT_EQ(get_root_file_version(r), 800);
  EXPECT_EQ(r[W_DISPLAY], 1);
  EXPECT_EQ(colour_rgb(r), 0xffffffu);
  EXPECT_EQ(word_float(r[15]), 3.0f);
  EXPECT_EQ(word_float(r[17]), 5.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(word_float(r[18 + i]), core_world_window[i]);
  EXPECT_EQ(view_vector_a[0], 3.0f);
  EXPECT_EQ(view_vector_b[2], 5.0f);
  std::memcpy(core_view_vector, saved, sizeof saved);
}

TEST(Records, FaceHeaderFollowsExtendedSwitch) {
  extended_face_headers = 0;
  EXPECT_EQ(rec_headlen(make_record(POLYG3, FACE).data()), 7);
  extended_face_headers = 1;
  EXPECT_EQ(rec_headlen(make_record(POLYG3, FACE).data()), 17);
  extended_face_headers = 0;
}

TEST(Records, TextAnchorByListType) {
  struct Case {
    int32_t listtype, datalen;
  } cases[] = {{POLYL2, 2}, {POLYL3, 3}};
  for (const Case& c : cases) {
    std::vector<int32_t> b(64, -1);  // garbage where the anchor goes
    init_record(b.data(), c.listtype, TEXT);
    EXPECT_EQ(rec_headlen(b.data()), 26);
    EXPECT_EQ(rec_datalen(b.data()), c.datalen);
    for (int i = 0; i < c.datalen; ++i) EXPECT_EQ(b[26 + i], 0);
    EXPECT_EQ(b[26 + c.datalen], -1);  // nothing written past the anchor
  }
  auto b = make_record(POLYL3, TEXT);
  set_text_position3d(b.data(), 1, 2, 3);
  EXPECT_EQ(word_float(b[28]), 3.0f);
}

TEST(Records, SectionSetSettingsAndRed) {
  auto b = make_record(NODE, SECTIONSET);
  const int32_t want[] = {1, 2, 1, 0, 1, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(b[6 + i], want[i]) << "word " << 6 + i;
  EXPECT_EQ(get_record_colour_code(b.data()), 243);
  EXPECT_EQ(colour_rgb(b.data()), 0xff0000u);
}

namespace {
int g_boxes = 0;
int count_box(const char*) {
  ++g_boxes;
  return 1;
}
}  // namespace

TEST(Records, UnknownKindGetsEightWordHeader) {
  ShellServices s = shell_services_headless();
  s.msg_box_ok = s.msg_box_warn = s.msg_box_yes_no = count_box;  // keep the test quiet
  shell_services_install(s);
  auto b = make_record(NODE, 800);
  EXPECT_EQ(rec_headlen(b.data()), 8);
  EXPECT_EQ(b[W_DISPLAY], 1);
  EXPECT_EQ(get_record_listdepth(b.data()), 100);
  EXPECT_EQ(listdepth_of_subtype(800), 100);
  shell_services_reset();
}

TEST(Records, LevelsAndHeaderLengths) {
  struct Case {
    int32_t subtype, level, headlen;
  } cases[] = {
      {ROOT, 0, 99},       {GROUP, 1, 99},    {ICKTXT, 1, 99},     {DIMENSION, 2, 99},
      {POLYHD, 2, 99},     {SURFACE, 2, 99},  {MATERIAL, 2, 99},   {TEXT_STR, 2, 8},
      {SCENE, 1, 99},      {TEXTURE_BOX, 3, 99}, {PDATA, 3, 12},   {ROW, 3, 12},
  };
  for (const Case& c : cases) {
    auto b = make_record(NODE, c.subtype);
    EXPECT_EQ(get_record_listdepth(b.data()), c.level) << c.subtype;
    EXPECT_EQ(get_header_length_for_subtype(c.subtype), c.headlen) << c.subtype;
    EXPECT_EQ(rec_headlen(b.data()), c.headlen) << c.subtype;
  }
  EXPECT_EQ(get_maintype_of(DIMENSION), 300);
}

TEST(Records, InitialContentsByKind) {
  auto s = make_record(NODE, BLEND);
  float box[6];
  EXPECT_FALSE(get_record_cached_bbox(s.data(), box));
  EXPECT_EQ(word_float(s[26]), 1.0f);
  EXPECT_EQ(word_float(s[31]), -1.0f);
  EXPECT_EQ(s[22], -9999);
  EXPECT_EQ(get_record_colour_code(s.data()), 245);

  auto p = make_record(NODE, POLYHD);
  EXPECT_EQ(p[35], -1);
  EXPECT_EQ(word_float(p[29]), -1.0f);
  EXPECT_EQ(get_record_colour_code(p.data()), 240);

  auto d = make_record(NODE, DPROJSET);
  EXPECT_EQ(word_float(d[13]), 1.0f);

  auto t = make_record(POLYL2, TEXTURE_BOX);
  EXPECT_EQ(word_float(t[18]), 1.0f);
  EXPECT_EQ(word_float(t[20]), 1.0f);
  EXPECT_EQ(get_record_colour_code(t.data()), 241);

  auto x = make_record(POLYL3, XPROJ);
  EXPECT_EQ(rec_headlen(x.data()), 12);
  EXPECT_EQ(word_float(x[6]), 1.0f);
  EXPECT_EQ(get_record_colour_code(x.data()), 242);
}

TEST(Records, PaletteCodesFromColourBytes) {
  struct Case {
    uint8_t r, g, b;
    int32_t code;
  } cases[] = {{153, 153, 153, 241}, {0, 178, 255, 242}, {1, 1, 1, 240},
               {255, 0, 0, 243},     {255, 255, 0, 247}, {10, 20, 30, 240}};
  auto b = make_record(NODE, LINESET);
  for (const Case& c : cases) {
    set_bytes(b.data(), c.r, c.g, c.b);
    EXPECT_EQ(get_record_colour_code(b.data()), c.code) << int(c.r) << "," << int(c.g);
  }
  b[W_COLOUR] = 0x55;  // no colour set, low byte carried
  EXPECT_EQ(get_record_colour_code(b.data()), 240);
  set_bytes(b.data(), 1, 2, 3);
  EXPECT_EQ(b[W_COLOUR] & 0xff, 0x55);
}

TEST(Records, SetColourCodeAcceptsShortAndPaletteCodes) {
  struct Case {
    int32_t in, code;
  } cases[] = {{0, 240}, {1, 240}, {10, 241}, {13, 242}, {11, 243}, {15, 244},
               {14, 245}, {12, 246}, {247, 247}, {244, 244}};
  auto b = make_record(NODE, LINESET);
  for (const Case& c : cases) {
    set_record_colour_code(b.data(), c.in);
    EXPECT_EQ(get_record_colour_code(b.data()), c.code) << c.in;
  }
  int32_t before = b[W_COLOUR];
  set_record_colour_code(b.data(), 2);
  set_record_colour_code(b.data(), 248);
  EXPECT_EQ(b[W_COLOUR], before);
}

TEST(Records, ShortHeaderColourReadsGrey) {
  int32_t r[4] = {0, POLYL3, PDATA, 4};
  uint8_t rgb[3];
  get_record_rgb_bytes(r, rgb);
  EXPECT_EQ(rgb[0], 124);
  EXPECT_EQ(rgb[2], 124);
  EXPECT_EQ(get_record_colour_code(r), 240);
}

TEST(Records, OldColourNumbers) {
  struct Case {
    int32_t in, out;
  } cases[] = {{0, 240}, {1, 240}, {2, 241}, {3, 243}, {5, 242}, {7, 244},
               {8, 240}, {10, 240}, {16, 240}, {245, 245}, {99, 240}, {-3, 240}};
  for (const Case& c : cases) {
    int32_t v = c.in;
    old_colour_to_palette_code(&v);
    EXPECT_EQ(v, c.out) << c.in;
  }
}

TEST(Records, TypeNames) {
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {{31, "POLYL3"},     {21, "POLYL2"}, {0, "NONE"},      {10, "NODE"},
               {999, "unknown"},   {-1, "unknown"}, {607, "ICKTXT"}, {316, "SPROJSET"},
               {900, "ROOT"},      {120, "TEXT"},  {423, "IMGTEMPLATE"}};
  for (const Case& c : cases) EXPECT_STREQ(record_type_name(c.code), c.name) << c.code;
}

TEST(Records, KindPredicates) {
  struct Case {
    int32_t subtype;
    bool surface_like, lineset_or_curveset, plain_curve, interset;
  } cases[] = {
      {SURFACE, true, false, false, false},   {POLYHD, true, false, false, false},
      {ICSURF, true, true, true, false},      {INTERSET2, false, true, false, true},
      {INTERTMP, false, true, false, true},   {TEXTURE_SPACE, false, true, false, false},
      {CURVESET, false, true, true, false},   {GROUP, false, false, false, false},
  };
  for (const Case& c : cases) {
    auto b = make_record(NODE, c.subtype);
    EXPECT_EQ(is_surface_like_record(b.data()), c.surface_like) << c.subtype;
    EXPECT_EQ(is_lineset_or_curveset(b.data()), c.lineset_or_curveset) << c.subtype;
    EXPECT_EQ(is_plain_curve_record(b.data()), c.plain_curve) << c.subtype;
    EXPECT_EQ(is_interset_record(b.data()), c.interset) << c.subtype;
  }
  EXPECT_TRUE(is_interset_or_texture_space(make_record(NODE, TEXTURE_SPACE).data()));
}

TEST(Records, TreePredicatesAndCurveForm) {
  auto root = make_record(NODE, ROOT);
  EXPECT_FALSE(record_contains_surface(root.data()));
  EXPECT_FALSE(record_contains_surface(nullptr));
  int visits = 0;
  rec_for_each_child(root.data(), [&](int32_t*) { return ++visits, true; });
  EXPECT_EQ(visits, 0);

  auto group = make_record(NODE, GROUP);
  EXPECT_EQ(get_record_curve_form(group.data()), NONE);
  for (int i = 0; i < 19; ++i) add_child_record(group, NODE, INTERSET3);
  EXPECT_FALSE(is_large_interset3_group(group.data()));
  add_child_record(group, NODE, INTERSET3);
  EXPECT_TRUE(is_large_interset3_group(group.data()));
  add_child_record(group, NODE, BUILD);
  EXPECT_FALSE(is_large_interset3_group(group.data()));
  EXPECT_TRUE(record_contains_surface(group.data()));

  auto set = make_record(NODE, CURVESET);
  EXPECT_EQ(get_record_curve_form(set.data()), NONE);
  add_child_record(set, BSP_CTRL3, ROW);
  EXPECT_EQ(get_record_curve_form(set.data()), BSPLINE);
  EXPECT_EQ(get_record_curve_form(make_record(BEZ_CURV2, PDATA).data()), BEZIER);
  EXPECT_EQ(get_record_curve_form(make_record(POLYL3, PDATA).data()), LINEAR);
}

TEST(Records, ChildWalkStaysInsideParent) {
  auto set = make_record(NODE, CURVESET);
  add_child_record(set, POLYL3, PDATA);
  add_child_record(set, POLYL3, PDATA);
  int32_t* second = set.data() + 99 + 12;
  second[W_DATALEN] = 1000;  // runs past the parent's end
  int visits = 0;
  rec_for_each_child(set.data(), [&](int32_t*) { return ++visits, true; });
  EXPECT_EQ(visits, 1);
  second[W_DATALEN] = 0;
  second[W_HEADLEN] = 0;  // would never advance
  visits = 0;
  rec_for_each_child(set.data(), [&](int32_t*) { return ++visits, true; });
  EXPECT_EQ(visits, 1);
}

}  // namespace core_records_test
