#include "surfaces/curve_set_cut.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <unordered_map>

#include "core/records.h"
#include "curves/bezier_joints.h"
#include "surfaces/curve_crossings.h"

namespace {

using Box = std::array<float, 4>;  // x0, y0, x1, y1

Box box_of(const CutCurve& c) {
  Box b{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (int i = 0; i + 1 < c[W_DATALEN]; i += 2) {
    const float x = word_float(c[c[W_HEADLEN] + i]), y = word_float(c[c[W_HEADLEN] + i + 1]);
    b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
  }
  return b;
}

// Boxes within a margin (the crossings count a little beyond segment ends).
bool boxes_meet(const Box& a, const Box& b) {
  const float m = 1e-4f * (1 + std::max({std::fabs(a[2]), std::fabs(a[3]), std::fabs(b[2]), std::fabs(b[3])}));
  return a[0] <= b[2] + m && b[0] <= a[2] + m && a[1] <= b[3] + m && b[1] <= a[3] + m;
}

}  // namespace

int curve_cut_class(const int32_t* c) {
  const int f = rec_listtype(c) % 10;
  return f == 1 || f == 2 ? 1 : 2;
}

std::vector<CutCurve> cut_curve_by_curve_2d(const int32_t* a, const int32_t* b) {
  std::vector<int32_t> list;
  if (curve_cut_class(a) == 1)
    intersect_curves_2d(a, b, &list);
  else if (split_curve_at_intersections_2d(a, b, &list) <= 0)
    list.clear();
  std::vector<CutCurve> out;
  if (!list.empty())
    rec_for_each_child(list.data(), [&](const int32_t* c) {
      out.emplace_back(c, rec_end(c));
      return true;
    });
  if (out.empty()) out.emplace_back(a, rec_end(a));
  return out;
}

bool cut_piece_kept(const CutCurve& w) {
  const int d = rec_listtype(w.data()) / 10;
  if (d < 2 || d > 3) return false;
  const int n = w[W_DATALEN] / d;
  if (n > 2) return true;
  if (n < 2) return false;
  for (int k = 0; k < d; ++k)
    if (w[w[W_HEADLEN] + k] != w[w[W_HEADLEN] + d + k]) return true;
  return false;
}

bool cut_pieces_equal(const CutCurve& a, const CutCurve& b) {
  if (a[W_DATALEN] != b[W_DATALEN] || a[W_LISTTYPE] != b[W_LISTTYPE]) return false;
  for (int i = 0; i < a[W_DATALEN]; ++i)
    if (std::fabs(word_float(a[a[W_HEADLEN] + i]) - word_float(b[b[W_HEADLEN] + i])) > 0.001f)
      return false;
  return true;
}

std::vector<CutCurve> cut_pieces_by_curve_2d(const std::vector<CutCurve>& pieces, const CutCurve& cutter) {
  std::vector<CutCurve> out;
  const Box cb = box_of(cutter);
  for (const CutCurve& q : pieces) {
    if (!boxes_meet(box_of(q), cb)) {
      if (cut_piece_kept(q)) out.push_back(q);
      continue;
    }
    for (CutCurve& r : cut_curve_by_curve_2d(q.data(), cutter.data()))
      if (cut_piece_kept(r)) out.push_back(std::move(r));
  }
  return out;
}

std::vector<CutCurve> cut_curve_set_2d(const std::vector<CutCurve>& curves, int cls) {
  const std::size_t n = curves.size();
  std::vector<Box> boxes(n);
  for (std::size_t i = 0; i < n; ++i) boxes[i] = box_of(curves[i]);
  // Each curve's pieces alone, on every core.
  std::vector<std::vector<CutCurve>> per(n);
  tbb::parallel_for(std::size_t{0}, n, [&](std::size_t r) {
    if (curve_cut_class(curves[r].data()) != cls) return;
    std::vector<CutCurve> cur{curves[r]};
    for (std::size_t p = 0; p < n; ++p)
      if (p != r && curve_cut_class(curves[p].data()) == cls && boxes_meet(boxes[r], boxes[p]))
        cur = cut_pieces_by_curve_2d(cur, curves[p]);
    for (CutCurve& q : cur)
      if (cut_piece_kept(q)) per[r].push_back(std::move(q));
  });
  // Duplicates dropped in order: pieces hashed by their first point on a
  // 0.01 grid, near keys searched too.
  std::vector<CutCurve> out;
  std::unordered_map<int64_t, std::vector<std::size_t>> seen;
  const auto key = [](float x, float y) {
    return (static_cast<int64_t>(std::floor(x * 100.0f)) << 32) ^
           static_cast<int64_t>(static_cast<uint32_t>(static_cast<int32_t>(std::floor(y * 100.0f))));
  };
  for (std::vector<CutCurve>& list : per)
    for (CutCurve& q : list) {
      const float x = word_float(q[q[W_HEADLEN]]), y = word_float(q[q[W_HEADLEN] + 1]);
      bool dup = false;
      for (int dx = -1; dx <= 1 && !dup; ++dx)
        for (int dy = -1; dy <= 1 && !dup; ++dy) {
          const auto it = seen.find(key(x + dx * 0.01f, y + dy * 0.01f));
          if (it == seen.end()) continue;
          for (std::size_t k : it->second)
            if (cut_pieces_equal(out[k], q)) dup = true;
        }
      if (dup) continue;
      seen[key(x, y)].push_back(out.size());
      out.push_back(std::move(q));
    }
  return out;
}
