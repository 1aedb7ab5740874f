// The commands that hand a triangle model to outside tools for tooling and
// slicing: Split at Parting Line (the separation tool) and Slice (an outside
// slice program writing a slice file beside the document).
#pragma once

// Split at Parting Line: a triangle model through the separation tool, a
// surface model by its parting line.
void OnMoldSplit();
void OnSlice();
// "Slices...": for a surface model the surface slice; for a triangle model
// the modeless "Slice nodes" dialog on the current node, the program busy
// until its OK or Cancel.
void OnSliceGenerate();
