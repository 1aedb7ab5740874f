// The send-to commands that hand one model group to a printer maker's
// printing program, and Update in Orvaset, which writes the model back to the
// printing program that started this program and closes it.
#pragma once

#include <filesystem>
#include <string>

class wxEvtHandler;
struct CallerValues;

// The send-to commands, one per printing program. Each takes the first
// selected tree item's entity (nothing happens without one) and hands it
// off with its program, option and file kind; the model stays untouched.
void OnPlatformObjetstudio();
void OnPlatformOrvaset();
void OnPlatformCatalyst();
void OnPlatformInsight();
void OnPlatformContex();
// Update rule of the send-to command: disabled while several tree items are
// selected or a macro is recorded; else enabled when there is a current model
// node and the command's program is a usable executable.
bool UpdatePlatformCommand(int command_id);
// The program path of a send-to command (empty for other ids).
std::string platform_program_path(int command_id);

// What the return needs beside the model; null entries do nothing (the
// failure box: the toolkit's message box).
struct PrinterReturnServices {
  void (*show_failure)(const std::string& text) = nullptr;
  // Closes the program through its normal close path.
  void (*close_main_window)() = nullptr;
};
PrinterReturnServices& printer_return_services();
void printer_return_services_reset();

// Update in Orvaset with the caller values of the command line. 1 when the
// model was written and the caller told (the program then closes); 0 after
// the failure was shown, or when the user declined the split-shell question.
int ReturnToPrintingProgram(const CallerValues& caller);
void OnOrvasetExport();
// Disabled while several tree items are selected, a macro is recorded, an
// operation runs or no model node is current; else enabled when -zp was
// given (non-zero).
bool UpdateOrvasetExport(const CallerValues& caller);

// Binds the six commands and their update handlers on the handler. Once, at
// start-up.
void install_printer_commands(wxEvtHandler* handler);
