// libFuzzer target: arbitrary bytes as an STL file, text or binary.
//
// Every input is read twice to its end: once with the reading options of the
// model list (form detected, attribute word ignored), once with the attribute
// word taken as a byte count to skip, a size limit and a running box.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "mesh/stl_stream.h"

namespace {

int keep_going(StlStream*, const StlFacet*) { return 1; }
int progress(UtilStream*, void*) { return 1; }

void read_all(const std::uint8_t* data, std::size_t size, bool variant) {
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (f == nullptr) return;
  StlStream* s = stl_stream_new();
  if (s == nullptr) {
    std::fclose(f);
    return;
  }
  int detect = STL_FORMAT_DETECT, reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &detect);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  stl_stream_set(s, STL_OPT_PROGRESS, reinterpret_cast<const void*>(&progress));
  float box[6] = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
  if (variant) {
    const float limit[3] = {100.0f, 100.0f, 100.0f};
    stl_stream_set(s, STL_OPT_ATTR_NOT_COUNT, nullptr);
    stl_stream_set(s, STL_OPT_SIZE_LIMIT, limit);
    stl_stream_set(s, STL_OPT_TOO_LARGE, reinterpret_cast<const void*>(&keep_going));
    stl_stream_set(s, STL_OPT_RUNNING_BOX, box);
  }
  StlFacet facet;
  while (stl_stream_read_facet(s, &facet) != 0) {
  }
  (void)stl_stream_error_text(s);
  stl_stream_close(s);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_all(data, size, false);
  read_all(data, size, true);
  return 0;
}
