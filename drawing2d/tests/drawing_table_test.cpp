#include "drawing2d/sheet/drawing_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/old_files.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/tests/record_words.h"
#include "model/io/file_upgrades.h"

namespace drawing2d_drawing_table_test {

namespace fs = std::filesystem;
using Words = std::vector<int32_t>;

namespace {

using drawing2d_test_records::header;
using drawing2d_test_records::node;
using drawing2d_test_records::points;

// ---- Record trees made in code -------------------------------------------------------------




// A TEXT record with its anchor, header widened to headlen for long texts.
Words text(int32_t lt, const std::string& s, const std::vector<float>& anchor,
           int32_t headlen = 26) {
  Words r = header(lt, TEXT);
  r.resize(static_cast<std::size_t>(headlen), 0);
  r[W_HEADLEN] = headlen;
  std::memcpy(r.data() + 6, s.c_str(), std::min<std::size_t>(s.size(), (headlen - 6) * 4 - 1));
  for (float x : anchor) r.push_back(float_word(x));
  r[W_DATALEN] = static_cast<int32_t>(anchor.size());
  return r;
}

// What the separation tool hands over for a view: a COLLECTION with one
// list of closed 3D polygons and a text.
Words tool_output(float offset) {
  return node(COLLECTION,
              {node(CURVESET, {points(POLYG3, PDATA, {offset, 0, 1, 4, 0, 2, 4, 3, 3}),
                               points(POLYL3, PDATA, {0, 0, 0, 1, 1, 1}),
                               text(TEXT3, "Front view", {1, 2, 3}),
                               text(TEXT3, "", {1, 2, 3})})});
}

int add_view(int32_t kind, float offset = 0) {
  const Words d = tool_output(offset), h = tool_output(offset + 1), a = tool_output(offset + 2);
  const float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  return add_drawing(kind, d.data(), h.data(), a.data(), m);
}

int32_t* child(int32_t* r, int n) {
  int32_t* found = nullptr;
  int i = 0;
  rec_for_each_child(r, [&](int32_t* c) {
    if (i++ == n) found = c;
    return !found;
  });
  return found;
}

// First record of the tree (depth first) with the subtype.
int32_t* find_subtype(int32_t* r, int32_t st) {
  if (rec_subtype(r) == st) return r;
  int32_t* found = nullptr;
  rec_for_each_child(r, [&](int32_t* c) {
    found = find_subtype(c, st);
    return !found;
  });
  return found;
}

// ---- Files -------------------------------------------------------------------------------

Words file_words(const fs::path& p) {
  const auto bytes = file_bytes<unsigned char>(p);
  Words w(bytes.size() / 4);
  std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}

void put_words(const fs::path& p, const Words& w) { put_bytes(p, w.data(), w.size() * 4); }

// The image as a machine of the other byte order writes it: numbers swapped,
// texts (ROOT words 6-13 and 34-37, the views' names, TEXT words) as they are.
void swap_tree(int32_t* r, bool top) {
  const int32_t h = r[W_HEADLEN], st = r[W_SUBTYPE], lt = r[W_LISTTYPE];
  const int level = listdepth_of_subtype(st);
  auto is_text = [&](int w) {
    if (st == TEXT) return w >= 6;
    if (level == LEVEL_ROOT) return (w >= 6 && w <= 13) || (w >= 34 && w <= 37);
    if (level == LEVEL_GROUP && top) return w >= 6 && w <= 9;
    return false;
  };
  if (lt == NODE)
    rec_for_each_child(r, [&](int32_t* c) {
      swap_tree(c, level == LEVEL_ROOT);
      return true;
    });
  else
    for (int32_t i = 0; i < r[W_DATALEN]; ++i) swap_word_bytes(r + h + i);
  for (int w = 0; w < h; ++w)
    if (!is_text(w)) swap_word_bytes(r + w);
}

// ---- Comparing tables ----------------------------------------------------------------------

// Records equal but for the top header's words 6-21 (its name and the view's
// fields, which the file keeps there).
void expect_same_record(const int32_t* a, const int32_t* b, const char* what) {
  ASSERT_EQ(a == nullptr, b == nullptr) << what;
  if (!a) return;
  Words x(a, rec_end(a)), y(b, rec_end(b));
  ASSERT_EQ(x.size(), y.size()) << what;
  for (std::size_t w = 6; w < 22 && w < static_cast<std::size_t>(rec_headlen(a)); ++w) x[w] = y[w] = 0;
  EXPECT_EQ(x, y) << what;
}

void expect_same_views(const std::vector<DrawingEntry>& a, const std::vector<DrawingEntry>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("view " + std::to_string(i));
    EXPECT_EQ(a[i].stamp, b[i].stamp);
    EXPECT_EQ(a[i].source_index, b[i].source_index);
    EXPECT_EQ(a[i].view_kind, b[i].view_kind);
    EXPECT_EQ(a[i].scale, b[i].scale);
    EXPECT_EQ(a[i].sheet_rect, b[i].sheet_rect);
    EXPECT_EQ(a[i].model_rect, b[i].model_rect);
    const char* names[] = {"drawing", "measures", "hatches", "hidden"};
    for (int s = 0; s < kDrawingSlots; ++s)
      expect_same_record(a[i].record(static_cast<DrawingSlot>(s)),
                         b[i].record(static_cast<DrawingSlot>(s)), names[s]);
  }
}

struct Options {
  int paper, type, big, small, grid_on, view_type;
  double numeric, grid, mx, my;
  std::array<int, kDrawing2dViews> custom;
  bool operator==(const Options&) const = default;
};

Options options() {
  const Drawing2dValues& v = drawing2d_values();
  return {v.paper_size, v.scale_type,    v.scale_enlarge_index, v.scale_reduce_index,
          v.show_grid,  v.view_set,      v.scale_numeric,       v.grid_step,
          v.margin_x,   v.margin_y,      v.custom_views};
}

void set_some_options() {
  set_paper_size(2);
  set_scale_type(2);
  set_scale_enlarge_index(3);
  set_scale_reduce_index(5);
  set_scale_numeric(2.5);
  set_show_grid(1);
  set_grid_step(5);
  set_margin_x(12);
  set_margin_y(8);
  set_view_set(2);
  for (int i = 0; i < kDrawing2dViews; ++i) set_custom_view(i, i % 2);
  compute_drawing_scale();
  apply_view_set();
}

// A drawing file of an older layout: a 48-word ROOT with the scale type and
// indices, one view of 26-word headers.
Words old_drawing_file(int32_t type, float big, float small) {
  Words root = header(NODE, ROOT);
  root.resize(48);
  root[W_HEADLEN] = 48;
  root[27] = 1;
  root[28] = float_word(big);
  root[29] = float_word(small);
  root[30] = type;
  Words view = node(COLLECTION, {node(DRAWING, {points(POLYL2, PDATA, {0, 0, 3, 4})}, 26)}, 26);
  view[10] = 1234;
  view[11] = -1;
  const float rect[8] = {-5, 5, -5, 5, -10, 10, -10, 10};
  for (int k = 0; k < 8; ++k) view[static_cast<std::size_t>(12 + k)] = float_word(rect[k]);
  view[20] = 0;
  view[21] = float_word(9);  // not looked at: the ROOT says
  Words empty = node(GROUP, {}, 26);
  for (const Words* k : {&view, &empty, &empty, &empty}) root.insert(root.end(), k->begin(), k->end());
  root[W_DATALEN] = static_cast<int32_t>(root.size()) - 48;
  return root;
}

int64_t g_now = 1700000000;
int64_t fixed_clock() { return g_now; }

class DrawingTableTest : public FileTest {
 protected:
  DrawingTableTest() : FileTest("drawing_table_test", {313, 2089, 276, 315, 2773, 3301, 7401, 7402}) {}
  void SetUp() override {
    FileTest::SetUp();
    drawing_table_reset(fixed_clock);
    drawing2d_values_reset();
  }
  void TearDown() override {
    drawing_table_reset();
    drawing2d_values_reset();
    FileTest::TearDown();
  }
  fs::path path(const char* name) const { return dir_ / name; }
};

// ---- Tests -------------------------------------------------------------------------------

TEST_F(DrawingTableTest, BareViewIsFourNamedGroupsAndReadsBackEqual) {
  DrawingEntry e;
  e.stamp = 3000000000;  // past int32: kept as uint32
  e.source_index = -1;
  e.view_kind = 4;
  e.scale = 0.5f;
  e.sheet_rect = {-20, 30, -10, 15};
  e.model_rect = {-40, 60, -20, 30};
  drawing_table().entries.push_back(e);
  ASSERT_EQ(write_drawing_file(path("bare.rvd")), 1);

  Words image;
  ASSERT_NE(read_model_file_aux(path("bare.rvd"), image), nullptr);
  std::vector<std::string> names;
  rec_for_each_child(image.data(), [&](const int32_t* c) {
    names.emplace_back(get_record_name(c));
    EXPECT_EQ(rec_subtype(c), GROUP);
    EXPECT_EQ(rec_headlen(c), 99);
    EXPECT_EQ(rec_datalen(c), 0);
    return true;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"drawing0", "measures0", "hatches0", "hidden0"}));

  const std::vector<DrawingEntry> before = drawing_table().entries;
  clear_drawings();
  ASSERT_EQ(read_drawing_file(path("bare.rvd")), 1);
  expect_same_views(drawing_table().entries, before);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(DrawingTableTest, ViewsAndOptionsReadBackEqualAndWriteTheSameFile) {
  set_some_options();
  ASSERT_EQ(add_view(0), 1);
  ASSERT_EQ(add_view(2, 5), 1);
  drawing_table().entries[1].sheet_rect = {1, 2, 3, 4};
  const std::vector<DrawingEntry> before = drawing_table().entries;
  const Options opts = options();
  ASSERT_EQ(write_drawing_file(path("a.rvd")), 1);

  drawing_table_reset(fixed_clock);
  drawing2d_values_reset();
  ASSERT_EQ(read_drawing_file(path("a.rvd")), 1);
  expect_same_views(drawing_table().entries, before);
  EXPECT_EQ(options(), opts);
  EXPECT_EQ(get_drawing_scale(), 1.0 / 7);  // reduction index 5
  EXPECT_EQ(drawing_table().drawing_mode, 2);
  EXPECT_EQ(drawing_table().current_drawing, 0);

  ASSERT_EQ(write_drawing_file(path("b.rvd")), 1);
  EXPECT_EQ(file_words(path("a.rvd")), file_words(path("b.rvd")));
  EXPECT_TRUE(g_boxes.empty());
}

// The file keeps the N of a numeric scale "1 : N"; one that is no finite
// number above 0 reads as 1.
TEST_F(DrawingTableTest, NumericScaleKeepsItsNAndABadOneReadsAsOne) {
  set_scale_type(3);
  ASSERT_EQ(add_view(0), 1);
  struct Case {
    float word;
    double want;
  };
  const Case cases[] = {{50.0f, 50.0}, {0.25f, 0.25}, {0.0f, 1.0}, {-3.0f, 1.0},
                        {std::numeric_limits<float>::quiet_NaN(), 1.0}, {INFINITY, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    set_scale_numeric(50);
    ASSERT_EQ(write_drawing_file(path("n.rvd")), 1);
    Words w = file_words(path("n.rvd"));
    EXPECT_EQ(word_float(w[23]), 50.0f);
    w[23] = float_word(c.word);
    put_words(path("n.rvd"), w);
    set_scale_numeric(7);
    ASSERT_EQ(read_drawing_file(path("n.rvd")), 1);
    EXPECT_EQ(get_scale_numeric(), c.want);
    EXPECT_EQ(get_drawing_scale(), 1.0 / c.want);
  }
}

TEST_F(DrawingTableTest, SwappedFileReadsTheSameTextsIncluded) {
  set_some_options();
  ASSERT_EQ(add_view(0), 1);
  ASSERT_EQ(add_view(9), 1);
  // A long text needs a longer TEXT header.
  const std::string long_text(150, 'x');
  Words t = text(TEXT2, long_text + "!", {5, 6}, 70);
  int32_t* list = child(drawing_table().entries[0].drawing(), 0);
  ASSERT_NE(list, nullptr);
  DrawingEntry& e0 = drawing_table().entries[0];
  const std::ptrdiff_t at = rec_end(list) - e0.drawing();
  e0.records[0].insert(e0.records[0].begin() + at, t.begin(), t.end());
  e0.drawing()[W_DATALEN] += static_cast<int32_t>(t.size());
  child(e0.drawing(), 0)[W_DATALEN] += static_cast<int32_t>(t.size());
  ASSERT_EQ(write_drawing_file(path("native.rvd")), 1);

  Words w = file_words(path("native.rvd"));
  swap_tree(w.data(), false);
  ASSERT_FALSE(image_is_native_order(w.data(), w.size()));
  put_words(path("swapped.rvd"), w);
  ASSERT_EQ(read_drawing_file(path("native.rvd")), 1);
  const std::vector<DrawingEntry> native = drawing_table().entries;
  const Options opts = options();
  drawing_table_reset(fixed_clock);
  drawing2d_values_reset();
  ASSERT_EQ(read_drawing_file(path("swapped.rvd")), 1);
  expect_same_views(drawing_table().entries, native);
  EXPECT_EQ(options(), opts);
  int32_t* first_text = find_subtype(drawing_table().entries[0].drawing(), TEXT);
  ASSERT_NE(first_text, nullptr);
  EXPECT_STREQ(get_record_name_field(first_text), "Front view");
  list = child(drawing_table().entries[0].drawing(), 0);
  int32_t* last = nullptr;
  rec_for_each_child(list, [&](int32_t* c) { return last = c, true; });
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(last + 6)), long_text + "!");
}

// Old files: a ROOT and views of shorter headers; the views take their scale
// from the ROOT's scale type and indices.
TEST_F(DrawingTableTest, OldLayoutTakesTheScaleOfTheScaleType) {
  struct Case {
    int32_t type;
    float big, small, scale;
  };
  const Case cases[] = {{0, 0, 0, 2}, {0, 3.7f, 0, 5}, {2, 0, 0, 0.5f}, {2, 0, 2, 0.25f},
                        {1, 4, 4, 1},  {3, 4, 4, 1},    {0, 20, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    put_words(path("old.rvd"), old_drawing_file(c.type, c.big, c.small));

    ASSERT_EQ(read_drawing_file(path("old.rvd")), 1);
    ASSERT_EQ(drawing_count(), 1);
    const DrawingEntry& e = drawing_table().entries[0];
    EXPECT_EQ(e.scale, c.scale);
    EXPECT_EQ(e.stamp, 1234);
    EXPECT_EQ(e.model_rect, (std::array<double, 4>{-10, 10, -10, 10}));
    ASSERT_NE(e.record(DrawingSlot::kDrawing), nullptr);
    EXPECT_EQ(rec_headlen(e.record(DrawingSlot::kDrawing)), 99);
    const int32_t* line = find_subtype(const_cast<int32_t*>(e.record(DrawingSlot::kDrawing)), PDATA);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(word_float(last_point2d(line)[1]), 4.0f);
    EXPECT_EQ(e.record(DrawingSlot::kMeasures), nullptr);
    EXPECT_EQ(get_paper_size(), 1);
  }
}

TEST_F(DrawingTableTest, StampsIncreaseWithinASecondAndSectionsShareTheirViews) {
  ASSERT_EQ(add_view(0), 1);
  ASSERT_EQ(add_view(2), 1);
  ASSERT_EQ(add_view(8), 1);  // cut from view 1
  const auto& v = drawing_table().entries;
  EXPECT_EQ(v[0].stamp, g_now);
  EXPECT_EQ(v[1].stamp, g_now + 1);
  EXPECT_EQ(v[2].stamp, g_now + 1);
  EXPECT_EQ(v[0].source_index, -1);
  EXPECT_EQ(v[1].source_index, 0);
  EXPECT_EQ(v[2].source_index, 1);
  EXPECT_EQ(drawing_table().current_drawing, 2);
  EXPECT_EQ(drawing_table().previous_drawing, 1);
  select_stamp_base();
  EXPECT_EQ(drawing_table().current_drawing, 1);
  restore_selected_drawing();
  EXPECT_EQ(drawing_table().current_drawing, 2);
}

TEST_F(DrawingTableTest, NewViewRecords) {
  ASSERT_EQ(add_view(0), 1);
  DrawingEntry& e = drawing_table().entries[0];
  int32_t* d = e.drawing();
  EXPECT_EQ(rec_subtype(d), COLLECTION);
  int32_t* list = child(d, 0);
  EXPECT_EQ(rec_subtype(list), DRAWING);
  EXPECT_EQ(rec_listtype(child(list, 0)), POLYG2);
  EXPECT_EQ(rec_datalen(child(list, 0)), 6);
  EXPECT_EQ(rec_listtype(child(list, 2)), TEXT2);
  // The measure record: the GROUP header and an empty copy of the first list.
  EXPECT_EQ(e.capacity(DrawingSlot::kMeasures), kMeasureBlockWords);
  int32_t* m = e.measures();
  EXPECT_EQ(rec_datalen(m), 99);
  EXPECT_EQ(rec_subtype(child(m, 0)), DRAWING);
  EXPECT_EQ(rec_datalen(child(m, 0)), 0);
  EXPECT_FALSE(drawings_have_measures());

  // A drawing record without children: an empty DRAWING list all the same.
  const Words bare = node(COLLECTION, {});
  ASSERT_EQ(add_drawing(1, bare.data(), nullptr, nullptr, nullptr), 1);
  m = drawing_table().entries[1].measures();
  EXPECT_EQ(rec_datalen(m), 99);
  EXPECT_EQ(rec_listtype(child(m, 0)), NODE);
  EXPECT_EQ(rec_subtype(child(m, 0)), DRAWING);
  EXPECT_EQ(rec_datalen(child(m, 0)), 0);
  EXPECT_EQ(drawing_table().entries[1].hidden(), nullptr);
}

TEST_F(DrawingTableTest, TheHundredAndFirstViewIsRefused) {
  for (int i = 0; i < kMaxDrawings; ++i) ASSERT_EQ(add_view(0), 1);
  EXPECT_EQ(add_view(0), 0);
  EXPECT_EQ(drawing_count(), kMaxDrawings);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M7401"});
}

// Every file that is no sound drawing leaves the drawing and its options as
// they were, with a message.
TEST_F(DrawingTableTest, BadFilesChangeNothing) {
  ASSERT_EQ(add_view(0), 1);
  ASSERT_EQ(write_drawing_file(path("good.rvd")), 1);
  const Words good = file_words(path("good.rvd"));
  // 101 bare views.
  drawing_table().entries.resize(101);
  for (DrawingEntry& e : drawing_table().entries) e.view_kind = 0;
  ASSERT_EQ(write_drawing_file(path("many.rvd")), 1);
  drawing_table_reset(fixed_clock);
  ASSERT_EQ(add_view(3, 7), 1);
  set_some_options();
  const std::vector<DrawingEntry> before = drawing_table().entries;
  const Options opts = options();

  auto view0 = [](Words& w) { return child(w.data(), 0); };
  auto set_word = [&](int word, int32_t v) {
    return [=](Words& w) { view0(w)[word] = v; };
  };
  struct Case {
    const char* what;
    std::function<void(Words&)> change;
    const char* message;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"truncated", [](Words& w) { w.pop_back(); }, "M3301"},
      {"cut child", [&](Words& w) { view0(w)[W_DATALEN] += 3; }, "M3301"},
      {"NaN rectangle", set_word(13, float_word(nan)), "M3301"},
      {"infinite record rectangle", set_word(17, float_word(INFINITY)), "M3301"},
      {"kind 99", set_word(20, 99), "M3301"},
      {"kind -2", set_word(20, -2), "M3301"},
      {"scale 0", set_word(21, float_word(0)), "M3301"},
      {"text without its end",
       [](Words& w) { std::memset(find_subtype(w.data(), TEXT) + 6, 'a', 80); }, "M3301"},
      {"odd point list",
       [](Words& w) {
         // A polygon's first data word taken into its header: 5 words of data.
         int32_t* p = find_subtype(w.data(), PDATA);
         ++p[W_HEADLEN];
         --p[W_DATALEN];
       },
       "M3301"},
      {"top record no ROOT", [](Words& w) { w[W_SUBTYPE] = GROUP; }, "M3301"},
      {"view header too short",
       [&](Words& w) {
         // The first view's header cut to 20 words, its data kept.
         int32_t* v = view0(w);
         const std::ptrdiff_t at = v - w.data();
         w.erase(w.begin() + at + 20, w.begin() + at + 99);
         w[static_cast<std::size_t>(at) + W_HEADLEN] = 20;
         w[W_DATALEN] -= 79;
       },
       "M3301"},
      {"empty ROOT", [](Words& w) { w.resize(99), w[W_DATALEN] = 0; }, "M3301"},
      {"not a view record", [&](Words& w) { view0(w)[W_LISTTYPE] = POLYL2; }, "M3301"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Words w = good;
    c.change(w);
    put_words(path("bad.rvd"), w);
    g_boxes.clear();
    EXPECT_EQ(read_drawing_file(path("bad.rvd")), 0);
    EXPECT_EQ(g_boxes, std::vector<std::string>{c.message});
    expect_same_views(drawing_table().entries, before);
    EXPECT_EQ(options(), opts);
  }
  g_boxes.clear();
  EXPECT_EQ(read_drawing_file(path("many.rvd")), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M7402"});
  expect_same_views(drawing_table().entries, before);
  g_boxes.clear();
  EXPECT_EQ(read_drawing_file(path("missing.rvd")), 0);
  EXPECT_EQ(g_boxes.size(), 0u);  // error 313 goes to the error output
  expect_same_views(drawing_table().entries, before);
}

TEST_F(DrawingTableTest, FailedWriteAnswersZeroAndKeepsTheOldFile) {
  EXPECT_EQ(write_drawing_file(path("empty.rvd")), 0);  // no views
  EXPECT_FALSE(fs::exists(path("empty.rvd")));
  ASSERT_EQ(add_view(0), 1);
  EXPECT_EQ(write_drawing_file(dir_ / "no" / "such" / "folder.rvd"), 0);
  EXPECT_EQ(g_boxes.size(), 1u);
  ASSERT_EQ(write_drawing_file(path("a.rvd")), 1);
  const Words kept = file_words(path("a.rvd"));
  fs::create_directories(path("a.rvd.dir"));
  EXPECT_EQ(write_drawing_file(path("a.rvd.dir")), 0);
  EXPECT_EQ(file_words(path("a.rvd")), kept);
}

TEST_F(DrawingTableTest, CoordinateMapsScaleAllButTheHeaderBlock) {
  set_scale_type(0);
  set_scale_enlarge_index(0);
  compute_drawing_scale();  // 2 : 1
  for (int kind : {0, kViewHeader}) {
    SCOPED_TRACE(kind);
    DrawingEntry e;
    e.view_kind = kind;
    e.sheet_rect = {10, 30, -5, 15};
    e.model_rect = {-10, 10, 0, 20};
    drawing_table().entries = {e};
    drawing_table().current_drawing = 0;
    const double d = kind == kViewHeader ? 1 : 2;
    double x = 0, y = 0;
    record_to_sheet(0, 0, &x, &y);
    EXPECT_DOUBLE_EQ(x, 20);
    EXPECT_DOUBLE_EQ(y, -5);
    record_to_sheet(10 / d, 10 / d, &x, &y);
    EXPECT_DOUBLE_EQ(x, 30);  // a record length of 10 / d covers 10 mm
    EXPECT_DOUBLE_EQ(y, 5);
    sheet_to_record(30, 5, &x, &y);
    EXPECT_DOUBLE_EQ(x, 10 / d);
    EXPECT_DOUBLE_EQ(y, 10 / d);
  }
}

// A header block drawing with 12 texts fills cells (0,0) to (2,1); the
// rectangle from (2,2) gets its default places and no text, the cells left of
// it in rows 3 and 4 keep what they held.
TEST_F(DrawingTableTest, HeaderCellsFromTheHeaderBlock) {
  std::vector<Words> items;
  for (int i = 0; i < 12; ++i) {
    const std::string s = i == 4 ? "" : "T" + std::to_string(i);
    items.push_back(text(TEXT2, s, {float(i), float(2 * i)}));
    items.push_back(points(POLYL2, PDATA, {0, 0, 1, 1}));
    items.push_back(text(TEXT2, "", {0, 0}));
  }
  const Words drawing = node(GROUP, {node(DRAWING, items)});
  DrawingEntry e;
  e.view_kind = kViewHeader;
  e.model_rect = {0, 100, 0, 50};
  e.records[0] = drawing;
  drawing_table().entries = {DrawingEntry{}, e};
  for (int k = 0; k < kHeaderRows; ++k)
    for (int l = 0; l < kHeaderColumns; ++l) {
      set_header_text(k, l, "old");
      set_header_position(k, l, -7, -7);
    }
  read_header_cells();
  const auto& cells = drawing2d_values().header_cells;
  EXPECT_EQ(cells[0][0].text, "T0");
  EXPECT_EQ(cells[0][0].x, 0);
  EXPECT_EQ(cells[2][1].text, "T11");
  EXPECT_EQ(cells[2][1].y, 22);
  // An empty text: no text, the default place.
  EXPECT_FALSE(cells[0][4].text);
  EXPECT_EQ(cells[0][4].x, 0 + 4 * 100 / 5 + 1);
  EXPECT_EQ(cells[0][4].y, 0 + 4 * 50 / 5 + 1);
  for (int k = 2; k <= 4; ++k)
    for (int l = 2; l <= 4; ++l) {
      EXPECT_FALSE(cells[k][l].text);
      EXPECT_EQ(cells[k][l].x, l * 20 + 1);
      EXPECT_EQ(cells[k][l].y, (4 - k) * 10 + 1);
    }
  for (int k = 3; k <= 4; ++k)
    for (int l = 0; l <= 1; ++l) EXPECT_EQ(cells[k][l].text, "old");
}

// With RV_FUZZ_SEEDS set to a folder, drawing files for the fuzz target are
// written there: two views and a header block with texts, the same file
// swapped, an old layout and a bare view.
TEST_F(DrawingTableTest, SeedFilesForTheFuzzTarget) {
  const char* out = std::getenv("RV_FUZZ_SEEDS");
  if (!out) GTEST_SKIP();
  const fs::path dir(out);
  set_some_options();
  ASSERT_EQ(add_view(0), 1);
  ASSERT_EQ(add_view(8), 1);
  DrawingEntry header;
  header.view_kind = kViewHeader;
  header.model_rect = {0, 100, 0, 50};
  header.records[0] = node(GROUP, {node(DRAWING, {text(TEXT2, "1 : 1", {1, 2}),
                                                  points(POLYL2, PDATA, {0, 0, 1, 1}),
                                                  text(TEXT2, "", {0, 0})})});
  drawing_table().entries.push_back(header);
  ASSERT_EQ(write_drawing_file(dir / "written.rvd"), 1);
  Words w = file_words(dir / "written.rvd");
  swap_tree(w.data(), false);
  put_words(dir / "swapped.rvd", w);
  put_words(dir / "old.rvd", old_drawing_file(0, 1, 0));
  drawing_table().entries = {DrawingEntry{}};
  ASSERT_EQ(write_drawing_file(dir / "bare.rvd"), 1);
}

}  // namespace

}  // namespace drawing2d_drawing_table_test
