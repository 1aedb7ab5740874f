#include "view/refresh_views.h"

#include "view/redraw.h"

RefreshViewsHooks& refresh_views_hooks() {
  static RefreshViewsHooks hooks;
  return hooks;
}

void refresh_views() {
  const RefreshViewsHooks& h = refresh_views_hooks();
  if (h.reset_error_locator) h.reset_error_locator();
  if (h.refresh_error_overlays) h.refresh_error_overlays();
  redraw_all_views("refresh_views");
}
