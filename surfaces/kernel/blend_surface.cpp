#include "surfaces/kernel/blend_surface.h"

#include <algorithm>
#include <cmath>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/traced_curve_fit.h"

namespace {

constexpr int kMaxLocateInserts = 60;

// A section's parameter back on the patch border it was nudged off (by a
// hundred machine epsilons), so that successive boundary points share a
// patch as the fit needs.
double unnudged(double p) {
  const double r = std::round(p);
  return std::fabs(p - r) < 1e-12 ? r : p;
}

BlendState& blend() { return kernel_context().blend; }

// The lists a construction appends to.
struct Strip {
  int count = 0;
  BlendSection* first_section = nullptr;
  BlendSection* last_section = nullptr;
  PatchCell* first_patch = nullptr;
  PatchCell* last_patch = nullptr;

  void run(MarchCurve* curve, MarchPosition* from, MarchPosition* to) {
    BlendSection** sections = first_section ? &last_section : &first_section;
    PatchCell** patches = first_patch ? &last_patch : &first_patch;
    blend_sections_run(curve, from, to, &count, sections, &last_section, patches, &last_patch);
    if (!last_patch) last_patch = first_patch;
  }
  void bridge(MarchCurve* curve, BUMP* gap) {
    if (!last_section || !last_patch) kernel_memory_error(21);
    bridge_blend_gap(curve, gap, &count, &last_section, &last_patch);
  }
  void free_sections() {
    for (BlendSection* s = first_section; s;) {
      BlendSection* next = s->next;
      kernel_free(s);
      if (s == last_section) break;
      s = next;
    }
    first_section = last_section = nullptr;
  }
};

}  // namespace

double chord_length(const MarchPosition* p, int side) {
  if (!p || !p->next) kernel_memory_error(21);
  return std::sqrt(dvec3_dist2(p->solver + 3 * side, p->next->solver + 3 * side));
}

double arc_length(const MarchPosition* from, const MarchPosition* to, int side) {
  double sum = 0;
  for (const MarchPosition* p = from; p && p != to; p = p->next) sum += chord_length(p, side);
  return sum;
}

MarchPosition* locate_by_arc_length(MarchPosition* p, double target, double accuracy, int side) {
  if (!(target > 0)) return p;
  MarchCurve* curve = blend().assembling;
  for (int inserts = 0;; ++inserts) {
    MarchPosition* q = p;
    double s = 0, S = chord_length(q, side);
    while (S < target) {
      q = q->next;
      s = S;
      S += chord_length(q, side);
    }
    const double before = target - s, beyond = S - target;
    if (beyond > before) {
      if (before < accuracy) return q;
    } else if (beyond < accuracy) {
      return q->next;
    }
    if (!curve || inserts >= kMaxLocateInserts) return beyond > before ? q : q->next;
    InPos(q, curve);
    p = q;
    target = before;
  }
}

void trim_gap(BUMP* gap, double r0) {
  const int side = gap->surface == 1 ? 1 : 0;
  const double b = arc_length(gap->boundary_before, gap->first_root, side);
  const double c = arc_length(gap->last_root, gap->boundary_after, side);
  if (!(b > 0) || !(c > 0)) kernel_memory_error(21);
  const double e = std::min({r0, b, c}) / 3;
  const double accuracy = e / 10;
  gap->trimmed_start = locate_by_arc_length(gap->boundary_before, b - e, accuracy, side);
  gap->trimmed_end = locate_by_arc_length(gap->last_root, e, accuracy, side);
}

void make_blend_boundary(const BlendSection* sections, const MarchCurve* curve, KernelResultCurve* result) {
  int count = 0;
  for (const BlendSection* s = sections; s; s = s->next) ++count;
  if (!size_result_curve(result, count, 2)) kernel_memory_error(2);
  result->space_b.assign(6 * static_cast<std::size_t>(count), 0.0);
  result->closed = curve->closed;
  int k = 0;
  for (const BlendSection* s = sections; s; s = s->next, ++k) {
    const double* f = s->filler_data;
    for (int side = 0; side < 2; ++side) {
      double* q = result->param(side, k);
      q[0] = unnudged(f[2 * side]);
      q[1] = unnudged(f[2 * side + 1]);
      q[2] = f[8 + 2 * side];
      q[3] = f[8 + 2 * side + 1];
      q[4] = f[12 + 2 * side];
      q[5] = f[12 + 2 * side + 1];
      double* x = side == 0 ? result->point(k) : &result->space_b[6 * static_cast<std::size_t>(k)];
      const double* row = s->row[side == 0 ? 0 : 3];
      const double* t = s->row_tangent[side == 0 ? 0 : 3];
      const double len = dvec3_length(t);
      for (int c = 0; c < 3; ++c) {
        x[c] = row[c];
        x[3 + c] = len > 0 ? t[c] / len : 0.0;
      }
    }
  }
}

void assemble_blend_surface(MarchCurve* curve, BUMP* bumps, KernelResultCurve* result, PatchNet* net) {
  if (!curve || !curve->first) kernel_memory_error(21);
  BlendState& st = blend();
  st.assembling = curve;
  const double tol = curve->m_eps;
  const double r0 = curve->first->offset;
  MarchPosition* last = curve->first;
  MarchPosition* before_last = nullptr;
  for (MarchPosition* p = curve->first; p->next; p = p->next) {
    before_last = p;
    last = p->next;
  }
  curve->last = last;
  Strip strip;
  if (!bumps) {
    strip.run(curve, curve->first, last);
  } else {
    const bool closed = curve->closed && before_last;
    if (closed) {
      // The last position repeats the first: the ring goes through the first.
      before_last->next = curve->first;
      for (BUMP* b = bumps; b; b = b->next) {
        if (b->first_root == last) b->first_root = before_last;
        if (b->last_root == last) b->last_root = before_last;
      }
    }
    BUMP* final_gap = bumps;
    while (final_gap->next) final_gap = final_gap->next;
    for (BUMP* b = bumps; b; b = b->next) {
      b->boundary_before = b == bumps ? (closed ? final_gap->last_root : curve->first) : nullptr;
      b->boundary_after = b->next ? b->next->first_root : (closed ? bumps->first_root : last);
    }
    for (BUMP* b = bumps->next, *p = bumps; b; p = b, b = b->next) b->boundary_before = p->last_root;
    struct RestoreLink {
      MarchPosition* at;
      MarchPosition* last;
      ~RestoreLink() {
        if (at) at->next = last;
      }
    } restore{closed ? before_last : nullptr, last};
    for (BUMP* b = bumps; b; b = b->next) trim_gap(b, r0);
    MarchPosition* start = closed ? final_gap->trimmed_end : curve->first;
    for (BUMP* b = bumps; b; b = b->next) {
      strip.run(curve, start, b->trimmed_start);
      strip.bridge(curve, b);
      start = b->trimmed_end;
    }
    if (!closed) strip.run(curve, start, last);
    if (strip.last_section) strip.last_section->next = nullptr;
  }
  net->closed = curve->closed ? 1 : 0;
  write_blend_net(strip.count, strip.first_patch, net);
  make_blend_boundary(strip.first_section, curve, result);
  auto* a = static_cast<KernelSurface*>(curve->solver_pointer[0]);
  auto* b = static_cast<KernelSurface*>(curve->solver_pointer[1]);
  fit_traced_curve(tol, a, result, 0);
  fit_traced_curve(tol, b, result, 1);
  free_patch_list(strip.first_patch);
  strip.free_sections();
  st.assembling = nullptr;
}

void weight_blend_rows(double a, double b, PatchNet* net) {
  const std::size_t cols = 3 * static_cast<std::size_t>(net->n) + 1;
  double* r0 = net->net;
  double* r1 = r0 + 3 * cols;
  double* r2 = r1 + 3 * cols;
  double* r3 = r2 + 3 * cols;
  for (std::size_t i = 0; i < 3 * cols; ++i) {
    r1[i] = a * r1[i] + (1 - a) * r0[i];
    r2[i] = b * r2[i] + (1 - b) * r3[i];
  }
}
