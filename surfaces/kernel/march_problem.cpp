#include "surfaces/kernel/march_problem.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/numeric_arrays.h"

namespace {

// How one tolerance set differs from the common rule.
struct ToleranceRule {
  double border_factor = 500;  // c_b
  double turn = 0.2;
  double end_over_chord = 10;  // r = h x this
  double refine_scale = 1e-6;  // R = this x E^2
  double chord_peps_scale = 1;  // chord_peps = this x h x P
};

// The common rule from the clamped P and the base chord h.
void apply_rule(MarchEngine& e, double p, double h, const ToleranceRule& rule) {
  h = std::min(h, e.march_max_step);
  h = std::max(h, march_chord_floor * e.march_max_step);
  e.m_peps = p;
  e.march_chord_tol = h;
  e.march_turn_tol = rule.turn;
  e.march_sv_tol = march_sv_default;
  e.march_cond_tol = march_sv_default;
  e.march_border_tol = std::min(p * march_border_factor * rule.border_factor, march_border_cap);
  e.march_end_radius = h * rule.end_over_chord;
  e.march_refine_tol = rule.refine_scale * e.m_eps * e.m_eps;
  e.march_refine_floor = std::max(e.march_refine_tol, march_refine_min);
  e.march_chord_peps = rule.chord_peps_scale * h * p;
}

// Stores m_eps and the requested m_peps; the clamped m_peps.
double begin_set(MarchEngine& e, double m_eps, double m_peps) {
  e.m_eps = m_eps;
  e.march_requested_peps = m_peps;
  return std::clamp(m_peps, march_peps_min, march_peps_max);
}

// Bump allocation of the engine's arrays from one block.
class Carver {
 public:
  explicit Carver(unsigned char* base) : at_(base) {}
  template <class T>
  T* take(std::size_t count) {
    T* p = reinterpret_cast<T*>(at_);
    at_ += (count * sizeof(T) + 15) & ~std::size_t{15};
    return p;
  }
  static std::size_t size(std::size_t count, std::size_t element) { return (count * element + 15) & ~std::size_t{15}; }

 private:
  unsigned char* at_;
};

constexpr int kWorkVectors = 11;

void release_numeric(MarchEngine& e) {
  const int n = e.march_dimension;
  if (e.corrector_ws) corrector(n, 0, &e.corrector_ws);
  if (e.predictor_ws) predictor(n, 0, &e.predictor_ws);
  if (e.sing_predictor_ws) predictor(n, 0, &e.sing_predictor_ws);
  if (e.locate_ws) locate_sing(n, 0, &e.locate_ws);
  if (e.checkmarch_ws) checkmarch(n, 0, 0, 0, &e.checkmarch_ws);
  if (e.distmin_ws) distmin(n, n - 1, 0, &e.distmin_ws);
  if (e.refine_ws) refine_sol(n, n, 0, &e.refine_ws);
  if (e.jacobian) free_dmatrix(e.jacobian, 1, n, 1, n);
  if (e.hessian) free_dtensor(e.hessian, 3, 1, n, 1, n);
  e.jacobian = nullptr;
  e.hessian = nullptr;
}

}  // namespace

MarchEngine& march_engine() { return kernel_context().march; }

void march_tol_standard(double m_eps, double m_peps) {
  MarchEngine& e = march_engine();
  const double p = begin_set(e, m_eps, m_peps);
  apply_rule(e, p, e.march_peps_factor * p, ToleranceRule{});
}

void march_tol_intersection(double m_eps, double m_peps) {
  MarchEngine& e = march_engine();
  const double p = begin_set(e, m_eps, m_peps);
  ToleranceRule rule;
  rule.border_factor = 250;
  apply_rule(e, p, e.march_peps_factor * p, rule);
}

void march_tol_blend(double m_eps, double m_peps) {
  MarchEngine& e = march_engine();
  const double p = begin_set(e, m_eps, m_peps);
  apply_rule(e, p, e.march_peps_factor * p / 2, ToleranceRule{});
}

void march_tol_inpos(double m_eps, double m_peps) {
  MarchEngine& e = march_engine();
  const double p = begin_set(e, m_eps, m_peps);
  apply_rule(e, p, e.march_peps_factor * p / 3, ToleranceRule{});
}

void march_tol_on_surface(double m_eps, double m_peps) {
  MarchEngine& e = march_engine();
  const double p = begin_set(e, m_eps, m_peps);
  apply_rule(e, p, std::min(10 * e.march_peps_factor * p, 0.001), ToleranceRule{});
  e.march_border_tol = std::min(p / 2, 0.001);
  e.march_end_radius = std::clamp(1000 * p, 0.001, 0.01);
  e.march_refine_tol = m_eps * m_eps;
  e.march_refine_floor = std::max(e.march_refine_tol, march_refine_min);
  e.march_chord_peps = p * p;
}

void march_tol_planar(double m_eps, double m_peps) {
  MarchEngine& e = march_engine();
  e.march_requested_peps = m_peps;
  e.m_eps = std::clamp(m_eps, 0.0005, 0.05);
  const double p = std::clamp(m_peps, 5e-6, 0.005);
  const double h = std::clamp(5 * p, 1e-5, 0.002);
  e.m_peps = p;
  e.march_chord_tol = h;
  e.march_turn_tol = 0.8;
  e.march_sv_tol = march_sv_default;
  e.march_cond_tol = march_sv_default;
  e.march_border_tol = std::min(p * 0.001 * 50, 1e-6);
  e.march_end_radius = 8 * h;
  e.march_refine_tol = 0.001 * e.m_eps * e.m_eps;
  e.march_refine_floor = std::max(e.march_refine_tol, march_refine_min);
  e.march_chord_peps = 0.001 * p * p;
}

void march_tol_wide(double m_eps, double m_peps) {
  MarchEngine& e = march_engine();
  const double p = begin_set(e, m_eps, m_peps);
  ToleranceRule rule;
  rule.turn = 0.5;
  rule.border_factor = 100;
  rule.end_over_chord = 0.01;
  rule.refine_scale = 1e-4;
  rule.chord_peps_scale = 0.1;
  apply_rule(e, p, 1000 * p, rule);
}

void march_tol_pab(double m_eps, double m_peps) {
  MarchEngine& e = march_engine();
  const double p = begin_set(e, m_eps, m_peps);
  ToleranceRule rule;
  rule.end_over_chord = 1;
  rule.refine_scale = 1e-4;
  apply_rule(e, p, e.march_peps_factor * p, rule);
  e.march_border_tol = std::min(p, 0.001);
}

void march_tol_tight(double m_eps, double m_peps) {
  MarchEngine& e = march_engine();
  const double p = begin_set(e, m_eps, m_peps);
  ToleranceRule rule;
  rule.turn = 0.8;
  rule.border_factor = 50;
  rule.end_over_chord = 1.0 / 50;
  apply_rule(e, p, std::min(200 * p, 0.0005), rule);
}

int march_init(int n) {
  MarchEngine& e = march_engine();
  if (e.initialised) march_free_workspace();
  if (n < 2) numerical_error("Incompatible dimensions in march_init");
  e.march_corner_check = 0;
  e.march_dimension = n;
  const std::size_t un = static_cast<std::size_t>(n);
  corrector(n, 1, &e.corrector_ws);
  predictor(n, 1, &e.predictor_ws);
  predictor(n, 1, &e.sing_predictor_ws);
  locate_sing(n, 1, &e.locate_ws);
  checkmarch(n, 0, 0, 1, &e.checkmarch_ws);
  distmin(n, n - 1, 1, &e.distmin_ws);
  refine_sol(n, n, 1, &e.refine_ws);
  e.jacobian = dmatrix(1, n, 1, n);
  e.hessian = static_cast<double***>(dtensor(3, 1, n, 1, n));

  // Everything else: one block of the current chain.
  const std::size_t bytes = kWorkVectors * Carver::size(un + 1, sizeof(double)) +
                            Carver::size(un + 1, sizeof(RefineBound)) + 2 * Carver::size(un, sizeof(int)) +
                            2 * Carver::size(un, sizeof(EndCondition)) +
                            2 * un * Carver::size(un + 1, sizeof(double));
  auto* block = static_cast<unsigned char*>(kernel_calloc(bytes, 1));
  Carver carve(block);
  double** vectors[kWorkVectors] = {&e.accepted,      &e.f,           &e.w,
                                    &e.sing_root,     &e.sing_tangent1, &e.sing_tangent2,
                                    &e.secondary,     &e.insert_direction, &e.insert_mid,
                                    &e.located,       &e.work};
  for (double** v : vectors) *v = carve.take<double>(un + 1);
  e.march_bounds1 = carve.take<RefineBound>(un + 1);
  e.march_bounds = e.march_bounds1 + 1;
  e.march_var_flags = carve.take<int>(un);
  e.var_marks = carve.take<int>(un);
  auto* lower = carve.take<EndCondition>(un);
  auto* upper = carve.take<EndCondition>(un);
  for (std::size_t i = 0; i < un; ++i) {
    new (&lower[i]) EndCondition{};
    new (&upper[i]) EndCondition{};
    lower[i].storage = carve.take<double>(un + 1);
    upper[i].storage = carve.take<double>(un + 1);
  }
  e.lower_border = lower;
  e.upper_border = upper;
  e.engine_block = block;
  e.current = march_new_position(n);

  e.march_step_hook = nullptr;
  e.march_adjust_position = nullptr;
  e.march_stop_test = nullptr;
  e.sxs_released_surface = nullptr;
  e.march_max_halvings = 12;
  e.march_eps_factor = march_peps_factor_default;
  e.march_peps_factor = march_peps_factor_default;
  e.march_requested_peps = 1e10;
  if (!e.march_trace_file) e.march_trace_file = stdout;
  e.machine_eps = std::numeric_limits<double>::epsilon();
  e.initialised = 1;
  return 0;
}

int march_free_workspace() {
  MarchEngine& e = march_engine();
  e.march_corner_check = 0;
  if (!e.initialised) return 0;
  release_numeric(e);
  int status = free_position_record(e.current);
  if (e.engine_block) status |= kernel_free(e.engine_block);
  e.current = nullptr;
  e.engine_block = nullptr;
  e.march_bounds = e.march_bounds1 = nullptr;
  e.march_var_flags = nullptr;
  e.lower_border = e.upper_border = nullptr;
  e.initialised = 0;
  return status;
}

int march_abandon() {
  MarchEngine& e = march_engine();
  release_numeric(e);
  if (e.sxs_refine_jacobian) free_dmatrix(e.sxs_refine_jacobian, 1, 3, 1, 4);
  e.sxs_refine_jacobian = nullptr;
  e.current = nullptr;
  e.engine_block = nullptr;
  e.march_bounds = e.march_bounds1 = nullptr;
  e.march_var_flags = nullptr;
  e.lower_border = e.upper_border = nullptr;
  e.conditions = nullptr;
  e.initialised = 0;
  e.march_corner_check = 0;
  return 0;
}

namespace {

// The engine's scalar tolerances beside their saved copies, for f(engine_value, saved_value).
template <class Saved, class F>
void each_scalar_tolerance(MarchEngine& e, Saved& t, F f) {
  f(e.m_eps, t.m_eps);
  f(e.m_peps, t.m_peps);
  f(e.march_requested_peps, t.requested_peps);
  f(e.march_chord_tol, t.chord_tol);
  f(e.march_turn_tol, t.turn_tol);
  f(e.march_sv_tol, t.sv_tol);
  f(e.march_cond_tol, t.cond_tol);
  f(e.march_border_tol, t.border_tol);
  f(e.march_end_radius, t.end_radius);
  f(e.march_refine_tol, t.refine_tol);
  f(e.march_refine_floor, t.refine_floor);
  f(e.march_chord_peps, t.chord_peps);
  f(e.chord[0], t.chord[0]);
  f(e.chord[1], t.chord[1]);
}

}  // namespace

MarchTolerances march_save_tolerances() {
  MarchEngine& e = march_engine();
  MarchTolerances t;
  each_scalar_tolerance(e, t, [](const auto& engine, auto& saved) { saved = engine; });
  if (e.march_bounds)
    for (int i = 0; i < e.march_dimension; ++i) t.bound_tols.push_back(e.march_bounds[i].tol);
  for (const EndCondition* c = e.conditions; c; c = c->next) t.detect_tols.push_back(c->detect_tol);
  return t;
}

void march_restore_tolerances(const MarchTolerances& t) {
  MarchEngine& e = march_engine();
  each_scalar_tolerance(e, t, [](auto& engine, const auto& saved) { engine = saved; });
  for (std::size_t i = 0; i < t.bound_tols.size(); ++i) e.march_bounds[i].tol = t.bound_tols[i];
  std::size_t k = 0;
  for (EndCondition* c = e.conditions; c && k < t.detect_tols.size(); c = c->next) {
    c->detect_tol = t.detect_tols[k++];
    if (e.endpoint_index) e.endpoint_index->t_max = std::max(e.endpoint_index->t_max, c->detect_tol);
  }
}

int march_set_auto_peps(int flag) { return march_engine().march_auto_peps = flag; }

int march_get_auto_peps() { return march_engine().march_auto_peps; }

void march_scale_peps_factor(double x) { march_engine().march_peps_factor *= x; }

void march_scale_eps_factor(double x) { march_engine().march_eps_factor *= x; }

int march_set_max_halvings(int k) { return march_engine().march_max_halvings = k; }

void march_enable_corner_check() { march_engine().march_corner_check = 1; }

int march_store_curvature(int flag) {
  MarchEngine& e = march_engine();
  const int previous = e.store_curvature;
  e.store_curvature = flag;
  return previous;
}
