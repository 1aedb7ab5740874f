// Arbitrary bytes as a macro file: opened for playback (the header checked,
// every line listed), then played line by line with parameters of each kind
// registered and replayed from each line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/macro_files.h"
#include "app/macros.h"
#include "fuzz/folder_file.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::install_quiet_shell();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FolderFile file;
  static const bool ready = file.create("fuzz_macro_file", "fuzz.mac");
  if (!ready || !file.fill(data, size)) return 0;
  macro_state_reset();
  macro_files_reset();
  macro_files_install();
  if (macro_file_open(file.path(), MacroFileMode::kRead)) {
    macro_playing = 1;
    MacroLine line;
    int32_t count = 0;
    float scale = 0.0f;
    double angle = 0.0;
    char name[16] = {};
    std::string text;
    // Each line is a command: its parameters registered, then replayed.
    while (macro_line_read(line, true)) {
      MacroParams& params = macro_params();
      params.Reset();
      params.AddInt(&count, "count", 3, 1, 1000);
      params.AddFloat(&scale, "scale", 1.0f, 0.001f, 1000.0f);
      params.AddDouble(&angle, "angle", 0.0, -360.0, 360.0);
      params.AddCharString(name, "name");
      params.AddString(&text, "text");
      params.Replay(line);
      if (std::strlen(name) >= sizeof name) std::abort();
      if (count < 1 || count > 1000 || !(scale >= 0.001f && scale <= 1000.0f) ||
          !(angle >= -360.0 && angle <= 360.0))
        std::abort();
    }
    macro_playing = 0;
  }
  macro_file_close();
  macro_files_reset();
  macro_state_reset();
  return 0;
}
