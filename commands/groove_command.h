// Tools > Groove Measure... (shown with -sm): on a B-spline curve the
// groove dialog and the cross sections along it, made current; on sections
// (just made, or a chosen object) the question whether to measure them, then
// the report with the groove settings (one undo step in all). The dialog
// lives above the commands: until it is installed the command stays disabled.
#pragma once

#include <string>

class wxEvtHandler;
struct GrooveParams;

struct GrooveDialogHooks {
  // The dialog on the parameters (the groove settings and the profile length
  // filled in); fills the values and the report's path; 1 for OK.
  int (*run_dialog)(GrooveParams* p, std::string* path) = nullptr;
};
GrooveDialogHooks& groove_dialog_hooks();
void groove_dialog_hooks_reset();

bool groove_measure_enabled();
// The command on the current entity; 1 when sections were made or a report
// written.
int OnGrooveMeasure();

void install_groove_command(wxEvtHandler* handler);
