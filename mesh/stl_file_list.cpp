#include "mesh/stl_file_list.h"

#include <cstdint>
#include <cstdio>

#include "core/file_io.h"
#include "mesh/stl_stream.h"
#include "mesh/trilist_io.h"

bool read_stl_file_list(const std::string& path, int format, TriCell** list, int* count, float* box,
                        MeshContext* ctx, std::string* error) {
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
  const int reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &format);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  int err = 0;
  bool ok = trilist_read_stl(list, box, INT32_MAX, count, s, nullptr, &err, ctx) != 0;
  if (!ok) *error = "no more memory";
  if (ok && s->error_code != STL_OK) {
    *error = std::string("\"") + path + "\": " + stl_stream_error_detail(s);
    ok = false;
  }
  stl_stream_close(s);
  std::fclose(f);
  return ok;
}
