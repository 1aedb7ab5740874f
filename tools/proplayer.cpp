// proplayer: slices generated supports (walls without an inside) into a CLI
// file; every section is written as an open polyline.
//
//   proplayer -Fb -f INPUT.stl -Oe -o OUTPUT.cli [-sz] -c THICKNESS [-t TOL] [-v TOL]
//
// Exit status 0 on success, else 1 with one line on stderr.
#include <cstdio>
#include <string>

#include "model/model_init.h"
#include "tools/meshlayer_args.h"

int main(int argc, char** argv) {
  model_init();
  LayerToolArgs args;
  args.slice.walls = true;
  std::string error;
  if (!parse_layer_tool_args(argc, argv, &args, &error) ||
      !slice_stl_to_cli(args.input, args.output, args.slice, args.point_tolerance, &error)) {
    std::fprintf(stderr, "proplayer: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
