#include "model/ops/surface_triangulate.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_bridge.h"
#include "core/tree_edit.h"
#include "curves/triangulation_values.h"
#include "mesh/mesh_context.h"
#include "mesh/repair/smooth_fill.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/model_buffer.h"
#include "model/triangle_topology.h"
#include "surfaces/patch_triangulation.h"
#include "surfaces/surface_services.h"
#include "triangulate/patchmesh/patchmesh_run.h"
#include "triangulate/surface_triangulation.h"
#include "triangulate/vdamesh/vdamesh_engine.h"
#include "util/bezier.h"
#include "util/bspl.h"
#include "util/patchstore.h"

namespace {

SecondSetSettings g_second;

constexpr int kNameWidth = 32;
constexpr int32_t kTriangleKind = 2;
constexpr int32_t kErrorKind = 30;

// Owns the engine's face buffers, the error buffer and the engine.
struct LoopRun {
  vdm::VdameshEngine* engine = nullptr;
  RecordBuffer errors;
  std::vector<RecordBuffer> buffers;
  RecordBuffer result;
  LoopRun() = default;
  LoopRun(const LoopRun&) = delete;
  LoopRun& operator=(const LoopRun&) = delete;
  void free_engine() {
    if (engine) vdm::vdamesh_free(engine);
    engine = nullptr;
  }
  ~LoopRun() {
    free_engine();
    free_record_buffer(&errors);
    for (RecordBuffer& b : buffers) free_record_buffer(&b);
    free_record_buffer(&result);
  }
};

// The record's group in the model (itself for a group).
int32_t* group_of(int32_t* rec) {
  while (rec && get_record_listdepth(rec) > LEVEL_GROUP) rec = find_parent_record(rec, model_buffer);
  return rec;
}

// A GROUP copy holding the SURFACE-class record and the trim set after it.
std::vector<int32_t> group_around_surface(const int32_t* surface) {
  const int32_t h = get_header_length_for_subtype(GROUP);
  std::vector<int32_t> g(static_cast<std::size_t>(h), 0);
  init_record(g.data(), NODE, GROUP);
  g.insert(g.end(), surface, surface + rec_totlen(surface));
  const int32_t* next = surface + rec_totlen(surface);
  const int32_t* parent = find_parent_record(const_cast<int32_t*>(surface), model_buffer);
  if (parent && next < parent + rec_totlen(parent) && rec_headlen(next) >= 4 &&
      rec_subtype(next) == INTERSET2)
    g.insert(g.end(), next, next + rec_totlen(next));
  g[W_DATALEN] = static_cast<int32_t>(g.size()) - h;
  return g;
}

// The triangle-object look on the record and its children.
void mark_children(int32_t* group, int32_t kind, int flags) {
  rec_for_each_child(group, [&](int32_t* c) {
    set_record_word20(c, kind);
    entity_set_draw_flags(c, 0, flags);
    entity_set_color_index(kind, c);
    return true;
  });
}

// Room for `words` more in the model buffer, by the rule of the triangulation:
// 1.5 times what is needed.
void make_model_room(std::size_t words) {
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (used + words > model_buffer_capacity) model_buffer_resize(nullptr, (used + words) * 3 / 2);
}

// Children of a buffer's root.
bool has_children(const RecordBuffer& b) {
  return b.root && rec_datalen(b.root) > 0;
}

// This thread's triangulate_surface callback.
thread_local SurfaceTriangleFn tls_surface_fn = nullptr;
thread_local void* tls_surface_data = nullptr;

// What the engine hands one triangulate_surface run: counted and passed on.
struct SurfaceRun {
  SurfaceTriangleFn fn;
  void* data;
  bool normals;
  int count = 0;
};

void surface_run_triangle(const double corners[9], const double normals[9], const double params[6], void* data) {
  auto* run = static_cast<SurfaceRun*>(data);
  static const double kNone[9] = {};
  run->fn(corners, run->normals && normals ? normals : kNone, params, run->data);
  ++run->count;
}

}  // namespace

ScopedSurfaceTriangleCallback::ScopedSurfaceTriangleCallback(SurfaceTriangleFn fn, void* data)
    : fn_(tls_surface_fn), data_(tls_surface_data) {
  tls_surface_fn = fn;
  tls_surface_data = data;
}

ScopedSurfaceTriangleCallback::~ScopedSurfaceTriangleCallback() {
  tls_surface_fn = fn_;
  tls_surface_data = data_;
}

int triangulate_surface(const int32_t* surface, const int32_t* trim, double tolerance, double second_tolerance,
                        int normals, int* triangles) {
  if (triangles) *triangles = 0;
  if (!surface || !tls_surface_fn || get_record_maintype(surface) != SURFACE) return 0;
  RecordBuffer bezier;
  struct Free {
    RecordBuffer* b;
    ~Free() { free_record_buffer(b); }
  } free_bezier{&bezier};
  const int32_t* grid = surface;
  if (get_record_curve_form(surface) == BSPLINE) {
    if (!bspline_surface_to_bezier(surface, &bezier, 0) || !bezier.root) return 0;
    grid = bezier.root;
  }
  SurfaceRun run{tls_surface_fn, tls_surface_data, normals != 0};
  PatchTriangles none;
  TriangulationResult r;
  {
    pmesh::ScopedTriangleCallback2 engine_callback(surface_run_triangle, &run);
    r = triangulation(grid, trim, static_cast<float>(tolerance), static_cast<float>(second_tolerance), normals != 0,
                      &none);
  }
  if (triangles) *triangles = run.count;
  return r.failed ? 0 : 1;
}

SecondSetSettings& second_set_settings() { return g_second; }
void second_set_settings_reset() { g_second = SecondSetSettings{}; }

void set_second_engine(const SecondEngineSettings& s) {
  g_second.fill_gap = s.fill_gaps;
  g_second.tolerance = s.triangle_tolerance;
  g_second.limit_edge_length = s.limit_edge_length;
  if (s.limit_edge_length) g_second.edge_length = s.edge_length_tolerance;
}

LoopEngineParameters loop_engine_parameters(int second_set) {
  LoopEngineParameters p;
  if (second_set) {
    const SecondSetSettings& s = g_second;
    p.first = s.fill_gap ? s.gap : 0.0;
    p.second = std::clamp(static_cast<double>(s.tolerance) / 4, 0.001, 1.0);
    p.tolerance = s.tolerance;
    p.longest_edge = s.limit_edge_length ? s.edge_length : 0.0;
    return p;
  }
  const TriangulationValues& v = triangulation_values();
  p.first = v.triangle_error_tolerance == -1.0f ? v.error_tolerance : v.triangle_error_tolerance;
  p.second = v.boundary_accuracy == -1.0f ? v.accuracy : v.boundary_accuracy;
  p.tolerance = v.surface_accuracy;
  p.longest_edge = v.max_edge_length == -2.0f ? 0.0f : v.max_edge_length;
  return p;
}

int32_t* triangulate_surface_model(int second_set, const char* name, int32_t* model, int* count,
                                   const char* group_name) {
  if (!model) return nullptr;
  if (second_set == 0 || g_second.fill_gap)
    return triangulate_with_loop_engine(second_set, name, model, count, group_name);

  RecordBuffer scratch;
  struct Free {
    RecordBuffer* b;
    ~Free() { free_record_buffer(b); }
  } free_scratch{&scratch};
  const double edge = g_second.limit_edge_length ? g_second.edge_length : 0.0;
  if (!triangulate_fitted_surfaces(g_second.tolerance, edge, model, &scratch, true) || !scratch.root) return nullptr;
  rec_for_each_child(scratch.root, [](int32_t* c) {
    set_record_word20(c, kTriangleKind);
    return true;
  });
  std::vector<int32_t> converted;
  if (!convert_to_icktxt(scratch.root, &converted, ICKTXT_DEFAULT_COLOUR) || converted.empty()) return nullptr;
  const int32_t handle = get_record_word26_ptr(converted.data());

  int32_t* source = group_of(model);
  const std::ptrdiff_t source_at = source - model_buffer;
  make_model_room(converted.size());
  source = model_buffer + source_at;
  int32_t* g = source == model_buffer ? lastinsert(nullptr, model_buffer, converted.data())
                                      : nextinsert(source, model_buffer, converted.data());
  if (!g) {
    if (MeshContext* c = mesh_context_from_handle(handle)) mesh_context_free(c);
    return nullptr;
  }
  set_record_word26_ptr(g, handle);
  std::string text = name ? name : "";
  strip_paren_suffix(text);
  set_name_suffix(text, group_name ? group_name : "", kNameWidth);
  set_record_name(g, text.c_str());
  entity_set_kind(g, 0);
  rec_for_each_child(g, [](int32_t* c) {
    set_record_word20(c, kTriangleKind);
    return true;
  });
  return g;
}

int32_t* triangulate_with_loop_engine(int second_set, const char* name, int32_t* model, int* count,
                                      const char* group_name) {
  if (!model) return nullptr;
  float rgb[3] = {};
  int flags = 0;
  entity_get_appearance(model, rgb, &flags);
  const LoopEngineParameters lp = loop_engine_parameters(second_set);
  const double params[4] = {lp.first, lp.second, lp.tolerance, lp.longest_edge};

  bspline_basis_init();
  bezier_basis_init();
  power_basis_init();
  BeginBusyCursor();
  const TriangulationProgress progress = shell_triangulation_progress();
  if (progress.title) progress.title(progress.data, "Surface Triangulation");
  if (progress.message) progress.message(progress.data, "Converting...");

  std::ptrdiff_t result_at = -1;
  {
    LoopRun run;
    std::vector<int32_t> single;
    const int32_t* group = model;
    if (get_record_maintype(model) == SURFACE) {
      single = group_around_surface(model);
      group = single.data();
    }
    run.engine = vdm::vdamesh_new();
    int n = 0;
    if (run.engine) n = add_surfaces_to_triangulation(group, params, reinterpret_cast<TriEngine*>(run.engine));
    if (count) *count = -1;
    bool ok = n > 0;
    if (ok) {
      run.buffers.resize(static_cast<std::size_t>(n));
      for (RecordBuffer& b : run.buffers) ok = ok && open_surface_result_buffer(&b);
    }
    if (ok) {
      int answer = -1;
      if (triangulation_verify_stage(run.engine, &run.errors, progress) == 1)
        answer = create_surface_triangulation(run.engine, run.buffers.data(), n, progress);
      else if (progress_stop_flag)
        answer = -2;
      if (count) *count = answer;
      ok = answer >= 0 && progress_poll();
      if (answer >= 0 && !ok && count) *count = -2;
    }
    if (ok) {
      run.free_engine();
      // All faces in one result group, then into the model in one insert
      // after one resize.
      ok = buffer_append_new_record(&run.result, NODE, GROUP, nullptr) &&
           append_surface_results(&run.result, run.buffers.data(), n) >= 0;
      for (RecordBuffer& b : run.buffers) free_record_buffer(&b);
      const bool any = ok && has_children(run.result);
      const bool errors = has_children(run.errors);
      if (any) {
        mark_children(run.result.root, kTriangleKind, entity_get_draw_flags(run.result.root, DRAW_MASK_DEFAULTS));
        if (errors) {
          set_record_word20(run.errors.root, kErrorKind);
          entity_set_color_index(kErrorKind, run.errors.root);
          entity_set_draw_flags(run.errors.root, 0, DRAW_WIREFRAME);
          mark_children(run.errors.root, kErrorKind, DRAW_WIREFRAME);
          int32_t* e = run.errors.root;
          ok = buffer_append_record_copy(&run.result, &run.errors, &e) != nullptr;
        }
      }
      if (any && ok) {
        int32_t* root = run.result.root;
        std::string text = name ? name : "";
        strip_paren_suffix(text);
        set_name_suffix(text, group_name ? group_name : "", kNameWidth);
        set_record_name(root, text.c_str());
        set_group_word20(root, errors ? 2 : 1);
        entity_set_color_index(kTriangleKind, root);
        make_model_room(static_cast<std::size_t>(rec_totlen(root)));
        if (int32_t* g = lastinsert(nullptr, model_buffer, root)) {
          result_at = g - model_buffer;
          int32_t* first = g + rec_headlen(g);
          if (!ensure_icktxt(first, g, ICKTXT_DEFAULT_COLOUR, 0) || !model_buffer_reserve(nullptr, nullptr)) {
            // Nothing half made stays behind.
            delete_record(model_buffer + result_at, model_buffer);
            result_at = -1;
          }
        }
      }
    }
  }
  if (progress.close) progress.close(progress.data);
  EndBusyCursor();
  if (result_at < 0) return nullptr;
  int32_t* result = model_buffer + result_at;
  entity_set_appearance(result, rgb, flags);
  return result;
}

void surface_triangulate_install() {
  SurfaceTriangulationHooks& h = surface_triangulation_hooks();
  h.triangulate_surfaces = triangulate_surface_model;
  h.set_second_engine = set_second_engine;
}
