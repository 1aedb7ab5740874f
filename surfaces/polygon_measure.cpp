#include "surfaces/polygon_measure.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/view_picking.h"

namespace {

// Most points of a face the measures take.
constexpr int kMaxFacePoints = 4;
// Arrows for about this many faces of a POLYHD.
constexpr int kArrowFaces = 50;
constexpr int32_t kArrowColour = 11;

bool is_face_chain(const int32_t* face) {
  const int32_t lt = rec_listtype(face);
  return lt == POLYL3 || lt == POLYG3;
}

int face_point_count(const int32_t* face) { return rec_datalen(face) / 3; }

// Point i (from 0) of a face as doubles.
void face_point(const int32_t* face, int i, double p[3]) {
  const int32_t* d = face + rec_headlen(face) + 3 * i;
  for (int k = 0; k < 3; ++k) p[k] = word_float(d[k]);
}

// To unit length; a zero vector becomes (0, 0, 1) (normalize3d's rule).
void unit(double v[3]) {
  const double len = dvec3_length(v);
  if (!(len > 0.0)) {
    v[0] = 0, v[1] = 0, v[2] = 1;
    return;
  }
  for (int k = 0; k < 3; ++k) v[k] /= len;
}

// The first n points of a face (n from 1 to kMaxFacePoints) and their centre.
void face_points_and_centre(const int32_t* face, int n, double p[][3], double c[3]) {
  c[0] = c[1] = c[2] = 0;
  for (int i = 0; i < n; ++i) {
    face_point(face, i, p[i]);
    for (int k = 0; k < 3; ++k) c[k] += p[i][k];
  }
  for (int k = 0; k < 3; ++k) c[k] /= n;
}

// The area of a face of at most four points; false for another record.
bool face_area(const int32_t* face, double* area) {
  *area = 0;
  if (!face || !is_face_chain(face)) return false;
  const int n = face_point_count(face);
  if (n > kMaxFacePoints) return false;
  if (n == 0) return true;
  double p[kMaxFacePoints][3];
  double c[3];
  face_points_and_centre(face, n, p, c);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double* a = p[(i + n - 1) % n];
    const double* b = p[i];
    const double u[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
    const double v[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
    double w[3];
    dvec3_cross(u, v, w);
    sum += dvec3_length(w);
  }
  *area = sum / 2;
  return true;
}

void normal_of(const int32_t* face, double n[3]) {
  n[0] = 0, n[1] = 0, n[2] = 1;
  if (!face || rec_listtype(face) == NODE || get_record_point_dim(face) != 3 ||
      face_point_count(face) < 3)
    return;
  double p1[3], p2[3], p3[3];
  face_point(face, 0, p1);
  face_point(face, 1, p2);
  face_point(face, 2, p3);
  double a[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  double b[3] = {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]};
  unit(a);
  unit(b);
  dvec3_cross(b, a, n);
  unit(n);
}

double volume_term(const int32_t* face) {
  if (!is_face_chain(face)) return 0;
  const int n = face_point_count(face);
  if (n < 3 || n > kMaxFacePoints) return 0;
  double p[kMaxFacePoints][3];
  double c[3];
  face_points_and_centre(face, n, p, c);
  // Cyclic from the last point to the first, relative to the centre.
  double s = 0;
  for (int i = 0; i < n; ++i) {
    const double* a = p[(i + n - 1) % n];
    const double* b = p[i];
    s += (a[0] - c[0]) * (b[1] - c[1]) - (a[1] - c[1]) * (b[0] - c[0]);
  }
  return s * c[2] / 2;
}

void start_polyhd(std::vector<int32_t>& out) {
  const int32_t h = get_header_length_for_subtype(POLYHD);
  out.assign(static_cast<size_t>(h), 0);
  init_record(out.data(), NODE, POLYHD);
}

void append_child(std::vector<int32_t>& out, const int32_t* rec, size_t words) {
  out.insert(out.end(), rec, rec + words);
  out[W_DATALEN] += static_cast<int32_t>(words);
}

// (P1 - P2) x (P3 - P2) has a z component above 0.
bool faces_down(const int32_t* face) {
  double p1[3], p2[3], p3[3];
  face_point(face, 0, p1);
  face_point(face, 1, p2);
  face_point(face, 2, p3);
  const double ax = p1[0] - p2[0], ay = p1[1] - p2[1];
  const double bx = p3[0] - p2[0], by = p3[1] - p2[1];
  return ax * by - ay * bx > 0;
}

// The nine-point arrow of a face: a shaft from P2 along the normal and four
// barbs.
void arrow_of(const int32_t* face, double len, std::vector<int32_t>& out) {
  double p1[3], p2[3], p3[3];
  face_point(face, 0, p1);
  face_point(face, 1, p2);
  face_point(face, 2, p3);
  double g[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  double m[3] = {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]};
  unit(g);
  unit(m);
  double n[3];
  dvec3_cross(m, g, n);
  unit(n);
  double pts[9][3];
  for (int k = 0; k < 3; ++k) {
    const double tip = p2[k] + len * n[k], base = p2[k] + 0.8 * len * n[k];
    pts[0][k] = p2[k];
    pts[1][k] = pts[3][k] = pts[5][k] = pts[7][k] = tip;
    pts[2][k] = base + 0.2 * len * g[k];
    pts[4][k] = base - 0.2 * len * g[k];
    pts[6][k] = base + 0.2 * len * m[k];
    pts[8][k] = base - 0.2 * len * m[k];
  }
  const int32_t h = get_header_length_for_subtype(PDATA);
  out.assign(static_cast<size_t>(h), 0);
  init_record(out.data(), POLYL3, PDATA);
  set_record_colour_code(out.data(), kArrowColour);
  for (const auto& p : pts)
    for (double v : p) out.push_back(float_word(static_cast<float>(v)));
  out[W_DATALEN] = 27;
}

void face_arrows(const int32_t* record, double len, int kind) {
  if (!record) return;
  if (get_record_maintype(record) == GROUP) {
    rec_for_each_child(record, [&](const int32_t* c) {
      face_arrows(c, len, kind);
      return true;
    });
    return;
  }
  if (rec_listtype(record) != NODE || rec_subtype(record) != POLYHD) return;
  const int step = std::max(1, count_child_records(record) / kArrowFaces);
  int count = 0;
  std::vector<int32_t> arrow;
  rec_for_each_child(record, [&](const int32_t* face) {
    ++count;
    if (count % step != 0 || !is_face_chain(face) || face_point_count(face) <= 2) return true;
    const int32_t* d = face + rec_headlen(face);
    if (points3d_equal(d, d + 3) || points3d_equal(d, d + 6)) return true;
    arrow_of(face, len, arrow);
    if (kind == 1)
      draw_curve_hook_b(arrow.data());
    else
      draw_curve_hook_a(arrow.data());
    return true;
  });
}

}  // namespace

float* polygon_area(const int32_t* face, float* out) {
  double a = 0;
  const bool ok = face_area(face, &a);
  *out = static_cast<float>(a);
  return ok ? out : nullptr;
}

void face_normal(const int32_t* face, float out[3]) {
  double n[3];
  normal_of(face, n);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(n[k]);
}

void polygon_volume_term(const int32_t* face, float* out) {
  *out = face ? static_cast<float>(volume_term(face)) : 0.0f;
}

void sum_polygon_volumes(const int32_t* list, float* out) {
  double sum = 0;
  rec_for_each_child(list, [&](const int32_t* face) {
    sum += volume_term(face);
    return true;
  });
  *out = static_cast<float>(sum);
}

void sum_polygon_face_areas(const int32_t* list, float* out) {
  double sum = 0;
  rec_for_each_child(list, [&](const int32_t* face) {
    double a = 0;
    face_area(face, &a);
    sum += a;
    return true;
  });
  *out = static_cast<float>(sum);
}

void sum_polygon_vertical_areas(const int32_t* list, float* out) {
  double sum = 0;
  rec_for_each_child(list, [&](const int32_t* face) {
    double a = 0, n[3];
    face_area(face, &a);
    normal_of(face, n);
    sum += a * std::sqrt(std::max(0.0, 1 - n[2] * n[2]));
    return true;
  });
  *out = static_cast<float>(sum);
}

void collect_downward_faces(const int32_t* record, std::vector<int32_t>& out) {
  start_polyhd(out);
  if (!record || rec_listtype(record) != NODE) return;
  if (rec_subtype(record) == COLLECTION) {
    std::vector<int32_t> part;
    part.reserve(static_cast<size_t>(rec_totlen(record)));
    rec_for_each_child(record, [&](const int32_t* c) {
      collect_downward_faces(c, part);
      append_child(out, part.data(), part.size());
      return true;
    });
    return;
  }
  if (rec_subtype(record) != POLYHD) return;
  rec_for_each_child(record, [&](const int32_t* face) {
    if (is_face_chain(face) && face_point_count(face) > 2 && faces_down(face))
      append_child(out, face, static_cast<size_t>(rec_totlen(face)));
    return true;
  });
}

void show_face_normals(const int32_t* record, float x0, float /*y0*/, float x1, float /*y1*/, int kind) {
  face_arrows(record, (double{x1} - x0) / 40, kind);
  draw_done_hook();
}

void polygon_measure_hook_a() {}
void polygon_measure_hook_b() {}
void polygon_measure_hook_c() {}
