// Objects drawn with their materials: the GL material of an object from the
// program's material list, transparency and overlay blending, the second
// pass of transparent objects (back to front by object box), and a saved copy
// of the view's picture.
//
// An object's material is the entry named by its record (object_material_name;
// an empty name is "default"). Objects without a material of their own - the
// built-in "default" while the model defines none of that name, names the
// list does not hold, records that are no surface-like objects - and every
// object while set_use_materials(0) are drawn in the plain colour given, as
// before materials were drawn. Colours and transparency outside 0..1 are
// clamped here, never in the list. The material's diffuse colour goes through
// GL_COLOR_MATERIAL, so that colours per triangle or per corner in the mesh
// buffers replace it; ambient, specular, emission and shininess stay the
// material's. GL state calls go through gl_state_calls().
#pragma once

#include <cstdint>
#include <functional>

struct MaterialEntry;

// The list loaded from the model's MATERIALS groups whenever they changed
// since the last call (load_materials_from_model). Called once a frame.
void sync_materials_with_model();

// The material an object is drawn with, or null for its plain colour.
const MaterialEntry* object_display_material(const int32_t* object);
// Sets the GL material of the object: its material's values, or the plain
// colour (ambient and diffuse, no specular or emission) where it has none.
void apply_object_display_material(const int32_t* object, const float plain_rgb[3]);
// The same for the display's front colour.
void apply_object_display_material(const int32_t* object);
// The plain colour's GL material.
void apply_plain_material(const float rgb[3]);
// The entry's display values as the GL material of front and back faces,
// alphas 1 - 0.8 x its transparency (held to 0..1).
void apply_material_values(const MaterialEntry& m);

// Sets the alpha of the entry's ambient, diffuse, specular and emission
// colours to 1 - 0.8 x transparency.
void apply_material_transparency(MaterialEntry& m);
// Transparency above 0.
bool material_is_transparent(const MaterialEntry& m);
// Blending (source alpha, one minus source alpha) on and the material with
// its alphas / blending off and alphas 1.
void begin_material_transparency(const MaterialEntry& m);
void end_material_transparency(const MaterialEntry& m);
// The second transparency value above 0.
bool material_has_overlay_alpha(const MaterialEntry& m);
// Polygon offset fill (-1, 1), depth function saved and set to GL_LEQUAL,
// blending on, alphas the second transparency value / offset off, depth
// function back, blending off, alphas 1.
void begin_material_overlay(const MaterialEntry& m);
void end_material_overlay(const MaterialEntry& m);

// ---- The transparent pass ------------------------------------------------------------

// Whether the object is drawn in the transparent pass (not while selecting).
bool object_drawn_transparent(const int32_t* object);
// Opens the transparent pass of a frame: objects are kept from here until
// draw_transparent_objects.
void begin_transparent_objects();
// While the pass is open: keeps the object's drawing for it, ordered by the
// eye depth of its box's centre, and answers true. False (nothing kept, the
// caller draws at once) while it is not open.
bool defer_transparent_object(const int32_t* object, const float lo[3], const float hi[3],
                              std::function<void()> draw);
// Draws the kept objects farthest first (ties in the order they were kept),
// each blended with its material, forgets them and closes the pass.
void draw_transparent_objects();
// Objects kept and not drawn yet.
std::size_t transparent_objects_waiting();

// ---- The view's picture ---------------------------------------------------------------

// Copies the current GL window's picture into memory (any earlier copy goes).
// 1 when copied.
int save_view_background(int which);
// Draws the copy back over the active pane; 0 without one.
int restore_view_background();
void free_view_background();
