// One bicubic cell for a run of sections: each row is the cubic that
// interpolates the row's end points and tangent directions; the two tangent
// lengths are shared by the rows and found by least squares over the inner
// sections, with up to three reparameterisations.
#include <cmath>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/section_chain_fit.h"

namespace {

constexpr int kMaxReparameterisations = 3;

SectionFitState& state() { return kernel_context().section_fit; }

void hermite_basis(double t, double* h) {
  const double t2 = t * t;
  h[0] = 1 - t2 * (3 - 2 * t);
  h[1] = t2 * (3 - 2 * t);
  h[2] = t * (1 - t) * (1 - t);
  h[3] = t2 * (t - 1);
}

// The fitted row r at the section's stored basis minus its row point.
void row_error(const BlendSection* start, const BlendSection* end, const BlendSection* q, int r, double alpha,
               double beta, double* e) {
  const double* h = q->basis;
  for (int k = 0; k < 3; ++k)
    e[k] = h[0] * start->row[r][k] + h[1] * end->row[r][k] + alpha * h[2] * start->row_tangent[r][k] +
           beta * h[3] * end->row_tangent[r][k] - q->row[r][k];
}

void compute_sums(const BlendSection* start, const BlendSection* end) {
  double* s = state().sums;
  for (int i = 0; i < 7; ++i) s[i] = 0;
  for (int r = 0; r < 4; ++r) {
    const double* p0 = start->row[r];
    const double* p1 = end->row[r];
    const double* t0 = start->row_tangent[r];
    const double* t1 = end->row_tangent[r];
    s[0] += dvec3_dot(p0, t0);
    s[1] += dvec3_dot(p0, t1);
    s[2] += dvec3_dot(p1, t0);
    s[3] += dvec3_dot(p1, t1);
    s[4] += dvec3_dot(t0, t0);
    s[5] += dvec3_dot(t0, t1);
    s[6] += dvec3_dot(t1, t1);
  }
}

// Bernstein point and derivative of one cell row at t.
void cell_row(const double* cell, int r, double t, double* p, double* d) {
  const double s = 1 - t;
  const double w[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
  const double dw[4] = {-3 * s * s, 3 * s * (1 - 3 * t), 3 * t * (2 - 3 * t), 3 * t * t};
  for (int k = 0; k < 3; ++k) {
    p[k] = 0;
    if (d) d[k] = 0;
    for (int i = 0; i < 4; ++i) {
      const double c = cell[12 * r + 3 * i + k];
      p[k] += w[i] * c;
      if (d) d[k] += dw[i] * c;
    }
  }
}

}  // namespace

void chord_parameters(BlendSection* start, BlendSection* end, int r) {
  start->param[r] = 0;
  double total = 0;
  int steps = 0;
  for (BlendSection* s = start; s != end; s = s->next) {
    total += s->chord[r];
    s->next->param[r] = total;
    ++steps;
  }
  int i = 0;
  for (BlendSection* s = start->next;; s = s->next) {
    ++i;
    // Coincident points along the whole run: evenly spaced instead.
    s->param[r] = total > 0 ? s->param[r] / total : static_cast<double>(i) / steps;
    if (s == end) break;
  }
}

void parameterise_run(BlendSection* start, BlendSection* end) {
  const double tol2 = state().tol2;
  auto degenerate = [&](int r) { return dvec3_dist2(start->row[r], end->row[r]) < tol2; };
  int rows[4];
  int k = 0;
  if (degenerate(0)) {
    if (!degenerate(1)) rows[k++] = 1;
    rows[k++] = 2;
    rows[k++] = 3;
  } else if (degenerate(3)) {
    rows[k++] = 0;
    rows[k++] = 1;
    if (!degenerate(2)) rows[k++] = 2;
  } else {
    for (int r = 0; r < 4; ++r) rows[k++] = r;
  }
  for (int i = 0; i < k; ++i) chord_parameters(start, end, rows[i]);
  for (BlendSection* s = start->next;; s = s->next) {
    double sum = 0;
    for (int i = 0; i < k; ++i) sum += s->param[rows[i]];
    s->param[0] = sum / k;
    if (s == end) break;
  }
}

void solve_tangent_lengths(BlendSection* start, BlendSection* end, double* alpha, double* beta) {
  double h00h10 = 0, h00h11 = 0, h01h10 = 0, h01h11 = 0, h10h11 = 0, h10h10 = 0, h11h11 = 0;
  double qt0 = 0, qt1 = 0;
  for (BlendSection* q = start->next; q != end; q = q->next) {
    double* h = q->basis;
    hermite_basis(q->param[0], h);
    h00h10 += h[0] * h[2];
    h00h11 += h[0] * h[3];
    h01h10 += h[1] * h[2];
    h01h11 += h[1] * h[3];
    h10h11 += h[2] * h[3];
    h10h10 += h[2] * h[2];
    h11h11 += h[3] * h[3];
    for (int r = 0; r < 4; ++r) {
      qt0 += dvec3_dot(q->row[r], start->row_tangent[r]) * h[2];
      qt1 += dvec3_dot(q->row[r], end->row_tangent[r]) * h[3];
    }
  }
  const double* s = state().sums;
  const double a = s[4] * h10h10, b = s[5] * h10h11, c = s[6] * h11h11;
  const double r1 = qt0 - (s[0] * h00h10 + s[2] * h01h10);
  const double r2 = qt1 - (s[1] * h00h11 + s[3] * h01h11);
  const double det = a * c - b * b;
  const double na = r1 * c - r2 * b;
  const double nb = r2 * a - r1 * b;
  const double eps = section_epsilon();
  if (!(det > 0) || eps * std::fabs(na) > det || eps * std::fabs(nb) > det) kernel_memory_error(4);
  *alpha = na / det;
  *beta = nb / det;
}

bool patch_fit_error_exceeds(const BlendSection* start, const BlendSection* end, double alpha, double beta,
                             double tol2) {
  for (const BlendSection* q = start->next; q != end; q = q->next)
    for (int r = 0; r < 4; ++r) {
      double e[3];
      row_error(start, end, q, r, alpha, beta, e);
      if (!(dvec3_length2(e) <= tol2)) return true;
    }
  return false;
}

void reparameterise_run(BlendSection* start, BlendSection* end, double alpha, double beta) {
  for (BlendSection* q = start->next; q != end; q = q->next) {
    const double t = q->param[0];
    const double w0 = 6 * t * (t - 1), w1 = 6 * t * (1 - t), w2 = (1 - 4 * t + 3 * t * t) * alpha,
                 w3 = t * (3 * t - 2) * beta;
    double ed = 0, dd = 0;
    for (int r = 0; r < 4; ++r) {
      double e[3], d[3];
      row_error(start, end, q, r, alpha, beta, e);
      dvec3_lincomb4(w0, start->row[r], w1, end->row[r], w2, start->row_tangent[r], w3, end->row_tangent[r], d);
      ed += dvec3_dot(e, d);
      dd += dvec3_dot(d, d);
    }
    if (dd > 0) q->param[0] = t - ed / dd;
  }
}

int fit_patch_cell(BlendSection* start, BlendSection* end, double* cell) {
  compute_sums(start, end);
  double alpha = 0, beta = 0;
  for (int k = 0;;) {
    solve_tangent_lengths(start, end, &alpha, &beta);
    if (!patch_fit_error_exceeds(start, end, alpha, beta, state().tol2)) break;
    if (++k > kMaxReparameterisations) return 1;
    reparameterise_run(start, end, alpha, beta);
  }
  for (int r = 0; r < 4; ++r) {
    double* out = cell + 12 * r;
    const double* p0 = start->row[r];
    const double* p1 = end->row[r];
    dvec3_copy(p0, out);
    dvec3_lincomb2(1, p0, alpha / 3, start->row_tangent[r], out + 3);
    dvec3_lincomb2(1, p1, -beta / 3, end->row_tangent[r], out + 6);
    dvec3_copy(p1, out + 9);
  }
  return 0;
}

void side_plane_normal(const double* cell, double t, int side, double* out) {
  double p[3], d[3], q[3], across[3];
  if (side == 0) {
    cell_row(cell, 0, t, p, d);
    cell_row(cell, 1, t, q, nullptr);
    dvec3_sub(q, p, across);
  } else {
    cell_row(cell, 3, t, p, d);
    cell_row(cell, 2, t, q, nullptr);
    dvec3_sub(p, q, across);
  }
  dvec3_cross(d, across, out);
}

int check_side_planes(const BlendSection* start, int steps, int side, const double* cell) {
  const double angtol2 = state().angtol2;
  const BlendSection* q = start->next;
  for (int i = 0; i < steps - 2 && q; ++i, q = q->next) {
    double c[3];
    side_plane_normal(cell, q->param[0], side, c);
    const double cn = dvec3_dot(c, q->side_normal[side]);
    if (cn * cn < (1 - angtol2) * dvec3_length2(c)) return 3 + side;
  }
  return 0;
}

int try_patch_fit(BlendSection* start, BlendSection* end, int steps, int, double* cell) {
  parameterise_run(start, end);
  if (fit_patch_cell(start, end, cell) > 0) return 1;
  if (check_side_planes(start, steps, 0, cell) > 0) return 1;
  if (!state().skip_side2 && check_side_planes(start, steps, 1, cell) > 0) return 1;
  return 0;
}

void hermite_patch_cell(const BlendSection* section, double* cell) {
  const BlendSection* n = section->next;
  double d[12], t0[12], t1[12];
  double l0 = 0, l1 = 0;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k) {
      d[3 * r + k] = n->row[r][k] - section->row[r][k];
      t0[3 * r + k] = section->row_tangent[r][k];
      t1[3 * r + k] = n->row_tangent[r][k];
      l0 += t0[3 * r + k] * t0[3 * r + k];
      l1 += t1[3 * r + k] * t1[3 * r + k];
    }
  l0 = std::sqrt(l0);
  l1 = std::sqrt(l1);
  double c = 0, e = 0, f = 0;
  for (int i = 0; i < 12; ++i) {
    t0[i] /= l0;
    t1[i] /= l1;
  }
  for (int i = 0; i < 12; ++i) {
    c += t0[i] * t1[i];
    e += d[i] * t0[i];
    f += d[i] * t1[i];
  }
  const double l = 4 - c * c;
  const double alpha = (2 * e - c * f) / l;
  const double beta = -(2 * f - c * e) / l;
  for (int r = 0; r < 4; ++r) {
    double* out = cell + 12 * r;
    dvec3_copy(section->row[r], out);
    dvec3_lincomb2(1, section->row[r], alpha, t0 + 3 * r, out + 3);
    dvec3_lincomb2(1, n->row[r], beta, t1 + 3 * r, out + 6);
    dvec3_copy(n->row[r], out + 9);
  }
}
