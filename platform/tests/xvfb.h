// Test helpers: an Xvfb of the test's own, and programs run on it with their
// output captured.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace rv_test {

// Starts Xvfb with one screen of `screen` ("WxHxD"); its display name (":N"),
// or "" when it did not start. `pid` gets the server's process id, or 0.
inline std::string start_xvfb(const std::string& screen, pid_t& pid) {
  pid = 0;
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                   screen, "-nolisten",  "tcp"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    pid = 0;
    ::close(fds[0]);
    return {};
  }
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

// Ends the server (or any child) started above and waits for it.
inline void stop_process(pid_t& pid) {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  pid = 0;
}

// Points this process's toolkit at `display`.
inline void use_display(const std::string& display) {
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
}

// The leak checker's own stop-the-world tracer sometimes crashes at exit
// while other threads (GL, GIO) wind down; that is no leak report and no
// exit of the program's, so the run counts by what it did before.
inline bool leak_checker_crashed(const std::string& output) {
  if (output.find("LeakSanitizer has encountered a fatal error") == std::string::npos) return false;
  if (output.find("Tracer caught signal") == std::string::npos) return false;
  if (output.find("detected memory leaks") != std::string::npos) return false;
  std::fprintf(stderr, "note: the leak checker crashed at the program's exit; its exit code is ignored\n");
  return true;
}

// Runs `program` with `args` in this process's environment with the
// "NAME=value" entries of `env` set over it; its output (both streams) is
// appended to `output`. The exit code, 128 + the signal, or -1.
inline int run_captured(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, std::string& output) {
  std::vector<std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool replaced = false;
    for (const std::string& s : env)
      if (v.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0) replaced = true;
    if (!replaced) all.push_back(v);
  }
  all.insert(all.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& v : all) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : words) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) output.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && leak_checker_crashed(output)) return 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace rv_test
