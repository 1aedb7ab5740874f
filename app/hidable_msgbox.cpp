#include "app/hidable_msgbox.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/stattext.h>

#include <algorithm>


namespace {

// Size of the text control as the box makes it; a longer message widens or
// heightens it. The width also leaves room for the check box and both
// buttons in the row below the text.
constexpr int kTemplateTextWidth = 280;
constexpr int kTemplateTextHeight = 32;
constexpr int kTextLeft = 65;
constexpr int kIconLeft = 10;
constexpr int kIconTop = 10;
constexpr int kIconSize = 36;
constexpr int kMinButtonWidth = 75;

// The text the main window carries, else the application's name.
wxString program_title() {
  if (!wxTheApp) return {};
  if (const wxWindow* top = wxTheApp->GetTopWindow()) return top->GetLabel();
  return wxTheApp->GetAppDisplayName();
}

wxSize button_size(const wxButton* b) {
  wxSize s = b->GetBestSize();
  s.x = std::max(s.x, kMinButtonWidth);
  return s;
}

void place(wxWindow* w, const HidableBoxRect& r) { w->SetSize(r.x, r.y, r.width, r.height); }

// The four pictures, drawn into a square of kIconSize pixels.
void draw_icon(wxDC& dc, int icon_kind, int left, int top) {
  const int c = kIconSize / 2;
  wxFont font(wxFontInfo(17).Bold());
  dc.SetFont(font);
  auto centred_text = [&](const wxString& s, const wxColour& colour) {
    const wxSize e = dc.GetTextExtent(s);
    dc.SetTextForeground(colour);
    dc.DrawText(s, left + (kIconSize - e.x) / 2, top + (kIconSize - e.y) / 2 + 1);
  };
  switch (icon_kind) {
    case 2:  // information
    case 3:  // question
      dc.SetPen(wxPen(wxColour(0, 60, 160)));
      dc.SetBrush(wxBrush(wxColour(30, 100, 210)));
      dc.DrawCircle(left + c, top + c, c - 1);
      centred_text(icon_kind == 2 ? "i" : "?", *wxWHITE);
      break;
    case 4: {  // error
      dc.SetPen(wxPen(wxColour(140, 0, 0)));
      dc.SetBrush(wxBrush(wxColour(210, 30, 30)));
      dc.DrawCircle(left + c, top + c, c - 1);
      dc.SetPen(wxPen(*wxWHITE, 4));
      const int d = 8;
      dc.DrawLine(left + c - d, top + c - d, left + c + d, top + c + d);
      dc.DrawLine(left + c - d, top + c + d, left + c + d, top + c - d);
      break;
    }
    default: {  // warning
      const wxPoint corners[] = {{left + c, top + 2},
                                 {left + kIconSize - 2, top + kIconSize - 3},
                                 {left + 1, top + kIconSize - 3}};
      dc.SetPen(wxPen(wxColour(90, 70, 0)));
      dc.SetBrush(wxBrush(wxColour(250, 205, 20)));
      dc.DrawPolygon(3, corners);
      centred_text("!", *wxBLACK);
      break;
    }
  }
}

}  // namespace

int accepted_work_extent(int pixels) { return pixels >= 101 && pixels <= 99999 ? pixels : 0; }

HidableBoxLayout layout_hidable_box(const HidableBoxMetrics& m) {
  HidableBoxLayout l;
  l.text = {kTextLeft, 15, std::max(m.text_width, m.extent_width),
            std::max(m.text_height, m.extent_height)};
  const int r = l.text.right();
  const int b = l.text.bottom();
  l.check = {12, b + 24, m.check_width, m.check_height};
  l.first = {r - m.first_width, b + 20, m.first_width, m.first_height};
  l.second = {r - m.first_width - m.second_width - 10, b + 20, m.second_width, m.second_height};
  l.client_width = l.first.right() + 10;
  // A check box taller than the buttons is not cut off.
  l.client_height = std::max(l.first.bottom(), l.check.bottom()) + 10;
  l.window_width = l.client_width + m.frame_width;
  l.window_height = l.client_height + m.frame_height;
  // Centred on the work area's size; its origin is not added.
  l.left = std::max(0, (m.work_width - l.window_width) / 2);
  l.top = std::max(0, (m.work_height - l.window_height) / 2);
  return l;
}

CHidableMsgboxDlg::CHidableMsgboxDlg(HidableBoxSetup& setup)
    : wxDialog(nullptr, wxID_ANY, program_title(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      setup_(setup) {
  text_ = new wxStaticText(this, IDC_HIDABLE_MSGBOX_TEXT, wxString(), wxDefaultPosition,
                           wxDefaultSize, wxST_NO_AUTORESIZE);
  check_ = new wxCheckBox(this, IDC_HIDE_MSGBOX_CHECK, "Don't show this anymore");
  first_ = new wxButton(this, wxID_OK, "OK");
  second_ = new wxButton(this, wxID_CANCEL, "Cancel");
  first_->SetDefault();
  check_->SetValue(setup_.check != 0);

  const bool two_buttons = setup_.button_set >= 2 && setup_.button_set <= 4;
  if (setup_.button_set == 3) {
    first_->SetLabel("Retry");
  } else if (setup_.button_set == 4) {
    first_->SetLabel("Yes");
    second_->SetLabel("No");
  } else if (!two_buttons) {
    second_->Hide();
  }
  text_->SetLabelText(wxString::FromUTF8(setup_.text));
  text_->InvalidateBestSize();  // measured for the message, not the empty label

  HidableBoxMetrics m;
  const wxSize b1 = button_size(first_);
  const wxSize b2 = button_size(second_);
  const wxSize cs = check_->GetBestSize();
  const wxSize extent = text_->GetBestSize();
  m.text_width = std::max(kTemplateTextWidth, 12 + cs.x + 10 + b2.x + 10 + b1.x - kTextLeft);
  m.text_height = kTemplateTextHeight;
  m.extent_width = extent.x;
  m.extent_height = extent.y;
  m.check_width = cs.x;
  m.check_height = cs.y;
  m.first_width = b1.x;
  m.first_height = b1.y;
  m.second_width = b2.x;
  m.second_height = b2.y;
  const wxSize window = GetSize();
  const wxSize client = GetClientSize();
  m.frame_width = std::max(0, window.x - client.x);
  m.frame_height = std::max(0, window.y - client.y);
  if (wxDisplay::GetCount() > 0) {
    const wxRect area = wxDisplay(0u).GetClientArea();
    m.work_width = accepted_work_extent(area.width);
    m.work_height = accepted_work_extent(area.height);
  }
  layout_ = layout_hidable_box(m);

  place(text_, layout_.text);
  place(check_, layout_.check);
  place(first_, layout_.first);
  place(second_, layout_.second);
  SetClientSize(layout_.client_width, layout_.client_height);
  Move(layout_.left, layout_.top);

  if (two_buttons && setup_.default_button == 2) {
    second_->SetDefault();
    second_->SetFocus();
  } else {
    first_->SetFocus();
  }

  Bind(wxEVT_PAINT, &CHidableMsgboxDlg::OnPaint, this);
  Bind(wxEVT_CHECKBOX, &CHidableMsgboxDlg::OnHideCheck, this, IDC_HIDE_MSGBOX_CHECK);
  Bind(wxEVT_BUTTON, &CHidableMsgboxDlg::OnButton, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CHidableMsgboxDlg::OnButton, this, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, &CHidableMsgboxDlg::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CHidableMsgboxDlg::OnCharHook, this);
}

void CHidableMsgboxDlg::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (!IsIconized()) draw_icon(dc, setup_.icon_kind, kIconLeft, kIconTop);
}

void CHidableMsgboxDlg::OnHideCheck(wxCommandEvent& event) {
  setup_.OnHideCheck(event.IsChecked() ? 1 : 0);
}

void CHidableMsgboxDlg::OnButton(wxCommandEvent& event) {
  EndModal(event.GetId() == wxID_OK ? wxID_OK : wxID_CANCEL);
}

// The close box ends the box as the second button does.
void CHidableMsgboxDlg::OnClose(wxCloseEvent&) {
  if (IsModal())
    EndModal(wxID_CANCEL);
  else
    Hide();
}

// Escape ends the box as the second button does, also when that is hidden.
void CHidableMsgboxDlg::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
    EndModal(wxID_CANCEL);
    return;
  }
  event.Skip();
}
