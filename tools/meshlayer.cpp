// meshlayer: slices a closed binary STL model into a CLI file.
//
//   meshlayer -Fb -f INPUT.stl -Oe -o OUTPUT.cli [-sz] -c THICKNESS [-t TOL] [-v TOL]
//
// Outer contours run counter-clockwise (direction 1), holes clockwise
// (direction 0). Exit status 0 on success (with a warning line on stderr when
// the point tolerance for the model's size left layers without a section),
// else 1 with one line on stderr; a model of more layers than the bound, a
// slice file past its bound or one without a section is refused.
#include <cstdio>
#include <string>

#include "model/ops/model_init.h"
#include "tools/meshlayer_args.h"
#include "tools/tool_main.h"

static int tool_body(int argc, char** argv) {
  model_init();
  LayerToolArgs args;
  std::string error, warning;
  if (!parse_layer_tool_args(argc, argv, &args, &error) ||
      !slice_stl_to_cli(args.input, args.output, args.slice, args.point_tolerance, &error,
                        &warning)) {
    std::fprintf(stderr, "meshlayer: %s\n", error.c_str());
    return 1;
  }
  if (!warning.empty()) std::fprintf(stderr, "meshlayer: warning: %s\n", warning.c_str());
  return 0;
}

int main(int argc, char** argv) { return tool_main("meshlayer", argc, argv, tool_body); }
