#include "core/option_values.h"

int zip_prepass_off = 0;
int error_filter_level = 1;

void option_values_reset() {
  zip_prepass_off = 0;
  error_filter_level = 1;
}
