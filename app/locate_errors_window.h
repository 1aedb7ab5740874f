// The Locate Errors window: the locator's status text with Previous Error
// and Next Error, Select in Model Tree and Highlight. Modeless, beside the
// main frame; its place is kept in the settings.
#pragma once

#include <string>

// Fills the locator's window hooks: show (made at the first show), hide,
// refresh.
void install_locate_errors_window();
// The window destroyed when it exists (its place stored).
void locate_errors_window_destroy();
// Tests: whether it is shown, and its status text.
bool locate_errors_window_shown();
std::string locate_errors_window_text();
