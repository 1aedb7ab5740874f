// libFuzzer target: arbitrary bytes as a kernel surface (.dtf) file.
//
// Each input is read from a memory stream (every continuation refused) and
// from a file "in.dtf" in a private folder that also holds "x.dtf", a small
// surface, and "y.dtf", which continues in "in"; a surface read is evaluated
// at a few points inside and outside its patches.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "surfaces/kernel/dtf_reader.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"

namespace fs = std::filesystem;

namespace {

void evaluate(const KernelSurface* s) {
  const double at[][2] = {{0.5, 0.5}, {-0.25, 0.3}, {1e9, 0.5}, {3.5, 7.25}, {1e300, -1e300}};
  double out[48];
  for (const auto& p : at) {
    INQ_SURF(s, p[0], p[1], 3, out);
    INQ_SURF_SCALAR(s, p[0], p[1], 3, out);
  }
}

void read_stream(const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::FILE* f = ::fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!f) return;
  KernelOperation op;
  try {
    if (KernelSurface* s = read_dtf_surface(f)) evaluate(s);
  } catch (const KernelError&) {
  }
  std::fclose(f);
}

void read_file(const fs::path& dir, const uint8_t* data, size_t size) {
  {
    std::ofstream out(dir / "in.dtf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  KernelOperation op;
  try {
    if (KernelSurface* s = open_dtf_surface((dir / "in.dtf").c_str())) evaluate(s);
  } catch (const KernelError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fs::path dir;
  if (dir.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "fuzz_dtf_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 0;
    dir = tmpl;
    std::ofstream(dir / "x.dtf") << "N 2;2\nP0;0;0\nP3;0;0\n%\nP0;3;0\nP3;3;0\n$\n";
    std::ofstream(dir / "y.dtf") << "C in\n";
    // The reader's messages would drown the fuzzer's.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(dir, ec);
    });
  }
  read_stream(data, size);
  read_file(dir, data, size);
  return 0;
}
