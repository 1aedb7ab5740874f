// paramline: the candidate rulings of a ruled surface through the curves of
// a VDA-FS file.
//
//   paramline -c CURVES.vda -o DIRECTIONS.vda [-sd DENSITY]
//
// Writes two 3D lines across the curves through their centre: first the one
// along which a surface of degree 1 in v (patchfit -dv 1) is straight, last
// the one for degree 1 in u (-du 1). Exit 0 when written, 1 when the curves
// give no plane, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "surfaces/trim_domain_clip.h"
#include "tools/patchfit_io.h"
#include "tools/tool_main.h"

static int tool_body(int argc, char** argv) {
  std::string curves_file, out_file;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "-c") == 0) {
      curves_file = argv[i + 1];
    } else if (std::strcmp(argv[i], "-o") == 0) {
      out_file = argv[i + 1];
    } else if (std::strcmp(argv[i], "-sd") != 0) {
      out_file.clear();
      break;
    }
  }
  if (curves_file.empty() || out_file.empty() || argc % 2 == 0) {
    std::fputs("usage: paramline -c CURVES.vda -o DIRECTIONS.vda [-sd DENSITY]\n", stderr);
    return 2;
  }
  std::vector<FitCurve> curves;
  std::vector<bool> closed;
  FitFrame frame;
  if (!patchfit_io::read_curves(curves_file, &curves, &closed) ||
      !fit_frame(curves, PatchFitOptions{}.margin, &frame)) {
    std::fprintf(stderr, "paramline: no plane through the curves of %s\n", curves_file.c_str());
    return 1;
  }
  FitCurve along_v, along_u;
  fit_rulings(frame, &along_v, &along_u);
  auto line = [](const FitCurve& c) {
    std::vector<float> xs;
    for (const FitPoint& p : c)
      for (double x : p) xs.push_back(static_cast<float>(x));
    return point_list_record(POLYL3, PDATA, xs);
  };
  return patchfit_io::write_records({line(along_v), line(along_u)}, out_file) ? 0 : 1;
}

int main(int argc, char** argv) { return tool_main("paramline", argc, argv, tool_body); }
