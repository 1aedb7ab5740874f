// The commands that project surfaces onto a surface and paste the
// clipboard onto surfaces: Project to Surface, Paste to Surface and Paste to
// Surface Curve, on the current node's record, with their update rules.
#pragma once

// Project to Surface (undo step "Project to Surface").
void OnProjectSurface();
// Paste to Surface: the document's clipboard at a picked point (undo step
// "Paste to Surface").
void OnPasteToSurface();
// Paste to Surface Curve: copies along a path clicked on a surface (undo
// step "Paste along Curve").
void OnPasteAlongSurfaceCurve();

// A model, no operation running, and every selected node's entity plain
// (neither a texture box nor an intersection curve); the pastes also need a
// copy on the document's clipboard.
bool project_surface_enabled();
bool paste_to_surface_enabled();
// Paste to Surface Curve: a current plain node alone selected, no macro
// recorded, no operation running, and a copy on the clipboard.
bool paste_along_curve_enabled();
