// Menu commands sent to a handler as the frame sends them: the update rule
// asked, the command run.
#pragma once

#include <wx/event.h>

#include "app/menus.h"

// Whether the command's update rule leaves its menu item enabled.
inline bool menu_command_enabled(wxEvtHandler& handler, int command) {
  wxUpdateUIEvent e(menu_item_id(command));
  handler.ProcessEvent(e);
  return !e.GetSetEnabled() || e.GetEnabled();
}

// Runs the command's menu item; whether a handler took it.
inline bool run_menu_command(wxEvtHandler& handler, int command) {
  wxCommandEvent e(wxEVT_MENU, menu_item_id(command));
  return handler.ProcessEvent(e);
}
