// One split of a box tree's node: the items' box centres spread most along
// some axis; the item with the median centre along it goes to the middle,
// those before it to its left (ties in `before` order). A centre that is not
// a number sorts as infinity and adds nothing to the spread.
#pragma once

#include <algorithm>
#include <cmath>

// box_of(item) gives the item's box (lo x y z, hi x y z); answers the middle.
template <class It, class BoxOf, class Before>
It median_split(It first, It last, BoxOf&& box_of, Before&& before) {
  auto centre = [&](const auto& item, int axis) {
    const float* b = box_of(item);
    return double(b[axis]) + double(b[axis + 3]);
  };
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (It i = first; i != last; ++i)
    for (int a = 0; a < 3; ++a) {
      const double c = centre(*i, a);
      lo[a] = std::min(lo[a], c);
      hi[a] = std::max(hi[a], c);
    }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  const It mid = first + (last - first) / 2;
  std::nth_element(first, mid, last, [&](const auto& x, const auto& y) {
    double cx = centre(x, axis), cy = centre(y, axis);
    if (std::isnan(cx)) cx = INFINITY;
    if (std::isnan(cy)) cy = INFINITY;
    return cx < cy || (cx == cy && before(x, y));
  });
  return mid;
}
