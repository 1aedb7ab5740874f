#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "core/drawing_services.h"
#include "core/shell.h"
#include "view/display_values.h"
#include "view/scene.h"
#include "view/view_camera.h"
#include "view/view_services.h"

namespace view_view_services_test {

namespace {

int32_t* add(int32_t* list, int32_t listtype, int32_t subtype, const char* name = nullptr) {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
  init_record(h.data(), listtype, subtype);
  if (name) set_record_name(h.data(), name);
  return lastinsert(list, model_buffer, h.data());
}

}  // namespace

TEST(ViewServices, MaterialsTexturesAndTheTemporarySet) {
  core_memory_reset();
  model_init();
  model_block_init();
  model_list_reset();
  add(nullptr, NODE, GROUP, "first");
  int32_t* mats = add(nullptr, NODE, MATERIALS);
  add(mats, NODE, GROUP, "steel");
  mats = rec_end(model_buffer + rec_headlen(model_buffer));
  EXPECT_EQ(find_material_by_name(model_buffer, "steel"), rec_data(mats));
  EXPECT_EQ(find_material_by_name(model_buffer, "gold"), nullptr);

  int32_t* g = model_buffer + rec_headlen(model_buffer);
  ASSERT_EQ(add_curve_to_temp_set(rec_end(g)), 1);
  EXPECT_EQ(temp_set_count(), 1u);
  EXPECT_EQ(temp_set_curve(0), rec_end(g));
  EXPECT_EQ(add_curve_to_temp_set(model_buffer), 0);
  release_model_buffers();
  EXPECT_EQ(model_buffer, nullptr);
  EXPECT_EQ(temp_set_count(), 0u);
  noop_callback();
  model_list_reset();
  core_memory_reset();
  core_hooks_reset();
}

TEST(ViewServices, DrawingServicesOfTheView) {
  core_memory_reset();
  model_init();
  model_block_init();
  model_list_reset();
  int32_t* g = add(nullptr, NODE, GROUP, "first");
  const std::vector<float> xs = {-10, 0, 0, 30, 5, 2};
  std::vector<int32_t> c(12, 0);
  init_record(c.data(), POLYL3, PDATA);
  for (float x : xs) c.push_back(float_word(x));
  c[W_DATALEN] = 6;
  int32_t* object = add(g, NODE, INTERSET3);
  lastinsert(object, model_buffer, c.data());
  g = model_buffer + rec_headlen(model_buffer);
  int32_t* empty = add(nullptr, NODE, GROUP, "empty");

  // Headless: nothing is drawn and nothing measured.
  float tol = -1;
  EXPECT_EQ(model_get_box(g, &tol), 0);
  InteractiveDeform d;
  EXPECT_EQ(run_interactive_deform(d), 0);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  EXPECT_EQ(drag_line_in_view(&x1, &y1, &x2, &y2, 1), 0);

  install_view_drawing_services();
  // The active pane for the surface commands.
  {
    ViewPanes& v = view_panes();
    v.active_pane = 0;
    v.height = 200;
    v.camera[0].eye = {0, 0, 50};
    v.camera[0].target = {0, 0, 10};
    v.viewport[0] = {0, 0, 300, 200};
    current_view_kind = 5;
    const ActivePaneView a = active_pane_view();
    EXPECT_FLOAT_EQ(a.direction[2], 40);
    EXPECT_EQ(a.standard_view, 5);
    EXPECT_FLOAT_EQ(a.viewport[2], 300);
    EXPECT_FLOAT_EQ(a.viewport[3], 200);
    current_view_kind = -1;
    EXPECT_EQ(active_pane_view().standard_view, -1);
    view_panes_reset();
  }
  g = model_buffer + rec_headlen(model_buffer);
  object = rec_data(g);
  int32_t* curve = rec_data(object);
  empty = rec_end(g);
  struct Case {
    const char* what;
    const int32_t* entity;
    int accuracy, result;
    float tol;
  } cases[] = {
      {"model", g, 1, 1, 0.1f},        {"object", object, 1, 1, 0.1f},
      {"coarse", g, 0, 1, 0.4f},       {"fine", object, 2, 1, 0.025f},
      {"no box", empty, 1, 1, 0.5f},   {"root", model_buffer, 1, 0, -1},
      {"curve", curve, 1, 0, -1},
  };
  for (const Case& k : cases) {
    display_values().shading_accuracy = k.accuracy;
    tol = -1;
    EXPECT_EQ(model_get_box(k.entity, &tol), k.result) << k.what;
    EXPECT_FLOAT_EQ(tol, k.tol) << k.what;
  }
  display_values().shading_accuracy = 1;

  // The temporary set: kept sets survive a clear.
  ASSERT_EQ(add_curve_to_temp_set(curve), 1);
  EXPECT_EQ(temp_set_draw_mode(), 1);
  set_temp_set_keep(0);  // the flag is the value + 1
  clear_temp_curve_set();
  EXPECT_EQ(temp_set_count(), 1u);
  set_temp_set_keep(-1);
  clear_temp_curve_set();
  EXPECT_EQ(temp_set_count(), 0u);
  EXPECT_EQ(temp_set_draw_mode(), 0);
  set_temp_set_draw_mode(2);
  EXPECT_EQ(temp_set_draw_mode(), 2);

  shell_services_reset();
  release_model_buffers();
  model_list_reset();
  core_memory_reset();
  core_hooks_reset();
}

TEST(ViewServices, MarkerPointsHoldAtMost497) {
  const ShellServices saved = shell_services();
  shell_services_reset();
  const float p[3] = {1, 2, 3};
  EXPECT_EQ(marker_point_add(p), 0) << "headless: no markers";
  install_view_drawing_services();
  marker_points_clear();
  for (int i = 0; i < 497; ++i) ASSERT_EQ(marker_point_add(p), 1) << i;
  EXPECT_EQ(marker_point_add(p), 0);
  EXPECT_EQ(view_marker_count(), 497u);
  EXPECT_EQ(view_marker_point(496)[2], 3.0f);
  EXPECT_EQ(view_marker_point(497), nullptr);
  marker_points_clear();
  EXPECT_EQ(view_marker_count(), 0u);
  shell_services_install(saved);
}

}  // namespace view_view_services_test
