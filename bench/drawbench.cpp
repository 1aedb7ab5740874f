// drawbench: the 2D drawing file (.rvd), timed per stage.
//
//   drawbench --rvd OUT FILE...   one view per STL model: its facets as closed
//                                 polygons, handed to the drawing table as the
//                                 separation tool's output is; the table
//                                 written to OUT and read back
//   drawbench --read FILE.rvd     one drawing file read
//
// Prints "stage NAME SECONDS" (rvd_write, rvd_read, total), "count NAME N"
// (views, polygons, and with --rvd rvd_equal: 1 when the table read back
// equals the one written), with --read "value root_flags TEXT" (the option
// text of ROOT words 34-37), and peak_mb. A file that does not read prints
// "message TEXT" and exits 1; bad usage exits 2.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_shell.h"
#include "bench/stage_clock.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "drawing2d/drawing_table.h"
#include "mesh/stl_stream.h"
#include "model/io/file_upgrades.h"
#include "model/ops/model_init.h"

namespace {

std::string g_shown;

int keep_box(const char* text) {
  g_shown = text ? text : "";
  return 1;
}

using Words = std::vector<int32_t>;

// The nine corner coordinates of every facet of an STL file; false when it
// does not open.
bool read_facets(const char* path, std::vector<float>& corners) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  StlStream* s = stl_stream_new();
  const int format = STL_FORMAT_DETECT, dir = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &format);
  stl_stream_set(s, STL_OPT_DIRECTION, &dir);
  StlFacet facet;
  while (stl_stream_read_facet(s, &facet) != 0)
    corners.insert(corners.end(), facet.v + 3, facet.v + 12);
  stl_stream_close(s);
  std::fclose(f);
  return true;
}

Words header(int32_t lt, int32_t st) {
  Words r(static_cast<std::size_t>(get_header_length_for_subtype(st)), 0);
  init_record(r.data(), lt, st);
  return r;
}

// What the separation tool hands over: a COLLECTION group with one list of
// 3D polygons (here every facet, closed); empty with no corners.
Words tool_output(const std::vector<float>& corners) {
  Words root = header(NODE, COLLECTION);
  if (corners.empty()) return root;
  const Words poly = header(POLYG3, PDATA);
  Words list = header(NODE, CURVESET);
  list.reserve(list.size() + corners.size() / 9 * (poly.size() + 9));
  for (std::size_t i = 0; i + 9 <= corners.size(); i += 9) {
    const std::size_t at = list.size();
    list.insert(list.end(), poly.begin(), poly.end());
    for (std::size_t k = 0; k < 9; ++k) list.push_back(float_word(corners[i + k]));
    list[at + W_DATALEN] = 9;
  }
  list[W_DATALEN] = static_cast<int32_t>(list.size() - static_cast<std::size_t>(list[W_HEADLEN]));
  root.insert(root.end(), list.begin(), list.end());
  root[W_DATALEN] = static_cast<int32_t>(list.size());
  return root;
}

long count_polygons(const int32_t* r) {
  if (!r) return 0;
  if (rec_listtype(r) == POLYG2) return 1;
  long n = 0;
  rec_for_each_child(r, [&](const int32_t* c) {
    n += count_polygons(c);
    return true;
  });
  return n;
}

long table_polygons() {
  long n = 0;
  for (const DrawingEntry& e : drawing_table().entries) n += count_polygons(e.record(DrawingSlot::kDrawing));
  return n;
}

// Records equal but for the top header's words 6-21, where the file keeps
// the record's name and the view's fields; an empty record reads back as none.
bool same_record(const int32_t* a, const int32_t* b) {
  if (a && rec_datalen(a) == 0) a = nullptr;
  if (b && rec_datalen(b) == 0) b = nullptr;
  if (!a || !b) return a == b;
  if (rec_totlen(a) != rec_totlen(b)) return false;
  const int32_t n = rec_totlen(a);
  for (int32_t w = 0; w < n; ++w)
    if (!(w >= 6 && w < 22) && a[w] != b[w]) return false;
  return true;
}

bool same_views(const std::vector<DrawingEntry>& a, const std::vector<DrawingEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const DrawingEntry &x = a[i], &y = b[i];
    if (x.stamp != y.stamp || x.source_index != y.source_index || x.view_kind != y.view_kind ||
        x.scale != y.scale || x.sheet_rect != y.sheet_rect || x.model_rect != y.model_rect)
      return false;
    for (int s = 0; s < kDrawingSlots; ++s)
      if (!same_record(x.record(static_cast<DrawingSlot>(s)), y.record(static_cast<DrawingSlot>(s))))
        return false;
  }
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: drawbench --rvd OUT FILE... | drawbench --read FILE.rvd\n");
  return 2;
}

int fail(const char* what) {
  std::printf("message %s\n", g_shown.empty() ? what : g_shown.c_str());
  std::printf("peak_mb %.1f\n", peak_mb());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const bool write = std::strcmp(argv[1], "--rvd") == 0;
  if (!write && (std::strcmp(argv[1], "--read") != 0 || argc != 3)) return usage();
  if (write && argc < 4) return usage();
  model_init();
  bench_shell_install(argv[0], keep_box);
  init_drawing_table();
  const auto start = Clock::now();

  if (!write) {
    const auto t = Clock::now();
    const int ok = read_drawing_file(argv[2]);
    std::printf("stage rvd_read %.6f\n", seconds_since(t));
    if (!ok) return fail("the drawing was not read");
    Words root;
    read_model_file_aux(argv[2], root);
    std::printf("count views %d\n", drawing_count());
    std::printf("count polygons %ld\n", table_polygons());
    std::printf("value root_flags %s\n", root.empty() ? "" : get_root_text34(root.data()));
    std::printf("stage total %.6f\n", seconds_since(start));
    std::printf("peak_mb %.1f\n", peak_mb());
    return 0;
  }

  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const Words none = tool_output({});
  for (int i = 3; i < argc; ++i) {
    std::vector<float> corners;
    if (!read_facets(argv[i], corners)) return fail("a model does not open");
    const Words view = tool_output(corners);
    if (!add_drawing(0, view.data(), none.data(), none.data(), identity))
      return fail("a view was not added");
  }
  const std::vector<DrawingEntry> written = drawing_table().entries;
  const long polygons = table_polygons();

  auto t = Clock::now();
  const int wrote = write_drawing_file(argv[2]);
  std::printf("stage rvd_write %.6f\n", seconds_since(t));
  if (!wrote) return fail("the drawing was not written");
  clear_drawings();
  t = Clock::now();
  const int read = read_drawing_file(argv[2]);
  std::printf("stage rvd_read %.6f\n", seconds_since(t));
  if (!read) return fail("the drawing was not read back");
  std::printf("count views %d\n", drawing_count());
  std::printf("count polygons %ld\n", polygons);
  std::printf("count rvd_equal %d\n", same_views(written, drawing_table().entries) ? 1 : 0);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
