// Lists that paint their items as thumbnails: each item shows the picture
// "<folder>/<text>.bmp" (read with read_bmp_file) with its text under it
// and a frame around its cell, and the window scrolls by whole rows.
// CRVListCtrl lays the items out in as many columns as the width holds and
// fills selected cells dark blue; CDragListCtrl shows one column, frames
// every cell alike, changes an item only on the first of repeated hits and
// lets the user drag an item with a drag image.
//
// Geometry, in client pixels: a cell's picture area is thumb_width x
// thumb_height at (x, y), its label at (x, y + thumb_height + 5); a row is
// thumb_height + text_height + 5 high, a cell thumb_width + gap wide; the
// first cell is at (gap, text_height). ItemAtPoint applies this with integer
// divisions and may answer an index outside the items. Owners turn clicks
// into selections with SelectAtPoint. UI thread.
#pragma once

#include <wx/vscroll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxDC;
#include <wx/dragimag.h>

// Where a picture of width x height goes in a picture area: centred when
// smaller, else its top-left part clipped to the area.
struct ThumbnailPlace {
  int offset_x = 0, offset_y = 0;  // from the area's top-left corner
  int shown_width = 0, shown_height = 0;
};
ThumbnailPlace thumbnail_place(int width, int height, int area_width, int area_height);

class CThumbnailList : public wxVScrolledWindow {
 public:
  int item_index = -1;  // kept for the owner
  int thumb_height = 80;
  int thumb_width = 80;
  int painting_suspended = 0;
  int text_height = 15;
  int gap = 5;

  void SetFolder(const std::string& folder) { folder_ = folder; }
  std::string GetFolder() const { return folder_; }
  void ResetScroll();

  // The items, text only.
  int InsertItem(int at, const std::string& text);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  std::string GetItemText(int item) const;
  bool IsSelected(int item) const;
  void SetSelected(int item, bool selected);

  virtual void DeselectAll();
  int ItemAtPoint(int x, int y) const;
  virtual int SelectAtPoint(int x, int y, int state, int use_state, int exclusive);

  // The layout the last paint computed.
  int FirstRow() const { return static_cast<int>(GetVisibleRowsBegin()); }
  int Columns() const { return columns_; }
  int RowCount() const { return row_count_; }
  int RowsPerPage() const { return rows_per_page_; }
  // Computes the layout for a client of that size.
  void ComputeLayout(const wxSize& client);
  // Paints the items onto a white client of that size.
  void Draw(wxDC& dc, const wxSize& client);

 protected:
  CThumbnailList(wxWindow* parent, wxWindowID id, bool one_column, bool fill_selected);
  int RowHeight() const { return thumb_height + text_height + 5; }
  // Nothing is painted while this holds (besides painting_suspended).
  virtual bool PaintingBlocked() const { return false; }

 private:
  struct Item {
    std::string text;
    bool selected = false;
  };
  wxCoord OnGetRowHeight(size_t row) const override;
  void OnPaint(wxPaintEvent&);
  void UpdateRows();

  std::vector<Item> items_;
  std::string folder_;
  bool one_column_;
  bool fill_selected_;
  int columns_ = 1;
  int row_count_ = 0;
  int rows_per_page_ = 0;
};

class CRVListCtrl : public CThumbnailList {
 public:
  CRVListCtrl(wxWindow* parent, wxWindowID id) : CThumbnailList(parent, id, false, true) {}
};

class CDragListCtrl : public CThumbnailList {
 public:
  CDragListCtrl(wxWindow* parent, wxWindowID id);
  ~CDragListCtrl() override;

  int dragging = 0;
  int last_hit_index = -1;
  // The owner's event log ("OnBegindrag", "OnLButtonUp"); none when null.
  std::function<void(const char* event)> event_log;

  void DeselectAll() override;
  int SelectAtPoint(int x, int y, int state, int use_state, int exclusive) override;
  // A drag from the client point: nothing outside every item or while one
  // runs; true when it started.
  bool BeginDrag(const wxPoint& at);
  void DragTo(const wxPoint& at);
  void EndDrag();

 private:
  bool PaintingBlocked() const override { return dragging != 0; }
  std::unique_ptr<wxDragImage> image_;
  wxPoint press_ = wxDefaultPosition;
};
