#include "surfaces/kernel/intersection.h"

#include <tbb/parallel_for.h>

#include <cstdio>
#include <algorithm>
#include <vector>

#include "surfaces/kernel/driver_frame.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/start_points.h"
#include "surfaces/kernel/sxs.h"
#include "surfaces/kernel/traced_curve_fit.h"

namespace {

constexpr double kMaxStep = 0.1;

// The intersection tolerances with the termination points' radius held to
// ten point tolerances (ten chords would let a march end at a start point, its
// own closing the curve, a large part of the curve away), but never below two
// chord tolerances: a step sees a start by its distance from the chord, which
// the sag of a step may bring near one chord tolerance.
void intersection_tolerances(double m_eps, double m_peps) {
  march_tol_intersection(m_eps, m_peps);
  MarchEngine& e = march_engine();
  e.march_end_radius = std::max(std::min(e.march_end_radius, 10 * e.m_peps), 2 * e.march_chord_tol);
}

bool marchable(unsigned char cls) { return cls == kSingRegular || cls == kSingTouchingCurve || cls == kSingCrossing; }

// The start points of the core, freed on every way out.
struct StartList {
  TerminationPoint head;
  StartList() = default;
  StartList(const StartList&) = delete;
  StartList& operator=(const StartList&) = delete;
  ~StartList() { free_start_points(head.next); }
};

// Unlinks and frees every start marked used.
void drop_used(TerminationPoint* head) {
  for (TerminationPoint** link = &head->next; *link;) {
    TerminationPoint* p = *link;
    if (p->used) {
      *link = p->next;
      free_start_point(p);
    } else {
      link = &p->next;
    }
  }
}

// Regular starts first, the others after them, each in their order.
void regular_first(TerminationPoint* head) {
  TerminationPoint* regular = nullptr;
  TerminationPoint** rl = &regular;
  TerminationPoint* other = nullptr;
  TerminationPoint** ol = &other;
  for (TerminationPoint* p = head->next; p;) {
    TerminationPoint* next = p->next;
    p->next = nullptr;
    if (p->sing_class == kSingRegular) {
      *rl = p;
      rl = &p->next;
    } else {
      *ol = p;
      ol = &p->next;
    }
    p = next;
  }
  *rl = other;
  head->next = regular;
}

// Classifies the starts (classify_start_point, in their order) and marks
// used those of a class that never starts a march and those that repeat an
// earlier start. The tolerance estimates at the starts settle the tolerance
// repeats are judged by: they are made once to find the repeats, then again
// from the same tolerances with the singularity analysis, the costly part,
// for the starts that stay.
void classify_starts(TerminationPoint* head) {
  MarchEngine& e = march_engine();
  const MarchTolerances before = march_save_tolerances();
  const int trace_peps = e.trace_peps;
  e.trace_peps = 0;
  std::vector<TerminationPoint*> points;
  for (TerminationPoint* p = head->next; p; p = p->next) points.push_back(p);
  std::vector<StartNormalEval> evals(points.size());
  const KernelSurface* sa = e.sxs_surface_a;
  const KernelSurface* sb = e.sxs_surface_b;
  if (sa->offset == 0.0 && sb->offset == 0.0 && get_patch_window() == 0) {
    // The evaluations read the surfaces alone (the tasks' patch windows are
    // off too): on all cores. Then, in order, the tolerance estimates they
    // lead to.
    tbb::parallel_for(std::size_t{0}, points.size(), [&](std::size_t k) {
      KernelOperation op;
      start_point_normal_eval(sa, sb, points[k]->x, &evals[k]);
    });
    for (std::size_t k = 0; k < points.size(); ++k) {
      bool analyse = false;
      start_point_normal_class_again(points[k]->x, &analyse, evals[k]);
    }
  } else {
    for (std::size_t k = 0; k < points.size(); ++k) {
      bool analyse = false;
      start_point_normal_class(points[k]->x, &analyse, &evals[k]);
    }
  }
  e.trace_peps = trace_peps;
  sxs_mark_repeated_starts(head->next);
  march_restore_tolerances(before);
  std::size_t k = 0;
  for (TerminationPoint* p = head->next; p; p = p->next, ++k) {
    bool analyse = false;
    unsigned char cls = start_point_normal_class_again(p->x, &analyse, evals[k]);
    if (p->used) continue;
    if (analyse) {
      double root[5] = {0, -1e6, -1e6, -1e6, -1e6};
      cls = ANAL_SING(p->x, root, p->tangent);
    }
    p->sing_class = cls;
    if (!marchable(cls)) p->used = 1;
  }
}

}  // namespace

void intersection_core(PatchNet* net_a, PatchNet* net_b, double step_tol, double accuracy, int mode,
                       KernelResultList* out) {
  MarchEngine& e = march_engine();
  e.march_trace_file = stdout;
  e.march_max_step = kMaxStep;
  out->surface1 = net_a;
  out->surface2 = net_b;
  out->tolerance = step_tol;
  free_result_curves(out);

  close_surface_seams(net_a, step_tol);
  close_surface_seams(net_b, step_tol);
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(net_a, &a);
  new_kernel_surface(net_b, &b);
  set_patch_window(0);
  e.m_peps = accuracy;

  StartList starts;
  TerminationPoint& head = starts.head;
  find_start_points(a, b, 0.1 * step_tol, 8 * step_tol, accuracy, accuracy, mode, &head);

  // Classification: a start of a class other than regular, touching curve
  // or crossing never starts a march; of equal starts the first stays.
  march_tol_standard(step_tol, accuracy);
  e.march_tolerance_set = march_tol_standard;
  sxs_setup_refinement(a, b);
  classify_starts(&head);
  free_start_refinement();
  drop_used(&head);
  regular_first(&head);

  // Marches: each from the first unused start, the others as end points.
  e.sxs_blend_mode = 0;
  a->offset = 0;
  b->offset = 0;
  e.sxs_blend_radius = 0;
  intersection_tolerances(step_tol, accuracy);
  e.march_tolerance_set = intersection_tolerances;
  march_set_auto_peps(1);
  sxs_install();
  march_init(4);
  e.sxs_surface_a = a;
  e.sxs_surface_b = b;
  MarchCurve* traced = nullptr;
  MarchCurve** traced_end = &traced;
  while (head.next) {
    TerminationPoint* start = head.next;
    MarchCurve* curve = nullptr;
    march_curve(0, start, start->next, &curve);
    if (curve) {
      curve->solver_pointer[0] = a;
      curve->solver_pointer[1] = b;
      curve->solver_int[0] = 1;
      curve->solver_int[1] = 1;
      curve->m_eps = e.m_eps;
      march_border_positions(curve);
      if (curve->count >= 1) {
        *traced_end = curve;
        traced_end = &curve->next;
      } else {
        free_march_curve(curve);
      }
    }
    // The next start: the first later one not yet used.
    TerminationPoint** link = &start->next;
    while (*link && (*link)->used) link = &(*link)->next;
    if (!*link) break;
    TerminationPoint* next = *link;
    *link = next->next;
    next->next = head.next;
    head.next = next;
  }
  march_free_workspace();
  free_start_points(head.next);
  head.next = nullptr;

  // Result curves in marching order; the surfaces' boundary data for the
  // fits made once.
  if (traced) {
    prepare_surface_for_fit(a, step_tol / 100);
    prepare_surface_for_fit(b, step_tol / 100);
  }
  for (MarchCurve* curve = traced; curve;) {
    MarchCurve* next = curve->next;
    KernelResultCurve* c = new_result_curve();
    if (!c) kernel_memory_error(2);
    out->append(c);
    traced_to_result_curve_pair(c, curve);
    fit_prepared_traced_curve(step_tol, a, c, 0);
    fit_prepared_traced_curve(step_tol, b, c, 1);
    free_march_curve(curve);
    curve = next;
  }
  free_kernel_surface(a);
  free_kernel_surface(b);
}

int intersection_driver(PatchNet* a, PatchNet* b, double step_tol, double /*step_tol2*/, double /*accuracy1*/,
                        double accuracy, int mode, KernelResultList* out) {
  KernelDriverSetup setup;
  setup.error_line = "\n*** ERROR IN INTERSECTION: %d\n";
  setup.on_error = [out] { free_result_curves(out); };
  return run_kernel_driver(setup, [&] { intersection_core(a, b, step_tol, accuracy, mode, out); });
}
