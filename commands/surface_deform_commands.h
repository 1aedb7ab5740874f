// The commands that build and reshape surfaces on the current node's record:
// Extrude, Rotate and Skin (surfaces from curves and sections), Section Placement, the numeric
// Bend, Twist, Taper and Stretch, Top to Bottom and Cross to Length, with
// their update rules; Twist and Taper dragged in the view. The dragged Bend
// and Stretch are not bound here.
#pragma once

// Extrude (undo step "Extrude"): walls swept from a curve or a curve set,
// closed ones capped as asked; walls that are no surface model stay in the
// model unselected.
void OnSurfaceExtrude();
// Build (undo step "Pipe" in edition 2, else "Build"): the sections swept
// along the profile, the selection kept.
void OnSurfaceBuild();
// Create Silhouette ("Create silhouette") and Apply Silhouette ("Apply
// silhouette", the selection kept) on a surface of sections.
void OnCreateSilhouette();
void OnApplySilhouette();
// Rotate (undo step "Rotate"): a surface of revolution from the section.
void OnSurfaceRotate();
// Skin (undo step "Skin"): a surface through the section curves.
void OnSurfaceSkin();
// Section Placement (undo step "Section Placement").
void OnSectionParameters();
// The numeric deformations (undo steps "Bend", "Twist", "Taper"; Stretch
// Numeric is recorded as "Bend" too).
void OnSurfaceBendNumeric();
void OnSurfaceTwistNumeric();
void OnSurfaceTaperNumeric();
void OnSurfaceStretchNumeric();
// Twist and Taper dragged in the view (undo steps "Twist", "Taper"): the
// axis asked, then a vertical drag shows the deformation live; the release
// runs it with the dragged value, a key opens the numeric dialog.
void OnSurfaceTwist();
void OnSurfaceTaper();
// Bend dragged the same way (undo step "Bend"): the bend-along axis asked,
// the drag gives the angle and the axis it goes round.
void OnSurfaceBend();
// Stretch dragged (undo step "Bend"): the direction asked, the plane picked
// on a model ("No surface found." when none is hit), then the drag gives
// the distance; a key opens "Stretch values".
void OnSurfaceStretch();
// The parameter flips (undo steps "Top to Bottom", "Cross to Length").
void OnSurfaceTopBottom();
void OnSurfaceCrossLength();

// One tree item at most, no macro recorded, a current node, no operation
// running (the base rule), and:
// Rotate: the current record plain and a SUBOBJECT.
bool surface_rotate_enabled();
// Skin: plain, and a SUBOBJECT or a curve set.
bool surface_skin_enabled();
// Extrude: as Skin.
bool surface_extrude_enabled();
// Section Placement: the current record's group holds a DPROJSET.
bool section_params_enabled();
// Bend, Twist, Taper, Stretch: no selected record a texture box or an
// intersection curve.
bool surface_deform_enabled();
// Top to Bottom, Cross to Length: the current record plain.
bool surface_flip_enabled();
// Build: the current record's group holds a DPROJSET, or in edition 2 the
// record is a SUBOBJECT.
bool surface_build_enabled();
// Create Silhouette: plain, and its group holds a surface; Apply
// Silhouette: its group holds a surface and a silhouette set.
bool create_silhouette_enabled();
bool apply_silhouette_enabled();
