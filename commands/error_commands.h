// The error triangle commands (Delete Errors and Separate Errors, one error
// kind or all, and the Grouped Errors switch) and the error locator commands
// (Active, Next and Previous Error, Select in Model Tree, Highlight).
#pragma once

#include <cstdint>

// The cores, replaceable by tests (the start state holds the real ones).
struct ErrorTriangleCores {
  int32_t* (*delete_triangles)(int32_t** list, int count, int bit) = nullptr;
  // 0 when memory ran out.
  int32_t* (*separate_triangles)(int whole_model, int collect, int32_t** list, int count,
                                 int bit) = nullptr;
};
ErrorTriangleCores& error_triangle_cores();
void error_triangle_cores_reset();

// Delete and Separate of the command's row (ID_DEL_STL_* and ID_SEP_STL_*).
void RunErrorTriangleCommand(int command);
void OnSepStlCollect();
bool sep_stl_collect_enabled();
bool sep_stl_collect_checked();

void DoLocateerrorsActive();
void DoLocateerrorsNexterror();
void DoLocateerrorsPreviouserror();
void DoLocateerrorsSelectInTree();
void DoLocateerrorsShowthrough();

// Update rules of the checkable locator commands: disabled while recording.
bool locator_toggle_enabled();
bool locate_active_checked();
bool locate_select_in_tree_checked();
bool locate_show_through_checked();

// The fit of the view to a located error's box (null: the active pane's
// camera fitted).
using LocatorFit = void (*)(const float box[6]);
void set_locator_fit(LocatorFit fit);

// The document hooks and the view refresh's reset filled.
void install_error_commands();
