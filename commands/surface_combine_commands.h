// The Combine menu's surface trims and blends on the pair trimming driver
// (model/ops/surface_pair_trim.h): Trim Surface/Surface ("int"), Trim
// Surface/All ("mul"), Rolling Ball Blend ("rol"), Variable Radius Blend
// ("vrb", its radii picked along the curve in the view) and Free-Form Blend
// ("des", between the surfaces' curved trim loops), and Union All/All, each
// with its undo step and the large-model question first; the second surface
// is clicked in the 3D view.
#pragma once

void OnTrimSurfSurf();
void OnTrimSurfAll();
void OnRollingBall();
void OnTrimVariable();
void OnFreeformBlend();
// Union All/All on the whole model (undo step "Union All").
void OnSurfaceUnionAll();
bool union_all_enabled();
// Invert Cut Part and Delete Trim on the current record (undo steps "Invert
// cut" and "Delete Trim"); Invert for a current surface, Delete for a
// trimmed surface or a record of a shell holding surfaces.
void OnSurfaceInvertCut();
void OnSurfaceUnTrim();
bool invert_cut_enabled();
bool untrim_enabled();
// Multiple Blend on the current surface, after "Are all surface normals
// oriented properly?" is answered Yes (undo step "Multiple Blend").
void OnMultipleBlend();
bool multiple_blend_enabled();
// Trim Curve/Surface with the current 3D curve (undo step "Trim
// Curve/Surf"); enabled while the model holds a marked surface.
void OnTrimCurveSurf();
bool trim_curve_surf_enabled();
// Combine Settings: the trim tolerance and the force-closed flag; enabled
// unless a macro is being recorded.
void OnCombineSettings();
bool combine_settings_enabled();

// A current surface, at most one item selected, no macro recorded, no
// operation running, and two marked surfaces in the model (the display
// flag byte's bit 1, two_surfaces_marked).
bool surface_pair_enabled();
// Free-Form Blend: a current surface as for Multiple Blend, and two surfaces
// of the model marked.
bool freeform_blend_enabled();

// Fills the operations' view services (the pick in the view, the surface
// under a pixel, the immediate drawing, the model tree, the temporary
// curves) from the program's.
void install_surface_trim_view_hooks();
