// The view's side of the surface picks the surface commands use: the
// window ray, the nearest surface under a window point, the triangle of a
// triangle model there, and the point located on either. Window points have
// y from the top of the window; the active pane is used.
#pragma once

#include <cstdint>

struct FacetHit;
struct SurfaceLocation;

// The window point at the front of the active pane, and its camera's eye
// and target. 1, or 0 before the panes have a size.
int view_window_ray(int x, int y, float world[3], float eye[3], float target[3]);
// The hits under the point walked nearest first: the first SURFACE-class
// record other than excluded, or null (also when the walk meets a record a
// second time). hits gets the pass's hit count when given.
int32_t* view_pick_surface_at(int x, int y, int kind, int* hits, const int32_t* excluded);
// The nearest shown triangle under the point: 1 with its corners.
int view_pick_facet(int x, int y, FacetHit* hit);
// A triangle model first, else a surface along the view: 2 with the
// record, the point, the unit normal, the triangle's corners or the
// surface's (u, v); 0 when nothing lies there. With Alt held and refine not
// set, a triangle's hit snaps to its nearest corner and the answer is 1
// with out->window the corner's window point: called again from there with
// refine set, the point is the corner whose window point that is (within
// half a pixel each way), else the hit.
int view_point_locate(int x, int y, int refine, SurfaceLocation* out);

// Puts these into the shell's drawing services.
void install_surface_locate_services();
