#include "render/render_commands.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/bitmap.h>
#include <wx/msgdlg.h>

#include <cstring>
#include <memory>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/menus.h"
#include "app/render_hooks.h"
#include "app/settings_store.h"
#include "app/shell_doc.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "render/ray_trace_window.h"
#include "view/scene_settings.h"

namespace {

class RylImageFrame;

// The toolkit side of the ray-trace window.
class WxRylSide : public RylWindowSide {
 public:
  explicit WxRylSide(CRylImageDialog* host) : host_(host) {}
  ~WxRylSide() override { destroy(); }
  bool create() override;
  void destroy() override;
  bool exists() const override { return frame_ != nullptr; }
  void show() override;
  void client_size(int& width, int& height) const override;
  void set_sizing(bool on) override;
  void rows_changed(int first, int count) override;
  void post(std::function<void()> fn) override {
    if (wxTheApp) wxTheApp->CallAfter(std::move(fn));
  }
  void message(const std::string& text) override {
    // The worker's messages wait for the UI thread.
    post([text] { MsgBoxOk(text.c_str()); });
  }
  void* handle() override;
  void frame_gone() { frame_ = nullptr; }

 private:
  CRylImageDialog* host_;
  RylImageFrame* frame_ = nullptr;
};

class RylImageFrame : public wxDialog {
 public:
  RylImageFrame(CRylImageDialog* host, WxRylSide* side)
      // Owned by the main window, so that it goes when the program ends.
      : wxDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, "Raylune Image", wxDefaultPosition,
                 wxSize(480, 360),
                 wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX),
        host_(host),
        side_(side) {
    // The picture is a child that fills the client area and takes the keys.
    canvas_ = new wxWindow(this, wxID_ANY, wxPoint(0, 0), GetClientSize(), wxWANTS_CHARS);
    canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas_->Bind(wxEVT_PAINT, &RylImageFrame::OnPaint, this);
    canvas_->Bind(wxEVT_KEY_DOWN, &RylImageFrame::OnKey, this);
    Bind(wxEVT_CHAR_HOOK, &RylImageFrame::OnKey, this);
    Bind(wxEVT_SIZE, &RylImageFrame::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &RylImageFrame::OnClose, this);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
      if (e.GetActive()) canvas_->SetFocus();
      e.Skip();
    });
  }
  ~RylImageFrame() override { side_->frame_gone(); }
  void rows(int first, int count) {
    const wxSize c = canvas_->GetClientSize();
    canvas_->RefreshRect(wxRect(0, first, c.x, count), false);
  }

 private:
  void OnPaint(wxPaintEvent&) {
    wxPaintDC dc(canvas_);
    const wxRect r = canvas_->GetUpdateRegion().GetBox();
    std::lock_guard<std::mutex> lock(host_->image_mutex());
    const int w = host_->client_width, h = host_->client_height;
    const int y0 = std::max(0, r.y), y1 = std::min(h, r.y + r.height);
    if (w < 1 || y1 <= y0 || host_->image().size() < static_cast<std::size_t>(w) * h * 3) {
      dc.SetBrush(*wxBLACK_BRUSH);
      dc.DrawRectangle(r);
      return;
    }
    // Only the rows to be painted become a bitmap.
    wxImage rows(w, y1 - y0, false);
    std::memcpy(rows.GetData(), host_->image().data() + static_cast<std::size_t>(y0) * w * 3,
                static_cast<std::size_t>(y1 - y0) * w * 3);
    dc.DrawBitmap(wxBitmap(rows), 0, y0);
  }
  void OnSize(wxSizeEvent& e) {
    e.Skip();
    if (canvas_) canvas_->SetSize(GetClientSize());
    host_->OnSize(IsIconized() ? 1 : IsMaximized() ? 2 : 0);
    if (canvas_) canvas_->Refresh(false);
  }
  void OnClose(wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
    host_->RequestClose();
  }
  void OnKey(wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) {
      if (host_->busy) host_->stop_requested = 1;
      return;
    }
    e.Skip();
  }
  CRylImageDialog* host_;
  WxRylSide* side_;
  wxWindow* canvas_ = nullptr;
};

bool WxRylSide::create() {
  if (frame_) return true;
  frame_ = new RylImageFrame(host_, this);
  return true;
}
void WxRylSide::destroy() {
  if (!frame_) return;
  RylImageFrame* f = frame_;
  frame_ = nullptr;
  f->Destroy();
}
void WxRylSide::show() {
  if (frame_) {
    frame_->Show();
    frame_->Raise();
  }
}
void WxRylSide::client_size(int& width, int& height) const {
  if (!frame_) return;
  const wxSize c = frame_->GetClientSize();  // the picture fills it
  width = c.x;
  height = c.y;
}
void WxRylSide::set_sizing(bool on) {
  if (!frame_) return;
  long style = frame_->GetWindowStyleFlag();
  style = on ? style | wxRESIZE_BORDER | wxMAXIMIZE_BOX : style & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX);
  frame_->SetWindowStyleFlag(style);
}
void WxRylSide::rows_changed(int first, int count) {
  // From the worker: the UI thread repaints what changed.
  post([this, first, count] {
    if (frame_) frame_->rows(first, count);
  });
}
void* WxRylSide::handle() { return frame_ ? frame_->GetHandle() : nullptr; }

std::unique_ptr<CRylImageDialog> g_window;

CRylImageDialog& host() {
  if (!g_window) {
    g_window = std::make_unique<CRylImageDialog>();
    g_window->set_window_side(std::make_unique<WxRylSide>(g_window.get()));
    g_window->classic_lighting = g_switches.classic_lighting_flag;
  }
  return *g_window;
}

void take_document() {
  CRylImageDialog& w = host();
  if (CShellDoc* doc = current_document()) {
    w.document_title = doc->GetTitle().ToStdString();
    w.document_folder = doc->m_szTitleDir;
  }
  w.app_data_folder = settings_get_app_data_dir();
}

}  // namespace

bool render_raylune_enabled() { return !model_is_empty() && GetOperationStatus() == 0; }

void OnRenderRaylune() {
  if (!render_raylune_enabled()) return;
  take_document();
  host().StartRender();
}

void render_start_up() {
  init_scene_settings(g_edition.edition, settings_get_app_data_dir());
  init_current_scene();
  host().ReadSettings();
}

void install_render_commands(wxEvtHandler* handler) {
  RenderHooks& h = render_hooks();
  h.start_render = OnRenderRaylune;
  h.stop_render = [] { host().RequestStop(); };
  h.finish_render = [] { host().RequestClose(); };
  h.reset_view = [] { host().ResetView(); };
  h.scene_settings_from_model = scene_settings_from_model;
  h.reset_scene_to_default = reset_scene_to_default;
  if (!handler) return;
  const int item = menu_item_id(ID_RENDER_RAYLUNE);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnRenderRaylune(); }, item);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(render_raylune_enabled()); }, item);
  note_command_handler(ID_RENDER_RAYLUNE);
}
