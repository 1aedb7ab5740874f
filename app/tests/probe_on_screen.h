// Test fixture: scenarios of a probe program run one by one on an Xvfb
// shared by the suite.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/tests/xvfb.h"

class ProbeOnScreen : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { display_ = rv_test::start_xvfb("1280x1024x24", xvfb_pid_); }
  static void TearDownTestSuite() {
    rv_test::stop_process(xvfb_pid_);
    display_.clear();
  }

  // Runs `program` with the scenario on the display, leaks checked against
  // `lsan_suppressions`, with the "NAME=value" entries of `env` set; its
  // exit code, output in `output`. Home, settings and temporary files are
  // the run's own unless `env` names them, so that runs side by side do not
  // share a profile.
  static int run_probe(const std::string& program, const std::string& scenario,
                       const std::string& lsan_suppressions, std::vector<std::string> env,
                       std::string& output) {
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) /
                                       ("probe-" + std::to_string(::getpid()) + "-" + scenario);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "tmp");
    const auto set = [&](const std::string& name, const std::filesystem::path& value) {
      for (const std::string& e : env)
        if (e.rfind(name + "=", 0) == 0) return;
      env.push_back(name + "=" + value.string());
    };
    set("HOME", home);
    set("XDG_CONFIG_HOME", home / ".config");
    // Every name the program takes its temporary folder from: its
    // per-user lock lives there.
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"}) set(name, home / "tmp");
    env.push_back("DISPLAY=" + display_);
    env.push_back("LSAN_OPTIONS=suppressions=" + lsan_suppressions + ":print_suppressions=0");
    env.push_back("GDK_BACKEND=x11");
    env.push_back("NO_AT_BRIDGE=1");
    const int code = rv_test::run_captured(program, {scenario}, env, output);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return code;
  }

  inline static pid_t xvfb_pid_ = 0;
  inline static std::string display_;
};

// "close-busy" becomes the test name "close_busy".
inline std::string probe_test_name(const ::testing::TestParamInfo<const char*>& info) {
  std::string n = info.param;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
}
