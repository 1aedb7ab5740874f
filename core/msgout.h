// Message output, error reports and fatal stops of the geometry core.
#pragma once

#include <cstdint>

int show_message(int32_t msg);
int report_error_code(int32_t code);
int report_error_text(const char* text);
// Continue-or-exit query; answers 1 when the user continues, else ends the process.
int fatal_internal_error(int32_t code);
int fatal_memory_fault(int32_t number);
int fatal_error_text(const char* text);
