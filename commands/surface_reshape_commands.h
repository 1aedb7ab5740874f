// The surface commands of Surface > Reshape and beside it that run one
// surface operation on the current node's record: Offset, Extend, Fillet,
// Refine, Split, Surface Spiral and Reshape Blend, and Create Empty Block,
// with their update rules.
#pragma once

// Offset (undo step "Offset Surface"), Extend ("Extend"), Refine ("Refine"),
// Fillet ("Fillet"), Split ("Split Surface"): the large-model question
// first; Surface Spiral ("Surface Spiral") without it.
void OnSurfaceOffset();
void OnSurfaceExtend();
void OnSurfaceRefine();
void OnSurfaceFillet();
void OnSurfaceSplit();
void OnCurveSurfSpiral();
// Reshape Blend ("Reshape Blend") on the current surface; Create Empty Block
// ("Empty Block") around the current object or group; both after the
// large-model question.
void OnReshapeBlend();
void OnEmptyBlock();

// One tree item at most, no macro recorded, a current node, no operation
// running, and the current record neither a texture box nor an
// intersection curve.
bool surface_reshape_enabled();
// surface_reshape_enabled with a surface as the current record.
bool reshape_blend_enabled();
