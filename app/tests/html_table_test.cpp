// The table dialog's table: merges, splits, inserted and deleted rows and
// columns under the merged-cell rules, the preview's fit and pick, the
// mark-up.
#include "app/html_table.h"

#include <gtest/gtest.h>

#include <string>

namespace app_html_table_test {

namespace {

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The rows of the mark-up.
std::vector<std::string> rows_of(const std::string& html) {
  std::vector<std::string> out;
  for (std::size_t at = html.find("<tr"); at != std::string::npos; at = html.find("<tr", at + 1))
    out.push_back(html.substr(at, html.find("</tr>", at) - at));
  return out;
}

HtmlTable table(int r, int c) {
  HtmlTable t;
  t.set_size(r, c);
  return t;
}

bool no(const char*) { return false; }
bool yes(const char*) { return true; }

}  // namespace

TEST(HtmlTable, MergeRightOnTheFirstCellWritesOneColspanCellThenTwoCells) {
  HtmlTable t = table(2, 2);
  t.selected_row = t.selected_col = 0;
  ASSERT_TRUE(t.merge_right());
  t.border[0] = 0x12, t.border[1] = 0xab, t.border[2] = 0xff;
  const std::vector<std::string> rows = rows_of(t.html());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(count(rows[0], "<td"), 1);
  EXPECT_EQ(count(rows[0], "<td colspan=\"2\""), 1);
  EXPECT_EQ(count(rows[1], "<td"), 2);
  EXPECT_EQ(t.html(),
            "<table style=\"border:none;border-collapse:collapse\"><tr style=\"margin:0\"><td colspan=\"2\" "
            "style=\"border:1px solid #12abff;margin:0;width:20px;height:10px;\"></td></tr><tr "
            "style=\"margin:0\"><td style=\"border:1px solid #12abff;margin:0;width:10px;height:10px;\"></td><td "
            "style=\"border:1px solid #12abff;margin:0;width:10px;height:10px;\"></td></tr></table>");
  EXPECT_EQ(t.cell(0, 1).row_span, 1);
  EXPECT_EQ(t.cell(0, 1).col_span, -1);
}

TEST(HtmlTable, MergesFollowTheBlockInvariant) {
  HtmlTable t = table(3, 3);
  t.selected_row = t.selected_col = 0;
  ASSERT_TRUE(t.merge_right());
  EXPECT_FALSE(t.merge_below());  // the cell below spans one column, the block two
  t.selected_row = 1;
  ASSERT_TRUE(t.merge_right());
  t.selected_row = 0;
  ASSERT_TRUE(t.merge_below());
  const int want[4][2] = {{2, 2}, {2, -1}, {-1, 2}, {-1, -1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(t.cell(k / 2, k % 2).row_span, want[k][0]) << k;
    EXPECT_EQ(t.cell(k / 2, k % 2).col_span, want[k][1]) << k;
  }
  EXPECT_EQ(count(t.html(), "<td"), 9 - 3);
}

TEST(HtmlTable, MergeNeedsANeighbourOfTheSameSpan) {
  HtmlTable t = table(2, 3);
  t.selected_row = 0, t.selected_col = 1;
  ASSERT_TRUE(t.merge_below());  // (0,1)-(1,1): row span 2
  t.selected_col = 0;
  EXPECT_FALSE(t.merge_right());  // the neighbour spans 2 rows, the cell 1
  t.selected_col = 2;
  EXPECT_FALSE(t.merge_right());  // the last column
  t.selected_row = 0, t.selected_col = 1;
  EXPECT_FALSE(t.merge_right());  // (0,2) spans one row, the block two
  EXPECT_EQ(t.cell(0, 1).col_span, 1);
}

TEST(HtmlTable, ARowInsertedInsideAThreeRowBlockMakesItFourRows) {
  HtmlTable t = table(4, 2);
  t.selected_row = 0, t.selected_col = 0;
  ASSERT_TRUE(t.merge_below());
  ASSERT_TRUE(t.merge_below());
  ASSERT_EQ(t.cell(0, 0).row_span, 3);
  t.selected_row = 1;
  ASSERT_TRUE(t.insert_row(true));  // after row 1: inside the block
  ASSERT_EQ(t.rows(), 5);
  EXPECT_EQ(t.cell(0, 0).row_span, 4);
  for (int r = 1; r < 4; ++r) EXPECT_EQ(t.cell(r, 0).row_span, -1) << r;
  EXPECT_EQ(t.cell(4, 0).row_span, 1);
  EXPECT_EQ(t.cell(2, 1).row_span, 1);  // the other column: a new cell
  // A row above the table's first row stays outside the block.
  t.selected_row = 0;
  ASSERT_TRUE(t.insert_row(false));
  EXPECT_EQ(t.cell(0, 0).row_span, 1);
  EXPECT_EQ(t.cell(1, 0).row_span, 4);
}

TEST(HtmlTable, AColumnInsertedInsideABlockWidensIt) {
  HtmlTable t = table(2, 3);
  t.selected_row = 1, t.selected_col = 0;
  ASSERT_TRUE(t.merge_right());
  t.selected_row = 0;
  ASSERT_TRUE(t.merge_right());
  ASSERT_TRUE(t.merge_below());
  ASSERT_TRUE(t.insert_column(true));  // after column 0, inside the 2 x 2 block
  EXPECT_EQ(t.columns(), 4);
  EXPECT_EQ(t.cell(0, 0).col_span, 3);
  EXPECT_EQ(t.cell(1, 0).col_span, 3);
  EXPECT_EQ(t.cell(0, 1).row_span, 2);
  EXPECT_EQ(t.cell(0, 1).col_span, -1);
  EXPECT_EQ(t.cell(1, 1).row_span, -1);
}

TEST(HtmlTable, DeletingARowThroughAVerticalMergeIsRefusedAndChangesNothing) {
  HtmlTable t = table(3, 2);
  t.selected_row = 0, t.selected_col = 1;
  ASSERT_TRUE(t.merge_below());
  const std::string before = t.html();
  t.selected_row = 1, t.selected_col = 0;
  std::string message;
  EXPECT_FALSE(t.delete_row(&message));
  EXPECT_EQ(message, kHtmlTableUnmergeMessage);
  EXPECT_EQ(t.rows(), 3);
  EXPECT_EQ(t.html(), before);
  // A row holding only a horizontal merge goes with its cells.
  HtmlTable h = table(2, 2);
  h.selected_row = h.selected_col = 0;
  ASSERT_TRUE(h.merge_right());
  message.clear();
  ASSERT_TRUE(h.delete_row(&message));
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(h.rows(), 1);
  EXPECT_EQ(h.cell(0, 1).col_span, 1);
  EXPECT_FALSE(h.has_selection());
}

TEST(HtmlTable, DeletingTheOnlyRowLeavesNoTable) {
  HtmlTable t = table(1, 3);
  t.selected_row = 0, t.selected_col = 0;
  ASSERT_TRUE(t.delete_row(nullptr));
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.html(), "");
  EXPECT_TRUE(t.set_size(2, 2));
  EXPECT_FALSE(t.empty());
}

TEST(HtmlTable, DeletingAColumnThroughAHorizontalMergeIsRefused) {
  HtmlTable t = table(2, 3);
  t.selected_row = 1, t.selected_col = 1;
  ASSERT_TRUE(t.merge_right());
  t.selected_row = 0, t.selected_col = 2;
  std::string message;
  EXPECT_FALSE(t.delete_column(&message));
  EXPECT_EQ(t.columns(), 3);
  t.selected_col = 0;
  ASSERT_TRUE(t.delete_column(&message));
  EXPECT_EQ(t.columns(), 2);
  EXPECT_EQ(t.cell(1, 0).col_span, 2);
}

TEST(HtmlTable, ShrinkingThroughABlockAsksAndYesCutsIt) {
  HtmlTable t = table(4, 4);
  t.selected_row = 2, t.selected_col = 1;
  ASSERT_TRUE(t.merge_right());
  t.selected_row = 1;
  ASSERT_TRUE(t.merge_right());
  ASSERT_TRUE(t.merge_below());
  EXPECT_FALSE(t.set_size(2, 2, no));
  EXPECT_EQ(t.rows(), 4);
  ASSERT_TRUE(t.set_size(2, 2, yes));
  EXPECT_EQ(t.cell(1, 1).row_span, 1);
  EXPECT_EQ(t.cell(1, 1).col_span, 1);
  EXPECT_FALSE(t.has_selection() && t.selected_row >= 2);
  EXPECT_FALSE(t.set_size(2, 2, yes));  // the same size: nothing
}

TEST(HtmlTable, SplitBringsBackTheCellsAndTheirSizes) {
  HtmlTable t = table(2, 2);
  t.selected_row = t.selected_col = 0;
  ASSERT_TRUE(t.set_cell_size(30, 20));
  ASSERT_TRUE(t.merge_right());
  EXPECT_EQ(t.cell_width_units(0, 0), 40);
  ASSERT_TRUE(t.split());
  EXPECT_EQ(t.cell(0, 1).col_span, 1);
  EXPECT_EQ(t.cell_width_units(0, 0), 30);
  EXPECT_EQ(t.cell_height_units(0, 1), 20);
  EXPECT_FALSE(t.split());
}

TEST(HtmlTable, ThePreviewFitsAndAClickSelectsTheAnchorUnderIt) {
  HtmlTable t = table(2, 2);
  t.selected_row = t.selected_col = 0;
  ASSERT_TRUE(t.merge_right());
  t.fit(50, 110);  // 20 x 20 units in 40 x 100 pixels: 2 pixels a unit
  EXPECT_FLOAT_EQ(t.scale, 2.0f);
  int l, tp, r, b;
  t.cell_rect(1, 1, &l, &tp, &r, &b);
  EXPECT_EQ(l, 25);
  EXPECT_EQ(tp, 25);
  EXPECT_EQ(r, 45);
  EXPECT_EQ(b, 45);
  EXPECT_TRUE(t.select_at(40, 10));  // right half of the merged first row
  EXPECT_EQ(t.selected_row, 0);
  EXPECT_EQ(t.selected_col, 0);
  EXPECT_TRUE(t.select_at(26, 30));
  EXPECT_EQ(t.selected_col, 1);
  EXPECT_FALSE(t.select_at(200, 200));
  EXPECT_FALSE(t.has_selection());
  EXPECT_NE(t.html().find("width:40px;height:20px;"), std::string::npos);
}

}  // namespace app_html_table_test
