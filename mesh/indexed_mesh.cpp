#include "mesh/indexed_mesh.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "core/file_io.h"
#include "mesh/exchange.h"
#include "mesh/output_beside.h"
#include "mesh/stl_file_list.h"
#include "mesh/mesh_context.h"
#include "mesh/stl_stream.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"
#include "util/byteorder.h"

namespace {

namespace fs = std::filesystem;

// Corners welded into shared points: equal ones, or with tol > 0 those within
// tol in every coordinate of the first point met.
class Welder {
 public:
  explicit Welder(double tol) : tol_(tol) {}
  uint32_t add(const float* corner, IndexedMesh* m) {
    // -0 and +0 are one coordinate.
    const float p[3] = {corner[0] + 0.0f, corner[1] + 0.0f, corner[2] + 0.0f};
    if (tol_ > 0.0) {
      const std::array<int64_t, 3> c = cell(p);
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dz = -1; dz <= 1; ++dz) {
            auto it = cells_.find(key({c[0] + dx, c[1] + dy, c[2] + dz}));
            if (it == cells_.end()) continue;
            for (uint32_t v : it->second)
              if (std::fabs(m->points[3 * v] - p[0]) <= tol_ && std::fabs(m->points[3 * v + 1] - p[1]) <= tol_ &&
                  std::fabs(m->points[3 * v + 2] - p[2]) <= tol_)
                return v;
          }
      const uint32_t v = push(p, m);
      cells_[key(c)].push_back(v);
      return v;
    }
    uint32_t bits[3];
    std::memcpy(bits, p, sizeof bits);
    const uint64_t k = (static_cast<uint64_t>(bits[0]) * 0x9E3779B97F4A7C15ull) ^
                       (static_cast<uint64_t>(bits[1]) * 0xC2B2AE3D27D4EB4Full) ^ bits[2];
    auto& bucket = cells_[k];
    for (uint32_t v : bucket)
      if (m->points[3 * v] == p[0] && m->points[3 * v + 1] == p[1] && m->points[3 * v + 2] == p[2]) return v;
    const uint32_t v = push(p, m);
    bucket.push_back(v);
    return v;
  }

 private:
  static uint32_t push(const float* p, IndexedMesh* m) {
    const auto v = static_cast<uint32_t>(m->points.size() / 3);
    for (int k = 0; k < 3; ++k) m->points.push_back(p[k]);
    return v;
  }
  std::array<int64_t, 3> cell(const float* p) const {
    std::array<int64_t, 3> c{};
    for (int k = 0; k < 3; ++k)  // clamped: a tiny tolerance must not overflow the cell number
      c[k] = static_cast<int64_t>(std::clamp(std::floor(p[k] / tol_), -9e18, 9e18));
    return c;
  }
  static uint64_t key(const std::array<int64_t, 3>& c) {
    return static_cast<uint64_t>(c[0]) * 73856093ull ^ static_cast<uint64_t>(c[1]) * 19349663ull ^
           static_cast<uint64_t>(c[2]) * 83492791ull;
  }
  double tol_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

bool write_stl(std::FILE* f, const IndexedMesh& m) {
  unsigned char header[84] = {};
  std::memcpy(header, "meshcsg", 7);
  put_le32(header + 80, static_cast<uint32_t>(m.triangle_count()));
  if (std::fwrite(header, 1, sizeof header, f) != sizeof header) return false;
  for (std::size_t t = 0; t < m.triangle_count(); ++t) {
    float c[3][3];
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) c[k][i] = static_cast<float>(m.points[3 * m.tris[3 * t + k] + i]);
    double u[3], w[3], n[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = static_cast<double>(c[1][i]) - c[0][i];
      w[i] = static_cast<double>(c[2][i]) - c[0][i];
    }
    n[0] = u[1] * w[2] - u[2] * w[1];
    n[1] = u[2] * w[0] - u[0] * w[2];
    n[2] = u[0] * w[1] - u[1] * w[0];
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float values[12];
    for (int i = 0; i < 3; ++i) values[i] = len > 0.0 ? static_cast<float>(n[i] / len) : 0.0f;
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) values[3 + 3 * k + i] = c[k][i];
    unsigned char rec[50] = {};
    for (int i = 0; i < 12; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &values[i], 4);
      put_le32(rec + 4 * i, bits);
    }
    if (std::fwrite(rec, 1, sizeof rec, f) != sizeof rec) return false;
  }
  return true;
}

// The mesh as kernel triangles with shared vertices and neighbour links, then
// one exchange section appended to the (empty) file at path.
bool write_exchange(const fs::path& path, const IndexedMesh& m) {
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return false;
  std::vector<MeshVertex*> verts(m.points.size() / 3, nullptr);
  bool ok = true;
  for (std::size_t i = 0; i < verts.size() && ok; ++i) {
    const float p[3] = {static_cast<float>(m.points[3 * i]), static_cast<float>(m.points[3 * i + 1]),
                        static_cast<float>(m.points[3 * i + 2])};
    ok = vertex_new_at(&verts[i], p) != 0;
  }
  std::vector<TopoTriangle*> tris;
  TriCell* list = nullptr;
  std::unordered_map<uint64_t, std::pair<TopoTriangle*, int>> edges;
  std::unordered_map<uint64_t, int> uses;
  int err = 0;
  for (std::size_t t = 0; t < m.triangle_count() && ok; ++t) {
    TopoTriangle* tri = nullptr;
    if (!toptri_alloc(&tri, &err)) {
      ok = false;
      break;
    }
    for (int k = 0; k < 3; ++k) tri->v[k] = vertex_addref(verts[m.tris[3 * t + k]]);
    toptri_compute_normal(tri);
    if (!trilist_push_topo(tri, nullptr, &list, &err, ctx)) {
      toptri_release(tri);
      ok = false;
      break;
    }
    tris.push_back(tri);
    for (int k = 0; k < 3; ++k) {
      const uint64_t a = m.tris[3 * t + k], b = m.tris[3 * t + (k + 1) % 3];
      edges[a << 32 | b] = {tri, k};
      ++uses[a << 32 | b];
    }
  }
  // Each edge used once each way links its two triangles.
  for (auto& [key, e] : edges) {
    const uint64_t twin = key << 32 | key >> 32;
    auto it = edges.find(twin);
    if (it == edges.end() || uses[key] != 1 || uses[twin] != 1) continue;
    e.first->nb[e.second] = it->second.first;
  }
  // The list runs against push order: put it back in triangle order.
  TriCell* ordered = nullptr;
  while (list) {
    TriCell* c = list;
    list = c->next;
    c->next = ordered;
    ordered = c;
  }
  if (ok) ok = tri_exchange_write(ordered, path, 0, 0) != 0;
  for (TopoTriangle* t : tris)
    for (auto& n : t->nb) n = nullptr;
  // Points no triangle uses go now; the others go with their triangles.
  for (MeshVertex* v : verts)
    if (v && v->refs == 0) vertex_release(v);
  trilist_free(&ordered, ctx);
  mesh_context_free(ctx);
  return ok;
}

}  // namespace

int binary_stl_fits(const fs::path& path, std::string* error) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    *error = std::string("cannot open \"") + path.string() + "\": " + ec.message();
    return 0;
  }
  unsigned char head[84];
  std::FILE* f = std::fopen(path.c_str(), "rb");
  const bool whole = f && std::fread(head, 1, sizeof head, f) == sizeof head;
  if (f) std::fclose(f);
  std::uint64_t facets = 0;
  if (whole)
    facets = static_cast<std::uint64_t>(head[80]) | static_cast<std::uint64_t>(head[81]) << 8 |
             static_cast<std::uint64_t>(head[82]) << 16 | static_cast<std::uint64_t>(head[83]) << 24;
  if (!whole || size < 84 + 50 * facets) {
    *error = std::string("\"") + path.string() + "\" is not a binary STL file (" + std::to_string(size) +
             " bytes, " + std::to_string(facets) + " facets announced)";
    return 0;
  }
  return 1;
}

int is_exchange_file(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  unsigned char head[SECTION_HEADER_BYTES];
  const bool whole = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  return whole && decode_section_header(head).tag == MESH_SECTION_TAG ? 1 : 0;
}

int indexed_mesh_read(const fs::path& file, MeshFileFormat format, bool reversed, double weld_tol,
                      IndexedMesh* out, std::string* error) {
  const std::string path = file.string();
  const bool stl = format == MeshFileFormat::stl ||
                   (format == MeshFileFormat::detect && !is_exchange_file(file));
  MeshContext* ctx = mesh_context_new();
  if (!ctx) {
    *error = "no more memory";
    return 0;
  }
  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  box_init_empty(box);
  bool ok;
  if (stl && format == MeshFileFormat::stl && !binary_stl_fits(file, error)) {
    ok = false;
  } else if (stl) {
    ok = read_stl_file_list(path, format == MeshFileFormat::stl ? STL_FORMAT_BINARY : STL_FORMAT_DETECT,
                            &list, &count, box, ctx, error);
  } else {
    ok = tri_exchange_read(path, &list, &count, box, ctx) != 0;
    if (!ok) *error = std::string("cannot read the exchange file \"") + path + "\"";
  }
  if (ok && count <= 0) {
    *error = std::string("no triangles in \"") + path + "\"";
    ok = false;
  }
  if (ok) {
    Welder welder(weld_tol);
    out->tris.reserve(3 * static_cast<std::size_t>(count));
    for (TriCell* c = list; c; c = c->next) {
      const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t || !t->v[0] || !t->v[1] || !t->v[2]) continue;
      uint32_t v[3];
      for (int k = 0; k < 3; ++k) v[k] = welder.add(vertex_point(t->v[k]), out);
      if (reversed) std::swap(v[1], v[2]);
      out->tris.insert(out->tris.end(), {v[0], v[1], v[2]});
    }
  }
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  return ok ? 1 : 0;
}

int indexed_mesh_write_beside(const fs::path& target, const IndexedMesh& m, bool stl, std::string* tmp_out,
                              std::string* error) {
  std::string tmp;
  const int fd = open_beside(target, &tmp);
  if (fd < 0) {
    *error = std::string("cannot write \"") + target.string() + "\": " + file_error_text(errno);
    return 0;
  }
  bool ok = true;
  if (m.triangle_count() > 0) {
    if (stl) {
      std::FILE* f = ::fdopen(fd, "wb");
      if (!f) {
        ::close(fd);
        ok = false;
      } else {
        ok = write_stl(f, m);
        ok = std::fflush(f) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
      }
    } else {
      ok = ::close(fd) == 0 && write_exchange(tmp, m);
    }
  } else {
    ok = ::close(fd) == 0;
  }
  if (!ok) {
    const int e = errno ? errno : EIO;
    ::unlink(tmp.c_str());
    *error = std::string("cannot write \"") + target.string() + "\": " + file_error_text(e);
    return 0;
  }
  *tmp_out = tmp;
  return 1;
}

int indexed_mesh_write(const fs::path& target, const IndexedMesh& m, bool stl, std::string* error) {
  std::string tmp;
  if (!indexed_mesh_write_beside(target, m, stl, &tmp, error)) return 0;
  if (!replace_with_temporary(tmp, target)) {
    *error = std::string("cannot write \"") + target.string() + "\": " + file_error_text(errno);
    return 0;
  }
  return 1;
}
