#include "surfaces/kernel/vrb_bridges.h"

#include <cmath>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/bump_check.h"
#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/vrb_records.h"

namespace {

// The position after p, over a closed trace's end to its first; null at an
// open end.
MarchPosition* step_on(const MarchPosition* p, const MarchCurve* trace) {
  if (p->next) return p->next;
  return trace->closed && trace->first != p ? trace->first : nullptr;
}

double contact_distance(const MarchPosition* p, const MarchPosition* q, int surface) {
  const double* a = p->solver + 3 * surface;
  const double* b = q->solver + 3 * surface;
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// From p towards end until the arc length reaches length; the position
// before end when the walk gets there.
MarchPosition* walk(MarchPosition* p, MarchPosition* end, double length, int surface, const MarchCurve* trace) {
  double s = 0.0;
  MarchPosition* previous = p;
  for (MarchPosition* q = p; q;) {
    if (q == end) return previous;
    if (s >= length) return q;
    MarchPosition* next = step_on(q, trace);
    if (!next) return q;
    s += contact_distance(q, next, surface);
    previous = q;
    q = next;
  }
  return previous;
}

void recount(MarchCurve* trace) {
  int n = 0;
  const MarchPosition* last = nullptr;
  for (const MarchPosition* p = trace->first; p; p = p->next) {
    ++n;
    last = p;
    if (p->next == trace->first) break;
  }
  trace->count = n;
  if (last) trace->last = const_cast<MarchPosition*>(last);
}

struct Cut {
  MarchPosition* start;
  MarchPosition* end;
  double before;
  double after;
};

Cut measure(const BUMP* bump, MarchCurve* trace, double a, double b) {
  const int k = bump->surface;
  const double d = bridge_arc_length(bump->boundary_before, bump->first_root, k, trace);
  const double g = bridge_arc_length(bump->last_root, bump->boundary_after, k, trace);
  Cut c{};
  c.before = 0.5 * a > d ? 0.3 * a : 0.0;
  c.after = 0.5 * a > g ? 0.3 * a : 0.0;
  const double t = std::fmin(d, g);
  const double v = (a + b) / 2;
  const double margin = t <= 1.4 * v ? 0.9 * t : 1.26 * v;
  c.start = walk(bump->boundary_before, bump->first_root, d - margin, k, trace);
  c.end = walk(bump->last_root, bump->boundary_after, margin, k, trace);
  return c;
}

void free_bumps(BUMP* b) {
  while (b) {
    BUMP* next = b->next;
    kernel_free(b);
    b = next;
  }
}

// Bumps of the trace with their boundaries; every cut goes through on_cut
// and the next boundary before is its cut end.
template <class F>
void cut_trace_bumps(MarchCurve* trace, double radius, F on_cut) {
  if (!trace) return;
  // The roots are refined with the trace's own ball.
  MarchEngine& e = march_engine();
  auto* a = static_cast<KernelSurface*>(trace->solver_pointer[0]);
  auto* b = static_cast<KernelSurface*>(trace->solver_pointer[1]);
  if (a && b) {
    e.sxs_blend_mode = 1;
    e.sxs_blend_radius = radius;
    e.sxs_surface_a = a;
    e.sxs_surface_b = b;
    a->offset = (a->side == 1 ? 1.0 : -1.0) * radius;
    b->offset = (b->side == 1 ? 1.0 : -1.0) * radius;
  }
  BUMP* bumps = nullptr;
  bump_check(trace, &bumps);
  recount(trace);
  MarchPosition* before = trace->first;
  for (BUMP* bump = bumps; bump; bump = bump->next) {
    bump->boundary_before = before;
    bump->boundary_after = bump->next ? bump->next->first_root : trace->last;
    const Cut c = on_cut(bump);
    cut_positions(c.start, c.end, trace);
    recount(trace);
    before = c.end;
  }
  free_bumps(bumps);
}

void free_sections(BlendSection* s) {
  while (s) {
    BlendSection* next = s->next;
    kernel_free(s);
    s = next;
  }
}

// Whether the positions after from reach to along next links.
bool reaches(const MarchPosition* from, const MarchPosition* to) {
  for (const MarchPosition* p = from; p; p = p->next)
    if (p == to) return true;
  return false;
}

}  // namespace

double bridge_arc_length(const MarchPosition* p, const MarchPosition* q, int surface, const MarchCurve* trace) {
  double s = 0.0;
  for (const MarchPosition* r = p; r && r != q;) {
    const MarchPosition* next = step_on(r, trace);
    if (!next) break;
    s += contact_distance(r, next, surface);
    r = next;
  }
  return s;
}

void measure_bridge(BlendSpecialPoint* element, const BUMP* bump, MarchCurve* trace, double a, double b) {
  const Cut c = measure(bump, trace, a, b);
  element->setback_before = c.before;
  element->setback_after = c.after;
  element->trace = trace;
  element->side = bump->surface;
  element->first_position = c.start;
  element->second_position = c.end;
}

void cut_positions(MarchPosition* first, MarchPosition* last, MarchCurve* trace) {
  if (!first || first == last) return;
  MarchPosition* p = first->next;
  bool wrapped = false;
  if (!p && trace->closed) {
    p = trace->first;
    wrapped = true;
  }
  while (p && p != last) {
    MarchPosition* next = p->next;
    if (!next && trace->closed && !wrapped) {
      next = trace->first;
      wrapped = true;
    }
    if (p == trace->first) trace->first = last;
    free_position_record(p);
    --trace->count;
    p = next;
  }
  if (wrapped) {
    first->next = nullptr;
    trace->first = last;
    trace->last = first;
  } else {
    first->next = last;
  }
}

void bridge_trace_bumps(VrbSegment* segment) {
  const double r1 = segment->d[2], r2 = segment->d[3];
  BlendSpecialPoint* previous = nullptr;
  cut_trace_bumps(segment->large_trace, r2, [&](const BUMP* bump) {
    BlendSpecialPoint* e = new_blend_special_point_after(previous);
    if (!previous) segment->special_points = e;
    previous = e;
    e->owner = segment;
    measure_bridge(e, bump, segment->large_trace, r2, r1);
    return Cut{e->first_position, e->second_position, 0, 0};
  });
  const double mean = (r1 + r2) / 2;
  cut_trace_bumps(segment->small_trace, r1, [&](const BUMP* bump) { return measure(bump, segment->small_trace, mean, mean); });
}

void cut_segment_bumps(VrbSegmentSet* set) {
  if (!set) return;
  march_engine().sxs_released_surface = nullptr;
  for (int i = 0; i < set->segment_count; ++i) bridge_trace_bumps(&set->segments[i]);
  for (int i = 0; i < set->segment_count; ++i) classify_bridges(&set->segments[i]);
  for (int i = 0; i < set->segment_count; ++i) merge_short_bridges(&set->segments[i]);
}

void classify_bridges(VrbSegment* segment) {
  BlendSpecialPoint* head = segment->special_points;
  if (!head) return;
  BlendSpecialPoint* e = head;
  do {
    const bool before = e->setback_before != 0.0, after = e->setback_after != 0.0;
    e->kind = before && after ? 2 : before ? 0 : after ? 1 : 3;
    e = e->next;
  } while (e != head);
}

void merge_short_bridges(VrbSegment* segment) {
  BlendSpecialPoint* head = segment->special_points;
  if (!head) return;
  int n = 0;
  BlendSpecialPoint* e = head;
  do {
    ++n;
    e = e->next;
  } while (e != head);
  BlendSpecialPoint* p = head;
  for (int i = 0; i < n; ++i) {
    BlendSpecialPoint* q = p->next;
    if ((p->kind != 1 && p->kind != 2) || q == p || !reaches(p->second_position, q->first_position)) {
      p = q;
      continue;
    }
    // The short piece between the two bridges goes with p's cut end and
    // q's cut start.
    for (MarchPosition* r = p->second_position; r != q->first_position;) {
      MarchPosition* next = r->next;
      free_position_record(r);
      r = next;
    }
    free_position_record(q->first_position);
    q->first_position = p->first_position;
    p->first_position->next = q->second_position;
    q->setback_before = 0.0;
    q->kind = q->kind == 0 ? 3 : q->kind == 2 ? 1 : q->kind;
    p->previous->next = q;
    q->previous = p->previous;
    if (segment->special_points == p) segment->special_points = q;
    kernel_free(p);
    if (segment->large_trace) recount(segment->large_trace);
    p = q;
  }
}

void free_special_point_rings(VrbSegmentSet* set) {
  if (!set) return;
  for (int i = 0; i < set->segment_count; ++i) {
    VrbSegment& s = set->segments[i];
    BlendSpecialPoint* head = s.special_points;
    if (!head) continue;
    head->previous->next = nullptr;
    for (BlendSpecialPoint* e = head; e;) {
      BlendSpecialPoint* next = e->next;
      if (e->piece_trace) free_march_curve(e->piece_trace);
      free_sections(e->sections);
      free_patch_cells(e->first_patch);
      e->count = 0;
      kernel_free(e);
      e = next;
    }
    s.special_points = nullptr;
  }
}

void free_vrb_segments(VrbSegmentSet* set) {
  if (!set) return;
  if (set->work) kernel_free(set->work);
  if (set->run_starts) kernel_free(set->run_starts);
  for (int i = 0; i < set->segment_count; ++i) {
    VrbSegment& s = set->segments[i];
    for (double* v : {s.radius_weights, s.small_chord_params, s.large_chord_params})
      if (v) kernel_free(v);
    if (s.small_trace) free_march_curve(s.small_trace);
    if (s.large_trace) free_march_curve(s.large_trace);
    if (s.small_spine) free_kernel_bspline_curve(s.small_spine);
    if (s.large_spine) free_kernel_bspline_curve(s.large_spine);
    if (s.spine.s1.type == kSCurveBSpline && s.spine.s1.curve &&
        s.spine.s1.curve != s.small_spine && s.spine.s1.curve != s.large_spine)
      free_kernel_bspline_curve(static_cast<KernelBSplineCurve*>(s.spine.s1.curve));
    if (s.final_trace) free_march_curve(s.final_trace);
    free_sections(s.sections);
    free_patch_cells(s.first_patch);
    s = VrbSegment{};
  }
  kernel_free(set->segments);
  kernel_free(set);
}
