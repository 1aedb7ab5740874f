// The hollowing module: a signed distance field of the model's triangles on
// a grid of the block's accuracy, reaching wall / accuracy + 3 cells inside,
// and its isosurface at -wall. The inner surface goes back through the
// block's sink facing into the cavity, so that the model's own triangles and
// the delivered ones together bound the wall. Grids that would not fit in
// memory are refused through the message callback before any is made.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>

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
    const std::vector<openvdb::Vec4I> no_quads;
    const openvdb::FloatGrid::Ptr grid = openvdb::tools::meshToSignedDistanceField<openvdb::FloatGrid>(
        *xform, points_, tris_, no_quads, 3.0f, inner_band());
    if (!progress(60)) return 0;
    std::vector<openvdb::Vec3s> op;
    std::vector<openvdb::Vec3I> ot;
    std::vector<openvdb::Vec4I> oq;
    openvdb::tools::volumeToMesh(*grid, op, ot, oq, -static_cast<double>(b_.wall), 0.0, true);
    std::vector<uint32_t> flat;
    flat.reserve(3 * (ot.size() + 2 * oq.size()));
    for (const openvdb::Vec3I& t : ot)
      for (int k = 0; k < 3; ++k) flat.push_back(t[k]);
    for (const openvdb::Vec4I& q : oq)
      for (int k : {0, 1, 2, 0, 2, 3}) flat.push_back(q[k]);
    if (!progress(80)) return 0;
    // The cavity's wall faces into the cavity: negative volume.
    const bool flip = signed_volume(op, flat) > 0.0;
    const std::size_t count = flat.size() / 3;
    for (std::size_t i = 0; i < count; ++i) {
      HollowTriangleRecord r{};
      for (int c = 0; c < 3; ++c) {
        const openvdb::Vec3s& p = op[flat[3 * i + (flip ? 2 - c : c)]];
        for (int k = 0; k < 3; ++k) r.corners[3 * c + k] = p[k];
      }
      if (!b_.collect || !b_.collect(&r)) return 0;
      if (i % 10000 == 9999 && !progress(80 + static_cast<int>(20 * i / count))) return 0;
    }
    return progress(100) ? 1 : 0;
  }

 private:
  float inner_band() const { return b_.wall / b_.accuracy + 3.0f; }

  int fail(const std::string& why) {
    std::fprintf(stderr, "shell10: %s\n", why.c_str());
    return 0;
  }
  int progress(int percent) { return b_.progress ? b_.progress(percent) : 1; }

  // Corners that are the same point become one vertex.
  void weld(std::size_t n) {
    std::unordered_map<uint64_t, std::vector<uint32_t>> seen;
    tris_.resize(n);
    for (std::size_t t = 0; t < n; ++t) {
      for (int c = 0; c < 3; ++c) {
        const float* p = &b_.triangles[9 * t + 3 * c];
        uint32_t w[3];
        std::memcpy(w, p, sizeof w);
        const uint64_t key = (uint64_t{w[0]} * 0x9E3779B97F4A7C15ull) ^
                             (uint64_t{w[1]} * 0xC2B2AE3D27D4EB4Full) ^ uint64_t{w[2]};
        uint32_t id = UINT32_MAX;
        std::vector<uint32_t>& bucket = seen[key];
        for (uint32_t v : bucket)
          if (points_[v] == openvdb::Vec3s(p[0], p[1], p[2])) id = v;
        if (id == UINT32_MAX) {
          id = static_cast<uint32_t>(points_.size());
          points_.emplace_back(p[0], p[1], p[2]);
          bucket.push_back(id);
        }
        tris_[t][c] = id;
      }
      area_ += triangle_area(tris_[t]);
    }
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
    const double cells = area_ / (v * v) * (3.0 + inner_band() + 1.0);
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

  static double signed_volume(const std::vector<openvdb::Vec3s>& p, const std::vector<uint32_t>& t) {
    double vol = 0.0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
      const openvdb::Vec3d a(p[t[i]]), b(p[t[i + 1]]), c(p[t[i + 2]]);
      vol += a.dot(b.cross(c));
    }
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
