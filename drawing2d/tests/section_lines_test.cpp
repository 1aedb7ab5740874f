#include "drawing2d/sheet/section_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/curves_init.h"
#include "drawing2d/drawing_editor.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/drawing_texts.h"
#include "drawing2d/sheet/measures.h"
#include "drawing2d/sheet/sheet_hooks.h"
#include "drawing2d/sheet/view_layout.h"
#include "drawing2d/tests/record_words.h"
#include "surfaces/surfaces_init.h"

namespace drawing2d_section_lines_test {

namespace {

using drawing2d_test_records::header;
using drawing2d_test_records::node;
using drawing2d_test_records::points;

using Words = std::vector<int32_t>;



// A view of the separation tool's form: a w x h rectangle about the origin.
Words rectangle_view(float w, float h) {
  Words p = header(POLYG3, PDATA);
  for (float v : {-w / 2, -h / 2, 0.f, w / 2, -h / 2, 0.f, w / 2, h / 2, 0.f, -w / 2, h / 2, 0.f})
    p.push_back(float_word(v));
  p[W_DATALEN] = 12;
  return node(COLLECTION, {node(CURVESET, {p})});
}

int add_view(int kind, float w, float h) {
  const Words d = rectangle_view(w, h);
  EXPECT_EQ(add_drawing(kind, d.data(), nullptr, nullptr, nullptr), 1);
  const int i = drawing_count() - 1;
  place_new_view(kind, i);
  return i;
}

DrawingEntry& at(int i) { return drawing_table().entries[static_cast<std::size_t>(i)]; }

// The records of a view's committed measures.
std::vector<int32_t*> measure_records(int i) {
  int32_t* m = at(i).measures();
  if (!m) return {};
  const auto lists = rec_children(m);
  return lists.empty() ? std::vector<int32_t*>{} : rec_children(lists[0]);
}

bool is_text(const int32_t* r) { return rec_listtype(r) == TEXT2 && rec_subtype(r) == TEXT; }
std::string text_of(const int32_t* r) { return reinterpret_cast<const char*>(r + 6); }
std::array<float, 2> point(const int32_t* r, int k) {
  float p[2];
  copy_point2d(p, get_point2d(r, k));
  return {p[0], p[1]};
}

int g_asked = 0;
int g_answer = 1;
std::string g_text;
int yes_no(const char* text) {
  ++g_asked;
  g_text = text ? text : "";
  return g_answer;
}

class SectionLines : public ::testing::Test {
 protected:
  void SetUp() override {
    curves_init();
    surfaces_init();
    drawing2d_values_reset();
    drawing_table_reset();
    drawing_texts_reset();
    measures_reset();
    section_lines_reset();
    ShellServices s = shell_services_headless();
    s.msg_box_yes_no = yes_no;
    shell_services_install(s);
    install_sheet_hooks();  // the question's text as the editor has it
    g_asked = 0;
    g_answer = 1;
  }
  void TearDown() override {
    sheet_hooks_reset();
    shell_services_reset();
    section_lines_reset();
    measures_reset();
    drawing_texts_reset();
    drawing_table_reset();
    drawing2d_values_reset();
  }

  // A line from a to b picked with two presses and shown.
  static void pick_line(std::array<float, 2> a, std::array<float, 2> b) {
    pick_section_point_at(0, a.data());
    pick_section_point_at(1, b.data());
    show_section_line();
  }
};

TEST_F(SectionLines, PicksMakeAnAxisParallelLineFromTheFirstPoint) {
  struct Case {
    std::array<float, 2> b;
    int vertical;
    std::array<float, 2> end;
  };
  for (const Case& c : {Case{{30, 4}, 0, {30, 10}}, Case{{-30, 12}, 0, {-30, 10}},
                        Case{{3, -20}, 1, {5, -20}}, Case{{9, 14}, 1, {5, 14}}}) {
    SCOPED_TRACE(c.b[0]);
    pick_line({5, 10}, c.b);
    EXPECT_EQ(section_state().section_vertical, c.vertical);
    EXPECT_EQ((std::array<float, 2>{section_state().section_end[0], section_state().section_end[1]}), c.end);
    // The work list holds the line alone.
    const auto kids = rec_children(measure_scratch());
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(point(kids[0], 1), (std::array<float, 2>{5, 10}));
    EXPECT_EQ(point(kids[0], 2), c.end);
  }
}

TEST_F(SectionLines, SlidingMovesBothEndsAcrossTheLineAndReportsThePosition) {
  add_view(0, 100, 60);
  pick_line({0, -20}, {0, 20});
  const float press[2] = {1, 0};
  pick_drag_start_at(press);
  const float m[2] = {6, 3};
  EXPECT_EQ(move_section_line_at(0, m), 1);
  const SectionState& s = section_state();
  EXPECT_FLOAT_EQ(s.section_start[0], 5);
  EXPECT_FLOAT_EQ(s.section_end[0], 5);
  EXPECT_FLOAT_EQ(s.section_start[1], -20);
  EXPECT_FLOAT_EQ(s.section_end[1], 20);
  int vertical = -1;
  double dx = 0, dy = 0;
  EXPECT_EQ(get_section_position(&vertical, &dx, &dy), 1);
  EXPECT_EQ(vertical, 1);
  EXPECT_DOUBLE_EQ(dx, 55);  // from the view's left extent at -50
  EXPECT_EQ(g_asked, 0);

  // A horizontal line drawn right to left follows the mouse up.
  pick_line({20, 0}, {-20, 0});
  pick_drag_start_at(press);
  const float up[2] = {-7, 4};
  move_section_line_at(0, up);
  EXPECT_FLOAT_EQ(s.section_start[1], 4);
  EXPECT_FLOAT_EQ(s.section_end[1], 4);
  EXPECT_FLOAT_EQ(s.section_start[0], 20);
  get_section_position(&vertical, &dx, &dy);
  EXPECT_DOUBLE_EQ(dy, 34);
}

TEST_F(SectionLines, ALineThatMissesTheViewAsksBeforeItIsKept) {
  struct Case {
    int scale_type;  // 1 real size, 0 enlarged 2 : 1
    float y;         // the horizontal line's height, record units
    int answer;
    int asked, result;
  };
  for (const Case c : {Case{1, 40, 1, 1, 1}, Case{1, 40, 0, 1, 0}, Case{1, 20, 0, 0, 1},
                       Case{0, 20, 0, 0, 1}, Case{0, 40, 0, 1, 0}, Case{1, 30, 1, 1, 1}}) {
    SCOPED_TRACE(c.scale_type * 1000 + c.y * 10 + c.answer);
    drawing_table_reset();
    set_scale_type(c.scale_type);
    compute_drawing_scale();
    add_view(0, 100, 60);  // extent -50..50 by -30..30 in record units
    g_asked = 0;
    g_answer = c.answer;
    pick_line({-60, c.y}, {60, c.y});
    pick_drag_start_at(section_state().section_start);
    EXPECT_EQ(move_section_line_at(1, section_state().section_start), c.result);
    EXPECT_EQ(g_asked, c.asked);
    if (c.asked) {
      EXPECT_EQ(g_text, "Section line does not split the model.\nContinue?");
    }
    EXPECT_EQ(measure_scratch() != nullptr, c.result == 1);
  }
}

TEST_F(SectionLines, SidePickSetsTheDirectionAndLabelsBothEndsWithTheNextLetter) {
  add_view(0, 100, 60);
  pick_line({-60, 10}, {60, 10});
  const float above[2] = {0, 25};
  ASSERT_EQ(place_section_labels_at(above), 1);
  const SectionState& s = section_state();
  EXPECT_EQ((std::array<double, 3>{s.section_direction[0], s.section_direction[1], s.section_direction[2]}),
            (std::array<double, 3>{0, 1, 0}));
  EXPECT_EQ((std::array<double, 3>{s.section_point[0], s.section_point[1], s.section_point[2]}),
            (std::array<double, 3>{-60, 10, 0}));
  EXPECT_EQ(s.section_count, 1);
  EXPECT_EQ(rec_datalen(measure_scratch()), 0);  // committed

  // Line, arrowhead, shaft, arrowhead, shaft, then two letter groups.
  const auto recs = measure_records(0);
  ASSERT_GE(recs.size(), 9u);
  std::vector<std::string> texts;
  std::vector<std::array<float, 2>> anchors;
  for (const int32_t* r : recs)
    if (is_text(r)) {
      texts.push_back(text_of(r));
      anchors.push_back(point(r, 1));
    }
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "A", "A", "A"}));
  EXPECT_NEAR(anchors[0][0], -60, 1e-5);
  EXPECT_NEAR(anchors[0][1], 10 - 8.8, 1e-5);  // below the line
  EXPECT_NEAR(anchors[2][0], 60, 1e-5);
  // The arrowheads' tips on the ends, their bases below: they point up.
  const int32_t* arrow = recs[1];
  ASSERT_EQ(rec_listtype(arrow), POLYG2);
  EXPECT_EQ(point(arrow, 1), (std::array<float, 2>{-60, 10}));
  for (int k = 2; k <= get_point2d_count(arrow); ++k) EXPECT_LT(point(arrow, k)[1], 10.0f);
  const int32_t* shaft = recs[2];
  EXPECT_EQ(point(shaft, 2), (std::array<float, 2>{-60, 2}));
  EXPECT_EQ(pick_mark(3), PickMark::pick_point(3));
  EXPECT_EQ(pick_mark(1), PickMark{});

  // The next section is B; a pick left of a vertical line looks along -x.
  pick_line({20, -25}, {20, 25});
  const float left[2] = {0, 0};
  ASSERT_EQ(place_section_labels_at(left), 1);
  EXPECT_EQ(s.section_direction[0], -1);
  EXPECT_EQ(s.section_direction[1], 0);
  EXPECT_EQ(text_of(measure_records(0).back()), "B");
}

TEST_F(SectionLines, TheSectionViewGoesBesideItsViewWithItsTitle) {
  const int cut = add_view(0, 100, 60);
  pick_line({0, -40}, {0, 40});
  const float right[2] = {10, 0};
  ASSERT_EQ(place_section_labels_at(right), 1);
  // What the section view generation does: a view of kind 8, laid out.
  const int section = add_view(8, 60, 40);
  ASSERT_EQ(drawing_table().previous_drawing, cut);
  place_section_view(section_state().section_direction);
  double c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  get_view_sheet_box(cut, &c0, &c1, &r0, &r1);
  const auto& sr = at(section).sheet_rect;
  EXPECT_NEAR(sr[0], c1 + 10, 1e-4);
  EXPECT_NEAR(sr[1] - sr[0], 60, 1e-4);
  // At first over the cut view's area: its centre's height is kept.
  EXPECT_NEAR((sr[2] + sr[3]) / 2, (r0 + r1) / 2, 1e-4);
  const auto recs = measure_records(section);
  ASSERT_FALSE(recs.empty());
  ASSERT_TRUE(is_text(recs.front()));
  EXPECT_EQ(text_of(recs.front()), "A -- A");
  EXPECT_EQ(point(recs.front(), 1), (std::array<float, 2>{0, -23}));

  // Seen from below, a horizontal cut's view goes under the view.
  drawing_table().current_drawing = cut;
  pick_line({-60, 0}, {60, 0});
  const float below[2] = {0, -10};
  ASSERT_EQ(place_section_labels_at(below), 1);
  const int second = add_view(9, 60, 40);
  place_section_view(section_state().section_direction);
  EXPECT_NEAR(at(second).sheet_rect[3], r0 - 10, 1e-4);
  EXPECT_EQ(text_of(measure_records(second).front()), "B -- B");
}

TEST_F(SectionLines, DrawingModeIsOneOnlyForOne) {
  for (const auto& [set, got] : {std::pair{1, 1}, {2, 2}, {0, 2}, {7, 2}}) {
    set_drawing_mode(set);
    EXPECT_EQ(get_drawing_mode(), got);
  }
}

}  // namespace

}  // namespace drawing2d_section_lines_test
