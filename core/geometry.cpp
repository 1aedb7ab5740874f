#include "core/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "core/wireframe_settings.h"

using namespace hook;

int hit_collection_switch = 0;
int hit_collection_count = 0;
float hit_collection_list[kHitCollectionMax];

namespace {

constexpr float kPointTol = 0.001f;
constexpr double kZeroVec = 1e-8;
constexpr double kParallel = 1e-6;
constexpr float kSegEnd = 1.000001f;
constexpr float kBig = 1e30f;
constexpr double kPi = 3.141592654;

int g_force_recompute = 0;
// Counts the SURFACE boxes that could not be measured (no wireframe).
int g_unknown_boxes = 0;

float rf(const int32_t* w, int k) { return word_float(w[k]); }
void wf(int32_t* w, int k, float v) { w[k] = float_word(v); }

bool is_list2d(const int32_t* r) { return r[W_LISTTYPE] / 10 == 2; }
bool is_list3d(const int32_t* r) { return r[W_LISTTYPE] / 10 == 3; }
bool is_bspline_form(int32_t lt) { return lt % 10 == 3 || lt % 10 == 5; }
bool is_bezier_form(int32_t lt) { return lt % 10 == 4 || lt % 10 == 6; }

void empty_box(float* box, int dim) {
  for (int k = 0; k < dim; ++k) {
    box[k] = kBig;
    box[dim + k] = -kBig;
  }
}

void box_add_point(float* box, int dim, const float* p) {
  for (int k = 0; k < dim; ++k) {
    box[k] = std::min(box[k], p[k]);
    box[dim + k] = std::max(box[dim + k], p[k]);
  }
}

void box_add_words(float* box, int dim, const int32_t* words, int n) {
  float p[3];
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < dim; ++k) p[k] = rf(words, dim * i + k);
    box_add_point(box, dim, p);
  }
}

void box_merge(float* box, int dim, const float* other) {
  for (int k = 0; k < dim; ++k) {
    box[k] = std::min(box[k], other[k]);
    box[dim + k] = std::max(box[dim + k], other[dim + k]);
  }
}

bool box_valid(const float* box, int dim) { return box[dim] >= box[0]; }

bool boxes2d_overlap(const float* a, const float* b) {
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

void segment_box2d(const float* a, const float* b, float* box) {
  box[0] = std::min(a[0], b[0]);
  box[1] = std::min(a[1], b[1]);
  box[2] = std::max(a[0], b[0]);
  box[3] = std::max(a[1], b[1]);
}

// Samples a B-spline or Bezier-form point list into a polyline record held in
// poly (order 4, 8 steps per span); false for another form.
bool tessellate_list_for_box(const int32_t* list, int dim, std::vector<int32_t>& poly) {
  const int count = rec_datalen(list) / dim;
  const int32_t lt = rec_listtype(list);
  const std::size_t room = polyline_record_size(count, 8, dim);
  if (is_bspline_form(lt)) {
    poly.assign(room, 0);
    if (dim == 2) tessellate_bspline_curve_2d(list, 4, count, 8, poly.data());
    else tessellate_bspline_curve_3d(list, 4, count, 8, poly.data());
  } else if (is_bezier_form(lt)) {
    poly.assign(4 * room, 0);
    if (dim == 2) tessellate_bezier_curve_2d(list, 4, count, 8, poly.data());
    else tessellate_bezier_curve_3d(list, 4, count, 8, poly.data());
  } else {
    return false;
  }
  return rec_headlen(poly.data()) >= 4 && rec_datalen(poly.data()) >= 0 &&
         static_cast<std::size_t>(rec_totlen(poly.data())) <= poly.size();
}

// Builds the wireframe of a SURFACE-class record (trim set optional) in the
// wireframe scratch buffer (surface buffer B) and answers it; null when the
// wireframe cannot be built.
int32_t* surface_wireframe_for_box(int32_t* surf, const int32_t* trim, int precision) {
  const bool full = precision == 1;
  const int a = full ? 2 : 1, b = full ? 2 : 1, st = full ? 8 : 1;
  int nu = 0, nv = 0;
  surface_patch_counts(surf, &nu, &nv);
  std::size_t need = std::size_t(nu) * a * (std::size_t(nv) * st * 3 + 12) +
                     std::size_t(nv) * b * (std::size_t(nu) * st * 3 + 12) + 100;
  if (trim) need += 2 * std::size_t(rec_totlen(trim));
  need = need * 3 / 2;
  if (!surface_buffer_b || surface_buffer_b_size < need)
    grow_work_buffer_or_exit(&surface_buffer_b, &surface_buffer_b_size, need);
  const bool bspline = get_record_curve_form(surf) == BSPLINE;
  for (;;) {
    const int done =
        bspline ? bspline_surface_wireframe(surf, a, b, st, trim, nullptr, surface_buffer_b,
                                            surface_buffer_b_size)
                : bezier_surface_wireframe(surf, a, b, st, trim, nullptr, surface_buffer_b,
                                           surface_buffer_b_size);
    if (done < 0) return nullptr;
    if (done) break;
    grow_work_buffer_or_exit(&surface_buffer_b, &surface_buffer_b_size,
                             2 * surface_buffer_b_size);
  }
  return surface_buffer_b;
}

// Points of a record's list, or of its curve sampled into a polyline.
// Calls fn(words, count) with the packed points of dimension dim.
template <class Fn>
void with_measured_points(const int32_t* list, int dim, Fn&& fn) {
  const int count = rec_datalen(list) / dim;
  const int32_t lt = rec_listtype(list);
  if (count > 0 && (is_bspline_form(lt) || is_bezier_form(lt))) {
    std::vector<int32_t> poly;
    if (tessellate_list_for_box(list, dim, poly)) {
      fn(rec_data(poly.data()), rec_datalen(poly.data()) / dim);
      return;
    }
  }
  fn(get_record_data(list), count);
}

std::vector<const int32_t*> surface_rows(const int32_t* surf) {
  std::vector<const int32_t*> rows;
  rec_for_each_child(surf, [&](const int32_t* c) {
    rows.push_back(c);
    return true;
  });
  return rows;
}

bool inside_main_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  const int32_t* end = model_buffer + rec_totlen(model_buffer);
  return !lt(rec, model_buffer) && lt(rec, end) && end - rec >= 4 &&
         rec[W_HEADLEN] >= 4 && rec[W_DATALEN] >= 0 &&
         int64_t{rec[W_HEADLEN]} + rec[W_DATALEN] <= end - rec;
}

}  // namespace

// ---- Point access and editing ------------------------------------------------------

int32_t* get_record_data(int32_t* rec) { return rec_data(rec); }
const int32_t* get_record_data(const int32_t* rec) { return rec + rec[W_HEADLEN]; }
int32_t* get_point2d(int32_t* rec, int n) { return rec_data(rec) + 2 * (n - 1); }
const int32_t* get_point2d(const int32_t* rec, int n) {
  return get_record_data(rec) + 2 * (n - 1);
}
int32_t* get_point3d(int32_t* rec, int n) { return rec_data(rec) + 3 * (n - 1); }
const int32_t* get_point3d(const int32_t* rec, int n) {
  return get_record_data(rec) + 3 * (n - 1);
}
int32_t* first_point3d(int32_t* rec) { return rec_data(rec); }
const int32_t* first_point3d(const int32_t* rec) { return get_record_data(rec); }
int32_t* last_point2d(int32_t* rec) { return rec_data(rec) + rec_datalen(rec) - 2; }
const int32_t* last_point2d(const int32_t* rec) {
  return get_record_data(rec) + rec_datalen(rec) - 2;
}
int32_t* last_point3d(int32_t* rec) { return rec_data(rec) + rec_datalen(rec) - 3; }
const int32_t* last_point3d(const int32_t* rec) {
  return get_record_data(rec) + rec_datalen(rec) - 3;
}
int get_point2d_count(const int32_t* rec) { return rec_datalen(rec) / 2; }
int get_point3d_count(const int32_t* rec) { return rec_datalen(rec) / 3; }

void copy_point2d(float* d, const int32_t* s) { d[0] = rf(s, 0), d[1] = rf(s, 1); }
void copy_point2d(int32_t* d, const float* s) { wf(d, 0, s[0]), wf(d, 1, s[1]); }
void copy_point2d(int32_t* d, const int32_t* s) { d[0] = s[0], d[1] = s[1]; }
void copy_point2d(float* d, const float* s) { d[0] = s[0], d[1] = s[1]; }
void copy_point3d(float* d, const int32_t* s) {
  for (int k = 0; k < 3; ++k) d[k] = rf(s, k);
}
void copy_point3d(int32_t* d, const float* s) {
  for (int k = 0; k < 3; ++k) wf(d, k, s[k]);
}
void copy_point3d(int32_t* d, const int32_t* s) {
  for (int k = 0; k < 3; ++k) d[k] = s[k];
}
void copy_point3d(float* d, const float* s) {
  for (int k = 0; k < 3; ++k) d[k] = s[k];
}
void copy_rect2d(float* d, const float* s) {
  for (int k = 0; k < 4; ++k) d[k] = s[k];
}
void copy_box3d(float* d, const float* s) {
  for (int k = 0; k < 6; ++k) d[k] = s[k];
}
void set_point2d(int32_t* pt, const float v[2]) { copy_point2d(pt, v); }
void set_point3d(int32_t* pt, const float v[3]) { copy_point3d(pt, v); }
void set_point2d(int32_t* pt, float x, float y) { wf(pt, 0, x), wf(pt, 1, y); }
void set_point3d(int32_t* pt, float x, float y, float z) {
  wf(pt, 0, x), wf(pt, 1, y), wf(pt, 2, z);
}
void swap_points2d(int32_t* a, int32_t* b) {
  for (int k = 0; k < 2; ++k) std::swap(a[k], b[k]);
}
void swap_points3d(int32_t* a, int32_t* b) {
  for (int k = 0; k < 3; ++k) std::swap(a[k], b[k]);
}

void set_record_point2d(int32_t* rec, int n, const float p[2]) {
  if (n >= 1 && n <= get_point2d_count(rec)) set_point2d(get_point2d(rec, n), p);
}
void set_record_point3d(int32_t* rec, int n, const float p[3]) {
  if (n >= 1 && n <= get_point3d_count(rec)) set_point3d(get_point3d(rec, n), p);
}
void set_first_point2d(int32_t* rec, float x, float y) {
  if (rec && rec_datalen(rec) >= 2) set_point2d(rec_data(rec), x, y);
}

static int insert_point(int32_t* rec, int n, const float* p, int dim) {
  const int count = rec_datalen(rec) / dim;
  if (n < 1 || n > count + 1) return 0;
  int32_t words[3];
  for (int k = 0; k < dim; ++k) words[k] = float_word(p[k]);
  return insert_record_words(rec_data(rec) + dim * (n - 1), rec, rec, words, dim);
}
int insert_record_point2d(int32_t* rec, int n, const float p[2]) {
  return insert_point(rec, n, p, 2);
}
int insert_record_point3d(int32_t* rec, int n, const float p[3]) {
  return insert_point(rec, n, p, 3);
}

static int delete_point(int32_t* rec, int n, int dim) {
  if (n < 1 || n > rec_datalen(rec) / dim) return 0;
  return remove_record_words(rec_data(rec) + dim * (n - 1), rec, rec, dim);
}
int delete_record_point2d(int32_t* rec, int n) { return delete_point(rec, n, 2); }
int delete_record_point3d(int32_t* rec, int n) { return delete_point(rec, n, 3); }

void reverse_record_points(int32_t* tree) {
  if (!tree) return;
  if (rec_listtype(tree) == NODE) {
    rec_for_each_child(tree, [](int32_t* c) {
      reverse_record_points(c);
      return true;
    });
    return;
  }
  const int dim = is_list2d(tree) ? 2 : is_list3d(tree) ? 3 : 0;
  if (!dim) return;
  const int count = rec_datalen(tree) / dim;
  int32_t* d = rec_data(tree);
  for (int i = 0, j = count - 1; i < j; ++i, --j)
    for (int k = 0; k < dim; ++k) std::swap(d[dim * i + k], d[dim * j + k]);
}

void get_rect_corners(const int32_t* rec, float a[2], float b[2]) {
  const int count = get_point2d_count(rec);
  a[0] = a[1] = b[0] = b[1] = 0.0f;
  if (count < 1) return;
  copy_point2d(a, get_point2d(rec, 1));
  if (count < 2) return;
  copy_point2d(b, get_point2d(rec, 2));
  if (count < 3) return;
  float c[2];
  copy_point2d(c, get_point2d(rec, 3));
  if (std::fabs(a[0] - b[0]) < 0.1f) b[0] = c[0];
  if (std::fabs(a[1] - b[1]) < 0.1f) b[1] = c[1];
}

static void points_coord4(const int32_t* rec, float out[4], int k) {
  const int count = get_point2d_count(rec);
  for (int i = 0; i < 4; ++i) out[i] = i < count ? rf(get_point2d(rec, i + 1), k) : 0.0f;
}
void get_points2d_x4(const int32_t* rec, float x[4]) { points_coord4(rec, x, 0); }
void get_points2d_y4(const int32_t* rec, float y[4]) { points_coord4(rec, y, 1); }

const int32_t* get_surface_control_point(const int32_t* surf, int i, int j) {
  if (!surf || i < 1 || j < 1) return nullptr;
  const int32_t* row = nullptr;
  int at = 0;
  rec_for_each_child(surf, [&](const int32_t* c) {
    if (++at == i) row = c;
    return row == nullptr;
  });
  if (!row || j > get_point3d_count(row)) return nullptr;
  return get_point3d(row, j);
}
int32_t* get_surface_control_point(int32_t* surf, int i, int j) {
  return const_cast<int32_t*>(get_surface_control_point(static_cast<const int32_t*>(surf), i, j));
}

int get_surface_row_count(const int32_t* surf) {
  if (!surf || rec_listtype(surf) != NODE || rec_datalen(surf) <= 0) return 0;
  const int32_t* first = get_record_data(surf);
  const int32_t size = rec_totlen(first);
  if (size <= 0 || size > rec_datalen(surf)) return 0;
  return rec_datalen(surf) / size;
}

int get_surface_row_length(const int32_t* surf, int dim) {
  if (!surf || dim <= 0 || rec_listtype(surf) != NODE || rec_datalen(surf) <= 0) return 0;
  return rec_datalen(get_record_data(surf)) / dim;
}

// ---- Comparisons and vector arithmetic --------------------------------------------

bool points2d_within(const float* a, const float* b, float tol) {
  return std::fabs(a[0] - b[0]) < tol && std::fabs(a[1] - b[1]) < tol;
}
bool points3d_within(const float* a, const float* b, float tol) {
  return std::fabs(a[0] - b[0]) < tol && std::fabs(a[1] - b[1]) < tol &&
         std::fabs(a[2] - b[2]) < tol;
}
bool points2d_within(const int32_t* a, const int32_t* b, float tol) {
  float p[2], q[2];
  copy_point2d(p, a), copy_point2d(q, b);
  return points2d_within(p, q, tol);
}
bool points3d_within(const int32_t* a, const int32_t* b, float tol) {
  float p[3], q[3];
  copy_point3d(p, a), copy_point3d(q, b);
  return points3d_within(p, q, tol);
}
bool points2d_equal(const float* a, const float* b) { return points2d_within(a, b, kPointTol); }
bool points3d_equal(const float* a, const float* b) { return points3d_within(a, b, kPointTol); }
bool points2d_equal(const int32_t* a, const int32_t* b) {
  return points2d_within(a, b, kPointTol);
}
bool points3d_equal(const int32_t* a, const int32_t* b) {
  return points3d_within(a, b, kPointTol);
}

static bool lists_equal(const int32_t* a, const int32_t* b, int dim) {
  if (rec_datalen(a) != rec_datalen(b)) return false;
  const int count = rec_datalen(a) / dim;
  const int32_t* pa = get_record_data(a);
  const int32_t* pb = get_record_data(b);
  for (int i = 0; i < count; ++i) {
    const bool same = dim == 2 ? points2d_equal(pa + 2 * i, pb + 2 * i)
                               : points3d_equal(pa + 3 * i, pb + 3 * i);
    if (!same) return false;
  }
  return true;
}
bool points2d_lists_equal(const int32_t* a, const int32_t* b) { return lists_equal(a, b, 2); }
bool points3d_lists_equal(const int32_t* a, const int32_t* b) { return lists_equal(a, b, 3); }

bool record_data_equal(const int32_t* a, const int32_t* b) {
  if (rec_datalen(a) != rec_datalen(b)) return false;
  const int32_t* pa = get_record_data(a);
  const int32_t* pb = get_record_data(b);
  for (int i = 0; i < rec_datalen(a); ++i)
    if (!(std::fabs(rf(pa, i) - rf(pb, i)) <= kPointTol)) return false;
  return true;
}

bool is_zero_vector2d(const float* v) {
  return std::fabs(v[0]) < kZeroVec && std::fabs(v[1]) < kZeroVec;
}
bool is_zero_vector3d(const float* v) {
  return std::fabs(v[0]) < kZeroVec && std::fabs(v[1]) < kZeroVec && std::fabs(v[2]) < kZeroVec;
}
float dot2(const float* a, const float* b) {
  return static_cast<float>(double{a[0]} * b[0] + double{a[1]} * b[1]);
}
float dot3(const float* a, const float* b) {
  return static_cast<float>(double{a[0]} * b[0] + double{a[1]} * b[1] + double{a[2]} * b[2]);
}
void cross3(float* out, const float* a, const float* b) {
  const double x = double{a[1]} * b[2] - double{a[2]} * b[1];
  const double y = double{a[2]} * b[0] - double{a[0]} * b[2];
  const double z = double{a[0]} * b[1] - double{a[1]} * b[0];
  out[0] = static_cast<float>(x);
  out[1] = static_cast<float>(y);
  out[2] = static_cast<float>(z);
}
void normalize2d(float* v) {
  const double len = std::hypot(double{v[0]}, double{v[1]});
  if (!(len > 0.0)) {
    v[0] = 0.0f, v[1] = 1.0f;
    return;
  }
  v[0] = static_cast<float>(v[0] / len);
  v[1] = static_cast<float>(v[1] / len);
}
void normalize3d(float* v) {
  const double len = std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
  if (!(len > 0.0)) {
    v[0] = 0.0f, v[1] = 0.0f, v[2] = 1.0f;
    return;
  }
  for (int k = 0; k < 3; ++k) v[k] = static_cast<float>(v[k] / len);
}
float distance2d(const float* a, const float* b) {
  return static_cast<float>(std::hypot(double{a[0]} - b[0], double{a[1]} - b[1]));
}
float distance3d(const float* a, const float* b) {
  const double dx = double{a[0]} - b[0], dy = double{a[1]} - b[1], dz = double{a[2]} - b[2];
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}
float manhattan_distance2d(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]);
}
float manhattan_distance3d(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}
float max_coordinate_difference3d(const float* a, const float* b) {
  return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
}
float point_line_distance2d(const float* p, const float* a, const float* b) {
  const double vx = double{b[0]} - a[0], vy = double{b[1]} - a[1];
  const double len = std::hypot(vx, vy);
  if (len == 0.0) return distance2d(p, a);
  const double wx = double{p[0]} - a[0], wy = double{p[1]} - a[1];
  return static_cast<float>(std::fabs(wx * vy - wy * vx) / len);
}
float round_float(float x) { return std::floor(x + 0.5f); }
int32_t round_to_int(float x) {
  const double r = x > 0.0f ? double{x} + 0.5 : double{x} - 0.5;
  if (!(r > -2147483648.0)) return INT32_MIN;  // also NaN
  if (!(r < 2147483648.0)) return INT32_MAX;
  return static_cast<int32_t>(r);
}
float deg_to_rad(float deg) { return static_cast<float>(deg * kPi / 180.0); }
float rad_to_deg(float rad) { return static_cast<float>(rad * 180.0 / kPi); }

static int find_nearest(const float* p, const int32_t* rec, int* n, int dim) {
  const int count = rec_datalen(rec) / dim;
  const int32_t* d = get_record_data(rec);
  int best = 0;
  float best_dist = 0.0f;
  for (int i = 0; i < count; ++i) {
    float q[3];
    for (int k = 0; k < dim; ++k) q[k] = rf(d, dim * i + k);
    const float m = dim == 2 ? manhattan_distance2d(p, q) : manhattan_distance3d(p, q);
    if (best == 0 || m < best_dist) best = i + 1, best_dist = m;
  }
  if (n) *n = best;
  return count;
}
int find_nearest_point2d(const float* p, const int32_t* rec, int* n) {
  return find_nearest(p, rec, n, 2);
}
int nearest_point_index_manhattan_3d(const float* p, const int32_t* rec, int* n) {
  return find_nearest(p, rec, n, 3);
}

bool intersect_lines2d(const float* a1, const float* a2, const float* b1, const float* b2,
                       float* s, float* t) {
  *s = 0.5f;
  *t = 0.5f;
  auto coincide = [](const float* p, const float* q) {
    return std::fabs(double{p[0]} - q[0]) < kParallel && std::fabs(double{p[1]} - q[1]) < kParallel;
  };
  if (coincide(a1, a2) || coincide(b1, b2)) return false;
  const double vx = double{a2[0]} - a1[0], vy = double{a2[1]} - a1[1];
  const double wx = double{b2[0]} - b1[0], wy = double{b2[1]} - b1[1];
  const double e = wx * vy - wy * vx;
  if (std::fabs(e) < kParallel) return false;
  *t = static_cast<float>(((double{b1[1]} - a1[1]) * vx - (double{b1[0]} - a1[0]) * vy) / e);
  *s = static_cast<float>(((double{a1[1]} - b1[1]) * wx - (double{a1[0]} - b1[0]) * wy) / -e);
  return true;
}

bool segment_polyline_first_hit2d(const float* a, const float* b, const int32_t* polyline,
                                  float* s) {
  const int count = get_point2d_count(polyline);
  float seg[4], pbox[4];
  segment_box2d(a, b, seg);
  if (!bbox2d_of_points(get_record_data(polyline), count, pbox) || !boxes2d_overlap(seg, pbox))
    return false;
  const int edges = rec_listtype(polyline) == POLYG2 ? count : count - 1;
  float best = kSegEnd;
  bool hit = false;
  for (int i = 0; i < edges; ++i) {
    float p[2], q[2], ebox[4];
    copy_point2d(p, get_point2d(polyline, i + 1));
    copy_point2d(q, get_point2d(polyline, (i + 1) % count + 1));
    segment_box2d(p, q, ebox);
    if (!boxes2d_overlap(seg, ebox)) continue;
    float u, v;
    if (!intersect_lines2d(a, b, p, q, &u, &v)) continue;
    if (!(u >= 0.0f && u <= kSegEnd && v >= 0.0f && v <= 1.0f)) continue;
    if (hit_collection_switch && hit_collection_count < kHitCollectionMax)
      hit_collection_list[hit_collection_count++] = u;
    if (u <= best) {
      best = u;
      *s = u;
      hit = true;
    }
  }
  return hit;
}

void sort_global_float_list() {
  if (!hit_collection_switch || hit_collection_count <= 1) return;
  std::sort(hit_collection_list, hit_collection_list + hit_collection_count);
}

bool segment_box_entry(const float* p, const float* q, const float* bmin, const float* bmax,
                       float* t) {
  bool inside = true;
  for (int k = 0; k < 3; ++k)
    if (!(p[k] > bmin[k] && p[k] < bmax[k])) inside = false;
  if (inside) return false;
  float best = -1.0f;
  for (int k = 0; k < 3; ++k) {
    const float d = q[k] - p[k];
    if (d == 0.0f) continue;
    const float face = p[k] <= bmin[k] ? bmin[k] : bmax[k];
    const float s = (face - p[k]) / d;
    bool within = true;
    for (int m = 0; m < 3; ++m) {
      if (m == k) continue;
      const float c = p[m] + s * (q[m] - p[m]);
      if (!(c >= bmin[m] && c <= bmax[m])) within = false;
    }
    if (within && s > best) best = s;
  }
  *t = best;
  return best > 0.0f;
}

// ---- Dimension ----------------------------------------------------------------------

int get_record_point_dim(const int32_t* rec) {
  return rec_listtype(rec) == NODE ? 0 : rec_listtype(rec) / 10;
}

int get_record_dimension(const int32_t* tree) {
  if (!tree) return 0;
  const int32_t sub = rec_subtype(tree);
  const int32_t mt = get_maintype_of(sub);
  const bool has_data = rec_datalen(tree) > 0;
  const bool node = rec_listtype(tree) == NODE;
  if ((mt == SURFACE || sub == POLYHD) && has_data && node) {
    int dim = 0;
    rec_for_each_child(tree, [&](const int32_t* c) {
      dim = get_record_point_dim(c);
      return false;
    });
    return dim;
  }
  if (sub == INTERSET2) return 2;
  if (node && has_data) {
    int dim = -1, seen = 0;
    rec_for_each_child(tree, [&](const int32_t* c) {
      const int d = get_record_dimension(c);
      if (seen == 0) {
        dim = d;
      } else if (d != dim) {
        dim = 0;
      }
      ++seen;
      return dim != 0 && seen < 11;
    });
    return dim > 0 ? dim : 0;
  }
  if (has_data) return get_record_point_dim(tree);
  if (mt == ROOT || mt == GROUP || sub == INTERSET3 || sub == POLYHD || sub == LIGHTPHD ||
      sub == DPROJSET || sub == LIGHTOBJ)
    return 3;
  if (mt == LINESET || mt == CURVESET) return 2;
  return 0;
}

// ---- Bounding boxes -----------------------------------------------------------------

bool bbox2d_of_points(const float* pts, int n, float box[4]) {
  empty_box(box, 2);
  for (int i = 0; i < n; ++i) box_add_point(box, 2, pts + 2 * i);
  return box_valid(box, 2);
}

bool bbox2d_of_points(const int32_t* pts, int n, float box[4]) {
  empty_box(box, 2);
  box_add_words(box, 2, pts, n);
  return box_valid(box, 2);
}

bool get_record_bbox2d(const int32_t* tree, float box[4]) {
  empty_box(box, 2);
  if (!tree) return false;
  if (is_list2d(tree)) {
    with_measured_points(tree, 2, [&](const int32_t* w, int n) { box_add_words(box, 2, w, n); });
  } else if (rec_listtype(tree) == NODE) {
    rec_for_each_child(tree, [&](const int32_t* c) {
      float b[4];
      if (get_record_bbox2d(c, b)) box_merge(box, 2, b);
      return true;
    });
  }
  return box_valid(box, 2);
}

void set_bbox_force_recompute(int on) { g_force_recompute = on; }
bool bbox_force_recompute() { return g_force_recompute != 0; }

static void bbox3d_of_children(int32_t* list, float box[6], int precision) {
  rec_for_each_child(list, [&](int32_t* c) {
    float b[6];
    if (rec_subtype(c) == ICSURF && listdepth_of_subtype(rec_subtype(c)) == LEVEL_OBJECT) {
      if (!get_record_cached_bbox(c, b)) {
        if (!mesh_subobject_bounds(c, b, b + 3)) {
          for (int k = 0; k < 3; ++k) b[k] = -100.1f, b[3 + k] = 100.1f;
        }
        set_record_cached_bbox(c, b);
      }
      box_merge(box, 3, b);
    } else if (get_record_bbox3d(c, b, precision)) {
      box_merge(box, 3, b);
    }
    return true;
  });
}

bool get_record_bbox3d(int32_t* tree, float box[6], int precision) {
  empty_box(box, 3);
  if (!tree) return false;
  if (is_list3d(tree)) {
    with_measured_points(tree, 3, [&](const int32_t* w, int n) { box_add_words(box, 3, w, n); });
    return box_valid(box, 3);
  }
  if (rec_listtype(tree) != NODE) return false;
  if (!g_force_recompute && get_record_cached_bbox(tree, box)) return true;
  if (get_record_maintype(tree) == SURFACE) {
    const int32_t* next = rec_end(tree);
    const int32_t* trim = inside_main_model(tree) && inside_main_model(next) &&
                                  rec_subtype(next) == INTERSET2
                              ? next
                              : nullptr;
    int32_t* wire = nullptr;
    {
      const SurfaceBoxModeScope box_mode;
      wire = surface_wireframe_for_box(tree, trim, precision);
    }
    if (!wire) {
      // Not measurable: the box is unknown, and the cached one stays as it was.
      ++g_unknown_boxes;
      return false;
    }
    bbox3d_of_children(wire, box, precision);
  } else {
    // A part whose box is unknown makes the whole box unknown.
    const int unknown_before = g_unknown_boxes;
    bbox3d_of_children(tree, box, precision);
    if (g_unknown_boxes != unknown_before) {
      empty_box(box, 3);
      return false;
    }
  }
  set_record_cached_bbox(tree, box);
  return box_valid(box, 3);
}

static void xy_sampled(const int32_t* rec, float box[4]) {
  if (is_list3d(rec)) {
    const int n = get_point3d_count(rec);
    if (n <= 0) return;
    int step = n / 16;
    if (step < 2) step = 1;
    float p[3];
    for (int i = 1; i <= n; i += step) {
      copy_point3d(p, get_point3d(rec, i));
      box_add_point(box, 2, p);
    }
    copy_point3d(p, get_point3d(rec, n));
    box_add_point(box, 2, p);
  } else if (rec_listtype(rec) == NODE) {
    std::vector<const int32_t*> rows = surface_rows(rec);
    const int c = static_cast<int>(rows.size());
    if (c == 0) return;
    int step = c / 16;
    if (step < 2) step = 1;
    int last = 0;
    for (int i = 1; i <= c; i += step) xy_sampled(rows[i - 1], box), last = i;
    if (last != c) xy_sampled(rows[c - 1], box);
  }
}

bool get_record_xy_box_sampled(const int32_t* rec, float box[4]) {
  empty_box(box, 2);
  if (!rec) return false;
  xy_sampled(rec, box);
  return box_valid(box, 2);
}

bool get_scene_bbox(const int32_t* root, float box[6]) {
  empty_box(box, 3);
  if (!root) return false;
  const int32_t* scene = nullptr;
  rec_for_each_child(root, [&](const int32_t* c) {
    if (std::strcmp(get_record_name(c), "SCENE") == 0) scene = c;
    return scene == nullptr;
  });
  if (!scene) return false;
  auto add_light = [&](const int32_t* rec) {
    if (rec_headlen(rec) < 24) return;
    float p[3];
    copy_point3d(p, rec + 18);
    box_add_point(box, 3, p);
    copy_point3d(p, rec + 21);
    box_add_point(box, 3, p);
  };
  add_light(scene);
  rec_for_each_child(scene, [&](const int32_t* c) {
    if (rec_subtype(c) == LIGHTOBJ) add_light(c);
    return true;
  });
  for (int k = 0; k < 3; ++k)
    if (box[3 + k] > box[k]) return true;
  return false;
}

bool get_surface_max_net_length(const int32_t* surf, float* length, int mode) {
  float best = -kBig;
  const int form = surf ? get_record_curve_form(surf) : NONE;
  std::vector<const int32_t*> rows;
  if (surf && rec_listtype(surf) == NODE) rows = surface_rows(surf);
  const int r = static_cast<int>(rows.size());
  auto point = [&](int i, int j, float* p) {
    if (i < 1 || i > r || j < 1 || j > get_point3d_count(rows[i - 1])) return false;
    copy_point3d(p, get_point3d(rows[i - 1], j));
    return true;
  };
  auto dist = [&](int i1, int j1, int i2, int j2, float* d) {
    float p[3], q[3];
    if (!point(i1, j1, p) || !point(i2, j2, q)) return false;
    *d = distance3d(p, q);
    return true;
  };
  const int n = r > 0 ? get_point3d_count(rows[0]) : 0;
  float d;
  if (form == BSPLINE) {
    for (int i = 1; i <= r - 1; ++i)
      for (int j = 1; j <= n - 1; ++j) {
        if (mode != 1 && dist(i + 1, j, i, j, &d)) best = std::max(best, d);
        if (mode != 2 && dist(i, j + 1, i, j, &d)) best = std::max(best, d);
      }
  } else if (form == BEZIER) {
    for (int i = 1; i < r; i += 4)
      for (int j = 1; j < n; j += 4) {
        if (mode != 1) {
          float sum = 0.0f;
          bool ok = true;
          for (int k = 0; k < 3 && ok; ++k) ok = dist(i + k + 1, j, i + k, j, &d), sum += d;
          if (ok) best = std::max(best, sum);
        }
        if (mode != 2) {
          float sum = 0.0f;
          bool ok = true;
          for (int k = 0; k < 3 && ok; ++k) ok = dist(i, j + k + 1, i, j + k, &d), sum += d;
          if (ok) best = std::max(best, sum);
        }
      }
  }
  *length = best;
  return best > 0.0f;
}

void geometry_reset() {
  g_force_recompute = 0;
  hit_collection_switch = 0;
  hit_collection_count = 0;
  std::memset(hit_collection_list, 0, sizeof hit_collection_list);
}

// ---- Lines and planes ---------------------------------------------------------------

namespace {

void to_float3(const double d[3], float f[3]) {
  for (int k = 0; k < 3; ++k) f[k] = static_cast<float>(d[k]);
}

// The line L0-L1 and the plane of unit normal n through the point at, in
// single precision.
int meet_plane(const float n[3], const float at[3], const double l0[3], const double l1[3], double out[3]) {
  float p0[3], d[3];
  to_float3(l0, p0);
  for (int k = 0; k < 3; ++k) d[k] = static_cast<float>(l1[k]) - p0[k];
  normalize3d(d);
  const float nd = dot3(n, d);
  if (nd > -0.00001f && nd < 0.00001f) return 0;
  const float t = (dot3(n, at) - dot3(n, p0)) / nd;
  for (int k = 0; k < 3; ++k) out[k] = p0[k] + t * d[k];
  return 1;
}

}  // namespace

int intersect_line_with_plane3(const double a[3], const double b[3], const double c[3], const double l0[3],
                               const double l1[3], double out[3]) {
  float fa[3], fb[3], fc[3], e1[3], e2[3], n[3];
  to_float3(a, fa);
  to_float3(b, fb);
  to_float3(c, fc);
  for (int k = 0; k < 3; ++k) {
    e1[k] = fb[k] - fa[k];
    e2[k] = fc[k] - fb[k];
  }
  cross3(n, e1, e2);
  normalize3d(n);
  return meet_plane(n, fa, l0, l1, out);
}

int intersect_line_with_plane(const double normal[3], const double at[3], const double l0[3],
                              const double l1[3], double out[3]) {
  float n[3], p[3];
  to_float3(normal, n);
  to_float3(at, p);
  normalize3d(n);
  return meet_plane(n, p, l0, l1, out);
}
