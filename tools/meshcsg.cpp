// meshcsg: booleans of two triangle models.
//
//   meshcsg -f A -e B [-Fm|-Fb] [-Em|-Eb] -o OUT [-Om|-Ob] [-a0|-a1] [-b0|-b1]
//           [-4] [-t8 -u TOL] [-m TOL]
//
// A and B are triangle exchange files (-Fm, -Em; the default) or binary STL
// (-Fb, -Eb); -a1 / -b1 say that operand was written reversed, and it is
// turned back on reading. One output: the union for -a0 -b0, A minus B for
// -a1 -b0, B minus A for -a0 -b1, the intersection for -a1 -b1. With -4 the
// four parts go to OUT without its extension followed by 0 to 3 and OUT's
// extension: 0 A outside B, 1 B inside A, 2 A inside B, 3 B outside A (the
// operands' surfaces cut along their intersection; with -t8, the cut of A by
// B, parts 0 and 2 are the closed pieces A minus B and A inside B). -u is the
// distance within which a part counts as lying on the other operand (then
// inside); -m welds corners within that distance (else only equal ones).
// The output is an exchange file (-Om; the default) or binary STL (-Ob); an
// empty part is an empty file. -V<n>, -I and -J are accepted and change
// nothing. Outputs replace their targets only when every one is complete.
// Exit status 0 on success, else 1 with one line on stderr.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/file_io.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"
#include "model/model_init.h"
#include "tools/meshcsg_engine.h"

namespace {

namespace fs = std::filesystem;

struct Args {
  std::string a, b, out;
  bool a_stl = false, b_stl = false, out_stl = false;
  bool a_reversed = false, b_reversed = false;
  bool four = false, cut = false;
  double side_tol = 0.0, weld_tol = 0.0;
};

bool parse_number(std::string_view text, double* out) {
  double v = 0.0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v) || v < 0.0) return false;
  *out = v;
  return true;
}

bool parse_args(int argc, char** argv, Args* args, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-Fm" || a == "-Fb") args->a_stl = a == "-Fb";
    else if (a == "-Em" || a == "-Eb") args->b_stl = a == "-Eb";
    else if (a == "-Om" || a == "-Ob") args->out_stl = a == "-Ob";
    else if (a == "-a0" || a == "-a1") args->a_reversed = a == "-a1";
    else if (a == "-b0" || a == "-b1") args->b_reversed = a == "-b1";
    else if (a == "-4") args->four = true;
    else if (a == "-t8") args->cut = true;
    else if (a == "-I" || a == "-J" || (a.size() > 2 && a.substr(0, 2) == "-V")) continue;
    else if (a.size() >= 2 && a[0] == '-' && std::string_view("feoum").find(a[1]) != std::string_view::npos) {
      std::string_view value = a.substr(2);
      if (value.empty()) {
        if (i + 1 >= argc) {
          *error = std::string("no value after ") + std::string(a);
          return false;
        }
        value = argv[++i];
      }
      switch (a[1]) {
        case 'f': args->a = value; break;
        case 'e': args->b = value; break;
        case 'o': args->out = value; break;
        case 'u':
        case 'm':
          if (!parse_number(value, a[1] == 'u' ? &args->side_tol : &args->weld_tol)) {
            *error = std::string("bad value \"") + std::string(value) + "\" of -" + a[1];
            return false;
          }
          break;
      }
    } else {
      *error = std::string("unknown argument \"") + std::string(a) + "\"";
      return false;
    }
  }
  if (args->a.empty()) *error = "no operand A (-f) given";
  else if (args->b.empty()) *error = "no operand B (-e) given";
  else if (args->out.empty()) *error = "no output (-o) given";
  else return true;
  return false;
}

// Corners welded into shared points: equal ones, or with tol > 0 those within
// tol in every coordinate of the first point met.
class Welder {
 public:
  explicit Welder(double tol) : tol_(tol) {}
  uint32_t add(const float* p, CsgMesh* m) {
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
  static uint32_t push(const float* p, CsgMesh* m) {
    const auto v = static_cast<uint32_t>(m->points.size() / 3);
    for (int k = 0; k < 3; ++k) m->points.push_back(p[k]);
    return v;
  }
  std::array<int64_t, 3> cell(const float* p) const {
    return {static_cast<int64_t>(std::floor(p[0] / tol_)), static_cast<int64_t>(std::floor(p[1] / tol_)),
            static_cast<int64_t>(std::floor(p[2] / tol_))};
  }
  static uint64_t key(const std::array<int64_t, 3>& c) {
    return static_cast<uint64_t>(c[0]) * 73856093ull ^ static_cast<uint64_t>(c[1]) * 19349663ull ^
           static_cast<uint64_t>(c[2]) * 83492791ull;
  }
  double tol_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

bool read_stl_list(const std::string& path, TriCell** list, int* count, float* box, MeshContext* ctx,
                   std::string* error) {
  int open_error = 0;
  std::FILE* f = open_regular_stream(path, nullptr, &open_error);
  if (!f) {
    *error = std::string("cannot open \"") + path + "\": " + file_error_text(open_error);
    return false;
  }
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  StlStream* s = stl_stream_new();
  if (!s) {
    std::fclose(f);
    *error = "no more memory";
    return false;
  }
  const int format = STL_FORMAT_BINARY, reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &format);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  int err = 0;
  bool ok = trilist_read_stl(list, box, INT32_MAX, count, s, nullptr, &err, ctx) != 0;
  if (!ok) *error = "no more memory";
  if (ok && s->error_code != STL_OK) {
    std::string text = stl_stream_error_text(s) ? stl_stream_error_text(s) : "read error";
    *error = std::string("\"") + path + "\": " + text;
    ok = false;
  }
  stl_stream_close(s);
  std::fclose(f);
  return ok;
}

// Reads an operand as an indexed mesh, turned back when it was written reversed.
bool read_operand(const std::string& path, bool stl, bool reversed, double weld_tol, CsgMesh* out,
                  std::string* error) {
  MeshContext* ctx = mesh_context_new();
  if (!ctx) {
    *error = "no more memory";
    return false;
  }
  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  box_init_empty(box);
  bool ok;
  if (stl) {
    ok = read_stl_list(path, &list, &count, box, ctx, error);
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
  return ok;
}

// ---- Output ------------------------------------------------------------------

mode_t output_mode(const fs::path& target) {
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void put_le32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool write_stl(std::FILE* f, const CsgMesh& m) {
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
bool write_exchange(const fs::path& path, const CsgMesh& m) {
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

struct PendingOutput {
  fs::path target;
  std::string tmp;
};

bool write_output(const fs::path& target, const CsgMesh& m, bool stl, std::vector<PendingOutput>* done,
                  std::string* error) {
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string tmp = (dir / name).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    *error = std::string("cannot write \"") + target.string() + "\": " + file_error_text(errno);
    return false;
  }
  ::fchmod(fd, output_mode(target));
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
    return false;
  }
  done->push_back({target, tmp});
  return true;
}

// The path of part i: OUT without its extension, i, OUT's extension.
fs::path part_path(const fs::path& out, int i) {
  fs::path p = out;
  p.replace_filename(out.stem().string() + std::to_string(i) + out.extension().string());
  return p;
}

int run(int argc, char** argv, std::string* error) {
  Args args;
  if (!parse_args(argc, argv, &args, error)) return 1;
  CsgMesh a, b;
  if (!read_operand(args.a, args.a_stl, args.a_reversed, args.weld_tol, &a, error) ||
      !read_operand(args.b, args.b_stl, args.b_reversed, args.weld_tol, &b, error))
    return 1;
  std::vector<CsgMesh> results;
  std::vector<fs::path> targets;
  if (args.four || args.cut) {
    CsgMesh parts[4];
    const bool ok = args.cut ? csg_cut(a, b, args.side_tol, parts, error)
                             : csg_surface_parts(a, b, args.side_tol, parts, error);
    if (!ok) return 1;
    for (int i = 0; i < 4; ++i) {
      results.push_back(std::move(parts[i]));
      targets.push_back(part_path(args.out, i));
    }
  } else {
    const CsgOp op = args.a_reversed ? (args.b_reversed ? CsgOp::intersect : CsgOp::a_minus_b)
                                     : (args.b_reversed ? CsgOp::b_minus_a : CsgOp::unite);
    CsgMesh r;
    if (!csg_boolean(a, b, op, &r, error)) return 1;
    results.push_back(std::move(r));
    targets.push_back(args.out);
  }
  std::vector<PendingOutput> pending;
  bool ok = true;
  for (std::size_t i = 0; i < results.size() && ok; ++i)
    ok = write_output(targets[i], results[i], args.out_stl, &pending, error);
  for (PendingOutput& p : pending) {
    if (ok && std::rename(p.tmp.c_str(), p.target.c_str()) != 0) {
      *error = std::string("cannot write \"") + p.target.string() + "\": " + file_error_text(errno);
      ok = false;
    }
    if (!ok) ::unlink(p.tmp.c_str());
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  model_init();
  std::string error;
  const int status = run(argc, argv, &error);
  if (status != 0) std::fprintf(stderr, "meshcsg: %s\n", error.c_str());
  return status;
}
