// Helpers for the tests that run the kernel on the shared models with a
// capped number of threads.
#pragma once

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <vector>

// The shared test models' folder (RV_TEST_DATA); empty when it is not set.
inline std::filesystem::path test_data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? std::filesystem::path(d) : std::filesystem::path();
}

// Every ".stl" file below dir, sorted.
inline std::vector<std::filesystem::path> stl_models(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".stl") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// At most `threads` threads while the object lives.
class ThreadCap {
 public:
  explicit ThreadCap(int threads)
      : cap_(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads)) {}

 private:
  tbb::global_control cap_;
};
