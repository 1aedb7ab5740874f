#include "surfaces/kernel/blend_sections.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/section_chain_fit.h"

namespace {

BlendSectionState& state() { return kernel_context().blend_sections; }

// Contact point, its parameter derivatives, the signed unit normal and its
// derivatives at (u, v) (the Weingarten equations). Kernel error 8 for a
// degenerate first fundamental form.
struct ContactFrame {
  double p[3], su[3], sv[3], n[3], nu[3], nv[3];
};

void contact_frame(const KernelSurface* s, double u, double v, int sign, ContactFrame* f) {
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
    section_position_data(s, nullptr);
}

// The circular cross-section of the ball of handle constant E at the
// parameters of filler data 0..3, with derivatives along direction 4..7.
void make_section(BlendSection* s) {
  const BlendSectionState& st = state();
  const double* x = s->filler_data;
  const double* t = s->filler_data + 4;
  ContactFrame fa, fb;
  contact_frame(st.surface[0], x[0], x[1], st.sign[0], &fa);
  contact_frame(st.surface[1], x[2], x[3], st.sign[1], &fb);
  const double* na = fa.n;
  const double* nb = fb.n;
  const double a = dvec3_dot(na, nb);
  const double c = std::sqrt(1 + a);
  const double f = c * (c + std::sqrt(2.0));
  // Opposite normals leave the plane of the arc undetermined.
  if (!(f > 0)) kernel_memory_error(7);
  const double e = st.handle / f;
  double ta[3], tb[3];
  dvec3_lincomb2(a, na, -1, nb, ta);
  dvec3_lincomb2(a, nb, -1, na, tb);
  dvec3_copy(fa.p, s->row[0]);
  dvec3_copy(fb.p, s->row[3]);
  dvec3_lincomb2(1, fa.p, e, ta, s->row[1]);
  dvec3_lincomb2(1, fb.p, e, tb, s->row[2]);
  dvec3_copy(na, s->side_normal[0]);
  dvec3_copy(nb, s->side_normal[1]);

  double dna[3], dnb[3];
  dvec3_lincomb2(t[0], fa.nu, t[1], fa.nv, dna);
  dvec3_lincomb2(t[2], fb.nu, t[3], fb.nv, dnb);
  double* d = &s->row_tangent[0][0];
  dvec3_lincomb2(t[0], fa.su, t[1], fa.sv, s->row_tangent[0]);
  dvec3_lincomb2(t[2], fb.su, t[3], fb.sv, s->row_tangent[3]);
  const double da = dvec3_dot(dna, nb) + dvec3_dot(na, dnb);
  const double g = (1 / (std::sqrt(2.0) * c) + 1) * da / f;
  dvec3_lincomb5(1, s->row_tangent[0], (da - g * a) * e, na, g * e, nb, a * e, dna, -e, dnb, s->row_tangent[1]);
  dvec3_lincomb5(1, s->row_tangent[3], (da - g * a) * e, nb, g * e, na, a * e, dnb, -e, dna, s->row_tangent[2]);
  double len = 0;
  for (int i = 0; i < 12; ++i) len += d[i] * d[i];
  len = std::sqrt(len);
  if (len > 0)
    for (int i = 0; i < 12; ++i) d[i] /= len;
}

}  // namespace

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

double march_machine_epsilon() { return std::numeric_limits<double>::epsilon(); }

void section_fit_setup(KernelSurface* surface1, KernelSurface* surface2, int sign1, int sign2,
                       const MarchPosition* position) {
  BlendSectionState& st = state();
  st.surface[0] = surface1;
  st.surface[1] = surface2;
  st.sign[0] = sign1;
  st.sign[1] = sign2;
  st.eps = march_machine_epsilon();
  const double* x = position->x;
  ContactFrame fa, fb;
  contact_frame(surface1, x[1], x[2], sign1, &fa);
  contact_frame(surface2, x[3], x[4], sign2, &fb);
  double dn[3], dp[3];
  dvec3_sub(fa.n, fb.n, dn);
  dvec3_sub(fa.p, fb.p, dp);
  const double dn2 = dvec3_length2(dn);
  const double r0 = dn2 > 0.01 ? -dvec3_dot(dp, dn) / dn2 : position->offset;
  st.handle = 4.0 / 3.0 * r0;
}

void section_fit_setup_from_result(MarchCurve* result) {
  section_fit_setup(static_cast<KernelSurface*>(result->solver_pointer[0]),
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

void section_position_data(BlendSection* section, void*) {
  const MarchPosition* p = section->position;
  double* f = section->filler_data;
  for (int i = 0; i < 4; ++i) {
    f[i] = p->x[i + 1];
    f[4 + i] = p->tangent_out[i + 1];
    f[8 + i] = p->tangent_out[i + 1];
    f[12 + i] = p->tangent_in[i + 1];
  }
}

void blend_section_fill(MarchPosition* position, BlendSection* section) {
  section->position = position;
  position_data(section);
  normalise_direction(section);
  make_section(section);
}

void blend_section_refill(BlendSection* previous, BlendSection* corner) {
  position_data(corner);
  double* f = corner->filler_data;
  const double nudge = 100 * state().eps;
  for (int i = 0; i < 4; ++i) {
    f[4 + i] = f[12 + i];
    f[i] += (previous->filler_data[i] - f[i]) * nudge;
  }
  normalise_direction(corner);
  make_section(corner);
}

void section_fill_hook(MarchPosition* position, BlendSection* section, void*) {
  blend_section_fill(position, section);
}

void section_refill_hook(BlendSection* previous, BlendSection* corner, void*) {
  blend_section_refill(previous, corner);
}

void section_insert_hook(BlendSection* section, void*) {
  MarchCurve* result = state().result;
  if (!result) kernel_memory_error(1);
  InPos(section->position, result);
}

int section_count_hook(void*) { return 4; }

double section_gap_hook(void*) { return 25 * patch_fit_tolerance2(); }

double section_gap_hook_wide(void*) { return 2500 * patch_fit_tolerance2(); }

SectionHooks standard_section_hooks() {
  SectionHooks h;
  h.count = section_count_hook;
  h.gap = section_gap_hook;
  h.fill = section_fill_hook;
  h.refill = section_refill_hook;
  h.insert = section_insert_hook;
  return h;
}

BlendSection* segment_march_result(MarchCurve* result, MarchPosition* first, MarchPosition* last, int* count,
                                   BlendSection** sections, BlendSection** last_section, PatchCell** cells,
                                   PatchCell** last_cell) {
  SectionFitScope scope;
  set_section_hooks(standard_section_hooks());
  section_fit_setup_from_result(result);
  if (result->m_eps > 0) set_patch_fit_tolerances(result->m_eps, 10 * result->m_eps);
  return fit_section_chain(0, first, last, count, sections, last_section, cells, last_cell);
}

void emit_section_span(BlendSection* section, double* cell_buffer, PatchCell** cells_link, int* count) {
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
