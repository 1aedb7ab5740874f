// The progress windows. Long operations run on the user-interface thread;
// they report into the main progress window (message line, bar, percentage,
// Pause, Resume and Stop) and poll it between steps, so that the screen
// repaints and the user can pause or stop them. The plain progress window
// (no buttons) serves work that must not be stopped: undo data and the
// temporary data files of large models.
//
// Both windows are modeless dialogs without a parent, made once, hidden, by
// the main frame and hidden again between operations. Every function does
// nothing (answering 0 where it answers) while its window does not exist.
//
// The core reaches the main window through its own entries progress_poll()
// and progress_set_percent() (core/shell.h) once install_progress_services()
// ran; the window's Stop sets the core's progress_stop_flag.
#pragma once

// Dialog and control ids.
constexpr int IDD_PROGRESS_DLG = 10088;
constexpr int IDC_PROGRESS_VALUE = 30297;   // percentage text
constexpr int IDC_PROGRESS_STOP = 30301;    // "Stop"
constexpr int IDC_PROGRESS_RESUME = 30299;  // "Resume"
constexpr int IDC_PROGRESS_LABEL = 30295;   // message line
constexpr int IDC_PROGRESS_BAR = 30245;
constexpr int ID_PROGRESS_PAUSE = 20014;  // "Pause", the default button
constexpr int IDD_NS_PROGRESS_DLG = 10918;
// Above the toolkit's window ids: the plain window's controls carry these
// symbols as their window names.
constexpr int IDC_NS_PROGRESS_VALUE = 32824;
constexpr int IDC_NS_PROGRESS_LABEL = 32822;
constexpr int IDC_NS_PROGRESS_BAR = 32823;

// State of the main window.
extern int progress_continue;  // 1 while the operation may go on, 0 after Stop
extern int& progress_stopped;  // 1 once Stop was pressed (the core's progress_stop_flag)
extern int progress_paused;    // 1 while the Pause loop runs
extern int progress_hidden;    // 1 after close, or when an operation runs without the window

// ---- The main window ---------------------------------------------------------

// Creates the window (hidden) when it does not exist; sets the title when
// one is given; Pause and Stop enabled, Resume disabled; continue 1,
// stopped 0. Answers 1.
int progress_open(const char* title);
// Destroys the window; 1 when there was one.
int progress_destroy();
// Bar and text to 0, buttons as after open, last stepped percentage 0,
// continue 1, stopped 0. 1, or 0 without window.
int progress_reset();
// Enables the three buttons by the flags. 1, or 0 without window.
int progress_set_buttons(int pause, int resume, int stop);
void progress_set_title(const char* text);
// The one message line; the line number is ignored.
void progress_set_message(int line, const char* text);
// Disables user input and the view, continue 1, stopped 0, shows the window.
// 1, or 0 without window.
int progress_show();
// Hides the window, enables user input, continue 1; stopped keeps its value.
// 1, or 0 without window.
int progress_close_and_enable();
// Shows the percentage ("37 %") when it differs from the last one shown.
void progress_window_set_percent(int percent);
// Lets the toolkit handle pending paint and user-input events, at most about
// 20 times a second, and answers progress_continue; also without window.
int progress_window_poll();
// progress_window_set_percent when the percentage differs from the last
// stepped one, then the poll's answer. Without window: progress_continue.
int progress_step(int percent);
// 1.
int progress_set_hidden(int flag);
// 2 while progress_hidden is set, else 1.
int progress_hidden_state();

// ---- The plain window --------------------------------------------------------

int ns_progress_open(const char* title);
void ns_progress_destroy();
// Bar and text to 0. 1, or 0 without window.
int ns_progress_reset();
void ns_progress_set_percent(int percent);
void ns_progress_set_message(const char* text);
void ns_progress_set_title(const char* text);
// Shows the window; user input keeps its state.
void ns_progress_show(int unused);
void ns_progress_hide();
// Lets the toolkit handle pending paint events. 0.
int ns_progress_pump();

// ---- Program wiring ------------------------------------------------------------

// The main frame's creation: both windows, hidden, and the core's progress
// services pointed at them.
void create_progress_windows();
// The frame's close: both windows go; the core's progress services answer
// headless again.
void destroy_progress_windows();
// Points the core's progress entries at the windows: its poll and percentage
// at the main window; its file progress window at the main window, except
// while the title is the undo data or data prepare title (texts 41618,
// 41621), which are shown in the plain window.
void install_progress_services();
