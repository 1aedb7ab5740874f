// Starting a program and waiting for it, without a shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct SpawnResult {
  bool started = false;  // the program ran
  int exit_code = -1;    // its exit status; 128 + signal number when a signal ended it
  int error = 0;         // errno of a failed start
};

// Runs program (an absolute path) with the argument vector args (args[0] is
// the program's own name) and the process environment, and waits for it to
// end. A relative path is refused (error EINVAL).
SpawnResult spawn_and_wait_program(const std::filesystem::path& program,
                                   const std::vector<std::string>& args);
