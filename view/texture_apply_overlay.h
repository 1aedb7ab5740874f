// What the texture application needs of the 3D view: the active pane's
// window/world transforms and camera for the projections (the frame lives
// in window pixels, GL rows from the bottom), the translucent image frame
// drawn over the scene, and the surface pick under a window point.
#pragma once

#include <cstdint>

// Where the view ray through the window point (x, y; GL rows from the
// bottom) meets the plane Ax + By + Cz + D = 0: the points (x, y, 0) and
// (x, y, 10) mapped through the active pane's window-to-world transform.
// False when the ray runs along the plane.
bool screen_point_on_plane(int x, int y, double a, double b, double c, double d, float out[3]);
// Installs the projections' view hooks. Once, at start-up.
void install_texture_apply_view();
// Whether the frame shows now: an image loaded, the application running and
// no result computed.
int texture_frame_pending();
// Draws the frame with its image at the frame alpha over the scene, when it
// shows (the scene drawing calls it last).
void draw_texture_frame();
// Draws the picked surfaces' triangles outlined in yellow (the Triangle
// level: the picked triangle filled with a checkerboard stipple), a little
// toward the camera, while picks wait for the computation (the scene
// drawing calls it last, in world coordinates).
void draw_texture_picks();
// Draws the form being dragged (texture_forms.h) in its colour over the
// scene, while the drag lasts (the scene drawing calls it last).
void draw_texture_form_drag();
// Draws the computed textured triangles with the image, a little toward the
// camera, while the result waits for its acceptance (the scene drawing calls
// it last, in world coordinates).
void draw_texture_results();
// The nearest ICSURF triangle under a window point (y from the top): the
// surface and the triangle's id. False on a miss.
bool texture_pick_surface(int x, int y, int32_t** record, int32_t* triangle);
