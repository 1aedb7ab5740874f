// Points picked on surfaces and triangle models of the 3D view, and the
// clipboard's objects pasted onto them: at one picked point (Paste to
// Surface) or at even steps along a path clicked on one surface (Paste to
// Surface Curve).
//
// The picks come through the view's drawing services (core/drawing_services.h);
// headless nothing is picked. A triangle model in front of a surface wins.
// Surface parameters are in patch units, u counting patches along a row and
// v patch rows; a whole number below the patch count is the next patch at 0,
// the patch count itself the last patch at 1. Normals are Tu x Tv; the point-
// and-normal pick answers them reversed (the direction an object stands on
// the surface with), the (u, v) pick and the path as they are.
#pragma once

#include <cstdint>
#include <vector>

struct ClipboardRecord;

// Messages and texts.
constexpr int32_t kMissedSurface = 2624;   // silent: the ray missed the picked surface
constexpr int32_t kNothingPicked = 3317;   // nothing picked to paste on
constexpr int32_t kPathPickPrompt = 1989;  // silent, before the path is clicked
constexpr int32_t kPathPickDone = 144;     // silent, after it
constexpr const char* kNoTriangulatedPaste = "Can not paste to triangulated surface.";
constexpr const char* kNegativeDistance = "The distance must not be negative.";

// A copy of the surface in Bezier form (B-spline grids converted); empty
// when it cannot be converted.
std::vector<int32_t> bezier_form_copy(const int32_t* s);

// The point and unit normal Tu x Tv of a Bezier-form grid surface at (u, v),
// parameters clamped to the grid. 1, or 0 for a grid of fewer than 4 x 4
// points.
int surface_point_normal_at(const int32_t* surface, float u, float v, float point[3],
                            float normal[3]);

// The facet's direction: -(normalize(c2 - c1) x normalize(c0 - c1)), unit.
void facet_direction(const double corners[3][3], float out[3]);

// The surface under the window point (x, y) and where the view's ray meets
// it: from the eye through the point, or along_view (through the point along
// the view direction). The surface with the point, the unit normal (not
// reversed) and the hit's (u, v); null when no surface is there or the ray
// misses it (message kMissedSurface to the silent hook).
int32_t* locate_on_surface(int x, int y, bool along_view, float point[3], float normal[3], float* u,
                           float* v);

// Picks a point on a triangle model or surface: the record hit (a FACE
// record, an ICSURF object or a SURFACE record) with the point and the
// reversed unit normal, or null.
int32_t* pick_surface_point_normal(float point[3], float normal[3]);
// Surfaces only, along the view through the picked point: 1 with the point,
// the unit normal (not reversed) and the hit's (u, v), else 0.
int pick_surface_point_uv(float point[3], float normal[3], float* u, float* v);
// Triangle models only: 1 with the point and the reversed unit normal.
int pick_facet_point_normal(float point[3], float normal[3]);

// One copy of the clipboard's objects pasted at point, standing along
// direction: the reference point is the stored insertion point with
// at_fix_point, else the box centre in x and y at its lowest z + depth. The
// last record inserted, or null after the paste's warning.
int32_t* paste_clipboard_at(int32_t* target, ClipboardRecord* clip, const float direction[3],
                            const float point[3], int at_fix_point, float depth);

// Paste to Surface: picks and pastes at the stored insertion point; null
// with message kNothingPicked when nothing was picked.
int32_t* paste_to_surface(int32_t* target, ClipboardRecord* clip);

// The kept settings of Paste to Surface Curve.
struct SurfaceCurveSettings {
  int mode = 1;          // 0 distance, 1 count, 2 one point
  float distance = 1.0f;
  int count = 2;
  int placement = 0;     // 0 at fix point, 1 bottom depth
  float depth = 0.1f;
};
SurfaceCurveSettings& surface_curve_settings();

// (u, v) points of a path at every step s along its surface points path_3d
// (one 3D point per (u, v) point), from the start; on an open path the end
// when a step lands there. s = 0: the first point alone.
std::vector<float> resample_uv_by_arc_length(const std::vector<float>& uv,
                                             const std::vector<float>& path_3d, double s);

// Paste to Surface Curve: points clicked on one surface (others ignored)
// make a path in its (u, v) domain; copies are pasted at the steps the
// settings dialog gives along it, each along the surface normal there. The
// group "Paste Curve" with the path curve, appended to the model, or null:
// nothing picked, Cancel, a negative distance, a triangle model, or a failed
// paste (copies made before it stay).
int32_t* paste_along_surface_curve(int32_t* target, ClipboardRecord* clip);
