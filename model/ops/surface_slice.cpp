#include "model/ops/surface_slice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/contours.h"
#include "curves/surface_marks.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/ops/trim_groups.h"
#include "surfaces/curve_sets.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/planar_sections.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel_bridge.h"
#include "surfaces/result_curve_records.h"
#include "surfaces/surface_services.h"

namespace {

constexpr int32_t kCurveSetKind = 31;
constexpr int32_t kColourOpen = 243, kColourOuter = 240, kColourInner = 242;
constexpr int kNameWidth = 32;

// A surface's kernel net, released on every path.
struct Net {
  PatchNet net;
  bool made = false;
  explicit Net(const int32_t* s) : made(model_surface_to_kernel(s, &net) != 0) {}
  ~Net() {
    if (made) free_patch_net_points(&net);
  }
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;
};

// A B-spline surface put into Bezier form in the model; false when it could
// not be converted.
bool surface_to_bezier(ModelOff s) {
  if (get_record_curve_form(model_record_at(s)) != BSPLINE) return true;
  RecordBuffer out;
  bool ok = bspline_surface_to_bezier(model_record_at(s), &out, 0) != 0 && out.root;
  if (ok) ok = model_replace(s, record_words(out.root).data());
  free_record_buffer(&out);
  return ok;
}

// The z range of the net's points (the surface lies inside it).
void z_range(const PatchNet& n, double* lo, double* hi) {
  const std::size_t points = static_cast<std::size_t>(3 * n.n + 1) * static_cast<std::size_t>(3 * n.m + 1);
  *lo = HUGE_VAL;
  *hi = -HUGE_VAL;
  for (std::size_t i = 0; i < points; ++i) {
    *lo = std::min(*lo, n.net[3 * i + 2]);
    *hi = std::max(*hi, n.net[3 * i + 2]);
  }
}

struct LevelCurve {
  int level;
  Words curve;
};

// The levels crossing [zlo, zhi]: index and plane height.
void levels_of(const SliceSurfaceValues& v, int count, double zlo, double zhi, std::vector<int>* index,
               std::vector<double>* z) {
  index->clear();
  z->clear();
  // The first level at or above zlo (within 1e-8), never below level 0.
  const double lo = zlo - 1e-8;
  double first = std::ceil((lo - v.bottom) / v.step);
  if (!(first > 0)) first = 0;
  if (first >= count) return;
  int k = static_cast<int>(first);
  while (k > 0 && v.bottom + (k - 1) * v.step >= lo) --k;
  while (k < count && v.bottom + k * v.step < lo) ++k;
  for (; k < count; ++k) {
    double h = v.bottom + k * v.step;
    if (h > zhi + 1e-8 || h > v.top + 1e-8) break;
    if (zlo + 1e-8 > h)
      h = zlo + 1e-6;
    else if (std::fabs(h - zhi) < 1e-8)
      h = zhi - 1e-6;
    index->push_back(k);
    z->push_back(h);
  }
}

// The 3D curves of one level of the kernel's result, every point at z.
void collect_level(KernelResultList* list, int level, double z, std::vector<LevelCurve>* out) {
  if (!list || !list->first) return;
  RecordBuffer b;
  if (result_curves_to_model(list, 3, &b, 0) && b.root) {
    rec_for_each_child(b.root, [&](const int32_t* c) {
      Words w(c, c + rec_totlen(c));
      if (rec_listtype(c) / 10 == 3) {
        int32_t* d = w.data() + rec_headlen(c);
        for (int32_t i = 2; i < rec_datalen(c); i += 3) d[i] = float_word(static_cast<float>(z));
      }
      set_subrecord_word7(w.data(), level);
      out->push_back({level, std::move(w)});
      return true;
    });
  }
  free_record_buffer(&b);
}

bool has_open_polyline(const Words& set) {
  bool open = false;
  rec_for_each_child(set.data(), [&](const int32_t* c) {
    if (rec_listtype(c) == POLYL3) open = true;
    return !open;
  });
  return open;
}

// One level's curve set: joined, oriented and coloured.
Words level_set(const std::vector<LevelCurve>& curves, int level, const SliceSurfaceValues& v,
                SliceSurfaceCounts* counts) {
  Words set = empty_node(INTERSET3);
  entity_set_color_index(kCurveSetKind, set.data());
  for (const LevelCurve& c : curves)
    if (c.level == level) set.insert(set.end(), c.curve.begin(), c.curve.end());
  set[W_DATALEN] = static_cast<int32_t>(set.size()) - rec_headlen(set.data());
  if (rec_datalen(set.data()) == 0) return set;
  if (v.gap_fill > 1e-12) {
    double tol = std::min(v.gap_fill, v.tolerance);
    for (;;) {
      drop_degenerate_curves(set.data(), set.data(), static_cast<float>(tol));
      set.resize(static_cast<std::size_t>(rec_totlen(set.data())));
      if (!has_open_polyline(set) || tol >= 0.999 * v.gap_fill) break;
      tol *= 4;
      if (tol >= 0.5 * v.gap_fill) tol = v.gap_fill;
    }
  }
  reverse_contour_at_level(&set);
  rec_for_each_child(set.data(), [&](int32_t* c) {
    if (rec_listtype(c) == POLYL3) {
      set_record_colour_code(c, kColourOpen);
      ++counts->open_contours;
    } else {
      set_record_colour_code(c, get_subrecord_word7(c) == 1 ? kColourOuter : kColourInner);
    }
    ++counts->contours;
    return true;
  });
  return set;
}

}  // namespace

SliceSurfaceValues& slice_surface_values() {
  static SliceSurfaceValues v;
  return v;
}

int slice_level_count(const SliceSurfaceValues& v) {
  if (!(v.step > 0) || !std::isfinite(v.step) || !std::isfinite(v.bottom) || !std::isfinite(v.top)) return 0;
  const double n = std::floor((v.top + 0.001 - v.bottom) / v.step);
  if (!(n >= 0) || n > 1e7) return 0;
  int count = static_cast<int>(n) + 1;
  // The division may round either way at the inclusive end.
  while (count > 0 && v.bottom + (count - 1) * v.step > v.top + 0.001) --count;
  while (v.bottom + count * v.step <= v.top + 0.001) ++count;
  return count;
}

int32_t* slice_surfaces(int32_t* group, const char* suffix) {
  return slice_surfaces(group, suffix, slice_surface_values());
}

int32_t* slice_surfaces(int32_t* group, const char* suffix, const SliceSurfaceValues& v,
                        SliceSurfaceCounts* counts) {
  SliceSurfaceCounts local;
  if (!counts) counts = &local;
  *counts = {};
  if (!group || !model_buffer || rec_listtype(group) != NODE || rec_subtype(group) != GROUP) {
    MsgBoxWarn(kSliceSelectShell);
    return nullptr;
  }
  const int count = slice_level_count(v);
  if (count == 0) {
    MsgBoxWarn(kSliceBadStep);
    return nullptr;
  }
  const ModelOff source = model_offset_of(group);
  std::vector<ModelOff> surfaces;
  rec_for_each_child(group, [&](int32_t* c) {
    if (is_object_surface_record(c)) surfaces.push_back(model_offset_of(c));
    return true;
  });

  std::vector<LevelCurve> collected;
  std::vector<int> index;
  std::vector<double> z;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    progress_set_percent(static_cast<int>(100 * i / surfaces.size()));
    // The Bezier form may change the surface's length: later offsets follow.
    const std::ptrdiff_t before = rec_totlen(model_record_at(surfaces[i]));
    if (!surface_to_bezier(surfaces[i])) continue;
    const std::ptrdiff_t change = rec_totlen(model_record_at(surfaces[i])) - before;
    for (std::size_t j = i + 1; j < surfaces.size(); ++j) surfaces[j] += change;
    Net net(model_record_at(surfaces[i]));
    if (!net.made) continue;
    double zlo = 0, zhi = 0;
    z_range(net.net, &zlo, &zhi);
    levels_of(v, count, zlo, zhi, &index, &z);
    if (z.empty()) continue;
    SectionLevel* out = nullptr;
    const double t = v.tolerance;
    if (planar_intersection_driver(&net.net, t / 2, t / 8, t / 16, z.data(), static_cast<int>(z.size()), nullptr,
                                   &out) == 0) {
      std::size_t k = 0;
      for (SectionLevel* l = out; l && k < index.size(); l = l->next, ++k)
        collect_level(l->curves, index[k], z[k], &collected);
    }
    free_section_levels(out);
  }
  progress_set_percent(100);

  const int32_t* src = model_record_at(source);
  Words result = empty_node(GROUP);
  std::string name = get_record_name(src);
  set_name_suffix(name, suffix ? suffix : "", kNameWidth);
  set_record_name(result.data(), name.c_str());
  for (int k = 0; k < count; ++k) {
    const Words set = level_set(collected, k, v, counts);
    result.insert(result.end(), set.begin(), set.end());
  }
  result[W_DATALEN] = static_cast<int32_t>(result.size()) - rec_headlen(result.data());
  counts->levels = count;
  ModelOff at = -1;
  if (!model_insert_next(source, result.data(), &at) || at < 0) return nullptr;
  int32_t* r = model_record_at(at);
  mark_surfaces_changed(&r);
  return r;
}
