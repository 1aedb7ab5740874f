// Replays files through a fuzz target's entry points without libFuzzer: every
// file named on the command line, and every file in a folder named there (in
// name order), goes once to LLVMFuzzerTestOneInput. The sanitizers of the build
// report what goes wrong; the program answers 1 when a file or folder cannot be
// read, and when no file at all was replayed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

namespace {

bool replay_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
  // An empty vector's data() may be null; the entry points get a valid pointer.
  static const std::uint8_t kNothing = 0;
  LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
  return true;
}

// The regular files of a folder and its subfolders, in name order.
bool files_below(const fs::path& dir, std::vector<fs::path>* out) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) out->push_back(it->path());
  if (ec) {
    std::fprintf(stderr, "cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
    return 1;
  }
  if (LLVMFuzzerInitialize != nullptr && LLVMFuzzerInitialize(&argc, &argv) != 0) {
    std::fprintf(stderr, "the fuzz target did not start\n");
    return 1;
  }
  bool ok = true;
  std::size_t count = 0;
  for (int a = 1; a < argc; ++a) {
    const fs::path arg = argv[a];
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      if (!files_below(arg, &files)) {
        ok = false;
        continue;
      }
      // Files that only keep an empty folder in git are not inputs.
      std::erase_if(files, [](const fs::path& p) { return p.filename() == ".gitkeep"; });
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(arg);
    }
    for (const fs::path& f : files) {
      if (replay_file(f))
        ++count;
      else
        ok = false;
    }
  }
  std::fprintf(stderr, "%zu files replayed\n", count);
  return ok && count > 0 ? 0 : 1;
}
