#include "triangulate/patchmesh/patchmesh_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "triangulate/patchmesh/patchmesh_grid.h"
#include "triangulate/patchmesh/patchmesh_loops.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "util/utilmem.h"

namespace pmesh {

namespace {

thread_local TriangleCallback2 tls_callback = nullptr;
thread_local void* tls_callback_data = nullptr;

constexpr double kSwitchTol = 1e-5;

// The texts where this engine's table differs from the first engine's.
const char* own_error_text(int32_t code) {
  switch (code) {
    case 9: return "%1d, multiple or (self)intersecting trim curves.\n";
    case 13: return "%1d, too small trim curve.\n";
    case 14: return "%1d, erroneous trim curve.\n";
    case 15: return "%1d, self intersecting trim curve.\n";
    case 16: return "%1d, unknown error16.\n";
    case 17: return "%1d, unknown error17.\n";
    case 18: return "%1d, unknown error18.\n";
    case 19: return "%1d, unknown error19.\n";
    case 20: return "%1d, unknown error20.\n";
    default: return nullptr;
  }
}

void write_error_line(const PatchRun2& run, int32_t code) {
  char text[160];
  int used = std::snprintf(text, sizeof text, "Tarvolund: triangulation error #");
  std::snprintf(text + used, sizeof text - static_cast<size_t>(used), patch_error_text2(code), code);
  patch_log2(run, text);
}

}  // namespace

// ---- setup ---------------------------------------------------------------------------

int patch_run_setup2(PatchRun2& run, const double* grid, int32_t n, int32_t m, double chord_tol,
                     double edge_tol) {
  run.error = 0;
  run.memory_exhausted = false;
  run.pool.memory_exhausted = false;
  run.cells_cut_short = 0;
  run.polygon_stamp = 0;
  run.polygons.count = 0;
  run.loops.clear();
  run.boxes.clear();
  run.chord_tol = chord_tol;
  run.edge_tol = edge_tol;
  run.chord_on = chord_tol > kSwitchTol;
  run.edge_on = edge_tol > kSwitchTol;
  run.grid = nullptr;
  run.n = run.m = 0;
  if (!run.chord_on && !run.edge_on) {
    patch_log2(run, "ERROR :erraneous tolerances, give again");
    return 0;
  }
  if (!grid || n < 1 || m < 1) return 0;
  const size_t values = static_cast<size_t>(n) * static_cast<size_t>(m) * 16 * 3;
  for (size_t k = 0; k < values; ++k)
    if (!std::isfinite(grid[k])) return 0;
  run.grid = grid;
  run.n = n;
  run.m = m;
  return 1;
}

int patch_run_set_loops2(PatchRun2& run, const TrimLoopSet2* loops) {
  run.loops.clear();
  run.boxes.clear();
  if (!loops) return 1;
  run.loops.reserve(loops->loops.size());
  for (const auto& in : loops->loops) {
    Loop2 loop;
    loop.reserve(in.size());
    for (const auto& p : in) {
      if (!std::isfinite(p[0]) || !std::isfinite(p[1])) {
        run.error = kErrNonStandardTrims2;
        run.loops.clear();
        return 0;
      }
      loop.push_back(UV2{p[1], p[0]});
    }
    run.loops.push_back(std::move(loop));
  }
  if (!build_loop_boxes2(run, run.loops, run.boxes)) return 0;
  for (const LoopBox2& b : run.boxes) {
    if (b.umin < 0 || b.umin > run.n || b.vmin < 0 || b.vmin > run.m) {
      run.error = kErrNonStandardTrims2;
      return 0;
    }
  }
  return 1;
}

// ---- messages --------------------------------------------------------------------------

void patch_set_log2(PatchRun2& run, PatchLogFn2 fn, void* data) {
  run.log = fn;
  run.log_data = data;
  run.pool.log = fn;
  run.pool.log_data = data;
}

void patch_log2(const PatchRun2& run, const char* text) {
  if (run.log) {
    run.log(run.log_data, text);
  } else {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

void report_memory2(const PatchRun2& run) { patch_log2(run, "ERROR, memory exhausted\n"); }

bool run_memory_failed2(const PatchRun2& run) { return run.memory_exhausted || run.pool.memory_exhausted; }

const char* patch_error_text2(int32_t code) {
  if (code < 1 || code > kErrCodes2) return nullptr;
  const char* own = own_error_text(code);
  return own ? own : vdm::vdamesh_error_text(code);
}

void report_triangulation_error2(const PatchRun2& run) {
  int32_t code = run.error;
  if (run_memory_failed2(run)) {
    write_error_line(run, kErrMemory2);
    if (code == kErrMemory2) code = 0;
  }
  if (code != 0 && patch_error_text2(code)) write_error_line(run, code);
}

// ---- output allocator ------------------------------------------------------------------

namespace {
thread_local PatchReallocFn2 tls_grow = nullptr;
}  // namespace

ScopedOutputGrow2::ScopedOutputGrow2(PatchReallocFn2 fn) : saved_(tls_grow) { tls_grow = fn; }
ScopedOutputGrow2::~ScopedOutputGrow2() { tls_grow = saved_; }
PatchReallocFn2 current_output_grow2() { return tls_grow; }

// ---- callback --------------------------------------------------------------------------

ScopedTriangleCallback2::ScopedTriangleCallback2(TriangleCallback2 fn, void* data)
    : saved_fn_(tls_callback), saved_data_(tls_callback_data) {
  tls_callback = fn;
  tls_callback_data = data;
}

ScopedTriangleCallback2::~ScopedTriangleCallback2() {
  tls_callback = saved_fn_;
  tls_callback_data = saved_data_;
}

TriangleCallback2 current_triangle_callback2(void** data) {
  if (data) *data = tls_callback_data;
  return tls_callback;
}

namespace {
thread_local int tls_inside_callback = 0;
}  // namespace

bool inside_triangle_callback2() { return tls_inside_callback > 0; }

// Marks this thread as inside the triangle callback while it lives.
struct InsideCallback2 {
  InsideCallback2() { ++tls_inside_callback; }
  ~InsideCallback2() { --tls_inside_callback; }
};

void call_triangle_callback2(const PatchRun2& run, const double triangle[9], const double normals[9],
                             const double params[6]) {
  InsideCallback2 inside;
  run.callback(triangle, normals, params, run.callback_data);
}

// ---- run record --------------------------------------------------------------------------

PatchRun2::~PatchRun2() {
  while (SweepItem2* item = sweep_pool) {
    sweep_pool = item->next;
    mm_free(item);
  }
  pooled_sweep_items = 0;
}

}  // namespace pmesh
