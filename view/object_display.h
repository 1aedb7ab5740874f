// The view's object display commands: hide, show, shading, fit and blink
// of the picked object, and the view-wide Hide All, Show All, Show Errors
// Only and Display All.
#pragma once

#include <cstdint>

// The highlight marker of the blink: none (null), the selected objects
// (kHighlightSelected) or one record.
void set_highlight_marker(const int32_t* rec);
void set_highlight_selected();
// Whether a blink marks the record (the scene's record filter).
bool blink_record_filter(const int32_t* rec);
// Draws the marked records highlighted, waits 200 ms, draws them normally.
void blink_scene();
// Fits the active pane to the drawn objects (all of them) and redraws.
void view_fit_to_objects();
// Fits every pane's camera to the node's triangles and curves (the whole
// scene when null) and tells the view of the change; no redraw.
struct ModelNode;
void view_fit_all_panes(ModelNode* node, int recompute);
