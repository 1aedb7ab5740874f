#include "view/shell_view.h"

#include <wx/app.h>
#include <wx/window.h>

wxIMPLEMENT_DYNAMIC_CLASS(CShellView, wxView);

namespace {

CShellView* g_active_view = nullptr;

}  // namespace

bool CShellView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!parent) return false;
  window_ = new wxWindow(parent, wxID_ANY);
  window_->SetBackgroundColour(wxColour(72, 80, 96));
  g_active_view = this;
  Activate(true);
  return true;
}

void CShellView::OnDraw(wxDC*) {}

bool CShellView::OnClose(bool delete_window) {
  if (!wxView::OnClose(delete_window)) return false;
  Activate(false);
  if (g_active_view == this) g_active_view = nullptr;
  if (delete_window && window_) {
    window_->Destroy();
    window_ = nullptr;
  }
  return true;
}

bool CShellView::IsWindowVisible() const { return window_ && window_->IsShownOnScreen(); }

CShellView* get_active_view() { return g_active_view; }
