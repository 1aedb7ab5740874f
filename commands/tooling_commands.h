// The commands that hand a triangle model to outside tools for tooling and
// slicing: Split at Parting Line (the separation tool) and Slice (an outside
// slice program writing a slice file beside the document).
#pragma once

void OnMoldSplit();
void OnSlice();
