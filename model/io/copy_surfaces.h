// Copy All and Copy Visible: the spline surfaces of the whole model gathered
// into a new group at its end.
#pragma once

#include <cstdint>

// Out codes of copy_surfaces.
constexpr int kCopySurfacesNoMemory = 0;
constexpr int kCopySurfacesNothing = 6;

// Every displayed surface of the model (only the visible ones with
// visible_only) copied into a new COLLECTION group "ALL" or "VISIBLE"
// appended to the model with the first group's file name and header flag;
// triangle surfaces in the copy become plain surface lists (message 41587,
// once). The new group, or null with *code kCopySurfacesNothing when
// nothing was collected, kCopySurfacesNoMemory when the group could not be
// added.
int32_t* copy_surfaces(int32_t* model, int visible_only, int* code);
