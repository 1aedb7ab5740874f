// Scratch folders of the bench programs: their saves, and the program's
// temporary folder, never the user's own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

// Makes <TMPDIR or /tmp>/<program>-XXXXXX; "" (and a line on stderr) when it
// cannot.
inline std::string make_scratch_folder(const char* program) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + program + "-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::fprintf(stderr, "%s: cannot make a scratch folder\n", program);
    return {};
  }
  return dir;
}

// A scratch folder removed with everything in it at the end of its scope.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* program) : dir_(make_scratch_folder(program)) {}
  ~ScratchFolder() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool ok() const { return !dir_.empty(); }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};
