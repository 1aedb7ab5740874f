// The commands that hand a triangle model to outside tools for tooling and
// slicing: Split at Parting Line (the separation tool) and Slice (an outside
// slice program writing a slice file beside the document).
#pragma once

void OnMoldSplit();
void OnSlice();
// "Slices...": the modeless "Slice nodes" dialog on the current node; the
// program stays busy until its OK or Cancel. Enabled when the dialog is
// built in.
void OnSliceGenerate();
bool slice_generate_enabled();
