#include "app/thumbnail_list.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dragimag.h>
#include <wx/image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/rv_tree_ctrl.h"
#include "texture/image_files.h"

namespace {

const wxColour kDarkBlue(0, 0, 128);
constexpr int kDragIcon = 30;
constexpr int kDragStartDistance = 4;

// The picture as a bitmap, or an invalid one when it cannot be read.
wxBitmap read_picture(const std::string& folder, const std::string& text) {
  ImagePixels image;
  if (folder.empty() && text.empty()) return {};
  if (!read_bmp_file(std::filesystem::path(folder) / (text + ".bmp"), &image)) return {};
  if (image.width <= 0 || image.height <= 0 || image.channels < 3) return {};
  wxImage picture(image.width, image.height, false);
  unsigned char* rgb = picture.GetData();
  const std::size_t n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const std::size_t step = static_cast<std::size_t>(image.channels);
  if (image.pixels.size() < n * step) return {};
  for (std::size_t i = 0; i < n; ++i) {
    rgb[3 * i] = image.pixels[step * i];
    rgb[3 * i + 1] = image.pixels[step * i + 1];
    rgb[3 * i + 2] = image.pixels[step * i + 2];
  }
  return wxBitmap(picture);
}

}  // namespace

ThumbnailPlace thumbnail_place(int width, int height, int area_width, int area_height) {
  ThumbnailPlace p;
  p.offset_x = width < area_width ? (area_width - width) / 2 : 0;
  p.offset_y = height < area_height ? (area_height - height) / 2 : 0;
  p.shown_width = std::min(width, area_width);
  p.shown_height = std::min(height, area_height);
  return p;
}

CThumbnailList::CThumbnailList(wxWindow* parent, wxWindowID id, bool one_column, bool fill_selected)
    : wxVScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN),
      one_column_(one_column),
      fill_selected_(fill_selected) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CThumbnailList::OnPaint, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    UpdateRows();
    Refresh(false);
    e.Skip();
  });
  // The cells are painted from the first row: a scroll repaints them all.
  for (const wxEventTypeTag<wxScrollWinEvent>& t :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
        wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(t, [this](wxScrollWinEvent& e) {
      e.Skip();
      CallAfter([this] { Refresh(false); });
    });
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
    e.Skip();
    CallAfter([this] { Refresh(false); });
  });
  UpdateRows();
}

wxCoord CThumbnailList::OnGetRowHeight(size_t) const { return RowHeight(); }

void CThumbnailList::ResetScroll() {
  ScrollToRow(0);
  Refresh(false);
}

int CThumbnailList::InsertItem(int at, const std::string& text) {
  const int n = GetItemCount();
  if (at < 0 || at > n) at = n;
  items_.insert(items_.begin() + at, Item{text, false});
  UpdateRows();
  Refresh(false);
  return at;
}

void CThumbnailList::DeleteAllItems() {
  items_.clear();
  UpdateRows();
  Refresh(false);
}

std::string CThumbnailList::GetItemText(int item) const {
  return item >= 0 && item < GetItemCount() ? items_[static_cast<std::size_t>(item)].text : std::string();
}

bool CThumbnailList::IsSelected(int item) const {
  return item >= 0 && item < GetItemCount() && items_[static_cast<std::size_t>(item)].selected;
}

void CThumbnailList::SetSelected(int item, bool selected) {
  if (item >= 0 && item < GetItemCount()) items_[static_cast<std::size_t>(item)].selected = selected;
}

void CThumbnailList::DeselectAll() {
  for (Item& i : items_) {
    if (!i.selected) continue;
    i.selected = false;
    Refresh(false);
  }
}

int CThumbnailList::ItemAtPoint(int x, int y) const {
  return (x - gap) / (gap + thumb_width) + ((y - text_height) / RowHeight() + FirstRow()) * columns_;
}

int CThumbnailList::SelectAtPoint(int x, int y, int state, int use_state, int exclusive) {
  const int index = ItemAtPoint(x, y);
  if (index < 0 || index >= GetItemCount()) return -1;
  const bool was = IsSelected(index);
  if (exclusive == 1) DeselectAll();
  const bool now = use_state == 0 ? !was : state == 1;
  SetSelected(index, now);
  if (now != was) Refresh(false);
  return index;
}

void CThumbnailList::ComputeLayout(const wxSize& client) {
  columns_ = one_column_ ? 1 : std::max(1, client.x / (gap + thumb_width));
  rows_per_page_ = client.y / RowHeight();
  const int n = GetItemCount();
  row_count_ = n / columns_ + (n % columns_ ? 1 : 0);
}

void CThumbnailList::UpdateRows() {
  ComputeLayout(GetClientSize());
  SetRowCount(static_cast<size_t>(row_count_));
}

void CThumbnailList::Draw(wxDC& dc, const wxSize& client) {
  ComputeLayout(client);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetFont(GetFont());
  const wxColour text_colour = dc.GetTextForeground();
  int x = gap, y = text_height;
  const int first = FirstRow() * columns_;
  for (int i = std::max(0, first); i < GetItemCount(); ++i) {
    const Item& item = items_[static_cast<std::size_t>(i)];
    wxString label = wxString::FromUTF8(item.text);
    while (!label.empty() && dc.GetTextExtent(label).x > thumb_width) label.RemoveLast();
    if (x > gap && x + gap + thumb_width > client.x) {
      x = gap;
      y += RowHeight();
    }
    const bool filled = fill_selected_ && item.selected;
    const wxRect frame(x - 2, y - 2, thumb_width + 6, thumb_height + text_height + 8);
    if (filled) {
      dc.SetPen(wxPen(kDarkBlue));
      dc.SetBrush(wxBrush(kDarkBlue));
      dc.DrawRectangle(frame);
    } else {
      // An etched edge: a dark line with a light one inside it.
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.SetPen(wxPen(wxColour(128, 128, 128)));
      dc.DrawRectangle(frame);
      dc.SetPen(wxPen(wxColour(255, 255, 255)));
      dc.DrawRectangle(wxRect(frame).Deflate(1));
    }
    const wxBitmap picture = read_picture(folder_, item.text);
    if (picture.IsOk()) {
      const ThumbnailPlace p = thumbnail_place(picture.GetWidth(), picture.GetHeight(), thumb_width, thumb_height);
      wxMemoryDC source;
      source.SelectObjectAsSource(picture);
      dc.Blit(x + p.offset_x, y + p.offset_y, p.shown_width, p.shown_height, &source, 0, 0);
    } else {
      dc.SetPen(wxPen(filled ? *wxWHITE : text_colour));
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(x, y, thumb_width, thumb_height);
      dc.SetTextForeground(filled ? *wxWHITE : text_colour);
      dc.DrawText("?", x + thumb_width / 2, y + thumb_height / 2);
    }
    if (filled) {
      dc.SetTextForeground(*wxWHITE);
      dc.SetTextBackground(kDarkBlue);
    } else {
      dc.SetTextForeground(text_colour);
    }
    dc.DrawText(label, x, y + thumb_height + 5);
    dc.SetTextForeground(text_colour);
    x += thumb_width + gap;
  }
}

void CThumbnailList::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  if (painting_suspended || PaintingBlocked()) return;
  Draw(dc, GetClientSize());
}

// ---- The drag list --------------------------------------------------------------------

CDragListCtrl::CDragListCtrl(wxWindow* parent, wxWindowID id) : CThumbnailList(parent, id, true, false) {
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    press_ = e.GetPosition();
    e.Skip();
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    if (dragging) {
      DragTo(e.GetPosition());
      return;
    }
    const wxPoint d = e.GetPosition() - press_;
    if (e.LeftIsDown() && press_ != wxDefaultPosition &&
        std::max(std::abs(d.x), std::abs(d.y)) >= kDragStartDistance)
      BeginDrag(press_);
    e.Skip();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    if (event_log) event_log("OnLButtonUp");
    EndDrag();
    press_ = wxDefaultPosition;
    e.Skip();
  });
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
}

CDragListCtrl::~CDragListCtrl() { EndDrag(); }

void CDragListCtrl::DeselectAll() {
  CThumbnailList::DeselectAll();
  last_hit_index = -1;
}

int CDragListCtrl::SelectAtPoint(int x, int y, int state, int use_state, int exclusive) {
  if (dragging) return -1;
  const int index = ItemAtPoint(x, y);
  if (index < 0 || index >= GetItemCount() || index == last_hit_index) return -1;
  last_hit_index = index;
  return CThumbnailList::SelectAtPoint(x, y, state, use_state, exclusive);
}

bool CDragListCtrl::BeginDrag(const wxPoint& at) {
  if (dragging) return false;
  const int index = ItemAtPoint(at.x, at.y);
  if (index < 0 || index >= GetItemCount()) return false;
  if (event_log) event_log("OnBegindrag");
  image_ = std::make_unique<wxDragImage>(tree_icon_bitmap(kDragIcon));
  if (!image_->BeginDrag(wxPoint(10, 10), this, true)) {
    image_.reset();
    return false;
  }
  image_->Move(at);
  image_->Show();
  dragging = 1;
  return true;
}

void CDragListCtrl::DragTo(const wxPoint& at) {
  if (!dragging || !image_) return;
  image_->Move(at);
}

void CDragListCtrl::EndDrag() {
  if (!dragging) return;
  dragging = 0;
  if (image_) {
    image_->Hide();
    image_->EndDrag();
    image_.reset();
  }
  Refresh(false);
}
