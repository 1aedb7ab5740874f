// Helpers for the tests that run the kernel on the shared models with a
// capped number of threads.
#pragma once

#include <oneapi/tbb/global_control.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>

// The shared test models' folder (RV_TEST_DATA); empty when it is not set.
inline std::filesystem::path test_data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? std::filesystem::path(d) : std::filesystem::path();
}

// At most `threads` threads while the object lives.
class ThreadCap {
 public:
  explicit ThreadCap(int threads)
      : cap_(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads)) {}

 private:
  tbb::global_control cap_;
};
