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
// or z; Orthogonal). Prints stage open, stage command, stage write (with
// --write: the model written as VDA-FS), count result (1 when the command
// answered a record), count surfaces and peak_mb; after a projection value
// off_target_max (how far a moved point lies from where its line meets the
// target) and value z_sum (of the moved surface's control points).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_shell.h"
#include "bench/stage_clock.h"
#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/surface_dialogs.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "formats/trim_loops.h"
#include "formats/vdafs_import.h"
#include "formats/vdafs_write.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/ops/model_init.h"
#include "model/ops/surface_project.h"
#include "model/stl_surfaces.h"

namespace {

// Curve records read: those of the curve collection in the work buffer.
int curves_read() { return count_child_records(work_buffer); }

bool open_model(const std::filesystem::path& file) {
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (processfile(file, &result, &short_name, &base_name, &records) &&
      merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
    return true;
  std::fprintf(stderr, "vdabench: cannot open %s\n", file.c_str());
  return false;
}

// FILE opened into the model and the model written as VDA-FS to out.
int write_from(const std::filesystem::path& file, const std::filesystem::path& out,
               bool stl_surfaces) {
  if (!open_model(file)) return 1;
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

int command_from(const std::string& command, const std::filesystem::path& file,
                 const std::filesystem::path& out) {
  auto t = Clock::now();
  if (!open_model(file)) return 1;
  std::printf("stage open %.4f\n", seconds_since(t));
  std::vector<int32_t*> surfaces;
  collect_surfaces(model_buffer, &surfaces);
  const std::size_t colon = command.find(':');
  const std::string name = command.substr(0, colon);
  const std::string args = colon == std::string::npos ? "" : command.substr(colon + 1);
  if (name != "project" || surfaces.empty()) {
    std::fprintf(stderr, "vdabench: unknown command or no surface: %s\n", command.c_str());
    return 2;
  }
  // project:N,AXIS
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
  t = Clock::now();
  const int32_t* result = project_to_surface(surfaces[0]);
  std::printf("stage command %.4f\n", seconds_since(t));
  if (!out.empty()) {
    t = Clock::now();
    if (!write_vdafs_file(model_buffer, "vdabench", out)) return 1;
    std::printf("stage write %.4f\n", seconds_since(t));
  }
  surfaces.clear();
  collect_surfaces(model_buffer, &surfaces);
  if (result) {
    // How far each moved point lies from where its line meets the target now.
    const std::vector<int32_t> target(g_answers.target, rec_end(g_answers.target));
    const int32_t* moved = surfaces[0];
    std::vector<int32_t> copy(moved, rec_end(moved));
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
    for (int32_t* row : rec_children(surfaces[0]))
      for (int32_t i = 2; i < rec_datalen(row); i += 3) zsum += word_float(rec_data(row)[i]);
    std::printf("value z_sum %.6f\n", zsum);
  }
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
