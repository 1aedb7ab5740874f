// Files written whole (by the build tools and the bench dumps): the text at
// once, through a temporary file beside the target, so that a failed run
// leaves the old file whole.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

// Writes bytes to target.tmp<pid>, then renames it over target; false with
// error set, and no temporary file left, when either step fails.
inline bool replace_whole_file(const std::filesystem::path& target, const std::string& bytes,
                               std::string& error) {
  std::filesystem::path tmp = target;
  tmp += ".tmp" + std::to_string(static_cast<long>(::getpid()));
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = "cannot create " + tmp.string();
    return false;
  }
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    error = "cannot write " + tmp.string();
    std::remove(tmp.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    error = "cannot replace " + target.string() + ": " + ec.message();
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}
