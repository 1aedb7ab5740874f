// texbench --apply FILE [--threads N] [--save OUT]: the texture application on a model,
// as the program's commands run it. FILE is opened as File > Open opens it;
// a red and green checker image is laid from +z over the upper half of the
// model's box (Straight projection, Part level), computed and accepted with
// the group repair. Prints the stages open, compute and accept (and the last
// group repair's parts accept_input, _topology, _check, _output, _finish), the counts
// textured_triangles, untextured_triangles and repairs, the values
// area_before and area_after (the model's triangle area before and after),
// and the peak memory. --save writes the accepted model to OUT in the native
// format, as File > Save As does (stage save); the modification stamps then
// come from a fixed clock, so that two runs' files compare byte for byte.
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_shell.h"
#include "bench/scratch_folder.h"
#include "bench/stage_clock.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_ops.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/io/input_merge.h"
#include "model/io/object_triangles.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/ops/repair_drivers.h"
#include "texture/image_files.h"
#include "texture/projection_areas.h"
#include "texture/texture_apply.h"
#include "texture/texture_cache.h"

namespace {

int quiet_box(const char* text) {
  std::fprintf(stderr, "texbench: %s\n", text);
  return 1;
}

std::vector<int32_t*> model_surfaces() {
  std::vector<int32_t*> out;
  TexturableSurfaceWalk w;
  for (int32_t* s = first_texturable_surface(model_buffer, &w); s; s = next_texturable_surface(&w))
    if (rec_subtype(s) == ICSURF) out.push_back(s);
  return out;
}

double triangle_area(const double corner[3][3]) {
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) a[k] = corner[1][k] - corner[0][k], b[k] = corner[2][k] - corner[0][k];
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// sum with the n areas area(i) added in order, each taken on all cores.
template <class Area>
double area_sum(double sum, std::size_t n, Area area) {
  std::vector<double> a(n);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) a[i] = area(i);
  });
  for (double x : a) sum += x;
  return sum;
}

// The model's triangle area, and its box (cached on each surface).
double model_area(float box[6]) {
  double area = 0;
  for (int k = 0; k < 3; ++k) box[k] = 1e30f, box[3 + k] = -1e30f;
  for (int32_t* s : model_surfaces()) {
    float b[6];
    if (!get_record_cached_bbox(s, b)) {
      if (!mesh_subobject_bounds(s, b, b + 3)) continue;
      set_record_cached_bbox(s, b);
    }
    for (int k = 0; k < 3; ++k) box[k] = std::min(box[k], b[k]), box[3 + k] = std::max(box[3 + k], b[3 + k]);
    ObjectTriangleRefs tris;
    object_triangle_refs(s, tris);
    area = area_sum(area, tris.size(), [&](std::size_t i) {
      ObjectTriangle t;
      object_triangle_fill(tris[i], t);
      return triangle_area(t.corner);
    });
  }
  return area;
}

int usage() {
  std::fprintf(stderr, "usage: texbench --apply FILE [--threads N] [--save OUT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  std::string file, save;
  int threads = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--apply" && i + 1 < argc)
      file = argv[++i];
    else if (a == "--threads" && i + 1 < argc)
      threads = std::atoi(argv[++i]);
    else if (a == "--save" && i + 1 < argc)
      save = argv[++i];
    else
      return usage();
  }
  if (file.empty()) return usage();
  std::unique_ptr<tbb::global_control> cap;
  if (threads > 0)
    cap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                static_cast<std::size_t>(threads));
  bench_shell_install(argv[0], quiet_box);
  model_init();
  if (!save.empty()) modification_stamps_reset([] { return 0x60000000u; });
  texture_cache_install();

  // The checker image, 64 by 64 pixels of 8-pixel red and green squares.
  ScratchFolder scratch("texbench");
  const std::filesystem::path image = std::filesystem::path(scratch.path()) / "checker.png";
  std::vector<uint8_t> px(64 * 64 * 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool red = ((x / 8) + (y / 8)) % 2 == 0;
      uint8_t* p = &px[static_cast<std::size_t>(3 * (64 * y + x))];
      p[0] = red ? 255 : 0, p[1] = red ? 0 : 255, p[2] = 0;
    }
  if (!write_png_file(px.data(), 64, 64, 3, image)) {
    std::fprintf(stderr, "texbench: cannot write the checker image\n");
    return 1;
  }

  auto t = Clock::now();
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (!processfile(file, &result, &short_name, &base_name, &records) ||
      !merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records)) {
    std::fprintf(stderr, "texbench: cannot open %s\n", file.c_str());
    return 1;
  }
  std::printf("stage open %.6f\n", seconds_since(t));

  float box[6];
  const double area_before = model_area(box);
  TextureApplyState& s = texture_apply_state();
  s.image_file = image.string();
  const float ymid = (box[1] + box[4]) / 2;
  const float f[4][3] = {{box[0], ymid, 0}, {box[0], box[4], 0}, {box[3], box[4], 0}, {box[3], ymid, 0}};
  std::copy(&f[0][0], &f[0][0] + 12, &s.frame[0][0]);
  s.projection_type = kProjectStraight;
  add_texture_pick(0, 0, kPickPart);
  s.pick_level = kPickPart;

  t = Clock::now();
  apply_texture_on_surfaces();
  std::printf("stage compute %.6f\n", seconds_since(t));
  int64_t textured = 0, untextured = 0;
  double area_after = 0;
  for (const TextureApplyResult& r : s.results) {
    textured += static_cast<int64_t>(r.textured.size() / 3);
    untextured += static_cast<int64_t>(r.untextured.size() / 3);
    for (const auto* v : {&r.textured, &r.untextured})
      area_after = area_sum(area_after, v->size() / 3, [&](std::size_t i) {
        double corner[3][3];
        for (std::size_t c = 0; c < 3; ++c)
          for (int k = 0; k < 3; ++k) corner[c][k] = (*v)[3 * i + c].position[k];
        return triangle_area(corner);
      });
  }

  t = Clock::now();
  const int accepted = accept_applied_texture();
  std::printf("stage accept %.6f\n", seconds_since(t));
  // The last group repair's parts (with one group, the accept's).
  const RepairRunTimes& rt = last_repair_run_times();
  std::printf("stage accept_input %.6f\nstage accept_topology %.6f\nstage accept_check %.6f\n"
              "stage accept_output %.6f\nstage accept_finish %.6f\n",
              rt.input, rt.topology, rt.check, rt.output, rt.finish);
  if (!save.empty()) {
    t = Clock::now();
    if (!accepted || !output_model_file(nullptr, save, OUT_NATIVE)) {
      std::fprintf(stderr, "texbench: cannot save %s\n", save.c_str());
      return 1;
    }
    std::printf("stage save %.6f\n", seconds_since(t));
  }
  // The meshes go with the model, as when it is closed.
  model_release_meshes();
  std::printf("stage total %.6f\n", seconds_since(start));
  std::printf("count textured_triangles %" PRId64 "\n", textured);
  std::printf("count untextured_triangles %" PRId64 "\n", untextured);
  std::printf("count repairs %d\n", s.repairs);
  std::printf("count accepted %d\n", accepted);
  std::printf("value area_before %.17g\n", area_before);
  std::printf("value area_after %.17g\n", area_after);
  std::printf("peak_mb %.1f\n", peak_mb());
  return accepted ? 0 : 1;
}
