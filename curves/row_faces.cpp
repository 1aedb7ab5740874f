#include "curves/row_faces.h"

#include <algorithm>

#include "core/geometry.h"
#include "core/record_types.h"
#include "core/records.h"

namespace {

int point_words(const int32_t* chain, int dim) {
  return chain ? rec_datalen(chain) / dim : 0;
}

// Appends the face (p, q, r) to the POLYHD group at the start of out.
void append_face(std::vector<int32_t>& out, const int32_t* p, const int32_t* q,
                 const int32_t* r) {
  int32_t head[32];
  init_record(head, POLYG3, FACE);
  const int32_t hl = rec_headlen(head);
  head[W_DATALEN] = 9;
  out.insert(out.end(), head, head + hl);
  for (const int32_t* v : {p, q, r}) out.insert(out.end(), v, v + 3);
  out[W_DATALEN] += hl + 9;
}

// Appends the faces of the group `faces` (a POLYHD list) to out.
void append_faces_of(std::vector<int32_t>& out, const std::vector<int32_t>& faces) {
  if (faces.empty()) return;
  rec_for_each_child(faces.data(), [&](const int32_t* f) {
    out.insert(out.end(), f, rec_end(f));
    out[W_DATALEN] += rec_totlen(f);
    return true;
  });
}

// Caps a closed row (first point = last point): the row without its last
// point, reversed, triangulated. 1 when capped or nothing was due.
int cap_row(const int32_t* row, std::vector<int32_t>& out) {
  const int n = point_words(row, 3);
  if (n < 2 || !points3d_equal(first_point3d(row), last_point3d(row))) return 1;
  std::vector<int32_t> poly(row, rec_end(row) - 3);
  poly[W_DATALEN] -= 3;
  poly[W_LISTTYPE] = POLYG3;
  reverse_record_points(poly.data());
  if (polyline3d_is_degenerate(poly.data())) return 1;
  std::vector<int32_t> faces;
  if (!triangulate_polygon_3d(poly.data(), faces)) return 0;
  append_faces_of(out, faces);
  return 1;
}

}  // namespace

int polylines3d_equal(const int32_t* a, const int32_t* b) {
  return a && b && points3d_lists_equal(a, b) ? 1 : 0;
}
int polylines2d_equal(const int32_t* a, const int32_t* b) {
  return a && b && points2d_lists_equal(a, b) ? 1 : 0;
}

int polyline3d_is_degenerate(const int32_t* chain) {
  if (!chain) return 0;
  const int n = point_words(chain, 3);
  const int32_t* p = chain + rec_headlen(chain);
  for (int i = 0; i + 1 < n; ++i)
    if (!points3d_equal(p + 3 * i, p + 3 * (i + 1))) return 0;
  return 1;
}

void triangulate_row_pair(const int32_t* a, const int32_t* b, std::vector<int32_t>& out) {
  if (!a || !b || out.empty()) return;
  const int n = std::min(point_words(a, 3), point_words(b, 3));
  const int32_t* pa = a + rec_headlen(a);
  const int32_t* pb = b + rec_headlen(b);
  for (int i = 0; i + 1 < n; ++i) {
    const int32_t* a0 = pa + 3 * i;
    const int32_t* a1 = a0 + 3;
    const int32_t* b0 = pb + 3 * i;
    const int32_t* b1 = b0 + 3;
    append_face(out, a0, b0, b1);
    append_face(out, b1, a1, a0);
  }
}

int row_group_to_faces(const int32_t* rows, std::vector<int32_t>& out, int caps) {
  out.assign(128, 0);
  init_record(out.data(), NODE, POLYHD);
  out.resize(static_cast<std::size_t>(rec_headlen(out.data())));
  if (!rows || rec_listtype(rows) != NODE) return 1;
  std::vector<const int32_t*> list;
  rec_for_each_child(rows, [&](const int32_t* r) {
    list.push_back(r);
    return true;
  });
  for (std::size_t k = 0; k + 1 < list.size(); ++k) triangulate_row_pair(list[k], list[k + 1], out);
  if (!caps || list.empty() || polylines3d_equal(list.front(), list.back())) return 1;
  const int last = cap_row(list.back(), out);
  const int first = cap_row(list.front(), out);
  return last && first ? 1 : 0;
}

int triangulate_polygon_3d(const int32_t*, std::vector<int32_t>&) { return 0; }
