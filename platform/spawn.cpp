#include "platform/spawn.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

bool valid_name(const std::string& name) {
  return !name.empty() && name.find('=') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool valid_text(const std::string& text) { return text.find('\0') == std::string::npos; }

// Name part of a "NAME=value" entry.
std::string entry_name(const char* entry) {
  const char* eq = std::strchr(entry, '=');
  return eq ? std::string(entry, eq) : std::string(entry);
}

// Waits for the child; calls while_waiting between polls when given.
SpawnResult wait_child(pid_t pid, const std::function<void()>& while_waiting) {
  SpawnResult r;
  int status = 0;
  pid_t w;
  long pause_ns = 1000 * 1000;  // 1 ms, doubling up to 20 ms
  for (;;) {
    w = waitpid(pid, &status, while_waiting ? WNOHANG : 0);
    if (w < 0 && errno == EINTR) continue;
    if (w != 0) break;
    while_waiting();
    const timespec pause{0, pause_ns};
    nanosleep(&pause, nullptr);
    pause_ns = std::min(pause_ns * 2, 20L * 1000 * 1000);
  }
  if (w < 0) {
    r.error = errno;
    return r;
  }
  r.started = true;
  if (WIFEXITED(status)) {
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
    r.exit_code = 128 + r.signal;
  }
  return r;
}

SpawnResult run(const std::filesystem::path& program, const std::vector<std::string>& args,
                char* const* envp, const std::function<void()>& while_waiting) {
  SpawnResult r;
  if (!program.is_absolute()) {
    r.error = EINVAL;
    return r;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) {
    if (!valid_text(a)) {
      r.error = EINVAL;
      return r;
    }
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int e = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp);
  if (e != 0) {
    r.error = e;
    return r;
  }
  return wait_child(pid, while_waiting);
}

}  // namespace

SpawnResult spawn_and_wait_program(const std::filesystem::path& program,
                                   const std::vector<std::string>& args) {
  return run(program, args, environ, {});
}

std::vector<std::string> build_child_environment(char* const* base, const SpawnEnvironment& env) {
  std::vector<std::pair<std::string, std::string>> vars = env.variables;
  if (!env.temp_folder.empty())
    for (const char* name : {"TMP", "TEMP", "TMPDIR"}) vars.emplace_back(name, env.temp_folder.string());
  std::vector<std::string> out;
  for (char* const* p = base; p && *p; ++p) {
    const std::string name = entry_name(*p);
    bool replaced = false;
    for (const auto& v : vars)
      if (v.first == name) replaced = true;
    if (!replaced) out.emplace_back(*p);
  }
  for (std::size_t i = 0; i < vars.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < vars.size(); ++j)
      if (vars[j].first == vars[i].first) later = true;
    if (!later) out.push_back(vars[i].first + "=" + vars[i].second);
  }
  return out;
}

SpawnResult spawn_and_wait_program(const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   const SpawnEnvironment& env,
                                   const std::function<void()>& while_waiting) {
  for (const auto& v : env.variables)
    if (!valid_name(v.first) || !valid_text(v.second)) {
      SpawnResult r;
      r.error = EINVAL;
      return r;
    }
  if (!valid_text(env.temp_folder.string())) {
    SpawnResult r;
    r.error = EINVAL;
    return r;
  }
  const std::vector<std::string> entries = build_child_environment(environ, env);
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (const std::string& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  return run(program, args, envp.data(), while_waiting);
}

std::filesystem::path find_program_in_path(const std::string& name, const char* path_value) {
  if (name.empty() || name.find('/') != std::string::npos || !path_value) return {};
  const std::string path = path_value;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path.find(':', start);
    const std::string entry =
        path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!entry.empty() && entry.front() == '/') {
      const std::filesystem::path candidate = std::filesystem::path(entry) / name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}
