// A grid of cells a few point tolerances wide over 3D points: the points
// equal to one within the tolerance are found among those of a few cells.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Cells four tolerances wide. Every point within the tolerance of p (each
// coordinate at most the tolerance apart) lies in one of the cells
// each_near(p) names: those meeting the box two tolerances around p, two per
// axis as a rule (one more where rounding reaches). Cell numbers are clamped
// far out, so every finite point has a cell and huge coordinates share the
// outermost ones. A point with a coordinate that is not finite has no cell
// and equals no point. With no tolerance, cells are one unit wide and only
// equal points meet; with an infinite one, all finite points meet.
class TolGrid {
 public:
  struct Cell {
    int64_t x = 0, y = 0, z = 0;
    bool operator==(const Cell&) const = default;
    // A key of the cell; different cells may share one (rarely).
    uint64_t key() const {
      uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
      h ^= static_cast<uint64_t>(y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
      h ^= static_cast<uint64_t>(z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
      return h;
    }
  };
  struct Hash {
    std::size_t operator()(const Cell& c) const { return static_cast<std::size_t>(c.key()); }
  };

  TolGrid() = default;
  // An infinite tolerance makes every finite point equal: all share cell 0.
  explicit TolGrid(double tol)
      : width_(!(tol > 0) ? 1.0 : std::isfinite(tol) ? 4.0 * tol : INFINITY),
        reach_(tol > 0 && std::isfinite(tol) ? 2.0 * tol : 0.0) {}
  double width() const { return width_; }

  static bool finite(const float* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  }
  // p's cell; false when p is not finite.
  bool cell_of(const float* p, Cell* c) const {
    if (!finite(p)) return false;
    *c = Cell{index(p[0]), index(p[1]), index(p[2])};
    return true;
  }
  // fn(const Cell&) for each cell near p; false, calling nothing, when p is
  // not finite.
  template <class Fn>
  bool each_near(const float* p, Fn&& fn) const {
    if (!finite(p)) return false;
    int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = index(double(p[a]) - reach_);
      hi[a] = index(double(p[a]) + reach_);
    }
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
      for (int64_t y = lo[1]; y <= hi[1]; ++y)
        for (int64_t z = lo[2]; z <= hi[2]; ++z) fn(Cell{x, y, z});
    return true;
  }

 private:
  int64_t index(double x) const {
    constexpr double kLimit = 0x1p62;
    if (std::isnan(x / width_)) return 0;
    return static_cast<int64_t>(std::clamp(std::floor(x / width_), -kLimit, kLimit));
  }

  double width_ = 1.0, reach_ = 0.0;
};
