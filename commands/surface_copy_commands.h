// Surface > Copy All and Copy Visible: the model's spline surfaces (or its
// visible ones) copied into a new "ALL" or "VISIBLE" group at the end of
// the model (undo step "Copy All" for both).
#pragma once

void OnCopySurf();
void OnCopySurfVis();
// Copy All: at most one tree item selected, no macro recorded, a current
// node, no operation running. Copy Visible: the same with any selection.
bool copy_surf_enabled();
bool copy_surf_vis_enabled();
