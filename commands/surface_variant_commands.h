// The surface edition's own rows of some curve and surface commands (their
// symbols end in _CVL): each checks the current record its own way, then
// runs the base command's worker. Beside them: the macro's selection step,
// Show Triangular, scaling to a volume and Paste to Array.
#pragma once

#include <cstdint>

// Text ids of the variants' refusals.
constexpr int kSelect3dCurve = 41558;  // "Please select a 3D curve."

// The pipe surface's second id, without a symbol.
constexpr int kIdSurfacePipe2 = 20633;

// The variants.
void OnSurfaceExtrudeCvl();
void OnSurfaceRotateCvl();
void OnSurfaceSkinCvl();
void OnSurfaceRefineCvl();
void OnSurfacePipeCvl();
// Rule A: at most one item selected, no macro recorded, a model loaded, no
// operation running, the current record neither a texture box nor an
// intersection curve.
bool cvl_rule_a();
// Rule B: the same but for the record test: the current record inside a
// curve set.
bool cvl_rule_b();
// Skin: rule A, and the current record a curve or a curve set.
bool surface_skin_cvl_enabled();

// Macro Selection (playback): the current record stands for the key
// "SelectNewObject", replaced by the location of the macro line, and is
// selected in the tree. Nothing with an empty model.
void OnMacroSelChange();

// Show Triangular: the triangular surfaces of the current shell separated
// into a group of their own (undo step 40461 "Show Triangular"), the kinds
// asked by the separation dialog. Disabled until the dialog is installed.
void OnSurfaceTriangular();
bool surface_triangular_enabled();

// Volume...: the current record scaled about its box centre to the volume
// asked (undo step 41134 "Scale Volume"). Enabled as the common single
// not-recording rule and when every selected record can be transformed;
// disabled until the volume dialog is installed.
void OnTransScaleVolume();
bool trans_scale_volume_enabled();

// Paste to Array: the document's clipboard pasted as an array (undo step
// 41135 "Create Array"), the axes asked by the array dialog; an unchecked
// axis counts 1.
void OnSurfCreateArray();
// Single, not recording, a model loaded, idle, the clipboard holding data,
// the current record neither a texture box nor an intersection curve, and
// the dialog installed.
bool surf_create_array_enabled();
