// Texture lists on model records: a TEXTURE_SPACE record right after a
// surface or triangle model, holding its FRAME and texture areas
// (TEXTURE_BOX records of nine 2D points: four corners and an arrow).
#pragma once

#include <cstdint>
#include <filesystem>

// The parameter domain of a surface: u 0..U, v 0..V (triangle models and
// ICSURF records 1 by 1; Bezier surfaces their patches, other surfaces their
// spans; a POLYHD its children less one by the first child's 2D points less
// one; anything else 0 by 0). 0 for a null record.
int get_surface_domain(const int32_t* surface, double* umin, double* umax, double* vmin,
                       double* vmax);

// Writes the arrow points P5 to P9 of a texture area from its corners P1 to P4.
void set_texture_area_arrow(int32_t* area);

// Inserts right after object, inside the tree rooted at buffer (which has
// room for it), a TEXTURE_SPACE with the next texture id, its FRAME and one
// colour-image texture area spanning a_from..a_to by b_from..b_to. The image
// is copied into the texture cache (a file already there is taken as it is)
// and the area is named after the copy. The words added; 0 for a null
// object or when the image cannot be had.
int attach_texture_space(int32_t* object, int32_t* buffer, const std::filesystem::path& image,
                         float a_from, float a_to, float b_from, float b_to);
// The same with the area named by the text as it is (no image is looked for).
int texture_frame_attach_named(int32_t* object, int32_t* buffer, const char* name, float a_from,
                               float a_to, float b_from, float b_to);
