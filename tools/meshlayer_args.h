// Arguments of the slicer programs meshlayer and proplayer:
//
//   -Fb -f INPUT.stl -Oe -o OUTPUT.cli [-sz] -c THICKNESS [-t TOL] [-v TOL]
//
// -Fb: the input is binary STL (the only input read); -Oe: the output is a
// CLI file (the only output written); -sz: layers start at the model's lowest
// z, else at 0; -c: layer thickness; -t: thinning tolerance of the contours;
// -v: point tolerance (else one for the model's size). The model's height
// bounds the layers a thickness makes (mesh/slice/layer_slicer.h). A value follows its
// option as the next argument or glued to it. Numbers use the C locale.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "mesh/slice/layer_slicer.h"
#include "tools/tool_numbers.h"

struct LayerToolArgs {
  std::string input;
  std::string output;
  LayerSliceOptions slice;
  double point_tolerance = 0.0;
};

// Fills args; false with the reason in *error.
inline bool parse_layer_tool_args(int argc, char** argv, LayerToolArgs* args, std::string* error) {
  bool have_c = false;
  auto number = [&](std::string_view text, const char* opt, double* out) {
    if (parse_nonnegative(text, out)) return true;
    *error = std::string("bad value \"") + std::string(text) + "\" of " + opt;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-Fb" || a == "-Oe") continue;
    if (a == "-sz") {
      args->slice.from_lowest = true;
      continue;
    }
    if (a.size() >= 2 && a[0] == '-' && std::string_view("focvt").find(a[1]) != std::string_view::npos) {
      std::string_view value = a.substr(2);
      if (value.empty()) {
        if (i + 1 >= argc) {
          *error = std::string("no value after ") + std::string(a);
          return false;
        }
        value = argv[++i];
      }
      const std::string opt(a.substr(0, 2));
      switch (a[1]) {
        case 'f': args->input = value; break;
        case 'o': args->output = value; break;
        case 'c':
          if (!number(value, "-c", &args->slice.thickness)) return false;
          have_c = true;
          break;
        case 't':
          if (!number(value, "-t", &args->slice.thin_tolerance)) return false;
          break;
        case 'v':
          if (!number(value, "-v", &args->point_tolerance)) return false;
          if (args->point_tolerance > kToolFloatMax) {
            *error = out_of_bound_text("-v", args->point_tolerance, true, kToolFloatMax);
            return false;
          }
          break;
      }
      continue;
    }
    *error = std::string("unknown argument \"") + std::string(a) + "\"";
    return false;
  }
  if (args->input.empty()) *error = "no input file (-f) given";
  else if (args->output.empty()) *error = "no output file (-o) given";
  else if (!have_c || !(args->slice.thickness > 0.0)) *error = "no layer thickness above 0 (-c) given";
  else return true;
  return false;
}
