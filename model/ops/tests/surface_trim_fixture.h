// Grid surfaces and trim groups in the main model for the surface trimming
// tests, with the warnings, status texts and message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/shell.h"
#include "model/ops/surface_trim_dialogs.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/ops/trim_groups.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/trim_domain_clip.h"

class SurfaceTrimTest : public ModelTreeTest {
 protected:
  using PointFn = std::function<void(int r, int c, float p[3])>;

  static std::vector<std::string>& warnings() {
    static std::vector<std::string> w;
    return w;
  }
  static std::vector<std::string>& statuses() {
    static std::vector<std::string> s;
    return s;
  }
  static int& boxes() {
    static int n = 0;
    return n;
  }

  void SetUp() override {
    ModelTreeTest::SetUp();
    warnings().clear();
    statuses().clear();
    boxes() = 0;
    ShellServices s = shell_services_headless();
    s.msg_box_warn = [](const char* t) {
      warnings().emplace_back(t);
      return 1;
    };
    s.msg_box_ok = [](const char*) {
      ++boxes();
      return 1;
    };
    s.set_status_text = [](const char* t) {
      statuses().emplace_back(t);
      return 1;
    };
    shell_services_install(s);
    surface_trim_context_reset();
    surface_trim_hooks_reset();
    trim_switches_reset();
  }
  void TearDown() override {
    surface_trim_hooks_reset();
    surface_trim_context_reset();
    trim_switches_reset();
    kernel_context_reset();
    shell_services_reset();
    ModelTreeTest::TearDown();
  }

  // A grid surface of `rows` rows of `cols` points of the row list type
  // (BEZ_CTRL3 or BSP_CTRL3) as the last child of the group.
  static Off add_surface(Off group, int32_t row_type, int rows, int cols, const PointFn& fn,
                         const char* name = nullptr) {
    std::vector<int32_t> s = header(NODE, SURFACE);
    s.resize(static_cast<std::size_t>(rec_headlen(s.data())));
    if (name) set_record_name(s.data(), name);
    for (int r = 1; r <= rows; ++r) {
      std::vector<int32_t> row = header(row_type, CONTROL);
      row.resize(static_cast<std::size_t>(rec_headlen(row.data())));
      for (int c = 1; c <= cols; ++c) {
        float p[3];
        fn(r, c, p);
        for (float v : p) row.push_back(float_word(v));
      }
      row[W_DATALEN] = 3 * cols;
      s.insert(s.end(), row.begin(), row.end());
      s[W_DATALEN] += static_cast<int32_t>(row.size());
    }
    return off(lastinsert(at(group), model_buffer, s.data()));
  }
  // Bezier control point j (0 to 3) of arc k of a unit circle about the z
  // axis cut into `arcs` equal arcs.
  static void circle_point(int arcs, int k, int j, float p[2]) {
    const double pi = 3.14159265358979323846, step = 2 * pi / arcs;
    const double t0 = k * step, t1 = (k + 1) * step, h = 4.0 / 3.0 * std::tan(step / 4);
    double x = 0, y = 0;
    switch (j) {
      case 0: x = std::cos(t0), y = std::sin(t0); break;
      case 1: x = std::cos(t0) - h * std::sin(t0), y = std::sin(t0) + h * std::cos(t0); break;
      case 2: x = std::cos(t1) + h * std::sin(t1), y = std::sin(t1) - h * std::cos(t1); break;
      default: x = std::cos(t1), y = std::sin(t1); break;
    }
    p[0] = static_cast<float>(x);
    p[1] = static_cast<float>(y);
  }
  // A flat Bezier patch: (r, c) -> origin + (c - 1) / 3 * a + (r - 1) / 3 * b.
  static Off add_flat_patch(Off group, const float o[3], const float a[3], const float b[3]) {
    return add_surface(group, BEZ_CTRL3, 4, 4, [&](int r, int c, float p[3]) {
      for (int k = 0; k < 3; ++k) p[k] = o[k] + (c - 1) / 3.0f * a[k] + (r - 1) / 3.0f * b[k];
    });
  }
  static Words loop2d(int32_t listtype, const std::vector<float>& xy, int32_t subtype = INTER) {
    Words w = header(listtype, subtype);
    w.resize(static_cast<std::size_t>(rec_headlen(w.data())));
    for (float v : xy) w.push_back(float_word(v));
    w[W_DATALEN] = static_cast<int32_t>(xy.size());
    return w;
  }
  // A NODE record of the subtype holding the children, named when given.
  static Words set_of(int32_t subtype, const std::vector<Words>& kids, const char* name = "") {
    Words w = header(NODE, subtype);
    w.resize(static_cast<std::size_t>(rec_headlen(w.data())));
    set_record_name(w.data(), name);
    for (const Words& k : kids) w.insert(w.end(), k.begin(), k.end());
    w[W_DATALEN] = static_cast<int32_t>(w.size()) - rec_headlen(w.data());
    return w;
  }
  // Inserts the record right after rec; its offset.
  static Off add_after(Off rec, const Words& w) {
    return off(nextinsert(at(rec), model_buffer, w.data()));
  }
  static Words words_at(Off rec) { return Words(at(rec), at(rec) + rec_totlen(at(rec))); }
  // The records after rec up to the end of its parent.
  static std::vector<Off> following(Off rec) {
    std::vector<Off> out;
    for (Off r = next_sibling(rec); r >= 0; r = next_sibling(r)) out.push_back(r);
    return out;
  }
  static Words model_words() { return Words(model_buffer, model_buffer + rec_totlen(model_buffer)); }
};
