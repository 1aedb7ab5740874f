// Closed trim loops made in code for the engine's tests: the points as
// given, then the closing repeat, with their boxes and the null-terminated
// loop array of a run.
#pragma once

#include <memory>
#include <vector>

#include "triangulate/vdamesh/vdamesh_containment.h"

namespace vdm_test {

struct Loops {
  std::vector<std::unique_ptr<trimk::TrimUVPoint[]>> points;
  std::vector<std::unique_ptr<trimk::TrimVertex[]>> entries;
  std::vector<std::unique_ptr<trimk::TrimLoop>> loops;
  std::vector<trimk::TrimLoop*> array{nullptr};
  std::vector<vdm::LoopBox> boxes;

  trimk::TrimLoop* add(const std::vector<trimk::TrimUV>& uv) {
    const size_t n = uv.size();
    points.emplace_back(new trimk::TrimUVPoint[n]);
    entries.emplace_back(new trimk::TrimVertex[n + 1]);
    for (size_t k = 0; k <= n; ++k) {
      if (k < n) points.back()[k].uv = uv[k];
      entries.back()[k].point = &points.back()[k % n];
    }
    loops.emplace_back(new trimk::TrimLoop);
    trimk::TrimLoop* l = loops.back().get();
    l->list.entries = entries.back().get();
    l->list.count = static_cast<int32_t>(n + 1);
    array.back() = l;
    array.push_back(nullptr);
    boxes.emplace_back();
    vdm::loop_box(l->list.entries, l->list.count, &boxes.back());
    return l;
  }
  trimk::TrimLoop* rect(double ulo, double uhi, double vlo, double vhi) {
    return add({{ulo, vlo}, {uhi, vlo}, {uhi, vhi}, {ulo, vhi}});
  }
  trimk::TrimLoop* square(double lo, double hi) { return rect(lo, hi, lo, hi); }
  int classify(double ulo, double uhi, double vlo, double vhi, int* crossing) const {
    return vdm::classify_cell_rect(array.data(), boxes.data(), ulo, uhi, vlo, vhi, crossing);
  }
};

}  // namespace vdm_test
