#include "app/html_table.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

int scaled(int units, float scale) { return static_cast<int>(static_cast<float>(units) * scale + 0.5f); }

}  // namespace

void HtmlTable::replace(int rows, int cols, std::vector<HtmlTableCell> cells) {
  rows_ = std::max(rows, 0);
  cols_ = std::max(cols, 0);
  cells_ = std::move(cells);
  if (selected_row >= rows_ || selected_col >= cols_) selected_row = selected_col = -1;
}

void HtmlTable::set_block(int r, int c, int rs, int cs) {
  for (int i = 0; i < rs; ++i)
    for (int j = 0; j < cs; ++j) {
      HtmlTableCell& x = cell(r + i, c + j);
      x.row_span = i == 0 ? rs : -1;
      x.col_span = j == 0 ? cs : -1;
    }
}

bool HtmlTable::set_size(int a, int b, bool (*ask)(const char*)) {
  if ((a <= 0 && b <= 0) || (a == rows_ && b == cols_)) return false;
  a = std::max(a, 0);
  b = std::max(b, 0);
  bool cut = false;
  for (int r = 0; r < std::min(a, rows_); ++r)
    for (int c = 0; c < std::min(b, cols_); ++c) {
      const HtmlTableCell& x = cell(r, c);
      if ((x.row_span > 1 && r + x.row_span > a) || (x.col_span > 1 && c + x.col_span > b)) cut = true;
    }
  if (cut && ask && !ask(kHtmlTableShrinkQuestion)) return false;
  std::vector<HtmlTableCell> next(static_cast<std::size_t>(a) * static_cast<std::size_t>(b));
  for (int r = 0; r < std::min(a, rows_); ++r)
    for (int c = 0; c < std::min(b, cols_); ++c) {
      HtmlTableCell x = cell(r, c);
      if (r + x.row_span > a) x.row_span = a - r;
      if (c + x.col_span > b) x.col_span = b - c;
      next[static_cast<std::size_t>(r) * static_cast<std::size_t>(b) + static_cast<std::size_t>(c)] = x;
    }
  replace(a, b, std::move(next));
  return true;
}

bool HtmlTable::insert_row(bool below) {
  if (!has_selection()) return false;
  const int at = selected_row + (below ? 1 : 0);
  const int n = rows_ + 1;
  std::vector<HtmlTableCell> next(static_cast<std::size_t>(n) * static_cast<std::size_t>(cols_));
  auto put = [&](int r, int c) -> HtmlTableCell& {
    return next[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c)];
  };
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) put(r < at ? r : r + 1, c) = cell(r, c);
  if (at > 0 && at < rows_)
    for (int c = 0; c < cols_; ++c) {
      const HtmlTableCell& under = put(at + 1, c);
      if (under.row_span > 0) continue;
      // The new row cuts through a block: the block grows by it.
      put(at, c).row_span = under.row_span;
      put(at, c).col_span = under.col_span;
      for (int r = at - 1; r >= 0; --r)
        if (put(r, c).row_span > 0) {
          ++put(r, c).row_span;
          break;
        }
    }
  replace(n, cols_, std::move(next));
  return true;
}

bool HtmlTable::insert_column(bool right) {
  if (!has_selection()) return false;
  const int at = selected_col + (right ? 1 : 0);
  const int n = cols_ + 1;
  std::vector<HtmlTableCell> next(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(n));
  auto put = [&](int r, int c) -> HtmlTableCell& {
    return next[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)];
  };
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) put(r, c < at ? c : c + 1) = cell(r, c);
  if (at > 0 && at < cols_)
    for (int r = 0; r < rows_; ++r) {
      const HtmlTableCell& beside = put(r, at + 1);
      if (beside.col_span > 0) continue;
      put(r, at).row_span = beside.row_span;
      put(r, at).col_span = beside.col_span;
      for (int c = at - 1; c >= 0; --c)
        if (put(r, c).col_span > 0) {
          ++put(r, c).col_span;
          break;
        }
    }
  replace(rows_, n, std::move(next));
  return true;
}

bool HtmlTable::delete_row(std::string* message) {
  if (!has_selection()) return false;
  const int row = selected_row;
  for (int r = 0; r <= row; ++r)
    for (int c = 0; c < cols_; ++c) {
      const HtmlTableCell& x = cell(r, c);
      if (x.row_span > 1 && r + x.row_span > row) {
        if (message) *message = kHtmlTableUnmergeMessage;
        return false;
      }
    }
  std::vector<HtmlTableCell> next;
  next.reserve(cells_.size());
  for (int r = 0; r < rows_; ++r)
    if (r != row)
      for (int c = 0; c < cols_; ++c) next.push_back(cell(r, c));
  selected_row = -1;
  replace(rows_ - 1, cols_, std::move(next));
  return true;
}

bool HtmlTable::delete_column(std::string* message) {
  if (!has_selection()) return false;
  const int col = selected_col;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c <= col; ++c) {
      const HtmlTableCell& x = cell(r, c);
      if (x.col_span > 1 && c + x.col_span > col) {
        if (message) *message = kHtmlTableUnmergeMessage;
        return false;
      }
    }
  std::vector<HtmlTableCell> next;
  next.reserve(cells_.size());
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c)
      if (c != col) next.push_back(cell(r, c));
  selected_col = -1;
  replace(rows_, cols_ - 1, std::move(next));
  return true;
}

bool HtmlTable::can_merge_right() const {
  if (!has_selection()) return false;
  const HtmlTableCell& a = cell(selected_row, selected_col);
  return selected_col + a.col_span < cols_ && cell(selected_row, selected_col + 1).row_span == a.row_span;
}

bool HtmlTable::can_merge_below() const {
  if (!has_selection()) return false;
  const HtmlTableCell& a = cell(selected_row, selected_col);
  return selected_row + a.row_span < rows_ &&
         cell(selected_row + a.row_span, selected_col).col_span == a.col_span;
}

bool HtmlTable::merge_right() {
  if (!has_selection()) return false;
  const int r = selected_row, c = selected_col;
  const HtmlTableCell a = cell(r, c);
  if (a.row_span <= 0 || a.col_span <= 0 || c + a.col_span >= cols_) return false;
  const HtmlTableCell& n = cell(r, c + a.col_span);
  if (n.row_span != a.row_span || n.col_span <= 0) return false;
  set_block(r, c, a.row_span, a.col_span + n.col_span);
  return true;
}

bool HtmlTable::merge_below() {
  if (!has_selection()) return false;
  const int r = selected_row, c = selected_col;
  const HtmlTableCell a = cell(r, c);
  if (a.row_span <= 0 || a.col_span <= 0 || r + a.row_span >= rows_) return false;
  const HtmlTableCell& n = cell(r + a.row_span, c);
  if (n.col_span != a.col_span || n.row_span <= 0) return false;
  set_block(r, c, a.row_span + n.row_span, a.col_span);
  return true;
}

bool HtmlTable::split() {
  if (!has_selection()) return false;
  const int r = selected_row, c = selected_col;
  const HtmlTableCell a = cell(r, c);
  if (a.row_span <= 0 || a.col_span <= 0 || (a.row_span == 1 && a.col_span == 1)) return false;
  for (int i = 0; i < a.row_span; ++i)
    for (int j = 0; j < a.col_span; ++j) cell(r + i, c + j).row_span = cell(r + i, c + j).col_span = 1;
  return true;
}

bool HtmlTable::set_cell_size(int width, int height) {
  if (!has_selection()) return false;
  bool changed = false;
  if (width != cell_width_units(selected_row, selected_col)) {
    for (int r = 0; r < rows_; ++r) cell(r, selected_col).width = width;
    changed = true;
  }
  if (height != cell_height_units(selected_row, selected_col)) {
    for (int c = 0; c < cols_; ++c) cell(selected_row, c).height = height;
    changed = true;
  }
  return changed;
}

int HtmlTable::cell_width_units(int r, int c) const {
  int w = 0;
  for (int j = 0; j < std::max(cell(r, c).col_span, 1) && c + j < cols_; ++j) w += cell(r, c + j).width;
  return w;
}

int HtmlTable::cell_height_units(int r, int c) const {
  int h = 0;
  for (int i = 0; i < std::max(cell(r, c).row_span, 1) && r + i < rows_; ++i) h += cell(r + i, c).height;
  return h;
}

void HtmlTable::layout(int* total_width, int* total_height) {
  int y = 0;
  for (int r = 0; r < rows_; ++r) {
    if (r > 0)
      for (int c = 0; c < cols_; ++c)
        if (cell(r - 1, c).row_span == 1) {
          y += cell(r - 1, c).height;
          break;
        }
    for (int c = 0; c < cols_; ++c) cell(r, c).y = y;
  }
  int x = 0;
  for (int c = 0; c < cols_; ++c) {
    if (c > 0)
      for (int r = 0; r < rows_; ++r)
        if (cell(r, c - 1).col_span == 1) {
          x += cell(r, c - 1).width;
          break;
        }
    for (int r = 0; r < rows_; ++r) cell(r, c).x = x;
  }
  // The totals: the far edges of the anchors.
  int w = 0, h = 0;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c)
      if (cell(r, c).row_span > 0 && cell(r, c).col_span > 0) {
        w = std::max(w, cell(r, c).x + cell_width_units(r, c));
        h = std::max(h, cell(r, c).y + cell_height_units(r, c));
      }
  if (total_width) *total_width = w;
  if (total_height) *total_height = h;
}

void HtmlTable::fit(int w, int h) {
  int tw = 0, th = 0;
  layout(&tw, &th);
  if (tw <= 0 || th <= 0) return;
  scale = std::min(static_cast<float>(w - 2 * margin) / static_cast<float>(tw),
                   static_cast<float>(h - 2 * margin) / static_cast<float>(th));
}

void HtmlTable::cell_rect(int r, int c, int* left, int* top, int* right, int* bottom) const {
  const HtmlTableCell& x = cell(r, c);
  *left = scaled(x.x, scale) + margin;
  *right = scaled(x.x + cell_width_units(r, c), scale) + margin;
  *top = scaled(x.y, scale) + margin;
  *bottom = scaled(x.y + cell_height_units(r, c), scale) + margin;
}

bool HtmlTable::select_at(int px, int py) {
  selected_row = selected_col = -1;
  if (empty() || scale <= 0) return false;
  const float ux = static_cast<float>(px - margin) / scale, uy = static_cast<float>(py - margin) / scale;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) {
      const HtmlTableCell& x = cell(r, c);
      if (x.row_span <= 0 || x.col_span <= 0) continue;
      if (ux >= static_cast<float>(x.x) && ux < static_cast<float>(x.x + cell_width_units(r, c)) &&
          uy >= static_cast<float>(x.y) && uy < static_cast<float>(x.y + cell_height_units(r, c))) {
        selected_row = r;
        selected_col = c;
        return true;
      }
    }
  return false;
}

std::string HtmlTable::html() const {
  if (empty() || cells_.empty()) return {};
  std::string out = "<table style=\"border:none;border-collapse:collapse\">";
  char buf[96];
  for (int r = 0; r < rows_; ++r) {
    out += "<tr style=\"margin:0\">";
    for (int c = 0; c < cols_; ++c) {
      const HtmlTableCell& x = cell(r, c);
      if (x.row_span <= 0 || x.col_span <= 0) continue;
      out += "<td";
      if (x.col_span > 1) out += " colspan=\"" + std::to_string(x.col_span) + "\"";
      if (x.row_span > 1) out += " rowspan=\"" + std::to_string(x.row_span) + "\"";
      std::snprintf(buf, sizeof buf, " style=\"border:1px solid #%02x%02x%02x;margin:0;", border[0], border[1],
                    border[2]);
      out += buf;
      out += "width:" + std::to_string(scaled(cell_width_units(r, c), scale)) + "px;height:" +
             std::to_string(scaled(cell_height_units(r, c), scale)) + "px;\"></td>";
    }
    out += "</tr>";
  }
  return out + "</table>";
}
