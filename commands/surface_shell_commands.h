// Commands on a whole shell of surfaces: the surface slice (command 20397,
// undo step "Slice"), the parting line (command 20374, undo step "Parting
// line"), Surface > Clean-Up... (undo step "Optimize surfaces"), the split
// with a parting surface (undo step "Solid split") and the four side block
// (command 20376, undo step "Four side block"), with their update rules.
#pragma once

#include <cstdint>
#include <vector>

// The slice range starts at the current record's z extent (cut to three
// decimals), the slice page of the print preparation settings is shown, and
// the shell is sliced into a "SURF Sliced" group of contour levels.
void OnSurfaceSlice();
// The shell cut at its silhouettes into ".upper", ".lower", ".parting" and
// ".problem" groups.
void OnSurfacePartingLine();
// The clean-up options asked, the shell cleaned, the statistics shown.
void OnSurfaceOptimize();

// Split with Parting Surface on the current surface: the first new record
// (the ".upper" group) selected and shown alone, then the others (".lower")
// added to the display.
void OnSurfaceSolidSplit();
// The split's core: 1 and the new records in *made, the first to select;
// 0 after its own message. Tests put a fake in.
using SolidSplitCore = int (*)(int32_t* record, std::vector<int32_t*>* made);
SolidSplitCore& solid_split_core();
// The four side block of the current curve set, its values asked.
void OnFourSideBlock();
// The ruler block (command 20375): its core is not built, so the row stays
// disabled and says so when reached.
void OnRulerBlock();

// A current node alone selected, no macro recorded, no operation running,
// the current record neither a texture box nor an intersection curve.
bool surface_optimize_enabled();
