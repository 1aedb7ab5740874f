// Edit > Save Clip Curves (the clipping page's section curves copied into the
// model, one "Clip curves" set per plane that has curves) and Slice
// Visible... (the visible models cut across X at every whole unit inside
// them, kept as one "Clip curves" set).
#pragma once

void OnEditSaveClipdata();
void OnSliceDirect();
// Save Clip Curves' update rule: idle, a model loaded, some clip curves made.
bool save_clip_curves_enabled();
