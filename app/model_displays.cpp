#include "app/model_displays.h"

#include "core/alloc.h"
#include "model/model_list.h"
#include "view/surface_display.h"

int refresh_model_displays() {
  if (!model_list_head || !model_buffer) return 0;
  rebuild_all_displays();
  return 1;
}

ColorPageLink& color_page_link() {
  static ColorPageLink link;
  return link;
}
