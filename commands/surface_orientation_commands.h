// Flip and Auto-Orient: the surfaces of the current group turned over, and
// the shown surfaces of the model turned to face outward.
#pragma once

// Flip: for a group of surfaces (no triangle model, no facet set), each of
// its surfaces turned over (undo step "Flip normals"); the selection is kept.
// A mesh says "Please select a surface model.", another level "Please select
// a shell.". Recorded and replayed in macros.
void OnSurfaceOrient();
// Auto-Orient: the checks of Flip up to the mesh, then the model's shown
// surfaces turned outward (undo step "Orient all"); any level.
void OnSurfaceOrientAll();
// Update rule of both: a current node that is neither a texture box nor an
// intersection curve, alone selected, no operation running.
bool surface_orient_enabled();
