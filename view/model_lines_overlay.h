// Model-space line segments shown over the kept frame of the 3D view: the
// pass calls the tool's provider once a pane, and the segments become a
// keyed picture of that pane in the tool's key family.
#pragma once

#include <cstdint>
#include <vector>

// segments: pairs of (x, y, z) points. Empty takes the family's pictures of
// the current window away.
void show_model_lines(uint64_t family, const std::vector<float>& segments, const float rgb[3]);
