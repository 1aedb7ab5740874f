#include "bench/stl_file.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "core/file_io.h"
#include "mesh/output_beside.h"
#include "mesh/stl_stream.h"

bool write_stl_triangles(const std::string& path, std::size_t count,
                         const std::function<const double*(std::size_t)>& corners, const char* name) {
  std::string tmp;
  const int fd = open_beside(path, &tmp);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", name, path.c_str());
    return false;
  }
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(tmp.c_str());
    std::fprintf(stderr, "%s: cannot write %s\n", name, path.c_str());
    return false;
  }
  StlStream* st = stl_stream_new();
  bool ok = st != nullptr;
  if (ok) {
    const int format = STL_FORMAT_BINARY, writing = STL_WRITING;
    stl_stream_set(st, STL_OPT_FILE, f);
    stl_stream_set(st, STL_OPT_NAME, name);
    stl_stream_set(st, STL_OPT_FORMAT, &format);
    stl_stream_set(st, STL_OPT_DIRECTION, &writing);
    for (std::size_t k = 0; k < count; ++k) {
      const double* p = corners(k);
      StlFacet facet;
      const double e[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
      const double g[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
      const double n[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0]};
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int i = 0; i < 3; ++i) facet.v[i] = len > 0 ? static_cast<float>(n[i] / len) : 0.0f;
      for (int i = 0; i < 9; ++i) facet.v[3 + i] = static_cast<float>(p[i]);
      if (!stl_stream_write_facet(st, &facet)) {
        ok = false;
        break;
      }
    }
  }
  if (st) ok = stl_stream_close(st) != 0 && ok;
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = replace_with_temporary(tmp, path);
  if (!ok) {
    ::unlink(tmp.c_str());
    std::fprintf(stderr, "%s: cannot write %s\n", name, path.c_str());
  }
  return ok;
}
