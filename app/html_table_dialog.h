// The HTML editor's table dialog ("Create Table") over the table model of
// app/html_table.h: the size, inserted and deleted rows and columns, merged
// and split cells and the cells' sizes, with a preview scaled to fit in
// which a click selects a cell. After OK the editor asks for the mark-up,
// which draws each cell at its pixel size in the preview with a one-pixel
// border in the border colour.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

#include "app/html_table.h"

class wxButton;
class wxPanel;
class wxSpinCtrl;

class CHtmlTableDlg : public wxDialog {
 public:
  explicit CHtmlTableDlg(wxWindow* parent = nullptr);
  ~CHtmlTableDlg() override;

  void SetBorderColor(uint8_t r, uint8_t g, uint8_t b);
  // The mark-up after OK: 1, or 0 with an empty string without a table.
  int GetTableHtml(std::string* out) const;

  HtmlTable& Table() { return table_; }
  // The button actions, as the buttons run them.
  void SetSize(int rows, int columns);
  void SetCellSize(int width, int height);
  void InsertRow(bool below);
  void InsertColumn(bool right);
  void DeleteRow();
  void DeleteColumn();
  void MergeRight();
  void MergeBelow();
  void Split();
  // A click at a point of the preview.
  void PickAt(int x, int y);
  // Enables the buttons for the table and the selection, shows the values.
  void UpdateButtons();
  wxPanel* Preview() const { return preview_; }

 private:
  void Changed();
  // The selected row or column removed, or the refusal shown.
  void Delete(bool row);
  void OnPaintPreview();

  HtmlTable table_;
  wxSpinCtrl* rows_ = nullptr;
  wxSpinCtrl* cols_ = nullptr;
  wxSpinCtrl* width_ = nullptr;
  wxSpinCtrl* height_ = nullptr;
  wxPanel* preview_ = nullptr;
};

// The open table dialog, or null.
CHtmlTableDlg* open_html_table_dialog();
