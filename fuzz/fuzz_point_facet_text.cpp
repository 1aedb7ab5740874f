// libFuzzer target: arbitrary bytes as a text point or facet list. A tree
// read must hold together: the group holds exactly its object, the object
// exactly its lists, and every list whole points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/point_facet_text.h"
#include "core/records.h"
#include "core/xyz_line.h"
#include "fuzz/fuzz_util.h"

namespace {

fuzz::MemoryFile g_file;

void check_tree(std::vector<int32_t>& w) {
  if (w.empty()) return;
  int32_t* group = w.data();
  if (w.size() < 4 || static_cast<std::size_t>(rec_totlen(group)) != w.size()) std::abort();
  int children = 0;
  rec_for_each_child(group, [&](int32_t* object) {
    ++children;
    if (rec_totlen(object) != rec_datalen(group)) std::abort();
    int32_t used = 0;
    rec_for_each_child(object, [&](int32_t* list) {
      used += rec_totlen(list);
      if (rec_datalen(list) % 3 != 0) std::abort();
      return true;
    });
    if (used != rec_datalen(object)) std::abort();
    return true;
  });
  if (children != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::install_quiet_shell();
  return g_file.create("point_facet_text") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_file.fill(data, size)) return 0;
  std::vector<int32_t> tree;
  read_point_facet_text(g_file.path(), &tree);
  check_tree(tree);
  // The whole input as one line too.
  std::string line(reinterpret_cast<const char*>(data), size);
  float x = 0, y = 0, z = 0;
  parse_xyz_line(line, x, y, z);
  return 0;
}
