#include "core/msgout.h"

#include "core/core_hooks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/msgcat.h"
#include "core/shell.h"
#include "platform/process.h"

int error_report_start_flag = 1;

namespace {

constexpr int32_t kEnglish = 2;

struct MsgOutState {
  std::string message;  // at most kMessageTextMax bytes
  std::string error;    // at most kErrorTextMax bytes
  // The message or error report being composed by the hooks; handed to the
  // shell's message_output by message_end_hook.
  std::string composed;
  MessageKind kind = MessageKind::kMessage;
  bool composing = false;
};

MsgOutState g;

void append_bounded(std::string& buffer, const char* text, std::size_t max) {
  if (!text || buffer.size() >= max) return;
  buffer.append(text, strnlen(text, max - buffer.size()));
}

// Message n in the current language, else English; null when neither exists.
const char* fetch(int32_t n) {
  const char* t = get_msg(n, msg_current_language);
  if (!t) t = get_msg(n, kEnglish);
  if (!t) std::fprintf(stderr, "Cannot get msg string %d.\n", static_cast<int>(n));
  return t;
}

void fetch_error_text(int32_t n) {
  g.error.clear();
  append_bounded(g.error, fetch(n), kErrorTextMax);
}

void begin_composed(MessageKind kind, const std::string& text) {
  g.kind = kind;
  g.composed = text;
  g.composing = true;
}

// Appends a piece to the composed text, a blank between pieces.
void append_piece(const std::string& piece) {
  if (!g.composing) begin_composed(MessageKind::kMessage, {});
  if (piece.empty()) return;
  if (!g.composed.empty() && g.composed.back() != ' ' && g.composed.back() != '\n')
    g.composed += ' ';
  g.composed += piece;
}

// The error text buffer opens the report; without a catalogue it says "Error".
void begin_error_report() { begin_composed(MessageKind::kError, g.error.empty() ? "Error" : g.error); }

// Shows a catalogue note through the shell.
void output_note(const std::string& text) {
  if (!text.empty()) message_output(MessageKind::kNote, text.c_str());
}

int continue_or_exit() {
  int answer = 0;  // the second choice is preselected
  que_prepare_messagef(1663, 2, &answer);
  que_wait_answer("", "");
  if (answer == 1) return 1;
  free_model_arenas();
  process_exit(kFatalExitCode);
}

template <typename Char>
Char* skip_past(Char* text, char c) {
  if (!text) return nullptr;
  Char* p = std::strchr(text, c);
  if (!p) return text + std::strlen(text);
  while (*p == c) ++p;
  return p;
}

// Message msg in the current language (English when that text is empty),
// its first letter upper-cased.
std::string shown_text(int32_t msg) {
  const char* t = get_msg(msg, msg_current_language);
  if (t && !*t && msg_current_language != kEnglish) {
    const char* english = get_msg(msg, kEnglish);
    if (english) t = english;
  }
  std::string text;
  append_bounded(text, t, kMessageTextMax);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

int show_message(int32_t msg) {
  g.message = shown_text(msg);
  MsgBoxWarn(g.message.c_str());
  return 0;
}

int show_message_with_text(int32_t msg, const char* text) {
  if (!text || !*text) return show_message(msg);
  std::string head = shown_text(msg);
  const bool stop = !head.empty() && head.back() == '.';
  if (stop) head.pop_back();
  if (!head.empty()) head += ": ";
  head += text;
  if (stop) head += '.';
  g.message.clear();
  append_bounded(g.message, head.c_str(), kMessageTextMax);
  MsgBoxWarn(g.message.c_str());
  return 0;
}

int show_file_message(int32_t msg, const std::string& path, const std::string& reason) {
  std::string text = shown_text(msg);
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (!text.empty()) text += ' ';
  text += "'" + path + "'";
  if (!reason.empty()) text += ": " + reason;
  text += '.';
  g.message.clear();
  append_bounded(g.message, text.c_str(), kMessageTextMax);
  MsgBoxWarn(text.c_str());
  return 0;
}

int report_error_code(int32_t code) {
  message_hook_g();
  fetch_error_text(2089);
  begin_error_report();
  error_number_hook(code);
  message_end_hook(1004);
  return 0;
}

int report_error_text(const char* text) {
  message_hook_g();
  begin_composed(MessageKind::kError, {});
  error_text_hook(text);
  message_end_hook(1004);
  return 0;
}

int fatal_internal_error(int32_t code) {
  message_hook_g();
  fetch_error_text(2091);
  begin_error_report();
  error_number_hook(code);
  message_end_hook(1004);
  return continue_or_exit();
}

int fatal_memory_fault(int32_t number) {
  append_bounded(g.message, fetch(2091), kMessageTextMax);
  // The number is no catalogue message: the report is the text of 2091 and it.
  begin_composed(MessageKind::kError, g.message.empty() ? "Error" : g.message);
  message_number_hook(number);
  message_end_hook(1004);
  return continue_or_exit();
}

int fatal_error_text(const char* text) {
  begin_composed(MessageKind::kError, {});
  error_text_hook(text);
  message_end_hook(1004);
  return continue_or_exit();
}

int copy_system_error_text() {
  const int e = errno;
  if (e == 0) return 0;
  const char* text = strerrordesc_np(e);
  if (!text) return 0;
  g.message.clear();
  append_bounded(g.message, text, kMessageTextMax);
  return 1;
}

int show_text_box(const char* text) { return MsgBoxOk(text); }

const std::string& message_text() { return g.message; }
const std::string& error_text() { return g.error; }
void msgout_reset() { g = MsgOutState{}; }

void set_status_message(int32_t msg) { SetStatusText(get_msg_current(msg)); }
void message_hook_a(int32_t msg) { output_note(get_msg_current(msg)); }
void message_hook_b(int32_t msg) { output_note(get_msg_current(msg)); }
void message_hook_c(int32_t msg) { output_note(get_msg_current(msg)); }
void message_hook_d(int32_t msg) { output_note(get_msg_current(msg)); }
void message_hook_e() {}
void message_hook_f(int32_t value) { output_note(std::to_string(value)); }
// An error report starts afresh: a composed message left open is dropped.
void message_hook_g() { g.composing = false; }
int message_begin_hook(int32_t msg) {
  begin_composed(MessageKind::kMessage, get_msg_current(msg));
  return 1;
}
int message_text_hook(const char* text) {
  append_piece(text ? text : "");
  return 1;
}
void message_number_hook(int32_t number) { append_piece(std::to_string(number)); }
void message_end_hook(int32_t) {
  if (!g.composing) return;
  g.composing = false;
  std::string text;
  text.swap(g.composed);
  if (!text.empty()) message_output(g.kind, text.c_str());
}
int error_number_hook(int32_t number) {
  if (!g.composing) begin_error_report();
  append_piece(std::to_string(number));
  // Error codes share their numbers with the catalogue: add the code's text.
  const char* own = get_msg_current(number);
  if (*own) {
    g.composed += ':';
    append_piece(own);
  }
  return 1;
}
int error_text_hook(const char* text) {
  if (!g.composing) begin_composed(MessageKind::kError, {});
  append_piece(text ? text : "");
  return 1;
}
void empty_hook(int32_t) {}
void empty_hook_forwarding(int32_t) { core_hooks().noop_callback(); }
void texture_surface_hook(const int32_t*, const int32_t*, int) {}
void core_start_hooks() {
  empty_hook(1048);
  empty_hook_forwarding(1163);
}

int status_text_a(const char* text) { return SetStatusText(text); }
int status_text_b(const char* text) { return SetStatusText(text); }
int status_text_c(const char* text) { return SetStatusText(text); }
int status_text_d(const char* text) { return SetStatusText(text); }
int status_text_e(const char* text) { return SetStatusText(text); }
int show_message_324() { return show_message(324); }

void str_copy(char* target, const char* source) {
  if (source) std::strcpy(target, source);
}

void str_append(char* target, const char* source) {
  if (source) std::strcat(target, source);
}

char* strip_extension(char* name) {
  if (!name) return nullptr;
  char* dot = std::strrchr(name, '.');
  if (dot) *dot = '\0';
  return dot;
}

char* cut_after_last_dot(char* name, const char*) {
  if (!name || !*name) return name;
  char* p = name + std::strlen(name) - 1;
  while (p > name && *p != '.') --p;
  if (p > name) p[1] = '\0';
  return p;
}

void cut_at_first_dot(char* name) {
  if (!name) return;
  if (char* dot = std::strchr(name, '.')) *dot = '\0';
}

int str_equal(const char* a, const char* b) {
  if (!a || !b) return a == b ? 1 : 0;
  return std::strcmp(a, b) == 0 ? 1 : 0;
}

int str_equal_n(const char* a, const char* b, std::size_t n) {
  if (n == 0) return 1;
  if (!a || !b) return a == b ? 1 : 0;
  return std::strncmp(a, b, n) == 0 ? 1 : 0;
}

const char* skip_to_next_word(const char* text) { return skip_past(text, ' '); }
char* skip_to_next_word(char* text) { return skip_past(text, ' '); }
const char* skip_past_underscores(const char* text) { return skip_past(text, '_'); }
char* skip_past_underscores(char* text) { return skip_past(text, '_'); }
