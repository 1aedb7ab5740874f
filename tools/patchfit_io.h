// The file side of the patchfit and paramline tools: their options, the
// curves read from a VDA-FS file and the result written as one.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "core/records.h"
#include "formats/vdafs_import.h"
#include "formats/vdafs_write.h"
#include "mesh/repair/smooth_fill.h"
#include "model/ops/model_init.h"
#include "surfaces/patch_fit.h"

namespace patchfit_io {

// A real in the C form whatever the locale; false when it is not one.
inline bool parse_real(const char* text, double* out) {
  const char* end = text + std::strlen(text);
  const auto [p, ec] = std::from_chars(text, end, *out);
  return ec == std::errc() && p == end;
}

// The curves of the file in file order: polylines as they are, other curve
// forms sampled. `closed` tells which were closed polygons. False when the
// file could not be read.
inline bool read_curves(const std::filesystem::path& file, std::vector<FitCurve>* curves,
                        std::vector<bool>* closed) {
  model_init();
  model_block_init();
  if (!read_vdafs_file(file, 0, 0)) return false;
  auto take = [&](const int32_t* c) {
    if (rec_listtype(c) == NODE) return;
    std::vector<int32_t> poly;
    const int32_t* r = sample_curve_polyline(c, 6, &poly) ? poly.data() : c;
    FitCurve pts = fit_curve_points(r);
    if (pts.empty()) return;
    curves->push_back(std::move(pts));
    closed->push_back(rec_listtype(r) == POLYG3);
  };
  // The curves of a set went into the model, those outside sets stayed in
  // the curve collection.
  rec_for_each_child(static_cast<const int32_t*>(model_buffer), [&](const int32_t* c) {
    if (rec_listtype(c) == NODE)
      rec_for_each_child(c, [&](const int32_t* k) {
        take(k);
        return true;
      });
    return true;
  });
  rec_for_each_child(static_cast<const int32_t*>(work_buffer), [&](const int32_t* c) {
    take(c);
    return true;
  });
  // The model's room goes back before the fit and the write.
  free_model_arenas();
  return true;
}

// The records written as one VDA-FS file (no sets).
inline bool write_records(const std::vector<std::vector<int32_t>>& records,
                          const std::filesystem::path& file) {
  std::vector<int32_t> root(static_cast<std::size_t>(get_header_length_for_subtype(ROOT)), 0);
  init_record(root.data(), NODE, ROOT);
  for (const auto& r : records) root.insert(root.end(), r.begin(), r.end());
  root[W_DATALEN] = static_cast<int32_t>(root.size()) - root[W_HEADLEN];
  return write_vdafs_file(root.data(), "patchfit", file) != 0;
}

}  // namespace patchfit_io
