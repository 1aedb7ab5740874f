#include "select/window_polygon_selection.h"

#include <algorithm>
#include <vector>

#include "core/finders.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/selection.h"

namespace {

// Crossing-number test; a point on the polygon counts as inside.
bool inside_polygon(const int* xy, int n, double px, double py) {
  bool in = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    // On the edge.
    const double cross = (xj - xi) * (py - yi) - (yj - yi) * (px - xi);
    if (cross == 0 && px >= std::min(xi, xj) && px <= std::max(xi, xj) && py >= std::min(yi, yj) &&
        py <= std::max(yi, yj))
      return true;
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

double orient(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Whether segments a-b and c-d cross properly (touching ends do not count).
bool segments_cross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  const double d1 = orient(cx, cy, dx, dy, ax, ay), d2 = orient(cx, cy, dx, dy, bx, by);
  const double d3 = orient(ax, ay, bx, by, cx, cy), d4 = orient(ax, ay, bx, by, dx, dy);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

}  // namespace

int window_box_relation(const int* xy, int n, double x0, double y0, double x1, double y1) {
  if (!xy || n < 3) return 0x04;
  const double cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
  int corners_in = 0;
  for (int k = 0; k < 4; ++k) corners_in += inside_polygon(xy, n, cx[k], cy[k]) ? 1 : 0;
  bool vertex_in = false, crossing = false;
  for (int i = 0; i < n; ++i) {
    const double px = xy[2 * i], py = xy[2 * i + 1];
    if (px > x0 && px < x1 && py > y0 && py < y1) vertex_in = true;
    const int j = (i + 1) % n;
    for (int k = 0; k < 4 && !crossing; ++k)
      crossing = segments_cross(px, py, xy[2 * j], xy[2 * j + 1], cx[k], cy[k], cx[(k + 1) % 4], cy[(k + 1) % 4]);
  }
  if (corners_in == 4 && !vertex_in && !crossing) return 0x01 | 0x02;
  if (corners_in > 0 || vertex_in || crossing) return 0x01;
  return 0x04;
}

int select_in_window_polygon(const int* xy, int count, int flags, const double t[12], int height) {
  if (!xy || count < 3 || !t) return 0;
  const int wanted = flags & 0x07 ? flags & 0x07 : 0x02;
  std::vector<ModelNode*> found;
  for (ModelNode* node = model_list_head; node; node = node->next) {
    int32_t* rec = model_node_entity(node);
    if (!rec || get_record_listdepth(rec) != LEVEL_GROUP) continue;
    if (!(flags & 0x08) && !node_is_visible(node)) continue;
    float box[6];
    if (!record_box(rec, box)) continue;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int c = 0; c < 8; ++c) {
      const double p[3] = {box[c & 1 ? 3 : 0], box[c & 2 ? 4 : 1], box[c & 4 ? 5 : 2]};
      const double x = t[0] * p[0] + t[1] * p[1] + t[2] * p[2] + t[3];
      const double y = height - (t[4] * p[0] + t[5] * p[1] + t[6] * p[2] + t[7]);
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
    bool hit = (window_box_relation(xy, count, x0, y0, x1, y1) & wanted) != 0;
    if (flags & 0x20) hit = !hit;
    if (hit) found.push_back(node);
  }
  if (found.empty()) return 0;
  if (!(flags & (0x40 | 0x80))) selection_clear();
  for (ModelNode* node : found) {
    if (flags & 0x80)
      selection_remove(node);
    else if (!selection_contains(node))
      selection_add(node);
  }
  return static_cast<int>(found.size());
}
