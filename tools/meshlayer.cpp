// meshlayer: slices a closed binary STL model into a CLI file.
//
//   meshlayer -Fb -f INPUT.stl -Oe -o OUTPUT.cli [-sz] -c THICKNESS [-t TOL] [-v TOL]
//
// Outer contours run counter-clockwise (direction 1), holes clockwise
// (direction 0). Exit status 0 on success, else 1 with one line on stderr.
#include <cstdio>
#include <string>

#include "model/model_init.h"
#include "tools/meshlayer_args.h"

int main(int argc, char** argv) {
  model_init();
  LayerToolArgs args;
  std::string error;
  if (!parse_layer_tool_args(argc, argv, &args, &error) ||
      !slice_stl_to_cli(args.input, args.output, args.slice, args.point_tolerance, &error)) {
    std::fprintf(stderr, "meshlayer: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
