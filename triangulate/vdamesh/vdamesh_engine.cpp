#include "triangulate/vdamesh/vdamesh_engine.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "triangulate/trimkernel/surface_order.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/vdamesh/vdamesh_group.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_seam.h"
#include "util/bezier.h"
#include "util/breakpoints.h"
#include "util/bspl.h"
#include "util/patchstore.h"
#include "util/surfdomain.h"
#include "util/utilmem.h"

namespace vdm {

namespace {

using trimk::TrimLoop;
using trimk::TrimOptionValue;
using trimk::TrimUV;

constexpr size_t kKeyGrowth = 10;

VdameshSurface* surface_of(VdameshEngine* engine, int32_t id) {
  if (!engine || id < 1 || static_cast<size_t>(id) > engine->surface_count) return nullptr;
  return &engine->surfaces[id - 1];
}

bool live(const VdameshSurface* s) { return s && s->kind != kSurfaceReleased; }

// Room for one more surface record: the array grows by a fifth (at least 5).
bool reserve_surface(VdameshEngine* e) {
  if (e->surface_count < e->surface_capacity) return true;
  const size_t grow = std::max<size_t>(e->surface_capacity / 5, 5);
  void* block = mm_realloc(e->surfaces, e->surface_capacity * sizeof(VdameshSurface),
                           (e->surface_capacity + grow) * sizeof(VdameshSurface));
  if (!block) return false;
  e->surfaces = static_cast<VdameshSurface*>(block);
  e->surface_capacity += grow;
  return true;
}

// The definition's distinct breakpoints of one direction inside its
// parameter window, 1-based, ended by the high sentinel; null on failure.
BreakpointVector* direction_breakpoints(UtilHandle* definition, int direction) {
  if (set_spline_property(definition, SPLINE_DIRECTION, &direction) != UTIL_OK) return nullptr;
  SplinePropertyValue value{};
  if (get_spline_property(definition, SPLINE_BREAKPOINTS, &value) != UTIL_OK || !value.breakpoints) return nullptr;
  BreakpointVector* copy = trim_breakpoint_copy(value.breakpoints);
  if (!copy) return nullptr;
  if (!copy->values || copy->count < 2) {
    free_breakpoint_vector(copy);
    return nullptr;
  }
  copy->values[copy->count + 1] = kBreakpointHighSentinel;
  return copy;
}

void release_breakpoints(VdameshSurface& s) {
  free_breakpoint_vector(s.u_breaks);
  free_breakpoint_vector(s.v_breaks);
  s.u_breaks = s.v_breaks = nullptr;
}

int set_int_flag(uint8_t* flags, uint8_t bit, const void* value) {
  if (*static_cast<const int*>(value))
    *flags |= bit;
  else
    *flags &= static_cast<uint8_t>(~bit);
  return 1;
}

// Codes 2, 3, 5 and 10 into an option block.
int set_block_option(VdameshOptions& o, int code, const void* value) {
  switch (code) {
    case kOptChordTol:
      o.chord_tol = *static_cast<const double*>(value);
      return 1;
    case kOptEdgeLengthTol:
      o.edge_length_tol = *static_cast<const double*>(value);
      return 1;
    case kOptRefineTol:
      o.refine_tol = *static_cast<const double*>(value);
      return 1;
    case kOptSubdivisionLimit:
      o.subdivision_limit = *static_cast<const int*>(value);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

VdameshEngine* vdamesh_new() {
  trimk::trim_defaults_init();
  bezier_basis_init();
  power_basis_init();
  void* block = mm_malloc(sizeof(VdameshEngine));
  if (!block) return nullptr;
  auto* e = new (block) VdameshEngine();
  e->kernel = trimk::trim_context_new();
  if (!e->kernel) {
    e->~VdameshEngine();
    mm_free(e);
    return nullptr;
  }
  trimk::TrimContext* k = e->kernel;
  trimk::trim_set_option(k, 1, TrimOptionValue(trimk::TrimEvaluateFn(&kernel_evaluator)));
  trimk::trim_set_option(k, 4, TrimOptionValue(static_cast<void*>(e)));
  trimk::trim_set_option(k, 2, TrimOptionValue(trimk::TrimInsertedFn(&vdamesh_on_vertex_inserted)));
  trimk::trim_set_option(k, 5, TrimOptionValue(static_cast<void*>(e)));
  trimk::trim_set_option(k, 3, TrimOptionValue(trimk::TrimReleaseFn(&vdamesh_on_vertex_freed)));
  trimk::trim_set_option(k, 6, TrimOptionValue(static_cast<void*>(e)));
  trimk::trim_set_option(k, 13, TrimOptionValue(trimk::TrimDomainFn(&vdamesh_surface_domain)));
  trimk::trim_set_option(k, 14, TrimOptionValue(static_cast<void*>(e)));
  return e;
}

void vdamesh_free(VdameshEngine* engine) {
  if (!engine) return;
  for (size_t id = 1; id <= engine->surface_count; ++id) {
    vdamesh_release_surface(engine, static_cast<int32_t>(id));
    mm_free(engine->surfaces[id - 1].triangles.items);
    mm_free(engine->surfaces[id - 1].second.items);
  }
  mm_free(engine->surfaces);
  engine->surfaces = nullptr;
  engine->surface_count = engine->surface_capacity = 0;
  for (VdameshKeyBucket& b : engine->buckets) {
    mm_free(b.pairs);
    b = VdameshKeyBucket{};
  }
  trimk::trim_context_free(engine->kernel);
  engine->kernel = nullptr;
  if (engine->run.active) vdamesh_run_end(engine->run);
  engine->~VdameshEngine();
  mm_free(engine);
}

int vdamesh_set_option(VdameshEngine* engine, int code, void* value) {
  if (!engine) return 0;
  if (code == kOptOutputData) {
    engine->output_data = value;
    return 1;
  }
  if (!value) return 0;
  switch (code) {
    case kOptSecondOutput:
      return set_int_flag(&engine->flags, kEngineSecondOutput, value);
    case kOptStreaming:
      return set_int_flag(&engine->flags, kEngineStreaming, value);
    case kOptStreamVariant:
      return set_int_flag(&engine->flags, kEngineStreamVariant, value);
    case kOptRefinePass:
      return set_int_flag(&engine->flags, kEngineRefine, value);
    default:
      return set_block_option(engine->options, code, value);
  }
}

int vdamesh_set_surface_option(VdameshEngine* engine, int32_t surface, int code, const void* value) {
  VdameshSurface* s = surface_of(engine, surface);
  if (!s || !value) return 0;
  return set_block_option(s->options, code, value);
}

int vdamesh_set_output_callback(VdameshEngine* engine, int code, VdameshOutputFn fn) {
  if (!engine || code != kOptOutputCallback) return 0;
  engine->output = fn;
  return 1;
}

trimk::TrimContext* vdamesh_kernel(VdameshEngine* engine) { return engine ? engine->kernel : nullptr; }

int32_t vdamesh_add_surface(VdameshEngine* engine, int kind, int degree_u, int degree_v, int patches_u,
                            int patches_v, UtilHandle* definition, int32_t* twin) {
  if (twin) *twin = 0;
  if (!engine || !definition || (kind != kAddDefinitionOnly && kind != kAddSpline)) return 0;
  // The kernel's counter and the table stay in step: the id taken is the
  // next record.
  if (engine->kernel->surface_counter != static_cast<int32_t>(engine->surface_count)) return 0;
  if (!reserve_surface(engine)) return 0;
  const auto id = static_cast<int32_t>(engine->surface_count + 1);
  VdameshSurface s;
  s.domain.degree_u = degree_u;
  s.domain.degree_v = degree_v;
  s.domain.spans_u = patches_u;
  s.domain.spans_v = patches_v;
  s.kind = static_cast<uint8_t>(kind);
  s.definition = definition;
  s.domain.surface = definition;
  int32_t found = 0;
  if (kind == kAddSpline) {
    s.u_breaks = direction_breakpoints(definition, 0);
    s.v_breaks = s.u_breaks ? direction_breakpoints(definition, 1) : nullptr;
    SplinePropertyValue key{};
    if (!s.v_breaks || s.u_breaks->count - 1 != patches_u || s.v_breaks->count - 1 != patches_v ||
        get_spline_property(definition, SPLINE_STORE_FINGERPRINT, &key) != UTIL_OK) {
      release_breakpoints(s);
      return 0;
    }
    const BreakpointVector* bv[2] = {s.u_breaks, s.v_breaks};
    for (int d = 0; d < 2; ++d) {
      s.domain.bounds[d][0] = bv[d]->values[1];
      s.domain.bounds[d][1] = bv[d]->values[bv[d]->count];
    }
    analyse_surface_domain(&s.domain);
    s.key = key.fingerprint;
  }
  s.options = engine->options;
  engine->surfaces[id - 1] = s;
  ++engine->surface_count;
  if (kind == kAddSpline && twin) {
    found = vdamesh_find_twin(engine, s.key, id);
    if (found < 0) {
      --engine->surface_count;
      release_breakpoints(engine->surfaces[id - 1]);
      engine->surfaces[id - 1] = VdameshSurface{};
      return 0;
    }
    *twin = found;
  }
  trimk::trim_new_surface_id(engine->kernel);
  return id;
}

int32_t vdamesh_find_twin(VdameshEngine* engine, uint32_t key, int32_t surface) {
  VdameshKeyBucket& b = engine->buckets[key % kKeyBuckets];
  if (b.count == b.capacity) {
    void* block = mm_realloc(b.pairs, b.capacity * sizeof(VdameshKeyPair),
                             (b.capacity + kKeyGrowth) * sizeof(VdameshKeyPair));
    if (!block) return -1;
    b.pairs = static_cast<VdameshKeyPair*>(block);
    b.capacity += kKeyGrowth;
  }
  b.pairs[b.count++] = {key, surface};
  VdameshSurface* mine = surface_of(engine, surface);
  for (size_t k = 0; k + 1 < b.count; ++k) {
    if (b.pairs[k].key != key) continue;
    VdameshSurface* other = surface_of(engine, b.pairs[k].surface);
    if (!live(other) || !live(mine)) continue;
    int same = 0;
    if (same_patch_values(other->definition, mine->definition, &same) == UTIL_OK && same) return b.pairs[k].surface;
  }
  return 0;
}

int32_t vdamesh_add_loop(VdameshEngine* engine, int32_t surface, int mode, int32_t count, const TrimUV* points) {
  VdameshSurface* s = surface_of(engine, surface);
  if (!live(s)) return 0;
  const double umin = s->domain.bounds[0][0], umax = s->domain.bounds[0][1];
  const double vmin = s->domain.bounds[1][0], vmax = s->domain.bounds[1][1];
  if (mode == kLoopCountOnly) return trimk::trim_add_loop(engine->kernel, &s->domain, surface, count, nullptr, nullptr);
  std::vector<TrimUV> pts;
  if (mode == kLoopPoints) {
    if (!points || count < 2) return 0;
    pts.assign(points, points + count);
    for (TrimUV& p : pts) {
      p.u = std::clamp(p.u, umin, umax);
      p.v = std::clamp(p.v, vmin, vmax);
    }
  } else if (mode == kLoopRectangle) {
    pts = {{umin, vmin}, {umin, vmax}, {umax, vmax}, {umax, vmin}, {umin, vmin}};
  } else {
    return 0;
  }
  const int32_t id = trimk::trim_add_loop(engine->kernel, &s->domain, surface, static_cast<int32_t>(pts.size()),
                                          pts.data(), nullptr);
  if (id && mode == kLoopRectangle) trimk::trim_loop(engine->kernel, id)->flags |= trimk::kLoopSimplified;
  return id;
}

void* vdamesh_surface_data(VdameshEngine* engine, int32_t surface, int code) {
  VdameshSurface* s = surface_of(engine, surface);
  if (!s) return nullptr;
  switch (code) {
    case kDataTriangleCount:
      return &s->triangles.count;
    case kDataTriangles:
      return s->triangles.items;
    case kDataSecond:
      return s->second.items;
    case kDataDefinition:
      return s->definition;
    case kDataReleased:
      return s->kind == kSurfaceReleased ? s : nullptr;
    default:
      return nullptr;
  }
}

int vdamesh_has_surfaces(const VdameshEngine* engine) { return engine && engine->surface_count > 0 ? 1 : 0; }

int32_t vdamesh_next_surface(const VdameshEngine* engine, int32_t surface) {
  if (!engine || surface < 0 || static_cast<size_t>(surface) >= engine->surface_count) return 0;
  return surface + 1;
}

void vdamesh_release_surface(VdameshEngine* engine, int32_t surface) {
  VdameshSurface* s = surface_of(engine, surface);
  if (!live(s)) return;
  if (s->kind == kSurfaceSpline && s->definition) free_util_handle(s->definition);
  s->definition = nullptr;
  s->domain.surface = nullptr;
  release_breakpoints(*s);
  s->kind = kSurfaceReleased;
}

int vdamesh_same_surface(VdameshEngine* engine, int32_t a, int32_t b, double tolerance) {
  VdameshSurface* sa = surface_of(engine, a);
  VdameshSurface* sb = surface_of(engine, b);
  if (!live(sa) || !live(sb)) return 0;
  int same = 0;
  return similar_patch_values(sa->definition, sb->definition, tolerance, &same) == UTIL_OK && same ? 1 : 0;
}

int vdamesh_triangulate_surface(VdameshEngine* engine, int32_t surface, int /*keep*/) {
  VdameshSurface* s = surface_of(engine, surface);
  if (!live(s) || !s->u_breaks || !s->v_breaks) return 0;
  VdameshRun& run = engine->run;
  // The output mode of this run only.
  run.output_mode = 0;
  if (engine->flags & kEngineStreaming) {
    run.output_mode |= kEngineStreaming;
    if (!(engine->flags & kEngineStreamVariant)) run.output_mode |= kEngineStreamVariant;
  }
  trimk::TrimContext* k = engine->kernel;
  std::vector<TrimLoop*> loops;
  loops.reserve(static_cast<size_t>(trimk::trim_count_surface_loops(k, surface)));
  for (TrimLoop* l = trimk::trim_first_loop(k); l; l = trimk::trim_next_loop(k, l))
    if (l->surface == surface) loops.push_back(l);
  run.engine = engine;
  run.kernel = k;
  run.v_breaks = s->v_breaks->values;
  run.u_breaks = s->u_breaks->values;
  run.definition = s->definition;
  if (loops.empty()) return 1;

  // Group by group, each the loops of the first loop's key not yet taken.
  int result = 1;
  std::vector<TrimLoop*> group;
  for (size_t first = 0; first < loops.size(); ++first) {
    if (!loops[first]) continue;
    const int32_t key = loops[first]->group;
    group.clear();
    for (size_t k2 = first; k2 < loops.size(); ++k2)
      if (loops[k2] && loops[k2]->group == key) {
        group.push_back(loops[k2]);
        loops[k2] = nullptr;
      }
    group.push_back(nullptr);
    UtilHandle* basis = create_basis_object(s->definition, BASIS_BEZIER);
    if (!basis) {
      run.memory_exhausted = true;
      vdamesh_print_error(run);
      result = 0;
      continue;
    }
    if (!vdamesh_triangulate_group(*s, engine, group.data(), basis)) result = 0;
    // The definition keeps the basis object for the next group.
    basis->data = nullptr;
    free_util_handle(basis);
  }
  return result;
}

int vdamesh_triangulate_all(VdameshEngine* engine) {
  if (!engine) return 0;
  trimk::SurfaceOrder* order = trimk::surface_order_new(engine->kernel);
  if (order && trimk::surface_order_start(order, nullptr, nullptr)) {
    int result = 1;
    int32_t id;
    while (result && (id = trimk::surface_order_next(order, nullptr)) != 0)
      result = id > 0 && vdamesh_triangulate_surface(engine, id, 1) ? 1 : 0;
    trimk::surface_order_free(order);
    return result;
  }
  trimk::surface_order_free(order);
  for (size_t id = 1; id <= engine->surface_count; ++id)
    if (!vdamesh_triangulate_surface(engine, static_cast<int32_t>(id), 1)) return 0;
  return 1;
}

void vdamesh_free_block(void* block) { mm_free(block); }

void vdamesh_free_triangles(VdameshEngine* engine, int32_t surface) {
  VdameshSurface* s = surface_of(engine, surface);
  if (!s) return;
  mm_free(s->triangles.items);
  s->triangles = TriangleArray{};
}

int vdamesh_surface_domain(void* engine, int32_t surface, const SurfaceDomain** out) {
  const VdameshSurface* s = surface_of(static_cast<VdameshEngine*>(engine), surface);
  if (!s || !out) return 0;
  *out = &s->domain;
  return 1;
}

int vdamesh_triangulate_group(VdameshSurface& surface, VdameshEngine* engine, trimk::TrimLoop* const* loops,
                              UtilHandle* basis) {
  VdameshRun& run = engine->run;
  vdamesh_swap_loop_uv(loops, run.output_mode);
  run.subdivision_limit = surface.options.subdivision_limit ? surface.options.subdivision_limit : INT_MAX;
  TriangleArray* second = (engine->flags & kEngineSecondOutput) ? &surface.second : nullptr;
  const int result = vdamesh_run_group(engine, surface.domain.spans_v, surface.domain.spans_u, loops,
                                       surface.options.chord_tol, surface.options.edge_length_tol,
                                       surface.triangles, second, basis);
  if (!result) vdamesh_print_error(run);
  vdamesh_swap_loop_uv(loops, 0);
  return result;
}

void vdamesh_swap_loop_uv(trimk::TrimLoop* const* loops, uint8_t mode) {
  for (; loops && *loops; ++loops) {
    const trimk::TrimVertexList& l = (*loops)->list;
    for (int32_t k = 0; k < l.count; ++k) {
      trimk::TrimUVPoint* p = l.entries[k].point;
      if (!p || (k > 0 && p == l.entries[0].point)) continue;
      std::swap(p->uv.u, p->uv.v);
      if ((mode & kEngineStreamVariant) && p->xyz) p->xyz->output = 0;
    }
  }
}

}  // namespace vdm
