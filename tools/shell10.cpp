// The hollowing module: a signed distance field of the model's triangles on
// a grid of the block's accuracy, exact to wall / accuracy + 1.5 cells inside
// and one cell outside, and its isosurface at -wall. The inner surface goes
// back through the block's sink facing into the cavity, so that the model's
// own triangles and the delivered ones together bound the wall. Grids that
// would not fit in memory are refused through the message callback before
// any is made.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <functional>
#include <vector>

#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include "model/ops/hollow_engine_block.h"

namespace {

class HollowEngine {
 public:
  explicit HollowEngine(const HollowEngineBlock& b) : b_(b) {}

  int run() {
    const std::size_t n = b_.triangle_count > 0 ? static_cast<std::size_t>(b_.triangle_count) : 0;
    if (n == 0 || b_.triangles.size() < 9 * n) return fail("no triangles to hollow");
    if (!(b_.wall > 0.0f) || !(b_.accuracy > 0.0f) || !std::isfinite(b_.wall) ||
        !std::isfinite(b_.accuracy))
      return fail("wall thickness and accuracy must be greater than 0");
    weld(n);
    if (!fits_in_memory()) return 0;
    if (!progress(5)) return 0;
    openvdb::initialize();
    const openvdb::math::Transform::Ptr xform =
        openvdb::math::Transform::createLinearTransform(static_cast<double>(b_.accuracy));
    // The welded points go into the grid's index space in place (the library
    // would otherwise make a transformed copy).
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points_.size()),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i)
                          points_[i] = openvdb::Vec3s(xform->worldToIndex(openvdb::Vec3d(points_[i])));
                      });
    const openvdb::tools::QuadAndTriangleDataAdapter<openvdb::Vec3s, openvdb::Vec3I> mesh(points_, tris_);
    openvdb::FloatGrid::Ptr grid =
        openvdb::tools::meshToVolume<openvdb::FloatGrid>(mesh, *xform, kOuterBand, inner_band());
    std::vector<openvdb::Vec3s>().swap(points_);
    std::vector<openvdb::Vec3I>().swap(tris_);
    if (!progress(60)) return 0;
    std::vector<openvdb::Vec3s> op;
    std::vector<openvdb::Vec3I> ot;
    std::vector<openvdb::Vec4I> oq;
    openvdb::tools::volumeToMesh(*grid, op, ot, oq, -static_cast<double>(b_.wall), 0.0, true);
    grid.reset();
    if (!progress(80)) return 0;
    // The cavity's wall faces into the cavity: negative volume.
    const bool flip = signed_volume(op, ot, oq) > 0.0;
    const std::size_t count = ot.size() + 2 * oq.size();
    std::size_t sent = 0;
    const auto deliver = [&](const openvdb::Vec3s& a, const openvdb::Vec3s& b, const openvdb::Vec3s& c) {
      HollowTriangleRecord r{};
      const openvdb::Vec3s* corner[3] = {flip ? &c : &a, &b, flip ? &a : &c};
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) r.corners[3 * k + j] = (*corner[k])[j];
      if (!b_.collect || !b_.collect(&r)) return false;
      return ++sent % 10000 != 0 || progress(80 + static_cast<int>(20 * sent / count));
    };
    for (const openvdb::Vec3I& t : ot)
      if (!deliver(op[t[0]], op[t[1]], op[t[2]])) return 0;
    for (const openvdb::Vec4I& q : oq)
      if (!deliver(op[q[0]], op[q[1]], op[q[2]]) || !deliver(op[q[0]], op[q[2]], op[q[3]])) return 0;
    return progress(100) ? 1 : 0;
  }

 private:
  // Only the isosurface at -wall is meshed: its cells' corners lie within a
  // voxel of it, so the field is needed to wall / accuracy + 1 voxels inside
  // (half a voxel more for safety) and hardly outside.
  static constexpr float kOuterBand = 1.0f;
  float inner_band() const { return b_.wall / b_.accuracy + 1.5f; }

  int fail(const std::string& why) {
    std::fprintf(stderr, "shell10: %s\n", why.c_str());
    return 0;
  }
  int progress(int percent) { return b_.progress ? b_.progress(percent) : 1; }

  // Corners that are the same point become one vertex: the corners sorted by
  // their coordinates' bits (then by position, so that any thread count gives
  // the same order), each run of equal points one vertex.
  void weld(std::size_t n) {
    struct Corner {
      uint32_t w[3];
      uint32_t at;
    };
    std::vector<Corner> corners(3 * n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, 3 * n), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        Corner& c = corners[i];
        std::memcpy(c.w, &b_.triangles[3 * i], sizeof c.w);
        // +0 and -0 are the same point.
        for (uint32_t& w : c.w)
          if (w == 0x80000000u) w = 0;
        c.at = static_cast<uint32_t>(i);
      }
    });
    tbb::parallel_sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) {
      if (a.w[0] != b.w[0]) return a.w[0] < b.w[0];
      if (a.w[1] != b.w[1]) return a.w[1] < b.w[1];
      if (a.w[2] != b.w[2]) return a.w[2] < b.w[2];
      return a.at < b.at;
    });
    tris_.resize(n);
    std::size_t unique = 0;
    for (std::size_t i = 0; i < corners.size(); ++i)
      if (i == 0 || std::memcmp(corners[i].w, corners[i - 1].w, sizeof corners[i].w) != 0) ++unique;
    points_.reserve(unique);
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Corner& c = corners[i];
      if (i == 0 || std::memcmp(c.w, corners[i - 1].w, sizeof c.w) != 0) {
        float p[3];
        std::memcpy(p, c.w, sizeof p);
        points_.emplace_back(p[0], p[1], p[2]);
      }
      tris_[c.at / 3][c.at % 3] = static_cast<uint32_t>(points_.size() - 1);
    }
    std::vector<Corner>().swap(corners);
    area_ = tbb::parallel_deterministic_reduce(
        tbb::blocked_range<std::size_t>(0, n, 4096), 0.0,
        [&](const tbb::blocked_range<std::size_t>& r, double sum) {
          for (std::size_t t = r.begin(); t != r.end(); ++t) sum += triangle_area(tris_[t]);
          return sum;
        },
        std::plus<double>());
  }

  double triangle_area(const openvdb::Vec3I& t) const {
    const openvdb::Vec3d a(points_[t[0]]), b(points_[t[1]]), c(points_[t[2]]);
    return 0.5 * (b - a).cross(c - a).length();
  }

  // The narrow band's voxels, from the surface and the band's width, at the
  // grid's cost per active voxel, against half the machine's memory; and the
  // box in cells against the grid's coordinate range.
  bool fits_in_memory() {
    const double v = b_.accuracy;
    const double cells = area_ / (v * v) * (kOuterBand + inner_band() + 1.0);
    const double bytes = cells * 24.0 + static_cast<double>(points_.size()) * 64.0;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    const double memory = pages > 0 && page > 0 ? static_cast<double>(pages) * page : 8e9;
    const double extent = std::fmax(std::fmax(b_.box.x_max - b_.box.x_min, b_.box.y_max - b_.box.y_min),
                                    b_.box.z_max - b_.box.z_min);
    if (bytes <= memory / 2 && extent / v < 1e9) return true;
    char text[256];
    std::snprintf(text, sizeof text,
                  "The hollowing grid needs about %.0f MB of memory, more than this computer "
                  "has. Use a larger accuracy value.",
                  bytes / 1e6);
    if (b_.message) b_.message(text, 3);
    return false;
  }

  static double signed_volume(const std::vector<openvdb::Vec3s>& p, const std::vector<openvdb::Vec3I>& tris,
                              const std::vector<openvdb::Vec4I>& quads) {
    const auto six = [&p](uint32_t i, uint32_t j, uint32_t k) {
      return openvdb::Vec3d(p[i]).dot(openvdb::Vec3d(p[j]).cross(openvdb::Vec3d(p[k])));
    };
    double vol = 0.0;
    for (const openvdb::Vec3I& t : tris) vol += six(t[0], t[1], t[2]);
    for (const openvdb::Vec4I& q : quads) vol += six(q[0], q[1], q[2]) + six(q[0], q[2], q[3]);
    return vol / 6.0;
  }

  const HollowEngineBlock& b_;
  std::vector<openvdb::Vec3s> points_;
  std::vector<openvdb::Vec3I> tris_;
  double area_ = 0.0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void shellinit() {}

extern "C" __attribute__((visibility("default"))) int shellit(const HollowEngineBlock* block) {
  if (!block) return 0;
  try {
    return HollowEngine(*block).run();
  } catch (const std::bad_alloc&) {
    if (block->message) block->message("Out of memory while hollowing.", 3);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shell10: %s\n", e.what());
  }
  return 0;
}
