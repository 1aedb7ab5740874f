// Program-wide option values of the core that higher libraries and the
// preference pages set.
#pragma once

// 1 while the texture mapping command runs one of its mesh operations: the
// gap zipper skips its pre-pass.
extern int zip_prepass_off;
// The "Error Filtering" preference, 1 (strict) to 4; the gap zipper runs its
// pre-pass only at 4.
extern int error_filter_level;

// Back to the start values.
void option_values_reset();
