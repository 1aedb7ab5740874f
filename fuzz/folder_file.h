// A fuzz input written as a named file into a folder of this process's own,
// for readers that go by the file's extension or look beside it; the folder
// goes when the process ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

class FolderFile {
 public:
  FolderFile() = default;
  FolderFile(const FolderFile&) = delete;
  FolderFile& operator=(const FolderFile&) = delete;
  ~FolderFile() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_.parent_path(), ec);
  }
  // Makes <temp>/<target>-<pid>/ and names the file name in it; false when
  // the folder cannot be made.
  bool create(const char* target, const char* name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (std::string(target) + "-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    path_ = dir / name;
    return true;
  }
  // Makes the file hold exactly the input; false when it cannot.
  bool fill(const uint8_t* data, size_t size) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path folder() const { return path_.parent_path(); }

 private:
  std::filesystem::path path_;
};

}  // namespace fuzz
