#include "core/old_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/shell.h"
#include "core/tree_edit.h"

namespace core_old_files_test {

namespace {

// A record of an old file, laid out by hand.
struct Rec {
  int32_t lt, st, hl;
  std::map<int, int32_t> words;  // header words
  std::vector<Rec> kids;         // children of a NODE list
  std::vector<int32_t> data;     // data of any other record
  std::string text;              // at word 6 (word 10 for a ROOT)
};

std::size_t emit(std::vector<int32_t>& b, std::size_t at, const Rec& r) {
  b.resize(std::max(b.size(), at + static_cast<std::size_t>(r.hl)), 0);
  b[at + W_LISTTYPE] = r.lt;
  b[at + W_SUBTYPE] = r.st;
  b[at + W_HEADLEN] = r.hl;
  for (const auto& [w, v] : r.words) b[at + static_cast<std::size_t>(w)] = v;
  if (!r.text.empty())
    std::memcpy(&b[at + (r.st == ROOT ? 10 : 6)], r.text.c_str(), r.text.size() + 1);
  std::size_t end = at + static_cast<std::size_t>(r.hl);
  if (r.lt == NODE) {
    for (const Rec& k : r.kids) end += emit(b, end, k);
  } else {
    b.resize(std::max(b.size(), end + r.data.size()), 0);
    std::copy(r.data.begin(), r.data.end(), b.begin() + static_cast<std::ptrdiff_t>(end));
    end += r.data.size();
  }
  b[at + W_DATALEN] = static_cast<int32_t>(end - at - static_cast<std::size_t>(r.hl));
  return end - at;
}

std::vector<int32_t> floats(std::initializer_list<float> f) {
  std::vector<int32_t> w;
  for (float x : f) w.push_back(float_word(x));
  return w;
}

int32_t f(float x) { return float_word(x); }

std::vector<int32_t> words_at(const int32_t* p) { return {p, p + rec_totlen(p)}; }

int32_t* child(int32_t* r, int n) { return get_nth_child(r, n); }

std::vector<std::string> g_boxes;
int record_box(const char* text) {
  g_boxes.emplace_back(text ? text : "");
  return 1;
}

class OldFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_warn = record_box;
    shell_services_install(s);
    model_block_init();
  }
  void TearDown() override {
    core_state_reset();
  }
  // The tree in a block of its own, as the reader leaves it; capacity = its length + spare.
  void load(const Rec& root, std::size_t spare = 0) {
    std::vector<int32_t> b;
    emit(b, 0, root);
    cap_ = b.size() + spare;
    buf_ = alloc_words(cap_);
    std::copy(b.begin(), b.end(), buf_);
  }
  int32_t* buf_ = nullptr;
  std::size_t cap_ = 0;
};

const Rec kFace = {POLYG3, FACE, 12, {}, {}, floats({0, 0, 0, 2, 0, 0, 0, 3, 1}), ""};

TEST_F(OldFiles, NativeImageIsLeftAlone) {
  load({NODE, ROOT, 99, {{5, 1}, {47, 800}}, {{NODE, GROUP, 99, {{5, 1}}, {kFace}, {}, "g"}}, {}, "m"});
  const std::vector<int32_t> before = words_at(buf_);
  EXPECT_TRUE(image_is_native_order(buf_, cap_));
  EXPECT_EQ(convert_model_byte_order(buf_, cap_), 1);
  EXPECT_EQ(words_at(buf_), before);
  EXPECT_EQ(upgrade_old_model_file(&buf_, &cap_), 0);  // version 800: nothing to do
  EXPECT_EQ(words_at(buf_), before);
}

TEST_F(OldFiles, ForeignImageThatDoesNotFitIsRefused) {
  load({NODE, ROOT, 99, {{5, 1}}, {{NODE, GROUP, 99, {}, {kFace}, {}, ""}}, {}, ""});
  buf_[99 + 99 + W_DATALEN] = 500;  // the face reaches past its group
  for (std::size_t i = 0; i < cap_; ++i) swap_word_bytes(buf_ + i);
  EXPECT_FALSE(image_is_native_order(buf_, cap_));
  EXPECT_EQ(swapped_total_length(buf_), static_cast<int64_t>(cap_));
  EXPECT_EQ(convert_model_byte_order(buf_, cap_), 0);
}

// A machine of the other byte order writes numbers swapped and texts as they
// are: a drawing ROOT's option text (words 34-37) and a TEXT record's whole
// header from word 6, also a longer one, come back as written; an old ROOT's
// light directions in the same words are numbers.
TEST_F(OldFiles, ForeignImageKeepsDrawingTextsAndLongTexts) {
  const std::string long_text(200, 'q');
  const Rec list = {NODE, DRAWING, 99, {}, {{POLYL2, TEXT, 60, {}, {}, floats({1, 2}), long_text}}, {}, ""};
  struct Case {
    int32_t root_headlen, lights;
    bool text34;
  };
  for (const Case c : {Case{99, 0, true}, Case{48, 0, true}, Case{48, 2, false}}) {
    SCOPED_TRACE(c.root_headlen * 10 + c.lights);
    load({NODE, ROOT, c.root_headlen, {{5, 1}, {22, c.lights}, {35, f(2.5f)}},
          {{NODE, GROUP, 99, {}, {list}, {}, "g"}}, {}, "r"});
    if (c.text34) std::memcpy(buf_ + 34, "1010101" "12", 10);
    const std::vector<int32_t> native = words_at(buf_);
    for (std::size_t i = 0; i < cap_; ++i) swap_word_bytes(buf_ + i);
    auto keep = [&](int32_t* r, int first, int last) {
      for (int w = first; w <= last; ++w) swap_word_bytes(r + w);
    };
    keep(buf_, 6, 13);
    if (c.text34) keep(buf_, 34, 37);
    int32_t* g = buf_ + c.root_headlen;
    keep(g, 6, 13);
    keep(g + 99 + 99, 6, 59);
    ASSERT_EQ(convert_model_byte_order(buf_, cap_), 1);
    EXPECT_EQ(words_at(buf_), native);
  }
}

TEST_F(OldFiles, Version320GetsLongHeadersAndCachedBoxes) {
  const Rec mesh = {NODE, POLYHD, 26, {{15, 2}}, {kFace, {POLYL3, TEXTURE_BOX, 24, {}, {}, {}, "tex"}}, {}, "mesh"};
  const Rec sections = {NODE, SECTIONSET, 26, {{6, 4}}, {{POLYL3, SECTION, 12, {}, {}, floats({1, 1, 1, 2, 2, 2}), ""}}, {}, ""};
  load({NODE, ROOT, 48, {{5, 1}, {14, 48 + 26}, {26, 9999}, {47, 320}},
        {{NODE, GROUP, 26, {}, {mesh, sections}, {}, "group"}}, {}, "old"});
  const std::vector<int32_t> face_data(kFace.data);

  ASSERT_EQ(upgrade_old_model_file(&buf_, &cap_), 1);
  int32_t* root = buf_;
  EXPECT_EQ(get_root_file_version(root), 400);
  EXPECT_EQ(rec_headlen(root), 48);
  EXPECT_EQ(root[26], 0);
  EXPECT_STREQ(get_record_name(root), "old");
  int32_t* group = child(root, 1);
  EXPECT_EQ(rec_headlen(group), 48);
  EXPECT_STREQ(get_record_name(group), "group");
  int32_t* poly = child(group, 1);
  EXPECT_EQ(rec_headlen(poly), 48);
  EXPECT_STREQ(get_record_name(poly), "mesh");
  EXPECT_EQ(poly[32], 0);
  float box[6];
  ASSERT_TRUE(get_record_cached_bbox(poly, box));
  const float expect[6] = {0, 0, 0, 2, 3, 1};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], expect[i]) << i;
  int32_t* face = child(poly, 1);
  EXPECT_EQ(rec_headlen(face), 12);
  EXPECT_EQ(std::vector<int32_t>(rec_data(face), rec_end(face)), face_data);
  EXPECT_EQ(rec_headlen(child(poly, 2)), 99);
  int32_t* set = child(group, 2);
  EXPECT_EQ(rec_headlen(set), 48);
  EXPECT_EQ(set[6], 1);  // 4 + 1 wraps to 1
  EXPECT_EQ(get_root_current_record(root), poly);
  EXPECT_TRUE(model_tree_is_valid(buf_, cap_, false));
}

TEST_F(OldFiles, Version32GetsShortHeaders) {
  const Rec curves = {NODE, CURVESET, 48, {{23, f(7)}}, {{POLYG3, FACE, 7, {}, {}, floats({1, 2, 3}), ""},
                                                         {POLYL3, TEXT, 26, {}, {}, floats({0, 0, 0}), "abc"}}, {}, ""};
  const Rec scene = {NODE, SCENE, 45, {{18, f(5)}}, {{NODE, LIGHTOBJ, 40, {{18, f(1)}}, {}, {}, ""}}, {}, "SCENE"};
  load({NODE, ROOT, 48, {{5, 1}, {23, f(1)}, {24, f(2)}, {25, f(3)}, {47, 32}},
        {{NODE, GROUP, 48, {{23, f(4)}, {24, f(5)}}, {curves}, {}, "g"}, scene}, {}, "r"});

  ASSERT_EQ(upgrade_old_model_file(&buf_, &cap_), 1);
  int32_t* root = buf_;
  EXPECT_EQ(get_root_file_version(root), 320);
  float v[3];
  get_record_vector23(root, v, 3);
  EXPECT_EQ(v[0] + v[1] + v[2], 0.0f);
  int32_t* group = child(root, 1);
  EXPECT_EQ(rec_headlen(group), 26);
  get_record_vector23(group, v, 3);
  EXPECT_EQ(v[0] + v[1] + v[2], 0.0f);
  int32_t* set = child(group, 1);
  EXPECT_EQ(rec_headlen(set), 26);
  EXPECT_EQ(rec_headlen(child(set, 1)), 12);
  int32_t* text = child(set, 2);
  EXPECT_EQ(rec_headlen(text), 26);
  EXPECT_STREQ(get_record_name_field(text), "abc");
  int32_t* sc = child(root, 2);
  EXPECT_EQ(rec_headlen(sc), 45);
  EXPECT_EQ(sc[18], f(5));
  EXPECT_EQ(rec_headlen(child(sc, 1)), 40);
}

TEST_F(OldFiles, OldestLayoutGainsASceneFromItsLightsAndThenVersion400) {
  std::map<int, int32_t> head = {{5, 1}, {15, f(0)}, {16, f(0)}, {17, f(1)}, {22, 3}, {47, 0}};
  const float lights[3][3] = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) head[23 + 3 * i + k] = f(lights[i][k]);
  const Rec mesh = {NODE, POLYHD, 20, {{15, 5}}, {{POLYG3, FACE, 7, {}, {}, floats({0, 0, 0, 1, 0, 0, 0, 1, 0}), ""}}, {}, ""};
  const Rec sections = {NODE, SECTIONSET, 20, {{6, 1}}, {}, {}, ""};
  const Rec inter = {NODE, INTERSET2, 20, {}, {}, {}, ""};
  load({NODE, ROOT, 48, head, {{NODE, GROUP, 16, {}, {mesh, sections, inter}, {}, "g"}}, {}, "r"});

  ASSERT_EQ(upgrade_old_model_file(&buf_, &cap_), 1);
  int32_t* root = buf_;
  EXPECT_EQ(get_root_file_version(root), 320);
  EXPECT_EQ(get_root_word22(root), 0);
  ASSERT_EQ(count_scene_lights(root), 3);
  EXPECT_EQ(rec_headlen(find_scene_record(root)), 48);
  int32_t* group = child(root, 1);
  EXPECT_EQ(rec_headlen(group), 26);
  int32_t* poly = child(group, 1);
  EXPECT_EQ(rec_headlen(poly), 26);
  EXPECT_EQ(poly[15], 0);
  EXPECT_NE(poly[21], 0);  // a new modification stamp
  EXPECT_EQ(rec_headlen(child(poly, 1)), 12);
  int32_t* set = child(group, 2);
  EXPECT_EQ(set[6], 4);
  EXPECT_EQ(set[10], 1);
  EXPECT_STREQ(get_record_name(child(group, 3)), " ");

  // The second step: version 400 with 48-word headers; the lights stay where they were.
  ASSERT_EQ(upgrade_old_model_file(&buf_, &cap_), 1);
  root = buf_;
  EXPECT_EQ(get_root_file_version(root), 400);
  EXPECT_EQ(rec_headlen(child(child(root, 1), 1)), 48);
  ASSERT_EQ(count_scene_lights(root), 3);
  for (int i = 0; i < 3; ++i) {
    float p[3];
    ASSERT_TRUE(get_light_position(root, i + 1, p));
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p[k], lights[i][k]) << i << k;
  }
  EXPECT_EQ(rec_headlen(get_scene_light(root, 1)), 48);
  EXPECT_EQ(upgrade_old_model_file(&buf_, &cap_), 0);
}

TEST_F(OldFiles, UpgradeThatMoreThanDoublesTheTreeFitsItsBlock) {
  // Thousands of 5-word sub-records become 13 words each: far beyond half as large again.
  Rec mesh = {NODE, POLYHD, 8, {}, {}, {}, ""};
  for (int i = 0; i < 3000; ++i) mesh.kids.push_back({POLYL3, PDATA, 4, {}, {}, {i}, ""});
  load({NODE, ROOT, 26, {{5, 1}}, {{NODE, GROUP, 8, {}, {mesh}, {}, ""}}, {}, ""});
  ASSERT_EQ(upgrade_old_model_file(&buf_, &cap_), 1);
  EXPECT_TRUE(model_tree_is_valid(buf_, cap_, false));
  EXPECT_EQ(rec_totlen(buf_), 48 + 26 + 26 + 3000 * 13);
  EXPECT_GE(cap_, static_cast<std::size_t>(rec_totlen(buf_)));
  int32_t* poly = child(child(buf_, 1), 1);
  EXPECT_EQ(*rec_data(child(poly, 1)), 0);
  EXPECT_EQ(*rec_data(child(poly, 3000)), 2999);
}

TEST_F(OldFiles, BrokenTreeIsNotUpgraded) {
  load({NODE, ROOT, 48, {{5, 1}, {47, 320}}, {{NODE, GROUP, 26, {}, {kFace}, {}, ""}}, {}, ""});
  buf_[48 + W_DATALEN] += 3;  // the group's children no longer fill it
  int32_t* before = buf_;
  EXPECT_EQ(upgrade_old_model_file(&buf_, &cap_), -1);
  EXPECT_EQ(buf_, before);
  EXPECT_EQ(g_boxes, std::vector<std::string>{""});  // message 3301 (no catalogue here)
}

}  // namespace

}  // namespace core_old_files_test
