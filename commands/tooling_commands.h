// The commands that hand a triangle model to outside tools for tooling and
// slicing: Split at Parting Line (the separation tool) and Slice (an outside
// slice program writing a slice file beside the document).
#pragma once

// Split at Parting Line: a triangle model through the separation tool, a
// surface model by its parting line.
void OnMoldSplit();
// Slices...: a surface model runs the surface slice; the slice dialog of
// triangle models is not built and says so.
void OnSliceGenerate();
void OnSlice();
