// Faceted > Triangulate... (the surfaces of a model into a triangle model by
// the second engine, optionally repaired), Surface from STL (a flat patch for
// every triangle) and Fix Touching (touching trim curves taken apart), with
// their update rules.
#pragma once

class MacroParams;

// The six triangulation keys on the Triangulate page's values.
void add_triangulate_params(MacroParams& p);

// The page of the Faceted settings, the triangulation (undo step
// "Triangulate"), the repair when the page asks for gaps filled or triangles
// oriented, and the failed surfaces counted.
void OnMarrantTriangulate();
// After the orientation check and the memory question, the current triangle
// model's patches (undo step "Surface from STL").
void OnSurfaceStl();
// The trim curves that touch taken apart (undo step "Fix Touching"); the
// document is marked modified also when nothing came of it.
void OnSurfaceTouchingTrims();

// Whether the command's core is installed (Triangulate: the triangulation).
bool surface_triangulate_core_present(int command);
