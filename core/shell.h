// Services the geometry core asks of the user interface.
//
// The core never includes GUI headers. Everything it needs from the shell
// (message boxes, the query window, progress and Stop, status texts,
// display-list release, change hooks, the output of the message hooks) goes
// through this one table. The headless defaults answer as quiet mode does:
// message boxes and message output write their text to the error stream and
// boxes answer as if the first button was pressed, the query window answers
// OK with its preset values, polling never stops.
// The application installs its own table at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/drawing_services.h"
#include "core/surface_dialogs.h"

// What a text handed to message_output is.
enum class MessageKind {
  kNote,     // a note by number, or a value, of the dialogs and readers
  kMessage,  // a composed message: a catalogue text with its pieces
  kError,    // an error report or the text of a fatal stop
};

// One field of the query window.
struct QueryField {
  int msg = 0;            // catalogue number of the label
  // 1 integer, 2 two-way choice, 3 float, 4 double (both shown with "%.3f"),
  // 6 text, 7 a question with two answers, 8 to 11 a choice among 3 to 6
  // answers, 20 a float slider.
  int kind = 0;
  std::string label;      // label text, resolved when the field is prepared
  std::vector<std::string> choices;  // answer texts of the choices (kinds 2, 7-11)
  int int_value = 0;      // kinds 1, 2 and 7-11 (the choices' answer numbered from 1)
  double real_value = 0;  // kinds 3, 4 and 20
  std::string text_value; // kind 6
  std::string range_low, range_high;  // the slider's range texts (kind 20)
  void* answer = nullptr; // where que_wait_answer writes the result
};

struct ShellServices {
  int (*msg_box_ok)(const char* text);
  int (*msg_box_warn)(const char* text);
  int (*msg_box_yes_no)(const char* text);
  // OK and Cancel: 1 for OK, else 0.
  int (*msg_box_ok_cancel)(const char* text);
  // Yes, No and Cancel: 1 Yes, 0 No, 2 otherwise.
  int (*msg_box_yes_no_cancel)(const char* text);
  // Yes and No with the question icon, Yes the default button when
  // yes_default is 1: 1 for Yes, else 0.
  int (*msg_box_question)(const char* text, int yes_default);
  // The wait cursor: shown (again), and ended.
  void (*begin_busy_cursor)();
  void (*end_busy_cursor)();
  std::string (*get_lang_text)(int string_id);
  int (*set_status_text)(const char* text);
  // Shows the prepared query fields modally; edits their values in place.
  // Answers 1 for OK, 0 for Cancel.
  int (*run_query)(std::vector<QueryField>& fields, bool with_cancel);
  int (*progress_poll)();
  void (*progress_set_percent)(int percent);
  int (*file_progress_reset)();
  void (*file_progress_set_percent)(int percent);
  void (*file_progress_set_label)(const char* text);
  void (*file_progress_set_title)(const char* text);
  void (*file_progress_show)();
  void (*file_progress_hide)();
  void (*pump_window_messages)();
  // Releases the GL display lists named by an object's header words 18/19.
  void (*free_entity_display_lists)(int32_t* rec);
  void (*record_change_hook)(int32_t* rec);
  void (*record_backup_hook)(int32_t* rec, int code);
  void (*model_replaced_hook)(int32_t* root);
  // Windows-style language identifier of the interface language (1033 English).
  int (*interface_language_id)();
  // Output of the core's message hooks: error reports, composed messages and
  // notes, one finished text per call. The headless default writes the text
  // and a line end to the error stream.
  void (*message_output)(MessageKind kind, const char* text);
  // The user home folder (headless: the one set with set_home_dir of
  // core/folder_registry.h, else RV_HOMEDIR, else HOME, else empty).
  std::string (*home_folder)();
  // The edition number fixed at start-up (headless: g_edition of
  // core/edition.h, 0 until start-up fixed it).
  int (*edition_number)();
  // The "Missing Image" question for a texture file that was not found:
  // the replacement path the user chose, or empty. The user may clear *ask
  // (no more questions); headless: empty, *ask unchanged.
  std::string (*ask_missing_image)(const char* name, int* ask);
  // The views' drawing services (core/drawing_services.h).
  DrawingServices drawing;
  // The surface commands' dialogs and view (core/surface_dialogs.h).
  SurfaceDialogs surface_dialogs;
};

ShellServices& shell_services();
ShellServices shell_services_headless();
void shell_services_install(const ShellServices& s);
void shell_services_reset();

// Set to 1 by the progress window's Stop button; the mesh kernel reads it
// and may set it itself to stop a run after a question.
extern int progress_stop_flag;

// Entry points with the names the core's code uses. The message boxes,
// error reports and an asked Missing Image question first hide the file
// progress window when
// file_progress_show showed it (and no file_progress_hide came since), so
// that no box stands behind it; the work's own hide later does no harm.
int MsgBoxOk(const char* text);
int MsgBoxWarn(const char* text);
int MsgBoxYesNo(const char* text);
// MsgBoxYesNo asked in the middle of a run: unless the answer is stop_answer
// (the run ends), the file progress window the box hid is shown again, with
// its Stop button. -1 for a run that goes on after either answer.
int MsgBoxYesNoInRun(const char* text, int stop_answer);
int MsgBoxOkCancel(const char* text);
int MsgBoxYesNoCancel(const char* text);
int MsgBoxQuestion(const char* text, int yes_default);
void BeginBusyCursor();
void EndBusyCursor();
std::string GetLangText(int string_id);
// The language text, or the fallback where the tables have none.
std::string GetLangTextOr(int string_id, const char* fallback);
int SetStatusText(const char* text);
int progress_poll();
void progress_set_percent(int percent);
int file_progress_reset();
void file_progress_set_percent(int percent);
void file_progress_set_label(const char* text);
void file_progress_set_title(const char* text);
void file_progress_show();
void file_progress_hide();
// Whether file_progress_show showed the window and nothing hid it since.
bool file_progress_shown();
void pump_window_messages();
void free_entity_display_lists(int32_t* rec);
void record_change_hook(int32_t* rec);
void record_backup_hook(int32_t* rec, int code);
void model_replaced_hook(int32_t* root);
void message_output(MessageKind kind, const char* text);
std::string get_home_dir();
int edition_number();
std::string ask_missing_image(const char* name, int* ask);

// Query window: fields are collected, then shown together.
// kind 1: int* answer, shown with "%d"; kind 2: int* answer, a choice between
// messages 1708 and 1709 (first selected when *answer == 1); kind 6: char*
// answer holding the start text, edited text written back (at most 255 chars).
// Kinds 3 and 4 go to que_prepare_float and que_prepare_double.
void que_prepare_messagef(int msg, int kind, void* answer);
// A question with two answers (kind 7): the text (the catalogue message msg
// when null) and the answers labelled with the catalogue messages answer1 and
// answer2; *answer (1 or 2, anything else as 1) is the preset one, and
// que_wait_answer stores the chosen 1 or 2. Other kinds go as above.
void que_prepare_messagef(int msg, int kind, const char* text, int* answer, int answer1, int answer2);
// The typed fields: a float (kind 3) or double (kind 4) field; a choice among
// the 4 to 6 answers labelled with the catalogue messages `labels` (kinds 9 to
// 11; *answer numbers the chosen one from 1, any other count adds no field);
// a float slider between the texts low and high (kind 20).
void que_prepare_float(int msg, float* answer);
void que_prepare_double(int msg, double* answer);
void que_prepare_choice(int msg, int* answer, const std::vector<int>& labels);
void que_prepare_slider(int msg, float* answer, const char* low, const char* high);
// Kind 8: a choice among the three catalogue texts, written back as 1 to 3;
// any other kind adds no field.
void que_prepare_message(int msg, int kind, int* answer, int choice1, int choice2, int choice3);
// Shows the prepared window; a Cancel button when second == "CANCEL".
// Writes the answers and answers 1 for OK, 0 for Cancel.
int que_wait_answer(const char* first, const char* second);
