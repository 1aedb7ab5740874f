// The texture areas of the current surface, as the texture page edits them
// in its one-surface mode: "the surface" is the current model node's record
// or, when that record is a texture area, the surface it belongs to. Also the
// texture-marker display flag and the path of the document in the view.
#pragma once

#include <cstdint>
#include <string>

// The surface of the current node (itself, or the surface of a current
// texture area) when it can take textures; null otherwise.
int32_t* current_texture_surface();
// Its number of texture areas (0 without a list); -1 without a current
// node, record or texture-capable surface.
int count_current_texture_areas();
// Its texture area n (0-based), or null.
int32_t* get_current_texture_area(int n);
// Appends a whole-domain texture area (the list made when missing) with its
// model-list node. 1, or 0.
int add_current_texture_area();
// Deletes texture area n (the list too when it empties) and its node; a
// current area node hands "current" to the surface's node. 1, or 0 when
// there is no surface, area or node.
int delete_current_texture_area(int n);

// Whether texture markers and area frames are drawn (STG_VIEW_SHOW_TEXARROWS,
// toggled by View > Display Texture > Texture Markers); 1 at start. The
// display value the frames are drawn by, under its own name.
extern int& texture_markers_shown;

// The path of the document shown in the current view; empty when none (or
// the document has no file yet).
std::string get_view_document_path();
