// Points, vectors and bounding boxes on records.
//
// Record coordinates are single-precision floats kept in int32 words. A point of
// a record is addressed by the word it starts at (int32_t*); its values are read
// into and written from caller float arrays (copy_point*, set_point*), never
// through a float pointer into the words. Points are counted from 1.
//
// Boxes: 2D (xmin, ymin, xmax, ymax), 3D (xmin, ymin, zmin, xmax, ymax, zmax).
// An empty box is +1e30 in the minimum and -1e30 in the maximum of every axis;
// a box is valid when xmax >= xmin.
#pragma once

#include <cstdint>

// ---- Point access and editing ------------------------------------------------------

// Address of the first data word.
int32_t* get_record_data(int32_t* rec);
const int32_t* get_record_data(const int32_t* rec);
// Address of the n-th point (n from 1): data word 2(n-1) or 3(n-1).
int32_t* get_point2d(int32_t* rec, int n);
const int32_t* get_point2d(const int32_t* rec, int n);
int32_t* get_point3d(int32_t* rec, int n);
const int32_t* get_point3d(const int32_t* rec, int n);
int32_t* first_point3d(int32_t* rec);
const int32_t* first_point3d(const int32_t* rec);
// Data word datalen - 2 (or - 3).
int32_t* last_point2d(int32_t* rec);
const int32_t* last_point2d(const int32_t* rec);
int32_t* last_point3d(int32_t* rec);
const int32_t* last_point3d(const int32_t* rec);
// datalen / 2, datalen / 3.
int get_point2d_count(const int32_t* rec);
int get_point3d_count(const int32_t* rec);

// Copies of 2 or 3 coordinates, 4 rectangle values or 6 box values between
// record words and float arrays (either side).
void copy_point2d(float* dst, const int32_t* src);
void copy_point2d(int32_t* dst, const float* src);
void copy_point2d(int32_t* dst, const int32_t* src);
void copy_point2d(float* dst, const float* src);
void copy_point3d(float* dst, const int32_t* src);
void copy_point3d(int32_t* dst, const float* src);
void copy_point3d(int32_t* dst, const int32_t* src);
void copy_point3d(float* dst, const float* src);
void copy_rect2d(float* dst, const float* src);
void copy_box3d(float* dst, const float* src);
// Writes the values into the point's words.
void set_point2d(int32_t* pt, const float v[2]);
void set_point3d(int32_t* pt, const float v[3]);
void set_point2d(int32_t* pt, float x, float y);
void set_point3d(int32_t* pt, float x, float y, float z);
void swap_points2d(int32_t* a, int32_t* b);
void swap_points3d(int32_t* a, int32_t* b);

// Overwrites the n-th point; nothing for n outside 1..count.
void set_record_point2d(int32_t* rec, int n, const float p[2]);
void set_record_point3d(int32_t* rec, int n, const float p[3]);
// Overwrites the first 2D point (the anchor of a TEXT record); nothing when
// the record holds no point.
void set_first_point2d(int32_t* rec, float x, float y);
// Inserts before the n-th point (n = count + 1 appends). The list is its own
// tree: only its datalen grows, and the caller answers for the room behind it
// and for enclosing records. 1 done, 0 refused (n out of range, or no room in
// the model or work buffer).
int insert_record_point2d(int32_t* rec, int n, const float p[2]);
int insert_record_point3d(int32_t* rec, int n, const float p[3]);
// Removes the n-th point; 1 done, 0 for n outside 1..count.
int delete_record_point2d(int32_t* rec, int n);
int delete_record_point3d(int32_t* rec, int n);
// Reverses the point order of every 2D and 3D point list in the tree.
void reverse_record_points(int32_t* tree);

// Two opposite corners of a rectangle kept as a 2D point list: point 1, and
// point 2 with its x (or y) taken from point 3 where it is within 0.1 of point 1's.
void get_rect_corners(const int32_t* rec, float a[2], float b[2]);
// The x (or y) values of the first four 2D points.
void get_points2d_x4(const int32_t* rec, float x[4]);
void get_points2d_y4(const int32_t* rec, float y[4]);

// Surfaces: a NODE list of rows of equal length, each a 3D point list.
// Address of control point (i, j) = point j of row i, both from 1; null when
// either is outside the surface.
int32_t* get_surface_control_point(int32_t* surf, int i, int j);
const int32_t* get_surface_control_point(const int32_t* surf, int i, int j);
// datalen / total length of the first row; 0 for an empty surface.
int get_surface_row_count(const int32_t* surf);
// Points per row: the first row's datalen / dim.
int get_surface_row_length(const int32_t* surf, int dim);

// ---- Comparisons and vector arithmetic --------------------------------------------

// Every coordinate differs by less than 0.001 (or tol).
bool points2d_equal(const float* a, const float* b);
bool points3d_equal(const float* a, const float* b);
bool points2d_equal(const int32_t* a, const int32_t* b);
bool points3d_equal(const int32_t* a, const int32_t* b);
bool points2d_within(const float* a, const float* b, float tol);
bool points3d_within(const float* a, const float* b, float tol);
bool points2d_within(const int32_t* a, const int32_t* b, float tol);
bool points3d_within(const int32_t* a, const int32_t* b, float tol);
// Same datalen and every pair of points equal as above.
bool points2d_lists_equal(const int32_t* a, const int32_t* b);
bool points3d_lists_equal(const int32_t* a, const int32_t* b);
// Same datalen and every pair of data words, read as floats, within 0.001.
bool record_data_equal(const int32_t* a, const int32_t* b);
// Every component below 1e-8 in magnitude.
bool is_zero_vector2d(const float* v);
bool is_zero_vector3d(const float* v);
float dot2(const float* a, const float* b);
float dot3(const float* a, const float* b);
// out = a x b (out may be a or b).
void cross3(float* out, const float* a, const float* b);
// To unit length in place; a zero vector becomes (0, 1) or (0, 0, 1).
void normalize2d(float* v);
void normalize3d(float* v);
float distance2d(const float* a, const float* b);
float distance3d(const float* a, const float* b);
float manhattan_distance2d(const float* a, const float* b);
float manhattan_distance3d(const float* a, const float* b);
float max_coordinate_difference3d(const float* a, const float* b);
// Distance of p from the line through a and b; the distance from a when a and
// b coincide.
float point_line_distance2d(const float* p, const float* a, const float* b);
// floor(x + 0.5).
float round_float(float x);
// Halves round away from zero.
int32_t round_to_int(float x);
float deg_to_rad(float deg);
float rad_to_deg(float rad);
// 1-based index of the record's point nearest (Manhattan) to p, the first on
// ties, in *n (0 for an empty list); answers the point count.
int find_nearest_point2d(const float* p, const int32_t* rec, int* n);
int nearest_point_index_manhattan_3d(const float* p, const int32_t* rec, int* n);
// Crossing of line a1-a2 with line b1-b2: s along a1-a2, t along b1-b2.
// False (s = t = 0.5) for a degenerate or parallel pair.
bool intersect_lines2d(const float* a1, const float* a2, const float* b1, const float* b2,
                       float* s, float* t);

// The intersection of the line L0-L1 with the plane through A, B, C, in
// single precision (the plane's normal (B - A) x (C - B)); 0 when the line is
// nearly parallel, nothing written.
int intersect_line_with_plane3(const double a[3], const double b[3], const double c[3], const double l0[3],
                               const double l1[3], double out[3]);
// The same with the plane given by its normal and a point of it.
int intersect_line_with_plane(const double normal[3], const double at[3], const double l0[3],
                              const double l1[3], double out[3]);

// Hit collection of segment_polyline_first_hit2d: while the switch is on, every
// crossing parameter is appended to the list (at most kHitCollectionMax).
constexpr int kHitCollectionMax = 10000;
extern int hit_collection_switch;
extern int hit_collection_count;
extern float hit_collection_list[kHitCollectionMax];
// Smallest parameter along a-b at which the segment crosses the 2D polyline
// (a POLYG2 also by its closing edge); false when it does not cross.
bool segment_polyline_first_hit2d(const float* a, const float* b, const int32_t* polyline,
                                  float* s);
// Sorts the collected parameters ascending (only while the switch is on).
void sort_global_float_list();
// Parameter along p-q at which the line enters the box [bmin, bmax] from
// outside; false when p lies strictly inside or no entry with t > 0 exists.
bool segment_box_entry(const float* p, const float* q, const float* bmin, const float* bmax,
                       float* t);

// ---- Dimension ----------------------------------------------------------------------

// 0 for a NODE list, else listtype / 10.
int get_record_point_dim(const int32_t* rec);
// 2 or 3 for a whole tree; 0 when mixed or unknown.
int get_record_dimension(const int32_t* tree);

// ---- Bounding boxes -----------------------------------------------------------------

// Box of n packed 2D points; answers validity.
bool bbox2d_of_points(const float* pts, int n, float box[4]);
bool bbox2d_of_points(const int32_t* pts, int n, float box[4]);
// 2D box of a 2D tree (curve forms tessellated first); answers validity.
bool get_record_bbox2d(const int32_t* tree, float box[4]);
// 3D box of a tree, using and refreshing the cached boxes of surface-like
// records; precision 1 measures surfaces through a full wireframe, any other
// value through a coarse one. Answers validity. The box of a SURFACE whose
// wireframe cannot be built is unknown: false, its cached box left as it was,
// and so is the box of every tree that holds one (false, nothing cached).
bool get_record_bbox3d(int32_t* tree, float box[6], int precision);
// While on, cached boxes are not trusted.
void set_bbox_force_recompute(int on);
bool bbox_force_recompute();
// Quick (xmin, ymin, xmax, ymax) of a 3D point list or a surface from about 16
// samples; answers validity.
bool get_record_xy_box_sampled(const int32_t* rec, float box[4]);
// Box of the camera and lights of the model's SCENE; true when it has extent in
// some axis.
bool get_scene_bbox(const int32_t* root, float box[6]);
// Longest control-net distance along u (mode 1), v (mode 2) or both; answers
// *length > 0.
bool get_surface_max_net_length(const int32_t* surf, float* length, int mode);

// Test support: switches, hit collection and scratch back to their start values.
void geometry_reset();
