// Arbitrary bytes as a view-set file: read onto a base record, then written
// and read again, which must give the same views.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/view_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ViewRecord base;
  base.cameras[0][2] = 1;
  std::vector<ViewRecord> views;
  if (!read_view_set(text, base, views)) return 0;
  for (const ViewRecord& v : views)
    if (v.active_pane < 0 || v.active_pane > 4 || v.name[255] != 0) std::abort();
  const std::string once = write_view_set(views);
  std::vector<ViewRecord> again;
  if (!read_view_set(once, base, again) || again.size() != views.size()) std::abort();
  if (write_view_set(again) != once) std::abort();
  return 0;
}
