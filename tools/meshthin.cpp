// meshthin: the reducer as a program.
//
//   meshthin -Fm|-Fb -f INPUT -Om|-Ob -o OUTPUT [-P] [-p F] [-r D] [-a A]
//            [-c C] [-q 1|4] [-m T]
//
// Reads INPUT (-Fm an exchange file, -Fb STL, text or binary), links its
// triangles at shared corners and edges, collapses edges from the shortest
// up while every triangle around stays within D of where its plane was, and
// writes what is left to OUTPUT in the same kind of file (binary STL for -Ob)
// through a new file renamed over it once complete.
//   -r D  how far a collapse may move a corner off a triangle's plane (1.0)
//   -q 4  collapses also may not turn a triangle by more than A degrees
//         (-a, 10); -q 1 leaves that check out
//   -c C  cosine of the sharp-corner angle: an open border that turns by
//         more than that keeps its corner (0.819152, 35 degrees)
//   -P    open borders stay exactly as they are (pieces cut from one model
//         meet again after each was reduced)
//   -p F  growth factor of edge-length runs; read, not used by this method
//   -m T  point tolerance (default from the model's size)
// Exit status 0 once the output is complete, 1 on any failure (the reason
// on the error stream).
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <string_view>

#include "mesh/reduce/reduce_file.h"
#include "model/ops/model_init.h"
#include "tools/tool_main.h"
#include "tools/tool_numbers.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr, "meshthin: %s\n", why);
  std::fprintf(stderr,
               "usage: meshthin -Fm|-Fb -f INPUT -Om|-Ob -o OUTPUT [-P] [-p F] [-r D] [-a A] "
               "[-c C] [-q 1|4] [-m T]\n");
  return 1;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  model_init();
  ReduceFileRun run;
  ReduceParams& p = run.params;
  p.method = REDUCE_MAX_DEVIATION;
  p.max_deviation = 1.0f;
  p.max_change_angle = 10.0f;
  p.normal_change_check = 1;
  p.keep_surface_edges = 1;
  double cos_sharp = std::cos(35.0 * std::numbers::pi / 180.0);
  int in_format = -1, out_format = -1;
  bool have_in = false, have_out = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](double* out, bool signed_ok = false) {
      if (i + 1 >= argc) return false;
      const std::string_view t = argv[++i];
      if (signed_ok && !t.empty() && t[0] == '-') {
        double v = 0;
        if (!parse_nonnegative(t.substr(1), &v)) return false;
        *out = -v;
        return true;
      }
      return parse_nonnegative(t, out);
    };
    // Refuses a value above hi (a float parameter's largest, an angle's 180).
    auto above = [&](double x, double hi) {
      return x > hi ? usage(out_of_bound_text(a, x, true, hi).c_str()) : 0;
    };
    double v = 0;
    if (a == "-Fm" || a == "-Fb") {
      in_format = a == "-Fm" ? REDUCE_FILE_EXCHANGE : REDUCE_FILE_STL;
    } else if (a == "-Om" || a == "-Ob") {
      out_format = a == "-Om" ? REDUCE_FILE_EXCHANGE : REDUCE_FILE_STL;
    } else if (a == "-f" && i + 1 < argc) {
      run.input = argv[++i];
      have_in = true;
    } else if (a == "-o" && i + 1 < argc) {
      run.output = argv[++i];
      have_out = true;
    } else if (a == "-P") {
      p.keep_open_borders = 1;
    } else if (a == "-p") {
      if (!value(&v)) return usage("-p needs a number");
      if (above(v, kToolFloatMax)) return 1;
      p.max_length_multiplier = static_cast<float>(v);
    } else if (a == "-r") {
      if (!value(&v)) return usage("-r needs a number");
      if (above(v, kToolFloatMax)) return 1;
      p.max_deviation = static_cast<float>(v);
    } else if (a == "-a") {
      if (!value(&v)) return usage("-a needs a number");
      if (above(v, 180.0)) return 1;
      p.max_change_angle = static_cast<float>(v);
    } else if (a == "-c") {
      if (!value(&cos_sharp, true) || cos_sharp > 1.0 || cos_sharp < -1.0)
        return usage("-c needs a cosine");
    } else if (a == "-q") {
      if (!value(&v) || (v != 1.0 && v != 4.0)) return usage("-q takes 1 or 4");
      p.normal_change_check = v == 4.0 ? 1 : 0;
    } else if (a == "-m") {
      if (!value(&v)) return usage("-m needs a number");
      if (above(v, kToolFloatMax)) return 1;
      run.point_tolerance = static_cast<float>(v);
    } else {
      return usage(("unknown option " + std::string(a)).c_str());
    }
  }
  if (!have_in || !have_out) return usage("no input (-f) or output (-o) file given");
  if (in_format < 0) in_format = REDUCE_FILE_STL;
  if (out_format < 0) out_format = in_format;
  if (in_format != out_format) return usage("input and output must be of one kind");
  run.format = in_format;
  p.sharp_open_edge_angle =
      static_cast<float>(180.0 - std::acos(cos_sharp) * 180.0 / std::numbers::pi);
  ReduceFileStats stats;
  std::string why;
  if (!reduce_file(run, &stats, &why)) {
    std::fprintf(stderr, "meshthin: %s\n", why.c_str());
    return 1;
  }
  std::fprintf(stderr, "meshthin: %lld triangles of %lld kept\n",
               static_cast<long long>(stats.triangles_out), static_cast<long long>(stats.triangles_in));
  return 0;
}

int main(int argc, char** argv) { return tool_main("meshthin", argc, argv, tool_body); }
