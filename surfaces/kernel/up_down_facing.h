// Whether a (trimmed) Bezier-form grid surface faces up (+z), down (-z),
// stands vertical or mixes both, from the unit normals of its control net at
// every patch corner inside the trims. Where no corner is usable the normal
// is sampled once inside the trim group's last loop; with no loop either the
// surface counts as vertical.
#pragma once

#include <cstdint>

// 1 up, -1 down, 0 vertical, 999 undecided (with two lines on the error
// stream). trim_group may be null; the int is not read.
int classify_up_down_facing(const int32_t* surface, const int32_t* trim_group, int unused);
