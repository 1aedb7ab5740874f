// STUB: placeholder bodies until message output lands; replaced whole by its owner.
#include "core/msgout.h"

int show_message(int32_t) { return 0; }
int report_error_code(int32_t) { return 0; }
int report_error_text(const char*) { return 0; }
int fatal_internal_error(int32_t) { return 1; }
int fatal_memory_fault(int32_t) { return 1; }
int fatal_error_text(const char*) { return 1; }
