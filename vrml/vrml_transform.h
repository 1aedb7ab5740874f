// The VRML import's transform composer: builds the program-wide import
// transform (a 3 x 4 matrix of core/transform.h's layout) that a converted
// shape receives, one transformation node at a time. Composing X onto the
// matrix M makes it X x M: X acts after what M already held.
#pragma once

// The import transform the composer works on: the VRML import's own matrix,
// or the one given (the QNR conversion arrays' first conversion matrix, so
// that the import scale of a QNR file lands where its reader applies it);
// null gives the VRML import's own matrix back.
float* vrml_import_transform();
void vrml_set_import_transform(float* m);

// With reset set the import transform becomes the identity and nothing else
// happens. Otherwise, each part given (null: none) is composed in turn:
// translation by -center; with a scale, the rotation about the scale
// orientation axis by -so_angle, the scaling, the rotation by +so_angle (the
// rotations only with an axis); the rotation about axis by angle; translation
// by +center; translation; then the matrix, 16 floats in VRML's row-vector
// layout (translation in the fourth row). Angles in radians, right-handed; a
// zero axis counts as z.
void vrml_compose_transform(int reset, const float* center, const float* axis, float angle,
                            const float* scale, const float* so_axis, float so_angle,
                            const float* translation, const float* matrix);

// The texture transform (2 x 3, core/transform.h's layout) that texture
// coordinates of the shape being converted receive, and whether any texture
// transformation node contributed to it.
const float* vrml_texture_transform();
int vrml_texture_transform_active();

// With reset set the texture transform becomes the identity and inactive.
// Otherwise it becomes active and the parts given are composed in turn:
// translation by -center, the scaling, the rotation (radians) when not 0,
// translation by +center, the translation.
void vrml_compose_texture_transform(int reset, const float* center, float rotation,
                                    const float* scale, const float* translation);
