// Breakpoint vectors: the parameter values at which the segments of one
// parametric direction of a spline meet, with their multiplicities.
//
// Explicit vectors come in two shapes: a knot vector (a value repeated m
// times is stored m times, every copy carrying m) or distinct breakpoints
// each with its multiplicity. Values are 1-based: entry 0 and entry count + 1
// are sentinels at the single-precision limits.
#pragma once

#include <cstdint>

enum BreakpointState : int32_t {
  BREAKPOINTS_NEW = 0,
  BREAKPOINTS_TRIMMED = 1,
  BREAKPOINTS_NORMALIZED = 2,
};

enum BreakpointKind : int32_t {
  BREAKPOINTS_UNKNOWN = 0,   // decided on normalisation
  BREAKPOINTS_INTERVAL = 1,  // one interval: 0, 1
  BREAKPOINTS_UNIFORM = 2,   // 0, 1, 2, ...
  BREAKPOINTS_EXPLICIT = 3,  // explicit values
};

constexpr double kBreakpointLowSentinel = -3.4028234663852886e38;
constexpr double kBreakpointHighSentinel = 3.4028234663852886e38;

struct BreakpointVector {
  int32_t state;
  int32_t kind;
  double range_start;
  double range_end;
  double* range;                // &range_start when a range is set, else null
  double* values;               // count + 2 entries, sentinels at both ends
  uint32_t* multiplicities;     // null, or count + 2 entries (1 at both ends)
  int32_t count;
  int32_t allocated;            // count + 2 when arrays exist, else 0
  int32_t degree;               // 0 when not given
};

// One parameter value of one direction (a surface point is two of them).
enum ParameterForm : int32_t {
  PARAMETER_LOCAL = 1,        // segment and fraction
  PARAMETER_LOCAL_BEGUN = 2,  // local, within the patch already begun
  PARAMETER_GLOBAL = 3,       // global parameter value
};

struct ParameterValue {
  int32_t form;
  int32_t segment;  // from 0
  int32_t knot;     // index of the segment's first breakpoint, from 1
  double value;     // local forms: t in [0, 1]; global form: the parameter
};

// A vector with arrays for v values and/or m multiplicities (both nonzero
// must agree); null when they conflict or memory runs out.
BreakpointVector* new_breakpoint_vector(int v, int m);
// Makes the arrays (status 6 conflicting counts, 7 no memory: vector cleared).
int alloc_breakpoint_arrays(BreakpointVector* bv, int v, int m);
// Resizes the arrays to v values (and m multiplicities when m is nonzero).
int resize_breakpoint_arrays(BreakpointVector* bv, int v, int m);
void clear_breakpoint_vector(BreakpointVector* bv);
void free_breakpoint_vector(BreakpointVector* bv);
BreakpointVector* copy_breakpoint_vector(const BreakpointVector* bv);
// Kind 1, state 2, values 0 and 1.
BreakpointVector* new_unit_breakpoint_vector();

// Decides the kind, makes the values of kinds 1 and 2 and the multiplicities
// of kind 3. Status 9 without the values it needs, 7 no memory.
int normalize_breakpoint_vector(BreakpointVector* bv);
// Unit steps when the values are 0, 1, 2, ... with multiplicity 1; else 0.
int uniform_interval_count(const BreakpointVector* bv);
// Distinct breakpoints with multiplicities become a knot vector.
int expand_breakpoints_to_knots(BreakpointVector* bv);
// A copy reduced to the parameter range (state 1), or null.
BreakpointVector* trim_breakpoint_copy(const BreakpointVector* bv);
// Spans within the range; 0 on failure.
int breakpoint_span_count(const BreakpointVector* bv);
// Writes segment and knot of p->value (limited to the first and last value).
void find_breakpoint_span(const BreakpointVector* bv, ParameterValue* p);
// Knot index that closes the run reaching the degree.
int first_span_knot(const BreakpointVector* bv);
// Knot index of span n counted from the start of the range.
int span_knot_index(const BreakpointVector* bv, int span);
// Inserts p->value; writes the 0-based insertion position to p->knot.
int insert_breakpoint(BreakpointVector* bv, ParameterValue* p);

// Multiplicity of entry i (1 when the vector has none).
inline uint32_t breakpoint_multiplicity(const BreakpointVector* bv, int i) {
  return bv->multiplicities ? bv->multiplicities[i] : 1u;
}
