#include "app/frame_commands.h"

#include <algorithm>
#include <array>

#include "app/command_line.h"
#include "app/macros.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "view/interaction_state.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/shortcuts.h"
#include "view/view_camera.h"

namespace {

// Reset unless the state is Curve edit.
constexpr std::array kListA = {
    ::ID_EDIT_DELETE,
    ::ID_FILE_NEW,
    ::ID_FILE_OPEN,
    ::ID_FILE_SAVE,
    frame_ids::ID_FILE_PRINT_SETUP,
    frame_ids::ID_FILE_PRINT,
    frame_ids::ID_FILE_PRINT_PREVIEW,
    frame_ids::ID_FILE_SEND_MAIL,
    ::ID_EDIT_COPY,
    ::ID_EDIT_CUT,
    ::ID_EDIT_PASTE,
    ::ID_EDIT_UNDO,
    ::ID_APP_EXIT,
    frame_ids::ID_EDIT_ADD,
};

// Reset in every state that resets.
constexpr std::array kListB = {
    ::ID_REPAIR,
    frame_ids::ID_SHELL,
    frame_ids::ID_POPUP_COPYIMAGE,
    ::ID_VERIFY,
    frame_ids::ID_EDIT_RENAME,
    frame_ids::ID_PARTING,
    frame_ids::ID_SEPARATE,
    frame_ids::ID_REDUCE,
    frame_ids::ID_CURVE_CUTTER,
    ::ID_TRIANGULATE,
    frame_ids::ID_SLICE,
    frame_ids::ID_OFFSET,
    frame_ids::ID_REFINE,
    frame_ids::ID_EASY_REPAIR,
    ::ID_EDIT_TRIANGLES_DELETE,
    frame_ids::ID_MOLD_DRAFT,
    frame_ids::ID_FILL_GAP,
    frame_ids::ID_DROP_GAP,
    ::ID_INPUT_POLYGON,
    ::ID_EDIT_POLYGON,
    ::ID_NSIDED_POLYGON,
    ::ID_CREATE_PRIMITIVE,
    frame_ids::ID_EXTRUDE_POLYGON,
    ::ID_FIT_TO_CURVES,
    frame_ids::ID_CURVE_SPLITINTWO,
    frame_ids::ID_CURVE_JOINTWO,
    frame_ids::ID_CURVE_JOINALL,
    frame_ids::ID_CURVE_REVOLVE,
    20365,
    frame_ids::ID_SURFACE_ORIENT,
    frame_ids::ID_SURFACE_ORIENTALL,
    frame_ids::ID_SURFACE_SOLIDSPLIT,
    frame_ids::ID_SURFACE_INVERTCUT,
    ::ID_SURFACE_UNTRIM,
    frame_ids::ID_CURVE_OPENCLOSE,
    ::ID_CURVE_CIRCLE,
    ::ID_CURVE_ARC,
    20374,
    20375,
    20376,
    ::ID_SURFACE_EXTRUDE,
    frame_ids::ID_CURVE_CURVESET,
    ::ID_SURFACE_BUILD,
    frame_ids::ID_CURVE_CHANGEDIRECTION,
    ::ID_SURFACE_ROTATE,
    ::ID_SURFACE_SKIN,
    frame_ids::ID_SURFACE_BEND,
    frame_ids::ID_SURFACE_TWIST,
    frame_ids::ID_SURFACE_TAPER,
    20397,
    frame_ids::ID_PICK_CURVES,
    ::ID_SECTION_PARAMS,
    frame_ids::ID_CURVE_OFFSET,
    ::ID_TRIMCURVESURF,
    ::ID_TRIMSURFSURF,
    ::ID_TRIMSURFALL,
    ::ID_CURVE_OFFSEDIT,
    frame_ids::ID_SURFACE_STL,
    frame_ids::ID_EDIT_POLYGON_CVL,
    frame_ids::ID_PICK_CURVES_CVL,
    frame_ids::ID_CREATE_PRIMITIVE_CVL,
    frame_ids::ID_SURFACE_EXTRUDE_CVL,
    frame_ids::ID_SURFACE_ROTATE_CVL,
    frame_ids::ID_SURFACE_SKIN_CVL,
    frame_ids::ID_SURFACE_PIPE_CVL,
    frame_ids::ID_REDUCE_TRIANGLES,
};

template <typename List>
bool listed(const List& list, int command) {
  return std::find(list.begin(), list.end(), command) != list.end();
}

// What the services answer while nobody provides them.
struct Fallback {
  int image_template = 0;
};

Fallback g_fallback;

FrameServices defaults() {
  FrameServices s;
  s.has_active_view = [] { return get_active_view() != nullptr; };
  s.command_core_present = [](int) { return 1; };
  s.command_needs_target = [](int) { return 0; };
  s.select_command_target = [](int) { return 1; };
  s.set_command_selection_level = [](int) { return 1; };
  s.get_view_state = [] { return ::get_view_state(); };
  s.set_view_state = [](int state) { return ::set_view_state(state); };
  s.view_mouse_mode = [] { return view_mode; };
  s.macro_playing = [] { return static_cast<int>(macro_playing); };
  s.quad_view = [] { return view_panes().four_view; };
  s.set_quad_view = ::set_quad_view;
  s.unify_quad_view = ::unify_quad_view;
  s.redraw_all_views = [](const char* reason) { ::redraw_all_views(reason); };
  s.image_template_in_use = [] { return g_fallback.image_template; };
  s.set_image_template_in_use = [](int on) { g_fallback.image_template = on ? 1 : 0; };
  s.image_template_dialog = [] {};
  s.set_stop_rendering = [](int on) {
    if (CShellView* view = get_active_view()) view->m_stopRequest = on ? 1 : 0;
  };
  s.stop_rendering = [] {
    CShellView* view = get_active_view();
    return view ? view->m_stopRequest : 0;
  };
  s.remote_request = [](const std::string&, std::string& reply) {
    reply.clear();
    return 0;
  };
  s.can_close_frame = [] { return frame_can_close_while_busy(); };
  s.destroy_shortcut_accelerators = [] { DestroyShortcutAccelerators(); };
  s.destroy_edition_popups = [] {};
  return s;
}

FrameServices& services_instance() {
  static FrameServices s = defaults();
  return s;
}

}  // namespace

FrameServices& frame_services() { return services_instance(); }

void frame_services_reset() {
  g_fallback = Fallback{};
  services_instance() = defaults();
}

int state_for_command(int command, int state) {
  if (command == frame_ids::ID_BOOLEAN || command == frame_ids::ID_ADD_PIN)
    return frame_ids::IDS_STATE_SELECT;
  if (state != frame_ids::IDS_STATE_XFORM && state != frame_ids::IDS_STATE_ANNOTATE &&
      state != frame_ids::IDS_STATE_CURVEEDIT)
    return kKeepState;
  if (command >= frame_ids::ID_FILE_MRU_FILE1 && command <= frame_ids::ID_FILE_MRU_FILE16)
    return -1;
  if (listed(kListA, command)) return state == frame_ids::IDS_STATE_CURVEEDIT ? kKeepState : -1;
  if (listed(kListB, command)) return -1;
  return kKeepState;
}

void UpdateStateForCommand(int command) {
  FrameServices& s = frame_services();
  const int next = state_for_command(command, s.get_view_state());
  if (next != kKeepState) s.set_view_state(next);
}

bool frame_command_entry(int command, bool ask_target) {
  FrameServices& s = frame_services();
  if (!s.command_core_present(command)) return false;
  if (s.has_active_view()) {
    if (ask_target && s.command_needs_target(command) && !s.select_command_target(command)) return false;
    s.set_command_selection_level(command);
  }
  UpdateStateForCommand(command);
  return true;
}

int frame_remote_request(const std::string& request, std::string& reply) {
  reply.clear();
  if (!g_switches.quiet_mode_flag) return 0;
  return frame_services().remote_request(request, reply);
}

int frame_can_close_while_busy() {
  if (GetOperationStatus() == 0) return 1;
  MsgBoxOk(GetOperationError().c_str());
  return 0;
}

void frame_toggle_quad_view() {
  FrameServices& s = frame_services();
  s.set_quad_view(s.quad_view() ? 0 : 1);
  s.redraw_all_views("CMainFrame::OnViewProjections");
}

void frame_unify_quad_view() {
  FrameServices& s = frame_services();
  s.unify_quad_view();
  s.redraw_all_views("CMainFrame::OnFourviewsUnify");
}

void frame_toggle_image_template_use() {
  FrameServices& s = frame_services();
  s.set_image_template_in_use(s.image_template_in_use() ? 0 : 1);
  s.redraw_all_views("CMainFrame::OnUseImgtmpl");
}

CommandUiState quad_view_ui() {
  FrameServices& s = frame_services();
  if (s.macro_playing()) return {false, false};
  return {true, s.quad_view() != 0};
}

CommandUiState unify_quad_view_ui() {
  FrameServices& s = frame_services();
  return {!s.macro_playing() && s.quad_view() != 0, false};
}

CommandUiState image_template_ui(int edition) {
  FrameServices& s = frame_services();
  if (s.macro_playing()) return {false, false};
  return {edition == 3 || edition == 4, s.image_template_in_use() != 0};
}
