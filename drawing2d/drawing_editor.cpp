#include "drawing2d/drawing_editor.h"

#include <wx/dcclient.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/message_boxes.h"
#include "app/progress_windows.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/undo_history.h"
#include "drawing2d/drawing_bars.h"
#include "drawing2d/drawing_commands.h"
#include "drawing2d/drawing_printout.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "drawing2d/drawing2d_settings.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_generation.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/geometry_font.h"
#include "drawing2d/sheet/section_lines.h"
#include "drawing2d/sheet/sheet_hooks.h"
#include "drawing2d/sheet/view_layout.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "view/plain_2d_frame.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/view_cursors.h"

namespace {

DrawingEditorState g_state;
DrawingBarTexts g_bar;

constexpr int32_t kMsgOperationMode = 41277;
constexpr int32_t kMsgCreateDrawing = 41278;
constexpr int32_t kMsgMeasureDrawing = 41279;
constexpr int32_t kMsgViewExtents = 41272;
constexpr int32_t kMsgSelectedView = 41263;
constexpr int32_t kMsgViewUnknown = 41284;

// The name of a view kind on the information bar.
int32_t view_kind_name_id(int kind) {
  if (kind >= 0 && kind <= 7) return 41264 + kind;          // front .. header
  if (kind >= 8 && kind <= 11) return 41280 + (kind - 8);   // sections, floating
  if (kind >= 12 && kind <= 18) return 41285 + (kind - 12);  // single views added later
  return kMsgViewUnknown;
}
constexpr int kCursorSelect = 4;
constexpr int kGlxFbConfigId = 0x8013;  // GLX_FBCONFIG_ID

// The tool field's text of each tool state.
int32_t tool_name_id(int state) {
  if (state < 0 || state >= kToolStates) return 41295;
  if (state == 22) return 41276;
  if (state >= 23) return 41317 + (state - 23);
  return 41295 + state;
}

std::string lang(int32_t id) { return GetLangString(id, 1); }

class EditorFrame;
EditorFrame* g_frame = nullptr;

class EditorCanvas : public wxGLCanvas {
 public:
  EditorCanvas(wxWindow* parent, const wxGLAttributes& attrs, bool view_format)
      : wxGLCanvas(parent, attrs, wxID_ANY), view_format_(view_format) {}
  ~EditorCanvas() override { delete own_context_; }

  // The view's context when this canvas has the view's pixel format, else
  // one of its own (shared with the view's). Null when none can be made.
  wxGLContext* context() {
    if (view_format_ && main_gl_context) return main_gl_context;
    if (!own_context_) {
      own_context_ = new wxGLContext(this, view_format_ ? main_gl_context : nullptr);
      if (!own_context_->IsOK()) {
        delete own_context_;
        own_context_ = nullptr;
      }
    }
    return own_context_;
  }

 private:
  bool view_format_;
  wxGLContext* own_context_ = nullptr;
};

// Lines of the sheet in the current projection.
void line_loop(double x0, double x1, double y0, double y1) {
  glBegin(GL_LINE_LOOP);
  glVertex2d(x0, y0);
  glVertex2d(x1, y0);
  glVertex2d(x1, y1);
  glVertex2d(x0, y1);
  glEnd();
}

void pen(int kind) {
  double r = 0, g = 0, b = 0;
  get_line_colour(kind, &r, &g, &b);
  glColor3d(r, g, b);
  glLineWidth(static_cast<float>(get_line_width(kind)));
}

void draw_grid() {
  if (!get_show_grid()) return;
  const double s = get_grid_step();
  if (!(s > 0.0)) return;
  const SheetRect& v = editor_view().view_window;
  pen(kLineGrid);
  glBegin(GL_LINES);
  for (double x = s * std::ceil(v.x0 / s); x < v.x1; x += s) {
    glVertex2d(x, v.y0);
    glVertex2d(x, v.y1);
  }
  for (double y = s * std::ceil(v.y0 / s); y < v.y1; y += s) {
    glVertex2d(v.x0, y);
    glVertex2d(v.x1, y);
  }
  glEnd();
}

// The sheet: white ground, grid, paper edge, frame inside the margins.
void draw_scene() {
  use_pixel_projection();
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  use_sheet_projection();
  draw_grid();
  double l = 0, r = 0, b = 0, t = 0;
  get_sheet_edges(&l, &r, &b, &t);
  glColor3d(0, 0, 0);
  glLineWidth(1);
  line_loop(l, r, b, t);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  get_sheet_area(&x0, &x1, &y0, &y1);
  pen(kLineFrame);
  line_loop(x0, x1, y0, y1);
  // The current view, framed 5 mm outside its box.
  if (get_current_view_sheet_box(&x0, &x1, &y0, &y1)) {
    glColor3d(0, 1, 0);
    glLineWidth(1);
    line_loop(x0 - 5, x1 + 5, y0 - 5, y1 + 5);
  }
  draw_drawing_entries();
  use_pixel_projection();
}

class EditorFrame : public wxFrame {
 public:
  EditorFrame()
      : wxFrame(nullptr, wxID_ANY, "2D Drawing", wxDefaultPosition, wxDefaultSize,
                wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLOSE_BOX) {
    wxGLAttributes attrs;
    const bool view_format = gl_pixel_format > 0 && gl_pixel_format_desc().visual_id != 0;
    if (view_format) {
      attrs.AddAttribute(kGlxFbConfigId);
      attrs.AddAttribute(gl_pixel_format_desc().visual_id);
      attrs.EndList();
    } else {
      attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
      if (!wxGLCanvas::IsDisplaySupported(attrs)) {
        attrs.Reset();
        attrs.PlatformDefaults().RGBA().DoubleBuffer().EndList();
      }
    }
    canvas_ = new EditorCanvas(this, attrs, view_format);
    canvas_->Bind(wxEVT_PAINT, &EditorFrame::OnPaint, this);
    canvas_->Bind(wxEVT_SIZE, &EditorFrame::OnCanvasSize, this);
    canvas_->Bind(wxEVT_LEFT_DOWN, &EditorFrame::OnLeftDown, this);
    canvas_->Bind(wxEVT_LEFT_UP, &EditorFrame::OnLeftUp, this);
    canvas_->Bind(wxEVT_RIGHT_DOWN, &EditorFrame::OnRightDown, this);
    canvas_->Bind(wxEVT_MOTION, &EditorFrame::OnMotion, this);
    canvas_->Bind(wxEVT_MOUSEWHEEL, &EditorFrame::OnWheel, this);
    canvas_->Bind(wxEVT_SET_CURSOR, &EditorFrame::OnSetCursor, this);
    canvas_->Bind(wxEVT_CHAR, &EditorFrame::OnChar, this);
    Bind(wxEVT_CLOSE_WINDOW, &EditorFrame::OnClose, this);

    // The place and size of the last session.
    int x = 103, y = 109, w = 800, h = 500;
    settings_get_int(stg::STG_TWO_DDRW_EDITDLG_POS_X, x);
    settings_get_int(stg::STG_TWO_DDRW_EDITDLG_POS_Y, y);
    settings_get_int(stg::STG_TWO_DDRW_EDITDLG_WIDTH, w);
    settings_get_int(stg::STG_TWO_DDRW_EDITDLG_HEIGHT, h);
    SetSize(x, y, w, h);
    client_ = GetClientSize();
    canvas_->SetSize(client_);
    set_viewport_size(client_.x, client_.y);
    editor_view().view_window = {0.0, double(client_.x), 0.0, double(client_.y)};
    fit_paper();
  }

  ~EditorFrame() override {
    if (g_frame == this) g_frame = nullptr;
  }

  // Keeps the window's place and the editor's display settings; frees the
  // header texts.
  void SaveAndForget() {
    const wxRect r = GetRect();
    settings_set_int(stg::STG_TWO_DDRW_EDITDLG_POS_X, r.x);
    settings_set_int(stg::STG_TWO_DDRW_EDITDLG_POS_Y, r.y);
    settings_set_int(stg::STG_TWO_DDRW_EDITDLG_WIDTH, r.width);
    settings_set_int(stg::STG_TWO_DDRW_EDITDLG_HEIGHT, r.height);
    settings_set_int(stg::STG_TWO_DDRW_SHOW_KNOTPOINTS, get_show_knot_points());
    settings_set_int(stg::STG_TWO_DDRW_SHOW_FIXPOINT, get_show_fix_point());
    settings_set_int(stg::STG_TWO_DDRW_SHOW_GRID, get_show_grid());
    settings_set_float(stg::STG_TWO_DDRW_GRIDSTEP, static_cast<float>(get_grid_step()));
    clear_header_texts();
  }

  // Makes the context current with the viewport on the client and plain 2D
  // state; the 3D view's state of a shared context is kept for End. False
  // when the context cannot be current.
  bool Begin() {
    const wxSize s = canvas_->GetClientSize();
    if (!begin_plain_2d_frame(canvas_, canvas_->IsShownOnScreen() ? canvas_->context() : nullptr, s.x, s.y))
      return false;
    set_viewport_size(s.x, s.y);
    return true;
  }

  // Shows the frame and gives the context back as Begin found it.
  void End() { end_plain_2d_frame(canvas_); }

  // The whole sheet; its pixels are kept for the drag feedback.
  void Render() {
    if (!Begin()) return;
    draw_scene();
    const wxSize s = canvas_->GetClientSize();
    kept_size_ = s;
    kept_.assign(static_cast<std::size_t>(std::max(s.x, 0)) *
                     static_cast<std::size_t>(std::max(s.y, 0)) * 4,
                 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!kept_.empty()) glReadPixels(0, 0, s.x, s.y, GL_RGBA, GL_UNSIGNED_BYTE, kept_.data());
    End();
  }

  // The kept sheet with the drawline pan's line or the rubber band over it.
  void Feedback(int x, int y) {
    const wxSize s = canvas_->GetClientSize();
    if (s != kept_size_ || kept_.empty()) Render();
    if (!Begin()) return;
    use_pixel_projection();
    glRasterPos2i(0, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(s.x, s.y, GL_RGBA, GL_UNSIGNED_BYTE, kept_.data());
    const double ax = g_state.drag_start_x, ay = s.y - g_state.drag_start_y;
    const double bx = x, by = s.y - y;
    glColor3d(0.5, 0.5, 0.5);
    glLineWidth(1);
    if (g_state.tool_state == kToolDrawlinePan) {
      glBegin(GL_LINES);
      glVertex2d(ax, ay);
      glVertex2d(bx, by);
      glEnd();
    } else {
      line_loop(ax, bx, ay, by);
    }
    End();
  }

  wxGLCanvas* canvas() const { return canvas_; }

 private:
  void OnPaint(wxPaintEvent&) {
    wxPaintDC dc(canvas_);
    Render();
  }

  void OnCanvasSize(wxSizeEvent& e) {
    e.Skip();
    if (IsIconized()) return;
    const wxSize now = canvas_->GetClientSize();
    resize_view(client_.x, client_.y, now.x, now.y);
    if (now.x > 0 && now.y > 0) client_ = now;
    canvas_->Refresh(true);
  }

  bool PanZoomTool() const {
    return g_state.tool_state >= kToolContinuousPan && g_state.tool_state <= kToolRubberBand;
  }

  void OnLeftDown(wxMouseEvent& e) {
    e.Skip();
    canvas_->SetFocus();
    if (!PanZoomTool()) {
      drawing_tool_left_press(e.GetX(), e.GetY());
      return;
    }
    g_state.drag_start_x = g_state.drag_last_x = e.GetX();
    g_state.drag_start_y = g_state.drag_last_y = e.GetY();
    g_state.dragging = true;
    if (g_state.tool_state == kToolContinuousPan || g_state.tool_state == kToolContinuousZoom)
      editor_view().saved_view_window = editor_view().view_window;
  }

  // One step of a drag to the point; the sheet alone is redrawn.
  void DragStep(int x, int y) {
    switch (g_state.tool_state) {
      case kToolContinuousPan:
        continuous_pan(g_state.drag_start_x, g_state.drag_start_y, x, y);
        Render();
        break;
      case kToolContinuousZoom:
        continuous_zoom(g_state.drag_start_x, g_state.drag_start_y, x, y);
        Render();
        break;
      default: Feedback(x, y); break;
    }
  }

  void OnMotion(wxMouseEvent& e) {
    e.Skip();
    if (!PanZoomTool()) {
      drawing_tool_move(e.GetX(), e.GetY());
      return;
    }
    if (!g_state.dragging) return;
    if (e.GetX() == g_state.drag_last_x && e.GetY() == g_state.drag_last_y) return;
    DragStep(e.GetX(), e.GetY());
    g_state.drag_last_x = e.GetX();
    g_state.drag_last_y = e.GetY();
  }

  void EndTool() {
    g_state.dragging = false;
    g_state.cursor_index = kCursorSelect;
    canvas_->SetCursor(view_cursor(kCursorSelect));
    g_state.tool_state = kToolSelect;
    update_tool_field();
  }

  void OnLeftUp(wxMouseEvent& e) {
    e.Skip();
    if (!PanZoomTool()) {
      drawing_tool_left_release(e.GetX(), e.GetY());
      return;
    }
    // A release without a press in this tool is ignored.
    if (!g_state.dragging) return;
    const int tool = g_state.tool_state;
    const int x = e.GetX(), y = e.GetY();
    const int sx = g_state.drag_start_x, sy = g_state.drag_start_y;
    EndTool();
    switch (tool) {
      case kToolContinuousPan: continuous_pan(sx, sy, x, y); break;
      case kToolContinuousZoom: continuous_zoom(sx, sy, x, y); break;
      case kToolDrawlinePan: drawline_pan(sx, sy, x, y); break;
      case kToolRubberBand: rubber_band_zoom(sx, sy, x, y); break;
      default: break;
    }
    redraw_drawing_editor();
    show_prompt(kMsgDrawingReady);
  }

  void OnRightDown(wxMouseEvent& e) {
    e.Skip();
    if (!PanZoomTool()) {
      drawing_tool_right_press(e.GetX(), e.GetY());
      return;
    }
    const bool feedback = g_state.dragging && (g_state.tool_state == kToolDrawlinePan ||
                                               g_state.tool_state == kToolRubberBand);
    EndTool();
    // The feedback goes; the sheet stays where the last move left it.
    if (feedback) Render();
    show_prompt(kMsgDrawingCancelled);
  }

  void OnWheel(wxMouseEvent& e) {
    wheel_zoom(e.GetWheelRotation());
    redraw_drawing_editor();
    show_prompt(kMsgDrawingReady);
  }

  void OnSetCursor(wxSetCursorEvent& e) {
    if (g_state.cursor_index < 0 || g_state.cursor_index >= kToolStates) {
      e.Skip();
      return;
    }
    e.SetCursor(view_cursor(g_state.cursor_index));
  }

  // Typed characters run their commands in the selection state only.
  void OnChar(wxKeyEvent& e) {
    const int c = static_cast<int>(e.GetUnicodeKey());
    if (c == WXK_NONE || !drawing_key(c)) e.Skip();
  }

  void OnClose(wxCloseEvent& e) {
    // The close box asks what the quit command asks.
    if (!quit_editor() && e.CanVeto()) e.Veto();
  }

  EditorCanvas* canvas_ = nullptr;
  wxSize client_;
  wxSize kept_size_;
  std::vector<unsigned char> kept_;
};

// The editor's start for a drawing read from a file.
void prepare_opened_drawing() {
  drawing_table().drawing_mode = 2;
  drawing_table().picked_measure_text = -1;
  load_geometry_font();
  reset_section_count();
}

// The editor's start after generation: the font, the header cells from the
// settings with the scale and size labels, the header block's texts.
int prepare_generated_drawing() {
  drawing_table().drawing_mode = 1;
  drawing_table().picked_measure_text = -1;
  const DrawingEntry* e = current_drawing_entry();
  if (!e || !e->record(DrawingSlot::kDrawing)) return 0;
  if (!load_geometry_font()) return 0;
  load_header_texts();
  update_scale_label();
  update_size_label();
  make_header_texts();
  reset_section_count();
  return 1;
}

// Whether a group-level record is a model a drawing can be made of: a
// triangle collection, or a group holding triangle objects or surfaces.
bool is_drawable_model(int32_t* rec) {
  if (rec_subtype(rec) == ICKTXT || record_contains_surface(rec)) return true;
  for (int32_t* c : rec_children(rec))
    if (rec_subtype(c) == POLYHD) return true;
  return false;
}

// The model the current node belongs to: its group (a group or triangle
// collection itself, the group holding an object, a root's first model).
int32_t* current_model_record() {
  int32_t* rec = current_node ? model_node_entity(current_node) : nullptr;
  if (!rec) return nullptr;
  switch (get_record_listdepth(rec)) {
    case 0:
      for (int32_t* c : rec_children(rec))
        if (get_record_listdepth(c) == 1 && is_drawable_model(c)) return c;
      return nullptr;
    case 1: return rec;
    default:
      for (int32_t* p = find_parent_record(rec, model_buffer); p;
           p = find_parent_record(p, model_buffer))
        if (get_record_listdepth(p) == 1) return p;
      return nullptr;
  }
}

// A primitive of the sheet's display in GL.
void gl_output(const DrawingPrimitive& p, const double colour[3], double width) {
  glColor3d(colour[0], colour[1], colour[2]);
  glLineWidth(static_cast<float>(width));
  GLenum mode = GL_LINE_STRIP;
  switch (p.mode) {
    case DrawingPrimitive::kLineLoop: mode = GL_LINE_LOOP; break;
    case DrawingPrimitive::kTriangles: mode = GL_TRIANGLES; break;
    case DrawingPrimitive::kLines: mode = GL_LINES; break;
    default: break;
  }
  glBegin(mode);
  for (std::size_t i = 0; i + 1 < p.points.size(); i += 2) glVertex2f(p.points[i], p.points[i + 1]);
  glEnd();
}

// Generate: the views of the current model, then the editor.
void generate_drawing_command() {
  int32_t* model = current_model_record();
  if (!model) return;
  BeginBusyCursor();
  EnableUserInput(0);
  SetOperationError("Sorry, drawing state unfinished");
  if (!model_is_empty()) undo_history().RecordStep("2D Drawing", undo_model_snapshot);
  int32_t* result = generate_drawings(model);
  EndBusyCursor();
  if (!result) {
    EnableUserInput(1);
    return;
  }
  SetOperationError("Sorry, drawing operation unfinished");
  g_state.opened_from_file = 0;
  start_editor();
}

}  // namespace

DrawingEditorState& drawing_editor() { return g_state; }
const DrawingBarTexts& drawing_bar_texts() { return g_bar; }
wxWindow* drawing_editor_window() { return g_frame; }

void render_drawing_sheet() {
  if (!g_frame) return;
  g_frame->Render();
  update_status_fields();
}

void show_editor_cursor(int index) {
  g_state.cursor_index = index;
  if (g_frame && index >= 0 && index < kToolStates) g_frame->canvas()->SetCursor(view_cursor(index));
}

void start_editor() {
  install_sheet_hooks();
  g_state.editor_active = 1;
  if (!g_frame) {
    if (g_state.opened_from_file) prepare_opened_drawing();
    else prepare_generated_drawing();
    g_state.cursor_index = kCursorSelect;
    g_state.tool_state = kToolSelect;
    g_state.dragging = false;
    g_state.measure_step = 1;
    g_frame = new EditorFrame;
  }
  g_frame->Show();
  g_frame->Raise();
  open_drawing_bars();
  update_status_fields();
  show_prompt(kMsgDrawingReady);
}

void end_editor() {
  g_state.editor_active = 0;
  release_drawing_tool();
  close_drawing_bars();
  if (g_frame) {
    EditorFrame* f = g_frame;
    g_frame = nullptr;
    f->SaveAndForget();
    f->Destroy();
  }
  EnableUserInput(1);
}

bool quit_editor() {
  if (g_state.drawing_modified && !MsgBoxQuestion(lang(kMsgNoSaveQuit).c_str(), 0))
    return false;
  end_editor();
  return true;
}

int redraw_drawing_editor() {
  if (!g_frame) return 0;
  g_frame->Render();
  update_status_fields();
  redraw_all_views("redraw_drawing_editor");
  return 1;
}

void show_prompt(int32_t id) { show_prompt_text(lang(id)); }
void show_prompt_text(const std::string& text) {
  g_bar.prompt = text;
  refresh_information_bar();
}

void update_tool_field() {
  g_bar.tool = lang(tool_name_id(g_state.tool_state));
  refresh_information_bar();
}

void update_status_fields() {
  const int mode = drawing_table().drawing_mode;
  g_bar.mode = lang(kMsgOperationMode) + " : " +
               (mode == 1   ? lang(kMsgCreateDrawing)
                : mode == 2 ? lang(kMsgMeasureDrawing)
                            : std::string());
  g_bar.selected_view = lang(kMsgSelectedView) + " : " + lang(view_kind_name_id(get_current_view_kind()));
  double w = 0.0, h = 0.0;
  if (const DrawingEntry* e = current_drawing_entry()) {
    w = (e->model_rect[1] - e->model_rect[0]) / get_drawing_scale();
    h = (e->model_rect[3] - e->model_rect[2]) / get_drawing_scale();
  }
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, " : (%.4f, %.4f)", w, h);
  g_bar.extents = lang(kMsgViewExtents) + numbers;
  update_tool_field();
}

int window_to_sheet(int px, int py, double* x, double* y) {
  if (!g_frame) return 0;
  pixel_to_sheet(px, py, x, y);
  return 1;
}

int sheet_to_window_pixels(double x, double y, double* px, double* py) {
  if (!g_frame) return 0;
  sheet_to_pixels(x, y, px, py);
  return 1;
}

void use_pixel_projection() {
  if (!g_frame) return;
  const SheetRect& e = editor_view().viewport_extent;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, static_cast<int>(e.x1), 0, static_cast<int>(e.y1), -1, 1);
}

void use_sheet_projection() {
  if (!g_frame) return;
  const SheetRect& v = editor_view().view_window;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(v.x0, v.x1, v.y0, v.y1, -1, 1);
}

void use_view_projection(const SheetRect& a, const SheetRect& b) {
  if (!g_frame) return;
  const SheetRect& v = editor_view().view_window;
  const double sx = (b.x1 - b.x0) / (a.x1 - a.x0), sy = (b.y1 - b.y0) / (a.y1 - a.y0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(b.x0 - sx * (a.x0 - v.x0), b.x0 + sx * (v.x1 - a.x0), b.y0 - sy * (a.y0 - v.y0),
          b.y0 + sy * (v.y1 - a.y0), -1, 1);
}

void install_sheet_hooks() {
  SheetHooks& h = sheet_hooks();
  h.window_open = [] { return g_frame != nullptr; };
  h.window_to_sheet = window_to_sheet;
  h.sheet_to_window_pixels = sheet_to_window_pixels;
  h.use_pixel_projection = use_pixel_projection;
  h.use_view_projection = use_view_projection;
  h.screen_output = gl_output;
  h.progress_close_and_enable = progress_close_and_enable;
  h.message_text = [](int32_t id) { return GetLangString(id); };
}

void install_drawing2d_commands(wxEvtHandler* handler) {
  install_sheet_hooks();
  // The print command runs GTK's print dialog.
  DrawingCommandHooks& commands = drawing_command_hooks();
  if (!commands.disable_model_buttons) commands.disable_model_buttons = disable_model_buttons;
  if (!commands.print)
    commands.print = [](std::string* error) { return print_drawing_on_printer(true, {}, error); };
  if (!handler) return;
  // Open and 2D Settings while idle, Generate with a current model too; all
  // with one item selected at most and no macro recorded.
  const auto idle_single = [] {
    return GetOperationStatus() == 0 && selection_count() <= 1 && macro_recording == 0;
  };
  handler->Bind(
      wxEVT_UPDATE_UI, [idle_single](wxUpdateUIEvent& e) { e.Enable(idle_single() && current_node); },
      menu_item_id(ID_2D_DRAWING));
  for (const int id : {ID_2D_DRAWING_OPEN, ID_2D_DRAWING_SETTINGS})
    handler->Bind(
        wxEVT_UPDATE_UI, [idle_single](wxUpdateUIEvent& e) { e.Enable(idle_single()); }, menu_item_id(id));
  handler->Bind(
      wxEVT_MENU,
      [](wxCommandEvent&) {
        EnableUserInput(0);
        g_state.opened_from_file = 1;
        start_editor();
        open_drawing_command();
      },
      menu_item_id(ID_2D_DRAWING_OPEN));
  note_command_handler(ID_2D_DRAWING_OPEN);
  handler->Bind(
      wxEVT_MENU, [](wxCommandEvent&) { generate_drawing_command(); },
      menu_item_id(ID_2D_DRAWING));
  note_command_handler(ID_2D_DRAWING);
  handler->Bind(
      wxEVT_MENU,
      [](wxCommandEvent&) {
        drawing_settings_command();
        show_prompt(kMsgDrawingReady);
      },
      menu_item_id(ID_2D_DRAWING_SETTINGS));
  note_command_handler(ID_2D_DRAWING_SETTINGS);
}
