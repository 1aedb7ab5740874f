// patchfit: fits one bicubic Bezier surface to the curves of a VDA-FS file.
//
//   patchfit -c CURVES.vda -o STEM [-tol T] [-rw R] [-sc S] [-du 1|3] [-dv 1|3]
//            [-s SMOOTH] [-out MARGIN] [-sd DENSITY]
//
// Writes STEM + "0.vda": the surface, then one 3D curve per input curve in
// input order whose x and y are the v and u parameters of its points on the
// surface (patch units). -du 1 -dv 1 gives the curves' principal plane; one
// degree 1 a surface ruled in that direction. -tol is the largest distance
// of a point from its image, -s the smoothing weight, -out the margin around
// the curves as a fraction of their extent. -rw, -sc and -sd are accepted
// and not used. Exit 0 when the file was written, 1 when the fit failed (no
// plane through the curves, or a closed curve folding over it), 2 for a
// wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/patchfit_io.h"
#include "tools/tool_main.h"

namespace {

int usage() {
  std::fputs("usage: patchfit -c CURVES.vda -o STEM [-tol T] [-rw R] [-sc S] [-du 1|3] [-dv 1|3] "
             "[-s SMOOTH] [-out MARGIN] [-sd DENSITY]\n",
             stderr);
  return 2;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  std::string curves_file, stem;
  PatchFitOptions o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    double x = 0;
    if (std::strcmp(a, "-c") == 0) {
      curves_file = value;
    } else if (std::strcmp(a, "-o") == 0) {
      stem = value;
    } else if (!patchfit_io::parse_real(value, &x)) {
      return usage();
    } else if (std::strcmp(a, "-tol") == 0) {
      o.tolerance = x;
    } else if (std::strcmp(a, "-s") == 0) {
      o.smoothing = x;
    } else if (std::strcmp(a, "-out") == 0) {
      o.margin = x;
    } else if (std::strcmp(a, "-du") == 0) {
      o.degree_u = static_cast<int>(x);
    } else if (std::strcmp(a, "-dv") == 0) {
      o.degree_v = static_cast<int>(x);
    } else if (std::strcmp(a, "-rw") != 0 && std::strcmp(a, "-sc") != 0 &&
               std::strcmp(a, "-sd") != 0) {
      return usage();
    }
  }
  if (curves_file.empty() || stem.empty()) return usage();

  std::vector<FitCurve> curves;
  std::vector<bool> closed;
  if (!patchfit_io::read_curves(curves_file, &curves, &closed) || curves.empty()) {
    std::fprintf(stderr, "patchfit: no curves read from %s\n", curves_file.c_str());
    return 1;
  }
  PatchFitResult r;
  if (!fit_patch_surface(curves, o, &r)) {
    std::fputs("patchfit: the curves give no surface (fewer than three points, or on one line)\n",
               stderr);
    return 1;
  }
  for (std::size_t i = 0; i < curves.size(); ++i)
    if (closed[i] && fit_loop_crosses_itself(r.params[i])) {
      std::fprintf(stderr, "patchfit: closed curve %zu folds over the curves' plane\n", i + 1);
      return 1;
    }
  if (!r.within_tolerance)
    std::fprintf(stderr, "patchfit: largest deviation %g above the tolerance %g\n",
                 r.max_deviation, o.tolerance);
  std::vector<std::vector<int32_t>> out{fit_surface_record(r)};
  for (std::size_t i = 0; i < curves.size(); ++i)
    out.push_back(fit_param_curve_record(r.params[i], closed[i]));
  return patchfit_io::write_records(out, stem + "0.vda") ? 0 : 1;
}

int main(int argc, char** argv) { return tool_main("patchfit", argc, argv, tool_body); }
