#include "dialogs/page_slots.h"

#include <algorithm>

int PageSlots::Add(PageExchange* page) {
  if (!page || count_ >= kMaxHostPages) return 0;
  pages_[static_cast<std::size_t>(count_++)] = page;
  return 1;
}

int PageSlots::SaveAll() const {
  for (int i = 0; i < count_; ++i)
    if (!pages_[static_cast<std::size_t>(i)]->SavePageData()) return i;
  return -1;
}

PageSize host_outer_size(const std::vector<PageSize>& pages, int ok_width, int ok_height) {
  int height = 0;
  int width = 0;
  for (const PageSize& p : pages) {
    height += p.height;
    width = std::max(width, p.width);
  }
  return {std::max(width, 3 * ok_width), height + ok_height + 35};
}

HostButtons host_button_places(int client_width, int ok_width, bool has_help) {
  HostButtons b;
  const int w = ok_width;
  if (has_help) {
    const int gap = client_width - 3 * w;
    b.ok_x = gap / 4;
    b.cancel_x = 2 * gap / 4 + w;
    b.help_x = 3 * gap / 4 + 2 * w;
  } else {
    const int gap = client_width - 2 * w;
    b.ok_x = gap / 3;
    b.cancel_x = 2 * gap / 3 + w;
  }
  return b;
}
