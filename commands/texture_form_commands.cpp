#include "commands/texture_form_commands.h"

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/glcanvas.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/pen.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tools_window.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "commands/texture_apply_commands.h"
#include "commands/texture_options_dialog.h"
#include "core/alloc.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/projection_areas.h"
#include "texture/surface_textures.h"
#include "texture/texture_apply.h"
#include "texture/texture_cache.h"
#include "texture/texture_forms.h"
#include "texture/texture_images.h"
#include "texture/texture_projection.h"
#include "view/gl_windows.h"
#include "view/picking.h"
#include "view/redraw.h"
#include "view/texture_gl.h"

namespace {

TextureFormCommandHooks g_hooks;

constexpr int kFormHintText = 41458;
const char* const kFormHint =
    "Drag the form with the left mouse button;\r\nESC before pressing the button cancels";
constexpr int kNoSurfaceText = 41591;
const char* const kNoSurface = "No textured triangle surface was found there. Pick again.";
constexpr int kNoTextureText = 41592;
const char* const kNoTexture = "The picked surface has no texture. Pick again.";
const char* const kAcceptHint =
    "Click right mouse button\r\nor space to accept,\r\nESC to cancel,\r\nany other key to pick again";
const char* const kPickHint = "Pick the textured surface";

// The drag of draw_texture_form.
struct FormDrag {
  bool on = false, drawn = false, done = false;
};
FormDrag g_drag;

wxColour to_colour(const uint8_t c[3]) { return wxColour(c[0], c[1], c[2]); }

void foreground_bytes(uint8_t out[3]) {
  const float* c = texture_form_state().colour;
  for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
}

bool in_top_window(const wxEvent& event) {
  auto* w = wxDynamicCast(event.GetEventObject(), wxWindow);
  return w && wxTheApp && wxGetTopLevelParent(w) == wxTheApp->GetTopWindow();
}

// The form drag's events on the view: a press starts it, moves draw the
// form, the release ends it; Esc without a drag ends it too.
int form_filter(const wxEvent& event) {
  const wxEventType t = event.GetEventType();
  TextureFormState& f = texture_form_state();
  if (t == wxEVT_CHAR_HOOK || t == wxEVT_KEY_DOWN) {
    if (!in_top_window(event)) return 1;
    if (!g_drag.on && static_cast<const wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) cancel_pick_loop();
    return 0;
  }
  if (!dynamic_cast<wxGLCanvas*>(event.GetEventObject())) return 1;
  if (t != wxEVT_LEFT_DOWN && t != wxEVT_LEFT_UP && t != wxEVT_MOTION && t != wxEVT_LEFT_DCLICK) return 1;
  const wxMouseEvent& m = static_cast<const wxMouseEvent&>(event);
  if (m.AltDown() || (t == wxEVT_MOTION && m.MiddleIsDown())) return 1;
  const int p[2] = {m.GetX(), m.GetY()};
  if ((t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_DCLICK) && !g_drag.on) {
    f.pen_width = f.kind == kFormCircle ? get_circle_line_width() : f.kind == kFormArrow ? 0 : 5;
    f.start[0] = f.end[0] = p[0], f.start[1] = f.end[1] = p[1];
    f.box[0] = f.box[2] = p[0], f.box[1] = f.box[3] = p[1];
    f.dragging = true;
    g_drag.on = true;
  } else if (t == wxEVT_MOTION && g_drag.on) {
    int end[2];
    form_drag_end(f.kind, f.start, p, end);
    if (end[0] == f.end[0] && end[1] == f.end[1]) return 0;
    f.end[0] = end[0], f.end[1] = end[1];
    f.box[0] = std::min(f.start[0], end[0]), f.box[2] = std::max(f.start[0], end[0]);
    f.box[1] = std::min(f.start[1], end[1]), f.box[3] = std::max(f.start[1], end[1]);
    g_drag.drawn = true;
    redraw_all_views("draw_texture_form");
  } else if (t == wxEVT_LEFT_UP) {
    g_drag.done = true;
    set_pick_result(p[0], p[1]);
  }
  return 0;
}

// The two points moved toward each other by d on each axis.
void pull_in(int a[2], int b[2], int d) {
  for (int c = 0; c < 2; ++c) {
    const int s = a[c] <= b[c] ? 1 : -1;
    a[c] += s * d, b[c] -= s * d;
  }
}

// Reloads the application's image from the form's file.
bool reload_form_image() {
  TextureApplyState& s = texture_apply_state();
  TextureImage* image = new_texture_image();
  if (!image) return false;
  const std::filesystem::path& file = texture_form_state().image_file;
  if (load_texture_image_searched(file.filename().string(), file.parent_path(), {}, image).empty()) {
    free_texture_image(image);
    s.image = nullptr;
    return false;
  }
  s.image = image;
  reset_bound_texture();
  make_gl_texture(image, 0);
  return true;
}

void run_form(int kind) {
  if (!texture_form_enabled()) return;
  set_texmap_projection(kProjectStraight);
  if (activeTextureOptionsDlg) activeTextureOptionsDlg->CheckStraight();
  TextureFormState& f = texture_form_state();
  for (int k = 0; k < 3; ++k) f.colour[k] = g_paint_foreground[k];
  TextureOptionsFormCallbacks cb;
  if (kind == kFormCircle) {
    cb = {get_circle_line_width, set_circle_line_width, nullptr, nullptr, 1953, 0};
  } else {
    cb = {get_arrow_line_width, set_arrow_line_width, get_arrowhead_length, set_arrowhead_length, 1954, 1955};
  }
  texture_options_set_form(cb, kind == kFormCircle ? kTxoCircle : kTxoArrow);
  const std::string hint = tools_push_hint(GetLangTextOr(kFormHintText, kFormHint));
  int first[2], second[2];
  std::filesystem::path image;
  const int drawn = draw_texture_form(kind, first, second, &image);
  tools_pop_hint();
  if (!drawn) {
    texture_options_set_state(0);
    SetStatusText("No form was drawn.");
    return;
  }
  int height = 0, width = 0;
  if (GlWindowNode* n = gl_window_current(); n && n->window) n->window->ClientSize(width, height);
  const int corners[2][2] = {{first[0], first[1]}, {second[0], second[1]}};
  if (MVP_applytexturemap(image, corners, height) == 1) {
    if (DocumentServices& d = document_services(); d.set_modified_flag) d.set_modified_flag(1);
  }
  texture_options_set_state(0);
}

// The record a pick designates, when it is a triangle surface.
int32_t* picked_surface(int x, int y) {
  const SurfaceHit hit = pick_nearest_surface_point(x, y);
  int32_t* r = hit.record;
  if (r && !is_texture_target_surface(r)) r = entity_owner(r);
  return is_texture_target_surface(r) ? r : nullptr;
}

void show_surface_selected(int32_t* surface) {
  if (ModelNode* n = model_node_find(surface)) selection_set(n);
  redraw_all_views("texture surface");
}

void rebuild_and_select(int32_t* surface) {
  DocumentServices& d = document_services();
  if (d.rebuild_model_tree) d.rebuild_model_tree(0, 0, model_buffer, 1, 0);
  if (d.set_modified_flag) d.set_modified_flag(1);
  if (ModelNode* n = model_node_find(surface)) selection_set(n);
}

// Picks a triangle surface that has what want says (a texture list, or an
// image area), shows it selected and waits for the acceptance. The surface,
// or null when the user ended the command.
int32_t* pick_and_confirm(bool image_area) {
  for (;;) {
    tools_set_hint(kPickHint);
    int x = 0, y = 0, key = 0;
    const int r = pick_loop_with_cursor(&x, &y, 1, &key);
    if (r != PICK_LEFT && !(r == PICK_KEY && key == WXK_SPACE)) return nullptr;
    int32_t* s = picked_surface(x, y);
    if (!s) {
      MsgBoxWarn(GetLangTextOr(kNoSurfaceText, kNoSurface).c_str());
      continue;
    }
    const bool has = image_area ? bounding_image_area(s, model_buffer) != nullptr
                                : texture_list_after(s, model_buffer, nullptr) != nullptr;
    if (!has) {
      MsgBoxWarn(GetLangTextOr(kNoTextureText, kNoTexture).c_str());
      continue;
    }
    const std::ptrdiff_t at = s - model_buffer;
    show_surface_selected(s);
    tools_set_hint(kAcceptHint);
    const int a = pick_loop_with_cursor(&x, &y, 1, &key);
    if (a == PICK_RIGHT || (a == PICK_KEY && key == WXK_SPACE)) return model_buffer + at;
    if (a == PICK_CANCELLED || (a == PICK_KEY && key == WXK_ESCAPE)) return nullptr;
    redraw_all_views("texture pick again");
  }
}

// Runs a pick-and-change command with the tools window's hint kept.
template <typename Change>
int with_kept_hint(Change change) {
  const std::string before = tools_window() ? tools_window()->HelpText() : std::string();
  const int r = change();
  tools_set_hint(before);
  redraw_all_views("MVP_delete_texture");
  return r;
}

void record_step(const char* name) {
  if (current_node && !model_is_empty()) undo_history().RecordStep(name, undo_model_snapshot);
}

}  // namespace

TextureFormCommandHooks& texture_form_command_hooks() { return g_hooks; }

void draw_arrow(wxDC* dc, int x0, int y0, int x1, int y1) {
  int p[7][2];
  if (!dc || !arrow_polygon(x0, y0, x1, y1, p)) return;
  wxPoint pts[7];
  for (int i = 0; i < 7; ++i) pts[i] = wxPoint(p[i][0], p[i][1]);
  dc->DrawPolygon(7, pts);
}

void draw_ellipse_outline(wxDC* dc, int x0, int y0, int x1, int y1) {
  if (!dc || (x0 == x1 && y0 == y1)) return;
  dc->DrawEllipse(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
}

void draw_form_rectangle(wxDC* dc, int x0, int y0, int x1, int y1) {
  if (!dc || (x0 == x1 && y0 == y1)) return;
  dc->DrawRectangle(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
}

std::filesystem::path render_form_image(const std::filesystem::path& path, const int first[2], const int second[2],
                                        int to_given_path) {
  TextureFormState& f = texture_form_state();
  FormImageLayout l;
  if (!form_image_layout(f, first, second, &l)) return {};
  if (f.kind == kFormArrow) f.pen_width = 0;
  uint8_t fg[3], key[3];
  foreground_bytes(fg);
  form_key_colour(fg, key);
  wxBitmap bitmap(l.width, l.height, 24);
  if (!bitmap.IsOk()) return {};
  {
    wxMemoryDC dc(bitmap);
    if (!dc.IsOk()) return {};
    // Hard edges: a blended edge pixel would be neither form nor key.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
    dc.SetBackground(wxBrush(to_colour(key)));
    dc.Clear();
    dc.SetPen(l.pen_width > 0 ? wxPen(to_colour(fg), l.pen_width) : wxPen(to_colour(fg), 1));
    dc.SetBrush(wxBrush(to_colour(key)));
    int a[2] = {l.first[0], l.first[1]}, b[2] = {l.second[0], l.second[1]};
    if (f.kind == kFormArrow) {
      dc.SetBrush(wxBrush(to_colour(fg)));
      draw_arrow(&dc, a[0], a[1], b[0], b[1]);
    } else {
      pull_in(a, b, l.pen_width);
      if (f.kind == kFormCircle || f.kind == kFormEllipse)
        draw_ellipse_outline(&dc, a[0], a[1], b[0], b[1]);
      else
        draw_form_rectangle(&dc, a[0], a[1], b[0], b[1]);
    }
    dc.SelectObject(wxNullBitmap);
  }
  const wxImage img = bitmap.ConvertToImage();
  if (!img.IsOk() || img.GetWidth() != l.width || img.GetHeight() != l.height) return {};
  const std::vector<uint8_t> rgba = form_pixels_with_alpha(img.GetData(), l.width, l.height, key);
  return write_form_image(rgba, l.width, l.height, to_given_path ? path : std::filesystem::path());
}

int draw_texture_form(int kind, int first[2], int second[2], std::filesystem::path* path) {
  if (kind < kFormCircle || kind > kFormArrow || !gl_window_current() || pick_loop_running()) return 0;
  TextureFormState& f = texture_form_state();
  f.kind = kind;
  f.pen_width = 5;
  f.dragging = false;
  g_drag = FormDrag{};
  set_pick_message_filter(form_filter);
  int x = 0, y = 0;
  run_pick_loop_unbracketed(&x, &y);
  clear_pick_message_filter();
  f.dragging = false;
  redraw_all_views("draw_texture_form");
  first[0] = f.box[0], first[1] = f.box[1];
  second[0] = f.box[2], second[1] = f.box[3];
  if (!g_drag.drawn || !g_drag.done) return 0;
  const std::filesystem::path written = render_form_image({}, f.start, f.end, 0);
  if (written.empty()) return 0;
  f.image_file = written;
  first[0] = f.start[0], first[1] = f.start[1];
  second[0] = f.end[0], second[1] = f.end[1];
  *path = written;
  return 1;
}

void MVP_reget_form_texture() {
  TextureApplyState& s = texture_apply_state();
  TextureFormState& f = texture_form_state();
  if (!s.image || f.kind == kFormNone || f.image_file.empty()) return;
  // The old image stays listed: textured surfaces may still draw with it.
  drop_texture_projection();
  if (render_form_image(f.image_file, f.start, f.end, 1).empty()) return;
  reload_form_image();
  redraw_all_views("MVP_reget_form_texture");
}

int MVP_delete_texture() {
  return with_kept_hint([] {
    int32_t* s = pick_and_confirm(false);
    if (!s || !delete_surface_texture(s)) return 0;
    rebuild_and_select(s);
    SetStatusText("Texture deleted.");
    return 1;
  });
}

void MVP_replace_texture() {
  with_kept_hint([] {
    int32_t* s = pick_and_confirm(true);
    if (!s || !g_hooks.choose_image) return 0;
    const std::ptrdiff_t at = s - model_buffer;
    std::filesystem::path chosen;
    if (!g_hooks.choose_image(&chosen)) return 0;
    std::string name = copy_file_into_cache(chosen);
    if (name.empty()) name = chosen.string();
    s = model_buffer + at;
    if (!replace_surface_texture_image(s, name)) return 0;
    rebuild_and_select(s);
    SetStatusText("Texture replaced.");
    return 1;
  });
}

bool texture_form_enabled() {
  return model_buffer && !model_is_empty() && !pick_loop_running() && gl_window_current() != nullptr;
}

bool texture_replace_enabled() { return texture_form_enabled() && g_hooks.choose_image != nullptr; }

void OnTextureApplyCircle() { run_form(kFormCircle); }
void OnTextureApplyArrow() { run_form(kFormArrow); }

void OnTextureDeleteTexture() {
  if (!texture_form_enabled()) return;
  record_step("Delete Texture");
  MVP_delete_texture();
}

void OnTextureReplaceTexture() {
  if (!texture_replace_enabled()) return;
  record_step("Replace Texture");
  MVP_replace_texture();
}

void install_texture_form_commands() {
  ToolsTextureHooks& t = tools_texture_hooks();
  t.circle = OnTextureApplyCircle;
  t.arrow = OnTextureApplyArrow;
  t.delete_texture = OnTextureDeleteTexture;
}
