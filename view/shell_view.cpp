#include "view/shell_view.h"

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/glcanvas.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <GL/gl.h>
#include <malloc.h>

#include <cerrno>

#include "core/alloc.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "texture/texture_images.h"
#include "view/animate.h"
#include "view/display_values.h"
#include "view/view_camera.h"
#include "view/display_lists.h"
#include "view/textured_drawing.h"
#include "view/curve_display.h"
#include "view/mesh_buffers.h"
#include "view/gl_visuals.h"
#include "view/gl_windows.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/scene_edit.h"
#include "view/surface_display.h"
#include "view/text_lists.h"
#include "view/environment_maps.h"
#include "view/swatch_floor.h"
#include "view/background_slots.h"
#include "view/texture_gl.h"
#include "view/texture_preview.h"
#include "view/transform_link.h"
#include "view/view_cursors.h"
#include "view/view_hooks.h"
#include "view/view_services.h"

wxIMPLEMENT_DYNAMIC_CLASS(CShellView, wxView);

wxGLContext* main_gl_context = nullptr;
int gl_pixel_format = -1;
int view_size_frozen = 0;
int last_pick_x = -1, last_pick_y = -1;

namespace {

constexpr int kGlxFbConfigId = 0x8013;  // GLX_FBCONFIG_ID
constexpr int kGlTrimThreshold = 64 << 20;
constexpr int IDS_DISPLAY_NOT_SUITABLE = 40051;
constexpr int IDS_DISPLAY_NOT_OPTIMAL = 40052;
constexpr int IDS_DISPLAY_TRY_SETTINGS = 40053;
constexpr int IDS_DISPLAY_RESTART = 40054;

PixelFormatDesc g_format_desc;
wxWindow* g_draw_window = nullptr;

// The interaction states' entries that the view serves.
void install_interaction_hooks() {
  InteractionStateHooks& h = interaction_state_hooks();
  h.redraw_all_views = redraw_all_views;
  h.gl_capture_frame = [](int mode) { gl_capture_frame(mode); };
  h.draw_view_overlays = [] { draw_view_overlays(); };
  h.kill_selection_timer = [] {
    if (CShellView* v = get_active_view()) v->m_selectTimer = 0;
  };
  ViewModeQueries& q = view_mode_queries();
  q.has_active_view = [] { return get_active_view() ? 1 : 0; };
  q.active_pane = get_active_pane;
  q.four_pane_layout = [] { return view_panes().four_view; };
  q.kind4_pane = [] {
    for (int p = 1; p <= 4; ++p)
      if (view_panes().view_kind[p] == 4) return p;
    return 3;
  };
  q.middle_down = [] {
    CShellView* v = get_active_view();
    return v ? v->m_middleDown : 0;
  };
  q.shift_down = [] { return wxGetKeyState(WXK_SHIFT) ? 1 : 0; };
  q.ctrl_down = [] { return wxGetKeyState(WXK_CONTROL) ? 1 : 0; };
  q.alt_down = [] { return wxGetKeyState(WXK_ALT) ? 1 : 0; };
  q.model_has_nodes = [] { return model_list_head ? 1 : 0; };
  h.update_cursor = [] {
    if (CShellView* v = get_active_view()) v->UpdateCursor(view_interaction().cursor_flags);
  };
  h.box_view_mode = [] { return display_values().use_box_mode; };
  h.set_fast_drawing = set_fast_drawing;
  transform_link_install();
  install_curve_edit_state();
}

// Key codes of the view's key handling.
int view_key_code(int wx_key) {
  switch (wx_key) {
    case WXK_BACK: return 8;
    case WXK_SHIFT: return 16;
    case WXK_CONTROL: return 17;
    case WXK_ALT: return 18;
    case WXK_ESCAPE: return 27;
    case WXK_SPACE: return 32;
    case WXK_HOME: return 36;
    case WXK_LEFT: return 37;
    case WXK_UP: return 38;
    case WXK_RIGHT: return 39;
    case WXK_DOWN: return 40;
    case WXK_WINDOWS_MENU: return 93;
    case WXK_PAUSE: return 19;
    case WXK_SCROLL: return 145;
    default: return wx_key < 128 ? wx_key : 0;
  }
}

int mouse_flags(const wxMouseState& e) {
  return (e.ShiftDown() ? MK_SHIFT_FLAG : 0) | (e.ControlDown() ? MK_CONTROL_FLAG : 0) |
         (e.AltDown() ? MK_ALT_FLAG : 0);
}

}  // namespace

// The view's window: an OpenGL canvas that hands its events to the view.
class ShellCanvas : public wxGLCanvas, public GlWindowTarget, public ViewWindowPort {
 public:
  ShellCanvas(wxWindow* parent, const wxGLAttributes& attrs, CShellView* view)
      : wxGLCanvas(parent, attrs, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
        view_(view) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      if (view_) view_->OnPaint();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      if (view_) view_->OnSize(e.GetSize().x, e.GetSize().y);
    });
    Bind(wxEVT_ERASE_BACKGROUND, [this](wxEraseEvent&) {
      if (view_) view_->OnEraseBkgnd();
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
      // Ctrl+Alt+Shift+C: the pixel-format report.
      if (view_ && e.ControlDown() && e.AltDown() && e.ShiftDown() && e.GetKeyCode() == 'C') {
        view_->ShowPixelFormatReport();
        return;
      }
      const int key = view_key_code(e.GetKeyCode());
      // A running spin takes the keys; its characters follow.
      if (animate().IsRunning()) {
        animate().KeyDown(key);
        if (key != 19 && key != 27 && key != 37 && key != 39 && key != 145) e.Skip();
        return;
      }
      // In Curve edit the editor sees every key; its characters follow.
      if (view_ && key && get_view_state() == STATE_CURVE_EDIT) {
        FlushMove();
        view_->OnKeyDown(key, 1, 0);
        e.Skip();
        return;
      }
      // In Locpoint2 every key is a point pick.
      const bool used = key == 8 || key == 27 || key == 32 || key == 36 || (key >= 37 && key <= 40) ||
                        get_view_state() == STATE_LOCPOINT2;
      if (view_ && (used || key == 16 || key == 17)) {
        FlushMove();
        view_->OnKeyDown(key, 1, 0);
        if (used) return;
      }
      e.Skip();
    });
    Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
      const int ch = e.GetUnicodeKey() != WXK_NONE ? static_cast<int>(e.GetUnicodeKey()) : 0;
      if (ch && animate().IsRunning()) animate().Char(ch);
      if (view_ && ch && (get_view_state() == STATE_CURVE_EDIT || get_view_state() == STATE_TRIANGLE_EDIT))
        view_->OnChar(ch, 1, 0);
      else
        e.Skip();
    });
    Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
      const int key = view_key_code(e.GetKeyCode());
      if (view_ && key) view_->OnKeyUp(key, 1, 0);
      e.Skip();
    });
    // Buttons: the last move goes first, so a release lands where it should.
    // The toolkit may leave out a drag's last moves (a motion hint answered
    // after the pointer stopped), so that move is to the release's point.
    struct Button {
      wxEventType type;
      int button, message;
    };
    for (const Button b : {Button{wxEVT_LEFT_DOWN, 1, MSG_LBUTTONDOWN}, Button{wxEVT_LEFT_DCLICK, 1, MSG_LBUTTONDOWN},
                           Button{wxEVT_LEFT_UP, 1, MSG_LBUTTONUP}, Button{wxEVT_RIGHT_DOWN, 3, MSG_RBUTTONDOWN},
                           Button{wxEVT_RIGHT_DCLICK, 3, MSG_RBUTTONDOWN}, Button{wxEVT_RIGHT_UP, 3, MSG_RBUTTONUP},
                           Button{wxEVT_MIDDLE_DOWN, 2, MSG_MBUTTONDOWN},
                           Button{wxEVT_MIDDLE_DCLICK, 2, MSG_MBUTTONDOWN},
                           Button{wxEVT_MIDDLE_UP, 2, MSG_MBUTTONUP}}) {
      Bind(wxEventTypeTag<wxMouseEvent>(b.type), [this, b](wxMouseEvent& e) {
        const ViewPoint at{e.GetX(), e.GetY()};
        const bool release = is_release(b.message);
        if (release && (has_pending_ || at != taken_)) {
          pending_ = at;
          pending_flags_ = mouse_flags(e);
          has_pending_ = true;
        }
        FlushMove();
        if (!release && FindFocus() != this) SetFocus();
        taken_ = at;
        if (view_) view_->ButtonEvent(b.button, b.message, mouse_flags(e), at);
      });
    }
    // Moves are coalesced: one step to the newest point once the queue is empty.
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
      pending_ = {e.GetX(), e.GetY()};
      pending_flags_ = mouse_flags(e);
      has_pending_ = true;
      if (!move_posted_) {
        move_posted_ = true;
        CallAfter([this] {
          move_posted_ = false;
          FlushMove();
        });
      }
    });
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
      if (!view_ || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
      FlushMove();
      const int unit = e.GetWheelDelta() > 0 ? e.GetWheelDelta() : 120;
      view_->OnMouseWheel(mouse_flags(e), e.GetWheelRotation() * 120 / unit, {e.GetX(), e.GetY()});
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
      has_pending_ = false;
      if (view_) view_->OnCaptureLost();
    });
  }
  ~ShellCanvas() override {
    if (view_) view_->OnCanvasGone();
  }
  void Detach() { view_ = nullptr; }

  bool MakeCurrent() override { return view_ && view_->MakeCurrent(); }
  bool SwapBuffers() override { return wxGLCanvas::SwapBuffers(); }
  void ClientSize(int& width, int& height) const override { GetClientSize(&width, &height); }
  CShellView* View() const override { return view_; }

  void CaptureMouse() override { wxWindow::CaptureMouse(); }
  void ReleaseMouse() override { wxWindow::ReleaseMouse(); }
  bool HasCapture() const override { return wxWindow::HasCapture(); }
  void ShowCursor(int index) override {
    // A busy operation keeps its wait cursor unless a drag holds the mouse.
    if (wxIsBusy() && !HasCapture()) return;
    SetCursor(view_cursor(index));
  }
  void WarpPointer(int x, int y) override { wxWindow::WarpPointer(x, y); }
  ViewPoint PointerPosition() const override {
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    return {p.x, p.y};
  }

 private:
  void FlushMove() {
    if (!has_pending_) return;
    has_pending_ = false;
    taken_ = pending_;
    if (view_) view_->ButtonEvent(0, MSG_MOUSEMOVE, pending_flags_, pending_);
  }

  CShellView* view_;
  ViewPoint pending_;
  // The point of the last event the view took.
  ViewPoint taken_;
  int pending_flags_ = 0;
  bool has_pending_ = false;
  bool move_posted_ = false;
};

CShellView::CShellView() {
  BindObjectCommands();
  set_view_state(-1);
  ViewChanged();
  BindViewCommands();
  bind_scene_edit_commands(*this);
}

CShellView::~CShellView() {
  animate().Stop();
  ReleaseOpenGL();
}

wxWindow* CShellView::window() const { return canvas_; }

bool CShellView::IsWindowVisible() const { return canvas_ && canvas_->IsShownOnScreen(); }

bool CShellView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  install_interaction_hooks();
  register_curve_editor_callbacks(1);
  wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!parent) return false;

  // The pixel format: the best of the offered formats, else the requested one.
  const std::vector<PixelFormatDesc> offered = offered_pixel_formats();
  PixelFormatDesc best;
  int score = -1;
  const int index = ChooseBestPixelFormat(offered, false, &best, &score);
  int warning = 0;
  wxGLAttributes attrs;
  if (index <= 0 || score < 0 || best.visual_id == 0) {
    ReportGLError(8);
    warning = 1;
    g_format_desc = requested_pixel_format();
    attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    if (!wxGLCanvas::IsDisplaySupported(attrs)) {
      attrs.Reset();
      attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    }
    gl_pixel_format = 0;
  } else {
    g_format_desc = best;
    attrs.AddAttribute(kGlxFbConfigId);
    attrs.AddAttribute(best.visual_id);
    attrs.EndList();
    gl_pixel_format = index;
  }
  if (!wxGLCanvas::IsDisplaySupported(attrs)) {
    ReportGLError(2);
    return false;
  }
  canvas_ = new ShellCanvas(parent, attrs, this);
  // One context serves every GL window; the first view makes it.
  if (!main_gl_context) {
    auto* context = new wxGLContext(canvas_);
    if (!context->IsOK()) {
      ReportGLError(4);
      delete context;
      canvas_->Detach();
      canvas_->Destroy();
      canvas_ = nullptr;
      return false;
    }
    main_gl_context = context;
    // The software rasterizer's scratch of each frame (bins of every
    // triangle) stays in the heap's free top while a GL window lives, instead
    // of going back to the system and faulting its pages in anew each frame.
    mallopt(M_TRIM_THRESHOLD, kGlTrimThreshold);
  }
  // A changed record's vertex buffers and curve points are made anew.
  shell_services().free_entity_display_lists = forget_record_display;
  install_view_drawing_services();
  install_textured_drawing();
  m_hRC = main_gl_context;
  gl_window_add(canvas_);
  port_ = canvas_;
  warning = pixel_format_warning_kind(g_format_desc, warning);
  if (warning) WarnPixelFormat(warning);

  view_mode = 1;  // rotate
  model_block_init();
  scene_draw_hold(1);
  scene_draw_hold(0);
  Activate(true);
  return true;
}

bool CShellView::MakeCurrent() {
  if (!canvas_ || !m_hRC || !canvas_->IsShownOnScreen()) return false;
  if (!m_hRC->SetCurrent(*canvas_)) return false;
  reset_bound_texture();  // the preview's context may have been current
  if (!gl_ready_) return FinishOpenGL() != 0;
  return true;
}

int CShellView::FinishOpenGL() {
  gl_ready_ = true;
  if (m_hRC == main_gl_context) texture_gl_setup_current_context();
  if (!environment_image(4)) create_environment_images();
  if (!swatch_floor_slot(0)) create_swatch_floor_slots();
  if (!background_slot(0)) create_background_slots();
  if (!preview_image()) create_texture_preview();
  if (gl_window_head() && gl_window_head()->window == canvas_) text_lists_create();
  gl_init_render_state();
  gl_set_background();
  return 1;
}

void CShellView::OnDraw(wxDC*) {
  if (redraw_running) return;
  g_draw_window = canvas_;
  redraw_all_views("CShellView::OnDraw");
}

void CShellView::OnUpdate(wxView*, wxObject*) {
  if (redraw_running) return;
  MakeCurrent();
  OnDraw(nullptr);
}

void CShellView::OnActivateView(bool activate, wxView* activated, wxView* deactivated) {
  wxView::OnActivateView(activate, activated, deactivated);
  if (activate) MakeCurrent();
}

void CShellView::OnPaint() {
  if (!view_painted_once) overlays_enabled = 0;
  redraw_all_views("OnPaint");
  overlays_enabled = 1;
  view_painted_once = 1;
  redraw_hooks().draw_view_overlays();
  first_paint_done = 1;
}

void CShellView::OnSize(int cx, int cy) {
  if (view_size_frozen) {
    remembered_width_ = m_width;
    remembered_height_ = m_height;
    return;
  }
  if (remembered_width_ > 0) {
    m_width = remembered_width_;
    m_height = remembered_height_;
    remembered_width_ = remembered_height_ = -1;
  }
  if (cx < 1 || cy < 1 || (cx == m_width && cy == m_height)) return;
  m_width = cx;
  m_height = cy;
  set_pane_viewports(cx, cy);
  ViewChanged();
  if (current_node) pane_fit_camera(get_active_pane(), current_node, 0);
  if (view_hooks().view_resized) view_hooks().view_resized();
}

void CShellView::OnEraseBkgnd() { view_painted_once = 0; }

void CShellView::ViewChanged() {
  view_hooks().set_pick_buffer_dirty(1);
  view_painted_once = 0;
  last_pick_x = last_pick_y = -1;
  m_viewChanged = 1;
  RedrawHooks& h = redraw_hooks();
  const int s = h.get_view_state(), s2 = h.get_previous_view_state();
  if (s == kStateCurveEdit || s2 == kStateCurveEdit) {
    const ViewPanes& v = view_panes();
    const int pane = v.active_pane;
    const auto& vp = v.viewport[pane];
    if (!h.curveedit_set_view(v.four_view ? pane - 1 : pane, v.window_to_world[pane],
                              v.world_to_window[pane], static_cast<int>(vp[0]),
                              static_cast<int>(vp[1]), static_cast<int>(vp[2]),
                              static_cast<int>(vp[3])))
      MsgBoxOk("CE_ViewChanged failed");
  }
}

void CShellView::ReportGLError(int code) {
  if (code == 0) return;
  const int err = errno;
  m_errorText = gl_error_text(code);
  MsgBoxOk((m_errorText + " (" + std::to_string(err) + ")").c_str());
}

std::string CShellView::PixelFormatText(int kind) {
  if (gl_pixel_format <= 0) return {};
  std::string text;
  if (kind == 1 || kind == 2) {
    text = GetLangText(kind == 1 ? IDS_DISPLAY_NOT_SUITABLE : IDS_DISPLAY_NOT_OPTIMAL) + "\r\n" +
           GetLangText(IDS_DISPLAY_TRY_SETTINGS) + "\r\n" + GetLangText(IDS_DISPLAY_RESTART);
    return text;
  }
  std::string vendor, renderer, version;
  if (MakeCurrent()) {
    auto str = [](GLenum name) {
      const auto* s = reinterpret_cast<const char*>(glGetString(name));
      return std::string(s ? s : "");
    };
    vendor = str(GL_VENDOR);
    renderer = str(GL_RENDERER);
    version = str(GL_VERSION);
  }
  return pixel_format_report(g_format_desc, gl_pixel_format, vendor, renderer, version);
}

void CShellView::WarnPixelFormat(int kind) {
  if (gl_pixel_format <= 0) return;
  const std::string text = PixelFormatText(kind);
  MsgBoxOk(text.c_str());
}

void CShellView::OnCanvasGone() {
  port_ = nullptr;
  ReleaseOpenGL();
  canvas_ = nullptr;
}

void CShellView::ReleaseOpenGL() {
  if (released_) return;
  released_ = true;
  // The window's kept scene goes while the context is current on it.
  if (canvas_ && m_hRC && gl_ready_ && m_hRC->SetCurrent(*canvas_)) overlay_forget_window(canvas_);
  if (canvas_) gl_window_remove(canvas_);
  if (g_draw_window == canvas_) g_draw_window = nullptr;
  // The node is already unlinked: the shared resources go with the last window.
  if (gl_window_count() == 0 && m_hRC && canvas_ && gl_ready_ && m_hRC->SetCurrent(*canvas_)) {
    view_hooks().release_gl_resources();
    free_display_lists();
    view_hooks().free_pick_buffers();
    overlay_release();
    text_lists_delete();
  }
  if (gl_window_count() == 0) {
    mesh_buffers_release();  // deleted while the context is current, else forgotten
    surface_display_release();
    curve_display_forget(nullptr);
    clear_immediate_entities();
    free_texture_images_except_sets(0);
    preview_delete_gl_context();
    gl_release_current();
    delete main_gl_context;
    main_gl_context = nullptr;
    // Back to the program's own heap policy.
    mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
  }
  m_hRC = nullptr;
  gl_capture_release();
}

bool CShellView::OnClose(bool delete_window) {
  if (!wxView::OnClose(delete_window)) return false;
  Activate(false);
  ReleaseOpenGL();
  if (delete_window && canvas_) {
    port_ = nullptr;
    canvas_->Detach();
    canvas_->Destroy();
    canvas_ = nullptr;
  }
  return true;
}

void CShellView::ClickPick(const ViewPoint& point) {
  std::string text;
  set_picked(PickInfoAtPoint(text, wxPoint(point.x, point.y), 1));
}

void CShellView::ContextMenuAt(const ViewPoint& point) {
  if (!PopupAtPoint(point.x, point.y)) m_rightDown = 1;
}

CShellView* get_active_view() {
  GlWindowNode* n = gl_window_current();
  return n && n->window ? n->window->View() : nullptr;
}

wxDocument* get_active_document() {
  CShellView* v = get_active_view();
  return v ? v->GetDocument() : nullptr;
}

void make_active_view_current() {
  if (CShellView* v = get_active_view()) v->MakeCurrent();
}

wxWindow* get_current_gl_window() {
  CShellView* v = get_active_view();
  return v ? v->window() : nullptr;
}

wxWindow* get_draw_window() { return g_draw_window; }

int get_pixel_format() { return gl_pixel_format; }

const PixelFormatDesc& gl_pixel_format_desc() { return g_format_desc; }
