#include "vrml/vrml_reader.h"

#include "core/shell.h"

int read_vrml_file(const std::filesystem::path&) {
  MsgBoxWarn("Reading VRML files is not available.");
  return 0;
}
