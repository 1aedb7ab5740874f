// clipbench: a model opened as File > Open does, then cut into clip curves
// at N levels spread over the model's extent on the axis, as the view's
// slicing cuts the visible models, timed by stage.
//
//   clipbench [--axis x|y|z] [--levels N] [--lengths] FILE
//
// Level i (0 .. N-1) lies at min + (i + 0.5) / N of the extent, strictly
// inside it (default axis z, 200 levels). Prints
//   stage open SECONDS
//   stage sections SECONDS
//   count levels N              levels that cut something
//   count segments N
//   value extent_min V / value extent_max V
//   level Z LENGTH              per level with --lengths (the length of its curves)
//   stage total SECONDS
//   peak_mb MB
// Exit status 0 when the model was cut, 1 otherwise, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_shell.h"
#include "bench/model_open.h"
#include "bench/stage_clock.h"
#include "core/alloc.h"
#include "model/ops/clip_curves.h"
#include "model/ops/model_init.h"

namespace {

int print_box(const char* text) {
  std::printf("message %s\n", text ? text : "");
  return 1;
}

int usage() {
  std::fprintf(stderr, "usage: clipbench [--axis x|y|z] [--levels N] [--lengths] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  int axis = 2;
  long levels = 200;
  bool lengths = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--axis") == 0 && i + 1 < argc) {
      const char* a = argv[++i];
      if (std::strlen(a) != 1 || a[0] < 'x' || a[0] > 'z') return usage();
      axis = a[0] - 'x';
    } else if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) {
      char* end = nullptr;
      levels = std::strtol(argv[++i], &end, 10);
      if (*end || levels < 1 || levels > 1000000) return usage();
    } else if (std::strcmp(argv[i], "--lengths") == 0) {
      lengths = true;
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      return usage();
    }
  }
  if (!file) return usage();
  model_init();
  bench_shell_install(argv[0], print_box);
  model_block_init();
  OpenedModel opened;

  Clock::time_point t = Clock::now();
  if (!open_model(file, "clipbench")) return 1;
  std::printf("stage open %.6f\n", seconds_since(t));
  float box[6];
  if (!visible_section_box(box)) {
    std::fprintf(stderr, "clipbench: nothing to cut in %s\n", file);
    return 1;
  }

  t = Clock::now();
  const double lo = box[axis], hi = box[axis + 3];
  std::vector<double> at;
  for (long i = 0; i < levels; ++i) at.push_back(lo + (hi - lo) * (static_cast<double>(i) + 0.5) / static_cast<double>(levels));
  const std::vector<ClipCurves> curves = clip_curves_at_levels(axis, at);
  std::printf("stage sections %.6f\n", seconds_since(t));

  std::size_t cut = 0, segments = 0;
  for (const ClipCurves& c : curves) {
    cut += c.empty() ? 0 : 1;
    segments += clip_curves_segment_count(c);
  }
  std::printf("count levels %zu\ncount segments %zu\n", cut, segments);
  std::printf("value extent_min %.6f\nvalue extent_max %.6f\n", lo, hi);
  if (lengths)
    for (std::size_t i = 0; i < curves.size(); ++i)
      std::printf("level %.6f %.6f\n", at[i], clip_curves_length(curves[i]));
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds_since(start), peak_mb());
  return cut > 0 ? 0 : 1;
}
