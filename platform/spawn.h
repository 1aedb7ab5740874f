// Starting a program and waiting for it, without a shell.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct SpawnResult {
  bool started = false;  // the program ran
  int exit_code = -1;    // its exit status; 128 + signal number when a signal ended it
  int signal = 0;        // the signal that ended it, else 0
  int error = 0;         // errno of a failed start
  std::string error_text;  // the end of what it wrote on its error stream, when kept
};

// The child's environment: the parent's, with these variables set (or
// replaced). A non-empty temp_folder also sets TMP, TEMP and TMPDIR to it.
// With keep_error_text the child's error stream goes through a pipe: what
// it writes is passed on to ours as it comes and its last kSpawnErrorTextMax
// bytes are kept in the result.
struct SpawnEnvironment {
  std::vector<std::pair<std::string, std::string>> variables;
  std::filesystem::path temp_folder;
  bool keep_error_text = false;
  // With keep_error_text: whether what the child writes also goes on to our
  // error stream.
  bool pass_error_text = true;
  // Asked between polls while the child runs (at most 20 ms apart); true
  // ends the child at once with SIGTERM (the wait goes on until it is gone).
  std::function<bool()> should_stop;
};
inline constexpr std::size_t kSpawnErrorTextMax = 4096;

// Runs program (an absolute path) with the argument vector args (args[0] is
// the program's own name) and the process environment, and waits for it to
// end. A relative path is refused (error EINVAL).
SpawnResult spawn_and_wait_program(const std::filesystem::path& program,
                                   const std::vector<std::string>& args);

// The same with the child's environment built from env. While the child runs,
// while_waiting (when given) is called between polls at most 20 ms apart. A
// variable name that is empty or holds "=", or a text holding a NUL
// character, is refused (error EINVAL) before anything starts.
SpawnResult spawn_and_wait_program(const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   const SpawnEnvironment& env,
                                   const std::function<void()>& while_waiting = {});

// "NAME=value" entries of base (a null-terminated environment block) with the
// variables of env set: an entry whose name env sets is left out, env's
// variables follow in their order (a later one of the same name wins).
std::vector<std::string> build_child_environment(char* const* base, const SpawnEnvironment& env);

// The first "<entry>/<name>" along path_value (a PATH text, ":"-separated)
// that is an executable regular file. Empty and relative entries are skipped,
// as is a name that is empty or holds a "/". Empty when none is found.
std::filesystem::path find_program_in_path(const std::string& name, const char* path_value);
