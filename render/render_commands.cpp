#include "render/render_commands.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>
#include <memory>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/menus.h"
#include "app/render_hooks.h"
#include "app/settings_store.h"
#include "app/shell_doc.h"
#include "app/simple_file_dialog.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "render/raylune_page.h"
#include "app/file_dialog.h"
#include "render/image_dialogs.h"
#include "render/image_template_dialogs.h"
#include "render/ray_batch.h"
#include "render/ray_commands.h"
#include "render/ray_trace_window.h"
#include "render/render_sheet.h"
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
  bool choose_image_file(RylSaveChoice& choice) override;
  bool copy_to_clipboard(const unsigned char* rgb, int width, int height) override;
  bool begin_mouse_pick(int kind, int light) override;
  bool open_render_sheet(int page) override {
    OnRenderProperties(page);
    return true;
  }
  void activate_main_frame() override {
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) top->Raise();
  }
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
    canvas_->Bind(wxEVT_RIGHT_UP, &RylImageFrame::OnContextMenu, this);
    canvas_->Bind(wxEVT_LEFT_DOWN, &RylImageFrame::OnLeftDown, this);
    canvas_->Bind(wxEVT_MOTION, &RylImageFrame::OnMotion, this);
    canvas_->Bind(wxEVT_LEFT_UP, &RylImageFrame::OnLeftUp, this);
    Bind(wxEVT_CHAR_HOOK, &RylImageFrame::OnKey, this);
    Bind(wxEVT_SIZE, &RylImageFrame::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &RylImageFrame::OnClose, this);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
      if (e.GetActive()) canvas_->SetFocus();
      e.Skip();
    });
  }
  ~RylImageFrame() override { side_->frame_gone(); }
  // The mouse state of Zoom..., Pan... or Position highlight.
  void begin_pick(int kind, int light) {
    pick_ = kind;
    light_ = light;
    dragging_ = false;
    canvas_->SetCursor(wxCursor(wxCURSOR_CROSS));
    canvas_->SetFocus();
  }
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
  void OnContextMenu(wxMouseEvent& e) {
    if (pick_) {
      end_pick();
      return;
    }
    const std::vector<RylMenuItem> items = host_->BuildContextMenu(e.GetX(), e.GetY());
    wxMenu menu;
    fill(menu, items);
    const int chosen = canvas_->GetPopupMenuSelectionFromUser(menu, e.GetPosition());
    host_->EndContextMenu();
    if (chosen != wxID_NONE) host_->OnMenuCommand(command_of(chosen));
  }
  // The toolkit takes item ids below 32767 only and has its own cancel id:
  // the light and material rows move to 24000 on, Quit is wxID_CANCEL.
  static constexpr int kLowItems = 24000;
  static int toolkit_id(int command) {
    if (command == kRylCancelCommand) return wxID_CANCEL;
    return command >= kRylLightItems && command <= kRylMaterialItemsEnd ? command - kRylLightItems + kLowItems
                                                                        : command;
  }
  static int command_of(int item) {
    if (item == wxID_CANCEL) return kRylCancelCommand;
    return item >= kLowItems && item <= kLowItems + (kRylMaterialItemsEnd - kRylLightItems) ? item - kLowItems +
                                                                                                 kRylLightItems
                                                                                           : item;
  }
  static void fill(wxMenu& menu, const std::vector<RylMenuItem>& items) {
    for (const RylMenuItem& i : items) {
      if (i.separator) {
        menu.AppendSeparator();
      } else if (!i.submenu.empty()) {
        auto* sub = new wxMenu;
        fill(*sub, i.submenu);
        menu.AppendSubMenu(sub, wxString::FromUTF8(i.text));
      } else {
        const int id = i.id == 0 ? wxID_ANY : toolkit_id(i.id);
        wxMenuItem* m = i.checkable ? menu.AppendCheckItem(id, wxString::FromUTF8(i.text))
                                    : menu.Append(id, wxString::FromUTF8(i.text));
        if (i.checkable) m->Check(i.checked);
        m->Enable(i.enabled);
      }
    }
  }
  void end_pick() {
    pick_ = 0;
    dragging_ = false;
    canvas_->SetCursor(wxNullCursor);
    canvas_->Refresh(false);
  }
  void OnLeftDown(wxMouseEvent& e) {
    if (!pick_) return e.Skip();
    start_ = now_ = e.GetPosition();
    if (pick_ == kRylPickZoom) {
      dragging_ = true;
      canvas_->CaptureMouse();
    }
  }
  void OnMotion(wxMouseEvent& e) {
    if (!dragging_) return e.Skip();
    now_ = e.GetPosition();
    // The rubber band is drawn over the picture, which repaints under it.
    canvas_->Refresh(false);
    canvas_->Update();
    wxClientDC dc(canvas_);
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(start_, now_));
  }
  void OnLeftUp(wxMouseEvent& e) {
    if (!pick_) return e.Skip();
    if (canvas_->HasCapture()) canvas_->ReleaseMouse();
    const int kind = pick_, light = light_;
    const wxPoint p = e.GetPosition();
    end_pick();
    if (kind == kRylPickZoom) {
      const wxRect r(start_, p);
      // A click without a drag zooms in twice about the point.
      const double width = r.width > 3 ? r.width : host_->client_width / 2.0;
      const double centre[2] = {r.x + r.width / 2.0, r.y + r.height / 2.0};
      host_->FinishZoom(centre, width);
    } else {
      const double point[2] = {static_cast<double>(p.x), static_cast<double>(p.y)};
      if (kind == kRylPickPan) host_->FinishPan(point);
      else host_->FinishHighlight(light, point);
    }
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
      if (pick_) end_pick();
      else if (host_->busy) host_->stop_requested = 1;
      return;
    }
    e.Skip();
  }
  CRylImageDialog* host_;
  WxRylSide* side_;
  wxWindow* canvas_ = nullptr;
  int pick_ = 0, light_ = 0;
  bool dragging_ = false;
  wxPoint start_, now_;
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

bool WxRylSide::begin_mouse_pick(int kind, int light) {
  if (!frame_) return false;
  frame_->begin_pick(kind, light);
  return true;
}

bool WxRylSide::choose_image_file(RylSaveChoice& c) {
  wxWindow* parent = frame_ ? static_cast<wxWindow*>(frame_) : wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  wxFileDialog dlg(parent, "Save image", wxString::FromUTF8(c.folder), wxString::FromUTF8(c.file_name),
                   toolkit_filter(kRylSaveFilter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  dlg.SetFilterIndex(c.filter >= 1 && c.filter <= 5 ? c.filter - 1 : 0);
  for (;;) {
    if (dlg.ShowModal() != wxID_OK) return false;
    int filter = dlg.GetFilterIndex() + 1;
    std::string path = dlg.GetPath().utf8_string();
    // A name typed with one of the types' extensions chooses that type; a
    // name without one takes the chosen type's.
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (ext.empty()) path += ryl_save_extension(filter);
    for (int f = 1; f <= 5; ++f)
      if (ext == ryl_save_extension(f)) filter = f;
    c.jpeg_chosen = filter == 3 ? 1 : 0;
    if (c.jpeg_chosen) {
      C3DImageDlg quality(parent);
      quality.quality = c.jpeg_quality;
      // Cancel keeps the save dialog open.
      if (quality.DoModal() != wxID_OK) continue;
      c.jpeg_quality = quality.quality;
    }
    c.filter = filter;
    c.path = path;
    return true;
  }
}

bool WxRylSide::copy_to_clipboard(const unsigned char* rgb, int width, int height) {
  if (!rgb || width < 1 || height < 1 || !wxTheClipboard->Open()) return false;
  wxImage image(width, height, false);
  std::memcpy(image.GetData(), rgb, static_cast<std::size_t>(width) * height * 3);
  wxTheClipboard->Clear();
  const bool ok = wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image)));
  wxTheClipboard->Close();
  return ok;
}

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
  install_image_dialogs();
  install_image_template_dialogs();
  // The simple file dialog's JPEG choice is the ray-trace window's.
  JpegOutputHooks& jpeg = jpeg_output_hooks();
  jpeg.set_flag = [](int on) { host().jpeg_chosen = on; };
  jpeg.flag = [] { return host().jpeg_chosen; };
  jpeg.ask_quality = [](wxWindow* parent) {
    C3DImageDlg dlg(parent);
    dlg.quality = host().jpeg_quality;
    if (dlg.DoModal() != wxID_OK) return false;
    host().jpeg_quality = dlg.quality;
    return true;
  };
  ryl_start_batch_hook() = [] { OnStartBatch(); };
  h.reset_scene_to_default = reset_scene_to_default;
  h.pick_batch_start = run_batch_start_dialog;
  if (!handler) return;
  const int item = menu_item_id(ID_RENDER_RAYLUNE);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnRenderRaylune(); }, item);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(render_raylune_enabled()); }, item);
  note_command_handler(ID_RENDER_RAYLUNE);
}
