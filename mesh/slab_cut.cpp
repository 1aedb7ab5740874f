#include "mesh/slab_cut.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/file_io.h"

namespace {

using P3 = std::array<float, 3>;

// Triangles per block of the parallel split; blocks are joined in order.
constexpr std::size_t kBlock = 16384;

bool before(const P3& a, const P3& b) {
  return a[0] != b[0] ? a[0] < b[0] : a[1] != b[1] ? a[1] < b[1] : a[2] < b[2];
}

// Where the edge u-v meets the plane at c along axis, from the corners in
// one fixed order.
P3 crossing(P3 u, P3 v, int axis, double c) {
  if (before(v, u)) std::swap(u, v);
  const double t = (c - u[axis]) / (static_cast<double>(v[axis]) - u[axis]);
  P3 p;
  for (int k = 0; k < 3; ++k)
    p[k] = static_cast<float>(u[k] + t * (static_cast<double>(v[k]) - u[k]));
  p[axis] = static_cast<float>(c);
  return p;
}

bool zero_area(const P3& a, const P3& b, const P3& c) {
  const double ux = static_cast<double>(b[0]) - a[0], uy = static_cast<double>(b[1]) - a[1],
               uz = static_cast<double>(b[2]) - a[2];
  const double vx = static_cast<double>(c[0]) - a[0], vy = static_cast<double>(c[1]) - a[1],
               vz = static_cast<double>(c[2]) - a[2];
  return uy * vz - uz * vy == 0.0 && uz * vx - ux * vz == 0.0 && ux * vy - uy * vx == 0.0;
}

void push(SlabTriangles& out, const P3& a, const P3& b, const P3& c) {
  out.insert(out.end(), {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
}

// The part of the triangle between lo and hi (either may be infinite), as a
// fan into out.
void clip_into(const P3 t[3], int axis, double lo, double hi, SlabTriangles& out) {
  P3 poly[9];
  int m = 0;
  auto add = [&](const P3& p) {
    if (m == 0 || poly[m - 1] != p) poly[m++] = p;
  };
  for (int i = 0; i < 3; ++i) {
    const P3& u = t[i];
    const P3& v = t[(i + 1) % 3];
    const double a = u[axis], b = v[axis];
    if (a >= lo && a <= hi) add(u);
    const bool lo_cross = (a < lo && lo < b) || (b < lo && lo < a);
    const bool hi_cross = (a < hi && hi < b) || (b < hi && hi < a);
    if (a < b) {
      if (lo_cross) add(crossing(u, v, axis, lo));
      if (hi_cross) add(crossing(u, v, axis, hi));
    } else {
      if (hi_cross) add(crossing(u, v, axis, hi));
      if (lo_cross) add(crossing(u, v, axis, lo));
    }
  }
  while (m > 1 && poly[m - 1] == poly[0]) --m;
  if (m < 3) return;
  if (m == 3) {
    if (!zero_area(poly[0], poly[1], poly[2])) push(out, poly[0], poly[1], poly[2]);
    return;
  }
  // A fan from the first corner that makes no flat triangle; a polygon with
  // points along one side has one.
  int apex = 0;
  for (int k = 0; k < m; ++k) {
    bool flat = false;
    for (int j = 1; j + 1 < m && !flat; ++j)
      flat = zero_area(poly[k], poly[(k + j) % m], poly[(k + j + 1) % m]);
    if (!flat) {
      apex = k;
      break;
    }
  }
  for (int j = 1; j + 1 < m; ++j) {
    const P3& b = poly[(apex + j) % m];
    const P3& c = poly[(apex + j + 1) % m];
    if (!zero_area(poly[apex], b, c)) push(out, poly[apex], b, c);
  }
}

void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put_f32(unsigned char* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(p, v);
}

}  // namespace

std::vector<SlabTriangles> slab_cut(const float* tris, std::size_t n, int axis,
                                    std::vector<double> cuts) {
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const std::size_t slabs = cuts.size() + 1;
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  std::vector<std::vector<SlabTriangles>> parts(blocks, std::vector<SlabTriangles>(slabs));
  const double inf = INFINITY;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t b = r.begin(); b != r.end(); ++b) {
      std::vector<SlabTriangles>& out = parts[b];
      const std::size_t end = std::min(n, (b + 1) * kBlock);
      for (std::size_t i = b * kBlock; i < end; ++i) {
        const float* f = tris + 9 * i;
        const P3 t[3] = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
        const double lo = std::min({t[0][axis], t[1][axis], t[2][axis]});
        const double hi = std::max({t[0][axis], t[1][axis], t[2][axis]});
        // The slabs from the one holding lo (a plane at lo counts to the
        // slab above it).
        std::size_t j = static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), lo) -
                                                 cuts.begin());
        if (lo == hi) {
          if (!zero_area(t[0], t[1], t[2])) push(out[j], t[0], t[1], t[2]);
          continue;
        }
        for (; j < slabs; ++j) {
          const double s_lo = j == 0 ? -inf : cuts[j - 1];
          const double s_hi = j == cuts.size() ? inf : cuts[j];
          if (s_lo >= hi) break;
          if (s_lo <= lo && hi <= s_hi) {
            if (!zero_area(t[0], t[1], t[2])) push(out[j], t[0], t[1], t[2]);
          } else {
            clip_into(t, axis, s_lo, s_hi, out[j]);
          }
        }
      }
    }
  });
  std::vector<SlabTriangles> result(slabs);
  for (std::size_t s = 0; s < slabs; ++s) {
    std::size_t total = 0;
    for (const auto& p : parts) total += p[s].size();
    result[s].reserve(total);
    for (auto& p : parts) {
      result[s].insert(result[s].end(), p[s].begin(), p[s].end());
      SlabTriangles().swap(p[s]);
    }
  }
  return result;
}

bool write_slab_stl(const std::filesystem::path& target, const SlabTriangles& tris,
                    const std::string& solid, int* error) {
  const std::size_t n = tris.size() / 9;
  if (n > UINT32_MAX) {
    if (error) *error = EFBIG;
    return false;
  }
  ReplacementFile file(target, ReplacementFile::kPrivate);
  auto fail = [&] {
    if (error) *error = file.error() ? file.error() : EIO;
    return false;
  };
  if (!file.is_open()) return fail();
  unsigned char head[84] = {};
  std::memcpy(head, solid.data(), std::min<std::size_t>(solid.size(), 80));
  put_u32(head + 80, static_cast<uint32_t>(n));
  if (!file.write(head, sizeof head)) return fail();
  std::vector<unsigned char> buf;
  constexpr std::size_t kChunk = 65536;
  buf.reserve(kChunk * 50);
  for (std::size_t i = 0; i < n; ++i) {
    const float* f = tris.data() + 9 * i;
    const double ux = static_cast<double>(f[3]) - f[0], uy = static_cast<double>(f[4]) - f[1],
                 uz = static_cast<double>(f[5]) - f[2];
    const double vx = static_cast<double>(f[6]) - f[0], vy = static_cast<double>(f[7]) - f[1],
                 vz = static_cast<double>(f[8]) - f[2];
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 0.0) {
      nx /= len;
      ny /= len;
      nz /= len;
    }
    unsigned char rec[50] = {};
    put_f32(rec, static_cast<float>(nx));
    put_f32(rec + 4, static_cast<float>(ny));
    put_f32(rec + 8, static_cast<float>(nz));
    for (int k = 0; k < 9; ++k) put_f32(rec + 12 + 4 * k, f[k]);
    buf.insert(buf.end(), rec, rec + 50);
    if (buf.size() >= kChunk * 50) {
      if (!file.write(buf.data(), buf.size())) return fail();
      buf.clear();
    }
  }
  if (!buf.empty() && !file.write(buf.data(), buf.size())) return fail();
  if (!file.commit(false)) return fail();
  return true;
}
