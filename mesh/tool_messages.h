// Messages, progress and Stop of the linked-in mesh tools, their file
// opening with a default extension, and the number parsers the tools and the
// dialogs share.
//
// Messages go to the error stream as "<tool>(info): <text>" (level below
// 10), "<tool>(WARNING): <text>" (level 10) or "<tool>: <text>" (11 and
// above), and only when the verbosity is not 0 and the level is at least the
// verbosity. Progress and the Stop poll are tool_progress and tool_abort_poll
// of mesh_context.h; tool_abort_hook starts a run.
#pragma once

#include <cstdio>
#include <string>

// Verbosity (3 at start) and program name ("meshmend") of the repair tool.
struct ToolMessageState {
  int verbosity = 3;
  std::string program = "meshmend";
  int alarm = 0;  // value of RV_ALARM at the last run start
};
ToolMessageState& tool_message_state();
void tool_message_state_reset();

// Formats the tool's one line for (name, level, text); empty when nothing is
// printed at that verbosity.
std::string tool_message_line(const std::string& name, int verbosity, int level,
                              const std::string& text);
// printf of one number into a text for a message (up to 255 characters).
std::string tool_format(const char* fmt, double value);
std::string tool_format(const char* fmt, int value);

struct MeshContext;
// The refusal of a point merge distance (-m) past a float's range, as the
// repair and separation tools word it; empty when it is within.
std::string merge_distance_bound_text(double merge_tolerance);
// The spatial tree's limits as the tools take them (-l, -n): a depth of at
// most 32, values not above 0 left out.
void tool_tree_limits(MeshContext* ctx, bool has_level, int level, bool has_leaf, int leaf);
// Prints a message of the repair tool.
void meshmend_message(int level, const std::string& text);
// "failed to <action>." at error level; answers 0.
int meshmend_fail(const std::string& action);
// Messages of the option handling; each prints and answers 0 (the warning
// answers nothing).
int meshmend_arg_error(const std::string& argument, char letter);
int meshmend_tolerance_not_positive(char letter);
int meshmend_cosine_out_of_range(char letter);
int meshmend_fill_angle_out_of_range(char letter);
int meshmend_correction_out_of_range(char letter);
int meshmend_fill_type_out_of_range(char letter);
void meshmend_tolerance_too_low(double value, const std::string& unit, char letter);
int meshmend_no_memory();
int meshmend_no_access(const std::string& mode, const std::string& name, int error_number);

// Start of every tool run: with RV_ALARM in the environment its value is
// kept and no tool name is recorded (a later Stop prints nothing);
// otherwise the name is recorded for the abort message.
void tool_abort_hook(const char* name);

// Whether the last path component (after the last "/") ends in extension
// (which starts with "."); a path of only "." has none; a null extension
// counts as present.
bool path_has_extension(const std::string& path, const char* extension);
// path with the extension appended unless it already ends in it.
std::string path_add_extension(const std::string& path, const char* extension);

// Prints one message line of a tool at a level.
using ToolPrinter = void (*)(int level, const std::string& text);
// Opens a file for the tools: for writing (mode not starting with "r") the
// extension is added when missing; for reading the name is tried as given,
// then, when it does not exist, with the extension; only a regular file is
// read (a FIFO or a device is refused at once, a FIFO never waited on). 1
// with *file open and *path_used set; 0 after printing "unable to access
// (mode:...) ... (reason)" through the printer.
int open_with_extension(const std::string& name, std::FILE** file, const char* mode,
                        const char* extension, std::string* path_used,
                        ToolPrinter printer = meshmend_message);

// Number parsers (C locale). parse_int: blanks and a sign may lead; the value
// is stored even when the call fails; success when the text ends after the
// number or a blank follows it (an empty text gives 0 and succeeds).
// parse_double: success when a number was read, whatever follows.
// parse_float: parse_double into a float, the output untouched on failure.
int parse_int(const char* text, int* out);
int parse_double(const char* text, double* out);
int parse_float(const char* text, float* out);
// Option values read whole (C locale): blanks may lead, a '+' or '-' sign
// may stand before the digits, nothing may follow; false (out untouched)
// otherwise. The real must be finite.
bool parse_whole_real(const char* text, double* out);
bool parse_whole_int(const char* text, int* out);
