#include "surfaces/work_surface.h"

#include <cstring>

#include "core/alloc.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "surfaces/patch_triangulation.h"
#include "surfaces/surface_services.h"

namespace {

// The facet set of a Bezier grid surface; empty when it fails.
std::vector<int32_t> bezier_facets(const int32_t* surface, float tolerance) {
  PatchTriangles t;
  const TriangulationResult r = triangulation(surface, nullptr, tolerance, 0.0f, false, &t);
  if (r.failed || r.triangles <= 0) return {};
  return facet_set_of_triangles(t, false);
}

// Each 4-point child split into two triangles under the record's header.
std::vector<int32_t> quad_triangles(const std::vector<int32_t>& rec) {
  const int32_t* root = rec.data();
  const int32_t* first = root + rec_headlen(root);
  const auto head = static_cast<std::size_t>(rec_headlen(root));
  const auto child_head = static_cast<std::size_t>(rec_headlen(first));
  std::vector<int32_t> out(root, root + head);
  out[W_DATALEN] = 0;
  rec_for_each_child(root, [&](const int32_t* c) {
    const int32_t* p = c + rec_headlen(c);
    if (rec_datalen(c) < 12) return true;  // no quadrilateral
    static constexpr int kCorners[2][3] = {{0, 1, 2}, {2, 3, 0}};
    for (const auto& tri : kCorners) {
      const std::size_t at = out.size();
      out.insert(out.end(), first, first + child_head);
      out[at + W_DATALEN] = 9;
      for (int k : tri) out.insert(out.end(), p + 3 * k, p + 3 * k + 3);
      out[W_DATALEN] += static_cast<int32_t>(child_head + 9);
    }
    return true;
  });
  return out;
}

}  // namespace

bool tessellate_surface_record(std::vector<int32_t>* rec, float chord_tolerance) {
  if (!rec || rec->size() < 2 || static_cast<std::size_t>(rec_totlen(rec->data())) > rec->size())
    return true;
  const int32_t* r = rec->data();
  const int32_t form = get_record_curve_form(r);
  if (form == BSPLINE) {
    RecordBuffer bez;
    std::vector<int32_t> facets;
    if (bspline_surface_to_bezier(r, &bez, 0) && bez.root) facets = bezier_facets(bez.root, chord_tolerance);
    free_record_buffer(&bez);
    if (facets.empty()) return false;
    *rec = std::move(facets);
    return true;
  }
  if (form == BEZIER) {
    std::vector<int32_t> facets = bezier_facets(r, chord_tolerance);
    if (facets.empty()) return false;
    *rec = std::move(facets);
    return true;
  }
  if (rec_datalen(r) <= 0 || rec_listtype(r) != NODE) return true;
  const int32_t* first = r + rec_headlen(r);
  if (rec_datalen(first) != 12) return true;
  *rec = quad_triangles(*rec);
  return true;
}

WorkTessellation tessellate_work_surface(float chord_tolerance) {
  WorkTessellation result;
  if (work_buffer && rec_headlen(work_buffer) > 0) {
    std::vector<int32_t> rec(work_buffer, work_buffer + rec_totlen(work_buffer));
    if (!tessellate_surface_record(&rec, chord_tolerance)) {
      result.failed = true;
    } else {
      if (rec.size() > work_buffer_capacity)
        grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, rec.size());
      std::memcpy(work_buffer, rec.data(), rec.size() * sizeof(int32_t));
    }
  }
  const std::size_t model = model_buffer ? static_cast<std::size_t>(rec_totlen(model_buffer)) : 0;
  const std::size_t work = work_buffer ? static_cast<std::size_t>(rec_totlen(work_buffer)) : 0;
  result.fits = model + work <= model_buffer_capacity / 2;
  return result;
}
