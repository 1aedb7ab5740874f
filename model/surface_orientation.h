// Turning surfaces over: one surface, a facet set or the surfaces of a group
// on request, and the shown surfaces of the whole model so that they face
// outward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Message for a record that cannot be turned over.
constexpr int32_t kMsgCannotFlip = 122;
// Status text while the surfaces are oriented.
constexpr int32_t kMsgOrientingSurfaces = 751;

// Turns a grid surface over (rows and columns exchanged, the surface flag
// kept; x and y exchanged in every point of the trim and texture-space sets
// that follow it), a POLYHD facet set (every facet's point order reversed),
// or every such child of a GROUP; each turned record is stamped with undo
// saving and its display lists reset. A triangle model (ICKTXT group) or one
// of its shells goes to the mesh flips. Answers the record, the GROUP's
// parent in root, the mesh record the flip accepted, or null (message 122
// for a record neither surface-like nor a group). root is the tree holding
// the record; the model buffer grows (and may move) when a turned surface
// needs room, other trees must have it.
int32_t* flip_surface_normals(int32_t* record, int32_t* root);

// Turns the grid surface at word offset off of the tree that starts the
// buffer over as flip_surface_normals does, without undo stamps; the buffer
// grows when the turned surface needs more words (its pointers then change).
// false for a record that is no grid surface or has no usable rows.
bool turn_grid_surface_in_buffer(std::vector<int32_t>& buffer, std::ptrdiff_t off);

// Makes the shown surfaces (SURFACE class, display bit 1) of the groups of
// the model in model_buffer face outward: all of them are triangulated
// (tolerance the model box's diagonal / 100); for each, a ray from the
// centre of its largest facet along the dominant axis of that facet's normal
// is counted against the facets of all; an odd number of crossings turns the
// surface over as flip_surface_normals does. Crossings at one point of the
// ray (an edge or corner shared by facets) count once. Answers the record,
// moved with the records before it when they changed size.
int32_t* auto_orient_surfaces(int32_t* record);
