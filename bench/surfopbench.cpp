// surfopbench: one surface shell operation on a model file, timed per stage,
// for whole-process measurements.
//
//   surfopbench --op OP FILE [--stl OUT] [--curves OUT]
//
// FILE is opened as File > Open does (the surface check on input off, so the
// shell keeps what the file holds) and the operation runs once on the first
// group that holds surfaces, its dialogs answered by the values given:
//   slice:B,T,S[,TOL,GAP]  bottom, top, step, tolerance (0.1), gap fill (1);
//                          count levels, contours, open_contours
//   cleanup:A,B            discard multiple/empty parts, split cylindric parts;
//                          count empty, duplicates, splits, surfaces_left
//   parting                the parting line (normals confirmed); count up,
//                          down, parting, problem
//   split                  Split with Parting Surface, the model's last
//                          surface parting; count upper, lower (the surfaces
//                          of each group besides the parting surface's copy)
//   blend:R, multiblend:R, union   (bench/surfopbench_blends.h)
// Prints "stage open", "stage OP", the counts, the operation's report and
// messages as "message TEXT" lines, "stage total" and peak_mb. --curves
// writes the made curves as "x y z" lines, a blank line between curves;
// --stl the made surfaces triangulated, as binary STL.
// Exit 0 when the operation answered a record, 1 when not, 2 for bad usage.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_shell.h"
#include "bench/model_open.h"
#include "bench/surfopbench_blends.h"
#include "bench/surfbench_sections.h"
#include "bench/stage_clock.h"
#include "core/alloc.h"
#include "core/records.h"
#include "model/ops/model_init.h"
#include "model/ops/parting_line.h"
#include "core/visible_surfaces.h"
#include "model/ops/surface_cleanup.h"
#include "model/ops/surface_parting_split.h"
#include "model/ops/surface_slice.h"
#include "model/ops/trim_groups.h"

namespace {

int print_message(const char* text) {
  std::string_view t(text ? text : "");
  while (!t.empty()) {
    const std::size_t nl = t.find('\n');
    const std::string_view line = t.substr(0, nl);
    if (!line.empty()) std::printf("message %.*s\n", static_cast<int>(line.size()), line.data());
    if (nl == std::string_view::npos) break;
    t.remove_prefix(nl + 1);
  }
  return 1;
}

// The first GROUP (depth first) that holds a surface.
int32_t* first_shell(int32_t* list) {
  int32_t* found = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    if (rec_listtype(c) != NODE) return true;
    if (rec_subtype(c) == GROUP) {
      bool surfaces = false;
      rec_for_each_child(c, [&](int32_t* s) {
        surfaces = surfaces || is_object_surface_record(s);
        return !surfaces;
      });
      if (surfaces) found = c;
    }
    if (!found) found = first_shell(c);
    return found == nullptr;
  });
  return found;
}

void write_curves(const int32_t* tree, std::FILE* out) {
  rec_for_each_child(tree, [&](const int32_t* c) {
    if (rec_listtype(c) == NODE) {
      write_curves(c, out);
    } else if (rec_listtype(c) / 10 == 3) {
      const int32_t* d = c + rec_headlen(c);
      for (int32_t i = 0; i + 2 < rec_datalen(c); i += 3)
        std::fprintf(out, "%.9g %.9g %.9g\n", word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2]));
      std::fprintf(out, "\n");
    }
    return true;
  });
}

// Split with Parting Surface on the model's last shown surface.
int32_t* run_split() {
  int32_t* parting = nullptr;
  for (int32_t* s = next_visible_surface(model_buffer, nullptr, model_buffer); s;
       s = next_visible_surface(s, nullptr, model_buffer))
    parting = s;
  int32_t* made[3] = {nullptr, nullptr, nullptr};
  const Clock::time_point t = Clock::now();
  const int ok = parting ? split_with_parting_surface(parting, made) : 0;
  std::printf("stage split %.4f\n", seconds_since(t));
  // Each group's surfaces after its first child, the parting surface.
  const auto count = [](const int32_t* g) {
    int n = 0;
    if (g)
      rec_for_each_child(g, [&](const int32_t* c) {
        n += is_object_surface_record(c) ? 1 : 0;
        return true;
      });
    return n > 0 ? n - 1 : 0;
  };
  std::printf("count upper %d\ncount lower %d\n", count(made[0]), count(made[1]));
  return ok ? made[0] : nullptr;
}

int run(const std::string& op, const std::string& args, int32_t* shell, const std::filesystem::path& curves,
        const std::filesystem::path& stl) {
  std::vector<double> v;
  if (!args.empty() && !parse_section_levels(args, &v)) return 2;
  int32_t* result = nullptr;
  if (is_blend_op(op)) {
    std::vector<std::ptrdiff_t> made;
    const int r = run_blend_op(op, v, shell, &made);
    if (r == 0 && !stl.empty() && !write_made_stl(made, stl)) return 1;
    return r;
  }
  if (op == "slice") {
    if (v.size() < 3 || v.size() > 5) return 2;
    SliceSurfaceValues s;
    s.bottom = v[0], s.top = v[1], s.step = v[2];
    if (v.size() > 3) s.tolerance = v[3];
    if (v.size() > 4) s.gap_fill = v[4];
    SliceSurfaceCounts counts;
    const Clock::time_point t = Clock::now();
    result = slice_surfaces(shell, "SURF Sliced", s, &counts);
    std::printf("stage slice %.4f\n", seconds_since(t));
    std::printf("count levels %d\ncount contours %d\ncount open_contours %d\n", counts.levels, counts.contours,
                counts.open_contours);
  } else if (op == "cleanup") {
    if (v.size() != 2) return 2;
    std::string report;
    CleanupCounts counts;
    const Clock::time_point t = Clock::now();
    result = cleanup_surface_group(shell, v[0] != 0, v[1] != 0, &report, &counts);
    std::printf("stage cleanup %.4f\n", seconds_since(t));
    std::printf("count empty %d\ncount duplicates %d\ncount splits %d\ncount surfaces_left %d\n", counts.empty,
                counts.duplicates, counts.splits, counts.surfaces_left);
    print_message(report.c_str());
  } else if (op == "parting") {
    if (!v.empty()) return 2;
    PartingCounts counts;
    const Clock::time_point t = Clock::now();
    result = make_parting_line(shell, &counts);
    std::printf("stage parting %.4f\n", seconds_since(t));
    std::printf("count up %d\ncount down %d\ncount parting %d\ncount problem %d\n", counts.up, counts.down,
                counts.parting, counts.problem);
  } else if (op == "split") {
    if (!v.empty()) return 2;
    result = run_split();
  } else {
    std::fprintf(stderr, "surfopbench: the operation %s is not built\n", op.c_str());
    return 2;
  }
  if (result && !curves.empty() && op == "slice") {
    std::FILE* out = std::fopen(curves.c_str(), "w");
    if (!out) return 1;
    write_curves(result, out);
    if (std::fclose(out) != 0) return 1;
  }
  return result ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  bench_shell_install(argv[0], print_message);
  model_init();
  std::string op;
  std::filesystem::path file, curves, stl;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--op") == 0 && i + 1 < argc) {
      op = argv[++i];
    } else if (std::strcmp(argv[i], "--curves") == 0 && i + 1 < argc) {
      curves = argv[++i];
    } else if (std::strcmp(argv[i], "--stl") == 0 && i + 1 < argc) {
      stl = argv[++i];
    } else if (argv[i][0] == '-' || !file.empty()) {
      std::fprintf(stderr, "usage: surfopbench --op OP FILE [--stl OUT] [--curves OUT]\n");
      return 2;
    } else {
      file = argv[i];
    }
  }
  if (op.empty() || file.empty()) {
    std::fprintf(stderr, "usage: surfopbench --op OP FILE [--stl OUT] [--curves OUT]\n");
    return 2;
  }
  model_block_init();
  const OpenedModel opened;
  Clock::time_point t = Clock::now();
  surface_input_settings.check = 0;
  if (!open_model(file, "surfopbench")) return 1;
  std::printf("stage open %.4f\n", seconds_since(t));
  int32_t* shell = first_shell(model_buffer);
  if (!shell) {
    std::fprintf(stderr, "surfopbench: no surfaces in %s\n", file.c_str());
    return 1;
  }
  const std::size_t colon = op.find(':');
  const int r = run(op.substr(0, colon), colon == std::string::npos ? "" : op.substr(colon + 1), shell, curves, stl);
  if (r == 2) std::fprintf(stderr, "surfopbench: bad operation %s\n", op.c_str());
  std::printf("stage total %.4f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return r;
}
