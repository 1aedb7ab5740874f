// Textured drawing of objects with a texture list. While texture images are
// shown (STG_VIEW_SHOW_TEXIMAGES), a triangle model or surface followed by a
// TEXTURE_SPACE list is drawn through the texturing cycle from the triangles
// the scene draws: triangle models with their triangles' texture corners
// (mesh mode), surfaces with their parameter coordinates (surface mode). The
// cycle's buffers become one vertex buffer per object and texture, drawn with
// the texture record's material (else "default"), its back faces darkened
// while back_face_darkening is on, the image modulated; the pieces no texture
// claims form the object's own buffer, drawn in its material. The buffers are
// kept until the object's modification stamp or its texture list changes, or
// free_entity_display_lists names it.
//
// install_textured_drawing puts the view's drawing of one buffer into the
// cycle's hooks: draw_textured_triangles without a callback then sets
// texturing and draws each buffer at once (GL through gl_state_calls and
// textured_gl_calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/materials.h"

struct TextureImage;
struct TextureProjection;
struct TexturedVertex;
struct TopoTriangle;
struct ModelNode;

// The texture calls of the drawing; tests put logging ones in.
struct TexturedGlCalls {
  void (*bind_image)(TextureImage* image);  // uploaded when needed, then bound
  void (*tex_env_mode)(int mode);
  void (*tex_env_colour)(const float rgba[4]);
};
TexturedGlCalls& textured_gl_calls();
void textured_gl_calls_reset();

// Installs the hooks of the texturing cycle (set_texturing, draw_buffer).
void install_textured_drawing();

// Front and back material of a texture's buffer: the back a copy, its
// ambient, diffuse and specular colours x 0.4 and its emission -0.73333335
// while darkening (alphas kept); channels held to 0..1 but the darkened
// emission.
struct TexturedMaterials {
  MaterialEntry front, back;
};
TexturedMaterials textured_materials(const MaterialEntry& m, bool darkening);
// The material a texture record names, else "default", else the built-in one.
MaterialEntry texture_record_material(const int32_t* texture_record);

// Whether the object is drawn textured now: texture images shown and a
// texture list after it.
bool object_drawn_textured(int32_t* object);
// Draws a triangle model textured from its kept buffers; triangles() gives
// the object's triangles when they are to be made anew. False when nothing
// was drawn (the caller draws it plainly).
bool draw_textured_mesh_object(int32_t* object,
                               const std::function<std::vector<const TopoTriangle*>()>& triangles);
// The same for a surface from its display triangles (8 floats a vertex: x,
// y, z, normal, u, v); source changes when they were made anew.
bool draw_textured_surface(int32_t* surface, const float* vertices, std::size_t vertex_count,
                           const void* source);

// Drops the kept buffers of the objects inside rec (all for null or the root).
void textured_drawing_forget(const int32_t* rec);
// Objects with kept buffers; buffers kept.
std::size_t textured_object_count();
std::size_t textured_buffer_count();

// Refreshing textured meshes: a new modification stamp and the node's display
// made anew. 1 when the work was done, 0 for a missing node, list or name.
int refresh_textured_mesh_node(ModelNode* node);
int refresh_all_textured_meshes();
int refresh_textured_node(ModelNode* node);
int refresh_all_textured_nodes();
int refresh_textured_selection();
int refresh_named_textured_meshes(const char* name);
