// The 2D drawing's values (drawing2d/sheet/drawing2d_values.h) and the
// program's settings: their copies from and to the settings, and the header
// block's texts from them.
#pragma once

#include <cstdint>

// Each non-empty TWODHEADER setting into its cell; empty ones leave the cell.
void load_header_texts();
// The TWODHEADER setting of a header cell; 0 for cells (0, 0) and (1, 0)
// and outside the block.
int32_t header_setting_id(int row, int column);

// Installs the copies of the 2D drawing's values into the settings copy of
// the shell.
void drawing2d_values_install();
