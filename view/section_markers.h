// The view's marker points as crosses over the finished frame: four lines
// of 15 pixels from each point's window position, white, as keyed pictures
// of the overlay (view/overlays.h). A point added outside a redraw shows at
// once in the active pane. The section placement's markers are drawn by the
// first redraw after it asks for them (section_markers_pending, cleared by
// that redraw) in every pane, and the redraw after that takes them away.
#pragma once

// The crosses of the held marker points in the active pane, shown now.
void show_marker_crosses();

// The overlay pass's part, in its order: begin forgets the crosses shown
// and, when the section placement asks for its markers, takes their points
// (whether it did); each pane then gets its crosses; end clears the ask.
bool section_markers_pass_begin();
void section_markers_draw_pane(int pane);
void section_markers_pass_end(bool drawn);
