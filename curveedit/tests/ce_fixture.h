// A fresh editor for each test, message boxes noted instead of shown, and a
// top view of one unit per pixel (model y up, window y down from 100).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/message_boxes.h"
#include "curveedit/editor_host.h"
#include "curveedit/editor_input.h"
#include "curveedit/editor_state.h"
#include "curveedit/tool_window.h"
#include "view/redraw.h"

class NotedBoxes : public MessageBoxUi {
 public:
  struct Box {
    std::string text, title;
  };
  std::vector<Box> boxes;
  void Beep() override {}
  int ShowBox(const std::string& text, int) override {
    boxes.push_back({text, ""});
    return IDOK;
  }
  int ShowTitledBox(const std::string& text, const std::string& title, int) override {
    boxes.push_back({text, title});
    return IDOK;
  }
  bool AskText(const std::string&, const std::string&, std::string&) override { return false; }
  int RunHidable(HidableBoxSetup&) override { return IDOK; }
  void BeginWait() override {}
  void RestoreWait() override {}
  void EndWait() override {}
};

class CurveEditorTest : public ::testing::Test {
 protected:
  NotedBoxes boxes_;
  int window_ = 0;

  void SetUp() override {
    ce_state() = EditorState{};
    tool_window_state() = ToolWindowState{};
    curveedit_install_hooks();
    // No tool window: the tests read its look.
    tool_window_host_reset();
    // No windowing: the tests act as the host.
    editor_input_host_reset();
    set_message_box_ui(&boxes_);
  }
  void TearDown() override {
    curveedit_close();
    ce_state() = EditorState{};
    tool_window_state() = ToolWindowState{};
    tool_window_host_reset();
    set_message_box_ui(nullptr);
    set_ce_message_box(nullptr);
    redraw_hooks_reset();
  }

  // Opens one view and gives it the top view.
  void open_top_view() {
    const EditorWindow w = &window_;
    curveedit_open(1, &w, 1.0f, 1.0f, 1.0f, 10.0f, 0, 0);
    set_top_view(0);
  }
  static void set_top_view(int v) {
    const float to_model[12] = {1, 0, 0, 0, 0, -1, 0, 100, 0, 0, 0, 0};
    const float to_screen[12] = {1, 0, 0, 0, 0, -1, 0, 100, 0, 0, 1, 0};
    ASSERT_EQ(curveedit_set_view(v, to_model, to_screen, 0, 0, 200, 100), 1);
  }
  // Adds a curve of points given as x, y, z triples.
  static int add(int key, int type, int closed, const std::vector<float>& xyz, uint32_t flags = 6) {
    return curveedit_add_curve(key, static_cast<int>(xyz.size() / 3), type, 0.5f, 0.5f, 0.5f, flags,
                               closed, xyz.empty() ? nullptr : xyz.data());
  }
  // An open spline's points with its ends repeated three times.
  static std::vector<float> clamped(const std::vector<float>& xyz) {
    std::vector<float> out;
    for (int k = 0; k < 2; ++k) out.insert(out.end(), xyz.begin(), xyz.begin() + 3);
    out.insert(out.end(), xyz.begin(), xyz.end());
    for (int k = 0; k < 2; ++k) out.insert(out.end(), xyz.end() - 3, xyz.end());
    return out;
  }
  static void select(std::initializer_list<SelectedPoint> points) {
    ce_state().point_selection.clear();
    for (const SelectedPoint& p : points) ce_state().point_selection.push_back(p);
  }
  // x, y of the curve's entries.
  static std::vector<float> xy(int curve) {
    std::vector<float> out;
    for (const EditorPoint& p : curve_at(curve).points) {
      out.push_back(p.x);
      out.push_back(p.y);
    }
    return out;
  }
  static std::vector<int> weights(int curve) {
    std::vector<int> w;
    for (const EditorPoint& p : curve_at(curve).points) w.push_back(p.weight);
    return w;
  }
};
