// drawbench: 2D drawings generated from models, and the 2D drawing file
// (.rvd), timed per stage.
//
//   drawbench [--rvd OUT] FILE... each model opened as File > Open does and
//                                 its drawing generated as Generate does
//                                 (the view set of the settings, header
//                                 block, layout); with --rvd the last drawing
//                                 written to OUT and read back
//   drawbench --facets OUT FILE...  one view per STL model: its facets as
//                                 closed polygons, handed to the drawing
//                                 table as the separation tool's output is;
//                                 the table written to OUT and read back
//   drawbench --read FILE.rvd     one drawing file read
//   drawbench --print OUT.pdf FILE.rvd  the drawing file printed to a PDF
//                                 file through the toolkit's printing (needs
//                                 a display)
//   drawbench --print-record FILE.rvd  the drawing file printed on the
//                                 recording sink (10 pixels a millimetre)
//
// Prints "stage NAME SECONDS" (open, generate, rvd_write, rvd_read, total),
// "count NAME N" and peak_mb. Generation counts, summed over the models:
// views, header, visible_polylines, hidden_polylines, failed_views,
// moved_vertices (model vertices whose coordinates changed) and
// tolerance_kept (1 when the point tolerance and the error filter size after
// each generation equal those before). --facets counts views and polygons;
// with an OUT, rvd_equal is 1 when the table read back equals the one
// written. --read prints views, polygons and "value root_flags TEXT" (the
// option text of ROOT words 34-37) and the measure_records of the views. A file that does not read or a model
// without a drawing prints "message TEXT" and exits 1; bad usage exits 2.
// --print-record counts segments, polygons and triangles and prints "value
// page_mm W H" (the landscape paper).
#include <dlfcn.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_shell.h"
#include "bench/stage_clock.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "drawing2d/sheet/drawing_generation.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/print_drawing.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/tritri.h"
#include "model/io/file_input.h"
#include "model/io/file_upgrades.h"
#include "model/io/input_merge.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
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

// Records in the views' measures lists.
long table_measure_records() {
  long n = 0;
  for (const DrawingEntry& e : drawing_table().entries) {
    const int32_t* m = e.record(DrawingSlot::kMeasures);
    if (!m || rec_listtype(m) != NODE) continue;
    rec_for_each_child(m, [&](const int32_t* list) {
      if (rec_listtype(list) == NODE) n += static_cast<long>(rec_children(list).size());
      return true;
    });
  }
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

// Rectangles equal as the file keeps them: in single precision.
bool same_rect(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  for (std::size_t k = 0; k < 4; ++k)
    if (static_cast<float>(a[k]) != static_cast<float>(b[k])) return false;
  return true;
}

bool same_views(const std::vector<DrawingEntry>& a, const std::vector<DrawingEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const DrawingEntry &x = a[i], &y = b[i];
    if (x.stamp != y.stamp || x.source_index != y.source_index || x.view_kind != y.view_kind ||
        x.scale != y.scale || !same_rect(x.sheet_rect, y.sheet_rect) ||
        !same_rect(x.model_rect, y.model_rect))
      return false;
    for (int s = 0; s < kDrawingSlots; ++s)
      if (!same_record(x.record(static_cast<DrawingSlot>(s)), y.record(static_cast<DrawingSlot>(s))))
        return false;
  }
  return true;
}

// Records of a tree that are not lists: its polylines and polygons.
long count_leaves(const int32_t* r) {
  if (!r) return 0;
  if (rec_listtype(r) != NODE) return 1;
  long n = 0;
  rec_for_each_child(r, [&](const int32_t* c) {
    n += count_leaves(c);
    return true;
  });
  return n;
}

// The model's vertex coordinates: a triangle collection's from its context,
// other models' from their point lists.
std::vector<float> model_coordinates(int32_t* model) {
  std::vector<float> out;
  if (rec_subtype(model) == ICKTXT) {
    MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(model));
    if (ctx && ctx->tree)
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        for (const MeshVertex* v : t->v) out.insert(out.end(), {v->x, v->y, v->z});
        return true;
      });
    return out;
  }
  for (const int32_t* w = model; w < rec_end(model); ++w) out.push_back(word_float(*w));
  return out;
}

// The mesh contexts of the model's triangle collections freed.
void free_model_contexts() {
  if (!model_buffer) return;
  rec_for_each_child(model_buffer, [](int32_t* g) {
    if (rec_subtype(g) == ICKTXT)
      if (MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(g))) {
        mesh_context_free(ctx);
        set_record_word26_ptr(g, 0);
      }
    return true;
  });
}

long moved_points(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return static_cast<long>(std::max(a.size(), b.size()) / 3);
  long n = 0;
  for (std::size_t i = 0; i + 3 <= a.size(); i += 3)
    if (std::memcmp(&a[i], &b[i], 3 * sizeof(float)) != 0) ++n;
  return n;
}

int usage() {
  std::fprintf(stderr,
               "usage: drawbench [--rvd OUT] FILE... | drawbench --facets OUT FILE... | "
               "drawbench --read FILE.rvd | drawbench --print OUT.pdf FILE.rvd | "
               "drawbench --print-record FILE.rvd\n");
  return 2;
}

int fail(const char* what) {
  std::printf("message %s\n", g_shown.empty() ? what : g_shown.c_str());
  std::printf("peak_mb %.1f\n", peak_mb());
  return 1;
}


// The table written to out and read back; prints the stages and rvd_equal.
int write_and_read_back(const char* out) {
  const std::vector<DrawingEntry> written = drawing_table().entries;
  auto t = Clock::now();
  const int wrote = write_drawing_file(out);
  std::printf("stage rvd_write %.6f\n", seconds_since(t));
  if (!wrote) return fail("the drawing was not written");
  clear_drawings();
  t = Clock::now();
  const int read = read_drawing_file(out);
  std::printf("stage rvd_read %.6f\n", seconds_since(t));
  if (!read) return fail("the drawing was not read back");
  std::printf("count rvd_equal %d\n", same_views(written, drawing_table().entries) ? 1 : 0);
  return 0;
}

// Each model opened and its drawing generated; the last one written with out.
int generate(const std::vector<const char*>& files, const char* out,
             Clock::time_point start) {
  model_block_init();
  long views = 0, headers = 0, visible = 0, hidden = 0, failed = 0, moved = 0;
  int kept = 1;
  double open_s = 0.0, generate_s = 0.0;
  for (const char* file : files) {
    auto t = Clock::now();
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    free_model_contexts();
    if (!processfile(file, &result, &short_name, &base_name, &records)) return fail("a model does not open");
    int32_t* model = merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records);
    if (!model) return fail("a model does not open");
    // What opening a model leaves: its size and tolerances.
    set_model_size_tolerance(model);
    open_s += seconds_since(t);
    const float tolerance = point_tolerance, distance = error_distance;
    const std::vector<float> before = model_coordinates(model);
    t = Clock::now();
    const int32_t* answer = generate_drawings(model);
    generate_s += seconds_since(t);
    failed += drawing_generation().failed_views;
    if (!answer) return fail("no drawing was made");
    for (const DrawingEntry& e : drawing_table().entries) {
      if (e.view_kind == kViewHeader) {
        ++headers;
        continue;
      }
      ++views;
      visible += count_leaves(e.record(DrawingSlot::kDrawing));
      hidden += count_leaves(e.record(DrawingSlot::kHidden));
    }
    moved += moved_points(before, model_coordinates(model));
    release_drawing_tool();
    if (point_tolerance != tolerance || error_distance != distance) kept = 0;
  }
  free_model_contexts();
  std::printf("stage open %.6f\n", open_s);
  std::printf("stage generate %.6f\n", generate_s);
  std::printf("count views %ld\n", views);
  std::printf("count header %ld\n", headers);
  std::printf("count visible_polylines %ld\n", visible);
  std::printf("count hidden_polylines %ld\n", hidden);
  std::printf("count failed_views %ld\n", failed);
  std::printf("count moved_vertices %ld\n", moved);
  std::printf("count tolerance_kept %d\n", kept);
  if (out && write_and_read_back(out) != 0) return 1;
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

// The drawing file read and printed: to a PDF file, or (out null) on the
// recording sink.
int print_file(char** argv, const char* out, const char* file,
               Clock::time_point start) {
  auto t = Clock::now();
  if (!read_drawing_file(file)) return fail("the drawing was not read");
  std::printf("stage rvd_read %.6f\n", seconds_since(t));
  t = Clock::now();
  if (!out) {
    const Drawing2dValues& v = drawing2d_values();
    RecordingPrintSink sink(v.paper_width * 10, v.paper_height * 10, v.paper_width, v.paper_height);
    print_drawing(&sink);
    std::printf("stage print %.6f\n", seconds_since(t));
    std::printf("count segments %zu\n", sink.segments.size());
    std::printf("count polygons %zu\n", sink.polygons.size());
    std::printf("count triangles %zu\n", sink.triangles());
    std::printf("value page_mm %g %g\n", v.paper_width, v.paper_height);
  } else {
    // The printout module beside the program (the toolkit is its alone).
    const std::string module =
        (std::filesystem::path(argv[0]).parent_path() / "libdrawing2d_pdf.so").string();
    void* lib = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using PrintFn = int (*)(const char*, const char*, char*, unsigned long);
    auto* print = lib ? reinterpret_cast<PrintFn>(::dlsym(lib, "rv_print_drawing_pdf")) : nullptr;
    if (!print) return fail("the printout module does not load");
    char error[256] = "";
    const int printed = print(argv[0], out, error, sizeof error);
    std::printf("stage print %.6f\n", seconds_since(t));
    if (printed != 1) return fail(error[0] ? error : "the drawing was not printed");
  }
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const bool facets = std::strcmp(argv[1], "--facets") == 0;
  const bool read_only = std::strcmp(argv[1], "--read") == 0;
  const bool rvd = std::strcmp(argv[1], "--rvd") == 0;
  const bool print = std::strcmp(argv[1], "--print") == 0;
  const bool print_record = std::strcmp(argv[1], "--print-record") == 0;
  if ((print && argc != 4) || (print_record && argc != 3)) return usage();
  if (print || print_record) {
    model_init();
    bench_shell_install(argv[0], keep_box);
    init_drawing_table();
    return print_file(argv, print ? argv[2] : nullptr, argv[print ? 3 : 2], Clock::now());
  }
  if (read_only && argc != 3) return usage();
  if ((facets || rvd) && argc < 4) return usage();
  if (!facets && !read_only && !rvd && argv[1][0] == '-' && argv[1][1] == '-') return usage();
  model_init();
  bench_shell_install(argv[0], keep_box);
  init_drawing_table();
  const auto start = Clock::now();

  if (!facets && !read_only) {
    const int first = rvd ? 3 : 1;
    return generate(std::vector<const char*>(argv + first, argv + argc), rvd ? argv[2] : nullptr,
                    start);
  }

  if (read_only) {
    const auto t = Clock::now();
    const int ok = read_drawing_file(argv[2]);
    std::printf("stage rvd_read %.6f\n", seconds_since(t));
    if (!ok) return fail("the drawing was not read");
    Words root;
    read_model_file_aux(argv[2], root);
    std::printf("count views %d\n", drawing_count());
    std::printf("count polygons %ld\n", table_polygons());
    std::printf("count measure_records %ld\n", table_measure_records());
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
  const long polygons = table_polygons();
  if (write_and_read_back(argv[2]) != 0) return 1;
  std::printf("count views %d\n", drawing_count());
  std::printf("count polygons %ld\n", polygons);
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
