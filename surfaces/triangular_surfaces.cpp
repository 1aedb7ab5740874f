#include "surfaces/triangular_surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/patch_triangulation.h"
#include "surfaces/surface_services.h"

namespace {

constexpr int kSelectShell = 40373;
constexpr const char* kGroupName = "Triagular surfaces";

bool is_surface(const int32_t* rec) { return get_record_maintype(rec) == SURFACE; }

bool is_triangular(const int32_t* s) {
  const int m = get_surface_row_count(s);
  const int n = get_surface_row_length(s, 3);
  return row_collapsed(s, n, 1) || row_collapsed(s, n, m) || column_collapsed(s, m, 1) ||
         column_collapsed(s, m, n);
}

double triangle_area(const double* p) {
  const double a[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
  const double b[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
  double c[3];
  dvec3_cross(a, b, c);
  return 0.5 * dvec3_length(c);
}

// The display tolerance of the surface's model, else a 400th of the
// surface's largest box side.
float display_tolerance(const int32_t* surface) {
  float t = 0;
  if (model_get_box(surface, &t) && t > 0) return t;
  std::vector<int32_t> copy(surface, rec_end(surface));
  float box[6];
  if (!get_record_bbox3d(copy.data(), box, 0)) return 0.01f;
  const float side = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  return side > 0 ? side / 400 : 0.01f;
}

// A surface with the records that go with it.
struct Span {
  const int32_t* at;
  std::size_t words;
};

}  // namespace

int row_collapsed(const int32_t* s, int n, int r) {
  if (!s || rec_datalen(s) == 0) return 1;
  for (int i = 1; i < n; ++i) {
    const int32_t* a = get_surface_control_point(s, r, i);
    const int32_t* b = get_surface_control_point(s, r, i + 1);
    if (!a || !b || !points3d_equal(a, b)) return 0;
  }
  const int32_t* last = get_surface_control_point(s, r, n);
  const int32_t* first = get_surface_control_point(s, r, 1);
  return last && first && points3d_equal(last, first) ? 1 : 0;
}

int column_collapsed(const int32_t* s, int m, int c) {
  if (!s || rec_datalen(s) == 0) return 1;
  for (int i = 1; i < m; ++i) {
    const int32_t* a = get_surface_control_point(s, i, c);
    const int32_t* b = get_surface_control_point(s, i + 1, c);
    if (!a || !b || !points3d_equal(a, b)) return 0;
  }
  const int32_t* last = get_surface_control_point(s, m, c);
  const int32_t* first = get_surface_control_point(s, 1, c);
  return last && first && points3d_equal(last, first) ? 1 : 0;
}

int surface_area_by_triangulation(const int32_t* surface, float* total) {
  const float t = display_tolerance(surface);
  // The record behind the surface is read only inside the model's tree.
  const int32_t* next = rec_end(surface);
  const bool in_model = model_buffer && surface > model_buffer && rec_end(model_buffer) - next >= 4;
  const int32_t* trims = in_model && rec_subtype(next) == INTERSET2 ? next : nullptr;
  RecordBuffer bez;
  const int32_t* grid = surface;
  if (get_record_curve_form(surface) == BSPLINE) {
    if (bspline_surface_to_bezier(surface, &bez, 9999) && bez.root) grid = bez.root;
  }
  PatchTriangles tris;
  triangulation(grid, trims, t, 100 * t, false, &tris);
  free_record_buffer(&bez);
  double area = 0;
  for (int i = 0; i < tris.count(); ++i)
    area += triangle_area(&tris.corners[9 * static_cast<std::size_t>(i)]);
  *total += static_cast<float>(std::fabs(area));
  return 1;
}

int32_t* separate_triangular_surfaces(int32_t* group, int trimmed, int untrimmed) {
  if (!group || get_record_maintype(group) != GROUP) {
    MsgBoxYesNo(GetLangTextOr(kSelectShell, "Please select shell!").c_str());
    return nullptr;
  }
  // The children in runs: each surface with the trim and texture records
  // behind it, every other child alone.
  std::vector<Span> kept, moved;
  std::vector<float> areas;
  const int32_t* end = rec_end(group);
  const int32_t* c = group + rec_headlen(group);
  while (end - c >= 4 && rec_headlen(c) >= 4 && rec_totlen(c) <= end - c) {
    const int32_t* run_end = rec_end(c);
    if (is_surface(c))
      while (end - run_end >= 4 && is_interset_or_texture_space(run_end))
        run_end = rec_end(run_end);
    const Span span{c, static_cast<std::size_t>(run_end - c)};
    const bool has_trims = is_surface(c) && run_end != rec_end(c) && is_interset_record(rec_end(c));
    if (is_surface(c) && (has_trims ? trimmed : untrimmed) && is_triangular(c)) {
      float area = 0;
      surface_area_by_triangulation(c, &area);
      moved.push_back(span);
      areas.push_back(area);
    } else {
      kept.push_back(span);
    }
    c = run_end;
  }
  if (moved.empty()) return nullptr;

  // Larger areas first; equal areas keep their model order.
  std::vector<std::size_t> order(moved.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });

  std::vector<int32_t> rest(group, group + rec_headlen(group));
  rest[W_DATALEN] = 0;
  for (const Span& s : kept) rest.insert(rest.end(), s.at, s.at + s.words);
  rest[W_DATALEN] = static_cast<int32_t>(rest.size()) - rec_headlen(group);
  std::vector<int32_t> out(group, group + rec_headlen(group));
  copy_record_header(out.data(), group);
  set_record_name(out.data(), kGroupName);
  for (std::size_t i : order) out.insert(out.end(), moved[i].at, moved[i].at + moved[i].words);
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - rec_headlen(group);

  // The same words as before, shared out between the two groups.
  const bool in_model = model_buffer && group > model_buffer && group < rec_end(model_buffer);
  int32_t* root = in_model ? model_buffer : nullptr;
  if (!root) return nullptr;
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (!model_buffer_room(used + static_cast<std::size_t>(rec_headlen(group)), &group))
    return nullptr;
  if (!replace_record(group, model_buffer, rest.data())) return nullptr;
  return nextinsert(group, model_buffer, out.data());
}
