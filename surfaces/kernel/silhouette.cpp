#include "surfaces/kernel/silhouette.h"

#include <tbb/parallel_for.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/driver_frame.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/newton_refine.h"
#include "surfaces/kernel/planarsxs.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/start_points.h"
#include "surfaces/kernel/surface_curvature.h"
#include "surfaces/kernel/traced_curve_fit.h"

namespace {

SilhouetteState& state() { return kernel_context().silhouette; }
MarchEngine& engine() { return march_engine(); }

// INQ_SURF of order c with the patch window as it is; the offsets of the
// entries [a][b] in the output.
constexpr int at(int c, int a, int b) { return 3 * ((c + 1) * a + b); }

double cross_dot(const double* a, const double* b, const double* d) {
  double c[3];
  kvec3_cross(c, a, b);
  return kvec3_dot(c, d);
}

// |v| by the square root of its square (the scan's hot path).
double len3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool near_integer(double x, double tol) { return std::fabs(x - std::round(x)) <= tol; }

// Parameter distance of one variable, wrapped when the surface is periodic
// in it.
double parameter_gap(const KernelSurface* s, int variable, double a, double b) {
  double d = std::fabs(a - b);
  const int count = variable == 0 ? s->n : s->m;
  if (surface_closed_in(s, variable) && d > 0.5 * count) d = count - d;
  return d;
}

void first_frame(const KernelSurface* s, double u, double v, double su[3], double sv[3], double p[3]) {
  double e[12];
  INQ_SURF(s, u, v, 1, e);
  for (int k = 0; k < 3; ++k) {
    p[k] = e[k];
    sv[k] = e[3 + k];
    su[k] = e[6 + k];
  }
}

// The direction of the silhouette through (u, v): T = unit(N x d) in the
// parameters (Su . T, Sv . T).
void silhouette_direction_at(const KernelSurface* s, double u, double v, double out[2]) {
  double su[3], sv[3], p[3], n[3], t[3];
  first_frame(s, u, v, su, sv, p);
  kvec3_cross(n, su, sv);
  kvec3_normalize(n, n);
  kvec3_cross(t, n, state().direction);
  kvec3_normalize(t, t);
  out[0] = kvec3_dot(su, t);
  out[1] = kvec3_dot(sv, t);
}

// One scan line: its fixed parameter and which one it is.
struct ScanLine {
  const KernelSurface* s;
  const double* d;
  double fixed;
  bool along_v;  // scan A: u fixed, w = v
};

void line_point(const ScanLine& l, double w, double* u, double* v) {
  *u = l.along_v ? l.fixed : w;
  *v = l.along_v ? w : l.fixed;
}

void line_value(const double* x, double* f, void* user) {
  const auto* l = static_cast<const ScanLine*>(user);
  double u, v, su[3], sv[3], p[3];
  line_point(*l, x[1], &u, &v);
  first_frame(l->s, u, v, su, sv, p);
  f[1] = cross_dot(su, sv, l->d);
}

void line_jacobian(const double* x, double* f, double** j, void* user) {
  const auto* l = static_cast<const ScanLine*>(user);
  double u, v, e[27];
  line_point(*l, x[1], &u, &v);
  INQ_SURF(l->s, u, v, 2, e);
  const double* su = e + at(2, 1, 0);
  const double* sv = e + at(2, 0, 1);
  f[1] = cross_dot(su, sv, l->d);
  if (l->along_v)
    j[1][1] = cross_dot(e + at(2, 1, 1), sv, l->d) + cross_dot(su, e + at(2, 0, 2), l->d);
  else
    j[1][1] = cross_dot(e + at(2, 2, 0), sv, l->d) + cross_dot(su, e + at(2, 1, 1), l->d);
}

// Zeros of f along one line, (u, v) pairs in order.
void scan_line(const ScanLine& line, int samples, double density, double t, double w_high,
               std::vector<double>* found) {
  KernelOperation op;
  RefineWorkspace* ws = nullptr;
  refine_sol(1, 1, 1, &ws);
  auto refine = [&](double w0, double lo, double hi) {
    RefineBound bounds[2] = {{0, 0, 0}, {std::max(lo, 0.0), std::min(hi, w_high), 1e-10}};
    const double x[2] = {0, w0};
    double xo[2] = {0, w0}, residual = 0;
    RefineControl control;
    control.user = const_cast<ScanLine*>(&line);
    const int code =
        solve_refine(1, 1, x, line_value, line_jacobian, bounds, t * t, 5e-5, &control, xo, &residual, &ws);
    if (code >= 0 && residual <= t) {
      double u, v;
      line_point(line, xo[1], &u, &v);
      found->push_back(u);
      found->push_back(v);
    }
  };
  double previous = 0;
  for (int k = 0; k <= samples; ++k) {
    const double w = k / density;
    double u, v, su[3], sv[3], p[3];
    line_point(line, w, &u, &v);
    first_frame(line.s, u, v, su, sv, p);
    if (len3(su) <= 0.01 || len3(sv) <= 0.01) continue;
    double n[3];
    kvec3_cross(n, su, sv);
    const double len = len3(n);
    if (len < 1e-5)
      kvec3_scale(n, line.d, -1);
    else
      kvec3_scale(n, n, 1 / len);
    const double h = kvec3_dot(n, line.d);
    const double* sw = line.along_v ? sv : su;
    const double r = std::fabs(kvec3_dot(sw, line.d)) / len3(sw);
    if (std::fabs(h) < t) {
      if (r > 10 * t) refine(w, w - 1 / density, w + 1 / density);
      previous = 0;
    } else {
      if (k > 0 && previous != 0 && (previous > 0) != (h > 0))
        refine(w - 0.5 / density, w - 1 / density - 1e-5, w + 1 / density + 1e-5);
      previous = h;
    }
  }
  refine_sol(1, 1, 0, &ws);
}

TerminationPoint* new_silhouette_start(double u, double v) {
  TerminationPoint* p = new_start_point();
  if (!p) kernel_memory_error(2);
  double* block = start_point_block(p);
  p->x = block;
  p->tangent = block + 2;
  p->x[1] = u;
  p->x[2] = v;
  return p;
}

// Unlinks and frees the flagged points; keep_first spares the list's head.
TerminationPoint* drop_flagged(TerminationPoint* list, bool keep_first) {
  TerminationPoint** link = keep_first && list ? &list->next : &list;
  while (*link) {
    TerminationPoint* p = *link;
    if (p->used) {
      *link = p->next;
      free_start_point(p);
    } else {
      link = &p->next;
    }
  }
  return list;
}

// The points for which pick holds moved to the end, both groups in order.
template <class Pick>
TerminationPoint* move_to_end(TerminationPoint* list, Pick pick) {
  TerminationPoint* keep = nullptr;
  TerminationPoint** keep_end = &keep;
  TerminationPoint* moved = nullptr;
  TerminationPoint** moved_end = &moved;
  for (TerminationPoint* p = list; p;) {
    TerminationPoint* next = p->next;
    p->next = nullptr;
    TerminationPoint*** end = pick(p) ? &moved_end : &keep_end;
    **end = p;
    *end = &p->next;
    p = next;
  }
  *keep_end = moved;
  return keep;
}

// The normal curvatures along p = (Su . d, Sv . d) and across it at (u, v).
void curvatures_along_view(const KernelSurface* s, double u, double v, double* along, double* across) {
  double e[27];
  INQ_SURF(s, u, v, 2, e);
  const double* su = e + at(2, 1, 0);
  const double* sv = e + at(2, 0, 1);
  double p[2] = {kvec3_dot(su, state().direction), kvec3_dot(sv, state().direction)};
  const double len = std::hypot(p[0], p[1]);
  if (len > 1e-4) p[0] /= len, p[1] /= len;
  double k1, k2;
  *along = normal_curvature(p[0], p[1], su, sv, e + at(2, 2, 0), e + at(2, 0, 2), e + at(2, 1, 1), 1, &k1, &k2);
  *across = normal_curvature(-p[1], p[0], su, sv, e + at(2, 2, 0), e + at(2, 0, 2), e + at(2, 1, 1), 1, &k1, &k2);
}

void start_direction(const KernelSurface* s, TerminationPoint* p) {
  double t[2];
  silhouette_direction_at(s, p->x[1], p->x[2], t);
  const double len = std::hypot(t[0], t[1]);
  if (len > 1e-4) t[0] /= len, t[1] /= len;
  p->tangent[1] = t[0];
  p->tangent[2] = t[1];
}

// Flags every point lying within r in both parameters (wrapped where the
// surface is periodic) of an earlier unflagged point, as the pairwise test
// in list order does; the candidates come from the points sorted by u.
void mark_duplicates(const KernelSurface* s, TerminationPoint* list, double r) {
  std::vector<TerminationPoint*> points;
  for (TerminationPoint* p = list; p; p = p->next) points.push_back(p);
  std::vector<std::size_t> by_u(points.size());
  for (std::size_t i = 0; i < by_u.size(); ++i) by_u[i] = i;
  std::stable_sort(by_u.begin(), by_u.end(),
                   [&](std::size_t a, std::size_t b) { return points[a]->x[1] < points[b]->x[1]; });
  const bool periodic = surface_closed_in(s, 0);
  auto flag_range = [&](std::size_t i, double lo, double hi) {
    auto first = std::lower_bound(by_u.begin(), by_u.end(), lo,
                                  [&](std::size_t k, double u) { return points[k]->x[1] < u; });
    for (auto it = first; it != by_u.end() && points[*it]->x[1] <= hi; ++it) {
      const std::size_t k = *it;
      if (k > i && parameter_gap(s, 0, points[i]->x[1], points[k]->x[1]) <= r &&
          parameter_gap(s, 1, points[i]->x[2], points[k]->x[2]) <= r)
        points[k]->used = 1;
    }
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i]->used) continue;
    const double u = points[i]->x[1];
    flag_range(i, u - r, u + r);
    if (periodic) {
      flag_range(i, u - r + s->n, u + r + s->n);
      flag_range(i, u - r - s->n, u + r - s->n);
    }
  }
}

void install() {
  MarchEngine& e = engine();
  e.march_eval_values = silhouette_value;
  e.march_eval_jacobian = silhouette_jacobian;
  e.march_eval_hessian = silhouette_hessian;
  e.march_prepare = silhouette_prepare;
  e.march_finish = [](MarchCurve*, void*) {};
  e.march_report_error = silhouette_report_error;
  e.march_start_tangent = silhouette_start_tangent;
  e.march_switch_border = silhouette_switch_border;
  e.march_same_point = silhouette_same_point;
  e.march_fill_position = silhouette_store_position;
  e.march_tolerance_set = march_tol_on_surface;
  e.march_user = nullptr;
}

void silhouette_draw_step(const double* previous, const double* point) { planarsxs_draw_step(previous, point); }

}  // namespace

void set_kernel_dump(bool on, const std::filesystem::path& folder) {
  KernelDumpState& d = kernel_context().dump;
  d.on = on;
  d.folder = folder;
}

SilhouetteInputs silhouette_clamp(double chord, double march_tol, double accuracy, int u_density, int v_density) {
  SilhouetteInputs in;
  in.u_density = std::clamp(u_density, 1, 10);
  in.v_density = std::clamp(v_density, 2, 8);
  in.chord = std::clamp(chord, 0.01, 0.5);
  in.march_tol = std::clamp(march_tol, 0.001, 0.01);
  in.accuracy = std::clamp(accuracy, 1e-6, 1e-4);
  return in;
}

int silhouette_driver(PatchNet* net, const double* direction, double chord, double march_tol, double accuracy,
                      int u_density, int v_density, SilhouetteStepCallback callback, KernelResultList* out) {
  if (!direction) return 1;
  const SilhouetteInputs in = silhouette_clamp(chord, march_tol, accuracy, u_density, v_density);
  KernelDriverSetup setup;
  setup.error_line = "\n*** ERROR IN SILHOUTTE: %d\n";
  setup.max_step = 0.015;
  setup.on_error = [out] { free_result_curves(out); };
  int result = 0;
  const int code = run_kernel_driver(setup, [&] {
    result = silhouette_core(net, direction, in.chord, in.march_tol, in.accuracy, in.u_density, in.v_density,
                             callback, out);
  });
  return code != 0 ? code : result;
}

int silhouette_core(PatchNet* net, const double* direction, double a, double b, double c, int u_density,
                    int v_density, SilhouetteStepCallback, KernelResultList* out) {
  MarchEngine& e = engine();
  SilhouetteState& st = state();
  e.march_trace_file = stdout;
  e.march_max_step = 0.1;
  close_surface_seams(net, b);
  KernelSurface* s = nullptr;
  new_kernel_surface(net, &s);
  dump_trace(s, 0, 0, 0, 0, 100);
  e.sxs_surface_a = s;
  e.sxs_surface_b = nullptr;
  st.surface = s;
  set_patch_window(0);
  const double len = kvec3_length(direction);
  for (int k = 0; k < 3; ++k) st.direction[k] = len > 1e-10 ? direction[k] / len : direction[k];
  e.m_peps = c;

  out->surface1 = net;
  out->surface2 = nullptr;
  out->tolerance = a;
  TerminationPoint* starts = silhouette_start_points(s, st.direction, u_density, v_density, 0.2 * b, c);
  starts = silhouette_filter_starts(s, starts, c);
  const int result = starts ? 0 : 1;
  if (starts) {
    struct Free {
      TerminationPoint** p;
      ~Free() { free_start_points(*p); }
    } free_starts{&starts};
    silhouette_march(net, s, starts, a, b, c, out);
  }
  starts = nullptr;
  free_kernel_surface(s);
  e.sxs_surface_a = nullptr;
  st.surface = nullptr;
  return result;
}

TerminationPoint* silhouette_start_points(const KernelSurface* s, const double* d, int u_density, int v_density,
                                          double t, double) {
  // Scan A along iso-u lines (u = iu / U, v = iv / V), scan B along iso-v
  // lines (v = iv / U, u = iu / V). Each line is one task; the starts are
  // merged in scan order.
  std::vector<ScanLine> lines;
  const int U = u_density, V = v_density;
  for (int iu = 0; iu <= U * s->n; ++iu) lines.push_back({s, d, iu / static_cast<double>(U), true});
  const std::size_t scan_a = lines.size();
  for (int iv = 0; iv <= U * s->m; ++iv) lines.push_back({s, d, iv / static_cast<double>(U), false});
  std::vector<std::vector<double>> found(lines.size());
  tbb::parallel_for(std::size_t{0}, lines.size(), [&](std::size_t k) {
    const bool a = k < scan_a;
    scan_line(lines[k], V * (a ? s->m : s->n), V, t, a ? s->v_params[s->m] : s->u_params[s->n], &found[k]);
  });
  TerminationPoint* list = nullptr;
  TerminationPoint** end = &list;
  for (const std::vector<double>& f : found)
    for (std::size_t i = 0; i + 1 < f.size(); i += 2) {
      *end = new_silhouette_start(f[i], f[i + 1]);
      end = &(*end)->next;
    }
  return list;
}

TerminationPoint* silhouette_filter_starts(const KernelSurface* s, TerminationPoint* list, double c) {
  // Snap to patch lines.
  for (TerminationPoint* p = list; p; p = p->next)
    for (int k = 1; k <= 2; ++k)
      if (near_integer(p->x[k], c)) p->x[k] = std::round(p->x[k]);
  // Start directions and the flat classes.
  for (TerminationPoint* p = list; p; p = p->next) {
    start_direction(s, p);
    double along, across;
    curvatures_along_view(s, p->x[1], p->x[2], &along, &across);
    if (std::fabs(along) >= 0.001) continue;
    p->sing_class = 2;
    if (std::fabs(across) < 0.001) p->used = 1;
    int k = 0;
    if (near_integer(p->x[1], 1e-8) && p->x[1] > 1e-5)
      k = 1;
    else if (near_integer(p->x[2], 1e-8) && p->x[2] > 1e-5)
      k = 2;
    if (k == 0) continue;
    double x[3] = {0, p->x[1], p->x[2]};
    x[k] -= 1e-5;
    curvatures_along_view(s, x[1], x[2], &along, &across);
    if (std::fabs(along) >= 0.001) {
      p->x[k] = x[k];
      p->sing_class = 5;
      p->used = 0;
      start_direction(s, p);
    }
  }
  mark_duplicates(s, list, 100 * c);
  list = drop_flagged(list, true);
  // Retried points last, as ordinary ones.
  list = move_to_end(list, [](TerminationPoint* p) {
    if (p->sing_class != 5) return false;
    p->sing_class = 0;
    return true;
  });
  // Degenerate points.
  for (TerminationPoint* p = list; p; p = p->next) {
    double su[3], sv[3], q[3];
    first_frame(s, p->x[1], p->x[2], su, sv, q);
    p->sing_class = kvec3_length(su) < 0.001 || kvec3_length(sv) < 0.001 ? 2 : 0;
  }
  // Border points never start a march.
  for (TerminationPoint* p = list; p; p = p->next) {
    const double u = p->x[1], v = p->x[2];
    if (std::fabs(u) <= 0.001 || std::fabs(u - s->n) <= 0.001 || std::fabs(v) <= 0.001 ||
        std::fabs(v - s->m) <= 0.001)
      p->used = 1;
  }
  list = drop_flagged(list, false);
  list = move_to_end(list, [](TerminationPoint* p) { return p->used != 0; });
  return singular_start_points_last(list);
}

int silhouette_march(PatchNet* net, KernelSurface* s, TerminationPoint* starts, double a, double b, double c,
                     KernelResultList* out) {
  MarchEngine& e = engine();
  SilhouetteState& st = state();
  free_result_curves(out);
  out->surface1 = net;
  out->surface2 = nullptr;
  out->tolerance = a;
  st.chord = a;
  st.step_callback = silhouette_draw_step;
  install();
  march_init(2);
  silhouette_prepare(nullptr);
  e.march_step_hook = silhouette_step_limit;
  march_set_auto_peps(0);
  e.sxs_surface_a = s;
  // The surface's boundary data for the fits, made once.
  prepare_surface_for_fit(s, a / 100);
  TerminationPoint*& head = starts;
  while (head) {
    TerminationPoint* start = head;
    set_patch_window(0);
    march_tol_on_surface(b, c);
    silhouette_start_tangent(start, nullptr);
    silhouette_switch_border(0, start->x[1], 0, nullptr);
    silhouette_switch_border(1, start->x[2], 0, nullptr);
    set_patch_window(1);
    MarchCurve* curve = nullptr;
    march_curve(0, start, start->next, &curve);
    set_patch_window(0);
    if (curve) {
      if (curve->count > 0) {
        KernelResultCurve* r = new_result_curve();
        if (!r) {
          free_march_curve(curve);
          kernel_memory_error(2);
        }
        out->append(r);
        traced_to_result_curve(r, curve);
        fit_prepared_traced_curve_one_side(a, s, r, 0);
      }
      free_march_curve(curve);
    }
    start->used = 1;
    // The first later start not yet used becomes the head.
    TerminationPoint** link = &start->next;
    while (*link && (*link)->used) link = &(*link)->next;
    if (!*link) break;
    TerminationPoint* next = *link;
    *link = next->next;
    next->next = head;
    head = next;
  }
  march_free_workspace();
  return 0;
}

int dump_trace(const KernelSurface* s, double u0, double u1, double v0, double v1, int steps) {
  KernelDumpState& d = kernel_context().dump;
  if (!d.on || d.folder.empty()) return 0;
  std::string name = (d.folder / "ntrace-XXXXXX").string();
  const int fd = mkstemp(name.data());
  if (fd < 0) return 0;
  std::FILE* f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    return 0;
  }
  steps = std::clamp(steps, 1, 500);
  const double h = 1.0 / steps;
  const int window = set_patch_window(0);
  bool ok = true;
  for (double u = u0; u <= u1 + 0.5 * h && ok; u += h)
    for (double v = v0; v <= v1 + 0.5 * h && ok; v += h) {
      double su[3], sv[3], p[3], n[3];
      first_frame(s, u, v, su, sv, p);
      kvec3_cross(n, su, sv);
      ok = std::fprintf(f, "%lf  %lf  %lf   %lf \n", p[0], p[1], p[2], n[2]) > 0;
    }
  set_patch_window(window);
  ok = std::fclose(f) == 0 && ok;
  if (ok)
    d.written.push_back(name);
  else
    std::remove(name.c_str());
  return 0;
}

void silhouette_value(const double* x, double* f, void*) {
  double su[3], sv[3], p[3];
  first_frame(state().surface, x[1], x[2], su, sv, p);
  f[1] = cross_dot(su, sv, state().direction);
}

void silhouette_jacobian(const double* x, double* f, double** j, void*) {
  const double* d = state().direction;
  double e[27];
  INQ_SURF(state().surface, x[1], x[2], 2, e);
  const double* su = e + at(2, 1, 0);
  const double* sv = e + at(2, 0, 1);
  f[1] = cross_dot(su, sv, d);
  j[1][1] = cross_dot(e + at(2, 2, 0), sv, d) + cross_dot(su, e + at(2, 1, 1), d);
  j[1][2] = cross_dot(e + at(2, 1, 1), sv, d) + cross_dot(su, e + at(2, 0, 2), d);
}

void silhouette_hessian(const double* x, double* f, double** j, double*** h, void*) {
  const double* d = state().direction;
  double e[48];
  INQ_SURF(state().surface, x[1], x[2], 3, e);
  const double* su = e + at(3, 1, 0);
  const double* sv = e + at(3, 0, 1);
  const double* suu = e + at(3, 2, 0);
  const double* suv = e + at(3, 1, 1);
  const double* svv = e + at(3, 0, 2);
  f[1] = cross_dot(su, sv, d);
  j[1][1] = cross_dot(suu, sv, d) + cross_dot(su, suv, d);
  j[1][2] = cross_dot(suv, sv, d) + cross_dot(su, svv, d);
  h[1][1][1] = cross_dot(e + at(3, 3, 0), sv, d) + 2 * cross_dot(suu, suv, d) + cross_dot(su, e + at(3, 2, 1), d);
  h[1][1][2] = h[1][2][1] =
      cross_dot(e + at(3, 2, 1), sv, d) + cross_dot(suu, svv, d) + cross_dot(su, e + at(3, 1, 2), d);
  h[1][2][2] = cross_dot(e + at(3, 1, 2), sv, d) + 2 * cross_dot(suv, svv, d) + cross_dot(su, e + at(3, 0, 3), d);
}

void silhouette_prepare(void*) {
  MarchEngine& e = engine();
  const KernelSurface* s = state().surface;
  e.march_bounds[0] = RefineBound{s->u_params[0], s->u_params[s->n], e.m_peps / 2};
  e.march_bounds[1] = RefineBound{s->v_params[0], s->v_params[s->m], e.m_peps / 2};
  for (int k = 0; k < 2; ++k) {
    e.march_var_flags[k] = kVarPatchBorders | kVarMarkCrossing;
    if (surface_closed_in(s, k)) e.march_var_flags[k] |= kVarPeriodic;
  }
}

void silhouette_report_error(int code, void*) {
  std::printf("SILHOUETTE_MARCH_ERROR. CODE: %d\n", code);
  std::fflush(stdout);
  kernel_memory_error(799);
}

void silhouette_start_tangent(TerminationPoint* start, void*) {
  double t[2];
  silhouette_direction_at(state().surface, start->x[1], start->x[2], t);
  start->tangent[1] = t[0];
  start->tangent[2] = t[1];
}

void silhouette_switch_border(int variable, double value, int direction, void*) {
  KernelSurface* s = state().surface;
  if (variable == 0)
    march_update_span(0, value, direction, s->n, s->u_params, &s->window_u);
  else
    march_update_span(1, value, direction, s->m, s->v_params, &s->window_v);
}

int silhouette_same_point(const double* x, const double* y, void*) {
  const KernelSurface* s = state().surface;
  const double eps = engine().m_eps;
  return parameter_gap(s, 0, x[1], y[1]) <= eps && parameter_gap(s, 1, x[2], y[2]) <= eps;
}

void silhouette_store_position(MarchPosition* position, const MarchPosition* previous, void*) {
  const int window = set_patch_window(0);
  double e[27];
  INQ_SURF(state().surface, position->x[1], position->x[2], 2, e);
  set_patch_window(window);
  // Su, Sv, S, Suu, Svv, Suv.
  const int from[6] = {at(2, 1, 0), at(2, 0, 1), 0, at(2, 2, 0), at(2, 0, 2), at(2, 1, 1)};
  for (int k = 0; k < 6; ++k)
    for (int c = 0; c < 3; ++c) position->solver[3 * k + c] = e[from[k] + c];
  position->m_peps = engine().m_peps;
  if (previous && state().step_callback) state().step_callback(previous->solver + 6, position->solver + 6);
}

void silhouette_step_limit(const MarchPosition* last, const double*, const double* t, const double* s,
                           double, double* step, void*) {
  const double* d = last->solver;
  double c1[3], c2[3];
  for (int k = 0; k < 3; ++k) {
    c1[k] = t[1] * d[k] + t[2] * d[3 + k];
    c2[k] = t[1] * t[1] * d[9 + k] + 2 * t[1] * t[2] * d[15 + k] + t[2] * t[2] * d[12 + k] + s[1] * d[k] +
            s[2] * d[3 + k];
  }
  double cross[3];
  kvec3_cross(cross, c1, c2);
  double q = kvec3_dot(c2, c2);
  if (kvec3_dot(cross, cross) < 1e-8) {
    if (q <= 1e-8) return;
  } else {
    const double c12 = kvec3_dot(c1, c2);
    q -= c12 * c12 / kvec3_dot(c1, c1);
  }
  if (!(q > 0)) return;
  const double limit = std::sqrt(8 * state().chord / std::sqrt(q));
  if (*step > limit) *step = std::min(limit, engine().march_max_step);
}
