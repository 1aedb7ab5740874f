#include "app/output_options_hooks.h"

#include "model/io/file_input.h"

OutputOptionsHooks& output_options_hooks() {
  static OutputOptionsHooks hooks;
  return hooks;
}

bool file_type_has_output_options(int file_type) {
  return file_type == FT_STL || file_type == FT_DXF || file_type == FT_IGES;
}
