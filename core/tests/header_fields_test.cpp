#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "core/shell.h"

namespace core_header_fields_test {

namespace {



// An OBJECT of an old file: a header of `headlen` words, nothing after it.
std::vector<int32_t> old_object(int32_t headlen, int32_t subtype = LINESET) {
  std::vector<int32_t> b(static_cast<size_t>(headlen), 0);
  b[W_LISTTYPE] = NODE;
  b[W_SUBTYPE] = subtype;
  b[W_HEADLEN] = headlen;
  return b;
}

uint32_t g_now = 0;
uint32_t fixed_clock() { return g_now; }

// The main model buffer for one test, released again afterwards.
struct MainModel {
  std::vector<int32_t> words = make_record(NODE, ROOT);
  MainModel() { model_buffer = words.data(); }
  ~MainModel() { model_buffer = nullptr; }
};

}  // namespace

TEST(HeaderFields, NamesAreCutToTheirField) {
  struct Case {
    int32_t subtype;
    const char* text;
    const char* stored;
  } cases[] = {
      {LINESET, "abcdefghijklmnopqrst", "abcdefghijklmno"},
      {GROUP, "abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {LINESET, "abcdefghijklmnop", "abcdefghijklmno"},
      {GROUP, "0123456789012345678901234567890123", "0123456789012345678901234567890"},
      {ROOT, "abcdefghijklmnopqrst", "abcdefghijklmno"},
  };
  for (const Case& c : cases) {
    auto b = make_record(NODE, c.subtype);
    std::string caller = c.text;
    set_record_name(b.data(), caller.c_str());
    EXPECT_STREQ(get_record_name(b.data()), c.stored) << c.subtype;
    EXPECT_EQ(caller, c.text);  // the caller's text is left alone
  }
  auto root = make_record(NODE, ROOT);
  set_record_name(root.data(), "model");
  EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(root.data() + 10), "model", 6), 0);
}

TEST(HeaderFields, TextSettersLeaveTheCallersText) {
  char text[100];
  std::memset(text, 'x', 99);
  text[99] = '\0';
  auto obj = make_record(NODE, LINESET);
  set_record_material_name(obj.data(), text);
  EXPECT_EQ(std::strlen(get_record_material_name(obj.data())), 15u);
  auto t = make_record(POLYL3, TEXT);
  set_text_string(t.data(), text);
  EXPECT_EQ(std::strlen(get_record_name_field(t.data())), 79u);
  auto root = make_record(NODE, ROOT);
  set_root_text34(root.data(), text);
  EXPECT_EQ(std::strlen(get_root_text34(root.data())), 15u);
  EXPECT_EQ(std::strlen(text), 99u);

  std::string long_name(300, 'n');
  auto tex = make_record(POLYL2, TEXTURE_BOX);
  set_texture_long_name(tex.data(), long_name.c_str());
  EXPECT_EQ(std::strlen(get_texture_long_name(tex.data())), 255u);
  EXPECT_EQ(get_texture_long_name(obj.data()), nullptr);
}

TEST(HeaderFields, JoinNameKeeps31Characters) {
  char out[32];
  join_name(out, sizeof out, "0123456789012345678901234", "abcdefghij");
  EXPECT_STREQ(out, "0123456789012345678901234abcdef");
  std::string n(31, 'a');
  append_name_part(n, "b");
  EXPECT_EQ(n.size(), 31u);
  append_name_part(n, nullptr);
  char small[4];
  join_name(small, sizeof small, "abcdef", nullptr);
  EXPECT_STREQ(small, "abc");
}

TEST(HeaderFields, WriteToShortHeaderWarnsAndChangesNothing) {
  struct Case {
    void (*set)(int32_t*, int32_t);
    int32_t headlen;
    const char* warning;
  } cases[] = {
      {set_record_word79, 15, "Warning - old data file: header < 16\n"},
      {set_record_word71, 15, "Warning - old data file: header < 16\n"},
      {set_record_word14, 14, "Warning - old data file: header < 15\n"},
      {set_record_word28, 22, "Warning - old data file: header < 23\n"},
      {set_record_word70, 48, "Warning - old data file: header < 71\n"},
  };
  for (const Case& c : cases) {
    auto b = old_object(c.headlen);
    auto before = b;
    testing::internal::CaptureStderr();
    c.set(b.data(), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    EXPECT_EQ(b, before);
  }
  auto face = make_record(POLYG3, FACE);
  testing::internal::CaptureStderr();
  set_record_name(face.data(), "face");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning - old data file: header < 10\n");
  EXPECT_STREQ(get_record_name(face.data()), "");
}

TEST(HeaderFields, OldHeaderLengthsHoldOnlyTheirWords) {
  auto b48 = old_object(48, POLYHD);
  set_record_word33(b48.data(), 1);
  set_record_word34(b48.data(), 2);
  set_record_word35(b48.data(), 3);
  EXPECT_EQ(get_record_word33(b48.data()), 1);
  EXPECT_EQ(get_record_word34(b48.data()), 2);
  EXPECT_EQ(get_record_word35(b48.data()), 3);
  const float box[6] = {0, 0, 0, 1, 2, 3};
  float out[6];
  set_record_cached_bbox(b48.data(), box);
  EXPECT_TRUE(get_record_cached_bbox(b48.data(), out));
  EXPECT_EQ(out[5], 3.0f);
  testing::internal::CaptureStderr();
  set_record_word57_bit0(b48.data(), 1);
  set_record_word72(b48.data(), 5);
  set_record_word79(b48.data(), 5);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(get_record_word57_bit0(b48.data()), 0);
  EXPECT_EQ(get_record_word72(b48.data()), 0);
  EXPECT_EQ(get_record_word79(b48.data()), 0);

  auto b26 = old_object(26, POLYHD);
  float v[3];
  EXPECT_EQ(set_record_vector23(b26.data(), 1, 2, 3), 1);
  EXPECT_EQ(get_record_vector23(b26.data(), v, 3), 1);
  EXPECT_EQ(v[2], 3.0f);
  set_record_cached_bbox(b26.data(), box);
  EXPECT_FALSE(get_record_cached_bbox(b26.data(), out));
  set_record_word33(b26.data(), 1);
  EXPECT_EQ(get_record_word33(b26.data()), 0);
  testing::internal::CaptureStderr();
  set_record_word34(b26.data(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning - old data file: header < 35\n");
  EXPECT_EQ(get_record_word34(b26.data()), 0);
}

TEST(HeaderFields, ReferenceVectorPlaces) {
  float v[3] = {9, 9, 9};
  auto sub = make_record(POLYL3, PDATA);  // 12 words: words 9-11
  EXPECT_EQ(set_record_vector23(sub.data(), 4, 5, 6), 1);
  EXPECT_EQ(word_float(sub[9]), 4.0f);
  EXPECT_EQ(get_record_vector23(sub.data(), v, 2), 1);
  EXPECT_EQ(v[1], 5.0f);
  EXPECT_EQ(v[2], 9.0f);  // only two asked
  auto text = make_record(POLYL3, TEXT);
  EXPECT_EQ(set_record_vector23(text.data(), 1, 1, 1), 0);
  EXPECT_EQ(get_record_vector23(text.data(), v, 3), 0);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(set_record_vector23(old_object(20).data(), 1, 1, 1), 0);
}

TEST(HeaderFields, SectionSettingsAreCorrectedWhenRead) {
  struct Case {
    int32_t (*get)(int32_t*);
    int word;
    int32_t stored, answer;
  } cases[] = {
      {get_section_word9, 9, 5, 0},  {get_section_word9, 9, 10, 10}, {get_section_word9, 9, 1, 1},
      {get_section_word6, 6, 7, 1},  {get_section_word6, 6, 4, 4},   {get_section_word7, 7, 0, 2},
      {get_section_word8, 8, 3, 1},  {get_section_word8, 8, 2, 2},
  };
  for (const Case& c : cases) {
    auto b = make_record(NODE, SECTIONSET);
    b[c.word] = c.stored;
    EXPECT_EQ(c.get(b.data()), c.answer) << c.word << " " << c.stored;
    EXPECT_EQ(b[c.word], c.answer);
  }
  auto other = make_record(NODE, CURVESET);
  set_record_name(other.data(), "curves");
  EXPECT_EQ(get_section_word6(other.data()), 1);
  EXPECT_STREQ(get_record_name(other.data()), "curves");  // not a section set: untouched
}

TEST(HeaderFields, StampsAreConsecutiveWithinOneSecond) {
  MainModel main;
  g_now = 1000;
  modification_stamps_reset(fixed_clock);
  EXPECT_EQ(next_modification_stamp(nullptr, 1), 1000u);
  EXPECT_EQ(next_modification_stamp(nullptr, 1), 1001u);
  EXPECT_EQ(get_root_first_stamp(model_buffer), 1000u);
  EXPECT_EQ(get_root_last_stamp(model_buffer), 1001u);
  g_now = 5000;
  EXPECT_EQ(next_modification_stamp(nullptr, 0), 5000u);
  EXPECT_EQ(get_root_last_stamp(model_buffer), 1001u);  // not stored
  modification_stamps_reset();
}

TEST(HeaderFields, StampsStayOrderedPast2038) {
  MainModel main;
  g_now = 0x7fffffffu;
  modification_stamps_reset(fixed_clock);
  auto a = make_record(NODE, CURVESET);
  auto b = make_record(NODE, CURVESET);
  stamp_record_modified(a.data(), 0);
  g_now = 0x80000010u;
  stamp_record_modified(b.data(), 0);
  EXPECT_LT(get_record_modification_stamp(a.data()), get_record_modification_stamp(b.data()));
  EXPECT_EQ(get_record_modification_stamp(b.data()), 0x80000010u);
  EXPECT_EQ(get_root_last_stamp(model_buffer), 0x80000010u);
  modification_stamps_reset();
}

TEST(HeaderFields, NoMainModelNoStamp) {
  model_buffer = nullptr;
  modification_stamps_reset();
  EXPECT_EQ(next_modification_stamp(nullptr, 1), 0u);
}

namespace {
int g_changes = 0, g_backups = 0;
void on_change(int32_t*) { ++g_changes; }
void on_backup(int32_t*, int code) { g_backups += code == 9999; }
}  // namespace

TEST(HeaderFields, StampWithCodeCallsHooksAndInvalidatesBox) {
  MainModel main;
  g_now = 10;
  modification_stamps_reset(fixed_clock);
  ShellServices s = shell_services_headless();
  s.record_change_hook = on_change;
  s.record_backup_hook = on_backup;
  shell_services_install(s);
  g_changes = g_backups = 0;

  auto poly = make_record(NODE, POLYHD);
  const float box[6] = {0, 0, 0, 1, 1, 1};
  float out[6];
  set_record_cached_bbox(poly.data(), box);
  set_record_word32(poly.data(), 1);
  stamp_record_modified(poly.data(), 9999);
  EXPECT_EQ(g_changes, 1);
  EXPECT_EQ(g_backups, 1);
  EXPECT_FALSE(get_record_cached_bbox(poly.data(), out));

  auto face = make_record(NODE, ICSURF);  // an ICSURF object keeps its box
  set_record_cached_bbox(face.data(), box);
  stamp_record_modified(face.data(), 0);
  EXPECT_TRUE(get_record_cached_bbox(face.data(), out));
  EXPECT_EQ(g_changes, 1);

  auto group = make_record(NODE, GROUP);  // groups carry no stamp
  stamp_record_modified(group.data(), 9999);
  EXPECT_EQ(group[21], 0);
  EXPECT_EQ(g_changes, 1);
  shell_services_reset();
  modification_stamps_reset();
}

TEST(HeaderFields, FindRecordByStamp) {
  MainModel main;
  g_now = 100;
  modification_stamps_reset(fixed_clock);
  auto root = make_record(NODE, ROOT);
  std::vector<int32_t> group = make_record(NODE, GROUP);
  add_child_record(group, NODE, CURVESET);
  add_child_record(group, NODE, LINESET);
  root.resize(99 + group.size());
  std::memcpy(root.data() + 99, group.data(), group.size() * sizeof(int32_t));
  root[W_DATALEN] = rec_totlen(group.data());
  int32_t* second = root.data() + 99 + 99 + 99;
  uint32_t v = get_record_modification_stamp(second);  // the first gets a stamp on the way
  EXPECT_NE(v, 0u);
  EXPECT_EQ(find_record_by_stamp(root.data(), v), second);
  EXPECT_EQ(find_record_by_stamp(root.data(), 1), nullptr);
  modification_stamps_reset();
}

TEST(HeaderFields, CachedBox) {
  auto s = make_record(NODE, SURFACE);
  float out[6];
  const float box[6] = {-1, -2, -3, 1, 2, 3};
  set_record_cached_bbox(s.data(), box);
  ASSERT_TRUE(get_record_cached_bbox(s.data(), out));
  EXPECT_EQ(out[1], -2.0f);
  invalidate_record_bbox(s.data());
  EXPECT_FALSE(get_record_cached_bbox(s.data(), out));
  auto group = make_record(NODE, ICKTXT);  // word 26 of a group is its mesh handle
  set_record_word26_ptr(group.data(), 42);
  invalidate_record_bbox(group.data());
  EXPECT_EQ(get_record_word26_ptr(group.data()), 42);
  auto poly = make_record(NODE, POLYHD);  // and not on a surface-like record
  set_record_word26_ptr(poly.data(), 42);
  EXPECT_EQ(word_float(poly[26]), 1.0f);
  EXPECT_EQ(get_record_word26_ptr(poly.data()), 0);
}

TEST(HeaderFields, MarkedDisplayPair) {
  auto set = make_record(NODE, CURVESET);
  add_child_record(set, POLYL3, PDATA);
  int32_t* child = set.data() + 99;
  set_record_display_state(set.data(), 2);
  set_tree_display_state(set.data(), 0);
  EXPECT_EQ(get_record_display_state(set.data()), -1);
  EXPECT_EQ(get_record_display_state(child), 0);
  EXPECT_FALSE(record_is_displayed(set.data()));
  EXPECT_EQ(set[W_DISPLAY] & 0xff, 0);
  set_tree_display_state(set.data(), 1);
  EXPECT_EQ(get_record_display_state(set.data()), 2);
  EXPECT_EQ(get_record_display_state(child), 1);

  recode_record_display_state(child, 1);
  EXPECT_EQ(get_record_display_state(child), 2);
  normalise_display_states(set.data());
  EXPECT_EQ(get_record_display_state(set.data()), 1);
  EXPECT_EQ(get_record_display_state(child), 1);

  auto poly = make_record(NODE, POLYHD);  // descent stops at surface-like records
  add_child_record(poly, POLYG3, FACE);
  set_tree_display_state(poly.data(), 0);
  EXPECT_EQ(get_record_display_state(poly.data() + 99), 1);

  int32_t short_rec[5] = {0, POLYL3, PDATA, 5, 0};
  EXPECT_TRUE(record_is_displayed(short_rec));
  EXPECT_EQ(get_record_display_state(short_rec), 0);
}

TEST(HeaderFields, DisplayWordBits) {
  auto b = make_record(NODE, LINESET);
  set_record_flag_byte(b.data(), 0x0b);
  set_record_layer_bits(b.data(), 100, 1);
  int32_t f = 0;
  EXPECT_EQ(get_record_layer_bits(b.data(), &f), 100);
  EXPECT_EQ(f, 1);
  set_record_layer_bits(b.data(), 128, 0);  // refused
  set_record_layer_bits(b.data(), 5, 2);    // refused
  EXPECT_EQ(get_record_layer_bits(b.data(), &f), 100);
  EXPECT_EQ(get_record_flag_byte(b.data()), 0x0b);
  EXPECT_EQ(get_record_display_state(b.data()), 1);
  set_record_display_state(b.data(), -1);
  EXPECT_EQ(get_record_flag_byte(b.data()), 0x0b);
  EXPECT_EQ(get_record_layer_bits(b.data(), &f), 100);
}

TEST(HeaderFields, CurrentRecordOffset) {
  auto root = make_record(NODE, ROOT);
  add_child_record(root, NODE, GROUP);
  int32_t* group = root.data() + 99;
  set_record_offset_word14(group, root.data());
  EXPECT_EQ(get_root_current_record(root.data()), group);
  EXPECT_EQ(get_current_record_offset(root.data()), 99);
  set_current_record_offset(root.data(), 5000);
  EXPECT_EQ(get_root_current_record(root.data()), root.data());
  EXPECT_EQ(root[14], 0);
  set_current_record_offset(root.data(), -3);
  EXPECT_EQ(get_record_current_record(root.data()), root.data());
}

TEST(HeaderFields, TextureScaleByHeaderLength) {
  struct Case {
    int32_t headlen;
    int answer;
    float s2;
  } cases[] = {{18, 0, 1.0f}, {20, 1, 2.0f}, {99, 3, 4.0f}};
  for (const Case& c : cases) {
    auto b = old_object(99, TEXTURE_BOX);
    b[18] = float_word(2.0f);
    b[20] = float_word(4.0f);
    b[W_HEADLEN] = c.headlen;
    float s[3];
    EXPECT_EQ(get_texture_scale(b.data(), s), c.answer);
    EXPECT_EQ(s[2], c.s2);
  }
}

TEST(HeaderFields, KindTestedFields) {
  auto inter = make_record(NODE, INTERSET2);
  set_interset_word21(inter.data(), 7);
  EXPECT_EQ(inter[20], -9999);
  EXPECT_EQ(get_interset_word21(inter.data()), 0);  // no name yet
  set_record_name(inter.data(), "cut");
  EXPECT_EQ(get_interset_word21(inter.data()), 7);

  auto s = make_record(NODE, SURFACE);
  EXPECT_FALSE(surface_word22_flag_is_set(s.data()));
  set_surface_word22_flag(s.data(), 1);
  EXPECT_TRUE(surface_word22_flag_is_set(s.data()));

  auto root = make_record(NODE, ROOT);
  set_root_word22(root.data(), 12);
  EXPECT_EQ(get_root_word22(root.data()), 8);

  auto group = make_record(NODE, GROUP);
  set_group_word74(group.data(), 3);
  EXPECT_EQ(get_group_word74(group.data()), 3);
  auto obj = make_record(NODE, LINESET);
  set_group_word74(obj.data(), 3);
  EXPECT_EQ(get_group_word74(obj.data()), 0);

  set_record_word22_bit1(obj.data(), 1);
  EXPECT_EQ(get_record_word22_bit1(obj.data()), 1);
  EXPECT_EQ(get_record_word22_bit0(obj.data()), 0);

  increment_record_counter41(group.data(), 13);
  add_to_record_counter41(group.data(), 13, 4);
  EXPECT_EQ(get_record_counter41(group.data(), 13), 5);
  EXPECT_EQ(group[54], 5);
  set_record_counter41(group.data(), 14, 1);  // out of range
  EXPECT_EQ(group[55], 0);

  auto sub = make_record(POLYL3, PDATA);
  set_record_word20(sub.data(), 5);  // SUBOBJECTs have no kind word
  EXPECT_EQ(get_record_word20(sub.data()), 0);
  EXPECT_EQ(get_subrecord_float6(sub.data()), 1.0f);
  set_record_word7_flag(sub.data(), 1);
  EXPECT_TRUE(record_word7_flag_is_set(sub.data()));

  auto dproj = make_record(NODE, DPROJSET);
  EXPECT_EQ(get_dproj_scale(dproj.data()), 1.0f);
  set_dproj_scale(dproj.data(), 2.5f);
  EXPECT_EQ(get_dproj_scale(dproj.data()), 2.5f);
}

TEST(HeaderFields, ClearIntersetFlags) {
  auto group = make_record(NODE, GROUP);
  add_child_record(group, NODE, INTERSET2);
  std::vector<int32_t> set = make_record(NODE, INTERSET2);
  add_child_record(set, POLYL2, INTER);
  // put the set with its child at the group's end
  int32_t tot = rec_totlen(group.data());
  group.resize(static_cast<size_t>(tot) + set.size());
  std::memcpy(group.data() + tot, set.data(), set.size() * sizeof(int32_t));
  group[W_DATALEN] += rec_totlen(set.data());
  int32_t* child = group.data() + tot + 99;
  set_record_word7_flag(child, 1);
  clear_interset_word7_flags(group.data());
  EXPECT_FALSE(record_word7_flag_is_set(child));
}

}  // namespace core_header_fields_test
