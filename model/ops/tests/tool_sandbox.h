// Tests that run stub tools: a temporary folder with program/ (the system
// folder, where the stubs go) and temp/ (the temp folder), TMP, TEMP and
// TMPDIR put back afterwards, and the message boxes collected.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/folder_registry.h"
#include "core/shell.h"
#include "model/temp_files.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/io/tool_runner.h"
#include "model/triangle_topology.h"

// Texts of the message boxes shown since the services were installed.
inline std::vector<std::string>& collected_boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

// Headless shell services whose OK boxes, and warnings with `warnings`, are
// collected instead of shown.
inline void install_collecting_boxes(bool warnings) {
  ShellServices s = shell_services_headless();
  s.msg_box_ok = [](const char* text) {
    collected_boxes().emplace_back(text);
    return 1;
  };
  if (warnings)
    s.msg_box_warn = [](const char* text) {
      collected_boxes().emplace_back(text);
      return 1;
    };
  shell_services_install(s);
  collected_boxes().clear();
}

// The element after the option, or "" when the option is absent.
inline std::string option_value(const std::vector<std::string>& v, const std::string& option) {
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    if (v[i] == option) return v[i + 1];
  return {};
}

class ToolSandbox {
 protected:
  // The folder <temp>/<name>_<pid> made afresh with program/, temp/ and
  // `more` in it.
  void enter_sandbox(const std::string& name, std::initializer_list<const char*> more) {
    for (const char* v : {"TMP", "TEMP", "TMPDIR"})
      if (const char* value = std::getenv(v)) saved_env_.emplace_back(v, value);
    base_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(base_);
    for (const char* d : {"program", "temp"}) std::filesystem::create_directories(base_ / d);
    for (const char* d : more) std::filesystem::create_directories(base_ / d);
    set_system_dir((base_ / "program").c_str());
    temp_files_reset();
    ASSERT_EQ(temp_dir_set(base_ / "temp"), 1);
  }
  void leave_sandbox() {
    tool_env_clear();
    shell_services_reset();
    temp_files_reset();
    set_system_dir(nullptr);
    for (const char* v : {"TMP", "TEMP", "TMPDIR"}) ::unsetenv(v);
    for (auto& [v, value] : saved_env_) ::setenv(v.c_str(), value.c_str(), 1);
    std::filesystem::remove_all(base_);
  }
  // The lines the stubs wrote to args.log.
  std::vector<std::string> args() const {
    std::ifstream in(base_ / "args.log");
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The names in the temp folder.
  std::vector<std::string> temp_files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(get_temp_dir()))
      out.push_back(e.path().filename());
    return out;
  }

  std::filesystem::path base_;

 private:
  std::vector<std::pair<std::string, std::string>> saved_env_;
};

// A record tree fixture in a tool sandbox.
class ToolModelTest : public ModelTreeTest, public ToolSandbox {
 protected:
  // A triangle model of n triangles (x offset by dx) named name; its offset.
  static Off add_model(const char* name, int n, float dx = 0) {
    const Off g = add_group(name);
    const Off p = add_polyhd(g, n, dx);
    set_record_word20(at(p), 1);
    EXPECT_EQ(ensure_icktxt(at(p), at(g), ICKTXT_OBJECT_COLOUR, 0), 1);
    return g;
  }
};
