#include "core/transform.h"

#include <cmath>
#include <functional>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace {

constexpr double kPi = 3.141592654;
constexpr double kHalfPi = 1.570796327;
constexpr double kTwoPi = 6.283185308;
constexpr double kAxisTol = 1e-6;

bool is_list2d(const int32_t* r) { return r[W_LISTTYPE] / 10 == 2; }
bool is_list3d(const int32_t* r) { return r[W_LISTTYPE] / 10 == 3; }
bool is_bezier_list(const int32_t* r) {
  return r[W_LISTTYPE] % 10 == 4 || r[W_LISTTYPE] % 10 == 6;
}

float rf(const int32_t* w, int k) { return word_float(w[k]); }
void wf(int32_t* w, int k, float v) { w[k] = float_word(v); }

// Calls fn on every point list of dimension dim in the tree; surface-like
// records on the way are passed to on_node first.
template <class Fn, class NodeFn>
void for_each_list(int32_t* tree, int dim, Fn&& fn, NodeFn&& on_node) {
  if (!tree) return;
  if (rec_listtype(tree) == NODE) {
    on_node(tree);
    rec_for_each_child(tree, [&](int32_t* c) {
      for_each_list(c, dim, fn, on_node);
      return true;
    });
  } else if (rec_listtype(tree) / 10 == dim) {
    fn(tree);
  }
}

template <class Fn>
void for_each_point(int32_t* list, int dim, Fn&& fn) {
  const int n = rec_datalen(list) / dim;
  int32_t* d = rec_data(list);
  for (int i = 0; i < n; ++i) {
    float p[3];
    for (int k = 0; k < dim; ++k) p[k] = rf(d, dim * i + k);
    fn(p);
    for (int k = 0; k < dim; ++k) wf(d, dim * i + k, p[k]);
  }
}

void no_node(int32_t*) {}

// Corners of bent Bezier-form lists turning by less than this are smoothed.
const double kBendCornerLimit = deg_to_rad(135.0f);

// B-spline surfaces the last wrap could not refit: their control points were
// wrapped instead.
int g_surfaces_not_refitted = 0;

// 1 when the last bend or wrap did everything as asked.
int report_shortfall() {
  const int missed = g_surfaces_not_refitted;
  g_surfaces_not_refitted = 0;
  return missed ? 0 : 1;
}

void wrap_list(int32_t* list, float a, float corner);

bool wrap_bspline_surface(int32_t* surf, int32_t* root, float circumference, float corner);

// Wraps a Bezier-form surface-like NODE list in place, column by column: the
// surface is transposed, each row of the transpose wrapped, and the transpose
// of that replaces the surface inside root. A B-spline surface is refitted
// through its wrapped iso-curves. False when not wrapped here.
bool wrap_surface(int32_t* surf, int32_t* root, float circumference, float corner) {
  if (get_record_curve_form(surf) == BSPLINE) {
    if (wrap_bspline_surface(surf, root, circumference, corner)) return true;
    ++g_surfaces_not_refitted;
    return false;
  }
  if (get_record_curve_form(surf) != BEZIER) return false;
  const int rows = grid_row_count(surf), cols = grid_row_length(surf);
  if (rows <= 0 || cols <= 0) return false;
  const int32_t* first = grid_row(surf, 1);
  if (!is_list3d(first)) return false;
  const std::size_t row_head = static_cast<std::size_t>(rec_headlen(first));
  const std::size_t head = static_cast<std::size_t>(rec_headlen(surf));
  std::vector<int32_t> turned(head + cols * (row_head + 3 * std::size_t(rows)), 0);
  std::vector<int32_t> back(head + rows * (row_head + 3 * std::size_t(cols)), 0);
  if (!transpose_grid_surface(surf, turned.data())) return false;
  rec_for_each_child(turned.data(), [&](int32_t* row) {
    wrap_list(row, circumference, corner);
    return true;
  });
  if (!transpose_grid_surface(turned.data(), back.data())) return false;
  return replace_record(surf, root, back.data()) == 1;
}

// A B-spline surface wrapped through its iso-curves: the curves at the start
// of each row span and at the end of the last (on a surface clamped across
// its rows the spans next to the tripled rows are left out) are wrapped, a
// surface is fitted through them (rows of the fit run across the curves, so
// it is transposed back) and replaces the surface inside root with the
// surface's header. When the clamped net came back closed, the trim and
// texture sets right behind it move by (0, -1).
bool wrap_bspline_surface(int32_t* surf, int32_t* root, float circumference, float corner) {
  const int rows = grid_row_count(surf), cols = grid_row_length(surf);
  if (rows < 4 || cols < 4 || !is_list3d(grid_row(surf, 1))) return false;
  const int closed_before = bspline_surface_closed_v(surf);
  std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(CURVESET)), 0);
  init_record(set.data(), NODE, CURVESET);
  set[W_DATALEN] = 0;
  std::vector<int32_t> iso(12 + 3 * static_cast<std::size_t>(cols) + 100, 0);
  auto add = [&](int span, int index) {
    hook::bspline_surface_isocurve(surf, span, index, 4, cols, iso.data());
    wrap_list(iso.data(), circumference, corner);
    set.insert(set.end(), iso.begin(), iso.begin() + rec_totlen(iso.data()));
    set[W_DATALEN] += rec_totlen(iso.data());
  };
  if (closed_before == 1) {
    add(4, 0);
    for (int i = 6; i <= rows - 1; ++i) add(i, 0);
  } else {
    for (int i = 4; i <= rows; ++i) add(i, 0);
  }
  add(rows, 1024);
  std::vector<int32_t> fitted;
  if (!hook::bspline_surface_from_rows(set.data(), &fitted)) return false;
  // The surface's header over the fit's rows, then rows and columns swapped.
  const std::size_t head = static_cast<std::size_t>(rec_headlen(surf));
  std::vector<int32_t> framed(head + static_cast<std::size_t>(rec_datalen(fitted.data())), 0);
  copy_record_header(framed.data(), surf);
  std::copy(rec_data(fitted.data()), rec_data(fitted.data()) + rec_datalen(fitted.data()),
            framed.data() + head);
  framed[W_DATALEN] = rec_datalen(fitted.data());
  const int fit_rows = grid_row_count(framed.data()), fit_cols = grid_row_length(framed.data());
  std::vector<int32_t> turned(head + static_cast<std::size_t>(fit_cols) *
                                         (rec_headlen(grid_row(framed.data(), 1)) + 3 * std::size_t(fit_rows)),
                              0);
  if (!transpose_grid_surface(framed.data(), turned.data())) return false;
  const bool closed_now = bspline_surface_closed_v(turned.data()) == 2;
  int32_t* parent = surf == root ? nullptr : find_parent_record(surf, root);
  const std::ptrdiff_t at = surf - root;
  if (replace_record(surf, root, turned.data()) != 1) return false;
  if (closed_before == 1 && closed_now && parent) {
    const int32_t* end = rec_end(parent);
    for (int32_t* n = rec_end(root + at); n < end && end - n >= 4 && rec_headlen(n) >= 4 &&
                                         rec_totlen(n) <= end - n;
         n = rec_end(n)) {
      const int32_t st = rec_subtype(n);
      if (st != INTERSET2 && st != INTERTMP && st != TEXTURE_SPACE) break;
      translate_record_2d(n, 0, -1);
    }
  }
  return true;
}

void rotate_about_2d(int32_t* list, double angle, float cx, float cy) {
  float m[6];
  set_identity_2x3(m);
  translate_matrix_2x3(m, -cx, -cy);
  rotate_matrix_2x3(m, static_cast<float>(angle));
  translate_matrix_2x3(m, cx, cy);
  transform_record_2d(list, m);
}

void rotate_about_3d(int32_t* list, double angle, int axis, float cx, float cy, float cz) {
  float m[12];
  set_identity_3x4(m);
  translate_matrix_3x4(m, -cx, -cy, -cz);
  rotate_matrix_3x4(m, static_cast<float>(angle), axis);
  translate_matrix_3x4(m, cx, cy, cz);
  transform_record_3d(list, m);
}

// Mode 2 of the bends: x moves onto the circle of radius |x - cx| at height dw.
float bend_mode2_x(float x, float w, float cx, float cw) {
  const double r = std::fabs(double{x} - cx);
  const double dw = double{w} - cw;
  if (!(std::fabs(dw) < r)) return cx;
  const double theta = std::atan2(dw, double{x} - cx);
  const double root = std::sqrt(r * r - dw * dw);
  return static_cast<float>(std::fabs(theta) > kHalfPi ? cx - root : cx + root);
}

void bend_mode1(float* x, float* w, float cx, float cw) {
  const double r = std::fabs(double{*x} - cx);
  const double theta = std::atan2(double{*w} - cw, double{*x} - cx);
  *x = static_cast<float>(cx + r * std::cos(theta));
  *w = static_cast<float>(cw + r * std::sin(theta));
}

void wrap_list(int32_t* list, float a, float corner) {
  const double radius = a / kTwoPi;
  std::vector<int32_t> before(rec_data(list), rec_end(list));
  for_each_point(list, 3, [&](float* p) {
    const double theta = p[0] / double{a} * 2.0 * kPi + kHalfPi;
    const double rz = radius + p[2];
    p[0] = static_cast<float>(std::cos(theta) * rz);
    p[2] = static_cast<float>(std::sin(theta) * rz - radius);
  });
  if (!is_bezier_list(list)) return;
  const int n = rec_datalen(list) / 3;
  for (int pass = 0; pass < 6; ++pass) {
    hook::smooth_sharp_corners_3d(list, corner);
    if (rec_datalen(list) / 3 != n) break;
    int32_t* d = rec_data(list);
    for (int i = 0; i < n; ++i) d[3 * i + 1] = before[3 * i + 1];
  }
}

// Wraps the tree inside `top` (the tree the caller gave; surfaces that change
// size are replaced inside it, or inside the main model when they lie there).
void wrap_tree(int32_t* tree, int32_t* top, float a, float corner) {
  if (is_list3d(tree)) {
    wrap_list(tree, a, corner);
    return;
  }
  if (rec_listtype(tree) != NODE) return;
  const int32_t form = get_record_curve_form(tree);
  if (is_surface_like_record(tree) && (form == BEZIER || form == BSPLINE)) {
    std::less<const int32_t*> lt;
    const bool in_model = model_buffer && !lt(tree, model_buffer) &&
                          lt(tree, rec_end(model_buffer));
    if (wrap_surface(tree, in_model ? model_buffer : top, a, corner)) return;
  }
  // Children may change length: walk by offsets and re-read the lengths.
  std::ptrdiff_t at = rec_headlen(tree);
  while (at < rec_totlen(tree)) {
    int32_t* c = tree + at;
    if (rec_totlen(tree) - at < 4 || c[W_HEADLEN] < 4 || c[W_DATALEN] < 0 ||
        int64_t{c[W_HEADLEN]} + c[W_DATALEN] > rec_totlen(tree) - at)
      return;
    wrap_tree(c, top, a, corner);
    at += rec_totlen(c);
  }
}

void bend_list3d(int32_t* list, int turn, int kind, float cx, float cy, float cz, int mode) {
  const int axis = turn == 2 ? 3 : 2;
  if (turn != 1) {
    rotate_about_3d(list, -kHalfPi, axis, cx, cy, cz);
    if (kind == 1 && (turn == 2 || turn == 3)) kind = turn;
  }
  const int wk = kind == 3 ? 1 : 2;  // the second bending coordinate
  const float cw = kind == 3 ? cy : cz;
  std::vector<int32_t> before(rec_data(list), rec_end(list));
  for_each_point(list, 3, [&](float* p) {
    if (mode == 1) {
      bend_mode1(&p[0], &p[wk], cx, cw);
    } else if (mode == 2) {
      p[0] = bend_mode2_x(p[0], p[wk], cx, cw);
    }
  });
  if (is_bezier_list(list)) {
    const int n = rec_datalen(list) / 3;
    for (int pass = 0; pass < 3; ++pass) {
      hook::smooth_sharp_corners_3d(list, kBendCornerLimit);
      if (rec_datalen(list) / 3 != n) break;
      int32_t* d = rec_data(list);
      for (int i = 0; i < n; ++i) {
        // Put back what the bend leaves alone.
        if (mode == 2) {
          d[3 * i + 1] = before[3 * i + 1];
          d[3 * i + 2] = before[3 * i + 2];
        } else {
          const int keep = wk == 2 ? 1 : 2;
          d[3 * i + keep] = before[3 * i + keep];
        }
      }
    }
  }
  if (turn != 1) rotate_about_3d(list, kHalfPi, axis, cx, cy, cz);
}

void bend_tree3d(int32_t* tree, int turn, int kind, float cx, float cy, float cz, int mode) {
  if (rec_listtype(tree) == NODE) {
    rec_for_each_child(tree, [&](int32_t* c) {
      bend_tree3d(c, turn, kind, cx, cy, cz, mode);
      return true;
    });
  } else if (is_list3d(tree)) {
    bend_list3d(tree, turn, kind, cx, cy, cz, mode);
  }
}

}  // namespace

// ---- Record trees -------------------------------------------------------------------

void transform_record_2d(int32_t* tree, const float m[6]) {
  for_each_list(
      tree, 2, [&](int32_t* l) { for_each_point(l, 2, [&](float* p) { transform_point2d(p, m); }); },
      no_node);
}

void transform_record_3d(int32_t* tree, const float m[12]) {
  for_each_list(
      tree, 3, [&](int32_t* l) { for_each_point(l, 3, [&](float* p) { transform_point3d(p, m); }); },
      invalidate_record_bbox);
}

void translate_record_2d(int32_t* tree, float dx, float dy) {
  for_each_list(
      tree, 2, [&](int32_t* l) { for_each_point(l, 2, [&](float* p) { p[0] += dx, p[1] += dy; }); },
      no_node);
}

void translate_record_3d(int32_t* tree, float dx, float dy, float dz) {
  for_each_list(
      tree, 3,
      [&](int32_t* l) { for_each_point(l, 3, [&](float* p) { p[0] += dx, p[1] += dy, p[2] += dz; }); },
      no_node);
}

void translate_record_3d_b(int32_t* tree, float dx, float dy, float dz) {
  translate_record_3d(tree, dx, dy, dz);
}

void permute_record_axes(int32_t* tree, int ax, int ay, int az) {
  for_each_list(
      tree, 3,
      [&](int32_t* l) {
        for_each_point(l, 3, [&](float* p) {
          const float o[3] = {p[0], p[1], p[2]};
          p[0] = ax == 2 ? o[1] : ax == 3 ? o[2] : o[0];
          p[1] = ay == 1 ? o[0] : ay == 3 ? o[2] : o[1];
          p[2] = az == 1 ? o[0] : az == 2 ? o[1] : o[2];
        });
      },
      invalidate_record_bbox);
}

void convert_record_2d_to_3d(const int32_t* src, int32_t* dst) {
  if (!src || !dst) return;
  if (rec_listtype(src) == NODE) {
    init_record(dst, NODE, rec_subtype(src));
    rec_for_each_child(src, [&](const int32_t* c) {
      int32_t* at = rec_end(dst);
      convert_record_2d_to_3d(c, at);
      dst[W_DATALEN] += rec_totlen(at);
      return true;
    });
  } else if (is_list2d(src)) {
    copy_record_header(dst, src);
    const int n = rec_datalen(src) / 2;
    dst[W_LISTTYPE] = rec_listtype(src) + 10;
    dst[W_DATALEN] = 3 * n;
    const int32_t* s = src + rec_headlen(src);
    int32_t* d = rec_data(dst);
    for (int i = 0; i < n; ++i) {
      d[3 * i] = s[2 * i];
      d[3 * i + 1] = s[2 * i + 1];
      wf(d, 3 * i + 2, 0.0f);
    }
  } else {
    copy_record(dst, src);
  }
}

void convert_record_3d_to_2d(const int32_t* src, int32_t* dst) {
  if (!src || !dst) return;
  if (rec_listtype(src) == NODE) {
    copy_record_header(dst, src);
    rec_for_each_child(src, [&](const int32_t* c) {
      int32_t* at = rec_end(dst);
      convert_record_3d_to_2d(c, at);
      dst[W_DATALEN] += rec_totlen(at);
      return true;
    });
  } else if (is_list3d(src)) {
    copy_record_header(dst, src);
    const int n = rec_datalen(src) / 3;
    dst[W_LISTTYPE] = rec_listtype(src) - 10;
    dst[W_DATALEN] = 2 * n;
    const int32_t* s = src + rec_headlen(src);
    int32_t* d = rec_data(dst);
    for (int i = 0; i < n; ++i) {
      d[2 * i] = s[3 * i];
      d[2 * i + 1] = s[3 * i + 1];
    }
  } else {
    copy_record(dst, src);
  }
}

void make_axis_alignment_matrices(const float p[3], float d[3], float m[12], float minv[12]) {
  set_identity_3x4(m);
  translate_matrix_3x4(m, -p[0], -p[1], -p[2]);
  set_identity_3x4(minv);
  translate_matrix_3x4(minv, p[0], p[1], p[2]);
  if (std::fabs(d[0]) < kAxisTol && std::fabs(d[1]) < kAxisTol) return;
  // Turn d about X into the XZ plane (z >= 0), then about Y onto +Z.
  double a1 = 0.0;
  if (std::fabs(d[1]) >= kAxisTol) {
    const float alpha = static_cast<float>(std::atan2(double{d[2]}, double{d[1]}));
    a1 = kHalfPi - alpha;
  }
  float rx[12];
  set_identity_3x4(rx);
  rotate_matrix_3x4(rx, static_cast<float>(a1), 1);
  transform_point3d(d, rx);
  double a2 = 0.0;
  if (std::fabs(d[0]) >= kAxisTol) {
    const double beta = std::atan2(double{d[2]}, double{d[0]});
    a2 = -(kHalfPi - beta);
  }
  rotate_matrix_3x4(m, static_cast<float>(a1), 1);
  rotate_matrix_3x4(m, static_cast<float>(a2), 2);
  set_identity_3x4(minv);
  rotate_matrix_3x4(minv, static_cast<float>(-a2), 2);
  rotate_matrix_3x4(minv, static_cast<float>(-a1), 1);
  translate_matrix_3x4(minv, p[0], p[1], p[2]);
}

void make_placement_matrix(const float p0[3], const float p1[3], float s, float m[12]) {
  const double dx = double{p0[0]} - p1[0], dy = double{p0[1]} - p1[1], dz = double{p0[2]} - p1[2];
  const double b = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double az = std::atan2(dy, std::fabs(dx));
  const double el = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
  set_identity_3x4(m);
  scale_matrix_3x4(m, s, s, s);
  translate_matrix_3x4(m, static_cast<float>(b), 0.0f, 0.0f);
  rotate_matrix_3x4(m, static_cast<float>(-el), 2);
  rotate_matrix_3x4(m, static_cast<float>(dx < 0.0 ? kPi - az : az), 3);
  translate_matrix_3x4(m, p1[0], p1[1], p1[2]);
}

// ---- Reshaping ----------------------------------------------------------------------

int bend_record_2d(int32_t* list, int turn, float cx, float cy, int mode) {
  if (!list || !is_list2d(list)) return 1;
  if (turn == 2) rotate_about_2d(list, -kHalfPi, cx, cy);
  for_each_point(list, 2, [&](float* p) {
    if (mode == 1) {
      bend_mode1(&p[0], &p[1], cx, cy);
    } else if (mode == 2) {
      p[0] = bend_mode2_x(p[0], p[1], cx, cy);
    }
  });
  if (is_bezier_list(list)) hook::smooth_sharp_corners_2d(list, kBendCornerLimit);
  if (turn == 2) rotate_about_2d(list, kHalfPi, cx, cy);
  return report_shortfall();
}

int bend_record_3d(int32_t* tree, int turn, int kind, float cx, float cy, float cz, int mode) {
  if (!tree || get_record_dimension(tree) == 2) return 1;
  bend_tree3d(tree, turn, kind, cx, cy, cz, mode);
  return report_shortfall();
}

int bend_record_around_cylinder(int32_t* tree, float circumference, float corner_angle) {
  if (!tree || get_record_dimension(tree) == 2) return 1;
  // A circumference of zero (or none at all) has no cylinder to wrap on.
  if (!(circumference != 0.0f) || !std::isfinite(circumference)) return 1;
  wrap_tree(tree, tree, circumference, corner_angle);
  return report_shortfall();
}
