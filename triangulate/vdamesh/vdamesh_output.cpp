#include "triangulate/vdamesh/vdamesh_output.h"

#include <cstdio>
#include <cstring>

#include "triangulate/vdamesh/grid_nodes.h"
#include "triangulate/vdamesh/vdamesh_sweep.h"
#include "util/breakpoints.h"
#include "util/patchstore.h"
#include "util/utilmem.h"

namespace vdm {

namespace {

constexpr size_t kFirstTriangles = 250;

const char* const kErrorTexts[kErrCodes] = {
    "%1d, memory end.\n",
    "%1d, CFL open.\n",
    "%1d, CFL close.\n",
    "%1d, surface patch conversion.\n",
    "%1d, surface subdivision.\n",
    "%1d, polygon triangulation.\n",
    "%1d, grid node copying.\n",
    "%1d, segment split.\n",
    "%1d, multiple or intersecting trimm curves.\n",
    "%1d, grid corner node not found.\n",
    "%1d, polygon gathering.\n",
    "%1d, non standard trimm curves.\n",
    "%1d, too small trimm curve.\n",
    "%1d, erraneous trimm curve.\n",
    "%1d, self intersecting trimm curve.\n",
    "%1d, unknown error0.\n",
    "%1d, unknown error1.\n",
    "%1d, unknown error2.\n",
    "%1d, unknown error3.\n",
    "%1d, unknown error4.\n",
};

void print_code(const VdameshRun& run, int32_t code) {
  vdamesh_log(run, "vdamesh: triangulation error #");
  char line[96];
  std::snprintf(line, sizeof line, vdamesh_error_text(code), code);
  vdamesh_log(run, line);
}

// Resizes an array of triangles from `from` to `to` records; false (the
// array as it was) when memory is short.
bool resize_triangles(TriangleArray& a, size_t to) {
  void* block = mm_realloc(a.items, a.capacity * sizeof(OutputTriangle), to * sizeof(OutputTriangle));
  if (!block) return false;
  a.items = static_cast<OutputTriangle*>(block);
  a.capacity = to;
  return true;
}

size_t grown(size_t capacity) {
  return capacity < kFirstTriangles ? kFirstTriangles : capacity + capacity / 2;
}

}  // namespace

// ---- run ---------------------------------------------------------------------

namespace {

VdameshRun* current_run = nullptr;

}  // namespace

VdameshRun& vdamesh_current_run() {
  static VdameshRun idle;
  return current_run ? *current_run : idle;
}

int vdamesh_run_begin(VdameshRun& run) {
  if (run.active || (current_run && current_run->active)) return 0;
  current_run = &run;
  run.active = true;
  run.memory_exhausted = false;
  run.walk_stamp = 0;
  run.inserted_points = 0;
  run.collapsed_done = false;
  return 1;
}

void vdamesh_run_end(VdameshRun& run) {
  if (current_run == &run) {
    drain_node_pool();
    drain_list_pool();
  }
  mm_free(run.patch_words);
  run.patch_words = nullptr;
  run.patch_word_count = 0;
  run.polygons = {};
  sweep_pool_free(run);
  mm_free(run.points);
  run.points = nullptr;
  run.point_capacity = 0;
  mm_free(run.loop_boxes);
  run.loop_boxes = nullptr;
  run.loops = nullptr;
  run.triangles = nullptr;
  run.second = nullptr;
  run.active = false;
  if (current_run == &run) current_run = nullptr;
}

int vdamesh_alloc_buffers(VdameshRun& run, size_t patches, size_t points) {
  if (!run.patch_words || run.patch_word_count < patches) {
    mm_free(run.patch_words);
    run.patch_word_count = 0;
    run.patch_words = static_cast<int32_t*>(mm_malloc((patches ? patches : 1) * sizeof(int32_t)));
    if (!run.patch_words) {
      run.memory_exhausted = true;
      return 0;
    }
    run.patch_word_count = patches;
  }
  return vdamesh_reserve_points(run, points);
}

int vdamesh_reserve_points(VdameshRun& run, size_t n) {
  if (run.points && run.point_capacity >= n) return 1;
  void* block = mm_realloc(run.points, run.point_capacity * sizeof(trimk::TrimVec),
                           (n ? n : 1) * sizeof(trimk::TrimVec));
  if (!block) {
    run.memory_exhausted = true;
    return 0;
  }
  run.points = static_cast<trimk::TrimVec*>(block);
  run.point_capacity = n;
  return 1;
}

// ---- messages ------------------------------------------------------------------

void vdamesh_set_log(VdameshRun& run, VdameshLogFn fn, void* data) {
  run.log = fn;
  run.log_data = data;
}

void vdamesh_log(const VdameshRun& run, const char* text) {
  if (run.log)
    run.log(run.log_data, text);
  else
    std::fputs(text, stderr);
}

void vdamesh_report_memory(VdameshRun& run) {
  vdamesh_log(run, "ERROR, memory exhausted\n");
  run.memory_exhausted = true;
}

const char* vdamesh_error_text(int32_t code) {
  if (code < 1 || code > kErrCodes) return nullptr;
  return kErrorTexts[code - 1];
}

void vdamesh_print_error(VdameshRun& run) {
  if (run.memory_exhausted) {
    print_code(run, kErrMemory);
    if (run.error == kErrMemory) {
      run.error = 0;
      return;
    }
  }
  if (vdamesh_error_text(run.error)) print_code(run, run.error);
}

// ---- triangles -------------------------------------------------------------------

int evaluate_patch_point(UtilHandle* definition, double u, double v, double out[3]) {
  ParameterValue at[2] = {};
  at[0].form = PARAMETER_GLOBAL;
  at[0].value = v;
  at[1].form = PARAMETER_GLOBAL;
  at[1].value = u;
  EvaluationRecord result{MASK_X | MASK_Y | MASK_Z, VALUES_DOUBLE, out};
  return evaluate_surface_point(definition, at, &result) == 0 ? 1 : 0;
}

int emit_uv_triangle(VdameshRun& run, UtilHandle* definition, const trimk::TrimUV& a,
                     const trimk::TrimUV& b, const trimk::TrimUV& c, TriangleArray& out,
                     TriangleArray* second) {
  OutputTriangle t;
  const trimk::TrimUV* corners[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    if (!evaluate_patch_point(definition, corners[k]->u, corners[k]->v, t.p + 3 * k)) {
      run.error = kErrPatchConversion;
      return 0;
    }
  }
  return append_output_triangle(run, out, second, t, nullptr);
}

int corners_distinct(const double* a, const double* b, const double* c) {
  const auto same = [](const double* p, const double* q) {
    return static_cast<float>(p[0]) == static_cast<float>(q[0]) && static_cast<float>(p[1]) == static_cast<float>(q[1]) &&
           static_cast<float>(p[2]) == static_cast<float>(q[2]);
  };
  return same(a, b) || same(b, c) || same(c, a) ? 0 : 1;
}

int append_output_triangle(VdameshRun& run, TriangleArray& out, TriangleArray* second,
                           const OutputTriangle& triangle, const OutputTriangle* second_record) {
  // Two corners at one place (such as a corner and its extremum companion)
  // would leave an edge used three times.
  if (!corners_distinct(triangle.p, triangle.p + 3, triangle.p + 6)) return 1;
  if (out.count == out.capacity && !resize_triangles(out, grown(out.capacity))) {
    run.memory_exhausted = true;
    return 0;
  }
  if (second && second->count == second->capacity &&
      !resize_triangles(*second, grown(second->capacity))) {
    run.memory_exhausted = true;
    return 0;
  }
  out.items[out.count++] = triangle;
  if (second) second->items[second->count++] = second_record ? *second_record : triangle;
  return 1;
}

int kernel_evaluator(void* engine, int32_t surface, int32_t /*kind*/, double a, double b,
                     double out[3]) {
  auto* e = static_cast<VdameshEngine*>(engine);
  if (!e || surface < 1 || static_cast<size_t>(surface) > e->surface_count) return 0;
  const VdameshSurface& s = e->surfaces[surface - 1];
  if (s.kind == kSurfaceReleased || !s.definition) return 0;
  double p[3];
  if (!evaluate_patch_point(s.definition, b, a, p)) return 0;
  std::memcpy(out, p, sizeof p);
  return 1;
}

}  // namespace vdm
