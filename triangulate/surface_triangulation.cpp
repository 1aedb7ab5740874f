#include "triangulate/surface_triangulation.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "triangulate/trimkernel/surface_order.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_match.h"
#include "triangulate/trimkernel/trim_verify.h"
#include "triangulate/vdamesh/vdamesh_engine.h"
#include "triangulate/vdamesh/vdamesh_knots.h"
#include "triangulate/vdamesh/vdamesh_seam.h"
#include "util/utilmem.h"

namespace {

constexpr const char* kTitle = "% Tarvolund %";

struct ShellProgress {
  int last = -1;
};

TriangulationProgress make_shell_progress() {
  static ShellProgress state;
  TriangulationProgress p;
  p.data = &state;
  p.title = [](void* data, const char* text) {
    static_cast<ShellProgress*>(data)->last = 0;
    progress_stop_flag = 0;
    file_progress_set_title(text);
    file_progress_reset();
    file_progress_show();
  };
  p.message = [](void* data, const char* text) {
    static_cast<ShellProgress*>(data)->last = 0;
    file_progress_set_percent(0);
    file_progress_set_label(text);
  };
  p.step = [](void* data, int percent) {
    auto* s = static_cast<ShellProgress*>(data);
    if (progress_stop_flag) return 0;
    if (percent != s->last) file_progress_set_percent(percent);
    s->last = percent;
    // Stop pressed: the latch keeps it for the caller.
    if (!progress_poll()) progress_stop_flag = 1;
    return progress_stop_flag ? 0 : 1;
  };
  p.close = [](void*) { file_progress_hide(); };
  return p;
}

int kernel_progress(void* data, int percent) {
  const auto* p = static_cast<const TriangulationProgress*>(data);
  return p->step ? p->step(p->data, percent) : 1;
}

// The verification repairs everything and shows no message.
int accept_trim_message(void*, int, int, const char*, int32_t, int32_t) { return 1; }

void begin(const TriangulationProgress& p, const char* message) {
  if (p.title) p.title(p.data, kTitle);
  if (p.message) p.message(p.data, message);
}

void close(const TriangulationProgress& p) {
  if (p.close) p.close(p.data);
}

// What the creation stage's callbacks reach: the engine and the buffers.
struct CreateRun {
  vdm::VdameshEngine* engine = nullptr;
  RecordBuffer* buffers = nullptr;
  int32_t count = 0;
};

struct LoopVisit {
  CreateRun* run;
  int32_t surface;
};

RecordBuffer* buffer_of(CreateRun& run, int32_t surface) {
  return surface >= 1 && surface <= run.count ? &run.buffers[surface - 1] : nullptr;
}

// Three corners on one line, within rounding: an ear of three loop points
// on a straight stretch. Left out, the stretch's ends bound the face and the
// middle point drops out; kept, it would touch its neighbours without area.
bool collinear(const double a[3], const double b[3], const double c[3]) {
  constexpr double kFlat = 1e-6;  // twice the area against the longest edge squared
  double e[3][3];
  double longest = 0;
  for (int k = 0; k < 3; ++k) {
    e[0][k] = b[k] - a[k];
    e[1][k] = c[k] - b[k];
    e[2][k] = a[k] - c[k];
  }
  for (const auto& d : e) longest = std::max(longest, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double n[3] = {e[0][1] * e[2][2] - e[0][2] * e[2][1], e[0][2] * e[2][0] - e[0][0] * e[2][2],
                       e[0][0] * e[2][1] - e[0][1] * e[2][0]};
  return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) <= kFlat * longest;
}

// The boundary triangles of the visited surface's loop into its buffer;
// the loop then leaves the kernel.
int emit_loop_boundary_triangles(void* data, int32_t loop) {
  auto* visit = static_cast<LoopVisit*>(data);
  CreateRun& run = *visit->run;
  trimk::TrimContext* kernel = vdm::vdamesh_kernel(run.engine);
  if (trimk::trim_loop_surface_id(kernel, loop) != visit->surface) return 1;
  const trimk::TrimVec** corners = nullptr;
  bool failed = false;
  const std::size_t n = vdm::vdamesh_region_triangles(run.engine, loop, &corners, &failed);
  if (n == 0) return failed ? 0 : 1;
  RecordBuffer* buffer = buffer_of(run, visit->surface);
  bool ok = buffer != nullptr;
  for (std::size_t i = 0; ok && i < n; ++i) {
    const trimk::TrimVec* t = corners[3 * i];
    const trimk::TrimVec* u = corners[3 * i + 1];
    const trimk::TrimVec* w = corners[3 * i + 2];
    const double a[3] = {t->x, t->y, t->z}, b[3] = {u->x, u->y, u->z}, c[3] = {w->x, w->y, w->z};
    if (!collinear(a, b, c)) ok = append_face_triangle(buffer, a, b, c) != 0;
  }
  mm_free(corners);
  return ok && trimk::trim_delete_loop(kernel, loop) ? 1 : 0;
}

// A surface and all of its neighbours are out: its loops' boundary
// triangles, then its data go.
int visit_surface_boundary(void* data, int32_t surface) {
  auto* run = static_cast<CreateRun*>(data);
  LoopVisit visit{run, surface};
  if (!trimk::trim_for_each_loop(vdm::vdamesh_kernel(run->engine), &emit_loop_boundary_triangles, &visit))
    return 0;
  vdm::vdamesh_release_surface(run->engine, surface);
  return 1;
}

// The engine's triangles of the surface into its buffer; the engine's array
// is freed in every case. 1 when all were appended (also for none).
int append_surface_triangles(CreateRun& run, int32_t surface) {
  auto* count = static_cast<std::size_t*>(vdm::vdamesh_surface_data(run.engine, surface, vdm::kDataTriangleCount));
  auto* tris = static_cast<vdm::OutputTriangle*>(vdm::vdamesh_surface_data(run.engine, surface, vdm::kDataTriangles));
  const std::size_t n = count && tris ? *count : 0;
  RecordBuffer* buffer = buffer_of(run, surface);
  bool ok = buffer != nullptr || n == 0;
  for (std::size_t i = 0; ok && i < n; ++i) {
    const double* p = tris[i].p;
    ok = append_face_triangle(buffer, p, p + 3, p + 6) != 0;
  }
  vdm::vdamesh_free_triangles(run.engine, surface);
  return ok ? 1 : 0;
}

// A new current POLYHD list for a surface that starts a connected group,
// only when the current list already holds triangles.
int open_group_list(RecordBuffer* buffer) {
  if (!buffer) return 1;
  if (buffer->current && rec_datalen(buffer->current) == 0) return 1;
  if (!buffer->root) return open_surface_result_buffer(buffer);
  release_buffer_pointer(buffer, &buffer->current);
  return buffer_append_new_record(buffer, NODE, POLYHD, &buffer->current) ? 1 : 0;
}

}  // namespace

TriangulationProgress shell_triangulation_progress() { return make_shell_progress(); }

int open_surface_result_buffer(RecordBuffer* buffer) {
  if (!buffer_append_new_record(buffer, NODE, GROUP, nullptr)) return 0;
  return buffer_append_new_record(buffer, NODE, POLYHD, &buffer->current) ? 1 : 0;
}

int append_face_triangle(RecordBuffer* buffer, const double* a, const double* b, const double* c) {
  int32_t* rec = buffer_append_new_record(buffer, POLYG3, FACE, nullptr);
  if (!rec) return 0;
  const std::ptrdiff_t at = rec - buffer->root;
  if (!grow_last_record(buffer, rec, 9)) return 0;
  rec = buffer->root + at;
  int32_t* p = rec_data(rec);
  const double* corners[3] = {a, b, c};
  for (int k = 0; k < 3; ++k)
    set_point3d(p + 3 * k, static_cast<float>(corners[k][0]), static_cast<float>(corners[k][1]),
                static_cast<float>(corners[k][2]));
  return 1;
}

int append_gap_polyline(RecordBuffer* buffer, const trimk::TrimGapRun& run) {
  if (run.count <= 0) return 1;
  float first[3], last[3];
  const auto narrow = [](const trimk::TrimXYZPoint* q, float out[3]) {
    out[0] = static_cast<float>(q->pos.x);
    out[1] = static_cast<float>(q->pos.y);
    out[2] = static_cast<float>(q->pos.z);
  };
  narrow(run.points[0], first);
  narrow(run.points[run.count - 1], last);
  const bool closed = run.count >= 3 && points3d_equal(first, last);
  const int32_t n = closed ? run.count - 1 : run.count;
  // Keep the current list out of the count: the polyline belongs to the root.
  int32_t* current = buffer->current;
  if (current && !register_buffer_pointer(buffer, &current)) return 0;
  buffer->current = nullptr;
  int32_t* rec = buffer_append_new_record(buffer, closed ? POLYG3 : POLYL3, PDATA, nullptr);
  bool ok = rec != nullptr;
  if (ok) {
    const std::ptrdiff_t at = rec - buffer->root;
    ok = grow_last_record(buffer, rec, 3 * static_cast<std::size_t>(n)) != 0;
    if (ok) {
      int32_t* p = rec_data(buffer->root + at);
      for (int32_t k = 0; k < n; ++k) {
        float q[3];
        narrow(run.points[k], q);
        set_point3d(p + 3 * k, q);
      }
    }
  }
  buffer->current = current;
  if (current) unregister_buffer_pointer(buffer, &current);
  return ok ? 1 : 0;
}

int output_gap_polylines(trimk::TrimContext* kernel, RecordBuffer* buffer) {
  // Neither the list nor its polylines count into the buffer's current list.
  int32_t* saved = buffer->current;
  if (saved && !register_buffer_pointer(buffer, &saved)) return 0;
  buffer->current = nullptr;
  int32_t* list = nullptr;
  const bool root = buffer->root == nullptr;
  bool ok = buffer_append_new_record(buffer, NODE, INTERSET3, &list) != nullptr;
  trimk::TrimGapRunList runs{};
  if (ok) ok = trimk::trim_collect_gap_runs(kernel, &runs) >= 0;
  for (int32_t k = 0; ok && k < runs.count; ++k) {
    const std::ptrdiff_t before = static_cast<std::ptrdiff_t>(buffer_used_words(buffer));
    ok = append_gap_polyline(buffer, runs.items[k]) != 0;
    if (ok && !root) list[W_DATALEN] += static_cast<int32_t>(buffer_used_words(buffer) - before);
  }
  trimk::trim_free_gap_runs(kernel, &runs);
  if (list) release_buffer_pointer(buffer, &list);
  buffer->current = saved;
  if (saved) unregister_buffer_pointer(buffer, &saved);
  return ok ? 1 : 0;
}

int triangulation_verify_stage(vdm::VdameshEngine* engine, RecordBuffer* errors,
                               const TriangulationProgress& progress) {
  begin(progress, "Verifying the trimming curves...");
  auto* sink = const_cast<TriangulationProgress*>(&progress);
  int result = kernel_progress(sink, 0);
  trimk::TrimContext* kernel = vdm::vdamesh_kernel(engine);
  // A loop that could not be prepared (a point that did not evaluate) fails
  // the stage.
  if (result && vdm::vdamesh_prepare_loops(engine) != 0) result = 0;
  if (result) result = trimk::trim_verify_loops(kernel, &accept_trim_message, nullptr, &kernel_progress, sink) == 1;
  if (result) {
    if (progress.message) progress.message(progress.data, "Searching for errors...");
    result = kernel_progress(sink, 0) && trimk::trim_match_loops(kernel, &kernel_progress, sink) == 1 &&
             output_gap_polylines(kernel, errors) == 1;
  }
  close(progress);
  return result ? 1 : 0;
}

int create_surface_triangulation(vdm::VdameshEngine* engine, RecordBuffer* buffers, int32_t count,
                                 const TriangulationProgress& progress) {
  begin(progress, "Creating the triangulation...");
  CreateRun run{engine, buffers, count};
  auto* sink = const_cast<TriangulationProgress*>(&progress);
  int result = kernel_progress(sink, 0) ? 0 : -2;
  trimk::SurfaceOrder* order = nullptr;
  if (result == 0) {
    order = trimk::surface_order_new(vdm::vdamesh_kernel(engine));
    if (order && !trimk::surface_order_start(order, &visit_surface_boundary, &run)) {
      trimk::surface_order_free(order);
      order = nullptr;
    }
    if (!order) result = -1;
  }
  const std::size_t loaded = std::max<std::size_t>(engine->surface_count, 1);
  int32_t group = 0;
  int32_t a = 0;
  if (result == 0) a = trimk::surface_order_next(order, nullptr);
  int failed = 0;
  std::size_t done = 0;
  while (result == 0 && a > 0) {
    if (!vdm::vdamesh_surface_data(engine, a, vdm::kDataReleased)) {
      if (group > 0 && !open_group_list(buffer_of(run, a))) {
        result = -1;
        break;
      }
      if (!vdm::vdamesh_triangulate_surface(engine, a, 1)) ++failed;
      ++done;
      const int percent = static_cast<int>(static_cast<float>(done) / static_cast<float>(loaded) * 100);
      if (!kernel_progress(sink, percent)) {
        vdm::vdamesh_free_triangles(engine, a);
        result = -2;
        break;
      }
      if (!append_surface_triangles(run, a)) {
        result = -1;
        break;
      }
    }
    a = trimk::surface_order_next(order, &group);
  }
  if (a < 0) result = -1;
  close(progress);
  for (int32_t k = 0; k < count; ++k) release_buffer_pointer(&buffers[k], &buffers[k].current);
  trimk::surface_order_free(order);
  return result == 0 ? failed : result;
}

int append_surface_results(RecordBuffer* target, RecordBuffer* buffers, int32_t count) {
  int lists = 0;
  for (int32_t k = 0; k < count; ++k) {
    RecordBuffer& b = buffers[k];
    if (!b.root) continue;
    bool ok = true;
    int32_t* found = nullptr;
    rec_for_each_child(b.root, [&](int32_t* child) {
      if (rec_subtype(child) != POLYHD || rec_datalen(child) == 0) return true;
      found = child;
      ok = buffer_append_record_copy(target, &b, &found) != nullptr;
      if (ok) ++lists;
      return ok;
    });
    if (!ok) return -1;
  }
  return lists;
}
