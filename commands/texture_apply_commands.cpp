#include "commands/texture_apply_commands.h"

#include <wx/event.h>
#include <wx/glcanvas.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/html_editor.h"
#include "app/tools_window.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "commands/stl_texture_dialog.h"
#include "commands/texture_form_commands.h"
#include "commands/texture_options_dialog.h"
#include "core/alloc.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "platform/process.h"
#include "texture/texture_apply.h"
#include "texture/texture_files.h"
#include "texture/texture_forms.h"
#include "texture/texture_images.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/texture_apply_overlay.h"

namespace {

TextureApplyCommandHooks g_hooks;

// The left-button drag: its start and last point, its mode (0 move, 1
// scale, 2 rotate), the amount gathered and whether a step was pushed.
struct FrameDrag {
  bool down = false, moved = false;
  int mode = 0;
  int start_x = 0, start_y = 0, last_x = 0, last_y = 0;
  int amount = 0;
};
FrameDrag g_drag;
// Whether the application must stop when the tools window goes or its mode
// changes: the state at the start.
struct LoopStart {
  bool tools_shown = false;
  int mode = 0;
  bool stopped = false;
};
LoopStart g_start;
int g_result = 0;
int g_cursor[2] = {0, 0};  // the pointer's last place on the view, client pixels

constexpr int kNoPicksYetText = 41590;
const char* const kNoPicksYet =
    "No surfaces have been picked for the texture yet.\r\n\r\nEnd the texture mapping?";
constexpr int kUnfinishedText = 41593;
const char* const kUnfinished = "Some texturing operations are unfinished, cancelling them...";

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

// Ends the application: picks, results and the form dropped.
void end_application() {
  TextureApplyState& s = texture_apply_state();
  clear_texture_picks(2);
  free_texture_results();
  // The image stays listed: the textured surfaces the application made draw
  // with it.
  s.image = nullptr;
  s.mode_on = 0;
  s.image_file.clear();
  texture_form_state().kind = kFormNone;
  step_help(0, 1);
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

// Shift turns the frame, Ctrl scales it, a plain drag moves it.
int drag_mode(const wxMouseState& m) { return m.ShiftDown() ? 2 : m.ControlDown() ? 1 : 0; }

void finish(int result) {
  g_result = result;
  texture_apply_state().finished = 1;
  cancel_pick_loop();
}

// Asks whether to end when nothing is picked; Yes ends with 0.
void ask_to_end() {
  if (MsgBoxYesNo(GetLangTextOr(kNoPicksYetText, kNoPicksYet).c_str()) == 1) finish(0);
}

bool has_results() { return !texture_apply_state().results.empty(); }

void accept_and_end() {
  if (accept()) finish(1);
}

// The step a drag's move pushes, replacing the drag's previous one.
void drag_to(int x, int y) {
  const int dx = x - g_drag.last_x, dy = y - g_drag.last_y;
  if (dx == 0 && dy == 0) return;
  const int d = std::abs(dx) > std::abs(dy) ? dx : dy;
  g_drag.last_x = x, g_drag.last_y = y;
  if (g_drag.moved) undo_texture_step();
  g_drag.moved = true;
  if (g_drag.mode == 0) {
    // Window rows grow downward, the frame's y upward.
    push_texture_step(0, static_cast<float>(x - g_drag.start_x), static_cast<float>(g_drag.start_y - y));
  } else if (g_drag.mode == 1) {
    g_drag.amount += d;
    const float f = static_cast<float>(std::pow(0.998, g_drag.amount));
    push_texture_step(1, f, f);
  } else {
    g_drag.amount += d;
    push_texture_step(2, static_cast<float>(g_drag.amount * 0.003), 0);
  }
  redraw("texture step");
}

// A pick at the cursor with a level key: only at the level in force or
// with none yet.
void pick_with_key(int level, int x, int y) {
  const int now = texture_apply_state().pick_level;
  if (now == kPickNone || now == level) {
    if (!pick_texture_surface(x, y, level)) wxBell();
    redraw("texture pick");
  }
}

// The keys of the application (window coordinates of the cursor in x, y).
void texture_key(int key, bool ctrl, bool shift, int x, int y) {
  TextureApplyState& s = texture_apply_state();
  const bool results = has_results();
  switch (key) {
    case WXK_ESCAPE:
    case 'Z':
      if (results || s.picked_surface_count > 0) {
        undo_texture_step();
        redraw("texture undo");
      } else {
        ask_to_end();
      }
      return;
    case 'O':
      if (results) accept_and_end();
      return;
    case 'Q':
      finish(0);
      return;
    case 'Y':
      redo_texture_step();
      redraw("texture redo");
      return;
    default:
      break;
  }
  if (results) return;
  switch (key) {
    case WXK_LEFT:
    case WXK_UP:
    case WXK_RIGHT:
    case WXK_DOWN: {
      // Left, Up, Right, Down; rows grow downward, the frame's y upward.
      const int i = key == WXK_LEFT ? 0 : key == WXK_UP ? 1 : key == WXK_RIGHT ? 2 : 3;
      const float turn[4] = {-0.01f, -0.01f, 0.01f, 0.01f};
      const float scale[4] = {0.99f, 1 / 0.99f, 1 / 0.99f, 0.99f};
      const float move[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
      if (shift)
        push_texture_step(2, turn[i], 0);
      else if (ctrl)
        push_texture_step(1, scale[i], scale[i]);
      else
        push_texture_step(0, move[i][0], move[i][1]);
      redraw("texture step");
      return;
    }
    case 'A':
      compute();
      return;
    case 'C':
      clear_texture_picks(1);
      redraw("texture clear");
      return;
    case 'D':
    case 'F':
      step_texture_frame_alpha(key == 'D');
      redraw("texture alpha");
      return;
    case 'P':
      pick_with_key(kPickPart, x, y);
      return;
    case 'L':
      pick_with_key(kPickShell, x, y);
      return;
    case 'S':
      pick_with_key(kPickSurface, x, y);
      return;
    case 'R':
      clear_texture_picks(0);
      redraw("texture reset");
      return;
    default:
      return;
  }
}

// Stops the application when the tools window it started with went away or
// the operation mode changed.
bool should_stop() {
  if (g_start.stopped) return true;
  CToolsWindowDlg* w = tools_window();
  const bool gone = g_start.tools_shown && (!w || !w->IsShownOnScreen() || get_operation_mode() != g_start.mode);
  if (gone) g_start.stopped = true;
  return gone;
}

// The application's events on the view canvas as its tables say; Alt and
// the middle button are left to the view's navigation, other windows get
// their events.
int texture_loop_filter(const wxEvent& event) {
  if (should_stop()) {
    finish(0);
    return 1;
  }
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_CHAR_HOOK || t == wxEVT_KEY_DOWN) {
    auto* w = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (!w || !wxTheApp || wxGetTopLevelParent(w) != wxTheApp->GetTopWindow()) return 1;
    if (g_drag.moved) return 0;
    const wxKeyEvent& k = static_cast<const wxKeyEvent&>(event);
    int key = k.GetKeyCode();
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    texture_key(key, k.ControlDown(), k.ShiftDown(), g_cursor[0], g_cursor[1]);
    return 0;
  }
  if (!dynamic_cast<wxGLCanvas*>(event.GetEventObject())) return 1;
  if (t != wxEVT_LEFT_DOWN && t != wxEVT_LEFT_UP && t != wxEVT_MOTION && t != wxEVT_RIGHT_DOWN &&
      t != wxEVT_RIGHT_UP && t != wxEVT_LEFT_DCLICK)
    return 1;
  const wxMouseEvent& m = static_cast<const wxMouseEvent&>(event);
  g_cursor[0] = m.GetX(), g_cursor[1] = m.GetY();
  if (t == wxEVT_LEFT_DCLICK) return 1;
  if (m.AltDown() || (t == wxEVT_MOTION && m.MiddleIsDown())) return 1;
  const TextureApplyState& s = texture_apply_state();
  if (t == wxEVT_LEFT_DOWN) {
    if (!has_results() && !g_drag.down) {
      g_drag = FrameDrag{};
      g_drag.down = true;
      g_drag.mode = drag_mode(m);
      g_drag.start_x = g_drag.last_x = m.GetX();
      g_drag.start_y = g_drag.last_y = m.GetY();
    }
  } else if (t == wxEVT_MOTION) {
    if (g_drag.down && !has_results()) {
      // A press that stays within a pixel is a click, not a drag.
      if (g_drag.moved || std::abs(m.GetX() - g_drag.start_x) > 1 || std::abs(m.GetY() - g_drag.start_y) > 1)
        drag_to(m.GetX(), m.GetY());
    }
  } else if (t == wxEVT_LEFT_UP) {
    const bool click = g_drag.down && !g_drag.moved && std::abs(m.GetX() - g_drag.start_x) <= 1 &&
                       std::abs(m.GetY() - g_drag.start_y) <= 1;
    g_drag = FrameDrag{};
    if (click && !has_results() && pick_level_now() > kPickPart) {
      if (!pick_texture_surface(m.GetX(), m.GetY(), pick_level_now())) wxBell();
      redraw("texture pick");
    }
  } else if (t == wxEVT_RIGHT_UP) {
    if (has_results())
      accept_and_end();
    else if (s.picked_surface_count > 0)
      compute();
    else
      ask_to_end();
  }
  return 0;
}

// Loads the image and lays its frame: over the two window corners when
// given (the frame's y runs up from the canvas's bottom row), else in the
// middle of the active pane.
bool start_application(const std::filesystem::path& path, const int (*corners)[2], int canvas_height) {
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
  s.finished = 0;
  const float iw = static_cast<float>(image->source_width > 0 ? image->source_width : image->width);
  const float ih = static_cast<float>(image->source_height > 0 ? image->source_height : image->height);
  float cx = 0, cy = 0, w = 0, h = 0;
  if (corners) {
    const float dx = static_cast<float>(std::abs(corners[1][0] - corners[0][0]));
    const float dy = static_cast<float>(std::abs(corners[1][1] - corners[0][1]));
    cx = (corners[0][0] + corners[1][0]) / 2.0f;
    cy = static_cast<float>(canvas_height) - (corners[0][1] + corners[1][1]) / 2.0f;
    if (dx < dy)
      h = dy, w = iw * h / ih;
    else
      w = dx, h = ih * w / iw;
  } else {
    const auto& vp = view_panes().viewport[static_cast<std::size_t>(view_panes().active_pane)];
    const float pw = vp[2] - vp[0], ph = vp[3] - vp[1];
    texture_frame_size(static_cast<int>(iw), static_cast<int>(ih), static_cast<int>(pw), static_cast<int>(ph), &w,
                       &h);
    cx = vp[0] + pw / 2, cy = vp[1] + ph / 2;
  }
  const float f[4][3] = {{cx - w / 2, cy - h / 2, 0}, {cx - w / 2, cy + h / 2, 0},
                         {cx + w / 2, cy + h / 2, 0}, {cx + w / 2, cy - h / 2, 0}};
  std::copy(&f[0][0], &f[0][0] + 12, &s.frame[0][0]);
  append_texture_pick(TexturePickType::kView, 0, 0, -1, 0, 0);
  // At the Part level the whole model is the pick.
  if (get_selection_level() == 1) pick_texture_surface(0, 0, kPickPart);
  redraw("texture add");
  return true;
}

int run_application() {
  SetStatusText(
      "Drag the frame with the left button (Ctrl scales, Shift turns), click the surfaces to texture; the "
      "right button applies, then accepts; Escape steps back.");
  CToolsWindowDlg* w = tools_window();
  g_start = LoopStart{w && w->IsShownOnScreen(), get_operation_mode(), false};
  g_result = 0;
  g_drag = FrameDrag{};
  texture_options_set_state(kTxoMapping);
  set_pick_message_filter(texture_loop_filter);
  int x = 0, y = 0;
  run_pick_loop_unbracketed(&x, &y);
  clear_pick_message_filter();
  texture_options_set_state(0);
  if (g_start.stopped) MsgBoxOk(GetLangTextOr(kUnfinishedText, kUnfinished).c_str());
  end_application();
  return g_result;
}

void tools_add_texture() { OnTextureApplyTextureMap(); }
void tools_apply_texture() {
  if (texture_apply_state().picked_surface_count > 0) compute();
}
void tools_accept_texture() {
  if (!texture_apply_state().results.empty() && pick_loop_running()) accept_and_end();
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

int MVP_applytexturemap(const std::filesystem::path& image, const int (*corners)[2], int canvas_height) {
  if (!model_buffer || model_is_empty() || pick_loop_running()) return 0;
  if (!start_application(image, corners, canvas_height)) return 0;
  return run_application();
}

void OnTextureApplyTextureMap() {
  if (!texture_apply_enabled()) return;
  std::filesystem::path path;
  if (!g_hooks.choose_image(&path)) return;
  MVP_applytexturemap(path, nullptr, 0);
}

bool texture_text_enabled() {
  return model_buffer && !model_is_empty() && !pick_loop_running() && !open_html_editor();
}

namespace {

void apply_editor_image(const std::filesystem::path& page_template) {
  if (!texture_text_enabled()) return;
  const std::string image = RunHtmlEditor(page_template.string());
  if (image.empty() || !start_application(image, nullptr, 0)) return;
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
  t.advanced_options = show_texture_options_dialog;
  install_texture_form_commands();
  install_stl_texture_dialog();
}
