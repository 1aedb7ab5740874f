#include "surfaces/tracer_geometry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include <tbb/parallel_for.h>

#include "core/core_hooks.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"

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
          for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) q.xyz.push_back(c[k][j]);
          q.sizes.push_back(3);
        },
        &p);
  }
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
    char line[3 * 330 + 8];  // any three doubles in "%f" form
    if (b < vertex_blocks) {
      const std::size_t end = std::min(vertices, (b + 1) * kBlock);
      out.reserve((end - b * kBlock) * 36);
      for (std::size_t v = b * kBlock; v < end; ++v) {
        char* at = line;
        for (int k = 0; k < 3; ++k) {
          if (k) *at++ = ' ';
          at = std::to_chars(at, line + sizeof line - 1, p.xyz[3 * v + static_cast<std::size_t>(k)],
                             std::chars_format::fixed, 6)
                   .ptr;
        }
        *at++ = '\n';
        out.append(line, at);
      }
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

int write_tracer_geometry_file(const std::filesystem::path& path, int /*kind*/, int32_t* record,
                               int32_t* /*trim_group*/, int /*output_form*/, int to_file, int /*method*/,
                               int /*unused*/) {
  if (!to_file) return 1;
  const std::vector<std::string> parts = polyhedron_parts(record);
  const auto fail = [&] {
    report_error_text(("couldn't write file: " + path.string()).c_str());
    return 0;
  };
  if (path.empty()) return fail();
  // Our own old file goes; anything else of that name stays and fails.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || ::unlink(path.c_str()) != 0) return fail();
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail();
  bool ok = true;
  for (const std::string& part : parts) ok = ok && write_all(fd, part);
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return fail();
  }
  return 1;
}
