// libFuzzer target: arbitrary bytes as a VDA-FS file.
//
// Each input is parsed by the reading library in both error modes, every kept
// element entered into a name table and converted, and then read into a fresh
// model by the import, with and without set groups, in millimetres and inches.
#include <cstddef>
#include <cstdint>
#include <string>

#include "VDA/convert.h"
#include "VDA/ktxt.h"
#include "formats/vdafs_import.h"
#include "fuzz/fuzz_util.h"

namespace {

void library_pass(const uint8_t* data, size_t size, int error_mode) {
  VdaContext c;
  c.input.assign(reinterpret_cast<const char*>(data), size);
  c.error_mode = error_mode;
  c.callbacks.push_back([](VdaElement&, int, VdaContext&) { return VDA_KEEP; });
  VdaElementList elements = vda_parse(c);
  VdaNameTable names(7);
  for (auto& e : elements) names.insert(e.get());
  VdaCurveConverter cv;
  cv.mode = error_mode;  // uniform and adaptive sampling
  cv.point = [](double, double, double, double) { return 1; };
  cv.bezier = [](const double*, const double*, const double*) { return 1; };
  VdaTrimConverter tv;
  tv.add_points = [](int, const double*) { return 1; };
  for (auto& e : elements) {
    if (e->keyword == VDA_CURVE) vda_convert_curve(*e, cv, &c);
    if (e->keyword == VDA_FACE) vda_convert_face(*e, names, tv, &c);
  }
  for (auto& e : elements) {
    VdaSurfaceData d;
    if (e->keyword == VDA_SURF) vda_surf_data(*e, &d);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  static fuzz::MemoryFile file;
  if (!started) {
    fuzz::start_file_target();
    if (!file.create("vdafs")) return 0;
    started = true;
  }
  library_pass(data, size, 1);
  library_pass(data, size, 2);
  if (!file.fill(data, size)) return 0;
  for (int flags = 0; flags < 2; ++flags) {
    model_block_init();
    read_vdafs_file(file.path(), flags, flags);
  }
  return 0;
}
