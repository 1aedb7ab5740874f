// Spline definition contexts, the registry of basis types, basis objects and
// the B-spline basis module (types 1 and 2): span matrices, basis values and
// the conversion of B-spline patches to the power basis.
//
// A context describes a piecewise polynomial curve or tensor-product surface
// per parametric direction (degree, segments, parameter name, breakpoints);
// basis objects inside it hold control nets in one basis type each and are
// driven through their type's twelve-slot method table. Callers hold contexts,
// basis objects and extracted patches through UtilHandle (util/utilmem.h).
// Functions answer the status codes of util/utilmem.h.
#pragma once

#include <cstdint>

#include "util/breakpoints.h"
#include "util/realarray.h"
#include "util/utilmem.h"

struct PatchStore;
struct NetStore;
struct ControlPointRecord;
struct EvaluationRecord;

enum BasisType : int32_t {
  BASIS_BSPLINE = 1,      // B-spline, control values per patch
  BASIS_BSPLINE_NET = 2,  // B-spline, one shared control net
  BASIS_BEZIER = 3,
  BASIS_POWER = 4,
};
constexpr int kBasisTypeSlots = 8;  // types 1 to 7; 0 is never used

// Per-direction evaluator cache: the basis matrix of the span in use.
struct EvaluatorCache {
  int32_t state;      // 0 new, 1 filled, 2 or more: extra references
  RealArray matrix;   // automatic (class 2), (degree + 1) x (degree + 1)
};

// Method n (1 to 12) of a basis type is slot n - 1; methods 32 and up come
// from an object's own table. Slots hold these typed signatures:
//  1 int(BasisObject*)                                   release type data
//  2 int(UtilHandle*, const ParameterValue[2], ParameterValue[2])
//  3 int(BasisObject*, const ParameterValue*, double*)   basis values
//  4 int(UtilHandle*, const ParameterValue[2], EvaluationRecord*)
//  5-7 int(UtilHandle*, ControlPointRecord*)
//  8 int(UtilHandle*, int mask, int pu, int pv, UtilHandle** out)
//  9 int(UtilHandle*, int mask, int pu, int pv, int format, UtilHandle* target)
// 10 int(UtilHandle* target, int mask, int pu, int pv)
// 11 int(UtilHandle*, int direction, int mask, UtilHandle** first, UtilHandle** second)
using BasisMethod = void (*)();
using ReleaseMethod = int (*)(BasisObject*);
using ConvertParameterMethod = int (*)(UtilHandle*, const ParameterValue*, ParameterValue*);
using BasisValuesMethod = int (*)(BasisObject*, const ParameterValue*, double*);
using EvaluateMethod = int (*)(UtilHandle*, const ParameterValue*, EvaluationRecord*);
using ControlPointMethod = int (*)(UtilHandle*, ControlPointRecord*);
using ExtractMethod = int (*)(UtilHandle*, int, int, int, UtilHandle**);
using CopyPatchMethod = int (*)(UtilHandle*, int, int, int, int, UtilHandle*);
using ConvertPatchMethod = int (*)(UtilHandle*, int, int, int);
using SplitMethod = int (*)(UtilHandle*, int, int, UtilHandle**, UtilHandle**);
using BasisConstructor = int (*)(BasisObject*);

template <class F>
BasisMethod as_basis_method(F f) {
  return reinterpret_cast<BasisMethod>(f);
}
template <class F>
F basis_method_as(BasisMethod m) {
  return reinterpret_cast<F>(m);
}

enum BasisObjectFlags : uint32_t {
  BASIS_NET_COMPLETE = 1,  // property 8: the control net is complete
};

struct BasisObject {
  SplineContext* context;
  int32_t type;
  PatchStore* patches;          // types 1, 3, 4: null until the first patch is begun
  NetStore* net;                // type 2: the shared control net
  EvaluatorCache* caches[2];    // per direction
  const BasisMethod* own_methods;  // methods 32 and up, or null
  int32_t own_method_count;
  uint32_t flags;
};

struct SplineContext {
  uint32_t set_bits;                 // bit n: property n was set
  int32_t degree[2];
  int32_t segments[2];
  const char* name[2];               // not owned
  BreakpointVector* breakpoints[2];  // owned
  int32_t direction;                 // property 9
  BasisObject* objects[kBasisTypeSlots];
  BasisObject* current;
  BasisObject* selected;             // property 7
  int32_t last_error;
};

// Property numbers.
enum SplineProperty : int {
  SPLINE_DEGREE = 1,
  SPLINE_SEGMENTS = 2,
  SPLINE_PARAMETER_NAME = 3,
  SPLINE_BREAKPOINT_KIND = 4,
  SPLINE_BREAKPOINTS = 5,
  SPLINE_CURRENT_BASIS = 6,
  SPLINE_SELECTED_BASIS = 7,
  SPLINE_NET_COMPLETE = 8,
  SPLINE_DIRECTION = 9,
  SPLINE_STORE_FINGERPRINT = 11,
  SPLINE_TOUCH = 12,
};

// What get_spline_property answers: one typed field per property.
struct SplinePropertyValue {
  int32_t number;                 // 1, 2, 8, 9
  const char* text;               // 3
  int32_t* kind;                  // 4: the kind field of the breakpoint vector, or null
  BreakpointVector* breakpoints;  // 5
  uint32_t fingerprint;           // 11
};

// ---- contexts --------------------------------------------------------------

UtilHandle* new_spline_context();
int free_spline_context(UtilHandle* handle);
// value points to: an int (1, 2, 4, 6, 7, 8, 9), a const char* (3), a
// BreakpointVector (5); nothing for 12.
int set_spline_property(UtilHandle* handle, int property, const void* value);
int get_spline_property(UtilHandle* handle, int property, SplinePropertyValue* out);
int swap_spline_direction(UtilHandle* handle, int direction);
int get_degree_in_direction(UtilHandle* handle, int direction);
int get_segments_in_direction(UtilHandle* handle, int direction);
BreakpointVector* get_breakpoints_in_direction(UtilHandle* handle, int direction);
// Sets the count of a kind-1/2 vector without values and normalises it.
int prepare_context_breakpoints(SplineContext* ctx, BreakpointVector* bv, int direction);

// ---- basis objects ---------------------------------------------------------

UtilHandle* create_basis_object(UtilHandle* context, int type);
UtilHandle* basis_object_handle(UtilHandle* context, int type);
int has_basis_method(UtilHandle* context, int type, int method);
BasisMethod get_basis_method(const UtilHandle* handle, int n);
// Method n of an object (as get_basis_method on a handle of it).
BasisMethod basis_object_method(const BasisObject* object, int n);
BasisConstructor register_basis_type(int type, BasisConstructor constructor, const BasisMethod methods[12]);
// Runs method 1, frees the object and clears its slot (and the current and
// selected entries naming it).
void destroy_basis_object(BasisObject* object);

// ---- module set-up and program-wide state ----------------------------------

int bspline_basis_init();
// Empties the registry and clears the three modules' set-up flags.
void reset_basis_registry();
enum BasisModule : int { MODULE_BSPLINE = 0, MODULE_BEZIER = 1, MODULE_POWER = 2 };
// The set-up flag of a module, kept with the registry.
bool& basis_module_ready(BasisModule module);
// Method 1 of every registered type: frees the object's patch store or net
// and its evaluator caches.
int release_basis_type_data(BasisObject* object);

// ---- parameter conversion --------------------------------------------------

// Converts a parameter of the context's current direction to local form.
int convert_parameter_value(SplineContext* ctx, const ParameterValue* in, ParameterValue* out);
// Method 2: both halves of in must have one form.
int convert_surface_parameter(UtilHandle* handle, const ParameterValue* in, ParameterValue* out);
int convert_parameter_pair(UtilHandle* handle, const ParameterValue* start, const ParameterValue* end,
                           ParameterValue* start_out, ParameterValue* end_out);

// ---- B-spline basis matrices -----------------------------------------------

// Rows: the basis functions N_{k-d+i} nonzero on span [t_k, t_k+1], columns:
// powers of the local parameter. Knot indices outside the vector are taken
// as uniform steps for kind 2, clamped for kind 1, and give 6 for kind 3.
int bspline_span_matrix(RealArray* m, int degree, const BreakpointVector* knots, int k);
int bspline_span_matrix_inverse(RealArray* m, int degree, const BreakpointVector* knots, int k);
// The same in the global parameter, function by function.
int bspline_span_matrix_raw(RealArray* m, int degree, const BreakpointVector* knots, int k);
// Raw, then every row mapped onto [0, 1].
int bspline_span_matrix_substituted(RealArray* m, int degree, const BreakpointVector* knots, int k);
// On a local knot array t[1..2d+2] (t[0] unused); span k.
int bspline_span_matrix_local(RealArray* m, int degree, const double* local_knots, int k);
int bspline_span_matrix_global(RealArray* m, int degree, const double* local_knots);
// Power coefficients (order entries) in u of N_i of that order on span k.
int bspline_basis_polynomial(RealArray* out, int i, int order, const BreakpointVector* knots, int k);
int uniform_bspline_matrix(RealArray* m);
int uniform_bspline_matrix_inverse(RealArray* m);
// The static class-0 matrices (rows basis functions, columns powers).
const RealArray* uniform_cubic_bspline_matrix();
const RealArray* uniform_cubic_bspline_matrix_inverse();

// ---- evaluator caches ------------------------------------------------------

EvaluatorCache* new_evaluator_cache(int degree);
void free_evaluator_cache(EvaluatorCache* cache);
void retain_evaluator_cache(EvaluatorCache* cache);
// The object's cache of a direction, made (or remade) for degree d; null
// when memory runs out.
EvaluatorCache* basis_evaluator_cache(BasisObject* object, int dir, int d);
// result_i = row i of the cache's matrix at t.
int evaluate_cache_rows(const EvaluatorCache* cache, double t, double* result);

// Method 3 of types 1 and 2.
int bspline_basis_values(BasisObject* object, const ParameterValue* p, double* result);

// ---- conversion ------------------------------------------------------------

// Method 10 of types 1 and 2: patch (pu, pv) into a kind-3 power-basis target.
int convert_bspline_patch(UtilHandle* target, int mask, int pu, int pv);
// Power coefficients of segment n of a B-spline curve component.
int bspline_segment_to_power(const RealArray* control, int degree, const BreakpointVector* bv, int n,
                             RealArray* result);
int weighted_bspline_segment_to_power(const RealArray* control, const RealArray* weights, int degree,
                                      const BreakpointVector* bv, int n, RealArray* result);
// Net index of the first control point of segment s.
int segment_first_net_index(const BreakpointVector* bv, int s);
