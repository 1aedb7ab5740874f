#include "core/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/edition.h"
#include "core/msgcat.h"
#include "core/folder_registry.h"

namespace {

int headless_box(const char* text) {
  std::fprintf(stderr, "%s\n", text ? text : "");
  return 1;
}
int headless_question(const char* text, int) { return headless_box(text); }
std::string headless_lang_text(int) { return {}; }
int headless_status(const char*) { return 0; }
int headless_query(std::vector<QueryField>&, bool) { return 1; }
int headless_poll() { return 1; }
void headless_percent(int) {}
int headless_reset() { return 0; }
void headless_text(const char*) {}
void headless_void() {}
void headless_rec(int32_t*) {}
void headless_rec_code(int32_t*, int) {}
int headless_language() { return 1033; }
void headless_output(MessageKind, const char* text) {
  std::fprintf(stderr, "%s\n", text ? text : "");
}
std::string headless_home() {
  if (std::string home = registered_home_dir(); !home.empty()) return home;
  for (const char* name : {"RV_HOMEDIR", "HOME"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return {};
}
int headless_edition() { return g_edition.edition; }
std::string headless_ask_missing_image(const char*, int*) { return {}; }

ShellServices g_services = shell_services_headless();
std::vector<QueryField> g_query;
// The file progress window is shown (file_progress_show without a hide since).
bool g_file_progress_shown = false;

// A box never stands behind the file progress window: the window closes
// first.
void close_file_progress() {
  if (!g_file_progress_shown) return;
  g_file_progress_shown = false;
  g_services.file_progress_hide();
}

}  // namespace

int progress_stop_flag = 0;

ShellServices shell_services_headless() {
  ShellServices s{};
  s.msg_box_ok = headless_box;
  s.msg_box_warn = headless_box;
  s.msg_box_yes_no = headless_box;
  s.msg_box_ok_cancel = headless_box;
  s.msg_box_yes_no_cancel = headless_box;
  s.msg_box_question = headless_question;
  s.begin_busy_cursor = headless_void;
  s.end_busy_cursor = headless_void;
  s.get_lang_text = headless_lang_text;
  s.set_status_text = headless_status;
  s.run_query = headless_query;
  s.progress_poll = headless_poll;
  s.progress_set_percent = headless_percent;
  s.file_progress_reset = headless_reset;
  s.file_progress_set_percent = headless_percent;
  s.file_progress_set_label = headless_text;
  s.file_progress_set_title = headless_text;
  s.file_progress_show = headless_void;
  s.file_progress_hide = headless_void;
  s.pump_window_messages = headless_void;
  s.free_entity_display_lists = headless_rec;
  s.record_change_hook = headless_rec;
  s.record_backup_hook = headless_rec_code;
  s.model_replaced_hook = headless_rec;
  s.interface_language_id = headless_language;
  s.message_output = headless_output;
  s.home_folder = headless_home;
  s.edition_number = headless_edition;
  s.ask_missing_image = headless_ask_missing_image;
  s.drawing = drawing_services_headless();
  s.surface_dialogs = surface_dialogs_headless();
  return s;
}

ShellServices& shell_services() { return g_services; }
void shell_services_install(const ShellServices& s) { g_services = s; }
void shell_services_reset() {
  g_services = shell_services_headless();
  progress_stop_flag = 0;
  g_query.clear();
  g_file_progress_shown = false;
}

int MsgBoxOk(const char* text) {
  close_file_progress();
  return g_services.msg_box_ok(text);
}
int MsgBoxWarn(const char* text) {
  close_file_progress();
  return g_services.msg_box_warn(text);
}
int MsgBoxYesNo(const char* text) {
  close_file_progress();
  return g_services.msg_box_yes_no(text);
}
int MsgBoxYesNoInRun(const char* text, int stop_answer) {
  const bool shown = g_file_progress_shown;
  const int answer = MsgBoxYesNo(text);
  if (shown && answer != stop_answer) file_progress_show();
  return answer;
}
int MsgBoxOkCancel(const char* text) {
  close_file_progress();
  return g_services.msg_box_ok_cancel(text);
}
int MsgBoxYesNoCancel(const char* text) {
  close_file_progress();
  return g_services.msg_box_yes_no_cancel(text);
}
int MsgBoxQuestion(const char* text, int yes_default) {
  close_file_progress();
  return g_services.msg_box_question(text, yes_default);
}
void BeginBusyCursor() { g_services.begin_busy_cursor(); }
void EndBusyCursor() { g_services.end_busy_cursor(); }
std::string GetLangText(int id) { return g_services.get_lang_text(id); }
std::string GetLangTextOr(int id, const char* fallback) {
  std::string text = g_services.get_lang_text(id);
  return text.empty() ? std::string(fallback) : text;
}
int SetStatusText(const char* text) { return g_services.set_status_text(text); }
int progress_poll() { return g_services.progress_poll(); }
void progress_set_percent(int p) { g_services.progress_set_percent(p); }
int file_progress_reset() { return g_services.file_progress_reset(); }
void file_progress_set_percent(int p) { g_services.file_progress_set_percent(p); }
void file_progress_set_label(const char* t) { g_services.file_progress_set_label(t); }
void file_progress_set_title(const char* t) { g_services.file_progress_set_title(t); }
void file_progress_show() {
  g_file_progress_shown = true;
  g_services.file_progress_show();
}
bool file_progress_shown() { return g_file_progress_shown; }
void file_progress_hide() {
  g_file_progress_shown = false;
  g_services.file_progress_hide();
}
void pump_window_messages() { g_services.pump_window_messages(); }
void free_entity_display_lists(int32_t* rec) { g_services.free_entity_display_lists(rec); }
void record_change_hook(int32_t* rec) { g_services.record_change_hook(rec); }
void record_backup_hook(int32_t* rec, int code) { g_services.record_backup_hook(rec, code); }
void model_replaced_hook(int32_t* root) { g_services.model_replaced_hook(root); }
void message_output(MessageKind kind, const char* text) {
  if (kind == MessageKind::kError) close_file_progress();  // the shell shows errors in a box
  g_services.message_output(kind, text);
}
std::string get_home_dir() { return g_services.home_folder(); }
int edition_number() { return g_services.edition_number(); }
std::string ask_missing_image(const char* name, int* ask) {
  if (ask && *ask == 1) close_file_progress();
  return g_services.ask_missing_image ? g_services.ask_missing_image(name, ask) : std::string();
}

namespace {

QueryField query_field(int msg, int kind, void* answer) {
  QueryField f;
  f.msg = msg;
  f.kind = kind;
  f.label = get_msg_current(msg);
  f.answer = answer;
  return f;
}

// A choice among the labels' texts, of kind 5 + their count.
void prepare_choice(int msg, int* answer, const std::vector<int>& labels) {
  QueryField f = query_field(msg, 5 + static_cast<int>(labels.size()), answer);
  f.int_value = answer ? *answer : 1;
  for (int label : labels) f.choices.push_back(get_msg_current(label));
  g_query.push_back(std::move(f));
}

}  // namespace

void que_prepare_messagef(int msg, int kind, void* answer) {
  if (kind == 3) return que_prepare_float(msg, static_cast<float*>(answer));
  if (kind == 4) return que_prepare_double(msg, static_cast<double*>(answer));
  QueryField f = query_field(msg, kind, answer);
  if (kind == 1 || kind == 2) {
    f.int_value = answer ? *static_cast<int*>(answer) : 0;
  } else if (kind == 6) {
    f.text_value = answer ? static_cast<const char*>(answer) : "";
  }
  if (kind == 2) {
    f.choices = {get_msg_current(1708), get_msg_current(1709)};
  }
  g_query.push_back(std::move(f));
}

void que_prepare_messagef(int msg, int kind, const char* text, int* answer, int answer1, int answer2) {
  if (kind != 7) return que_prepare_messagef(msg, kind, static_cast<void*>(answer));
  QueryField f = query_field(msg, 7, answer);
  if (text) f.label = text;
  f.int_value = answer && *answer == 2 ? 2 : 1;
  f.choices = {get_msg_current(answer1), get_msg_current(answer2)};
  g_query.push_back(std::move(f));
}

void que_prepare_float(int msg, float* answer) {
  QueryField f = query_field(msg, 3, answer);
  f.real_value = answer ? *answer : 0.0;
  g_query.push_back(std::move(f));
}

void que_prepare_double(int msg, double* answer) {
  QueryField f = query_field(msg, 4, answer);
  f.real_value = answer ? *answer : 0.0;
  g_query.push_back(std::move(f));
}

void que_prepare_choice(int msg, int* answer, const std::vector<int>& labels) {
  if (labels.size() < 4 || labels.size() > 6) return;
  prepare_choice(msg, answer, labels);
}

void que_prepare_message(int msg, int kind, int* answer, int choice1, int choice2, int choice3) {
  if (kind == 8) prepare_choice(msg, answer, {choice1, choice2, choice3});
}

void que_prepare_slider(int msg, float* answer, const char* low, const char* high) {
  QueryField f = query_field(msg, 20, answer);
  f.real_value = answer ? *answer : 0.0;
  f.range_low = low ? low : "";
  f.range_high = high ? high : "";
  g_query.push_back(std::move(f));
}

int que_wait_answer(const char* /*first*/, const char* second) {
  std::vector<QueryField> fields;
  fields.swap(g_query);
  const bool with_cancel = second && std::strcmp(second, "CANCEL") == 0;
  const int ok = g_services.run_query(fields, with_cancel);
  if (!ok) return 0;
  for (QueryField& f : fields) {
    if (!f.answer) continue;
    if (f.kind == 1 || (f.kind >= 8 && f.kind <= 11)) {
      *static_cast<int*>(f.answer) = f.int_value;
    } else if (f.kind == 7) {
      *static_cast<int*>(f.answer) = f.int_value == 2 ? 2 : 1;
    } else if (f.kind == 3 || f.kind == 20) {
      *static_cast<float*>(f.answer) = static_cast<float>(f.real_value);
    } else if (f.kind == 4) {
      *static_cast<double*>(f.answer) = f.real_value;
    } else if (f.kind == 2) {
      *static_cast<int*>(f.answer) = f.int_value == 1 ? 1 : 0;
    } else if (f.kind == 6) {
      // The caller's buffer holds at least 256 bytes for a text answer.
      char* dst = static_cast<char*>(f.answer);
      std::size_t n = std::min<std::size_t>(f.text_value.size(), 255);
      std::memcpy(dst, f.text_value.data(), n);
      dst[n] = '\0';
    }
  }
  return 1;
}
