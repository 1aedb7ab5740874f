// Slicing a shell of surfaces into horizontal contour levels.
//
// Level k lies at z = bottom + k * step for k = 0, 1, ... while it stays at
// or below top + 0.001. Every surface of the shell is cut by the levels that
// cross its z range (a level on its lowest z moves 1e-6 up, one on its
// highest z 1e-6 down, so that tangent planes still cut); the pieces of each
// level are joined up to the gap fill tolerance and oriented. The result is a
// GROUP with one INTERSET3 set per level, in level order, inserted right
// after the shell; levels without curves give empty sets. A step that is not
// above zero is refused before anything changes.
#pragma once

#include <cstdint>
#include <string>

// The program-wide values of the slice (not kept in the settings file).
struct SliceSurfaceValues {
  double bottom = -1.0;
  double top = 1.0;
  double step = 1.0;
  double tolerance = 0.1;  // the kernel gets tolerance / 2, / 8 and / 16
  double gap_fill = 1.0;   // largest gap closed when joining pieces
};
SliceSurfaceValues& slice_surface_values();

// Messages.
constexpr const char* kSliceSelectShell = "Please select shell!";
constexpr const char* kSliceBadStep = "The slice step must be greater than zero.";

// Counts of the last slice_surfaces run.
struct SliceSurfaceCounts {
  int levels = 0;
  int contours = 0;
  int open_contours = 0;
};

// Slices the shell (a GROUP of the main model) with the values; answers the
// result group or null (not a GROUP: kSliceSelectShell; step <= 0 or not a
// number: kSliceBadStep; both as warnings, the model unchanged).
int32_t* slice_surfaces(int32_t* group, const char* suffix, const SliceSurfaceValues& values,
                        SliceSurfaceCounts* counts = nullptr);
// The same with slice_surface_values().
int32_t* slice_surfaces(int32_t* group, const char* suffix);

// The number of levels from bottom to top (top inclusive within 0.001);
// 0 when step <= 0 or top lies below bottom.
int slice_level_count(const SliceSurfaceValues& values);
