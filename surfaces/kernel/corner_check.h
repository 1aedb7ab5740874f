// The sharp-corner check of rolling-ball marches: after a step that switched
// patch borders, the unit normals of each surface whose border was crossed
// are compared on both sides of the border. A turn of more than 5 degrees
// ends the operation with kernel error 16.
#pragma once

#include <cstdint>

// cos 5 degrees: a normal pair whose |dot| is below it is a sharp corner.
constexpr double kSharpCornerCos = 0.996194698;

// border_record: 2 bits per variable of the four SXS variables (1 the upper
// border was switched, 2 the lower one). Runs on the engine's current point.
void march_corner_check_step(std::uint64_t border_record, void* user);
