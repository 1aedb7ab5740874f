#include "surfaces/tracer_geometry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <vector>

#include <tbb/parallel_for.h>

#include "core/core_hooks.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_buffer.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/patch_triangulation.h"
#include "surfaces/surface_services.h"

namespace {

struct Polyhedron {
  std::vector<double> xyz;          // vertices
  std::vector<std::size_t> sizes;   // vertices of each face
};

void collect(int32_t* record, Polyhedron& p) {
  if (!record) return;
  const int32_t sub = rec_subtype(record);
  if (sub == POLYHD) {
    rec_for_each_child(record, [&](int32_t* face) {
      const int32_t n = rec_datalen(face) / 3;
      if (n < 3) return true;
      const int32_t* d = face + rec_headlen(face);
      for (int32_t i = 0; i < 3 * n; ++i) p.xyz.push_back(word_float(d[i]));
      p.sizes.push_back(static_cast<std::size_t>(n));
      return true;
    });
  } else if (sub == ICSURF) {
    core_hooks().for_each_object_triangle(
        record,
        [](const double c[3][3], void* user) {
          Polyhedron& q = *static_cast<Polyhedron*>(user);
          q.xyz.insert(q.xyz.end(), &c[0][0], &c[0][0] + 9);
          q.sizes.push_back(3);
        },
        &p);
  }
}

// One "%f %f %f" vertex line, C locale.
void append_vertex_line(std::string& out, const double* p) {
  char line[3 * 330 + 8];  // any three doubles in "%f" form
  char* at = line;
  for (int k = 0; k < 3; ++k) {
    if (k) *at++ = ' ';
    at = std::to_chars(at, line + sizeof line - 1, p[k], std::chars_format::fixed, 6).ptr;
  }
  *at++ = '\n';
  out.append(line, at);
}

bool write_all(int fd, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// The "phd" text as its header line and blocks of lines, in order.
std::vector<std::string> polyhedron_parts(int32_t* record) {
  Polyhedron p;
  collect(record, p);
  const std::size_t vertices = p.xyz.size() / 3;
  const std::size_t faces = p.sizes.size();
  // First vertex number of each face.
  std::vector<std::size_t> first(faces + 1, 1);
  for (std::size_t f = 0; f < faces; ++f) first[f + 1] = first[f] + p.sizes[f];
  // Blocks of lines formatted on every core, joined in order: the same text
  // for any number of threads.
  constexpr std::size_t kBlock = 16384;
  const std::size_t vertex_blocks = (vertices + kBlock - 1) / kBlock;
  const std::size_t face_blocks = (faces + kBlock - 1) / kBlock;
  std::vector<std::string> parts(vertex_blocks + face_blocks);
  tbb::parallel_for(std::size_t{0}, parts.size(), [&](std::size_t b) {
    std::string& out = parts[b];
    char line[32];
    if (b < vertex_blocks) {
      const std::size_t end = std::min(vertices, (b + 1) * kBlock);
      out.reserve((end - b * kBlock) * 36);
      for (std::size_t v = b * kBlock; v < end; ++v) append_vertex_line(out, p.xyz.data() + 3 * v);
      return;
    }
    const std::size_t f0 = (b - vertex_blocks) * kBlock, f1 = std::min(faces, f0 + kBlock);
    out.reserve((f1 - f0) * 28);
    for (std::size_t f = f0; f < f1; ++f) {
      char* at = std::to_chars(line, line + sizeof line, p.sizes[f]).ptr;
      *at++ = ' ';
      out.append(line, at);
      for (std::size_t i = 0; i < p.sizes[f]; ++i) {
        at = std::to_chars(line, line + sizeof line, first[f] + i).ptr;
        *at++ = ' ';
        out.append(line, at);
      }
      out += '\n';
    }
  });
  parts.insert(parts.begin(), "phd " + std::to_string(vertices) + " " + std::to_string(faces) + "\n");
  return parts;
}

}  // namespace

std::string tracer_polyhedron_text(int32_t* record) {
  const std::vector<std::string> parts = polyhedron_parts(record);
  std::string out;
  std::size_t size = 0;
  for (const std::string& part : parts) size += part.size();
  out.reserve(size);
  for (const std::string& part : parts) out += part;
  return out;
}

namespace {

void put_word(std::string& out, uint32_t w) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((w >> (8 * k)) & 0xff);
}
void put_int(std::string& out, int32_t v) { put_word(out, static_cast<uint32_t>(v)); }
void put_float(std::string& out, float f) { put_word(out, std::bit_cast<uint32_t>(f)); }

// The Bezier form of a grid surface (a copy of a Bezier one); empty when it
// has none.
std::vector<int32_t> bezier_net(const int32_t* surface, int kind) {
  if (!surface || grid_row_count(surface) < 1) return {};
  if (kind != BSPLINE) return std::vector<int32_t>(surface, surface + rec_totlen(surface));
  RecordBuffer bez;
  std::vector<int32_t> out;
  if (bspline_surface_to_bezier(surface, &bez, 0) && bez.root)
    out.assign(bez.root, bez.root + rec_totlen(bez.root));
  free_record_buffer(&bez);
  return out;
}

// The binary net: markers, the Bezier control points row by row, then each
// closed trim loop of the prepared trim group.
bool net_bytes(const int32_t* net, const int32_t* trim_group, std::string& out) {
  std::vector<int32_t> prepared;
  std::vector<const int32_t*> loops;
  if (trim_group && hook::prepare_trim_group(net, trim_group, &prepared) && !prepared.empty())
    rec_for_each_child(prepared.data(), [&](const int32_t* c) {
      if (rec_listtype(c) == POLYG2) loops.push_back(c);
      return true;
    });
  const int rows = grid_row_count(net), cols = grid_row_length(net);
  if (rows < 1 || cols < 1) return false;
  for (int32_t w : {9999, int32_t(loops.size()), 1, -9999, 4, 4, rows, cols}) put_int(out, w);
  for (int r = 1; r <= rows; ++r)
    for (int j = 1; j <= cols; ++j) {
      const int32_t* p = get_surface_control_point(net, r, j);
      for (int k = 0; k < 3; ++k) put_float(out, word_float(p[k]));
    }
  for (const int32_t* loop : loops) {
    const int n = chain_point_count(loop, 2);
    put_int(out, 1);
    put_int(out, n);
    for (int k = 1; k <= n; ++k)
      for (int a = 0; a < 2; ++a) put_float(out, word_float(chain_point(loop, 2, k)[a]));
  }
  return true;
}

// The triangles of a Bezier net as "phd": 3n corners, faces "3 a b c".
bool triangulated_text(const int32_t* net, const int32_t* trim_group, std::string& out) {
  PatchTriangles t;
  const TriangulationResult r = triangulation(net, trim_group, 0, 0, true, &t);
  if (r.failed || t.count() <= 0) return false;
  const std::size_t n = static_cast<std::size_t>(t.count());
  out = "phd " + std::to_string(3 * n) + " " + std::to_string(n) + "\n";
  for (std::size_t v = 0; v < 3 * n; ++v) append_vertex_line(out, t.corners.data() + 3 * v);
  for (std::size_t i = 0; i < n; ++i)
    out += "3 " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
  return true;
}

// The knot-point grid of a B-spline surface as "phd": the surface refined 3
// times each way, the limit points of the refined net's inner control
// points (a closed direction without its repeated ones) row after row, and
// quads "4 a b c d" between them, closed directions joined round. False
// for a record that is no B-spline grid of at least 4 by 4 points.
bool knot_grid_text(const int32_t* surface, std::string& out, int* vertex_count, int* face_count) {
  const int words = subdivided_grid_words(surface, 3, 3);
  if (words <= 0) return false;
  std::vector<int32_t> refined(static_cast<std::size_t>(words), 0);
  if (!subdivide_bspline_grid(surface, 3, 3, refined.data())) return false;
  const int u = bspline_surface_closed_u(surface), v = bspline_surface_closed_v(surface);
  const int rows = grid_row_count(refined.data()), cols = grid_row_length(refined.data());
  // The kept indices 2 .. n - 1 of one direction by its closure.
  const auto kept = [](int n, int closure) {
    std::vector<int> k;
    for (int j = 2; j <= n - 1; ++j)
      if (!(closure == 1 && (j == 3 || j == n - 2)) && !(closure == 2 && j == n - 1)) k.push_back(j);
    return k;
  };
  const std::vector<int> rj = kept(rows, v), ck = kept(cols, u);
  const std::size_t r = rj.size(), c = ck.size();
  if (r < 1 || c < 1) return false;
  const std::size_t wrap_u = u == 2, wrap_v = v == 2;
  const std::size_t faces = (r - 1) * (c - 1) + (r - 1) * wrap_u + (c - 1) * wrap_v + wrap_u * wrap_v;
  out = "phd " + std::to_string(r * c) + " " + std::to_string(faces) + "\n";
  for (int j : rj)
    for (int k : ck) {
      float p[3];
      bspline_grid_limit_point(refined.data(), j, k, p);
      const double d[3] = {p[0], p[1], p[2]};
      append_vertex_line(out, d);
    }
  const auto quad = [&](std::size_t a, std::size_t b, std::size_t e, std::size_t f) {
    out += "4 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(e) + " " + std::to_string(f) +
           "\n";
  };
  for (std::size_t i = 0; i + 1 < r; ++i) {
    for (std::size_t j = 0; j + 1 < c; ++j) quad(i * c + j + 1, i * c + j + 2, (i + 1) * c + j + 2, (i + 1) * c + j + 1);
    if (wrap_u) quad(i * c + c, i * c + 1, (i + 1) * c + 1, (i + 1) * c + c);
  }
  if (wrap_v) {
    for (std::size_t j = 0; j + 1 < c; ++j) quad((r - 1) * c + j + 1, (r - 1) * c + j + 2, j + 2, j + 1);
    if (wrap_u) quad(r * c, (r - 1) * c + 1, 1, c);
  }
  *vertex_count = static_cast<int>(r * c);
  *face_count = static_cast<int>(faces);
  return true;
}

// The counts of a "phd" text after message 2075, as "<vertices> <faces>".
void report_counts(int vertices, int faces) {
  message_begin_hook(2075);
  message_text_hook((std::to_string(vertices) + " " + std::to_string(faces)).c_str());
  message_end_hook();
}

// Writes the bytes to a new temporary file beside path (0600) and renames it
// over path; false, nothing left behind, on any failure.
bool write_file_whole(const std::filesystem::path& path, const std::vector<std::string>& parts) {
  if (path.empty() || path.filename().empty()) return false;
  // Only our own regular file of that name is replaced; a link or another
  // user's file stays and fails.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) return false;
  std::string tmp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  if (path.parent_path().empty()) tmp = "." + path.filename().string() + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  for (const std::string& part : parts) ok = ok && write_all(fd, part);
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

int write_tracer_geometry_file(const std::filesystem::path& path, int kind, int32_t* record,
                               int32_t* trim_group, int output_form, int to_file, int method,
                               int /*unused*/) {
  const auto fail = [&] {
    report_error_text(("couldn't write file: " + path.string()).c_str());
    return 0;
  };
  std::vector<std::string> parts;
  if (kind == LINEAR || kind == NONE) {
    parts = polyhedron_parts(record);
    if (!to_file) {
      int vertices = 0, faces = 0;
      std::sscanf(parts.front().c_str(), "phd %d %d", &vertices, &faces);
      report_counts(vertices, faces);
      return 1;
    }
  } else if (kind == BSPLINE && output_form == 1 && method == 1) {
    std::string text;
    int vertices = 0, faces = 0;
    if (!knot_grid_text(record, text, &vertices, &faces)) return 0;
    if (!to_file) {
      report_counts(vertices, faces);
      return 1;
    }
    parts.push_back(std::move(text));
  } else {
    const std::vector<int32_t> net = bezier_net(record, kind);
    if (net.empty()) return 0;
    std::string bytes;
    if (output_form == 1) {
      // Method 0, or a Bezier surface: triangulated.
      if (!triangulated_text(net.data(), trim_group, bytes)) return 0;
      if (!to_file) return 1;
    } else {
      if (!net_bytes(net.data(), trim_group, bytes)) return 0;
      if (!to_file) return 1;
    }
    parts.push_back(std::move(bytes));
  }
  return write_file_whole(path, parts) ? 1 : fail();
}
