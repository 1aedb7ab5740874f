// The mesh texture mapping: one image laid onto the triangle surfaces of a
// selection by a planar projection from a reference plane. This is the
// window-free controller the mapping dialog drives: the reference plane (a
// surface point and normal, three points, the view direction), the area
// rectangle in the plane (two picks; its sides keep the image's
// proportions), the depth limits, the keyboard moves of the area, the names
// of new areas, and the bounding area each textured surface gets (a texture
// area of projection code 7 whose type 1 projection block holds the plane,
// the limits, the rules and the corners).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// D min and D max not set.
constexpr float kStlDUnset = -987.65f;

// Unapplied features.
enum StlTextureChange : int {
  kStlChangePlane = 1,
  kStlChangeImage = 2,
  kStlChangeArea = 4,
  kStlChangeDLimits = 8,
  kStlChangePerpendicular = 16,
  kStlChangeVisible = 32,
  kStlChangeInvert = 64,
};

struct StlTextureMapping {
  double plane[4] = {0, 0, 0, 0};  // Ax + By + Cz + D = 0, (A, B, C) facing the camera
  int restrict_d = 0, perpendicular = 0, visible_only = 0, invert = 0;
  int plane_set = 0, image_set = 0, area_set = 0;
  int change_bits = 0;
  std::vector<std::vector<float>> picked;  // the running pick's points
  float corners[4][3] = {};                // P0..P3 in the plane
  float d_min = kStlDUnset, d_max = kStlDUnset;
  float centre[3] = {0, 0, 0};
  int image_width = 0, image_height = 0;
  std::string image_name;
  float box_min[3] = {1e6f, 1e6f, 1e6f}, box_max[3] = {-1e6f, -1e6f, -1e6f};  // the selection's
  float cutoff_angle = 80;
};

// " - text\r\n" for each set bit, in bit order.
std::string stl_changed_features_text(int bits);

// The plane through p with normal n, turned to face the camera (eye to
// target): plane set, change bit 1.
void stl_plane_from_normal(StlTextureMapping& m, const float p[3], const float n[3], const double eye[3],
                           const double target[3]);
// One point of "Pick 3 points": 0 ignored (within 0.001 of an accepted
// point, or a third whose direction from the first makes 90 degrees or more
// with the second's), 1 accepted, 2 accepted and the plane set.
int stl_three_point_pick(StlTextureMapping& m, const float p[3], const double eye[3], const double target[3]);
// The plane through the selection box's centre facing the camera.
void stl_plane_from_view(StlTextureMapping& m, const double eye[3], const double target[3]);

// The point where the line a..b meets the plane; false when it runs parallel.
bool line_on_plane(const double a[3], const double b[3], const double plane[4], float out[3]);

// The depth range of the selection box about the plane (widened to the box's
// largest extent, then by a tenth each side); with restrict D on and D min
// set, the limits kept instead.
void stl_compute_d_limits(const StlTextureMapping& m, float* lo, float* hi);
// The area from its first two plane points: P0, P1, then the width in the
// image's proportions, the centre and the depth limits. False (nothing
// changed) for points within 0.001 of each other or without an image size.
bool stl_set_area(StlTextureMapping& m, const float p0[3], const float p1[3]);
// The area's side across P0..P1 for two plane points: (P1 - P0) x N scaled
// to |P1 - P0| times the image's width / height. False without an image
// size or for points within 0.001 of each other.
bool stl_area_width(const StlTextureMapping& m, const float p0[3], const float p1[3], double w[3]);
// A limit (0 D min, 1 D max) stepped down by step hundredths of the box's
// largest extent.
void stl_step_d_limit(StlTextureMapping& m, int index, int step);
// An up-down arrow on a limit: up raises it, down lowers it, by a hundredth
// of the box's largest extent each.
void stl_spin_d_limit(StlTextureMapping& m, int index, bool up);
// A limit from the clip plane on axis (0 x, 1 y, 2 z) at position, when the
// plane's normal runs along that axis: 1 when changed, else 0.
int stl_d_limit_from_clip(StlTextureMapping& m, int index, int axis, float position);

// Space: the centre at the plane point, snapped (without Ctrl) to the
// nearest of the area's nine points.
void stl_space_centre(StlTextureMapping& m, const float on_plane[3], bool ctrl);
// Arrow keys (0 Left, 1 Up, 2 Right, 3 Down): Shift scales, Ctrl turns by 7.2
// degrees, else a move by a hundredth of the view's width; about the centre.
void stl_area_key(StlTextureMapping& m, int key, bool shift, bool ctrl, double view_width);

// The marks over the view as model-space segments (x0 y0 z0 x1 y1 z1): in
// red, with an area, its outline moved along the normal to D min and to D
// max (the box's range when restrict D is off), the outline in the plane
// while changes are unapplied, and the four lines joining each corner's two
// depths; in magenta, with a plane, the plane marker: the triangle of the
// three box corners' projections nearest to the projections' centroid, and
// from each a line of a twentieth of the view's width along the normal.
using StlSegment = std::array<float, 6>;
struct StlMarks {
  std::vector<StlSegment> red, magenta;
};
StlMarks stl_marks(const StlTextureMapping& m, double view_width);

// "B<seconds>", or "B<seconds>_<n>" with the first n from 2 that is free when
// that is taken.
std::string stl_new_area_name(uint32_t seconds, const std::function<bool(const std::string&)>& taken);

// The bounding area for a surface's list: an area over the list's frame,
// material "default", code -1, projection code 7, the name, and the type 1
// block after its nine points (56 data words).
std::vector<int32_t> stl_bounding_area(const StlTextureMapping& m, const int32_t* list, const std::string& name);
// Writes the bounding area into the model for the surface (its list made
// when missing), the surface taking the name too: replacing `replace` (a
// bounding area of the surface) when given, else appended. The words the
// model grew by; 0 when nothing was written.
int stl_write_surface_area(const StlTextureMapping& m, int32_t* surface, const std::string& name,
                           int32_t* replace);

// The group that holds the bounding surfaces.
inline constexpr const char* kStlBoundingGroup = "_STLBSURFS_";
// Apply: a bounding surface (the primitive's grid laid onto the area,
// subtype BOUNDING, hidden) named area_name, or when that is empty a new
// name from the clock ("B<seconds>", made free), in the group, followed by
// its list with the image area; then every surface (word offsets into the
// model) gets its bounding area of that name, replacing one of the name.
// An existing bounding surface of the name is replaced with its image
// area. The name applied; empty when the primitive cannot be read (the
// warning shown, nothing written).
std::string stl_apply_area(const StlTextureMapping& m, std::vector<std::ptrdiff_t> surfaces,
                           const std::string& area_name, uint32_t seconds, const std::filesystem::path& primitive);
