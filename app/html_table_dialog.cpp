#include "app/html_table_dialog.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <functional>

#include "core/shell.h"

namespace {

enum : int {
  kRows = 32640,
  kCols = 32642,
  kSetSize = 32639,
  kInsertAbove = 32658,
  kInsertBelow = 32659,
  kDeleteRow = 32660,
  kInsertLeft = 32661,
  kInsertRight = 32662,
  kDeleteCol = 32663,
  kWidth = 32648,
  kHeight = 32649,
  kSetCellSize = 32666,
  kMergeRight = 32650,
  kMergeBelow = 32651,
  kSplit = 32652,
  kPreview = 32638,
};

CHtmlTableDlg* g_open = nullptr;

bool ask_yes_no(const char* question) { return MsgBoxYesNo(question) == 1; }

}  // namespace

CHtmlTableDlg* open_html_table_dialog() { return g_open; }

CHtmlTableDlg::CHtmlTableDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Create Table", wxDefaultPosition, wxSize(560, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  g_open = this;
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto button = [&](wxSizer* row, int id, const char* text, const char* tip, std::function<void()> act) {
    auto* b = new wxButton(this, id, text);
    b->SetToolTip(tip);
    b->Bind(wxEVT_BUTTON, [act](wxCommandEvent&) { act(); });
    row->Add(b, 0, wxALL, 2);
    return b;
  };
  auto spin = [&](wxSizer* row, int id, const char* label, int hi, int value, const char* tip) {
    row->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    auto* s = new wxSpinCtrl(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, hi,
                             value);
    s->SetToolTip(tip);
    row->Add(s, 0, wxALL, 2);
    return s;
  };

  auto* size_row = new wxBoxSizer(wxHORIZONTAL);
  rows_ = spin(size_row, kRows, "Rows:", 99, 2, "Number of table rows");
  cols_ = spin(size_row, kCols, "Columns:", 99, 2, "Number of table columns");
  button(size_row, kSetSize, "Set size", "Change table size (rows and columns)",
         [this] { SetSize(rows_->GetValue(), cols_->GetValue()); })
      ->SetDefault();
  top->Add(size_row);

  auto* row_row = new wxBoxSizer(wxHORIZONTAL);
  row_row->Add(new wxStaticText(this, wxID_ANY, "Row:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  button(row_row, kInsertAbove, "Insert above", "Insert row above selected cell", [this] { InsertRow(false); });
  button(row_row, kInsertBelow, "Insert below", "Insert row below selected cell", [this] { InsertRow(true); });
  button(row_row, kDeleteRow, "Delete", "Delete selected row", [this] { DeleteRow(); });
  top->Add(row_row);

  auto* col_row = new wxBoxSizer(wxHORIZONTAL);
  col_row->Add(new wxStaticText(this, wxID_ANY, "Column:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  button(col_row, kInsertLeft, "Insert left", "Insert column to the left of selected cell",
         [this] { InsertColumn(false); });
  button(col_row, kInsertRight, "Insert right", "Insert column to the right of selected cell",
         [this] { InsertColumn(true); });
  button(col_row, kDeleteCol, "Delete", "Delete selected column", [this] { DeleteColumn(); });
  top->Add(col_row);

  auto* cell_row = new wxBoxSizer(wxHORIZONTAL);
  width_ = spin(cell_row, kWidth, "Width:", 9999, 1, "Change width of selected cell");
  height_ = spin(cell_row, kHeight, "Height:", 9999, 1, "Change height of selected cell");
  button(cell_row, kSetCellSize, "Set cell size", "Change current cell size",
         [this] { SetCellSize(width_->GetValue(), height_->GetValue()); });
  auto typed = [this](wxCommandEvent&) {
    if (!table_.has_selection()) return;
    const int r = table_.selected_row, c = table_.selected_col;
    const bool differs = width_->GetValue() != table_.cell_width_units(r, c) ||
                         height_->GetValue() != table_.cell_height_units(r, c);
    if (wxWindow* w = FindWindow(kSetCellSize)) w->Enable(differs);
  };
  width_->Bind(wxEVT_SPINCTRL, typed);
  height_->Bind(wxEVT_SPINCTRL, typed);
  width_->Bind(wxEVT_TEXT, typed);
  height_->Bind(wxEVT_TEXT, typed);
  top->Add(cell_row);

  auto* merge_row = new wxBoxSizer(wxHORIZONTAL);
  button(merge_row, kMergeRight, "Merge right", "Merge selected cell with its right neighbor", [this] { MergeRight(); });
  button(merge_row, kMergeBelow, "Merge below", "Merge selected cell with its neighbor below", [this] { MergeBelow(); });
  button(merge_row, kSplit, "Split", "Split cell into original cell layout", [this] { Split(); });
  top->Add(merge_row);

  preview_ = new wxPanel(this, kPreview, wxDefaultPosition, wxSize(300, 240), wxBORDER_SIMPLE);
  preview_->SetToolTip("Table layout area, pick a cell to edit its properties");
  preview_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  preview_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaintPreview(); });
  preview_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    preview_->Refresh();
    e.Skip();
  });
  preview_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { PickAt(e.GetX(), e.GetY()); });
  top->Add(preview_, 1, wxEXPAND | wxALL, 4);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);
  UpdateButtons();
}

CHtmlTableDlg::~CHtmlTableDlg() {
  if (g_open == this) g_open = nullptr;
}

void CHtmlTableDlg::SetBorderColor(uint8_t r, uint8_t g, uint8_t b) {
  table_.border[0] = r;
  table_.border[1] = g;
  table_.border[2] = b;
}

int CHtmlTableDlg::GetTableHtml(std::string* out) const {
  *out = table_.html();
  return out->empty() ? 0 : 1;
}

void CHtmlTableDlg::Changed() {
  rows_->SetValue(std::max(table_.rows(), 1));
  cols_->SetValue(std::max(table_.columns(), 1));
  UpdateButtons();
  preview_->Refresh();
}

void CHtmlTableDlg::SetSize(int rows, int columns) {
  if (table_.set_size(rows, columns, ask_yes_no)) Changed();
}

void CHtmlTableDlg::SetCellSize(int width, int height) {
  if (table_.set_cell_size(width, height)) Changed();
}

void CHtmlTableDlg::InsertRow(bool below) {
  if (table_.insert_row(below)) Changed();
}

void CHtmlTableDlg::InsertColumn(bool right) {
  if (table_.insert_column(right)) Changed();
}

void CHtmlTableDlg::Delete(bool row) {
  std::string message;
  if (row ? table_.delete_row(&message) : table_.delete_column(&message))
    Changed();
  else if (!message.empty())
    MsgBoxOk(message.c_str());
}

void CHtmlTableDlg::DeleteRow() { Delete(true); }
void CHtmlTableDlg::DeleteColumn() { Delete(false); }

void CHtmlTableDlg::MergeRight() {
  if (table_.merge_right()) Changed();
}

void CHtmlTableDlg::MergeBelow() {
  if (table_.merge_below()) Changed();
}

void CHtmlTableDlg::Split() {
  if (table_.split()) Changed();
}

void CHtmlTableDlg::PickAt(int x, int y) {
  if (table_.empty()) return;
  table_.select_at(x, y);
  UpdateButtons();
  preview_->Refresh();
}

void CHtmlTableDlg::UpdateButtons() {
  auto enable = [this](int id, bool on) {
    if (wxWindow* w = FindWindow(id)) w->Enable(on);
  };
  enable(wxID_OK, !table_.empty());
  const bool selected = !table_.empty() && table_.has_selection();
  for (int id : {kWidth, kHeight, kInsertAbove, kInsertBelow, kInsertLeft, kInsertRight, kDeleteRow, kDeleteCol})
    enable(id, selected);
  for (int id : {kSplit, kMergeRight, kMergeBelow, kSetCellSize}) enable(id, false);
  if (!selected) return;
  const int r = table_.selected_row, c = table_.selected_col;
  const HtmlTableCell& x = table_.cell(r, c);
  width_->SetValue(table_.cell_width_units(r, c));
  height_->SetValue(table_.cell_height_units(r, c));
  enable(kMergeBelow, table_.can_merge_below());
  enable(kMergeRight, table_.can_merge_right());
  enable(kSplit, x.row_span > 1 || x.col_span > 1);
}

void CHtmlTableDlg::OnPaintPreview() {
  wxPaintDC dc(preview_);
  const wxSize size = preview_->GetClientSize();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(0, 0, size.x, size.y);
  if (table_.empty()) return;
  if (table_.border[0] > 240 && table_.border[1] > 240 && table_.border[2] > 240) {
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
  }
  table_.fit(size.x, size.y);
  const wxColour border(table_.border[0], table_.border[1], table_.border[2]);
  for (int r = 0; r < table_.rows(); ++r)
    for (int c = 0; c < table_.columns(); ++c) {
      const HtmlTableCell& x = table_.cell(r, c);
      if (x.row_span <= 0 || x.col_span <= 0) continue;
      int left = 0, top = 0, right = 0, bottom = 0;
      table_.cell_rect(r, c, &left, &top, &right, &bottom);
      const bool selected = r == table_.selected_row && c == table_.selected_col;
      dc.SetPen(selected ? wxPen(wxColour(127, 127, 255)) : wxPen(border));
      dc.SetBrush(selected ? wxBrush(wxColour(127, 127, 255)) : *wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(left, top, right - left, bottom - top);
    }
}
