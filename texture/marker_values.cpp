#include "texture/marker_values.h"

#include <utility>

namespace {
MarkerValues g_marker;
}  // namespace

int set_marker_circle_width(int width) { return std::exchange(g_marker.circle_width, width); }
int set_marker_arrow_width(int width) { return std::exchange(g_marker.arrow_width, width); }
int set_marker_arrowhead_length(int length) {
  return std::exchange(g_marker.arrowhead_length, length);
}

const MarkerValues& marker_values() { return g_marker; }
void marker_values_reset() { g_marker = MarkerValues{}; }
