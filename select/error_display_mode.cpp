#include "select/error_display_mode.h"

namespace {
int g_error_display_mode = 0;
}  // namespace

int get_error_display_mode() { return g_error_display_mode; }
void set_error_display_mode(int mode) { g_error_display_mode = mode; }
