#include "tools/meshoffs2_engine.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <vector>

#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>

namespace {

// Signed volume of the triangles (positive when they face away from the
// solid they bound).
double signed_volume(const std::vector<openvdb::Vec3s>& p, const std::vector<uint32_t>& tris) {
  double v = 0.0;
  for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
    const openvdb::Vec3d a(p[tris[i]]), b(p[tris[i + 1]]), c(p[tris[i + 2]]);
    v += a.dot(b.cross(c));
  }
  return v / 6.0;
}

}  // namespace

int level_set_surface(const IndexedMesh& in, double voxel, double iso, IndexedMesh* out,
                      std::string* error) {
  if (in.triangle_count() == 0) {
    *error = "no triangles to offset";
    return 0;
  }
  if (!(voxel > 0.0) || !std::isfinite(voxel) || !std::isfinite(iso)) {
    *error = "bad grid size";
    return 0;
  }
  try {
    openvdb::initialize();
    const openvdb::math::Transform::Ptr xform =
        openvdb::math::Transform::createLinearTransform(voxel);
    std::vector<openvdb::Vec3s> points(in.points.size() / 3);
    for (std::size_t i = 0; i < points.size(); ++i)
      points[i] = openvdb::Vec3s(static_cast<float>(in.points[3 * i]),
                                 static_cast<float>(in.points[3 * i + 1]),
                                 static_cast<float>(in.points[3 * i + 2]));
    std::vector<openvdb::Vec3I> tris(in.triangle_count());
    for (std::size_t i = 0; i < tris.size(); ++i)
      tris[i] = openvdb::Vec3I(in.tris[3 * i], in.tris[3 * i + 1], in.tris[3 * i + 2]);
    const std::vector<openvdb::Vec4I> no_quads;
    // The bands reach three cells past the surface asked for on its side.
    const float reach = static_cast<float>(std::fabs(iso) / voxel) + 3.0f;
    const float ex_band = iso > 0.0 ? reach : 3.0f;
    const float in_band = iso < 0.0 ? reach : 3.0f;
    const openvdb::FloatGrid::Ptr grid = openvdb::tools::meshToSignedDistanceField<openvdb::FloatGrid>(
        *xform, points, tris, no_quads, ex_band, in_band);

    std::vector<openvdb::Vec3s> op;
    std::vector<openvdb::Vec3I> ot;
    std::vector<openvdb::Vec4I> oq;
    openvdb::tools::volumeToMesh(*grid, op, ot, oq, iso, 0.0, true);
    std::vector<uint32_t> flat;
    flat.reserve(3 * (ot.size() + 2 * oq.size()));
    for (const openvdb::Vec3I& t : ot)
      for (int k = 0; k < 3; ++k) flat.push_back(t[k]);
    for (const openvdb::Vec4I& q : oq)
      for (int k : {0, 1, 2, 0, 2, 3}) flat.push_back(q[k]);
    if (flat.empty()) {
      *error = "no surface at that distance";
      return 0;
    }
    // Facing away from the solid.
    if (signed_volume(op, flat) < 0.0)
      for (std::size_t i = 0; i + 2 < flat.size(); i += 3) std::swap(flat[i + 1], flat[i + 2]);
    out->points.resize(3 * op.size());
    for (std::size_t i = 0; i < op.size(); ++i)
      for (int k = 0; k < 3; ++k) out->points[3 * i + k] = op[i][k];
    out->tris = std::move(flat);
    return 1;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  } catch (const std::exception& e) {
    *error = e.what();
  }
  return 0;
}
