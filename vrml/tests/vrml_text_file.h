// Test files for the VRML parser: texts written into a folder of their own
// per test, removed again with the fixture, and readers on them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "vrml/vrml_input.h"

class VrmlFiles {
 public:
  VrmlFiles() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::path(::testing::TempDir()) / ("vrml_" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~VrmlFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes text (bytes as given) to dir/name and gives its path.
  std::filesystem::path write(const std::string& name, std::string_view text) const {
    const auto path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// A reader on a text, with the read-error messages kept.
class VrmlReaderTest : public ::testing::Test {
 protected:
  QvReader& open(std::string_view text) {
    reader_.reset();
    reader_ = std::make_unique<QvReader>(files_.write("in.wrl", text));
    return *reader_;
  }
  bool has_message(std::string_view m) const {
    for (const auto& s : trace_.messages)
      if (s == m) return true;
    return false;
  }
  VrmlFiles files_;
  QvTrace trace_{0, 0, {}, true};
  std::unique_ptr<QvReader> reader_;
};
