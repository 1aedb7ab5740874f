#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

void process_exit(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

std::filesystem::path executable_path() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return {};
  return exe;
}

std::filesystem::path program_folder() {
  std::filesystem::path exe = executable_path();
  if (exe.empty()) {
    std::error_code ec;
    return std::filesystem::current_path(ec);
  }
  return exe.parent_path();
}
