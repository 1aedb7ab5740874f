#include "model/ops/triangulation_cache.h"

#include <cstddef>
#include <new>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "curves/triangulation_values.h"
#include "mesh/repair/smooth_fill.h"

namespace {

struct Entry {
  uint32_t stamp = 0;
  std::vector<int32_t> facets;
};

// In the order of caching.
std::vector<Entry> g_entries;

}  // namespace

int cache_surface_triangulation(int32_t* surface) {
  if (!surface) return 0;
  try {
    // The surface with the trim set that follows it, as a group of their own.
    const int32_t h = get_header_length_for_subtype(GROUP);
    std::vector<int32_t> group(static_cast<std::size_t>(h), 0);
    init_record(group.data(), NODE, GROUP);
    group.insert(group.end(), surface, surface + rec_totlen(surface));
    const int32_t* next = surface + rec_totlen(surface);
    if (const int32_t* parent = find_parent_record(surface, model_buffer);
        parent && next < parent + rec_totlen(parent) && rec_headlen(next) >= 4 && rec_subtype(next) == INTERSET2)
      group.insert(group.end(), next, next + rec_totlen(next));
    group[W_DATALEN] = static_cast<int32_t>(group.size()) - h;

    float tolerance = 0.0f;
    model_get_box(model_buffer, &tolerance);
    // Without a view (no display tolerance) the Triangulate tolerance.
    if (!(tolerance > 0.0f)) tolerance = triangulation_values().surface_accuracy;
    RecordBuffer out;
    Entry e;
    e.stamp = get_record_modification_stamp(surface);
    // A surface that fails is reported (message 258) by the triangulation.
    if (triangulate_fitted_surfaces(tolerance, 0.0, group.data(), &out, true) && out.root)
      e.facets.assign(out.root, out.root + rec_totlen(out.root));
    free_record_buffer(&out);
    g_entries.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<int>(g_entries.size());
}

int find_cached_triangulation(int32_t* surface) {
  if (!surface) return 0;
  const uint32_t stamp = get_record_modification_stamp(surface);
  for (std::size_t i = g_entries.size(); i > 0; --i)
    if (g_entries[i - 1].stamp == stamp) return static_cast<int>(i);
  return 0;
}

int triangulate_for_slicing(int32_t* surface) {
  if (!surface) return 0;
  int entry = find_cached_triangulation(surface);
  if (entry == 0) entry = cache_surface_triangulation(surface);
  const std::vector<int32_t>* facets = cached_triangulation(entry);
  return facets && !facets->empty() ? entry : 0;
}

const std::vector<int32_t>* cached_triangulation(int entry) {
  if (entry < 1 || static_cast<std::size_t>(entry) > g_entries.size()) return nullptr;
  return &g_entries[static_cast<std::size_t>(entry - 1)].facets;
}

void clear_triangulation_cache() {
  std::vector<Entry>().swap(g_entries);
}

int triangulation_cache_count() { return static_cast<int>(g_entries.size()); }
