// Print Preparation > Hollow...: the model becomes a shell of the Hollow
// page's wall thickness through the hollowing module (model/ops/hollowing.h),
// whose inner surface is added to the model as a face named "Hollowed".
// Enabled only while the module is loaded; the module is loaded when the
// program starts and freed when it exits.
#pragma once

// The command (also the tools window's hollow button).
void DoShell();
void OnShell();
// The common rule and a loaded module.
bool shell_command_enabled();
// Loads the module of the program folder (40601 or 40602 when it cannot)
// and frees it at exit.
void install_hollow_command();
