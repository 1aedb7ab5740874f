#include "surfaces/tracer_geometry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "core/core_hooks.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"

namespace {

struct Polyhedron {
  std::vector<double> xyz;          // vertices
  std::vector<std::size_t> sizes;   // vertices of each face
};

void add_number(std::string& out, double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  out.append(buf, r.ptr);
}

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

std::string tracer_polyhedron_text(int32_t* record) {
  Polyhedron p;
  collect(record, p);
  const std::size_t vertices = p.xyz.size() / 3;
  std::string out = "phd " + std::to_string(vertices) + " " + std::to_string(p.sizes.size()) + "\n";
  out.reserve(out.size() + vertices * 34 + p.sizes.size() * 24);
  for (std::size_t v = 0; v < vertices; ++v) {
    for (int k = 0; k < 3; ++k) {
      if (k) out += ' ';
      add_number(out, p.xyz[3 * v + static_cast<std::size_t>(k)]);
    }
    out += '\n';
  }
  std::size_t next = 1;
  for (const std::size_t n : p.sizes) {
    out += std::to_string(n) + ' ';
    for (std::size_t i = 0; i < n; ++i) out += std::to_string(next++) + ' ';
    out += '\n';
  }
  return out;
}

int write_tracer_geometry_file(const std::filesystem::path& path, int /*kind*/, int32_t* record,
                               int32_t* /*trim_group*/, int /*output_form*/, int to_file, int /*method*/,
                               int /*unused*/) {
  const std::string text = tracer_polyhedron_text(record);
  if (!to_file) return 1;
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
  const bool ok = write_all(fd, text);
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return fail();
  }
  return 1;
}
