// What the main frame does with a command before the toolkit routes it: the
// target pick and selection level the document asks for, and the reset of
// the view's interaction state. Also the frame's own view commands (quad
// view, image template) and the remote-control entry.
//
// The document, view and macro services these need belong to other parts
// of the program; the frame reaches them through FrameServices, whose
// defaults use what exists (the view's interaction state stack and mouse
// mode, the macro playback flag) and otherwise answer as a program without
// those parts would (no target pick, nothing listening for remote requests).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/command_ids.h"

// Command and state ids the frame's routing and commands name: the command
// table's where it has the symbol, else the frame's own until it does.
namespace frame_ids {
// clang-format off
// Interaction states (their string ids name them).
constexpr int IDS_STATE_SELECT = 40216;
constexpr int IDS_STATE_VIEWING = 40217;
constexpr int IDS_STATE_PICK = 40218;
constexpr int IDS_STATE_XFORM = 40219;
constexpr int IDS_STATE_ANNOTATE = 40220;
constexpr int IDS_STATE_CURVEEDIT = 40222;
constexpr int IDS_STATE_TRIANGLEEDIT = 40226;

constexpr int ID_FILE_PRINT_SETUP = ::ID_FILE_PRINT_SETUP;
constexpr int ID_FILE_PRINT = ::ID_FILE_PRINT;
constexpr int ID_FILE_PRINT_PREVIEW = ::ID_FILE_PRINT_PREVIEW;
constexpr int ID_FILE_SEND_MAIL = ::ID_FILE_SEND_MAIL;
constexpr int ID_FILE_MRU_FILE1 = ::ID_FILE_MRU_FILE1;
constexpr int ID_FILE_MRU_FILE16 = 57631;
constexpr int ID_VIEW_TOOLBAR = ::ID_VIEW_TOOLBAR;

constexpr int ID_EDIT_ADD = ::ID_EDIT_ADD;
constexpr int ID_EDIT_RENAME = ::ID_EDIT_RENAME;
constexpr int ID_SHELL = ::ID_SHELL;
constexpr int ID_POPUP_COPYIMAGE = ::ID_POPUP_COPYIMAGE;
constexpr int ID_PARTING = ::ID_PARTING;
constexpr int ID_SEPARATE = 20132;
constexpr int ID_REDUCE = 20134;
constexpr int ID_BOOLEAN = ::ID_BOOLEAN;
constexpr int ID_CURVE_CUTTER = ::ID_CURVE_CUTTER;
constexpr int ID_SLICE = ::ID_SLICE;
constexpr int ID_OFFSET = ::ID_OFFSET;
constexpr int ID_REFINE = ::ID_REFINE;
constexpr int ID_EASY_REPAIR = 20283;
constexpr int ID_MOLD_DRAFT = 20336;
constexpr int ID_FILL_GAP = ::ID_FILL_GAP;
constexpr int ID_DROP_GAP = ::ID_DROP_GAP;
constexpr int ID_EXTRUDE_POLYGON = 20356;
constexpr int ID_CURVE_SPLITINTWO = ::ID_CURVE_SPLITINTWO;
constexpr int ID_CURVE_JOINTWO = ::ID_CURVE_JOINTWO;
constexpr int ID_CURVE_JOINALL = ::ID_CURVE_JOINALL;
constexpr int ID_CURVE_REVOLVE = ::ID_CURVE_REVOLVE;
constexpr int ID_SURFACE_ORIENT = ::ID_SURFACE_ORIENT;
constexpr int ID_SURFACE_ORIENTALL = ::ID_SURFACE_ORIENTALL;
constexpr int ID_SURFACE_SOLIDSPLIT = 20368;
constexpr int ID_SURFACE_INVERTCUT = ::ID_SURFACE_INVERTCUT;
constexpr int ID_CURVE_OPENCLOSE = ::ID_CURVE_OPENCLOSE;
constexpr int ID_CURVE_CURVESET = ::ID_CURVE_CURVESET;
constexpr int ID_CURVE_CHANGEDIRECTION = ::ID_CURVE_CHANGEDIRECTION;
constexpr int ID_SURFACE_BEND = ::ID_SURFACE_BEND;
constexpr int ID_SURFACE_TWIST = ::ID_SURFACE_TWIST;
constexpr int ID_SURFACE_TAPER = ::ID_SURFACE_TAPER;
constexpr int ID_PICK_CURVES = ::ID_PICK_CURVES;
constexpr int ID_CURVE_OFFSET = ::ID_CURVE_OFFSET;
constexpr int ID_SURFACE_STL = ::ID_SURFACE_STL;
constexpr int ID_EDIT_POLYGON_CVL = ::ID_EDIT_POLYGON_CVL;
constexpr int ID_PICK_CURVES_CVL = ::ID_PICK_CURVES_CVL;
constexpr int ID_CREATE_PRIMITIVE_CVL = 20651;
constexpr int ID_SURFACE_EXTRUDE_CVL = ::ID_SURFACE_EXTRUDE_CVL;
constexpr int ID_SURFACE_ROTATE_CVL = ::ID_SURFACE_ROTATE_CVL;
constexpr int ID_SURFACE_SKIN_CVL = ::ID_SURFACE_SKIN_CVL;
constexpr int ID_SURFACE_PIPE_CVL = 20658;
constexpr int ID_REDUCE_TRIANGLES = ::ID_REDUCE_TRIANGLES;
constexpr int ID_ADD_PIN = 20806;

// The frame's own commands.
constexpr int ID_VIEW_DOCKSETTINGS = 20901;
constexpr int CG_ID_VIEW_MYDIALOGBAR = ::CG_ID_VIEW_MYDIALOGBAR;
constexpr int ID_VIEW_TOOLSWINDOW = ::ID_VIEW_TOOLSWINDOW;
constexpr int CG_ID_VIEW_VIEWBAR = ::CG_ID_VIEW_VIEWBAR;
constexpr int CG_ID_VIEW_DIR_TOOLBAR = ::CG_ID_VIEW_DIR_TOOLBAR;
constexpr int CG_ID_CLIPPINGTOOLBAR = ::CG_ID_CLIPPINGTOOLBAR;
constexpr int CG_ID_PRINT3DCOL_TOOLBAR = ::CG_ID_PRINT3DCOL_TOOLBAR;
constexpr int CG_ID_VIEW_TOOLSTOOLBAR = ::CG_ID_VIEW_TOOLSTOOLBAR;
constexpr int CG_ID_VIEW_TOOLSCVLTOOLBAR = ::CG_ID_VIEW_TOOLSCVLTOOLBAR;
constexpr int CG_ID_VIEW_TOOLSMVPTOOLBAR = ::CG_ID_VIEW_TOOLSMVPTOOLBAR;
constexpr int CG_ID_VIEW_ORVASET_TOOLBAR = ::CG_ID_VIEW_ORVASET_TOOLBAR;
constexpr int CG_ID_DIALOGTOOLBAR = ::CG_ID_DIALOGTOOLBAR;
constexpr int CG_ID_SHOW_TOOLBAR = ::CG_ID_SHOW_TOOLBAR;
constexpr int CG_ID_SHOW_CVL_TOOLBAR = ::CG_ID_SHOW_CVL_TOOLBAR;
constexpr int ID_VIEW_TOOLBARS_TRANSFORMTOOLBAR = ::ID_VIEW_TOOLBARS_TRANSFORMTOOLBAR;
constexpr int ID_VIEW_TOOLBARS_DIMENSIONSTOOLBAR = ::ID_VIEW_TOOLBARS_DIMENSIONSTOOLBAR;
constexpr int CG_ID_CURVESTOOLBAR = ::CG_ID_CURVESTOOLBAR;
constexpr int CG_ID_SURFACESTOOLBAR = ::CG_ID_SURFACESTOOLBAR;
constexpr int CG_ID_COMBINETOOLBAR = ::CG_ID_COMBINETOOLBAR;
constexpr int CG_ID_RENDERTOOLBAR = ::CG_ID_RENDERTOOLBAR;
constexpr int CG_ID_VIEW_VIEW_TABTOOLBAR = 20921;
constexpr int ID_VIEW_PROJECTIONS = ::ID_VIEW_PROJECTIONS;
constexpr int ID_FOURVIEWS_UNIFY = ::ID_FOURVIEWS_UNIFY;
constexpr int ID_VIEW_USEIMGTMPL = 20508;
// clang-format on
}  // namespace frame_ids

// The services of the document, the view, the macros and the remote control
// that the frame calls. Every member has a default; tests and the parts that
// provide a service replace single members.
struct FrameServices {
  // Whether a 3D view is active (the target pick and the selection level
  // need its document).
  std::function<bool()> has_active_view;
  // 0 while the command's core is missing (its items are disabled): a
  // shortcut of it is dropped as well.
  std::function<int(int command)> command_core_present;
  // Document: 1 when the command works on an object the user must pick
  // first; the pick itself (0 when cancelled); the selection level.
  std::function<int(int command)> command_needs_target;
  std::function<int(int command)> select_command_target;
  std::function<int(int command)> set_command_selection_level;
  // View: the current interaction state, and the stack replaced by one
  // state (-1 gives Select).
  std::function<int()> get_view_state;
  std::function<int(int state)> set_view_state;
  // The view's mouse mode: bit 1 rotate, 2 zoom, 4 pan, 0x10 rubber band.
  std::function<int()> view_mouse_mode;
  // Nonzero while a macro plays back.
  std::function<int()> macro_playing;
  // Quad view: the flag, switching it (the previous flag), unifying the
  // panes, and the redraw of all views with its reason text.
  std::function<int()> quad_view;
  std::function<int(int on)> set_quad_view;
  std::function<int()> unify_quad_view;
  std::function<void(const char* reason)> redraw_all_views;
  // Image template: in use, switching its use, and its dialog.
  std::function<int()> image_template_in_use;
  std::function<void(int on)> set_image_template_in_use;
  std::function<void()> image_template_dialog;
  // The view's stop-rendering request, set before the frame goes; the model
  // tree's display-list rebuild clears it when it stops.
  std::function<void(int on)> set_stop_rendering;
  std::function<int()> stop_rendering;
  // Answers a remote-control request; nonzero when it was one and was
  // handled, with the reply. Only asked in quiet mode.
  std::function<int(const std::string& request, std::string& reply)> remote_request;
  // Whether the frame may close: the document's check. The default refuses
  // while an operation runs, showing the unfinished-operation text.
  std::function<int()> can_close_frame;
  // Teardown services: the shortcut accelerator table, and the edition
  // menus' popups.
  std::function<void()> destroy_shortcut_accelerators;
  std::function<void()> destroy_edition_popups;
};

// The frame's services; replace members to provide them.
FrameServices& frame_services();
// Every member back to its default.
void frame_services_reset();

// What a command does to the interaction state.
constexpr int kKeepState = 0;
// kKeepState, -1 (back to Select) or the state to set, for a command given
// while the view is in `state`.
int state_for_command(int command, int state);
// Applies state_for_command through the view's services.
void UpdateStateForCommand(int command);

// Runs before the toolkit routes a command: a command whose core is missing
// is dropped (false); then the target pick unless ask_target is false (a
// cancelled pick drops the command), the selection level and the
// interaction state. Without an active view only the state is updated.
bool frame_command_entry(int command, bool ask_target = true);
// The mark in a command event's extra long of a command that runs on what
// is selected, without the target pick (the Tools Window's Print
// Preparation buttons).
constexpr long kCommandWithoutTargetPick = 0x54474e4f;

// A remote-control request reaching the frame: in quiet mode it goes to the
// remote control; outside quiet mode it is never handled (0).
int frame_remote_request(const std::string& request, std::string& reply);

// The default check before the frame closes: 0 while an operation runs
// (the unfinished-operation text is shown), else 1.
int frame_can_close_while_busy();

// The frame's view commands and their update states.
void frame_toggle_quad_view();
void frame_unify_quad_view();
void frame_toggle_image_template_use();
struct CommandUiState {
  bool enabled = true;
  bool checked = false;
};
CommandUiState quad_view_ui();
CommandUiState unify_quad_view_ui();
// Editions 3 and 4 only; checked while the template is in use.
CommandUiState image_template_ui(int edition);
