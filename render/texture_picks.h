// Placing the texture page's current area by two clicks on the surface in
// the 3D view: Corners (lower left, upper right), Around (lower and upper
// border, the area running once round the surface) and Center (centre and
// upper right corner). Each click waits in a nested event loop with the
// view in its Locpoint state; the view hands the release point over, Esc or
// the right button ends the wait without a point, and a left release on any
// other window is a click outside the view. Each click becomes surface
// parameters (u, v) through texture_placement.h and moves its pick marker
// (view/texture_pick_markers.h); prompts, errors and the result go to the
// status bar. On any failure the outputs stay untouched.
#pragma once

#include <cstdint>
#include <string>

class wxWindow;
struct TextureAreaInfo;

// Page modes.
enum : int { TEXPAGE_NONE = 0, TEXPAGE_SELECTION = 1, TEXPAGE_SURFACE = 2, TEXPAGE_AREA = 3 };

// What the page and the picks share while the page is open.
struct TexturePageState {
  TextureAreaInfo* current = nullptr;  // the current entry, or none
  int32_t* current_area = nullptr;     // modes 2, 3: its texture area
  int mode = TEXPAGE_NONE;
  int32_t* edited_object = nullptr;    // modes 2, 3: the surface whose list was kept
};
TexturePageState& texture_page_state();

// "%.3f" of the value in the C locale.
std::string texture_fixed3(double value);
// "U(%.3f - %.3f) V(%.3f - %.3f)" of an area.
std::string texture_placement_text(double u_from, double u_to, double v_from, double v_to);

// 1 with the screen position of a left release, 0 when Esc or the right
// button ended the wait (or no event loop can run). One wait at a time.
int wait_for_view_click(wxWindow* page, int* x, int* y);
// 1 with the point in the active view's client coordinates when it lies
// inside the view's client area.
int screen_to_view_client(wxWindow* page, int x, int y, int* cx, int* cy);
// One click: 1 with (u, v) and marker which (1 or 2) moved to the point.
int pick_texture_point(wxWindow* page, double* u, double* v, int which);

// The area of two Around picks on a surface of domain umax x vmax whose
// facing (texture_area_facing) is f; the picks as they are when no rule
// applies. box = {uFrom, uTo, vFrom, vTo}.
void around_area_from_picks(int f, double ua, double va, double ub, double vb, double umax,
                            double vmax, double box[4]);
// The area of a Center pick about (uc, vc) through the corner (ub, vb),
// the far corner brought into the domain once.
void centre_area_from_picks(double uc, double vc, double ub, double vb, double umax, double vmax,
                            double box[4]);

// 1 with the area filled in; 0 when a pick failed or (Around, Center) the
// current node has no surface domain.
int pick_area_corners(wxWindow* page, double* u_from, double* u_to, double* v_from, double* v_to);
int pick_area_around(wxWindow* page, double* u_from, double* u_to, double* v_from, double* v_to);
int pick_area_centre(wxWindow* page, double* u_from, double* u_to, double* v_from, double* v_to);
