// The table of the HTML editor's table dialog, without the dialog: a grid of
// rows × columns cells, each with its column's width and its row's height in
// size units, merged into blocks, and the table's mark-up.
//
// A merged block of R rows and C columns keeps, at its top-left cell (the
// anchor), row span R and column span C; the other cells of its first row
// row span R and column span -1; those of its first column row span -1 and
// column span C; the rest -1 and -1. An unmerged cell is an anchor of spans
// 1 and 1. Only anchors are drawn, selected and written.
//
// Changes that would cut through a merged block answer a message for the
// user and change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HtmlTableCell {
  int width = 10;   // of the cell's column, in size units
  int height = 10;  // of the cell's row
  int row_span = 1;
  int col_span = 1;
  int x = 0;  // left edge of the column in size units (layout)
  int y = 0;  // top edge of the row
};

// The texts of the refusals.
inline constexpr const char* kHtmlTableShrinkQuestion =
    "New table is smaller than old. Some of the cells\r\nto be removed are merged together. Continue "
    "with new size?";
inline constexpr const char* kHtmlTableUnmergeMessage =
    "Some of the cells to be removed are merged together.\r\nPlease unmerge them by splitting the "
    "merged cells before deleting a row or a column";

class HtmlTable {
 public:
  int rows() const { return rows_; }
  int columns() const { return cols_; }
  bool empty() const { return rows_ <= 0 || cols_ <= 0; }
  const HtmlTableCell& cell(int r, int c) const { return cells_[index(r, c)]; }
  HtmlTableCell& cell(int r, int c) { return cells_[index(r, c)]; }

  int selected_row = -1, selected_col = -1;  // -1 none
  bool has_selection() const { return selected_row >= 0 && selected_col >= 0; }
  float scale = 1.0f;  // preview pixels per unit, from the last fit
  int margin = 5;
  uint8_t border[3] = {0, 0, 0};

  // Resizes to a × b keeping the top-left cells; spans reaching past the
  // new edge are cut. When a kept cell's block reaches past it, ask(question)
  // decides (null: yes). True when the table changed.
  bool set_size(int a, int b, bool (*ask)(const char*) = nullptr);
  // A new row before (below false) or after the selected cell's row, a new
  // column before (right false) or after its column; a new row or column
  // inside a merged block widens the block.
  bool insert_row(bool below);
  bool insert_column(bool right);
  // The selected cell's row or column removed; refused with *message when a
  // block of more than one row (column) covers it.
  bool delete_row(std::string* message);
  bool delete_column(std::string* message);
  // The selected anchor's block with the block right of it / under it, when
  // that one has the same row span / column span.
  bool merge_right();
  bool merge_below();
  bool can_merge_right() const;
  bool can_merge_below() const;
  // Every cell of the selected block back to spans 1 and 1.
  bool split();
  // The selected column's widths and the selected row's heights.
  bool set_cell_size(int width, int height);

  // A cell's size in units: the widths across its column span, the heights
  // down its row span.
  int cell_width_units(int r, int c) const;
  int cell_height_units(int r, int c) const;
  // Column x and row y of every cell; the totals.
  void layout(int* total_width = nullptr, int* total_height = nullptr);
  // scale for a preview of w × h pixels (layout first).
  void fit(int w, int h);
  // An anchor's rectangle in preview pixels (margin included).
  void cell_rect(int r, int c, int* left, int* top, int* right, int* bottom) const;
  // The selection becomes the first anchor in row order under the preview
  // point, or none. True when a cell was hit.
  bool select_at(int px, int py);

  // The table mark-up with the last scale; empty without a table.
  std::string html() const;

 private:
  std::size_t index(int r, int c) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c);
  }
  void replace(int rows, int cols, std::vector<HtmlTableCell> cells);
  void set_block(int r, int c, int rs, int cs);

  int rows_ = 0, cols_ = 0;
  std::vector<HtmlTableCell> cells_;
};
