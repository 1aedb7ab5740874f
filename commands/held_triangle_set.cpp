#include "commands/held_triangle_set.h"

std::uint32_t held_triangle_set = 0;
std::uint32_t held_set_stamp = 0;

void held_triangle_set_reset() {
  held_triangle_set = 0;
  held_set_stamp = 0;
}
