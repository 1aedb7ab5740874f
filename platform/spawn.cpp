#include "platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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

// The read end of a child's error stream: what arrives goes on to our error
// stream, the last kSpawnErrorTextMax bytes are kept.
struct ErrorPipe {
  int fd = -1;
  bool pass_on = true;
  std::string text;
  ~ErrorPipe() {
    if (fd >= 0) ::close(fd);
  }
  // Reads what is there (waiting up to timeout_ms for it); false at the end.
  bool drain(int timeout_ms) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return true;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) {
        ::close(fd);
        fd = -1;
        return false;
      }
      for (ssize_t done = 0; pass_on && done < n;) {
        const ssize_t w = ::write(STDERR_FILENO, buf + done, static_cast<std::size_t>(n - done));
        if (w <= 0 && errno != EINTR) break;
        if (w > 0) done += w;
      }
      text.append(buf, static_cast<std::size_t>(n));
      if (text.size() > kSpawnErrorTextMax) text.erase(0, text.size() - kSpawnErrorTextMax);
    }
  }
};

// Waits for the child; calls while_waiting between polls when given. With a
// pipe its error stream is read while it runs (so that it never waits on a
// full pipe) and to the end once it has ended.
SpawnResult wait_child(pid_t pid, const std::function<void()>& while_waiting, ErrorPipe* pipe,
                       const std::function<bool()>& should_stop = {}) {
  SpawnResult r;
  int status = 0;
  pid_t w;
  long pause_ns = 1000 * 1000;  // 1 ms, doubling up to 20 ms
  bool stopped = false;
  const bool poll_child = while_waiting || pipe || should_stop;
  for (;;) {
    w = waitpid(pid, &status, poll_child ? WNOHANG : 0);
    if (w < 0 && errno == EINTR) continue;
    if (w != 0) break;
    if (while_waiting) while_waiting();
    if (should_stop && !stopped && should_stop()) {
      ::kill(pid, SIGTERM);
      stopped = true;
    }
    if (pipe && pipe->fd >= 0) {
      pipe->drain(static_cast<int>(pause_ns / 1000000));
    } else {
      const timespec pause{0, pause_ns};
      nanosleep(&pause, nullptr);
    }
    pause_ns = std::min(pause_ns * 2, 20L * 1000 * 1000);
  }
  // What it left in the pipe (a process it started may hold it open: a last
  // wait of at most a second).
  if (pipe)
    for (int i = 0; i < 50 && pipe->drain(20); ++i) {
    }
  if (pipe) r.error_text = pipe->text;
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
                char* const* envp, const std::function<void()>& while_waiting,
                bool keep_error_text, const std::function<bool()>& should_stop = {},
                bool pass_error_text = true) {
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
  ErrorPipe pipe;
  pipe.pass_on = pass_error_text;
  int e = 0;
  if (keep_error_text) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      r.error = errno;
      return r;
    }
    pipe.fd = fds[0];
    // The child's end blocks as an error stream does.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) & ~O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    e = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
  } else {
    e = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp);
  }
  if (e != 0) {
    r.error = e;
    return r;
  }
  return wait_child(pid, while_waiting, keep_error_text ? &pipe : nullptr, should_stop);
}

}  // namespace

SpawnResult spawn_and_wait_program(const std::filesystem::path& program,
                                   const std::vector<std::string>& args) {
  return run(program, args, environ, {}, false);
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
  return run(program, args, envp.data(), while_waiting, env.keep_error_text, env.should_stop,
             env.pass_error_text);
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
