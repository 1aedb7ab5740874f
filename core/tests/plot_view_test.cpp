// Plot view defaults and the core's default status hooks.
#include "core/plot_view.h"

#include <gtest/gtest.h>

#include "core/core_defaults.h"
#include "core/core_hooks.h"
#include "core/msgout.h"

namespace core_plot_view_test {

TEST(PlotView, StartUpGivesTheViewItsWorldBox) {
  core_world_window[0] = 5;
  core_device_window[2] = 1;
  core_defaults_init();
  const float world[4] = {-1000, -1000, 1000, 1000}, window[4] = {0, 0, 800, 800};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(core_world_window[k], world[k]);
    EXPECT_EQ(core_device_window[k], window[k]);
  }
  EXPECT_FALSE(plot_device_on());
  EXPECT_EQ(plot_redraw_panes(1, 2, 3, 4, 1), 0);
  plot_device_shutdown();
}

int g_noops = 0;

TEST(StatusHooks, OnlyTheForwardingHookReachesTheNoOpCallback) {
  g_noops = 0;
  core_hooks().noop_callback = [] { ++g_noops; };
  empty_hook(761);
  texture_surface_hook(nullptr, nullptr, 3);
  EXPECT_EQ(g_noops, 0);
  empty_hook_forwarding(1157);
  EXPECT_EQ(g_noops, 1);
  core_start_hooks();
  EXPECT_EQ(g_noops, 2);
  core_hooks_reset();
  empty_hook_forwarding(1163);
  EXPECT_EQ(g_noops, 2);
}

}  // namespace core_plot_view_test
