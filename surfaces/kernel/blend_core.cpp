#include "surfaces/kernel/blend_core.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "surfaces/kernel/blend_state.h"
#include "surfaces/kernel/blend_surface.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/blow_up.h"
#include "surfaces/kernel/bump_check.h"
#include "surfaces/kernel/driver_frame.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/start_points.h"
#include "surfaces/kernel/sxs.h"
#include "surfaces/kernel/traced_curve_fit.h"

namespace {

constexpr int kStartBlock = 11;  // x[1..5], tangent[1..5]

BlendState& blend() { return kernel_context().blend; }

int blow_up_mode_of(int end_mode) { return end_mode == 1 || end_mode == 2 ? end_mode : 3; }

struct Start {
  TerminationPoint point;
  double block[kStartBlock];
};

TerminationPoint* new_candidate(const KernelResultCurve* c, int k) {
  auto* s = static_cast<Start*>(kernel_calloc(1, sizeof(Start)));
  TerminationPoint* p = &s->point;
  p->x = s->block;
  p->tangent = s->block + 5;
  const double* a = c->param(0, k);
  const double* b = c->param(1, k);
  const double x[4] = {a[0], a[1], b[0], b[1]};
  const double t[4] = {a[2], a[3], b[2], b[3]};
  for (int i = 0; i < 4; ++i) {
    p->x[i + 1] = x[i];
    p->tangent[i + 1] = t[i];
  }
  return p;
}

void empty_start_tangent(TerminationPoint*, void*) {}

void march_setup(KernelSurface* a, KernelSurface* b, double r, double step, double tol) {
  MarchEngine& e = march_engine();
  const BlendState& st = blend();
  e.sxs_blend_mode = 1;
  e.sxs_blend_radius = r;
  a->offset = r * st.blend_side_a;
  b->offset = r * st.blend_side_b;
  march_tol_blend(step, tol);
  e.march_tolerance_set = march_tol_blend;
  march_set_auto_peps(1);
}

// Moves the first later start not yet used to the head; false when none.
bool next_start(TerminationPoint** head) {
  TerminationPoint* start = *head;
  TerminationPoint** link = &start->next;
  while (*link && (*link)->used) link = &(*link)->next;
  if (!*link) return false;
  TerminationPoint* next = *link;
  *link = next->next;
  next->next = *head;
  *head = next;
  return true;
}

// Bit 1 of a bump's scratch: its first gap position was passed, bit 2 its
// last; the walk over the trace stops when every bump has both.
void mark_bump_positions(MarchCurve* curve, BUMP* bumps) {
  int incomplete = 0;
  for (BUMP* b = bumps; b; b = b->next) {
    b->scratch = 0;
    ++incomplete;
  }
  for (MarchPosition* p = curve->first; p && incomplete > 0; p = p->next)
    for (BUMP* b = bumps; b; b = b->next) {
      if (b->scratch == 3) continue;
      const int bit = b->first_root == p && !(b->scratch & 1) ? 1 : b->last_root == p && !(b->scratch & 2) ? 2 : 0;
      if (!bit) continue;
      b->scratch |= bit;
      if (b->scratch == 3) --incomplete;
      break;
    }
}


}  // namespace

void keep_net_points(PatchNet* net) {
  const std::size_t count = 3 * 4 * (3 * static_cast<std::size_t>(net->n) + 1);
  double* heap = new double[count];
  std::memcpy(heap, net->net, count * sizeof(double));
  net->net = heap;
}

int blend_candidates(int count, bool closed, int end_start, int end_end, BlendCandidate out[8]) {
  int n = 0;
  for (int j = closed ? 1 : 0; j <= 7; ++j) {
    if (j == 0) {
      out[n++] = {j, count - 1, blow_up_mode_of(end_end)};
    } else if (j == 1) {
      out[n++] = {j, 0, blow_up_mode_of(end_start)};
    } else {
      const int index = count / j;
      if (index == 0) break;
      out[n++] = {j, index, 3};
    }
  }
  return n;
}

void blend_core(const BlendInputs& in, KernelResultCurve* out_curve, PatchNet* out_net) {
  MarchEngine& e = march_engine();
  BlendState& st = blend();
  st.blend_kind = 0;
  e.march_trace_file = stdout;
  close_surface_seams(in.a, in.step);
  close_surface_seams(in.b, in.step);
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(in.a, &a);
  new_kernel_surface(in.b, &b);
  e.sxs_surface_a = a;
  e.sxs_surface_b = b;
  set_patch_window(0);
  e.sxs_blend_mode = 1;
  st.blend_side_a = in.side_a == 1 ? 1.0 : -1.0;
  st.blend_side_b = in.side_b == 1 ? 1.0 : -1.0;
  st.blow_up_radius_steps = 0;
  e.sxs_blend_radius = in.radius;
  const double tol = (in.tol1 + in.tol2) / 2;

  // Start points by blow-up.
  march_tol_standard(in.step, tol);
  e.march_tolerance_set = march_tol_standard;
  march_set_auto_peps(1);
  install_bup_problem();
  KernelSurface* released = in.selector == 1 ? b : in.selector == 2 ? a : nullptr;
  e.sxs_released_surface = released;
  const KernelResultCurve* curve = in.curve;
  const bool closed = curve->closed != 0;
  BlendCandidate candidates[8];
  const int tries = curve->count > 0 ? blend_candidates(curve->count, closed, in.end_start, in.end_end, candidates) : 0;
  TerminationPoint* starts = nullptr;
  TerminationPoint** starts_end = &starts;
  int found = 0;
  for (int k = 0; k < tries && found < 2; ++k) {
    TerminationPoint* p = new_candidate(curve, candidates[k].index);
    a->offset = b->offset = 0;
    if (blow_up_start(a, b, p, in.radius, candidates[k].mode)) {
      const int j = candidates[k].j;
      p->next = nullptr;
      p->go_on = j >= 2 || closed ? 1 : 0;
      const double* ta = curve->param(0, candidates[k].index);
      const double* tb = curve->param(1, candidates[k].index);
      const double t[4] = {ta[2], ta[3], tb[2], tb[3]};
      for (int i = 0; i < 4; ++i) p->tangent[i + 1] = j == 0 ? -t[i] : t[i];
      p->used = 0;
      *starts_end = p;
      starts_end = &p->next;
      ++found;
    } else {
      kernel_free(p);
    }
  }
  end_blow_up();
  if (!starts) {
    std::fprintf(e.march_trace_file, "No starting point after blow-up\n");
    std::fflush(e.march_trace_file);
    kernel_memory_error(11);
  }

  // The ball's trace.
  march_setup(a, b, in.radius, in.step, tol);
  sxs_install();
  e.march_start_tangent = empty_start_tangent;
  march_init(4);
  march_enable_corner_check();
  e.sxs_released_surface = released;
  e.sxs_surface_a = a;
  e.sxs_surface_b = b;
  MarchCurve* traced = nullptr;
  MarchCurve** traced_end = &traced;
  while (starts) {
    TerminationPoint* start = starts;
    MarchCurve* c = nullptr;
    march_curve(start->go_on ? 0 : 1, start, start->next, &c);
    start->used = 1;
    if (c) {
      c->solver_pointer[0] = a;
      c->solver_pointer[1] = b;
      c->m_eps = e.m_eps;
      c->solver_int[0] = static_cast<int>(st.blend_side_a);
      c->solver_int[1] = static_cast<int>(st.blend_side_b);
      fit_noop(c);
      if (c->first) {
        *traced_end = c;
        traced_end = &c->next;
      } else {
        free_march_curve(c);
      }
    }
    if (!next_start(&starts)) break;
  }
  march_free_workspace();
  for (TerminationPoint* p = starts; p;) {
    TerminationPoint* next = p->next;
    kernel_free(p);
    p = next;
  }
  if (!traced) {
    std::fprintf(e.march_trace_file, "No valid segment after march (!!)\n");
    std::fflush(e.march_trace_file);
    kernel_memory_error(11);
  }

  // Bumps, then the blend surface.
  march_setup(a, b, in.radius, in.step, tol);
  const auto clock = std::chrono::steady_clock::now();
  BUMP* bumps = nullptr;
  bump_check(traced, &bumps);
  st.bump_check_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
  mark_bump_positions(traced, bumps);
  e.sxs_released_surface = released;
  sxs_reinstall();
  out_net->net = nullptr;
  assemble_blend_surface(traced, bumps, out_curve, out_net);
  weight_blend_rows(in.weight1, in.weight2, out_net);
  keep_net_points(out_net);

  sxs_finish(nullptr, nullptr);
  march_free_workspace();
  set_patch_window(0);
  for (BUMP* p = bumps; p;) {
    BUMP* next = p->next;
    kernel_free(p);
    p = next;
  }
  for (MarchCurve* c = traced; c;) {
    MarchCurve* next = c->next;
    free_march_curve(c);
    c = next;
  }
  free_kernel_surface(a);
  free_kernel_surface(b);
  e.sxs_surface_a = e.sxs_surface_b = nullptr;
}

int blend_driver(PatchNet* a, int side_a, PatchNet* b, int side_b, KernelResultCurve* curve,
                 KernelResultCurve* out_curve, double radius, int end_start, int selector, int end_end, int,
                 double step, double tol1, double tol2, double weight1, double weight2, PatchNet* out_net) {
  BlendInputs in;
  in.a = a;
  in.side_a = side_a;
  in.b = b;
  in.side_b = side_b;
  in.curve = curve;
  in.radius = radius;
  in.end_start = end_start;
  in.selector = selector;
  in.end_end = end_end;
  const double scale = radius < 0.5 ? 0.2 : 1.0;
  in.step = step * scale;
  in.tol1 = tol1 * scale;
  in.tol2 = tol2 * scale;
  in.weight1 = weight1;
  in.weight2 = weight2;
  blend().run_step = in.step;
  blend().run_tol1 = in.tol1;
  blend().run_tol2 = in.tol2;
  KernelDriverSetup setup;
  setup.error_line = "\n*** ERROR IN BLENDING: %d\n";
  setup.max_step = 0.1;
  setup.on_error = [out_curve, out_net] {
    free_result_curve(out_curve);
    if (out_net) {
      // Points still on the chain went with it.
      out_net->net = nullptr;
      out_net->n = out_net->m = 0;
    }
  };
  if (out_net) out_net->net = nullptr;
  return run_kernel_driver(setup, [&] { blend_core(in, out_curve, out_net); });
}
