#include "surfaces/kernel/blend_bridge.h"

#include <cmath>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/section_chain_fit.h"
#include "surfaces/kernel/sxs.h"

namespace {

BridgeState& state() { return kernel_context().bridge; }

// Below this 1 - a^2 the end tangents count as parallel.
constexpr double kParallelTangents = 1e-12;
constexpr double kParallelNormals = 0.01;
constexpr double kFarCentre = 1000.0;

// Besides what SectionFitScope keeps: the side-2 skip flag, the standard
// fillers' position-data hook and their result, put back by any way out.
class BridgeFitGuard {
 public:
  BridgeFitGuard() {
    skip_ = kernel_context().section_fit.skip_side2;
    const BlendSectionState& b = kernel_context().blend_sections;
    data_ = b.position_data;
    data_user_ = b.position_user;
    result_ = b.result;
  }
  ~BridgeFitGuard() {
    set_patch_fit_skip_side2(skip_);
    set_section_position_data(&data_, &data_user_);
    kernel_context().blend_sections.result = result_;
  }
  BridgeFitGuard(const BridgeFitGuard&) = delete;
  BridgeFitGuard& operator=(const BridgeFitGuard&) = delete;

 private:
  SectionFitScope scope_;
  int skip_ = 0;
  SectionPositionData data_ = nullptr;
  void* data_user_ = nullptr;
  MarchCurve* result_ = nullptr;
};

void set_bridge_tolerances(const MarchCurve* result) {
  const double v = result->m_eps;
  set_patch_fit_tolerances(v, 10 * v);
  set_patch_fit_skip_side2(0);
}

// Sides p and q between positions P and Q; the context and the control
// points in the state.
void build_bridge(BumpContext* context, const MarchPosition* P, const MarchPosition* Q, bool swapped) {
  BridgeState& st = state();
  BridgeSide sides[2];
  const int first_var[2] = {swapped ? 1 : 3, swapped ? 3 : 1};  // 1-based u of p, q
  sides[0].surface = swapped ? st.s1 : st.s2;
  sides[1].surface = swapped ? st.s2 : st.s1;
  for (int s = 0; s < 2; ++s) {
    const int i = first_var[s];
    BridgeSide& side = sides[s];
    side.start.uv[0] = P->x[i];
    side.start.uv[1] = P->x[i + 1];
    side.start.duv[0] = P->tangent_out[i];
    side.start.duv[1] = P->tangent_out[i + 1];
    side.end.uv[0] = Q->x[i];
    side.end.uv[1] = Q->x[i + 1];
    side.end.duv[0] = Q->tangent_in[i];
    side.end.duv[1] = Q->tangent_in[i + 1];
    bridge_end_frames(&side);
  }
  bridge_cubic(&sides[0], &context->first, st.control[0]);
  bridge_cubic(&sides[1], &context->second, st.control[1]);
  // Weights that make both sides move alike at the ends.
  double* p = st.control[0];
  double* q = st.control[1];
  const double k0 = dvec3_length(sides[1].start.V) / dvec3_length(sides[0].start.V);
  const double k1 = dvec3_length(sides[1].end.V) / dvec3_length(sides[0].end.V);
  const struct {
    int inner, end;
    double k;
  } ends[2] = {{4, 0, k0}, {8, 12, k1}};
  for (const auto& e : ends) {
    const double ratio = hvec4_distance(p + e.inner, p + e.end) / (hvec4_distance(q + e.inner, q + e.end) * e.k);
    const double w = 2 / (ratio + 1);
    for (int c = 0; c < 3; ++c) {
      q[e.inner + c] *= w;
      p[e.inner + c] *= w * ratio;
    }
    q[e.inner + 3] = w;
    p[e.inner + 3] = w * ratio;
  }
  context->first.curve = new_bezier_hodograph(3, 2, p);
  context->second.curve = new_bezier_hodograph(3, 2, q);
  bridge_centre(&sides[0], context->p);
}

// Traces the bump of the context with tolerance tol; kernel error 19 without
// positions.
MarchCurve* trace_bridge(double tol) {
  BridgeState& st = state();
  MarchCurve* holder = nullptr;
  MarchCurve* traced = bump_march(&st.context, &holder, tol);
  if (!traced || !traced->first) kernel_memory_error(19);
  st.result = traced;
  return traced;
}

SectionHooks bridge_hooks() {
  SectionHooks h = standard_section_hooks();
  h.count = bridge_component_count;
  h.gap = bridge_gap_threshold;
  h.insert = bridge_insert_position;
  return h;
}

// Fits the bridge trace with fresh lists.
void fit_bridge(int* count, BlendSection** sections, BlendSection** last_section, PatchCell** cells,
                PatchCell** last_cell) {
  BridgeState& st = state();
  set_section_hooks(bridge_hooks());
  SectionPositionData data = bridge_copy_params;
  void* user = nullptr;
  set_section_position_data(&data, &user);
  fit_section_chain(0, st.result->first, st.result->last, count, sections, last_section, cells, last_cell);
}

// Releases the bump march's engine and curves.
void release_bridge() {
  BridgeState& st = state();
  march_free_workspace();
  const MarchEngine& e = march_engine();
  if (e.sxs_surface_a && e.sxs_surface_b) sxs_reinstall();
  march_restore_mode();
  free_bezier_hodograph(st.context.first.curve);
  free_bezier_hodograph(st.context.second.curve);
  st.context.first.curve = nullptr;
  st.context.second.curve = nullptr;
}

// The sections strictly between first and last (null when none); the two
// ends are freed.
BlendSection* inner_sections(BlendSection* first, BlendSection* last, BlendSection** inner_last) {
  *inner_last = nullptr;
  if (!first) return nullptr;
  BlendSection* inner = first == last ? nullptr : first->next;
  if (inner == last) inner = nullptr;
  if (inner) {
    BlendSection* s = inner;
    while (s->next != last) s = s->next;
    s->next = nullptr;
    *inner_last = s;
  }
  kernel_free(first);
  if (last && last != first) kernel_free(last);
  return inner;
}

bool same_target(const MarchPosition* last, const MarchPosition* target, bool swapped) {
  for (int i = 1; i <= 4; ++i) {
    const int j = swapped ? (i + 1) % 4 + 1 : i;  // 1..4 -> 3, 4, 1, 2
    if (last->x[i] != target->x[j]) return false;
  }
  return true;
}

void close_bridge(MarchPosition* target, bool swapped, MarchCurve* bridge) {
  if (same_target(bridge->last, target, swapped)) return;
  MarchPosition* copy = append_position_copy(bridge, target);
  if (!swapped) return;
  for (double* v : {copy->x, copy->tangent_out, copy->tangent_in}) {
    swap_doubles(v + 1, v + 3);
    swap_doubles(v + 2, v + 4);
  }
}

// The lines X0 + s D0 and X1 + t D1 (unit directions): 1 - (D0 . D1)^2, and
// when that is positive the parameters s0, t1 of the feet of their common
// perpendicular (t1 measured backwards from X1).
double common_perpendicular(const double* X0, const double* D0, const double* X1, const double* D1, double* s0,
                            double* t1) {
  double chord[3];
  dvec3_sub(X1, X0, chord);
  const double a = dvec3_dot(D0, D1), b = dvec3_dot(D0, chord), c = dvec3_dot(D1, chord);
  const double d = 1 - a * a;
  if (d > 0) {
    *s0 = (b - a * c) / d;
    *t1 = (c - a * b) / d;
  }
  return d;
}

bool piece_swapped(const BlendSpecialPoint* piece) { return piece->side == 1; }
bool bump_swapped(const BUMP* bump) { return bump->surface == 1; }

const MarchCurve* traced(const MarchCurve* trace) {
  if (!trace || !trace->first || !trace->last) kernel_memory_error(1);
  return trace;
}

}  // namespace

void swap_doubles(double* a, double* b) {
  const double t = *a;
  *a = *b;
  *b = t;
}

void bridge_end_frame(KernelSurface* surface, BridgeFrame* f) {
  double d[12];
  INQ_SURF(surface, f->uv[0], f->uv[1], 1, d);
  const double* su = d + 6;
  const double* sv = d + 3;
  dvec3_copy(d, f->X);
  dvec3_lincomb2(f->duv[0], su, f->duv[1], sv, f->V);
  const double length = dvec3_length(f->V);
  dvec3_scale(1 / length, f->V, f->V1);
  double n[3];
  dvec3_cross(su, sv, n);
  dvec3_scale(1 / dvec3_length(n), n, f->N1);
}

void bridge_end_frames(BridgeSide* side) {
  bridge_end_frame(side->surface, &side->start);
  bridge_end_frame(side->surface, &side->end);
}

void bridge_cubic(const BridgeSide* side, BumpHalf* half, double* R) {
  half->surface = side->surface;
  half->start[0] = side->start.uv[0];
  half->start[1] = side->start.uv[1];
  half->end[0] = side->end.uv[0];
  half->end[1] = side->end.uv[1];
  const double* X0 = side->start.X;
  const double* X1 = side->end.X;
  const double* T0 = side->start.V1;
  const double* T1 = side->end.V1;
  double l0 = 0, l1 = 0;
  if (common_perpendicular(X0, T0, X1, T1, &l0, &l1) < kParallelTangents) {
    l0 = l1 = 2 * dvec3_dist(X0, X1) / 3;
  }
  l0 /= 2;
  l1 /= 2;
  dvec3_copy(X0, R);
  dvec3_lincomb2(1, X0, l0, T0, R + 4);
  dvec3_lincomb2(1, X1, -l1, T1, R + 8);
  dvec3_copy(X1, R + 12);
  R[3] = R[7] = R[11] = R[15] = 1;
}

void bridge_centre(const BridgeSide* side, double* centre) {
  const double* X0 = side->start.X;
  const double* X1 = side->end.X;
  const double* N0 = side->start.N1;
  const double* N1 = side->end.N1;
  double s0 = 0, t1 = 0;
  if (common_perpendicular(X0, N0, X1, N1, &s0, &t1) > kParallelNormals) {
    dvec3_lincomb4(0.5, X0, s0 / 2, N0, 0.5, X1, -t1 / 2, N1, centre);
  } else {
    dvec3_lincomb3(0.5, X0, 0.5, X1, kFarCentre, N0, centre);
  }
}

MarchPosition* append_position_copy(MarchCurve* result, const MarchPosition* position) {
  // Room for the result's variables, so that an insertion next to the copy
  // reads only its own arrays; the entries past the four parameters come
  // from the result's last position.
  MarchPosition* last = result->last;
  const int n = last && last->n > 4 ? last->n : 4;
  MarchPosition* copy = march_new_position(n);
  for (int i = 1; i <= n; ++i) {
    const bool own = i <= 4;
    copy->x[i] = own ? position->x[i] : last->x[i];
    copy->tangent_out[i] = own ? position->tangent_out[i] : last->tangent_out[i];
    copy->tangent_in[i] = own ? position->tangent_in[i] : last->tangent_in[i];
  }
  copy->offset = position->offset;
  copy->m_peps = position->m_peps;
  copy->flags = position->flags;
  copy->next = nullptr;
  if (last)
    last->next = copy;
  else
    result->first = copy;
  result->last = copy;
  return copy;
}

void bridge_close_section(MarchPosition* target, BlendSpecialPoint* piece, MarchCurve* bridge) {
  close_bridge(target, piece_swapped(piece), bridge);
}

void bridge_close_curve(BUMP* bump, MarchCurve* bridge) { close_bridge(bump->last_root, bump_swapped(bump), bridge); }

void bridge_copy_params(BlendSection* section, void*) {
  const MarchPosition* p = section->position;
  const double* groups[4] = {p->x, p->tangent_out, p->tangent_out, p->tangent_in};
  const bool swap = state().not_swapped == 0;
  for (int g = 0; g < 4; ++g)
    for (int i = 0; i < 4; ++i) section->filler_data[4 * g + i] = groups[g][1 + (swap ? (i + 2) % 4 : i)];
}

void bridge_insert_position(BlendSection* section, void*) {
  const int window = set_patch_window(0);
  InPos(section->position, state().result);
  set_patch_window(window);
}

double bridge_gap_threshold(void*) { return 25 * patch_fit_tolerance2(); }

int bridge_component_count(void*) { return 6; }

void bridge_setup_section(BlendSpecialPoint* piece, int sign_a, int sign_b) {
  BridgeState& st = state();
  const MarchCurve* trace = traced(piece->piece_trace);
  const MarchCurve* before = traced(piece->previous ? piece->previous->piece_trace : nullptr);
  st.not_swapped = piece_swapped(piece) ? 0 : 1;
  st.s1 = static_cast<KernelSurface*>(trace->solver_pointer[0]);
  st.s2 = static_cast<KernelSurface*>(trace->solver_pointer[1]);
  st.result = nullptr;
  set_bridge_tolerances(trace);
  blend_sections_init_surfaces(st.s1, st.s2, sign_a, sign_b, before->last);
}

void bridge_setup_curve(MarchCurve* result, BUMP* bump) {
  BridgeState& st = state();
  st.not_swapped = bump_swapped(bump) ? 0 : 1;
  st.s1 = static_cast<KernelSurface*>(result->solver_pointer[0]);
  st.s2 = static_cast<KernelSurface*>(result->solver_pointer[1]);
  st.result = nullptr;
  set_bridge_tolerances(result);
  section_fit_setup_from_result(result);
}

void build_bridge_curves(BumpContext* context, BlendSpecialPoint* piece) {
  build_bridge(context, piece->previous->piece_trace->last, piece->piece_trace->first, piece_swapped(piece));
}

void build_bridge_curves_for_bump(BUMP* bump, BumpContext* context) {
  build_bridge(context, bump->first_root, bump->last_root, bump_swapped(bump));
}

void bridge_section_gap(BlendSpecialPoint* piece, int sign_a, int sign_b) {
  if (piece->kind == kSpecialSegmentEnd) return;
  BridgeFitGuard guard;
  BridgeState& st = state();
  bridge_setup_section(piece, sign_a, sign_b);
  build_bridge_curves(&st.context, piece);
  MarchCurve* bridge = trace_bridge(0.1 * piece->piece_trace->m_eps);
  bridge_close_section(piece->piece_trace->first, piece, bridge);
  int count = 0;
  BlendSection* sections = nullptr;
  BlendSection* last_section = nullptr;
  PatchCell* cells = nullptr;
  PatchCell* last_cell = nullptr;
  fit_bridge(&count, &sections, &last_section, &cells, &last_cell);
  release_bridge();
  BlendSection* inner_last = nullptr;
  BlendSection* inner = inner_sections(sections, last_section, &inner_last);
  if (inner) {
    inner_last->next = piece->sections;
    if (!piece->sections) piece->last_section = inner_last;
    piece->sections = inner;
  }
  if (cells) {
    last_cell->next = piece->first_patch;
    if (!piece->first_patch) piece->last_patch = last_cell;
    piece->first_patch = cells;
  }
  piece->count += count;
}

void bridge_curve_gap(MarchCurve* result, BUMP* bump, int* count, BlendSection** sections,
                      BlendSection** last_section, PatchCell** cells, PatchCell** last_cell) {
  BridgeFitGuard guard;
  BridgeState& st = state();
  bridge_setup_curve(result, bump);
  build_bridge_curves_for_bump(bump, &st.context);
  MarchCurve* bridge = trace_bridge(result->m_eps);
  bridge_close_curve(bump, bridge);
  BlendSection* local = nullptr;
  BlendSection* local_last = nullptr;
  fit_bridge(count, &local, &local_last, cells, last_cell);
  release_bridge();
  BlendSection* inner_last = nullptr;
  BlendSection* inner = inner_sections(local, local_last, &inner_last);
  if (inner) {
    if (*sections)
      (*sections)->next = inner;
    else
      *sections = inner;
  }
  if (last_section) *last_section = inner ? inner_last : *sections;
}
