// Test fixture: scenarios of a probe program run one by one on an Xvfb
// shared by the suite.
#pragma once

#include <gtest/gtest.h>

#include <string>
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
  // exit code, output in `output`.
  static int run_probe(const std::string& program, const std::string& scenario,
                       const std::string& lsan_suppressions, std::vector<std::string> env,
                       std::string& output) {
    env.push_back("DISPLAY=" + display_);
    env.push_back("LSAN_OPTIONS=suppressions=" + lsan_suppressions + ":print_suppressions=0");
    env.push_back("GDK_BACKEND=x11");
    env.push_back("NO_AT_BRIDGE=1");
    return rv_test::run_captured(program, {scenario}, env, output);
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
