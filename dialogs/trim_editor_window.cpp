#include "dialogs/trim_editor_window.h"

#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "app/input_lock.h"
#include "app/main_frame.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/window_texts.h"
#include "app/trim_editor_hooks.h"
#include "core/shell.h"
#include "dialogs/trim_editor.h"
#include "dialogs/trim_editor_dialogs.h"
#include "dialogs/trim_editor_view.h"
#include "view/display_values.h"
#include "view/plain_2d_frame.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/text_lists.h"
#include "view/trimcrved.h"
#include "view/view_cursors.h"

namespace {

constexpr int kGlxFbConfigId = 0x8013;  // GLX_FBCONFIG_ID

constexpr double kAxisSymbolColour[3] = {1, 1, 0};
constexpr double kAxesColour[3] = {0.7, 0.3, 0.3};
constexpr double kGridColour[3] = {0.4, 0.4, 0.4};
constexpr double kDomainColour[3] = {0, 1, 1};
constexpr double kPatchColour[3] = {1, 0, 1};
constexpr double kFrameColour[3] = {1, 1, 0};

class TrimEditorFrame;
class ButtonBar;
class CurveDataBar;
TrimEditorFrame* g_frame = nullptr;
ButtonBar* g_bars[2] = {nullptr, nullptr};
CurveDataBar* g_data = nullptr;

// A window's top-left corner from two settings, moved onto a display when
// it would lie off every one.
wxPoint placed(int32_t sx, int32_t sy, int dx, int dy, const wxSize& size) {
  int x = dx, y = dy;
  settings_get_int(sx, x);
  settings_get_int(sy, y);
  int d = wxDisplay::GetFromPoint(wxPoint(x + 10, y + 10));
  if (d == wxNOT_FOUND) d = 0;
  if (static_cast<unsigned>(d) >= wxDisplay::GetCount()) return wxPoint(x, y);
  const wxRect area = wxDisplay(static_cast<unsigned>(d)).GetClientArea();
  x = std::clamp(x, area.x, std::max(area.x, area.GetRight() - std::min(size.x, area.width) + 1));
  y = std::clamp(y, area.y, std::max(area.y, area.GetBottom() - std::min(size.y, area.height) + 1));
  return wxPoint(x, y);
}

void keep_place(wxWindow* w, int32_t sx, int32_t sy) {
  const wxPoint p = w->GetPosition();
  settings_set_int(sx, p.x);
  settings_set_int(sy, p.y);
}

// ---- Bars -------------------------------------------------------------------

// The picture of a button: its key (or a mark) on a light face.
wxBitmap button_picture(int command) {
  const TrimEditorCommandInfo& c = trim_editor_command_info(command);
  wxBitmap bmp(34, 30);
  wxMemoryDC dc(bmp);
  dc.SetBackground(wxBrush(wxColour(232, 232, 224)));
  dc.Clear();
  dc.SetPen(wxPen(wxColour(90, 90, 120)));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(1, 1, 32, 28);
  // A small mark of the command's kind: points (blue), view (green), exits.
  const wxColour kind = command >= kTceFitObject && command <= kTceZoomOut ? wxColour(30, 130, 60)
                        : command == kTceExitAndSave || command == kTceExitAndDiscard || command == kTceUndo
                            ? wxColour(170, 60, 40)
                            : wxColour(40, 70, 170);
  dc.SetBrush(wxBrush(kind));
  dc.SetPen(wxPen(kind));
  dc.DrawCircle(7, 7, 3);
  wxString label = c.key ? wxString(wxUniChar(static_cast<unsigned char>(c.key))) : wxString("*");
  if (command == kTceSelectMultiple) label = "**";
  wxFont f = wxFont(wxFontInfo(11).Bold());
  dc.SetFont(f);
  dc.SetTextForeground(wxColour(20, 20, 20));
  const wxSize t = dc.GetTextExtent(label);
  dc.DrawText(label, (34 - t.x) / 2 + 2, (30 - t.y) / 2 + 1);
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

constexpr long kBarStyle = wxCAPTION | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR;

class ButtonBar : public wxFrame {
 public:
  ButtonBar(wxWindow* parent, const char* title, int first, int last, int columns, int32_t sx, int32_t sy,
            int dx, int dy)
      : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kBarStyle), sx_(sx), sy_(sy) {
    auto* grid = new wxGridSizer(columns, 1, 1);
    for (int c = first; c <= last; ++c) {
      const TrimEditorCommandInfo& info = trim_editor_command_info(c);
      auto* b = new wxBitmapButton(this, info.button, button_picture(c));
      b->SetName(info.name);
      b->SetToolTip(wxString::FromUTF8(info.name));
      b->Bind(wxEVT_BUTTON, [c](wxCommandEvent&) { trim_editor_command(c); });
      show_status_on_hover(b, info.status);
      grid->Add(b);
    }
    SetSizerAndFit(grid);
    Move(placed(sx_, sy_, dx, dy, GetSize()));
  }
  ~ButtonBar() override {
    for (ButtonBar*& b : g_bars)
      if (b == this) b = nullptr;
  }
  void Close() {
    keep_place(this, sx_, sy_);
    ::SetStatusText("");
    Destroy();
  }

 private:
  int32_t sx_, sy_;
};

class CurveDataBar : public wxFrame {
 public:
  explicit CurveDataBar(wxWindow* parent)
      : wxFrame(parent, wxID_ANY, "Curve data", wxDefaultPosition, wxDefaultSize, kBarStyle) {
    auto* panel = new wxPanel(this);
    const auto field = [&](int id, int x, int y, int w, int h, long style = 0) {
      auto* t = new wxTextCtrl(panel, id, wxString(), wxPoint(x * 2, y * 2), wxSize(w * 2, h * 2),
                               wxTE_READONLY | style);
      return t;
    };
    curve_ = field(30363, 3, 3, 153, 12);
    fixpoint_ = field(30360, 159, 3, 139, 12);
    selected_ = field(30357, 3, 15, 153, 12);
    cursor_ = field(30366, 159, 15, 139, 12);
    prompt_ = field(32065, 3, 28, 207, 13);
    mode_ = field(32069, 214, 28, 84, 13, wxTE_CENTRE);
    SetClientSize(wxSize(301 * 2, 44 * 2));
    Move(placed(stg::STG_TCE_STATUSDLG_POS_X, stg::STG_TCE_STATUSDLG_POS_Y, 5, 5, GetSize()));
    Show();
  }
  void Update() {
    const TrimEditorTexts& t = trim_editor_state().texts;
    const auto set = [](wxTextCtrl* c, const std::string& s) {
      const wxString w = wxString::FromUTF8(s);
      if (c->GetValue() != w) c->ChangeValue(w);
    };
    set(curve_, t.curve);
    set(fixpoint_, t.fixpoint);
    set(selected_, t.selected);
    set(cursor_, t.cursor);
    set(prompt_, t.prompt);
    set(mode_, t.mode);
  }
  ~CurveDataBar() override {
    if (g_data == this) g_data = nullptr;
  }
  void Close() {
    keep_place(this, stg::STG_TCE_STATUSDLG_POS_X, stg::STG_TCE_STATUSDLG_POS_Y);
    Destroy();
  }

 private:
  wxTextCtrl *curve_, *fixpoint_, *selected_, *cursor_, *prompt_, *mode_;
};

// ---- Drawing ----------------------------------------------------------------

void ortho_pixels() {
  const TrimEditorView& t = trim_editor_view();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, tev_w(t), 0, tev_h(t), -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void ortho_uv() {
  const TrimEditorView& t = trim_editor_view();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(t.view[0], t.view[1], t.view[2], t.view[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void line(double x0, double y0, double x1, double y1) {
  glVertex2d(x0, y0);
  glVertex2d(x1, y1);
}

void background() {
  const RgbColour& c = display_values().background();
  if (!display_values().sliding_background) {
    glClearColor(c[0], c[1], c[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  const TrimEditorView& t = trim_editor_view();
  const auto top = [](float v) { return std::clamp(1.4f * v, 0.4f, 1.0f); };
  glBegin(GL_QUADS);
  glColor3f(c[0], c[1], c[2]);
  glVertex2d(0, 0);
  glVertex2d(tev_w(t), 0);
  glColor3f(top(c[0]), top(c[1]), top(c[2]));
  glVertex2d(tev_w(t), tev_h(t));
  glVertex2d(0, tev_h(t));
  glEnd();
}

void draw_scene() {
  const TrimEditorView& t = trim_editor_view();
  const double* v = t.view;
  ortho_pixels();
  background();
  ortho_uv();
  const double s = trimcrved_get_grid_step();
  glLineWidth(1);
  glBegin(GL_LINES);
  if (trimcrved_get_show_grid() && s > 0 && (v[1] - v[0]) / s < 4000 && (v[3] - v[2]) / s < 4000) {
    glColor3dv(kGridColour);
    for (double k = std::ceil(v[0] / s); k * s < v[1]; ++k) line(k * s, v[2], k * s, v[3]);
    for (double k = std::ceil(v[2] / s); k * s < v[3]; ++k) line(v[0], k * s, v[1], k * s);
  }
  glColor3dv(kAxesColour);
  line(v[0], 0, v[1], 0);
  line(0, v[2], 0, v[3]);
  glEnd();
  float d[4];
  if (trimcrved_domain_box(&d[0], &d[1], &d[2], &d[3])) {
    glColor3dv(kPatchColour);
    glBegin(GL_LINES);
    for (int u = static_cast<int>(d[0]) + 1; u < static_cast<int>(d[1]); ++u) line(u, d[2], u, d[3]);
    for (int w = static_cast<int>(d[2]) + 1; w < static_cast<int>(d[3]); ++w) line(d[0], w, d[1], w);
    glEnd();
    glColor3dv(kDomainColour);
    glBegin(GL_LINE_LOOP);
    glVertex2d(d[0], d[2]);
    glVertex2d(d[1], d[2]);
    glVertex2d(d[1], d[3]);
    glVertex2d(d[0], d[3]);
    glEnd();
  }
  glColor3dv(kFrameColour);
  trimcrved_draw_frames();
  trimcrved_draw_trims();
  ortho_pixels();
  const int W = tev_w(t), H = tev_h(t);
  const double e = std::min(W, H) / 10.0, ox = W - e - 20, oy = H - e - 20;
  glColor3dv(kAxisSymbolColour);
  glBegin(GL_LINES);
  line(ox, oy, ox + e, oy);
  line(ox, oy, ox, oy + e);
  glEnd();
  if (text_list_base > 0) {
    glRasterPos2d(ox + e + 2, oy);
    draw_text_lists("u");
    glRasterPos2d(ox, oy + e + 2);
    draw_text_lists("v");
  }
}

wxGLAttributes view_attributes() {
  wxGLAttributes a;
  if (gl_pixel_format > 0 && gl_pixel_format_desc().visual_id != 0) {
    a.AddAttribute(kGlxFbConfigId);
    a.AddAttribute(gl_pixel_format_desc().visual_id);
    a.EndList();
  } else {
    a.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    if (!wxGLCanvas::IsDisplaySupported(a)) {
      a.Reset();
      a.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    }
  }
  return a;
}

class TrimEditorFrame : public wxFrame {
 public:
  explicit TrimEditorFrame(wxWindow* parent)
      : wxFrame(parent, IDD_TRIMCURVE_EDIT, "Trim curves", wxDefaultPosition, wxDefaultSize,
                wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLOSE_BOX | wxMINIMIZE_BOX |
                    wxFRAME_NO_TASKBAR) {
    canvas_ = new wxGLCanvas(this, view_attributes(), wxID_ANY);
    canvas_->SetName("trim_curves_canvas");
    canvas_->Bind(wxEVT_PAINT, &TrimEditorFrame::OnPaint, this);
    canvas_->Bind(wxEVT_SIZE, &TrimEditorFrame::OnCanvasSize, this);
    canvas_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { Mouse(e, kTceLeftDown); });
    canvas_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { Mouse(e, kTceLeftUp); });
    canvas_->Bind(wxEVT_MIDDLE_DOWN, [this](wxMouseEvent& e) { Mouse(e, kTceMiddleDown); });
    canvas_->Bind(wxEVT_MIDDLE_UP, [this](wxMouseEvent& e) { Mouse(e, kTceMiddleUp); });
    canvas_->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { Mouse(e, kTceRightDown); });
    canvas_->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { Mouse(e, kTceMove); });
    canvas_->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
      trim_editor_capture_lost();
      Sync();
    });
    canvas_->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
      const int ch = static_cast<int>(e.GetUnicodeKey());
      if (ch > 0 && ch < 128) trim_editor_char(ch);
      Sync();
    });
    canvas_->Bind(wxEVT_SET_CURSOR, [](wxSetCursorEvent& e) { e.SetCursor(cursor_of(trim_editor_state().cursor)); });
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) { trim_editor_end(); });

    int w = 370, h = 360;
    settings_get_int(stg::STG_TCE_EDITDLG_WIDTH, w);
    settings_get_int(stg::STG_TCE_EDITDLG_HEIGHT, h);
    w = std::clamp(w, 120, 4000);
    h = std::clamp(h, 100, 4000);
    SetSize(w, h);
    Move(placed(stg::STG_TCE_EDITDLG_POS_X, stg::STG_TCE_EDITDLG_POS_Y, 93, 100, GetSize()));
    canvas_->SetSize(GetClientSize());
  }

  ~TrimEditorFrame() override {
    if (g_frame == this) g_frame = nullptr;
  }

  // The client's physical pixels.
  wxSize Pixels() const {
    const wxSize s = canvas_->GetClientSize();
    const double f = canvas_->GetContentScaleFactor();
    return wxSize(static_cast<int>(s.x * f + 0.5), static_cast<int>(s.y * f + 0.5));
  }
  double Scale() const { return canvas_->GetContentScaleFactor(); }

  // A draw at the next paint; the 3D views once when the curve changed.
  void Request(bool curve_changed) {
    views_pending_ = views_pending_ || curve_changed;
    canvas_->Refresh(false);
  }

  // The line or band over the kept frame; kind 0: the kept frame alone.
  void Feedback(int kind, int ax, int ay, int bx, int by) {
    feedback_ = kind;
    fa_ = wxPoint(ax, ay);
    fb_ = wxPoint(bx, by);
    if (kind == 0 && !feedback_shown_) return;
    canvas_->Refresh(false);
  }

  void Close() {
    if (canvas_->HasCapture()) canvas_->ReleaseMouse();
    const wxRect r = GetRect();
    settings_set_int(stg::STG_TCE_EDITDLG_POS_X, r.x);
    settings_set_int(stg::STG_TCE_EDITDLG_POS_Y, r.y);
    settings_set_int(stg::STG_TCE_EDITDLG_WIDTH, r.width);
    settings_set_int(stg::STG_TCE_EDITDLG_HEIGHT, r.height);
    const TceSettings s = trim_editor_settings();
    settings_set_int(stg::STG_TCE_SHOW_KNOTPOINTS, s.show_knots);
    settings_set_int(stg::STG_TCE_SHOW_FIXPOINT, s.show_fixpoint);
    settings_set_int(stg::STG_TCE_SHOW_GRID, s.show_grid);
    settings_set_float(stg::STG_TCE_GRIDSTEP, s.grid_step);
    Destroy();
  }

  wxGLCanvas* canvas() const { return canvas_; }

  static wxCursor cursor_of(int index) {
    switch (index) {
      case kTceCursorCross: return wxCursor(wxCURSOR_CROSS);
      case kTceCursorMagnifier: return view_cursor(1);
      case kTceCursorMove: return view_cursor(2);
      default: return wxCursor(wxCURSOR_ARROW);
    }
  }

 private:
  // The capture follows the drags; the views follow the curve.
  void Sync() {
    const bool drag = [] {
      for (int f : trim_editor_state().drag_active)
        if (f) return true;
      return false;
    }();
    if (drag && !canvas_->HasCapture()) canvas_->CaptureMouse();
    if (!drag && canvas_->HasCapture()) canvas_->ReleaseMouse();
  }

  void Mouse(wxMouseEvent& e, int event) {
    e.Skip();
    if (event == kTceLeftDown || event == kTceMiddleDown || event == kTceRightDown) canvas_->SetFocus();
    const double f = Scale();
    trim_editor_mouse(event, static_cast<int>(e.GetX() * f), static_cast<int>(e.GetY() * f));
    if (g_frame == this) Sync();
  }

  bool Begin() {
    const wxSize p = Pixels();
    if (!begin_plain_2d_frame(canvas_, main_gl_context, p.x, p.y)) return false;
    TrimEditorView& t = trim_editor_view();
    t.width = std::max(p.x, 1);
    t.height = std::max(p.y, 1);
    return true;
  }

  void End() {
    end_plain_2d_frame(canvas_);
    make_active_view_current();
  }

  void OnPaint(wxPaintEvent&) {
    wxPaintDC dc(canvas_);
    if (!Begin()) return;
    const wxSize p = Pixels();
    if (feedback_ == 0 || kept_size_ != p || kept_.empty()) {
      draw_scene();
      kept_size_ = p;
      kept_.assign(static_cast<std::size_t>(p.x) * static_cast<std::size_t>(p.y) * 4, 0);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadBuffer(GL_BACK);
      if (!kept_.empty()) glReadPixels(0, 0, p.x, p.y, GL_RGBA, GL_UNSIGNED_BYTE, kept_.data());
    }
    feedback_shown_ = false;
    if (feedback_ != 0) {
      ortho_pixels();
      glRasterPos2i(0, 0);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glDrawPixels(p.x, p.y, GL_RGBA, GL_UNSIGNED_BYTE, kept_.data());
      const double ax = fa_.x, ay = p.y - fa_.y, bx = fb_.x, by = p.y - fb_.y;
      glEnable(GL_LINE_STIPPLE);
      glLineStipple(1, 0x3333);
      glColor3d(1, 1, 1);
      glBegin(feedback_ == 1 ? GL_LINES : GL_LINE_LOOP);
      glVertex2d(ax, ay);
      if (feedback_ == 2) glVertex2d(bx, ay);
      glVertex2d(bx, by);
      if (feedback_ == 2) glVertex2d(ax, by);
      glEnd();
      glDisable(GL_LINE_STIPPLE);
      feedback_shown_ = true;
    }
    End();
    if (views_pending_) {
      views_pending_ = false;
      redraw_all_views("CTrimcurveEditDlg::do_trimcrved_drawing");
    }
  }

  void OnCanvasSize(wxSizeEvent& e) {
    e.Skip();
    if (IsIconized()) return;
    const wxSize p = Pixels();
    if (p.x > 0 && p.y > 0) trim_editor_resize(p.x, p.y);
    kept_.clear();
    canvas_->Refresh(true);
  }

  wxGLCanvas* canvas_ = nullptr;
  bool views_pending_ = false;
  int feedback_ = 0;
  bool feedback_shown_ = false;
  wxPoint fa_, fb_;
  wxSize kept_size_;
  std::vector<unsigned char> kept_;
};

// ---- The editor's windows as its sink ------------------------------------------

class WindowSink : public TrimEditorSink {
 public:
  void Redraw(bool curve_changed) override {
    if (g_frame) g_frame->Request(curve_changed);
  }
  void SetCursor(int index) override {
    if (g_frame) g_frame->canvas()->SetCursor(TrimEditorFrame::cursor_of(index));
  }
  void Feedback(int kind, int ax, int ay, int bx, int by) override {
    if (g_frame) g_frame->Feedback(kind, ax, ay, bx, by);
  }
  void StatusChanged() override {
    if (g_data) g_data->Update();
  }
  bool NumericDialog(bool several, float* u, float* v) override {
    return run_tce_numeric_dialog(g_frame, several, u, v);
  }
  bool SettingsDialog(TceSettings* s) override { return run_tce_settings_dialog(g_frame, s); }
  void MarkDocumentModified() override {
    if (wxDocument* d = get_active_document()) d->Modify(true);
  }
  void Ended() override {
    if (g_data) g_data->Close();
    g_data = nullptr;
    for (int i = 1; i >= 0; --i) {
      if (g_bars[i]) g_bars[i]->Close();
      g_bars[i] = nullptr;
    }
    if (g_frame) g_frame->Close();
    g_frame = nullptr;
    EnableUserInput(1);
    // The views drop the working copy they showed.
    redraw_all_views("CTrimcurveEditDlg::EndEdit");
  }
};
WindowSink g_sink;

}  // namespace

void open_trim_editor() {
  if (g_frame) {
    g_frame->Raise();
    return;
  }
  trim_editor_set_sink(&g_sink);
  wxWindow* parent = g_main_frame;
  g_frame = new TrimEditorFrame(parent);
  g_frame->Show();
  g_bars[0] = new ButtonBar(g_frame, "Commands", kTceOpenCurve, kTceExitAndDiscard, 11,
                            stg::STG_TCE_COMMANDSDLG_POS_X, stg::STG_TCE_COMMANDSDLG_POS_Y, 15, 465);
  g_bars[0]->Show();
  g_bars[1] = new ButtonBar(g_frame, "Tools", kTceNextPoint, kTceThreePointArc, 2, stg::STG_TCE_TOOLSDLG_POS_X,
                            stg::STG_TCE_TOOLSDLG_POS_Y, 5, 100);
  g_bars[1]->Show();
  g_data = new CurveDataBar(g_frame);
  TceSettings s;
  settings_get_int(stg::STG_TCE_SHOW_KNOTPOINTS, s.show_knots);
  settings_get_int(stg::STG_TCE_SHOW_FIXPOINT, s.show_fixpoint);
  settings_get_int(stg::STG_TCE_SHOW_GRID, s.show_grid);
  settings_get_float(stg::STG_TCE_GRIDSTEP, s.grid_step);
  const wxSize p = g_frame->Pixels();
  trim_editor_begin(p.x, p.y, s);
  g_frame->canvas()->SetFocus();
  g_frame->Request(true);
}

wxWindow* trim_editor_window() { return g_frame; }
wxWindow* trim_editor_bar(int which) {
  if (which == 0 || which == 1) return g_bars[which];
  return which == 2 ? g_data : nullptr;
}

void install_trim_editor() {
  TrimEditorHooks& h = trim_editor_hooks();
  h.open = open_trim_editor;
  h.is_open = trim_editor_is_open;
  TrimDrawHooks& d = trim_draw_hooks();
  d.ortho_uv = ortho_uv;
  d.ortho_pixels = ortho_pixels;
  d.uv_to_pixel = trimcrved_uv_to_pixel;
  d.shown_picks = trim_editor_shown_picks;
  trim_edit_hooks().pixel_to_uv = trimcrved_pixel_to_uv;
  trim_edit_hooks().node_update_display = [](ModelNode*) { redraw_all_views("trimcrved_refresh_surface"); };
}
