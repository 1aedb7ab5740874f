#include "commands/texture_apply_commands.h"

#include <wx/event.h>
#include <wx/glcanvas.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/html_editor.h"
#include "app/tools_window.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "core/alloc.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "platform/process.h"
#include "texture/texture_apply.h"
#include "texture/texture_files.h"
#include "texture/texture_images.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/texture_apply_overlay.h"

namespace {

TextureApplyCommandHooks g_hooks;

// The drag in progress: a press, and whether it moved far enough to drag.
struct FrameDrag {
  bool down = false, dragging = false;
  int x = 0, y = 0;
};
FrameDrag g_drag;

void redraw(const char* reason) { redraw_all_views(reason); }

// The tools window's selection level (1 part .. 4 triangle) as a pick level.
int pick_level_now() {
  const int level = get_selection_level();
  return level >= 1 && level <= 4 ? level - 1 : kPickShell;
}

void step_help(int id, int flag) {
  if (CToolsWindowDlg* w = tools_window()) w->ShowStepHelp(id, flag);
}

void restore_view(const std::vector<unsigned char>&) { redraw("texture view"); }

// Ends the application: picks, results and the image dropped.
void end_application() {
  TextureApplyState& s = texture_apply_state();
  clear_texture_picks(2);
  free_texture_results();
  // The image stays listed: the textured surfaces the application made draw
  // with it.
  s.image = nullptr;
  s.mode_on = 0;
  s.image_file.clear();
  step_help(0, 0);
  redraw("texture end");
}

void compute() {
  apply_texture_on_surfaces();
  redraw("texture apply");
}

bool accept() {
  if (current_node && !model_is_empty()) undo_history().RecordStep("Apply texture", undo_model_snapshot);
  const int ok = accept_applied_texture();
  SetStatusText(ok ? "Texture applied." : "The texture could not be applied.");
  redraw("texture accept");
  return ok != 0;
}

// The application's events on the view canvas: left drag moves the frame,
// left click picks, right button computes or accepts, Escape ends; Alt and
// the middle button are left to the view's navigation.
int texture_loop_filter(const wxEvent& event) {
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_KEY_DOWN || t == wxEVT_CHAR_HOOK) {
    if (static_cast<const wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
      cancel_pick_loop();
      return 0;
    }
    return 1;
  }
  if (!dynamic_cast<wxGLCanvas*>(event.GetEventObject())) return 1;
  if (t != wxEVT_LEFT_DOWN && t != wxEVT_LEFT_UP && t != wxEVT_MOTION && t != wxEVT_RIGHT_DOWN &&
      t != wxEVT_RIGHT_UP && t != wxEVT_LEFT_DCLICK)
    return 1;
  const wxMouseEvent& m = static_cast<const wxMouseEvent&>(event);
  if (m.AltDown() || m.MiddleIsDown()) return 1;
  const TextureApplyState& s = texture_apply_state();
  if (t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_DCLICK) {
    g_drag = FrameDrag{true, false, m.GetX(), m.GetY()};
  } else if (t == wxEVT_MOTION && g_drag.down && s.results.empty()) {
    const int dx = m.GetX() - g_drag.x, dy = m.GetY() - g_drag.y;
    if (!g_drag.dragging && std::abs(dx) < 2 && std::abs(dy) < 2) return 0;
    g_drag.dragging = true;
    // Window rows grow downward, the frame's y upward.
    append_texture_pick(TexturePickType::kMove, static_cast<float>(dx), static_cast<float>(-dy), -1, 0, 0);
    g_drag.x = m.GetX(), g_drag.y = m.GetY();
    redraw("texture move");
  } else if (t == wxEVT_LEFT_UP) {
    const bool click = g_drag.down && !g_drag.dragging;
    g_drag = FrameDrag{};
    if (click && s.results.empty()) {
      if (!pick_texture_surface(m.GetX(), m.GetY(), pick_level_now())) wxBell();
      redraw("texture pick");
    }
  } else if (t == wxEVT_RIGHT_DOWN) {
    if (!s.results.empty()) {
      if (accept()) set_pick_result(m.GetX(), m.GetY());
    } else if (s.picked_surface_count > 0) {
      compute();
    }
  }
  return 0;
}

// Loads the image and lays its frame in the middle of the active pane.
bool start_application(const std::filesystem::path& path) {
  TextureApplyState& s = texture_apply_state();
  TextureImage* image = new_texture_image();
  if (!image) return false;
  if (load_texture_image_searched(path.filename().string(), path.parent_path(), {}, image).empty() ||
      image->width <= 0 || image->height <= 0) {
    free_texture_image(image);
    MsgBoxWarn(("Cannot read the image file '" + path.string() + "'.").c_str());
    return false;
  }
  clear_texture_picks(2);
  free_texture_results();
  s.image = image;
  s.image_file = path.string();
  s.mode_on = 1;
  s.pick_level = kPickNone;
  const auto& vp = view_panes().viewport[static_cast<std::size_t>(view_panes().active_pane)];
  const float pw = vp[2] - vp[0], ph = vp[3] - vp[1];
  float w = 0, h = 0;
  texture_frame_size(image->source_width > 0 ? image->source_width : image->width,
                     image->source_height > 0 ? image->source_height : image->height, static_cast<int>(pw),
                     static_cast<int>(ph), &w, &h);
  const float cx = vp[0] + pw / 2, cy = vp[1] + ph / 2;
  const float f[4][3] = {{cx - w / 2, cy - h / 2, 0}, {cx - w / 2, cy + h / 2, 0},
                         {cx + w / 2, cy + h / 2, 0}, {cx + w / 2, cy - h / 2, 0}};
  std::copy(&f[0][0], &f[0][0] + 12, &s.frame[0][0]);
  append_texture_pick(TexturePickType::kView, 0, 0, -1, 0, 0);
  redraw("texture add");
  return true;
}

void run_application() {
  SetStatusText(
      "Drag the frame with the left button, click the surfaces to texture; the right button applies, "
      "then accepts; Escape ends.");
  set_pick_message_filter(texture_loop_filter);
  int x = 0, y = 0;
  run_pick_loop_unbracketed(&x, &y);
  clear_pick_message_filter();
  end_application();
}

void tools_add_texture() { OnTextureApplyTextureMap(); }
void tools_apply_texture() {
  if (texture_apply_state().picked_surface_count > 0) compute();
}
void tools_accept_texture() {
  if (!texture_apply_state().results.empty() && accept()) {
    apply_texture_accept_request();
    if (pick_loop_running()) set_pick_result(0, 0);
  }
}

void rebuild_tree() {
  DocumentServices& d = document_services();
  if (d.rebuild_model_tree) d.rebuild_model_tree(0, 0, model_buffer, 1, 0);
  if (d.set_modified_flag) d.set_modified_flag(1);
}

}  // namespace

TextureApplyCommandHooks& texture_apply_command_hooks() { return g_hooks; }

void texture_frame_size(int w, int h, int pane_w, int pane_h, float* out_w, float* out_h) {
  const double mw = 0.7 * pane_w, mh = 0.7 * pane_h;
  double fw = w, fh = h;
  if (fw > mw || fh > mh) {
    const double k = std::min(mw / fw, mh / fh);
    fw *= k, fh *= k;
  }
  *out_w = static_cast<float>(fw), *out_h = static_cast<float>(fh);
}

bool texture_apply_enabled() {
  return g_hooks.choose_image && model_buffer && !model_is_empty() && !pick_loop_running();
}

void OnTextureApplyTextureMap() {
  if (!texture_apply_enabled()) return;
  std::filesystem::path path;
  if (!g_hooks.choose_image(&path)) return;
  if (!start_application(path)) return;
  run_application();
}

bool texture_text_enabled() {
  return model_buffer && !model_is_empty() && !pick_loop_running() && !open_html_editor();
}

namespace {

void apply_editor_image(const std::filesystem::path& page_template) {
  if (!texture_text_enabled()) return;
  const std::string image = RunHtmlEditor(page_template.string());
  if (image.empty() || !start_application(image)) return;
  run_application();
}

}  // namespace

void OnTextureApplyText() { apply_editor_image({}); }
void OnTextureApplyTemplate() { apply_editor_image(program_folder() / "html" / "def_template.htm"); }

void install_texture_apply_commands() {
  install_texture_apply_view();
  TextureApplyHooks& a = texture_apply_hooks();
  a.show_step_help = step_help;
  a.pick_surface = texture_pick_surface;
  a.restore_view_and_refresh = restore_view;
  a.rebuild_model_tree = rebuild_tree;
  ToolsTextureHooks& t = tools_texture_hooks();
  t.add_texture = tools_add_texture;
  t.apply_texture = tools_apply_texture;
  t.accept_texture = tools_accept_texture;
  t.text = OnTextureApplyText;
  t.html_template = OnTextureApplyTemplate;
}
