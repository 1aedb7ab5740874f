// Surfaces and helpers shared by the trimming-kernel tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_input.h"

namespace trimk_test {

using namespace trimk;

// The plane z = 0 with x = u, y = v; counts its calls when data is an int.
inline int plane_eval(void* data, int32_t, int32_t, double u, double v, double out[3]) {
  if (data) ++*static_cast<int*>(data);
  out[0] = u;
  out[1] = v;
  out[2] = 0;
  return 1;
}

// A cylinder of radius 10 about z: u the angle, v the height.
inline int cylinder_eval(void*, int32_t, int32_t, double u, double v, double out[3]) {
  out[0] = 10 * std::cos(u);
  out[1] = 10 * std::sin(u);
  out[2] = v;
  return 1;
}

inline int failing_eval(void*, int32_t, int32_t, double, double, double*) { return 0; }

// A context evaluating through fn.
inline TrimContext* context_with(TrimEvaluateFn fn, void* data = nullptr) {
  TrimContext* c = trim_context_new();
  trim_set_option(c, 1, fn);
  trim_set_option(c, 4, data);
  return c;
}

// A closed unit square at (x, y) on the plane.
inline int32_t add_square(TrimContext* c, int32_t surface, double x = 0, double y = 0,
                          double side = 1) {
  const TrimUV p[5] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
  return trim_add_loop(c, nullptr, surface, 5, p, nullptr);
}

// Collects log lines.
inline void collect_log(void* data, const char* text) { *static_cast<std::string*>(data) += text; }

}  // namespace trimk_test
