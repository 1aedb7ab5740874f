// orbitbench: a model opened as the document opens it, then the real 3D view
// turned by mouse-drag steps.
//
//   orbitbench [--size WxH] [--frames N] [--picks N] [--refresh N] [--textures] FILE
//   orbitbench [--size WxH] --animate N FILE
//
// On $DISPLAY (an Xvfb of the caller's): a window of the size (default
// 1000x600) holds the program's view; FILE is opened by the document (the
// units question answered Millimeters), then the view is turned N times
// (default 100) by CShellView::ApplyXform with a 10 pixel drag, each frame
// finished (glFinish), then picked at N points spread over the view (default
// 0) as a click picks. Prints `stage open SECONDS`, `stage first_frame
// SECONDS`, `stage orbit SECONDS`, `count frames N`, `frames_per_second F`,
// with picks `stage pick SECONDS`, `count picks N`, `count picks_hit N` and
// `ms_per_pick MS`, then `count model_triangles N`, `count surface_triangles N`
// (the triangles of the shaded surfaces' buffers) and `peak_mb MB`.
// --textures shows texture images (as the full edition starts): objects with
// a texture list are drawn textured, VRML images read through the texture
// cache; it also prints `count textured_objects N` and `count
// textured_buffers N` (the kept buffers, the objects' own pieces among them).
// --refresh N, after the open and before the turns, does N times what a
// change of shading accuracy does (refresh_model_displays, then one finished
// frame) and prints `stage refresh SECONDS` and `count refreshes N`.
// --animate N plays two named views a quarter turn apart (the opened view
// and that view turned by a drag of a third of the width) as the Views
// window animates them, N frames between, without delay, each frame finished:
// `stage open SECONDS`, `stage animate SECONDS`, `count frames N` (N + 2),
// `frames_per_second F`, `peak_mb MB`.
#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/orbit_run.h"
#include "texture/texture_cache.h"
#include "view/display_values.h"
#include "view/textured_drawing.h"

namespace {

double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

int usage() {
  std::fprintf(stderr,
               "usage: orbitbench [--size WxH] [--frames N] [--picks N] [--refresh N] [--textures] FILE\n"
               "       orbitbench [--size WxH] --animate N FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1000, height = 600, frames = 100, picks = 0, animate = -1, refreshes = 0;
  bool textures = false;
  int a = 1;
  while (a + 1 < argc && std::strncmp(argv[a], "--", 2) == 0) {
    if (std::strcmp(argv[a], "--textures") == 0) {
      textures = true;
      ++a;
      continue;
    }
    if (std::strcmp(argv[a], "--size") == 0) {
      if (std::sscanf(argv[a + 1], "%dx%d", &width, &height) != 2 || width < 2 || height < 2) return usage();
    } else if (std::strcmp(argv[a], "--frames") == 0) {
      frames = std::atoi(argv[a + 1]);
      if (frames < 1) return usage();
    } else if (std::strcmp(argv[a], "--animate") == 0) {
      animate = std::atoi(argv[a + 1]);
      if (animate < 0) return usage();
    } else if (std::strcmp(argv[a], "--refresh") == 0) {
      refreshes = std::atoi(argv[a + 1]);
      if (refreshes < 0) return usage();
    } else if (std::strcmp(argv[a], "--picks") == 0) {
      picks = std::atoi(argv[a + 1]);
      if (picks < 0) return usage();
    } else {
      return usage();
    }
    a += 2;
  }
  if (argc - a != 1) return usage();
  const std::string file = std::filesystem::absolute(argv[a]).string();

  if (textures) {
    display_values().show_texture_images = 1;
    texture_cache_install();
  }
  OrbitRun run;
  if (animate >= 0) {
    const int status = run_orbit_animate(file, width, height, animate, &run);
    if (status == 0)
      std::printf("stage open %.6f\nstage animate %.6f\ncount frames %d\nframes_per_second %.2f\n", run.open_s,
                  run.orbit_s, run.frames, run.orbit_s > 0 ? run.frames / run.orbit_s : 0.0);
    std::printf("peak_mb %.1f\n", peak_mb());
    return status;
  }
  const int status = run_orbit(file, width, height, frames, picks, &run, refreshes);
  if (status == 0) {
    std::printf("stage open %.6f\nstage first_frame %.6f\nstage orbit %.6f\ncount frames %d\n"
                "frames_per_second %.2f\n",
                run.open_s, run.first_frame_s, run.orbit_s, run.frames,
                run.orbit_s > 0 ? run.frames / run.orbit_s : 0.0);
    if (refreshes > 0) std::printf("stage refresh %.6f\ncount refreshes %d\n", run.refresh_s, refreshes);
    if (run.picks > 0)
      std::printf("stage pick %.6f\ncount picks %d\ncount picks_hit %d\nms_per_pick %.3f\n", run.pick_s,
                  run.picks, run.picks_hit, 1000.0 * run.pick_s / run.picks);
    std::printf("count model_triangles %" PRId64 "\n", run.model_triangles);
    std::printf("count surface_triangles %" PRId64 "\n", run.surface_triangles);
    if (textures)
      std::printf("count textured_objects %zu\ncount textured_buffers %zu\n", run.textured_objects,
                  run.textured_buffers);
  }
  std::printf("peak_mb %.1f\n", peak_mb());
  return status;
}
