// The "Information" window: one program-wide modeless window through which a
// long interactive command tells the user what to do next, with OK, Cancel
// and an optional "Don't show this window in the future" check box. Callers
// set its texts (kept while the window does not exist and shown when it
// opens), show it, dispatch events until it is answered, read the answer and
// the box, and close it. OK and Cancel only answer: the window stays up until
// status_window_close, which also restores the default texts.
#pragma once

#include <string>

void status_window_set_text(const std::string& text);
void status_window_set_caption(const std::string& text);
void status_window_set_ok_text(const std::string& text);
void status_window_set_cancel_text(const std::string& text);
void status_window_set_check_text(const std::string& text);
void status_window_show_check(int show);
// Creates the window (without a parent) when it does not exist, then shows it.
void status_window_show();
void status_window_refresh();
int status_window_answered();
// 1 OK, 0 Cancel.
int status_window_result();
// The check box's state (read from the window when it exists).
int status_window_check_state();
void status_window_close();

// Whether the window exists and is shown; its texts as they stand.
bool status_window_visible();
struct StatusWindowTexts {
  std::string message, caption, ok, cancel, check;
};
StatusWindowTexts status_window_texts();
// The answer OK (1) or Cancel (0), as the buttons give it.
void status_window_press(int ok);
