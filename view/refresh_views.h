// The document's view refresh after a model change: the located errors are
// dropped, the error overlays rebuilt and every view redrawn.
#pragma once

// Installed by the selection and document code at start-up (defaults:
// nothing to do). Tests put doubles in their place.
struct RefreshViewsHooks {
  // Frees the program-wide document's located-error lists.
  void (*reset_error_locator)() = nullptr;
  // Rebuilds the error overlays from the current error sets.
  void (*refresh_error_overlays)() = nullptr;
};

RefreshViewsHooks& refresh_views_hooks();

void refresh_views();
