// Texture coordinates and corner colours of a textured triangle model put
// back onto a modified copy of it (repaired, cut, remeshed).
//
// Every triangle of the modified model is matched to the triangles of the
// source (face_restore_from_source, mesh/face_restore.h) and sorted into the
// source's face it lies on; triangles that match nothing go into one more
// face, the last. The result is a new group, appended as the model's last,
// with the source's children in their order (faces no triangle matched keep
// their header and no triangles, other children stay as they were), named
// after the modified model with the suffix in parentheses. Both inputs stay
// as they are.
//
// Either model may be a triangle model (ICKTXT, its triangles in its mesh
// context, one ICSURF face per source object) or a GROUP of POLYHD objects of
// FACE records; the result has the source's form. The point tolerance is the
// source's (set_model_size_tolerance), and goes back to its earlier value.
#pragma once

#include <cstdint>
#include <string>

// How hard unmatched triangles are tried again: Normal not at all, Relaxed
// once at 100 times the tolerance, Loose at 100, 250, 500 and 1000 times.
enum TextureRestoreChoice { RESTORE_NORMAL = 0, RESTORE_RELAXED = 1, RESTORE_LOOSE = 2 };

// The tolerance factors of the retries of a choice, in order.
int texture_restore_retries(int choice, const double** factors);

// The new group in the model, or null (model unchanged) when the source has
// no triangles or memory runs out.
int32_t* restore_vrml_textures(int32_t* modified, int32_t* source, const std::string& suffix,
                               int choice);
