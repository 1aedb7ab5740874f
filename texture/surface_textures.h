// Taking a texture off a triangle surface and giving its image area another
// image: the record side of Delete Texture and Replace Texture.
#pragma once

#include <cstdint>
#include <string>

// Whether the record is a surface these commands work on (POLYHD or ICSURF).
bool is_texture_target_surface(const int32_t* record);
// Deletes the TEXTURE_SPACE list right after the surface, sets its texture id
// (header word 35) to -1 and unlinks the texture corners of its shell's
// triangles in the owning group's mesh context. 1 when a list was deleted, 0
// (nothing changed) when the surface has none.
int delete_surface_texture(int32_t* surface);
// Gives the surface's image area (its first texture area that is no
// projection area) the cached image file's name as its long name. 1 when
// renamed, 0 when the surface has no image area.
int replace_surface_texture_image(int32_t* surface, const std::string& image_name);
