// The error-locating display mode: 0 while error locating is off.
#pragma once

int get_error_display_mode();
void set_error_display_mode(int mode);
