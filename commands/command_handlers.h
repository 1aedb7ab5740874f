// The document operation commands on the toolkit: the menu and update
// handlers of Verify, Repair Shells, Fill Gap, Extrude Gap and the settings
// sheets, the target pick's nested message loop, and the services the
// program installs at start-up.
#pragma once

class wxEvtHandler;

// Binds the handlers on the handler (the application object: command events
// reach it after the frame and the document) and notes them for the menus;
// installs the pick loop (with the view's point picks), the tool runner's
// silence hook and the default model-list rebuild. Once, at start-up.
void install_operation_commands(wxEvtHandler* handler);

// The tool runner's reports are silent while a macro plays without "Ask
// parameters".
int tool_reports_silenced();

// Whether the command's core is installed; until it is, the command's menu
// item and buttons are disabled.
bool command_core_present(int command);
