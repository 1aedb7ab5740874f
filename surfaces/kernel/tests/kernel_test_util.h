// Shared set-up of the kernel tests: a fresh kernel context around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override { kernel_context_reset(); }
  void TearDown() override { kernel_context_reset(); }
};

// A fixture member declared first: a fresh kernel context before the other
// members are made, and again after the test.
struct FreshKernelContext {
  FreshKernelContext() { kernel_context_reset(); }
  ~FreshKernelContext() { kernel_context_reset(); }
  FreshKernelContext(const FreshKernelContext&) = delete;
  FreshKernelContext& operator=(const FreshKernelContext&) = delete;
};

// Runs f, which must raise a kernel error; returns the error stream's text.
template <class F>
std::string kernel_error_text(F f, int code = 1) {
  testing::internal::CaptureStderr();
  try {
    f();
    ADD_FAILURE() << "no kernel error";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, code);
  }
  return testing::internal::GetCapturedStderr();
}

inline std::string numerical_error_text(const char* message) {
  return std::string("Numerical run-time error...\n") + message + "\n...now exiting to system...\n";
}

// Runs f with standard output captured and returns that text; a kernel
// error fails the test with the error code and the text, and *ok is false.
template <class F>
std::string kernel_quiet_run(F f, bool* ok = nullptr) {
  testing::internal::CaptureStdout();
  bool done = true;
  int code = 0;
  try {
    f();
  } catch (const KernelError& e) {
    done = false;
    code = e.code;
  }
  std::string text = testing::internal::GetCapturedStdout();
  if (!done) ADD_FAILURE() << "kernel error " << code << "\n" << text;
  if (ok) *ok = done;
  return text;
}
