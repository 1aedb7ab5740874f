// Show bounding box (the display preference of the selection's box, a
// command that macros record) and Invert Selection (within the parents of
// the selected tree items).
#pragma once

// Flips STG_DPY_SHOWSELBOX, stores it, shows it on the open Viewing page,
// redraws and records its macro line (no keys).
void OnShowSelBbox();
// Enabled with a current node, whether or not a macro is recorded.
bool show_sel_bbox_enabled();
bool show_sel_bbox_checked();

// Inverts the selection in the model tree and redraws; no undo step.
void OnEditInvertSelection();
// Disabled while a macro is recorded or without an active view; else
// enabled when something is selected, no operation runs and the selected
// items share one level.
bool invert_selection_enabled();
