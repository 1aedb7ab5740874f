// Spline definition contexts, the basis type registry and the B-spline
// basis module.
#include "util/bspl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "util/matrix.h"
#include "util/patchstore.h"
#include "util/poly.h"
#include "util/poly2.h"
#include "util/utilinit.h"

namespace {

// ---- program-wide state: the registry and the modules' set-up flags --------

struct BasisRegistry {
  BasisConstructor constructors[kBasisTypeSlots];
  BasisMethod methods[kBasisTypeSlots][12];
  bool module_ready[3];
};
BasisRegistry g_registry;

// ---- static uniform cubic matrices -----------------------------------------

double g_uniform[16] = {1.0 / 6, -0.5, 0.5, -1.0 / 6,  //
                        2.0 / 3, 0,    -1,  0.5,       //
                        1.0 / 6, 0.5,  0.5, -0.5,      //
                        0,       0,    0,   1.0 / 6};
double g_uniform_inverse[16] = {1,       1,        1,       1,         //
                                -1,      0,        1,       2,         //
                                2.0 / 3, -1.0 / 3, 2.0 / 3, 11.0 / 3,  //
                                0,       0,        0,       6};
RealArray g_uniform_m = real_array_matrix_view(g_uniform, 4, 4);
RealArray g_uniform_inverse_m = real_array_matrix_view(g_uniform_inverse, 4, 4);

// ---- handle kinds ----------------------------------------------------------

void release_context_handle(UtilHandle* h) { free_spline_context(h); }
SplineContext* context_of_context(const UtilHandle* h) { return static_cast<SplineContext*>(h->data); }
BasisObject* basis_of_context(const UtilHandle* h) {
  auto* c = static_cast<SplineContext*>(h->data);
  return c ? c->current : nullptr;
}

void release_basis_handle(UtilHandle* h) { destroy_basis_object(static_cast<BasisObject*>(h->data)); }
SplineContext* context_of_basis(const UtilHandle* h) { return static_cast<BasisObject*>(h->data)->context; }
BasisObject* basis_of_basis(const UtilHandle* h) { return static_cast<BasisObject*>(h->data); }

void release_patch_handle(UtilHandle* h) { free_patch_store(static_cast<PatchStore*>(h->data)); }
SplineContext* context_of_patch(const UtilHandle* h) {
  auto* s = static_cast<PatchStore*>(h->data);
  return s->object ? s->object->context : nullptr;
}
BasisObject* basis_of_patch(const UtilHandle* h) { return static_cast<PatchStore*>(h->data)->object; }

void install_handle_kinds() {
  static const UtilHandleKindOps ops[3] = {
      {release_context_handle, context_of_context, basis_of_context},
      {release_basis_handle, context_of_basis, basis_of_basis},
      {release_patch_handle, context_of_patch, basis_of_patch},
  };
  for (int k = 1; k <= 3; ++k) util_handle_set_kind_ops(k, &ops[k - 1]);
}

int fail(SplineContext* ctx, int status) {
  if (ctx) ctx->last_error = status;
  return status;
}

bool valid_type(int type) { return type >= 1 && type < kBasisTypeSlots; }

// Creates the basis object of a type when the slot is empty; makes it current.
BasisObject* make_basis_object(SplineContext* ctx, int type, int* status) {
  *status = UTIL_OK;
  if (!valid_type(type)) {
    *status = fail(ctx, UTIL_ERR_NO_CONSTRUCTOR);
    return nullptr;
  }
  if (BasisObject* o = ctx->objects[type]) {
    ctx->current = o;
    return o;
  }
  auto* o = static_cast<BasisObject*>(mm_malloc(sizeof(BasisObject)));
  if (!o) {
    *status = UTIL_ERR_NO_MEMORY;
    return nullptr;
  }
  o->context = ctx;
  o->type = type;
  ctx->objects[type] = o;
  const BasisConstructor ctor = g_registry.constructors[type];
  const int refused = ctor ? (ctor(o) != 0 ? UTIL_ERR_REFUSED : UTIL_OK) : UTIL_ERR_NO_CONSTRUCTOR;
  if (refused != UTIL_OK) {
    destroy_basis_object(o);
    *status = fail(ctx, refused);
    return nullptr;
  }
  ctx->current = o;
  return o;
}

int current_direction_ok(SplineContext* ctx) { return ctx->direction == 0 || ctx->direction == 1; }

// Knot t_i of a vector for the span recurrences: inside the vector its
// value; outside it uniform steps (kind 2) or the end values (kind 1).
bool knot_at(const BreakpointVector* bv, int i, double* out) {
  if (!bv || !bv->values || bv->count < 1) return false;
  if (i >= 1 && i <= bv->count) {
    *out = bv->values[i];
    return true;
  }
  if (bv->kind == BREAKPOINTS_UNIFORM) {
    *out = bv->values[1] + (i - 1);
    return true;
  }
  if (bv->kind == BREAKPOINTS_INTERVAL) {
    *out = i < 1 ? bv->values[1] : bv->values[bv->count];
    return true;
  }
  return false;
}

using KnotFn = bool (*)(const void* source, int i, double* out);

bool knots_from_vector(const void* source, int i, double* out) {
  return knot_at(static_cast<const BreakpointVector*>(source), i, out);
}

struct LocalKnots {
  const double* t;
  int count;
};
bool knots_from_local(const void* source, int i, double* out) {
  auto* lk = static_cast<const LocalKnots*>(source);
  if (i < 1 || i > lk->count) return false;
  *out = lk->t[i];
  return true;
}

// The functions N_{k-d}..N_k of order d + 1 on span k as polynomials in s,
// with u = origin + h·s, into the rows of m. Status 6 when a knot is missing.
int span_recurrence(RealArray* m, int d, KnotFn knot, const void* source, int k, double origin, double h) {
  if (d < 0 || d > 64) return UTIL_ERR_ARGUMENT;
  const int n = d + 1;
  std::vector<double> t(static_cast<std::size_t>(2 * d + 2));
  // t[x] holds t_{k-d+x} for x = 0..2d+1.
  for (int x = 0; x <= 2 * d + 1; ++x)
    if (!knot(source, k - d + x, &t[static_cast<std::size_t>(x)])) return UTIL_ERR_ARGUMENT;
  auto T = [&](int j) { return t[static_cast<std::size_t>(j - (k - d))]; };
  // N[x] holds the function j = k - d + x; one spare zero function above.
  std::vector<std::vector<double>> N(static_cast<std::size_t>(n + 1), std::vector<double>(static_cast<std::size_t>(n)));
  N[static_cast<std::size_t>(d)][0] = 1;
  for (int o = 2; o <= n; ++o) {
    for (int j = k - o + 1; j <= k; ++j) {
      const std::size_t x = static_cast<std::size_t>(j - (k - d));
      double a1, b1, a2, b2;
      const double den1 = T(j + o - 1) - T(j);
      if (den1 == 0) {
        a1 = b1 = 1;
      } else {
        a1 = (origin - T(j)) / den1;
        b1 = h / den1;
      }
      const double den2 = T(j + o) - T(j + 1);
      if (den2 == 0) {
        a2 = b2 = 1;
      } else {
        a2 = (T(j + o) - origin) / den2;
        b2 = -h / den2;
      }
      std::vector<double> next(static_cast<std::size_t>(n));
      for (int p = 0; p < o - 1; ++p) {
        const std::size_t q = static_cast<std::size_t>(p);
        const double c1 = N[x][q], c2 = N[x + 1][q];
        next[q] += a1 * c1 + a2 * c2;
        next[q + 1] += b1 * c1 + b2 * c2;
      }
      N[x] = std::move(next);
    }
  }
  if (!real_array_set_shape(m, static_cast<std::size_t>(n), static_cast<std::size_t>(n))) return UTIL_ERR_NO_MEMORY;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
    for (std::size_t p = 0; p < static_cast<std::size_t>(n); ++p) ra_at(m, i, p) = N[i][p];
  return UTIL_OK;
}

}  // namespace

// ---- registry --------------------------------------------------------------

bool& basis_module_ready(BasisModule module) { return g_registry.module_ready[module]; }

void reset_basis_registry() { g_registry = BasisRegistry{}; }

BasisConstructor register_basis_type(int type, BasisConstructor constructor, const BasisMethod methods[12]) {
  if (!valid_type(type)) return nullptr;
  const BasisConstructor previous = g_registry.constructors[type];
  g_registry.constructors[type] = constructor;
  for (int i = 0; i < 12; ++i) g_registry.methods[type][i] = methods ? methods[i] : nullptr;
  return previous;
}

BasisMethod basis_object_method(const BasisObject* object, int n) {
  if (!object || n < 1) return nullptr;
  if (n <= 12) return valid_type(object->type) ? g_registry.methods[object->type][n - 1] : nullptr;
  if (n < 32) return nullptr;
  if (!object->own_methods || n - 32 >= object->own_method_count) return nullptr;
  return object->own_methods[n - 32];
}

BasisMethod get_basis_method(const UtilHandle* handle, int n) {
  if (!handle || !handle->data) return nullptr;
  if (handle->kind != UTIL_HANDLE_BASIS && handle->kind != UTIL_HANDLE_PATCH) return nullptr;
  return basis_object_method(util_handle_basis_object(handle), n);
}

void destroy_basis_object(BasisObject* object) {
  if (!object) return;
  if (BasisMethod m = basis_object_method(object, 1))
    basis_method_as<ReleaseMethod>(m)(object);
  else
    release_basis_type_data(object);
  if (SplineContext* ctx = object->context) {
    if (valid_type(object->type) && ctx->objects[object->type] == object) ctx->objects[object->type] = nullptr;
    if (ctx->current == object) ctx->current = nullptr;
    if (ctx->selected == object) ctx->selected = nullptr;
  }
  mm_free(object);
}

int release_basis_type_data(BasisObject* object) {
  if (!object) return UTIL_OK;
  free_patch_store(object->patches);
  object->patches = nullptr;
  free_net_store(object->net);
  object->net = nullptr;
  for (EvaluatorCache*& c : object->caches) {
    // The object holds one reference of each cache.
    free_evaluator_cache(c);
    c = nullptr;
  }
  return UTIL_OK;
}

// ---- contexts --------------------------------------------------------------

UtilHandle* new_spline_context() {
  install_handle_kinds();
  auto* ctx = static_cast<SplineContext*>(mm_malloc(sizeof(SplineContext)));
  if (!ctx) return nullptr;
  UtilHandle* h = new_util_handle(UTIL_HANDLE_CONTEXT, ctx);
  if (!h) mm_free(ctx);
  return h;
}

int free_spline_context(UtilHandle* handle) {
  if (!handle) return UTIL_OK;
  if (handle->kind != UTIL_HANDLE_CONTEXT) return UTIL_ERR_ARGUMENT;
  auto* ctx = static_cast<SplineContext*>(handle->data);
  if (!ctx) return UTIL_OK;
  for (int t = 1; t < kBasisTypeSlots; ++t) destroy_basis_object(ctx->objects[t]);
  for (BreakpointVector*& bv : ctx->breakpoints) {
    free_breakpoint_vector(bv);
    bv = nullptr;
  }
  mm_free(ctx);
  handle->data = nullptr;
  return UTIL_OK;
}

int prepare_context_breakpoints(SplineContext* ctx, BreakpointVector* bv, int direction) {
  if (!bv) return UTIL_ERR_NO_BREAKPOINTS;
  if ((bv->kind == BREAKPOINTS_INTERVAL || bv->kind == BREAKPOINTS_UNIFORM) && !bv->values && ctx &&
      (direction == 0 || direction == 1)) {
    // Normalisation makes count + 1 values: one per segment end.
    bv->count = std::max(ctx->segments[direction], 0);
  }
  return normalize_breakpoint_vector(bv);
}

int set_spline_property(UtilHandle* handle, int property, const void* value) {
  SplineContext* ctx = util_handle_context(handle);
  if (!ctx) return UTIL_ERR_ARGUMENT;
  const int dir = ctx->direction;
  if (property >= 1 && property <= 5 && !current_direction_ok(ctx)) return fail(ctx, UTIL_ERR_PROPERTY);
  const bool needs_value = property != SPLINE_TOUCH && property >= 1 && property <= 9;
  if (needs_value && !value) return UTIL_ERR_ARGUMENT;
  auto int_value = [&] { return *static_cast<const int*>(value); };
  int status = UTIL_OK;
  switch (property) {
    case SPLINE_DEGREE:
      ctx->degree[dir] = int_value();
      break;
    case SPLINE_SEGMENTS:
      ctx->segments[dir] = int_value();
      break;
    case SPLINE_PARAMETER_NAME:
      ctx->name[dir] = *static_cast<const char* const*>(value);
      break;
    case SPLINE_BREAKPOINT_KIND:
      if (!ctx->breakpoints[dir]) {
        ctx->breakpoints[dir] = new_breakpoint_vector(0, 0);
        if (!ctx->breakpoints[dir]) return UTIL_ERR_NO_MEMORY;
      }
      ctx->breakpoints[dir]->kind = int_value();
      break;
    case SPLINE_BREAKPOINTS: {
      BreakpointVector* copy = copy_breakpoint_vector(static_cast<const BreakpointVector*>(value));
      if (!copy) return UTIL_ERR_NO_MEMORY;
      free_breakpoint_vector(ctx->breakpoints[dir]);
      ctx->breakpoints[dir] = copy;
      status = prepare_context_breakpoints(ctx, copy, dir);
      break;
    }
    case SPLINE_CURRENT_BASIS:
    case SPLINE_SELECTED_BASIS: {
      BasisObject* o = make_basis_object(ctx, int_value(), &status);
      if (o && property == SPLINE_SELECTED_BASIS) ctx->selected = o;
      break;
    }
    case SPLINE_NET_COMPLETE: {
      BasisObject* o = util_handle_basis_object(handle);
      if (!o) return UTIL_ERR_ARGUMENT;
      if (int_value())
        o->flags |= BASIS_NET_COMPLETE;
      else
        o->flags &= ~static_cast<uint32_t>(BASIS_NET_COMPLETE);
      break;
    }
    case SPLINE_DIRECTION: {
      const int d = int_value();
      if (d != 0 && d != 1) return fail(ctx, UTIL_ERR_VALUE);
      ctx->direction = d;
      break;
    }
    case SPLINE_TOUCH:
      break;
    default:
      return fail(ctx, UTIL_ERR_PROPERTY);
  }
  if (status == UTIL_OK) ctx->set_bits |= 1u << property;
  return status;
}

int get_spline_property(UtilHandle* handle, int property, SplinePropertyValue* out) {
  SplineContext* ctx = util_handle_context(handle);
  if (!ctx || !out) return UTIL_ERR_ARGUMENT;
  const int dir = ctx->direction;
  if (property >= 1 && property <= 5 && !current_direction_ok(ctx)) return fail(ctx, UTIL_ERR_PROPERTY);
  switch (property) {
    case SPLINE_DEGREE:
      out->number = ctx->degree[dir];
      break;
    case SPLINE_SEGMENTS:
      out->number = ctx->segments[dir];
      break;
    case SPLINE_PARAMETER_NAME:
      out->text = ctx->name[dir];
      break;
    case SPLINE_BREAKPOINT_KIND: {
      BreakpointVector* bv = ctx->breakpoints[dir];
      if (bv) prepare_context_breakpoints(ctx, bv, dir);
      out->kind = bv ? &bv->kind : nullptr;
      break;
    }
    case SPLINE_BREAKPOINTS: {
      BreakpointVector* bv = ctx->breakpoints[dir];
      if (bv) prepare_context_breakpoints(ctx, bv, dir);
      out->breakpoints = bv;
      break;
    }
    case SPLINE_NET_COMPLETE: {
      BasisObject* o = util_handle_basis_object(handle);
      if (!o) return UTIL_ERR_ARGUMENT;
      out->number = static_cast<int32_t>(o->flags & BASIS_NET_COMPLETE);
      break;
    }
    case SPLINE_DIRECTION:
      out->number = dir;
      break;
    case SPLINE_STORE_FINGERPRINT: {
      BasisObject* o = nullptr;
      SplineContext* c = nullptr;
      PatchStore* s = nullptr;
      const int status = patch_store_of(handle, &o, &c, &s);
      if (status != UTIL_OK) return status;
      uint32_t x = 0;
      if (s)
        for (const double* v : s->values) {
          if (!v) continue;
          for (std::size_t i = 0; i < s->total * 2; ++i) {
            uint32_t w;
            std::memcpy(&w, reinterpret_cast<const char*>(v) + i * 4, 4);
            x ^= w;
          }
        }
      out->fingerprint = x;
      break;
    }
    default:
      return fail(ctx, UTIL_ERR_PROPERTY);
  }
  return UTIL_OK;
}

int swap_spline_direction(UtilHandle* handle, int direction) {
  SplineContext* ctx = util_handle_context(handle);
  const int previous = ctx ? ctx->direction : 0;
  set_spline_property(handle, SPLINE_DIRECTION, &direction);
  return previous;
}

namespace {

int property_in_direction(UtilHandle* handle, int direction, int property, SplinePropertyValue* v) {
  if (set_spline_property(handle, SPLINE_DIRECTION, &direction) != UTIL_OK) return UTIL_ERR_ARGUMENT;
  *v = SplinePropertyValue{};
  return get_spline_property(handle, property, v);
}

}  // namespace

int get_degree_in_direction(UtilHandle* handle, int direction) {
  SplinePropertyValue v{};
  return property_in_direction(handle, direction, SPLINE_DEGREE, &v) == UTIL_OK ? v.number : 0;
}

int get_segments_in_direction(UtilHandle* handle, int direction) {
  SplinePropertyValue v{};
  return property_in_direction(handle, direction, SPLINE_SEGMENTS, &v) == UTIL_OK ? v.number : 0;
}

BreakpointVector* get_breakpoints_in_direction(UtilHandle* handle, int direction) {
  SplinePropertyValue v{};
  return property_in_direction(handle, direction, SPLINE_BREAKPOINTS, &v) == UTIL_OK ? v.breakpoints : nullptr;
}

// ---- basis objects ---------------------------------------------------------

UtilHandle* create_basis_object(UtilHandle* context, int type) {
  if (!context || context->kind != UTIL_HANDLE_CONTEXT || !context->data) return nullptr;
  install_handle_kinds();
  int status = UTIL_OK;
  BasisObject* o = make_basis_object(static_cast<SplineContext*>(context->data), type, &status);
  if (!o) return nullptr;
  return new_util_handle(UTIL_HANDLE_BASIS, o);
}

UtilHandle* basis_object_handle(UtilHandle* context, int type) {
  if (!context || context->kind != UTIL_HANDLE_CONTEXT || !context->data || !valid_type(type)) return nullptr;
  auto* ctx = static_cast<SplineContext*>(context->data);
  BasisObject* o = ctx->objects[type];
  if (!o) return nullptr;
  UtilHandle* h = new_util_handle(UTIL_HANDLE_BASIS, o);
  if (h) ctx->current = o;
  return h;
}

int has_basis_method(UtilHandle* context, int type, int method) {
  if (!context || context->kind != UTIL_HANDLE_CONTEXT || !context->data) return UTIL_ERR_ARGUMENT;
  auto* ctx = static_cast<SplineContext*>(context->data);
  if (!valid_type(type) || !ctx->objects[type]) return 0;
  return basis_object_method(ctx->objects[type], method) ? 1 : 0;
}

// ---- parameter conversion --------------------------------------------------

int convert_parameter_value(SplineContext* ctx, const ParameterValue* in, ParameterValue* out) {
  if (!ctx || !in || !out || !current_direction_ok(ctx)) return UTIL_ERR_ARGUMENT;
  const int dir = ctx->direction;
  BreakpointVector* bv = ctx->breakpoints[dir];
  const int status = prepare_context_breakpoints(ctx, bv, dir);
  if (status != UTIL_OK) return status;
  if (in->form == PARAMETER_LOCAL) return UTIL_ERR_LOCAL_PARAMETER;
  if (in->form != PARAMETER_GLOBAL) return UTIL_ERR_ARGUMENT;
  const double v = in->value;
  if (std::isnan(v)) return UTIL_ERR_ARGUMENT;
  ParameterValue r = *in;
  double t;
  switch (bv->kind) {
    case BREAKPOINTS_INTERVAL:
      r.segment = 0;
      r.knot = 1;
      t = v;
      break;
    case BREAKPOINTS_UNIFORM: {
      // Negative values belong to the first segment.
      const double whole = v > 0 ? std::trunc(v) : 0.0;
      const int last = std::max(ctx->segments[dir] - 1, 0);
      const int s = whole >= last ? last : static_cast<int>(whole);
      r.segment = s;
      r.knot = s + 1;
      t = v - s;
      break;
    }
    case BREAKPOINTS_EXPLICIT: {
      if (!bv->values || bv->count < 1) return UTIL_ERR_NO_BREAKPOINTS;
      find_breakpoint_span(bv, &r);
      const double limited = std::clamp(v, bv->values[1], bv->values[bv->count]);
      const double b0 = bv->values[r.knot], b1 = r.knot < bv->count ? bv->values[r.knot + 1] : b0;
      t = b0 == b1 ? 0 : (limited - b0) / (b1 - b0);
      break;
    }
    default:
      return UTIL_ERR_ARGUMENT;
  }
  if (t - 0.000001 < 0)
    t = 0;
  else if (1 < t + 0.000001)
    t = 1;
  r.value = t;
  r.form = PARAMETER_LOCAL;
  *out = r;
  return UTIL_OK;
}

int convert_surface_parameter(UtilHandle* handle, const ParameterValue* in, ParameterValue* out) {
  SplineContext* ctx = util_handle_context(handle);
  if (!ctx || !in || !out) return UTIL_ERR_ARGUMENT;
  if (in[0].form != in[1].form) return UTIL_ERR_ARGUMENT;
  const int previous = ctx->direction;
  ctx->direction = 0;
  int status = convert_parameter_value(ctx, &in[0], &out[0]);
  if (status != UTIL_OK) return status;
  ctx->direction = 1;
  status = convert_parameter_value(ctx, &in[1], &out[1]);
  ctx->direction = previous;
  return status;
}

int convert_parameter_pair(UtilHandle* handle, const ParameterValue* start, const ParameterValue* end,
                           ParameterValue* start_out, ParameterValue* end_out) {
  SplineContext* ctx = util_handle_context(handle);
  if (!ctx || !start || !end || !start_out || !end_out) return UTIL_ERR_ARGUMENT;
  const int form = start[0].form;
  if (start[1].form != form || end[0].form != form || end[1].form != form) return UTIL_ERR_ARGUMENT;
  const int previous = ctx->direction;
  for (int d = 0; d < 2; ++d) {
    ctx->direction = d;
    int status = convert_parameter_value(ctx, &start[d], &start_out[d]);
    if (status == UTIL_OK) status = convert_parameter_value(ctx, &end[d], &end_out[d]);
    if (status != UTIL_OK) {
      ctx->direction = previous;
      return status;
    }
    if (form == PARAMETER_GLOBAL) {
      ParameterValue& a = start_out[d];
      ParameterValue& b = end_out[d];
      if (b.segment == a.segment + 1 && b.value == 0) {
        b.segment = a.segment;
        b.knot = a.knot;
        b.value = 1;
      } else if (a.segment == b.segment + 1 && a.value == 0) {
        a.segment = b.segment;
        a.knot = b.knot;
        a.value = 1;
      }
    }
  }
  ctx->direction = previous;
  return UTIL_OK;
}

// ---- B-spline module -------------------------------------------------------

namespace {

int noop_control_point(UtilHandle*, ControlPointRecord*) { return UTIL_OK; }
int noop_extract(UtilHandle*, int, int, int, UtilHandle**) { return UTIL_OK; }
int accept_object(BasisObject*) { return 0; }

}  // namespace

int bspline_basis_init() {
  if (basis_module_ready(MODULE_BSPLINE)) return 0;
  const UtilBuildRecord record{1, 9, "Util/bspl"};
  if (!util_check_build_options(&record, nullptr, nullptr)) {
    std::fputs("?Caller may have no error handling\n", stderr);
    return 0;
  }
  const BasisMethod per_patch[12] = {
      as_basis_method(&release_basis_type_data), as_basis_method(&convert_surface_parameter),
      as_basis_method(&bspline_basis_values),    as_basis_method(&evaluate_surface_point),
      as_basis_method(&begin_patch),             as_basis_method(&get_control_point),
      as_basis_method(&put_control_point),       as_basis_method(&extract_patch),
      nullptr,                                   as_basis_method(&convert_bspline_patch),
      nullptr,                                   nullptr};
  const BasisMethod shared_net[12] = {
      as_basis_method(&release_basis_type_data), as_basis_method(&convert_surface_parameter),
      as_basis_method(&bspline_basis_values),    nullptr,
      as_basis_method(&noop_control_point),      as_basis_method(&get_net_control_point),
      as_basis_method(&put_net_control_point),   as_basis_method(&noop_extract),
      nullptr,                                   as_basis_method(&convert_bspline_patch),
      nullptr,                                   nullptr};
  register_basis_type(BASIS_BSPLINE, accept_object, per_patch);
  register_basis_type(BASIS_BSPLINE_NET, accept_object, shared_net);
  basis_module_ready(MODULE_BSPLINE) = true;
  return 0;
}

const RealArray* uniform_cubic_bspline_matrix() { return &g_uniform_m; }
const RealArray* uniform_cubic_bspline_matrix_inverse() { return &g_uniform_inverse_m; }

int uniform_bspline_matrix(RealArray* m) {
  bspline_basis_init();
  if (!m || !real_array_set_shape(m, 4, 4)) return UTIL_ERR_NO_MEMORY;
  real_array_copy_matrix(&g_uniform_m, m);
  return UTIL_OK;
}

int uniform_bspline_matrix_inverse(RealArray* m) {
  bspline_basis_init();
  if (!m || !real_array_set_shape(m, 4, 4)) return UTIL_ERR_NO_MEMORY;
  real_array_copy_matrix(&g_uniform_inverse_m, m);
  return UTIL_OK;
}

int bspline_span_matrix(RealArray* m, int degree, const BreakpointVector* knots, int k) {
  bspline_basis_init();
  if (!m) return UTIL_ERR_ARGUMENT;
  double tk, tk1;
  if (!knot_at(knots, k, &tk) || !knot_at(knots, k + 1, &tk1)) return UTIL_ERR_ARGUMENT;
  return span_recurrence(m, degree, knots_from_vector, knots, k, tk, tk1 - tk);
}

int bspline_span_matrix_inverse(RealArray* m, int degree, const BreakpointVector* knots, int k) {
  const int status = bspline_span_matrix(m, degree, knots, k);
  if (status != UTIL_OK) return status;
  return mat_inverse(m, m) ? UTIL_OK : UTIL_ERR_SINGULAR;
}

int bspline_basis_polynomial(RealArray* out, int i, int order, const BreakpointVector* knots, int k) {
  if (!out || order < 1) return UTIL_ERR_ARGUMENT;
  const int d = order - 1;
  // The functions nonzero on span k are N_{k-d}..N_k; any other is zero there.
  if (!real_array_set_length(out, static_cast<std::size_t>(order))) return UTIL_ERR_NO_MEMORY;
  if (i < k - d || i > k) return UTIL_OK;
  AutoRealArray m;
  const int status = span_recurrence(&m, d, knots_from_vector, knots, k, 0.0, 1.0);
  if (status != UTIL_OK) return status;
  for (std::size_t p = 0; p < static_cast<std::size_t>(order); ++p)
    out->data[p] = ra_at(&m, static_cast<std::size_t>(i - (k - d)), p);
  return UTIL_OK;
}

int bspline_span_matrix_raw(RealArray* m, int degree, const BreakpointVector* knots, int k) {
  if (!m || degree < 0) return UTIL_ERR_ARGUMENT;
  const std::size_t n = static_cast<std::size_t>(degree) + 1;
  if (!real_array_set_shape(m, n, n)) return UTIL_ERR_NO_MEMORY;
  AutoRealArray row;
  for (std::size_t i = 0; i < n; ++i) {
    const int status = bspline_basis_polynomial(&row, k - degree + static_cast<int>(i), degree + 1, knots, k);
    if (status != UTIL_OK) return status;
    for (std::size_t p = 0; p < n; ++p) ra_at(m, i, p) = row.data[p];
  }
  return UTIL_OK;
}

int bspline_span_matrix_substituted(RealArray* m, int degree, const BreakpointVector* knots, int k) {
  int status = bspline_span_matrix_raw(m, degree, knots, k);
  if (status != UTIL_OK) return status;
  double tk, tk1;
  if (!knot_at(knots, k, &tk) || !knot_at(knots, k + 1, &tk1)) return UTIL_ERR_ARGUMENT;
  UtilTrap trap;
  const uint32_t code = util_trap_run(trap, [&] { poly2_affine_v(m, tk, tk1 - tk, m, &trap); });
  return code ? UTIL_ERR_NO_MEMORY : UTIL_OK;
}

int bspline_span_matrix_local(RealArray* m, int degree, const double* local_knots, int k) {
  bspline_basis_init();
  if (!m || !local_knots || degree < 0 || k < 1 || k >= 2 * degree + 2) return UTIL_ERR_ARGUMENT;
  const LocalKnots lk{local_knots, 2 * degree + 2};
  const double tk = local_knots[k], tk1 = local_knots[k + 1];
  return span_recurrence(m, degree, knots_from_local, &lk, degree + 1, tk, tk1 - tk);
}

int bspline_span_matrix_global(RealArray* m, int degree, const double* local_knots) {
  bspline_basis_init();
  if (!m || !local_knots || degree < 0) return UTIL_ERR_ARGUMENT;
  const LocalKnots lk{local_knots, 2 * degree + 2};
  return span_recurrence(m, degree, knots_from_local, &lk, degree + 1, 0.0, 1.0);
}

// ---- evaluator caches ------------------------------------------------------

EvaluatorCache* new_evaluator_cache(int degree) {
  if (degree < 0) return nullptr;
  auto* c = static_cast<EvaluatorCache*>(mm_malloc(sizeof(EvaluatorCache)));
  if (!c) return nullptr;
  c->matrix = RealArray{};
  const std::size_t n = static_cast<std::size_t>(degree) + 1;
  if (!real_array_set_shape(&c->matrix, n, n)) {
    mm_free(c);
    return nullptr;
  }
  return c;
}

void free_evaluator_cache(EvaluatorCache* cache) {
  if (!cache) return;
  if (cache->state >= 2) {
    --cache->state;
    return;
  }
  destroy_real_matrix(&cache->matrix);
  mm_free(cache);
}

void retain_evaluator_cache(EvaluatorCache* cache) {
  if (cache) ++cache->state;
}

namespace {

// The object's cache of a direction, made (or remade) for degree d.
EvaluatorCache* cache_for(BasisObject* object, int dir, int d) {
  EvaluatorCache*& c = object->caches[dir];
  const std::size_t n = static_cast<std::size_t>(d) + 1;
  if (c && (ra_rows(&c->matrix) != n || ra_cols(&c->matrix) != n)) {
    free_evaluator_cache(c);
    c = nullptr;
  }
  if (!c) {
    c = new_evaluator_cache(d);
    if (c) c->state = 1;
  }
  return c;
}

}  // namespace

EvaluatorCache* basis_evaluator_cache(BasisObject* object, int dir, int d) { return cache_for(object, dir, d); }

int evaluate_cache_rows(const EvaluatorCache* cache, double t, double* result) {
  const RealArray* m = &cache->matrix;
  const std::size_t n = ra_rows(m), c = ra_cols(m);
  for (std::size_t i = 0; i < n; ++i) {
    double s = 0;
    for (std::size_t j = c; j-- > 0;) s = s * t + ra_at(m, i, j);
    result[i] = s;
  }
  return UTIL_OK;
}

int bspline_basis_values(BasisObject* object, const ParameterValue* p, double* result) {
  if (!object || !p || !result || p->form != PARAMETER_LOCAL || std::isnan(p->value)) return UTIL_ERR_ARGUMENT;
  SplineContext* ctx = object->context;
  if (!ctx || !current_direction_ok(ctx)) return UTIL_ERR_ARGUMENT;
  const int dir = ctx->direction;
  const int d = ctx->degree[dir];
  if (d < 0) return UTIL_ERR_ARGUMENT;
  BreakpointVector* bv = ctx->breakpoints[dir];
  int status = prepare_context_breakpoints(ctx, bv, dir);
  if (status != UTIL_OK) return status;
  EvaluatorCache* cache = cache_for(object, dir, d);
  if (!cache) return UTIL_ERR_NO_MEMORY;
  // The cache holds the basis matrix of the parameter's span.
  if (bv->kind == BREAKPOINTS_UNIFORM && d == 3)
    status = uniform_bspline_matrix(&cache->matrix);
  else
    status = bspline_span_matrix(&cache->matrix, d, bv, p->knot);
  if (status != UTIL_OK) return status;
  return evaluate_cache_rows(cache, p->value, result);
}

// ---- conversion ------------------------------------------------------------

int segment_first_net_index(const BreakpointVector* bv, int s) {
  if (!bv) return s;
  int i = first_span_knot(bv) + 1, index = 0;
  for (int n = 0; n < s; ++n) {
    const uint32_t m = breakpoint_multiplicity(bv, std::clamp(i, 0, bv->count + 1));
    const int step = m ? static_cast<int>(m) : 1;
    index += step;
    i += step;
  }
  return index;
}

int convert_bspline_patch(UtilHandle* target, int mask, int pu, int pv) {
  if (!target || target->kind != UTIL_HANDLE_PATCH || !target->data) return UTIL_ERR_ARGUMENT;
  auto* out = static_cast<PatchStore*>(target->data);
  BasisObject* tobj = out->object;
  if (!tobj || tobj->type != BASIS_POWER) return UTIL_ERR_NOT_CONVERTIBLE;
  SplineContext* ctx = tobj->context;
  if (!ctx) return UTIL_ERR_ARGUMENT;
  BasisObject* src = ctx->objects[BASIS_BSPLINE] ? ctx->objects[BASIS_BSPLINE] : ctx->objects[BASIS_BSPLINE_NET];
  if (!src || (!src->patches && !src->net)) return UTIL_ERR_NOT_CONVERTIBLE;
  const int du = ctx->degree[0], dv = ctx->degree[1];
  for (int d = 0; d < 2; ++d) {
    const int status = prepare_context_breakpoints(ctx, ctx->breakpoints[d], d);
    if (status != UTIL_OK) return status;
  }
  AutoRealArray mu, mv;
  int status = bspline_span_matrix(&mu, du, ctx->breakpoints[0], span_knot_index(ctx->breakpoints[0], pu));
  if (status == UTIL_OK)
    status = bspline_span_matrix(&mv, dv, ctx->breakpoints[1], span_knot_index(ctx->breakpoints[1], pv));
  if (status != UTIL_OK) return status;
  return transform_patch_into(out, src, mask, pu, pv, &mu, &mv, du, dv, true);
}

int bspline_segment_to_power(const RealArray* control, int degree, const BreakpointVector* bv, int n,
                             RealArray* result) {
  return weighted_bspline_segment_to_power(control, nullptr, degree, bv, n, result);
}

int weighted_bspline_segment_to_power(const RealArray* control, const RealArray* weights, int degree,
                                      const BreakpointVector* bv, int n, RealArray* result) {
  if (!control || !control->data || control->length == 0) return UTIL_OK;
  if (!result || degree < 0) return UTIL_ERR_ARGUMENT;
  AutoRealArray m, row;
  int status = bspline_span_matrix(&m, degree, bv, span_knot_index(bv, n));
  if (status != UTIL_OK) return status;
  const int first = segment_first_net_index(bv, n);
  const std::size_t count = static_cast<std::size_t>(degree) + 1;
  if (first < 0 || static_cast<std::size_t>(first) + count > control->length) return UTIL_ERR_ARGUMENT;
  if (weights && weights->data && static_cast<std::size_t>(first) + count > weights->length) return UTIL_ERR_ARGUMENT;
  if (!real_array_set_length(&row, count)) return UTIL_ERR_NO_MEMORY;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(first) + i;
    row.data[i] = control->data[at] * (weights && weights->data ? weights->data[at] : 1.0);
  }
  return vector_times_mat(&row, &m, result) ? UTIL_OK : UTIL_ERR_ARGUMENT;
}
