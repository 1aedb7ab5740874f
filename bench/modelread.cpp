// modelread: reads one model file the way File > Open does and reports the
// outcome and the peak memory, for whole-process measurements.
//
//   modelread [--password TEXT] [--meshes] FILE
//
// Without --meshes the native model reader reads the file, with it the loader
// of model files with mesh sections. Prints
//   result <words read, or 1/0 for --meshes>
//   message <text of the last message shown>   (when one was shown)
//   peak_mb <megabytes>                         peak resident size of the process
// Exit status 0 when the file was read, 1 when it was refused, 2 on bad usage.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_shell.h"
#include "core/alloc.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "model/io/mesh_model_file.h"
#include "model/ops/model_init.h"

namespace {

std::string g_shown;

int keep_box(const char* text) {
  g_shown = text ? text : "";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  model_init();
  bool meshes = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
      native_file_password = argv[++i];
    } else if (std::strcmp(argv[i], "--meshes") == 0) {
      meshes = true;
    } else if (!file) {
      file = argv[i];
    } else {
      file = nullptr;
      break;
    }
  }
  if (!file) {
    std::fprintf(stderr, "usage: modelread [--password TEXT] [--meshes] FILE\n");
    return 2;
  }
  bench_shell_install(argv[0], keep_box);
  model_block_init();

  const std::size_t result =
      meshes ? static_cast<std::size_t>(load_model_with_meshes(file)) : read_native_model_file(file);
  std::printf("result %zu\n", result);
  if (!g_shown.empty()) std::printf("message %s\n", g_shown.c_str());
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak_mb %.1f\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
  return result != 0 ? 0 : 1;
}
