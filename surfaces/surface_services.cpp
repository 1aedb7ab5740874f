#include "surfaces/surface_services.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "surfaces/trim_domain_clip.h"

namespace {

// Inserts rec as the first child of the list *group of b; *group follows a
// move of the block.
int insert_first_child(RecordBuffer* b, int32_t** group, const std::vector<int32_t>& rec) {
  if (!b || !b->root || !group || !*group) return 0;
  const std::ptrdiff_t at = *group - b->root;
  if (!ensure_buffer_capacity(b, rec.size())) return 0;
  *group = b->root + at;
  return firstinsert(*group, b->root, rec.data()) ? 1 : 0;
}

}  // namespace

std::vector<int32_t> param_rect_loop(double a, double b, double margin) {
  const auto lo = static_cast<float>(-margin), hu = static_cast<float>(a + margin),
             hv = static_cast<float>(b + margin);
  return point_list_record(POLYG2, FRAME, {lo, lo, hu, lo, hu, hv, lo, hv});
}

int add_param_rect_trim(double a, double b, int32_t** group, double margin, RecordBuffer* buffer) {
  return insert_first_child(buffer, group, param_rect_loop(a, b, margin));
}

int add_param_strip_trim(int32_t** group, float x0, float y0, float x1, float y1, RecordBuffer* buffer) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(y1) || !(x1 >= 0 && x1 <= kMaxStripPatches))
    return 0;
  const int count = static_cast<int>(x1);
  std::vector<float> xy = {x1, y1, x0, y1, x0, y0};
  xy.insert(xy.begin(), {x1, y0});
  for (int i = 0; i <= count; ++i)
    xy.insert(xy.end(), {i == count ? static_cast<float>(count) - 0.25f : static_cast<float>(i) + 0.25f, y0});
  return insert_first_child(buffer, group, point_list_record(POLYG2, INTER, xy));
}
