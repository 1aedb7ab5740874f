#include "util/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace util_runtime_test {

namespace {

std::string report(float user, float system = 0.0f) {
  RunTimer t;
  t.elapsed_user = user;
  t.elapsed_system = system;
  char* data = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&data, &size);
  EXPECT_NE(f, nullptr);
  print_run_time(&t, f, "verify", "total");
  std::fclose(f);
  std::string out(data, size);
  std::free(data);
  return out;
}

TEST(RunTimeReport, Forms) {
  struct Case {
    float total;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0.0f, "verify(info): total time was insignificant\n"},
      {0.05f, "verify(info): total time was insignificant\n"},
      {0.1f, "verify(info): total time was 0.2 seconds\n"},
      {2.0f, "verify(info): total time was 2.0 seconds\n"},
      {120.0f, "verify(info): total time was 120.0 seconds\n"},
      {150.0f,
       "verify(info): total time was 150.1 seconds\n"
       "verify(info): (more than 2 minutes)\n"},
      {3600.0f,
       "verify(info): total time was 3600.1 seconds\n"
       "verify(info): (more than 60 minutes)\n"},
      {3630.0f, "verify(info): total time was 1 hour(s) and 30.1 second(s)\n"},
      {3725.0f, "verify(info): total time was 1 hour(s), 2 minute(s) and 5.0 second(s)\n"},
      {7259.5f, "verify(info): total time was 2 hour(s) and 59.5 second(s)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(report(c.total), c.text);
  }
}

TEST(RunTimeReport, SumsUserAndSystem) {
  EXPECT_EQ(report(1.0f, 1.0f), "verify(info): total time was 2.0 seconds\n");
}

TEST(RunTimeReport, HugeTotalDoesNotOverflow) {
  std::string s = report(1e30f);
  EXPECT_EQ(s.rfind("verify(info): total time was ", 0), 0u);
}

TEST(RunTimer, StartKeepsElapsedAndRestartsSpan) {
  RunTimer t;
  t.elapsed_user = 5.0f;
  run_timer_start(&t);
  EXPECT_EQ(t.started, 1);
  float first = t.start_user;
  EXPECT_GE(first, 0.0f);
  volatile double sink = 0;
  for (int i = 0; i < 200000; ++i) sink = sink + i * 0.5;
  run_timer_start(&t);
  EXPECT_GE(t.start_user, first);
  EXPECT_EQ(t.start_system, 0.0f);
  EXPECT_EQ(t.elapsed_user, 5.0f);
}

TEST(RunTimer, AddUsesStartDifference) {
  RunTimer t;
  t.start_user = 1.0f;
  t.elapsed_user = 0.5f;
  RunTimer now;
  now.start_user = 3.5f;
  run_timer_add(&t, &now);
  EXPECT_FLOAT_EQ(t.elapsed_user, 3.0f);
  EXPECT_EQ(t.elapsed_system, 0.0f);
  run_timer_add(nullptr, &now);
  run_timer_add(&t, nullptr);
  EXPECT_FLOAT_EQ(t.elapsed_user, 3.0f);
}

TEST(RunTimer, PairStartAndStop) {
  RunTimer total, phase;
  run_timer_start_pair(&total, &phase);
  EXPECT_EQ(total.started, 1);
  EXPECT_EQ(phase.started, 1);
  // Both spans begin at the same reading so they measure the same time.
  phase.start_user = total.start_user;
  run_timer_stop_pair(&total, &phase);
  EXPECT_GE(total.elapsed_user, 0.0f);
  EXPECT_EQ(total.elapsed_user, phase.elapsed_user);
  EXPECT_EQ(total.elapsed_system, 0.0f);
  run_timer_start(nullptr);
  run_timer_start_pair(nullptr, nullptr);
  run_timer_stop_pair(nullptr, nullptr);
}

}  // namespace

}  // namespace util_runtime_test
