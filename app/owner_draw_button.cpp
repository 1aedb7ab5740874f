#include "app/owner_draw_button.h"

#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "app/model_bar.h"
#include "app/pictures.h"
#include "app/tools_window.h"

namespace {

constexpr int kPipetteCursor = 30801;
const char* const kPickHint = "Click a mouse button to take the colour under the pointer, Esc to keep the old one";

wxColour swatch_colour(const float rgb[3]) {
  return wxColour(static_cast<unsigned char>(colour_component_byte(rgb[0])),
                  static_cast<unsigned char>(colour_component_byte(rgb[1])),
                  static_cast<unsigned char>(colour_component_byte(rgb[2])));
}

void frame_rect(wxDC& dc, wxRect r, const wxColour& top_left, const wxColour& bottom_right) {
  dc.SetPen(wxPen(top_left));
  dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
  dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
  dc.SetPen(wxPen(bottom_right));
  dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
  dc.DrawLine(r.GetRight(), r.GetBottom(), r.GetLeft() - 1, r.GetBottom());
}

}  // namespace

int colour_component_byte(float component) {
  // A float component made from byte / 255.9 lies a hair below the byte; the
  // small lift gives the byte back instead of the one below it.
  return static_cast<int>(static_cast<long long>(static_cast<double>(component) * 255.9 + 1e-3) & 0xFF);
}

float colour_byte_component(int byte) { return static_cast<float>(byte / 255.9); }

bool owner_draw_preset(int n, int bytes[3]) {
  static constexpr int kPresets[8][3] = {{255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                         {255, 255, 0},   {255, 0, 255}, {0, 255, 255}, {255, 128, 0}};
  if (n < 1 || n > 8) return false;
  for (int k = 0; k < 3; ++k) bytes[k] = kPresets[n - 1][k];
  return true;
}

wxCursor pipette_cursor() {
  wxBitmap picture = app_picture(kPipetteCursor);
  if (!picture.IsOk()) return wxCursor(wxCURSOR_CROSS);
  wxImage image = picture.ConvertToImage();
  // The tip is the picture's bottom-left corner.
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 1);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, image.GetHeight() - 2);
  return wxCursor(image);
}

COwnerDrawButton::COwnerDrawButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &COwnerDrawButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &COwnerDrawButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &COwnerDrawButton::OnLeftUp, this);
  Bind(wxEVT_RIGHT_DOWN, &COwnerDrawButton::OnRightDown, this);
  Bind(wxEVT_RIGHT_UP, &COwnerDrawButton::OnButtonUp, this);
  Bind(wxEVT_MOTION, &COwnerDrawButton::OnMotion, this);
  Bind(wxEVT_KEY_DOWN, &COwnerDrawButton::OnKeyDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &COwnerDrawButton::OnCaptureLost, this);
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
    static constexpr int kIds[8] = {20135, 20137, 20138, 20140, 20141, 20143, 20145, 20146};
    for (int i = 0; i < 8; ++i)
      if (e.GetId() == kIds[i]) return ApplyPresetColor(i + 1);
    e.Skip();
  });
}

void COwnerDrawButton::SetColor(const float rgb[3]) {
  for (int k = 0; k < 3; ++k) rgb_[k] = rgb[k];
  Refresh(true);
}

int COwnerDrawButton::PickColor(float rgb[3]) {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(swatch_colour(rgb_));
  wxColourDialog dialog(this, &data);
  if (dialog.ShowModal() != wxID_OK) return 0;
  const wxColour c = dialog.GetColourData().GetColour();
  const float chosen[3] = {colour_byte_component(c.Red()), colour_byte_component(c.Green()),
                           colour_byte_component(c.Blue())};
  for (int k = 0; k < 3; ++k) rgb[k] = chosen[k];
  SetColor(chosen);
  if (callback_) callback_(this, rgb_, 3);
  return 1;
}

void COwnerDrawButton::ApplyPresetColor(int n) {
  int bytes[3];
  if (!owner_draw_preset(n, bytes)) return;
  const float rgb[3] = {colour_byte_component(bytes[0]), colour_byte_component(bytes[1]),
                        colour_byte_component(bytes[2])};
  CModelDialogBar::ChangeModelColor(rgb);
}

void COwnerDrawButton::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  wxRect r = GetClientRect();
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWFRAME);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  if (pressed_) {
    frame_rect(dc, r, frame, light);
    r.Deflate(1);
    frame_rect(dc, r, shadow, face);
  } else {
    frame_rect(dc, r, light, frame);
    r.Deflate(1);
    frame_rect(dc, r, face, shadow);
  }
  r.Deflate(1);
  dc.SetPen(wxPen(face));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(r);
  if (HasFocus()) wxRendererNative::Get().DrawFocusRect(this, dc, r);
  r.Deflate(1);
  dc.SetBrush(wxBrush(face));
  dc.DrawRectangle(r);
  r.Deflate(1);
  if (pressed_) r.Offset(1, 1);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(swatch_colour(rgb_)));
  dc.DrawRectangle(r);
}

void COwnerDrawButton::OnLeftDown(wxMouseEvent& event) {
  if (picking_) {
    pick_button_down_ = true;
    return;
  }
  pressed_ = true;
  SetFocus();
  Refresh();
  event.Skip();
}

void COwnerDrawButton::OnLeftUp(wxMouseEvent& event) {
  if (picking_) return OnButtonUp(event);
  const bool was = pressed_;
  pressed_ = false;
  Refresh();
  if (was && GetClientRect().Contains(event.GetPosition())) {
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
  }
}

void COwnerDrawButton::OnRightDown(wxMouseEvent& event) {
  if (picking_) {
    pick_button_down_ = true;
    return;
  }
  if (callback_ == nullptr) {
    event.Skip();
    return;
  }
  StartScreenPick();
}

void COwnerDrawButton::OnButtonUp(wxMouseEvent&) {
  // The release of the press that started the pick passes.
  if (picking_ && pick_button_down_) EndScreenPick(true);
}

void COwnerDrawButton::StartScreenPick() {
  if (picking_) return;
  for (int k = 0; k < 3; ++k) saved_rgb_[k] = rgb_[k];
  hints_pushed_ = 0;
  if (tools_window_hidden() == 0) {
    tools_push_hint(kPickHint);
    ++hints_pushed_;
  }
  saved_focus_ = wxWindow::FindFocus();
  SetFocus();
  SetCursor(pipette_cursor());
  picking_ = true;
  pick_button_down_ = false;
  CaptureMouse();
}

bool COwnerDrawButton::TakeScreenPixel(const wxPoint& screen_point) {
  wxScreenDC dc;
  if (!dc.IsOk()) return false;
  wxColour c;
  if (!dc.GetPixel(screen_point, &c) || !c.IsOk()) return false;
  const float rgb[3] = {colour_byte_component(c.Red()), colour_byte_component(c.Green()),
                        colour_byte_component(c.Blue())};
  SetColor(rgb);
  return true;
}

void COwnerDrawButton::OnMotion(wxMouseEvent& event) {
  if (!picking_) {
    event.Skip();
    return;
  }
  if (!TakeScreenPixel(ClientToScreen(event.GetPosition()))) EndScreenPick(false);
}

void COwnerDrawButton::OnKeyDown(wxKeyEvent& event) {
  if (!picking_) {
    event.Skip();
    return;
  }
  const int key = event.GetKeyCode();
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) EndScreenPick(true);
  else if (key == WXK_ESCAPE) EndScreenPick(false);
}

void COwnerDrawButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  if (picking_) EndScreenPick(false);
}

void COwnerDrawButton::EndScreenPick(bool accept) {
  if (!picking_) return;
  picking_ = false;
  pick_button_down_ = false;
  if (HasCapture()) ReleaseMouse();
  SetCursor(wxNullCursor);
  if (saved_focus_ && saved_focus_ != this) saved_focus_->SetFocus();
  saved_focus_ = nullptr;
  for (; hints_pushed_ > 0; --hints_pushed_) tools_pop_hint();
  if (!accept) {
    SetColor(saved_rgb_);
    return;
  }
  if (callback_) callback_(this, rgb_, 3);
}

CDrawButton::CDrawButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CDrawButton::OnPaint, this);
}

void CDrawButton::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  wxRect r = GetClientRect();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(r);
  r.Deflate(1);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(r);
  if (draw_routine) draw_routine(dc, r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom());
}
