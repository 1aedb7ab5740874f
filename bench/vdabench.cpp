// vdabench: the VDA-FS reader and writer and the trim-loop preparation, timed
// per stage, for whole-process measurements.
//
//   vdabench [--trim N] [--sets] [FILE.vda]
//   vdabench --write OUT.vda [--stl-surfaces] FILE
//   vdabench --command NAME[:ARGS] [--write OUT.vda] FILE
//
// --write opens FILE as File > Open opens it (any type the program reads)
// and writes the model as VDA-FS to OUT.vda, for the paired comparisons of
// bench/vda_compare.sh. With --stl-surfaces the triangle models of FILE are
// written as flat patches, one SURF element per triangle (count
// vda_surfaces).
//
// With a file: stage vda_read (the file read into an empty model as File >
// Open reads it), stage vda_write (the model written as VDA-FS next to the
// file, as FILE.back.vda, removed again) and stage vda_read_back (that file
// read into an empty model), with the counts vda_curves (CURVE elements
// written) and vda_curves_back (curve records read back). With --trim N:
// stage prepare_trim_loops on one closed wavy loop of N points that crosses
// the domain's right edge. Prints "stage NAME SECONDS", "count NAME VALUE"
// and peak_mb. --sets reads each VDA-FS set into a group of its own (the
// first read only).
//
// --command opens FILE as File > Open does and runs one surface command on
// the model's first surface, its picks and dialogs answered from ARGS:
// project:N,AXIS projects it onto the model's N-th surface along AXIS (x, y
// or z; Orthogonal); bend:DEG (numeric, default axes, refine off),
// taper:F1,F2,FIX (FIX 1 axis minimum, 2 maximum, 3 fix point), twist:DEG and
// stretch:POS,DIST (along x) deform it with default axes; top-bottom and
// cross-length flip its parameters. offset:D offsets the group of the
// surfaces by D against their normals ("Opposite (inside)", the normals
// question answered Yes); offset:D,walls offsets the first surface alone and
// joins it with side walls; fillet:R rounds its creases with radius R;
// refine:L,C halves it lengthwise (L 1) and crosswise (C 1); extend:D[,DIR]
// extends it by D crosswise (DIR 0, the default) or lengthwise (1); split:V
// splits it across its rows at the picked v = V. Prints stage open, stage command, stage
// write (with --write: the model written as VDA-FS), count result (1 when the
// command answered a record), count surfaces and peak_mb; after a projection
// value off_target_max (how far a moved point lies from where its line meets
// the target) and value z_sum (of the moved surface's control points); after
// a bend count corners and value y_corner_radius_min / _max (the patch
// corners' distances from the line along y through their x, z box centre).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_shell.h"
#include "bench/model_open.h"
#include "bench/stage_clock.h"
#include "core/alloc.h"
#include "core/grid.h"
#include "core/drawing_services.h"
#include "core/surface_dialogs.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "formats/trim_loops.h"
#include "formats/vdafs_import.h"
#include "formats/vdafs_write.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/ops/surface_project.h"
#include "model/ops/surface_split_spiral.h"
#include "model/ops/surface_stretch.h"
#include "model/stl_surfaces.h"
#include "surfaces/deform_surface.h"
#include "surfaces/model_tree.h"
#include "surfaces/parameter_flips.h"
#include "surfaces/surface_reshape.h"

namespace {

// Curve records read: those of the curve collection in the work buffer.
int curves_read() { return count_child_records(work_buffer); }

// FILE opened into the model and the model written as VDA-FS to out.
int write_from(const std::filesystem::path& file, const std::filesystem::path& out,
               bool stl_surfaces) {
  const OpenedModel opened;
  if (!open_model(file, "vdabench")) return 1;
  if (!stl_surfaces) {
    if (!write_vdafs_file(model_buffer, "vdabench", out)) return 1;
    std::printf("count vda_curves %d\n", vdafs_last_write().curves);
    return 0;
  }
  // The patches of every group under a copy of the model's ROOT header.
  const auto t = Clock::now();
  std::vector<int32_t> tree(model_buffer, model_buffer + rec_headlen(model_buffer));
  tree[W_DATALEN] = 0;
  std::vector<int32_t> group;
  for (int32_t* g : rec_children(model_buffer)) {
    if (!mesh_to_stl_surfaces(g, &group) || rec_datalen(group.data()) == 0) continue;
    tree.insert(tree.end(), group.begin(), group.end());
    tree[W_DATALEN] += static_cast<int32_t>(group.size());
  }
  std::printf("stage stl_surfaces %.4f\n", seconds_since(t));
  if (!write_vdafs_file(tree.data(), "vdabench", out)) return 1;
  std::printf("count vda_surfaces %d\n", vdafs_last_write().surfaces);
  return 0;
}

// The SURFACE-class records of the tree, in tree order.
void collect_surfaces(int32_t* list, std::vector<int32_t*>* out) {
  for (int32_t* c : rec_children(list)) {
    if (rec_listtype(c) != NODE) continue;
    if (get_record_maintype(c) == SURFACE)
      out->push_back(c);
    else
      collect_surfaces(c, out);
  }
}

// What the command's picks and dialogs answer.
struct CommandAnswers {
  int32_t* target = nullptr;
  int direction = 3;
};
CommandAnswers g_answers;

// project:N,AXIS on the first surface: its picks and dialogs answered, the
// core timed, then how far the moved points lie off the target.
int run_project(const std::string& args, std::vector<int32_t*>& surfaces, const int32_t** result) {
  int n = 0;
  char axis = 'z';
  if (std::sscanf(args.c_str(), "%d,%c", &n, &axis) != 2 || n < 1 ||
      static_cast<std::size_t>(n) > surfaces.size() || axis < 'x' || axis > 'z') {
    std::fprintf(stderr, "vdabench: project:N,AXIS with N a surface number and AXIS x, y or z\n");
    return 2;
  }
  g_answers.target = surfaces[static_cast<std::size_t>(n - 1)];
  g_answers.direction = axis - 'x' + 1;
  ShellServices& s = shell_services();
  s.drawing.pick_point = [](int* x, int* y, int) {
    *x = *y = 0;
    return 1;
  };
  s.drawing.pick_surface_at = [](int, int, int, int* hits, const int32_t*) {
    if (hits) *hits = 1;
    return g_answers.target;
  };
  s.surface_dialogs.projection_direction_dialog = [](int* d) {
    *d = g_answers.direction;
    return 1;
  };
  s.surface_dialogs.projection_method_dialog = [](int* m) {
    *m = kOrthogonal;
    return 1;
  };
  const auto t = Clock::now();
  *result = project_to_surface(surfaces[0]);
  std::printf("stage command %.4f\n", seconds_since(t));
  return 0;
}

void print_projection(int32_t* moved_surface) {
  // How far each moved point lies from where its line meets the target now.
  const std::vector<int32_t> target(g_answers.target, rec_end(g_answers.target));
  std::vector<int32_t> copy(moved_surface, rec_end(moved_surface));
  const std::vector<int32_t> before = copy;
  float axis[3] = {0, 0, 0};
  axis[g_answers.direction - 1] = 1000;
  float f2[3] = {0, 0, 0};
  project_points_to_surface(copy.data(), target.data(), f2, axis, g_answers.direction,
                            kOrthogonal, 1);
  double worst = 0;
  for (std::size_t i = 0; i < copy.size(); ++i)
    if (copy[i] != before[i])
      worst = std::max(worst, std::fabs(static_cast<double>(word_float(copy[i])) -
                                        word_float(before[i])));
  std::printf("value off_target_max %.6f\n", worst);
  double zsum = 0;
  for (int32_t* row : rec_children(moved_surface))
    for (int32_t i = 2; i < rec_datalen(row); i += 3) zsum += word_float(rec_data(row)[i]);
  std::printf("value z_sum %.6f\n", zsum);
}

// The deformation and flip values the dialogs answer.
struct DeformAnswers {
  float a = 0, b = 0;
  int fix = 3;
};
DeformAnswers g_deform;

// The deformations and flips on the first surface, their dialogs answered
// from ARGS with the default axes.
int run_reshape(const std::string& name, const std::string& args, int32_t* surface,
                const int32_t** result) {
  SurfaceDialogs& d = shell_services().surface_dialogs;
  int32_t* (*core)(int32_t*) = nullptr;
  bool ok = true;
  if (name == "bend") {
    ok = std::sscanf(args.c_str(), "%f", &g_deform.a) == 1;
    d.bend_dialog = [](int*, int*, float* degrees, int* refine) {
      *degrees = g_deform.a;
      *refine = 0;
      return 1;
    };
    core = [](int32_t* r) { return bend_record(r, 1); };
  } else if (name == "taper") {
    ok = std::sscanf(args.c_str(), "%f,%f,%d", &g_deform.a, &g_deform.b, &g_deform.fix) == 3 &&
         g_deform.fix >= 1 && g_deform.fix <= 3;
    d.taper_dialog = [](int, float* f1, float* f2, int* fix, int*) {
      *f1 = g_deform.a, *f2 = g_deform.b, *fix = g_deform.fix;
      return 1;
    };
    core = [](int32_t* r) { return taper_record(r, 1); };
  } else if (name == "twist") {
    ok = std::sscanf(args.c_str(), "%f", &g_deform.a) == 1;
    d.twist_dialog = [](int, float* degrees, int*, int*) {
      *degrees = g_deform.a;
      return 1;
    };
    core = [](int32_t* r) { return twist_record(r, 1); };
  } else if (name == "stretch") {
    ok = std::sscanf(args.c_str(), "%f,%f", &g_deform.a, &g_deform.b) == 2;
    d.stretch_values_dialog = [](float* position, float* distance, int*) {
      *position = g_deform.a, *distance = g_deform.b;
      return 1;
    };
    core = [](int32_t* r) { return stretch_record(r, 1); };
  } else if (name == "top-bottom") {
    core = surface_top_to_bottom;
  } else if (name == "cross-length") {
    core = surface_cross_to_length;
  } else if (name == "offset") {
    char walls[16] = "";
    const int n = std::sscanf(args.c_str(), "%f,%15s", &g_deform.a, walls);
    ok = n >= 1 && (n == 1 || std::strcmp(walls, "walls") == 0);
    g_deform.fix = n == 2 ? 1 : 0;
    shell_services().msg_box_yes_no = [](const char*) { return 1; };
    d.run_offset_surface_dialog = [](int* direction, float* distance, int* join) {
      *direction = 2, *distance = g_deform.a;
      *join = *join < 0 ? 0 : g_deform.fix;
      return 1;
    };
    core = offset_surface;
    if (!g_deform.fix)
      core = [](int32_t* r) {
        int32_t* g = holding_group(r);
        return offset_surface(g ? g : r);
      };
  } else if (name == "fillet") {
    ok = std::sscanf(args.c_str(), "%f", &g_deform.a) == 1 && g_deform.a > 0;
    d.run_fillet_radius_dialog = [](float* radius) {
      *radius = g_deform.a;
      return 1;
    };
    core = fillet_surface;
  } else if (name == "refine") {
    ok = std::sscanf(args.c_str(), "%f,%f", &g_deform.a, &g_deform.b) == 2;
    d.run_refine_levels_dialog = [](int* crosswise, int* lengthwise) {
      *lengthwise = g_deform.a != 0 ? 1 : 0, *crosswise = g_deform.b != 0 ? 1 : 0;
      return 1;
    };
    core = [](int32_t* r) { return refine_surface(r, 1); };
  } else if (name == "extend") {
    g_deform.fix = 0;
    ok = std::sscanf(args.c_str(), "%f,%d", &g_deform.a, &g_deform.fix) >= 1 && (g_deform.fix == 0 || g_deform.fix == 1);
    shell_services().msg_box_yes_no = [](const char*) { return 1; };
    d.run_extend_dialog = [](float* distance, int* direction) {
      *distance = g_deform.a;
      if (*direction == 0) *direction = g_deform.fix;
      return 1;
    };
    core = extend_surface;
  } else if (name == "split") {
    ok = std::sscanf(args.c_str(), "%f", &g_deform.a) == 1;
    core = [](int32_t* r) { return split_surface_at(r, g_deform.a); };
  }
  if (!core || !ok) {
    std::fprintf(stderr,
                 "vdabench: bend:DEG, taper:F1,F2,FIX, twist:DEG, stretch:POS,DIST, top-bottom, "
                 "cross-length, offset:D[,walls], fillet:R, refine:L,C, extend:D[,DIR] or split:V\n");
    return 2;
  }
  const auto t = Clock::now();
  *result = core(surface);
  std::printf("stage command %.4f\n", seconds_since(t));
  return 0;
}

// The surface's patch corners: the joins of a Bezier grid, the knot points of
// a B-spline grid.
std::vector<std::array<float, 3>> patch_corners(int32_t* s) {
  std::vector<std::array<float, 3>> out;
  const int rows = grid_row_count(s), cols = grid_row_length(s);
  const bool bezier = get_record_curve_form(s) == BEZIER;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      std::array<float, 3> p{};
      if (bezier) {
        if ((r - 1) % 4 != 0 && r % 4 != 0) continue;
        if ((c - 1) % 4 != 0 && c % 4 != 0) continue;
        const int32_t* d = rec_data(grid_row(s, r)) + 3 * (c - 1);
        for (int k = 0; k < 3; ++k) p[static_cast<std::size_t>(k)] = word_float(d[k]);
      } else if (!bspline_grid_limit_point(s, r, c, p.data())) {
        continue;
      }
      out.push_back(p);
    }
  return out;
}

// The corners' distances from the line along y through the middle of their
// x, z box: after a full bend about y, all the ring's radius; and how far
// the first and the last row lie apart.
void print_ring(int32_t* s) {
  const auto corners = patch_corners(s);
  if (corners.empty()) return;
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = corners[0][static_cast<std::size_t>(k)];
  for (const auto& p : corners)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[static_cast<std::size_t>(k)]);
      hi[k] = std::max(hi[k], p[static_cast<std::size_t>(k)]);
    }
  const double cx = 0.5 * (lo[0] + hi[0]), cz = 0.5 * (lo[2] + hi[2]);
  double rmin = 1e30, rmax = 0;
  for (const auto& p : corners) {
    const double r = std::hypot(p[0] - cx, p[2] - cz);
    rmin = std::min(rmin, r), rmax = std::max(rmax, r);
  }
  std::printf("count corners %zu\n", corners.size());
  std::printf("value y_corner_radius_min %.6f\n", rmin);
  std::printf("value y_corner_radius_max %.6f\n", rmax);
  // How far apart the first and the last row lie, point by point.
  double gap = 0;
  const int32_t* first = rec_data(grid_row(s, 1));
  const int32_t* last = rec_data(grid_row(s, grid_row_count(s)));
  for (int i = 0; i < 3 * grid_row_length(s); i += 3) {
    double d2 = 0;
    for (int k = 0; k < 3; ++k) {
      const double e = double{word_float(last[i + k])} - word_float(first[i + k]);
      d2 += e * e;
    }
    gap = std::max(gap, std::sqrt(d2));
  }
  std::printf("value ends_gap %.6f\n", gap);
}

int command_from(const std::string& command, const std::filesystem::path& file,
                 const std::filesystem::path& out) {
  auto t = Clock::now();
  const OpenedModel opened;
  if (!open_model(file, "vdabench")) return 1;
  std::printf("stage open %.4f\n", seconds_since(t));
  std::vector<int32_t*> surfaces;
  collect_surfaces(model_buffer, &surfaces);
  const std::size_t colon = command.find(':');
  const std::string name = command.substr(0, colon);
  const std::string args = colon == std::string::npos ? "" : command.substr(colon + 1);
  if (surfaces.empty()) {
    std::fprintf(stderr, "vdabench: no surface in %s\n", file.c_str());
    return 2;
  }
  const int32_t* result = nullptr;
  const int r = name == "project" ? run_project(args, surfaces, &result)
                                  : run_reshape(name, args, surfaces[0], &result);
  if (r) return r;
  if (!out.empty()) {
    t = Clock::now();
    if (!write_vdafs_file(model_buffer, "vdabench", out)) return 1;
    std::printf("stage write %.4f\n", seconds_since(t));
  }
  surfaces.clear();
  collect_surfaces(model_buffer, &surfaces);
  if (result && name == "project") print_projection(surfaces[0]);
  if (result && name == "bend") print_ring(surfaces[0]);
  std::printf("count result %d\n", result ? 1 : 0);
  std::printf("count surfaces %zu\n", surfaces.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench_open_catalogue(argv[0]);
  model_init();
  const auto start = Clock::now();
  int trim_points = 0, sets = 0;
  bool stl_surfaces = false;
  std::filesystem::path file, write_to;
  std::string command;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--command") == 0 && i + 1 < argc) {
      command = argv[++i];
    } else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
      write_to = argv[++i];
    } else if (std::strcmp(argv[i], "--trim") == 0 && i + 1 < argc) {
      trim_points = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--stl-surfaces") == 0) {
      stl_surfaces = true;
    } else if (std::strcmp(argv[i], "--sets") == 0) {
      sets = kVdafsReadSetGroups;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr,
                   "usage: vdabench [--trim N] [--sets] [FILE.vda] | "
                   "--write OUT.vda [--stl-surfaces] FILE | "
                   "--command NAME[:ARGS] [--write OUT.vda] FILE\n");
      return 2;
    } else {
      file = argv[i];
    }
  }
  if (!command.empty()) {
    if (file.empty()) return 2;
    model_block_init();
    const int r = command_from(command, file, write_to);
    std::printf("stage total %.4f\n", seconds_since(start));
    std::printf("peak_mb %.1f\n", peak_mb());
    return r;
  }
  if (!write_to.empty()) {
    model_block_init();
    return file.empty() ? 2 : write_from(file, write_to, stl_surfaces);
  }
  int status = 0;
  if (!file.empty()) {
    model_block_init();
    auto t = Clock::now();
    const int ok = read_vdafs_file(file, sets, 0);
    std::printf("stage vda_read %.4f\n", seconds_since(t));
    std::printf("count curves_read %d\n", ok ? curves_read() : 0);
    if (!ok) return 1;
    // The curves and surfaces as one tree: the surfaces in the model, the
    // curves in the work buffer, both walked from a root.
    std::vector<int32_t> tree(model_buffer, model_buffer + rec_totlen(model_buffer));
    tree.insert(tree.end(), work_buffer, work_buffer + rec_totlen(work_buffer));
    tree[W_DATALEN] += rec_totlen(work_buffer);
    const std::filesystem::path back = file.string() + ".back.vda";
    t = Clock::now();
    const int written = write_vdafs_file(tree.data(), "back", back);
    std::printf("stage vda_write %.4f\n", seconds_since(t));
    std::printf("count vda_curves %d\n", vdafs_last_write().curves);
    if (!written) return 1;
    model_block_init();
    t = Clock::now();
    const int again = read_vdafs_file(back, 0, 0);
    std::printf("stage vda_read_back %.4f\n", seconds_since(t));
    std::printf("count vda_curves_back %d\n", again ? curves_read() : 0);
    std::error_code ec;
    std::filesystem::remove(back, ec);
    if (!again) status = 1;
  }
  if (trim_points > 0) {
    TrimLoop loop;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < trim_points; ++i) {
      const double a = 2 * pi * i / trim_points;
      const double r = 0.4 + 0.05 * std::sin(40 * a);
      loop.push_back({0.6 + r * std::cos(a), 0.5 + r * std::sin(a)});
    }
    const auto t = Clock::now();
    const auto prepared = prepare_trim_loops({loop}, 1, 1);
    std::printf("stage prepare_trim_loops %.4f\n", seconds_since(t));
    std::printf("count trim_loops %zu\n", prepared.size());
    std::printf("count trim_points %zu\n", prepared.empty() ? 0 : prepared[0].points.size());
  }
  std::printf("stage total %.4f\n", seconds_since(start));
  std::printf("peak_mb %.1f\n", peak_mb());
  return status;
}
