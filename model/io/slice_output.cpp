#include "model/io/slice_output.h"

#include "core/shell.h"

int write_slice_output(int32_t* /*group*/, const std::filesystem::path& /*path*/, int /*kind*/) {
  MsgBoxWarn("Writing slice files is not available.");
  return 0;
}
