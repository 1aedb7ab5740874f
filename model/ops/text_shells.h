// Text shells: the glyph contours of the text group (surfaces/text_outlines.h)
// as a shell of the model: the contours as curves, a wall along each contour
// curve, a fitted face on top and a copy on the bottom, optionally placed on
// a surface along two picked points and triangulated.
//
// A shell is a GROUP named "Text Shell" (one shell for the text) or named by
// its character (one group per character), with the model's units; its
// children in order: the prepared contour lists (curves), the walls, the
// faces each followed by its trim and texture records. Shells are built
// outside the model and appended to it when done; a run that fails leaves
// the model as it was.
#pragma once

#include <cstdint>

#include "model/ops/fit_to_curves.h"

struct TextShellSettings {
  int full_set = 0;    // the characters 1 to 254 (the caller collects them)
  int joined = 1;      // one shell for the text, else one per character
  int surfaces = 0;
  int curves = 1;
  int triangles = 0;
  int scale_from = 0;  // the size the outlines were read at
  float size = 0.0f;   // the wanted text size
  float height = 0.0f; // the extrusion height
  int origin = 0;      // not read here
};

struct TextShellHooks {
  // Fits a face to a contour list that lies in a GROUP of the model buffer:
  // the new surface at the end of that group, followed by its trim set (and
  // texture record); null when the fit failed. Fit to Curves on the list
  // itself (whatever the tree's selection) unless replaced.
  int32_t* (*fit_surface)(int32_t* contour_list) = fit_surface_to_curves;
};
TextShellHooks& text_shell_hooks();
void text_shell_hooks_reset();

// Builds the shell of the collected text into the model. With Triangles the
// closed triangle shell of text_shell_triangles; otherwise the joined or the
// separate builder. The (last) new group in the model buffer, or null: when
// Curves, Surfaces and Triangles are all unset, when there is no text group
// or it holds no outline, and after a failed face fit ("Surface generation failed..." shown; nothing
// added to the model).
int32_t* text_shell_create(const TextShellSettings& s);
// With Triangles set, each shell is triangulated into a triangle model put
// in its place (object kind 0, its shells kind 2); it stays as it is when
// the triangulation fails.
int32_t* text_shell_build_joined(const TextShellSettings& s);
int32_t* text_shell_build_separate(const TextShellSettings& s);
// The joined builder without walls and bottom faces.
int32_t* text_shell_build_flat(const TextShellSettings& s);
// The flat shell triangulated, marked as 3D text (operation status), verified,
// turned to face the text's up side (+Z, or the placement's normal), extruded
// by the height along the reversed mean normal of its triangles into a closed
// shell (extrude_triangles with its turned-over copy, on the triangle model
// alone, with or without a current node) and repaired. The repaired triangle
// model, or null (a stopped repair shows "Command stopped by the user...");
// after a failure at any step the model is as it was.
int32_t* text_shell_triangles(const TextShellSettings& s);

// Places the shell by the stored start and direction points: the base line
// along the direction, the extrusion along the mean of the stored (reversed)
// normals, a tenth of the height standing out of the surface.
void text_place_shell(int32_t* shell, float height);

// The placement state of the text command (op_support.h's TextPlacement):
// picking on or off (clears both point flags); the start and direction
// points with their surface normals, stored reversed; placement by them.
void text_pick_mode(int on);
void text_set_start_point(double px, double py, double pz, double nx, double ny, double nz);
void text_set_direction_point(double px, double py, double pz, double nx, double ny, double nz);
void text_place_on_surface(int on);
