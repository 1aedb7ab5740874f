// Commands on a whole shell of surfaces: the surface slice (command 20397,
// undo step "Slice"), the parting line (command 20374, undo step "Parting
// line"), Surface > Clean-Up... (undo step "Optimize surfaces"), the split
// with a parting surface (undo step "Solid split") and the four side block
// (command 20376, undo step "Four side block"), with their update rules.
#pragma once

// The slice range starts at the current record's z extent (cut to three
// decimals), the slice page of the print preparation settings is shown, and
// the shell is sliced into a "SURF Sliced" group of contour levels.
void OnSurfaceSlice();
// The shell cut at its silhouettes into ".upper", ".lower", ".parting" and
// ".problem" groups.
void OnSurfacePartingLine();
// The clean-up options asked, the shell cleaned, the statistics shown.
void OnSurfaceOptimize();

// Split with Parting Surface on the current surface: the ".upper" group
// selected and shown with ".lower", the rest of the model hidden.
void OnSurfaceSolidSplit();
// The four side block of the current curve set, its values asked.
void OnFourSideBlock();

// A current node alone selected, no macro recorded, no operation running,
// the current record neither a texture box nor an intersection curve.
bool surface_optimize_enabled();
