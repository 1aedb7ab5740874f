#include "surfaces/kernel/blend_sections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "surfaces/kernel/blend_bridge.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/section_chain_fit.h"

namespace {

BlendSectionState& state() { return kernel_context().blend_sections; }

// The least |nA + nB|^2 of a centre-driven section.
constexpr double kMinNormalSum2 = 0.001;

struct ContactFrame {
  double p[3], su[3], sv[3], n[3], nu[3], nv[3];
};

void frame_at(const KernelSurface* s, double u, double v, int sign, ContactFrame* f) {
  double d[27];
  INQ_SURF(s, u, v, 2, d);
  const double* suu = d + 18;
  const double* suv = d + 12;
  const double* svv = d + 6;
  dvec3_copy(d, f->p);
  dvec3_copy(d + 9, f->su);
  dvec3_copy(d + 3, f->sv);
  dvec3_cross(f->su, f->sv, f->n);
  const double len = dvec3_length(f->n);
  const double e = dvec3_dot(f->su, f->su), ff = dvec3_dot(f->su, f->sv), g = dvec3_dot(f->sv, f->sv);
  const double det = e * g - ff * ff;
  if (!(det > 0) || 0.001 * ff * ff > det || !(len > 0)) kernel_memory_error(8);
  dvec3_scale((sign == -1 ? -1.0 : 1.0) / len, f->n, f->n);
  const double l = dvec3_dot(suu, f->n), m = dvec3_dot(suv, f->n), nn = dvec3_dot(svv, f->n);
  dvec3_lincomb2((ff * m - g * l) / det, f->su, (ff * l - e * m) / det, f->sv, f->nu);
  dvec3_lincomb2((ff * nn - g * m) / det, f->su, (ff * m - e * nn) / det, f->sv, f->nv);
}

// Normalises the four components of the direction in use (filler data 4..7).
void normalise_direction(BlendSection* s) {
  double* t = s->filler_data + 4;
  const double len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2] + t[3] * t[3]);
  if (!(len >= state().eps)) kernel_memory_error(6);
  for (int i = 0; i < 4; ++i) t[i] /= len;
}

void position_data(BlendSection* s) {
  const BlendSectionState& st = state();
  if (st.position_data)
    st.position_data(s, st.position_user);
  else
    copy_position_to_section(s, nullptr);
}

// The cross-section at the parameters of filler data 0..3, with derivatives
// along direction 4..7: kind 0 the circular arc of the ball of handle
// constant E; kind 1 the arc about the position's centre (x[5..7], its rate
// in the tangent's components 5..7, incoming at an interval end), the
// handle at A scaled by |P3 - C| and the one at B by |P0 - C|.
void make_section(BlendSection* s, bool at_end) {
  const BlendSectionState& st = state();
  if (st.kind != 0 && st.kind != 1) kernel_memory_error(1);
  const double* x = s->filler_data;
  const double* t = s->filler_data + 4;
  ContactFrame fa, fb;
  frame_at(st.surface[0], x[0], x[1], st.sign[0], &fa);
  frame_at(st.surface[1], x[2], x[3], st.sign[1], &fb);
  const double* na = fa.n;
  const double* nb = fb.n;
  const double a = dvec3_dot(na, nb);
  const double c = std::sqrt(1 + a);
  const double f = c * (c + std::sqrt(2.0));
  // Opposite normals leave the plane of the arc undetermined.
  if (!(f > 0) || (st.kind == 1 && 2 * (1 + a) < kMinNormalSum2)) kernel_memory_error(7);
  double ta[3], tb[3];
  dvec3_lincomb2(a, na, -1, nb, ta);
  dvec3_lincomb2(a, nb, -1, na, tb);
  dvec3_copy(fa.p, s->row[0]);
  dvec3_copy(fb.p, s->row[3]);
  dvec3_copy(na, s->side_normal[0]);
  dvec3_copy(nb, s->side_normal[1]);

  double dna[3], dnb[3];
  dvec3_lincomb2(t[0], fa.nu, t[1], fa.nv, dna);
  dvec3_lincomb2(t[2], fb.nu, t[3], fb.nv, dnb);
  double* d = &s->row_tangent[0][0];
  dvec3_lincomb2(t[0], fa.su, t[1], fa.sv, s->row_tangent[0]);
  dvec3_lincomb2(t[2], fb.su, t[3], fb.sv, s->row_tangent[3]);

  // Handle factors on ta and tb and their rates along the direction.
  double ea = st.handle / f, eb = ea, ea_rate = 0, eb_rate = 0;
  if (st.kind == 1) {
    const MarchPosition* p = s->position;
    const double* raw = at_end ? p->tangent_in : p->tangent_out;
    const double scale = std::sqrt(raw[1] * raw[1] + raw[2] * raw[2] + raw[3] * raw[3] + raw[4] * raw[4]);
    const double* centre = p->x + 5;
    double dc[3], pa[3], pb[3], va[3], vb[3];
    dvec3_scale(scale > 0 ? 1 / scale : 0.0, raw + 5, dc);
    dvec3_sub(s->row[0], centre, pa);
    dvec3_sub(s->row[3], centre, pb);
    dvec3_sub(s->row_tangent[0], dc, va);
    dvec3_sub(s->row_tangent[3], dc, vb);
    const double ra = dvec3_length(pa), rb = dvec3_length(pb);
    const double ra_rate = ra > 0 ? dvec3_dot(pa, va) / ra : 0.0, rb_rate = rb > 0 ? dvec3_dot(pb, vb) / rb : 0.0;
    ea = 4.0 / 3.0 * rb / f;
    eb = 4.0 / 3.0 * ra / f;
    ea_rate = 4.0 / 3.0 * rb_rate / f;
    eb_rate = 4.0 / 3.0 * ra_rate / f;
  }
  dvec3_lincomb2(1, fa.p, ea, ta, s->row[1]);
  dvec3_lincomb2(1, fb.p, eb, tb, s->row[2]);
  const double da = dvec3_dot(dna, nb) + dvec3_dot(na, dnb);
  const double g = (1 / (std::sqrt(2.0) * c) + 1) * da / f;
  dvec3_lincomb6(1, s->row_tangent[0], (da - g * a) * ea, na, g * ea, nb, a * ea, dna, -ea, dnb, ea_rate, ta,
                 s->row_tangent[1]);
  dvec3_lincomb6(1, s->row_tangent[3], (da - g * a) * eb, nb, g * eb, na, a * eb, dnb, -eb, dna, eb_rate, tb,
                 s->row_tangent[2]);
  double len = 0;
  for (int i = 0; i < 12; ++i) len += d[i] * d[i];
  len = std::sqrt(len);
  if (len > 0)
    for (int i = 0; i < 12; ++i) d[i] /= len;
}

// Moves the parameters of surface side (0, 1) in data towards those in
// toward by fraction; a periodic parameter on its first or last knot goes
// just inside on the neighbour's side instead.
void nudge_side(double* data, const double* toward, int side, double fraction) {
  const KernelSurface* s = state().surface[side];
  for (int d = 0; d < 2; ++d) {
    double& p = data[2 * side + d];
    const double q = toward[2 * side + d];
    const int count = d == 0 ? s->n : s->m;
    const double* knots = d == 0 ? s->u_params : s->v_params;
    const bool periodic = s->closed == 3 || s->closed == d + 1;
    if (periodic && (p == knots[0] || p == knots[count]))
      p = q < knots[1] ? fraction : knots[count] - fraction;
    else
      p += (q - p) * fraction;
  }
}

void nudge(double* data, const double* toward, double fraction) {
  nudge_side(data, toward, 0, fraction);
  nudge_side(data, toward, 1, fraction);
}

}  // namespace

int set_section_kind(int kind) {
  const int old = state().kind;
  state().kind = kind;
  return old;
}

void contact_frame(const KernelSurface* s, double u, double v, int side, double p[3], double su[3], double sv[3],
                   double n[3], double dn_du[3], double dn_dv[3]) {
  ContactFrame f;
  frame_at(s, u, v, side, &f);
  dvec3_copy(f.p, p);
  dvec3_copy(f.su, su);
  dvec3_copy(f.sv, sv);
  dvec3_copy(f.n, n);
  dvec3_copy(f.nu, dn_du);
  dvec3_copy(f.nv, dn_dv);
}

void orient_section_derivatives(BlendSection* p, BlendSection* q, const BlendSection* r) {
  double d[3];
  dvec3_sub(r->row[0], p->row[0], d);
  if (dvec3_dot(d, q->row_tangent[0]) >= 0) return;
  for (auto& t : q->row_tangent) dvec3_scale(-1, t, t);
}

void section_from_chord(BlendSection* section, const double direction[3]) {
  double h[3];
  dvec3_sub(section->row[3], section->row[0], h);
  const double length = dvec3_length(h);
  if (!(length > 0.001)) kernel_memory_error(1);
  double unit[3], w[3];
  dvec3_scale(1 / length, h, unit);
  dvec3_lincomb2(1, direction, -dvec3_dot(direction, unit), unit, w);
  const double* na = section->side_normal[0];
  const double* nb = section->side_normal[1];
  const double a = std::clamp(dvec3_dot(na, nb), -1.0, 1.0);
  const double q = 2 / (3 * (1 + std::sqrt((a + 1) / 2)));
  double ba[3], bb[3];
  dvec3_cross(na, w, ba);
  dvec3_cross(w, nb, bb);
  dvec3_normalize(ba);
  dvec3_normalize(bb);
  const double sign = dvec3_dot(ba, nb) > 0 ? -1 : 1;
  dvec3_lincomb2(1, section->row[0], sign * q * length, ba, section->row[1]);
  dvec3_lincomb2(1, section->row[3], sign * q * length, bb, section->row[2]);
}

SectionFitScope::SectionFitScope() : window_(set_patch_window(0)) {
  const SectionFitState& s = kernel_context().section_fit;
  hooks_ = s.hooks;
  tol_ = s.tol;
  angtol_ = s.angtol;
}

SectionFitScope::~SectionFitScope() {
  set_patch_window(window_);
  set_section_hooks(hooks_);
  set_patch_fit_tolerances(tol_, angtol_);
}

double section_epsilon() {
  volatile double x = 1;
  while (1 + x / 2 != 1) x = x / 2;
  return x / 2;
}

void blend_sections_init_surfaces(KernelSurface* surface1, KernelSurface* surface2, int sign1, int sign2,
                       const MarchPosition* position) {
  BlendSectionState& st = state();
  st.surface[0] = surface1;
  st.surface[1] = surface2;
  st.sign[0] = sign1;
  st.sign[1] = sign2;
  st.eps = section_epsilon();
  const double* x = position->x;
  ContactFrame fa, fb;
  frame_at(surface1, x[1], x[2], sign1, &fa);
  frame_at(surface2, x[3], x[4], sign2, &fb);
  double dn[3], dp[3];
  dvec3_sub(fa.n, fb.n, dn);
  dvec3_sub(fa.p, fb.p, dp);
  const double dn2 = dvec3_length2(dn);
  const double r0 = dn2 > 0.01 ? -dvec3_dot(dp, dn) / dn2 : position->offset;
  st.handle = 4.0 / 3.0 * r0;
}

void section_fit_setup_from_result(MarchCurve* result) {
  blend_sections_init_surfaces(static_cast<KernelSurface*>(result->solver_pointer[0]),
                    static_cast<KernelSurface*>(result->solver_pointer[1]), result->solver_int[0],
                    result->solver_int[1], result->first);
  state().result = result;
}

void set_section_position_data(SectionPositionData* hook, void** user) {
  BlendSectionState& st = state();
  const SectionPositionData h = st.position_data;
  void* u = st.position_user;
  st.position_data = *hook;
  st.position_user = *user;
  *hook = h;
  *user = u;
}

void copy_position_to_section(BlendSection* section, void*) {
  const MarchPosition* p = section->position;
  double* f = section->filler_data;
  for (int i = 0; i < 4; ++i) {
    f[i] = p->x[i + 1];
    f[4 + i] = p->tangent_out[i + 1];
    f[8 + i] = p->tangent_out[i + 1];
    f[12 + i] = p->tangent_in[i + 1];
  }
}

void section_at_position(MarchPosition* position, BlendSection* section) {
  section->position = position;
  position_data(section);
  if ((position->flags & kPosBorderCrossed) && position->next && !state().position_data) {
    // A border crossing is evaluated inside the patch towards its successor.
    double toward[4];
    for (int i = 0; i < 4; ++i) toward[i] = position->next->x[i + 1];
    nudge(section->filler_data, toward, 100 * state().eps);
  }
  normalise_direction(section);
  make_section(section, false);
}

void section_at_interval_end(BlendSection* previous, BlendSection* corner) {
  position_data(corner);
  double* f = corner->filler_data;
  const double fraction = 100 * state().eps;
  for (int i = 0; i < 4; ++i) f[4 + i] = f[12 + i];
  nudge(f, previous->filler_data, fraction);
  for (int i = 0; i < 4; ++i) f[i] += (previous->filler_data[i] - f[i]) * fraction;
  normalise_direction(corner);
  make_section(corner, true);
}

void section_fill_hook(MarchPosition* position, BlendSection* section, void*) {
  section_at_position(position, section);
}

void section_refill_hook(BlendSection* previous, BlendSection* corner, void*) {
  section_at_interval_end(previous, corner);
}

void insert_position_for_sections(BlendSection* section, void*) {
  MarchCurve* result = state().result;
  if (!result) kernel_memory_error(1);
  InPos(section->position, result);
}

int section_dimension(void*) {
  const int kind = state().kind;
  return kind == 1 ? 9 : kind == 5 ? 8 : 4;
}

double section_tolerance(void*) { return 25 * patch_fit_tolerance2(); }

double section_gap_hook_wide(void*) { return 2500 * patch_fit_tolerance2(); }

SectionHooks standard_section_hooks() {
  SectionHooks h;
  h.count = section_dimension;
  h.gap = section_tolerance;
  h.fill = section_fill_hook;
  h.refill = section_refill_hook;
  h.insert = insert_position_for_sections;
  return h;
}

BlendSection* blend_sections_run(MarchCurve* result, MarchPosition* first, MarchPosition* last, int* count,
                                   BlendSection** sections, BlendSection** last_section, PatchCell** cells,
                                   PatchCell** last_cell) {
  SectionFitScope scope;
  set_section_hooks(standard_section_hooks());
  section_fit_setup_from_result(result);
  if (result->m_eps > 0) set_patch_fit_tolerances(result->m_eps, 10 * result->m_eps);
  return fit_section_chain(0, first, last, count, sections, last_section, cells, last_cell);
}

void close_section_interval(BlendSection* section, double* cell_buffer, PatchCell** cells_link, int* count) {
  double local[kPatchCellDoubles];
  double* cell = cell_buffer ? cell_buffer : local;
  hermite_patch_cell(section, cell);
  append_patch_cell(cells_link, count, cell);
  section->param[0] = 0;
  section->next->param[0] = 1;
}

void patch_cells_to_net(int count, const PatchCell* first, PatchNet* result) {
  if (count < 1) kernel_memory_error(1);
  const int columns = 3 * count + 1;
  auto* net = static_cast<double*>(kernel_alloc(sizeof(double) * 3 * 4 * static_cast<std::size_t>(columns)));
  const PatchCell* c = first;
  for (int i = 0; i < count; ++i, c = c->next) {
    if (!c) kernel_memory_error(1);
    for (int r = 0; r < 4; ++r)
      for (int k = i == 0 ? 0 : 1; k < 4; ++k)
        dvec3_copy(c->point[r][k], net + 3 * (static_cast<std::size_t>(r) * columns + 3 * i + k));
  }
  result->n = count;
  result->m = 1;
  result->net = net;
  result->closed = 0;
}

void free_patch_cells(PatchCell* first) {
  while (first) {
    PatchCell* next = first->next;
    kernel_free(first);
    first = next;
  }
}

BlendSection* build_section_chain(int direction, MarchPosition* first, MarchPosition* last, int* count,
                                  BlendSection** sections, BlendSection** last_section, PatchCell** patches,
                                  PatchCell** last_patch) {
  return fit_section_chain(direction, first, last, count, sections, last_section, patches, last_patch);
}

void make_section_patch(const BlendSection* section, double* patch) { hermite_patch_cell(section, patch); }

void append_section_patch(PatchCell** last_patch, int* count, const double* patch) {
  append_patch_cell(last_patch, count, patch);
}

void set_segment_tolerances(double a, double b) { set_patch_fit_tolerances(a, b); }

void set_segment_hook(void* hook) {
  if (hook) kernel_memory_error(1);
}

double segment_tolerance_sq() { return patch_fit_tolerance2(); }

void bridge_blend_gap(MarchCurve* curve, BUMP* bump, int* count, BlendSection** last_section,
                      PatchCell** last_patch) {
  BUMP trimmed = *bump;
  trimmed.first_root = bump->trimmed_start;
  trimmed.last_root = bump->trimmed_end;
  trimmed.next = nullptr;
  BlendSection* new_last = nullptr;
  PatchCell* new_patch = nullptr;
  bridge_curve_gap(curve, &trimmed, count, last_section, &new_last, last_patch, &new_patch);
  if (new_last) *last_section = new_last;
  if (new_patch) *last_patch = new_patch;
}

void write_blend_net(int count, const PatchCell* patches, PatchNet* net) {
  const unsigned char closed = net->closed;
  patch_cells_to_net(count, patches, net);
  net->closed = closed;
}

void free_patch_list(PatchCell* patches) { free_patch_cells(patches); }
