// The 2D drawing's values (drawing2d/sheet/drawing2d_values.h) and the
// program's settings: their copies from and to the settings, and the header
// block's texts from them.
#pragma once

// Each non-empty TWODHEADER setting into its cell; empty ones leave the cell.
void load_header_texts();

// Installs the copies of the 2D drawing's values into the settings copy of
// the shell.
void drawing2d_values_install();
