// The commands that hand a triangle model to outside tools for tooling and
// slicing: Split at Parting Line (the separation tool) and Slice (an outside
// slice program writing a slice file beside the document).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Split at Parting Line: a triangle model through the separation tool, a
// surface model by its parting line.
void OnMoldSplit();
// Slice: the current triangle model, in strictly positive space, through the
// slice program the profile names (group "EOS", value "Slicer") into the
// slicer page's file; disabled while no usable program is named.
void OnSlice();
std::filesystem::path slicer_program();
bool slice_enabled();
// Fix slices: the tolerance dialog, then the current slices' gaps closed.
void OnSliceFix();
bool slice_fix_enabled();
// Z-compensate: the current model through the repair program's Z
// compensation.
void OnStlZcompen();
// The result of an outside tool shown: the source's file name record added
// (when it had one), the tree rebuilt with the result selected, the busy
// cursor raised, the current node refreshed and fitted (hide_others as the
// refresh takes it), the document marked modified.
void show_tool_result(int32_t* result, const std::string& file, int hide_others);
bool zcompen_enabled();
// Draft Angles: with interactive draft generation (the Tooling page's
// switch, 0 at start) the draft bar goes on; else only the document is marked
// modified.
void OnMoldDraft();
int& mold_draft_interactive();
bool mold_draft_enabled();
// "Slices...": for a surface model the surface slice; for a triangle model
// the modeless "Slice nodes" dialog on the current node, the program busy
// until its OK or Cancel.
void OnSliceGenerate();
