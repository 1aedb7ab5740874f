#include "core/shellemul.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/core_state.h"
#include "core/shell.h"

namespace core_shellemul_test {

namespace {

std::vector<std::string> g_reports;

void record_output(MessageKind kind, const char* text) {
  if (kind == MessageKind::kError) g_reports.emplace_back(text ? text : "");
}

// Whether the last report names the error number.
bool last_report_is(int code) {
  if (g_reports.empty()) return false;
  const std::string n = std::to_string(code);
  const std::string& r = g_reports.back();
  return r.size() >= n.size() && r.compare(r.size() - n.size(), n.size(), n) == 0;
}

// The pipe over one end of a socket pair; the test plays the host at the
// other end.
class ShellEmul : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reports.clear();
    ShellServices s = shell_services_headless();
    s.message_output = record_output;
    shell_services_install(s);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    shellemul_set_descriptor(fds_[0]);
  }
  void TearDown() override {
    core_state_reset();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }

  void answer(const std::string& text) {
    ASSERT_EQ(::write(host(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The bytes the pipe sent so far.
  std::string sent() {
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(host(), buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  int host() const { return fds_[1]; }

  int fds_[2] = {-1, -1};
};

TEST_F(ShellEmul, SendsALineWithItsZeroByteAndReadsTheAnswer) {
  const struct {
    std::string command;
    std::string answer;
    std::string sent;
    int result;
  } cases[] = {
      {"letter", "42", std::string("letter\n\0", 8), 42},
      {"minus\n", "-3\n", std::string("minus\n\0", 7), -3},
      {"blanks", " \t+7 and text", std::string("blanks\n\0", 8), 7},
      {"empty answer", "", std::string("empty answer\n\0", 14), -1},
      {"no number", "ok", std::string("no number\n\0", 11), -1},
      {"too big", "99999999999", std::string("too big\n\0", 9), -1},
  };
  for (const auto& c : cases) {
    if (!c.answer.empty()) answer(c.answer);
    else ::shutdown(host(), SHUT_WR);  // the host's end: a read of no bytes
    EXPECT_EQ(shellemul_command(c.command.c_str()), c.result) << c.command;
    EXPECT_EQ(sent(), c.sent) << c.command;
    if (c.answer.empty()) {
      ::close(fds_[0]);
      ::close(fds_[1]);
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
      shellemul_set_descriptor(fds_[0]);
    }
  }
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(ShellEmul, RefusesCommandsLongerThanTheBuffer) {
  const std::string longest(kShellemulMaxCommand, 'a');
  answer("1");
  EXPECT_EQ(shellemul_command(longest.c_str()), 1);
  EXPECT_EQ(sent(), longest + '\n' + '\0');
  answer("2");
  EXPECT_EQ(shellemul_command((longest + '\n').c_str()), 2);
  EXPECT_EQ(sent(), longest + '\n' + '\0');
  EXPECT_TRUE(g_reports.empty());

  for (const std::string& c : {longest + 'a', longest + "a\n", std::string(5000, 'b')}) {
    g_reports.clear();
    EXPECT_EQ(shellemul_command(c.c_str()), -1);
    EXPECT_TRUE(last_report_is(319));
  }
  EXPECT_EQ(shellemul_command(nullptr), -1);
  EXPECT_EQ(sent(), "");
}

TEST_F(ShellEmul, ReportsFailedWritesAndReads) {
  ::close(fds_[1]);
  fds_[1] = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(shellemul_command("gone"), -1);  // no SIGPIPE: the process goes on
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("sysproc write: ", 0), 0u) << err;
  EXPECT_NE(err.find("\ngone\n"), std::string::npos) << err;
  EXPECT_TRUE(last_report_is(319));

  // A descriptor that can be written but not read.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  shellemul_set_descriptor(p[1]);
  testing::internal::CaptureStderr();
  EXPECT_EQ(shellemul_command("read"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("parent read: ", 0), 0u);
  ::close(p[0]);
  ::close(p[1]);
}

void on_alarm(int) {}

TEST_F(ShellEmul, RetriesAnInterruptedRead) {
  struct sigaction sa = {}, old = {};
  sa.sa_handler = on_alarm;  // no SA_RESTART: a blocked read fails with EINTR
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
  const pthread_t reader = ::pthread_self();
  std::atomic<bool> done{false};
  std::thread host_side([&] {
    // Interrupts the pipe's read a few times, then answers.
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::pthread_kill(reader, SIGUSR1);
    }
    answer("5");
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(shellemul_command("wait"), 5);
  done = true;
  host_side.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(sent(), std::string("wait\n\0", 6));
}

TEST(ShellEmulUnconnected, RefusesEverything) {
  g_reports.clear();
  ShellServices s = shell_services_headless();
  s.message_output = record_output;
  shell_services_install(s);
  shellemul_reset();
  EXPECT_EQ(shellemul_open(), 0);  // the transport connects nothing
  EXPECT_TRUE(last_report_is(316));
  EXPECT_EQ(shellemul_command("anything"), -1);
  EXPECT_TRUE(last_report_is(317));
  g_reports.clear();
  shellemul_quit();
  EXPECT_EQ(g_reports.size(), 1u);
  EXPECT_TRUE(last_report_is(317));
  EXPECT_EQ(read_timer_hook(7), 0);
  core_state_reset();
}

TEST_F(ShellEmul, QuitSendsItsCommandAndLeavesThePipeUnconnected) {
  answer("0");
  shellemul_quit();
  EXPECT_EQ(sent(), std::string("shellemul_quit\n\0", 16));
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(shellemul_command("after"), -1);
  EXPECT_TRUE(last_report_is(317));
  EXPECT_EQ(sent(), "");
}

}  // namespace

}  // namespace core_shellemul_test
