// The main frame with the real widgets: close while an operation runs, the
// timed teardown, command routing, status texts, shortcuts and bar toggles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The real main frame under an Xvfb of its own, driven by a probe program.
class FrameOnScreen : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    xvfb_pid_ = 0;
    display_.clear();
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                     "0",    "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      return;
    }
    xvfb_pid_ = pid;
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }

  static void TearDownTestSuite() {
    if (xvfb_pid_ > 0) {
      ::kill(xvfb_pid_, SIGTERM);
      ::waitpid(xvfb_pid_, nullptr, 0);
    }
    xvfb_pid_ = 0;
  }

  // Runs the probe on the display; its exit code and output.
  static int run_probe(const std::string& scenario, std::string& output) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("LSAN_OPTIONS=", 0) != 0 &&
          v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("HOME=", 0) != 0)
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display_);
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + RV_FRAME_LSAN_SUPPRESSIONS +
                  ":print_suppressions=0");
    env.push_back("GDK_BACKEND=x11");
    // The profile and settings of each run stay in a folder of their own.
    const std::string home = testing::TempDir() + "/main_frame_probe_" + scenario;
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("HOME=" + home);
    env.push_back("NO_AT_BRIDGE=1");
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = RV_MAIN_FRAME_PROBE;
    std::string arg = scenario;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  static pid_t xvfb_pid_;
  static std::string display_;
};

pid_t FrameOnScreen::xvfb_pid_ = 0;
std::string FrameOnScreen::display_;

TEST_P(FrameOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(GetParam(), output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, FrameOnScreen,
                         ::testing::Values("close-busy", "close-asks-once", "close-waits-for-timer",
                                           "close-after-rebuild-stops", "routing", "status-texts",
                                           "shortcuts", "bar-toggles"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
