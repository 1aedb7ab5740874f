#include "app/input_lock.h"

#include <wx/aui/auibar.h>
#include <wx/toplevel.h>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "core/operation_status.h"
#include "view/interaction_state.h"
#include "view/shell_view.h"

namespace {

wxWindow* g_operation_mode_bar = nullptr;

// The main frame while it is alive.
CMainFrame* live_frame() {
  CMainFrame* frame = g_main_frame;
  if (!frame || !wxTopLevelWindows.Find(frame) || frame->IsBeingDeleted()) return nullptr;
  return frame;
}

int enable_window(wxWindow* w, int enable) {
  if (!w) return 0;
  w->Enable(enable != 0);
  return 1;
}

}  // namespace

int ResetOperationStatus(int enable) {
  if (enable)
    SetOperationStatus(0, nullptr);
  else
    SetOperationStatus(kOperationBusy, nullptr);
  return 1;
}

int EnableMainFrameBars(int enable) {
  CMainFrame* frame = live_frame();
  if (!frame || !frame->toolbars_flag()) return 0;
  for (wxWindow* child : frame->GetChildren())
    if (dynamic_cast<wxAuiToolBar*>(child)) enable_window(child, enable);
  enable_window(frame->FindWindow(IDD_FIXHELP_BAR), enable);
  enable_window(frame->FindWindow(IDD_TOOLSWINDOW_BAR), enable);
  return 1;
}

int EnableModelTreeBar(int enable) {
  CMainFrame* frame = live_frame();
  return frame ? enable_window(frame->FindWindow(IDD_MODELTREE_BAR), enable) : 0;
}

int EnableOperationModeBar(int enable) { return enable_window(g_operation_mode_bar, enable); }

int EnableMainView(int enable) {
  CShellView* view = get_active_view();
  return view ? enable_window(view->window(), enable) : 0;
}

int EnableUserInput(int enable) {
  ResetOperationStatus(enable);
  EnableMainFrameBars(enable);
  EnableModelTreeBar(enable);
  EnableOperationModeBar(enable);
  return 1;
}

int EnableUserInputAndView(int enable) {
  EnableUserInput(enable);
  EnableMainView(enable);
  return 1;
}

void set_operation_mode_bar(wxWindow* bar) { g_operation_mode_bar = bar; }

void install_input_lock_hooks() {
  InteractionStateHooks& h = interaction_state_hooks();
  h.enable_user_input = [](int enable) { EnableUserInput(enable); };
  h.set_unfinished_text = SetOperationError;
  h.enable_mode_and_tree_bars = [] {
    EnableOperationModeBar(1);
    EnableModelTreeBar(1);
  };
}
