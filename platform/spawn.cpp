#include "platform/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

SpawnResult spawn_and_wait_program(const std::filesystem::path& program,
                                   const std::vector<std::string>& args) {
  SpawnResult r;
  if (!program.is_absolute()) {
    r.error = EINVAL;
    return r;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int e = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (e != 0) {
    r.error = e;
    return r;
  }
  int status = 0;
  pid_t w;
  do {
    w = waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w < 0) {
    r.error = errno;
    return r;
  }
  r.started = true;
  if (WIFEXITED(status))
    r.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.exit_code = 128 + WTERMSIG(status);
  return r;
}
