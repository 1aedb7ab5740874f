// Message output, error reports and fatal stops of the geometry core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Shows catalogue message msg (current language, English when that text is
// empty) with a warning beep in an OK box, its first letter upper-cased.
int show_message(int32_t msg);
// show_message with a detail such as the system's error text: the message's
// text, then ": " and the detail ("The file could not be written: Permission
// denied."). Without a detail it is show_message.
int show_message_with_text(int32_t msg, const char* text);
// A box naming a file: message msg's text without its final stop, the path
// in quotes, then ": " and the reason when there is one, and a stop ("Cannot
// read the file '/tmp/a.stl': empty file."). The box shows the whole path;
// message_text() keeps at most kMessageTextMax bytes of it.
int show_file_message(int32_t msg, const std::string& path, const std::string& reason);
// Fetches message 2089 into the error text; the code goes to error_number_hook.
// The report (2089's text, the code and the code's own catalogue text) goes to
// the shell's message_output as an error; answers 0.
int report_error_code(int32_t code);
// The text goes to the shell's message_output as an error; answers 0.
int report_error_text(const char* text);
// Continue-or-exit query; answers 1 when the user continues, else frees the
// model buffers and ends the process with a non-zero exit code.
int fatal_internal_error(int32_t code);
int fatal_memory_fault(int32_t number);
int fatal_error_text(const char* text);
// Copies the run time's text for errno into the message text; 0 when there
// is none (errno 0 or an unknown number).
int copy_system_error_text();
// Shows the text in an OK box; 1 when confirmed.
int show_text_box(const char* text);

// Exit code of a fatal stop.
constexpr int kFatalExitCode = 1;
// Texts are held at most this long (bytes, without the terminator).
constexpr std::size_t kMessageTextMax = 203;
constexpr std::size_t kErrorTextMax = 199;

// Text of the latest show_message (and of copy_system_error_text and the
// fatal memory fault).
const std::string& message_text();
// Text fetched by the error reports (message 2089 or 2091).
const std::string& error_text();
// Test support: empties both texts.
void msgout_reset();

// Report-start flag of the error reports (1 after the core's defaults).
extern int error_report_start_flag;

// Message hooks; those with a result answer 1. Their output goes through the
// shell services: set_status_message to the status line (SetStatusText), the
// notes a to d (catalogue texts) and f (a value) to message_output as notes;
// e ends a note sequence and shows nothing. A composed message starts with
// message_begin_hook (the text of msg) or an error report (message_hook_g,
// then the error text), takes text and number pieces separated by blanks, and
// message_end_hook hands it to message_output.
void set_status_message(int32_t msg);
void message_hook_a(int32_t msg);
void message_hook_b(int32_t msg);
void message_hook_c(int32_t msg);
void message_hook_d(int32_t msg);
void message_hook_e();
void message_hook_f(int32_t value);
void message_hook_g();
int message_begin_hook(int32_t msg);
int message_text_hook(const char* text);
void message_number_hook(int32_t number);
void message_end_hook(int32_t number = 0);
int error_number_hook(int32_t number);
int error_text_hook(const char* text);
// Status hooks where a front end could show a text or look at an
// intermediate result. They do nothing, and no caller relies on a result.
void empty_hook(int32_t msg);
// Calls the view's no-op callback (core hook noop_callback).
void empty_hook_forwarding(int32_t msg);
// Texture mapping onto a free-form surface: the (Bezier) surface, the work
// record and the surface's curve form, before the mapping goes on.
void texture_surface_hook(const int32_t* surface, const int32_t* work, int form);
// Start hooks of the core's defaults: empty_hook(1048), then
// empty_hook_forwarding(1163).
void core_start_hooks();

// Status texts: each passes its text unchanged to SetStatusText.
int status_text_a(const char* text);
int status_text_b(const char* text);
int status_text_c(const char* text);
int status_text_d(const char* text);
int status_text_e(const char* text);
// Shows message 324.
int show_message_324();

// String functions of the file-name handling.
// str_copy and str_append write without bounds: use them only where the
// target is known to hold the result. Both do nothing for a null source.
void str_copy(char* target, const char* source);
void str_append(char* target, const char* source);
// Cuts the name at its last "." (the dot removed); the cut position, or null
// for a null name or one without a dot.
char* strip_extension(char* name);
// Cuts the name right after its last "." that is not the first character (the
// dot stays); a name without such a dot is left whole. Answers the position
// where the backward search stopped (the dot, else the name's start).
char* cut_after_last_dot(char* name, const char* unused = nullptr);
// Cuts the name at its first "." (the dot removed).
void cut_at_first_dot(char* name);
int str_equal(const char* a, const char* b);
// 1 when the first n characters are equal (n = 0 gives 1).
int str_equal_n(const char* a, const char* b, std::size_t n);
// The position after the first blank and the blanks that follow it (the end
// of the text when it has none); null for null.
const char* skip_to_next_word(const char* text);
char* skip_to_next_word(char* text);
// The same with "_" in place of the blank.
const char* skip_past_underscores(const char* text);
char* skip_past_underscores(char* text);
