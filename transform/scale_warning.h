// The question before an interactive scale: on at start-up; once the user
// ticks "Don't ask this anymore" it stays off until the program ends.
#pragma once

bool get_scale_warning();
void clear_scale_warning();
// On again (a new session).
void scale_warning_reset();
