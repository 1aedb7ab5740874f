// Pastes in tests: a private temporary folder for the clipboard file, the
// warning boxes collected, and a clipboard holding one triangle object.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/records.h"
#include "core/shell.h"
#include "model/io/clipboard.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/temp_files.h"

class PasteTest : public ModelTreeTest {
 protected:
  static std::vector<std::string>& warnings() {
    static std::vector<std::string> w;
    return w;
  }
  // The shell services the test starts with: headless, warnings collected.
  static ShellServices collecting_services() {
    ShellServices s = shell_services_headless();
    s.msg_box_warn = [](const char* t) {
      warnings().emplace_back(t);
      return 1;
    };
    return s;
  }
  void SetUp() override {
    ModelTreeTest::SetUp();
    const char* tmp = std::getenv("TMPDIR");
    base_ = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
            (std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "_" +
             std::to_string(getpid()));
    std::filesystem::create_directories(base_);
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    setenv("TMP", base_.c_str(), 1);
    temp_files_reset();
    ASSERT_EQ(temp_dir_init(), 1);
    warnings().clear();
    shell_services_install(collecting_services());
  }
  void TearDown() override {
    shell_services_reset();
    temp_files_reset();
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
    model_list_reset();
    ModelTreeTest::TearDown();
  }
  // A POLYHD object of one flat triangle spanning [0, w] x [0, w / 2] at z 0.
  static Off add_triangle(Off group, float w) {
    const Off p = add_child(group, NODE, POLYHD, "tri");
    std::vector<int32_t> r = header(POLYG3, FACE);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : {0.f, 0.f, 0.f, w, 0.f, 0.f, 0.f, w / 2, 0.f}) r.push_back(float_word(v));
    r[W_DATALEN] = 9;
    lastinsert(at(p), model_buffer, r.data());
    return p;
  }
  // The clipboard holding the triangle object of a new group.
  void copy_triangle(ClipboardRecord* clip, float w) {
    const Off g = add_group("part");
    const Off p = add_triangle(g, w);
    ASSERT_EQ(clipboard_copy(at(p), clip), 1);
  }
  // A Bezier grid surface over [0, w] x [0, h] at height z(x, y) with pu
  // patches along its rows (x) and pv patch rows (y).
  template <class Z>
  static Off add_grid(Off group, float w, float h, int pu, int pv, Z z) {
    const Off s = add_child(group, NODE, SURFACE, "surf");
    for (int r = 0; r < 4 * pv; ++r) {
      const float y = h * (static_cast<float>(r / 4) + static_cast<float>(r % 4) / 3) /
                      static_cast<float>(pv);
      std::vector<float> xyz;
      for (int c = 0; c < 4 * pu; ++c) {
        const float x = w * (static_cast<float>(c / 4) + static_cast<float>(c % 4) / 3) /
                        static_cast<float>(pu);
        for (float v : {x, y, z(x, y)}) xyz.push_back(v);
      }
      const Off row = add_list(s, BEZ_CTRL3, xyz);
      at(row)[W_SUBTYPE] = CONTROL;
    }
    return s;
  }
  static Off add_flat(Off group, float w, float h, int pu, int pv) {
    return add_grid(group, w, h, pu, pv, [](float, float) { return 0.f; });
  }
  std::filesystem::path base_;
  std::vector<std::pair<std::string, std::string>> saved_;
};
