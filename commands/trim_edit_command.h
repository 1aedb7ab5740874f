// Edit Trimcurves: the document's command that opens the trim-curve editor
// on the current surface or trim curve, as one undo step "Edit trimcurve";
// input stays disabled until the editor ends.
#pragma once

void OnEditTrimcurves();
// One tree item at most, no macro recording, a current node, idle, and the
// node a trimmed surface or a trim curve.
bool edit_trimcurves_enabled();
// Whether the editor is installed.
bool edit_trimcurves_core_present();
