#include "app/operation_mode_dlg.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include "app/main_frame.h"
#include "app/pictures.h"
#include "app/shell_doc.h"
#include "app/input_lock.h"
#include "app/window_texts.h"
#include "core/edition.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"

using namespace opmode_ids;

namespace {

struct ModeButton {
  int id;
  const char* caption;
  int picture;  // normal; the pressed picture is the next number
  int mode;
};
constexpr ModeButton kModeButtons[] = {
    {IDC_OMD_FIX_MODEL_BUTTON, "Fix Model", 10844, 1},
    {IDC_OMD_PAINT_TEX_BUTTON, "Paint && Texture Model", 10846, 2},
    {IDC_OMD_PRINT_PREP_BUTTON, "Print Preparation", 10848, 3},
    {IDC_OMD_VIEW_MODEL_BUTTON, "View Model", 10903, 4},
};

// The active 3D view's window on the screen; empty without one.
wxRect view_screen_rect() {
  CShellView* view = get_active_view();
  wxWindow* w = view ? view->window() : nullptr;
  return w && w->IsShown() ? w->GetScreenRect() : wxRect();
}

wxWindow* frame_window() {
  if (g_main_frame) return g_main_frame;
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

}  // namespace

// ---- chooser -------------------------------------------------------------------

COperationModeDlg::COperationModeDlg(wxWindow* parent)
    : wxDialog(parent, IDD_OPERATION_MODE_DLG, "Choose the Operation Mode", wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxCLOSE_BOX | wxSTAY_ON_TOP) {
  mode_ = 1;
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Sizvet Veltra has no painting: the later buttons close up.
  const bool no_paint = IsSizvetEdition() != 0;
  for (const ModeButton& b : kModeButtons) {
    auto* button = new wxButton(this, b.id, wxString::FromUTF8(b.caption));
    button->SetBitmap(app_picture(b.picture), wxTOP);
    button->SetBitmapPressed(app_picture(b.picture + 1));
    const int mode = b.mode;
    button->Bind(wxEVT_BUTTON, [this, mode](wxCommandEvent&) { Choose(mode); });
    row->Add(button, 0, wxALL, 6);
    if (no_paint && b.mode == 2) {
      button->Hide();
      row->Hide(button);
    }
  }
  SetSizerAndFit(row);
  // The close box and Escape end with Cancel; the mode stays 1.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_OPERATION_MODE_DLG, texts);
  CentreOverView();
}

void COperationModeDlg::Choose(int mode) {
  mode_ = mode;
  EndModal(wxID_OK);
}

void COperationModeDlg::CentreOverView() {
  const wxRect view = view_screen_rect();
  if (view.IsEmpty()) {
    CentreOnParent();
    return;
  }
  const wxSize client = GetClientSize();
  Move(view.x + view.width / 2 - client.x / 2, view.y + view.height / 2 - client.y / 2);
}

int RunOperationModeChooser() {
  COperationModeDlg dlg(frame_window());
  dlg.ShowModal();
  return dlg.mode();
}

// ---- bar -----------------------------------------------------------------------

COperationModeSmallDlg& operation_mode_bar() {
  static COperationModeSmallDlg bar;
  return bar;
}

void COperationModeSmallDlg::ShowBar() {
  if (!window_) {
    wxWindow* parent = frame_window();
    if (!parent) return;
    window_ = new wxDialog(parent, IDD_OPMODE_SMALL_DLG, "Operation Mode", wxDefaultPosition,
                           wxDefaultSize,
                           wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
    auto* button = new wxBitmapButton(window_, IDC_OPMODE_SMALL_BUTTON, app_picture(10910));
    button->SetBitmapPressed(app_picture(10911));
    button->SetToolTip("Operation Mode");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(button, 0, wxALL, 2);
    window_->SetSizerAndFit(sizer);
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOperationModeButton(); });
    window_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { OnClose(e); });
    // Gone with the frame: nothing refers to it any more.
    window_->Bind(wxEVT_DESTROY, [this, w = window_](wxWindowDestroyEvent& e) {
      if (e.GetEventObject() == w && window_ == w) Forget();
      e.Skip();
    });
    WindowTexts texts(window_);
    ApplyDialogLangTexts(IDD_OPMODE_SMALL_DLG, texts);
    set_operation_mode_bar(window_);
  }
  PlaceAtViewCorner();
  window_->Show();
}

void COperationModeSmallDlg::Forget() {
  window_ = nullptr;
  set_operation_mode_bar(nullptr);
}

void COperationModeSmallDlg::HideBar() {
  if (!window_) return;
  wxDialog* w = window_;
  Forget();
  w->Hide();
  w->Destroy();  // deferred: safe inside the window's own events
}

void COperationModeSmallDlg::PlaceAtViewCorner() {
  if (!window_) return;
  const wxRect view = view_screen_rect();
  if (view.IsEmpty()) return;
  const wxSize size = window_->GetSize();
  window_->Move(view.GetRight() + 1 - size.x - 2, view.y + 2);
  window_->Raise();
}

void COperationModeSmallDlg::OnOperationModeButton() {
  CShellDoc* doc = current_document();
  HideBar();
  // The chooser runs once the button's event is over: the bar's window is
  // gone by then.
  if (doc && wxTheApp) wxTheApp->CallAfter([] {
    if (CShellDoc* d = current_document()) d->OnChooseOperationMode();
  });
}

void COperationModeSmallDlg::OnClose(wxCloseEvent&) { HideBar(); }

void ShowOperationModeBar() { operation_mode_bar().ShowBar(); }
void HideOperationModeBar() { operation_mode_bar().HideBar(); }
void PlaceOperationModeBar() { operation_mode_bar().PlaceAtViewCorner(); }

void install_operation_mode_bar_hooks() { view_hooks().view_resized = PlaceOperationModeBar; }
