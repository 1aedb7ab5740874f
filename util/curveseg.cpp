// Polynomial curve segment lists.
#include "util/curveseg.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "util/bezier.h"
#include "util/bspl.h"
#include "util/matrix.h"
#include "util/poly.h"
#include "util/utilmem.h"

namespace {

constexpr double kSameTolerance = 1.1920929e-07;

bool set_degree(CurveSegment* s, int degree) {
  for (RealArray& c : s->c)
    if (!real_array_set_length(&c, static_cast<std::size_t>(degree) + 1)) return false;
  s->degree = degree;
  return true;
}

// Runs a raising polynomial operation; false when it raised.
template <class F>
bool no_raise(F&& f) {
  UtilTrap trap;
  return util_trap_run(trap, [&] { f(&trap); }) == 0;
}

// Point of a segment in power or Bezier form.
void segment_point(const CurveSegment* s, double t, double out[3]) {
  for (int k = 0; k < 3; ++k) {
    const RealArray& c = s->c[k];
    if (s->form != SEGMENT_BEZIER) {
      out[k] = poly_eval(&c, t);
      continue;
    }
    // Casteljau on a copy.
    const std::size_t n = c.length;
    double work[64];
    if (n == 0) {
      out[k] = 0;
      continue;
    }
    if (n > 64) {
      AutoRealArray p;
      bernstein_to_power(&c, &p);
      out[k] = poly_eval(&p, t);
      continue;
    }
    std::memcpy(work, c.data, n * sizeof(double));
    for (std::size_t r = 1; r < n; ++r)
      for (std::size_t i = 0; i + r < n; ++i) work[i] = (1 - t) * work[i] + t * work[i + 1];
    out[k] = work[0];
  }
}

int knot_of_run(const BreakpointVector* bv, int run) {
  // Index (from 1) of the last knot of run number run (from 1).
  int i = 1, seen = 0;
  while (i <= bv->count) {
    int j = i;
    while (j < bv->count && bv->values[j + 1] == bv->values[i]) ++j;
    if (++seen == run) return j;
    i = j + 1;
  }
  return -1;
}

// Every coordinate back to degree + 1 values (operations trim their outputs).
void fit_lengths(CurveSegment* s) {
  for (RealArray& c : s->c) real_array_resize(&c, static_cast<std::size_t>(s->degree) + 1);
}

}  // namespace

// ---- segments --------------------------------------------------------------

CurveSegment* new_curve_segment(int degree) {
  if (degree < 0) return nullptr;
  auto* s = static_cast<CurveSegment*>(mm_malloc(sizeof(CurveSegment)));
  if (!s) return nullptr;
  for (RealArray& c : s->c) c = RealArray{};
  s->form = SEGMENT_POWER;
  if (!set_degree(s, degree)) {
    free_curve_segment(s);
    return nullptr;
  }
  return s;
}

CurveSegment* copy_curve_segment(const CurveSegment* segment) {
  if (!segment) return nullptr;
  CurveSegment* s = new_curve_segment(segment->degree);
  if (!s) return nullptr;
  s->form = segment->form;
  for (int k = 0; k < 3; ++k)
    if (segment->c[k].length)
      std::memcpy(s->c[k].data, segment->c[k].data, std::min(segment->c[k].length, s->c[k].length) * sizeof(double));
  return s;
}

void free_curve_segment(CurveSegment* segment) {
  if (!segment) return;
  for (RealArray& c : segment->c) destroy_real_vector(&c);
  mm_free(segment);
}

void curve_segment_component(CurveSegment* segment, int component, RealArray* view) {
  *view = real_array_view(segment->c[component].data, static_cast<std::size_t>(segment->degree) + 1);
}

int segment_to_bezier(CurveSegment* segment) {
  if (!segment) return 0;
  if (segment->form != SEGMENT_POWER) return 1;
  for (RealArray& c : segment->c) {
    AutoRealArray out;
    if (power_to_bernstein(&c, &out) != UTIL_OK || !real_array_copy_vector(&out, &c)) return 0;
  }
  segment->form = SEGMENT_BEZIER;
  return 1;
}

int segment_to_power(CurveSegment* segment) {
  if (!segment) return 0;
  if (segment->form != SEGMENT_BEZIER) return 1;
  for (RealArray& c : segment->c) {
    AutoRealArray out;
    if (bernstein_to_power(&c, &out) != UTIL_OK || !real_array_copy_vector(&out, &c)) return 0;
  }
  segment->form = SEGMENT_POWER;
  return 1;
}

int segment_to_bspline(CurveSegment* segment, const BreakpointVector* knots, int knot_index) {
  if (!segment) return 0;
  if (segment->form != SEGMENT_POWER) return 1;
  AutoRealArray inverse;
  if (bspline_span_matrix_inverse(&inverse, segment->degree, knots, knot_index) != UTIL_OK) return 0;
  for (RealArray& c : segment->c) {
    AutoRealArray out;
    if (!vector_times_mat(&c, &inverse, &out) || !real_array_copy_vector(&out, &c)) return 0;
  }
  segment->form = SEGMENT_BSPLINE;
  return 1;
}

void evaluate_curve_segment(const CurveSegment* segment, double t, double result[3]) {
  for (int k = 0; k < 3; ++k) result[k] = poly_eval(&segment->c[k], t);
}

void substitute_curve_segment(CurveSegment* segment, double a, double b) {
  for (RealArray& c : segment->c) no_raise([&](UtilTrap* trap) { poly_compose_affine(&c, a, b, &c, trap); });
  fit_lengths(segment);
}

void reverse_curve_segment(CurveSegment* segment) { substitute_curve_segment(segment, 1, -1); }

void map_curve_segment(CurveSegment* segment, const double interval[2]) {
  if (interval[0] == 0 && interval[1] == 1) return;
  const double unit[2] = {0, 1};
  for (RealArray& c : segment->c)
    no_raise([&](UtilTrap* trap) { poly_reparametrize(&c, unit, interval, &c, trap); });
  fit_lengths(segment);
}

int split_curve_segment(const CurveSegment* segment, double t, CurveSegment* first, CurveSegment* second) {
  if (!segment || !first || !second || segment->form == SEGMENT_BSPLINE) return 0;
  CurveSegment* power = copy_curve_segment(segment);
  if (!power || !segment_to_power(power)) {
    free_curve_segment(power);
    return 0;
  }
  bool ok = true;
  for (int k = 0; k < 3 && ok; ++k) {
    AutoRealArray left, right;
    ok = no_raise([&](UtilTrap* trap) {
      poly_affine_argument(&power->c[k], 0, t, &left, trap);
      poly_affine_argument(&power->c[k], t, 1 - t, &right, trap);
    });
    ok = ok && real_array_copy_vector(&left, &first->c[k]) && real_array_copy_vector(&right, &second->c[k]);
  }
  free_curve_segment(power);
  if (!ok) return 0;
  first->degree = second->degree = segment->degree;
  first->form = second->form = SEGMENT_POWER;
  fit_lengths(first);
  fit_lengths(second);
  if (segment->form == SEGMENT_BEZIER) return segment_to_bezier(first) && segment_to_bezier(second);
  return 1;
}

int transform_curve_segment(CurveSegment* segment, const SegmentTransform* transform) {
  if (!segment || !transform || (transform->flags & 3) == 3) return 1;
  const bool was_power = segment->form == SEGMENT_POWER;
  if (!segment_to_bezier(segment)) return 0;
  const double* m = transform->m;
  for (std::size_t i = 0; i <= static_cast<std::size_t>(segment->degree); ++i) {
    const double p[3] = {segment->c[0].data[i], segment->c[1].data[i], segment->c[2].data[i]};
    for (int r = 0; r < 3; ++r) {
      double v = p[r];
      if (!(transform->flags & 1)) v = m[3 * r] * p[0] + m[3 * r + 1] * p[1] + m[3 * r + 2] * p[2];
      if (!(transform->flags & 2)) v += m[9 + r];
      segment->c[r].data[i] = v;
    }
  }
  if (was_power && !segment_to_power(segment)) return 0;
  return 1;
}

bool same_curve_segment(const CurveSegment* a, const CurveSegment* b) {
  if (!a || !b || a->degree != b->degree) return false;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i <= a->degree; ++i)
      if (std::fabs(a->c[k].data[i] - b->c[k].data[i]) > kSameTolerance) return false;
  return true;
}

int extend_box_by_segment(CurveSegment* segment, double minimum[3], double maximum[3]) {
  const bool was_power = segment->form == SEGMENT_POWER;
  if (!segment_to_bezier(segment)) return 0;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i <= segment->degree; ++i) {
      minimum[k] = std::min(minimum[k], segment->c[k].data[i]);
      maximum[k] = std::max(maximum[k], segment->c[k].data[i]);
    }
  if (was_power && !segment_to_power(segment)) return 0;
  return 1;
}

// ---- lists -----------------------------------------------------------------

CurveSegmentList* new_curve_segment_list() {
  auto* list = static_cast<CurveSegmentList*>(mm_malloc(sizeof(CurveSegmentList)));
  if (list) list->heap = 1;
  return list;
}

void reset_curve_segment_list(CurveSegmentList* list) {
  const int32_t heap = list->heap;
  *list = CurveSegmentList{};
  list->heap = heap;
}

void detach_curve_segment_list(CurveSegmentList* list) {
  if (!list || !list->owner) return;
  --list->owner->sharers;
  list->owner = nullptr;
}

void clear_curve_segment_list(CurveSegmentList* list) {
  detach_curve_segment_list(list);
  reset_curve_segment_list(list);
}

int reserve_curve_segments(CurveSegmentList* list, int n) {
  if (!list || n < 0) return 0;
  if (n == 0) n = 1;
  const int want = list->count + n;
  if (list->capacity < want) {
    void* grown = mm_realloc(list->items, sizeof(CurveSegment*) * static_cast<std::size_t>(list->capacity),
                             sizeof(CurveSegment*) * static_cast<std::size_t>(want));
    if (!grown) return 0;
    list->items = static_cast<CurveSegment**>(grown);
    list->capacity = want;
  }
  for (int i = list->count; i < want; ++i) list->items[i] = nullptr;
  return 1;
}

int push_curve_segment(CurveSegmentList* list, CurveSegment* segment) {
  if (!reserve_curve_segments(list, 1)) return 0;
  list->items[list->count++] = segment;
  return 1;
}

int push_power_segment(CurveSegmentList* list, CurveSegment* segment) {
  return push_curve_segment(list, segment) && segment_to_power(segment);
}

int insert_curve_segment_slot(CurveSegmentList* list, int index) {
  if (!list || index < 0 || index > list->count || !reserve_curve_segments(list, 1)) return 0;
  for (int i = list->count; i > index; --i) list->items[i] = list->items[i - 1];
  ++list->count;
  return 1;
}

void remove_curve_segment(CurveSegmentList* list, int index) {
  if (!list || index < 0 || index >= list->count) return;
  free_curve_segment(list->items[index]);
  for (int i = index; i + 1 < list->count; ++i) list->items[i] = list->items[i + 1];
  list->items[--list->count] = nullptr;
}

void move_curve_segment_list(CurveSegmentList* source, CurveSegmentList* target) {
  const int32_t heap = target->heap;
  *target = *source;
  target->heap = heap;
  reset_curve_segment_list(source);
}

void share_curve_segment_list(CurveSegmentList* source, CurveSegmentList* target) {
  const int32_t heap = target->heap;
  *target = *source;
  target->heap = heap;
  target->sharers = 0;
  target->owner = source->owner ? source->owner : source;
  ++target->owner->sharers;
}

int append_curve_segment_list(CurveSegmentList* target, CurveSegmentList* source) {
  for (int i = 0; i < source->count; ++i)
    if (!push_curve_segment(target, source->items[i])) return 0;
  source->count = 0;
  return 1;
}

int copy_curve_segment_list(const CurveSegmentList* source, CurveSegmentList* target) {
  if (!source || !target || !reserve_curve_segments(target, source->count)) return 0;
  for (int i = 0; i < source->count; ++i) {
    CurveSegment* s = copy_curve_segment(source->items[i]);
    if (!s || !push_curve_segment(target, s)) {
      free_curve_segment(s);
      return 0;
    }
  }
  if (source->breakpoints) {
    BreakpointVector* bv = copy_breakpoint_vector(source->breakpoints);
    if (!bv) return 0;
    free_breakpoint_vector(target->breakpoints);
    target->breakpoints = bv;
  }
  return 1;
}

bool same_curve_segment_list(const CurveSegmentList* a, const CurveSegmentList* b) {
  if (!a || !b || a->count != b->count) return false;
  for (int i = 0; i < a->count; ++i)
    if (!same_curve_segment(a->items[i], b->items[i])) return false;
  return true;
}

int max_curve_segment_degree(const CurveSegmentList* list) {
  int d = 0;
  for (int i = 0; i < list->count; ++i) d = std::max(d, list->items[i]->degree);
  return d;
}

int list_to_bezier(CurveSegmentList* list) {
  for (int i = 0; i < list->count; ++i)
    if (!segment_to_bezier(list->items[i])) return 0;
  return 1;
}

int list_to_power(CurveSegmentList* list) {
  for (int i = 0; i < list->count; ++i)
    if (!segment_to_power(list->items[i])) return 0;
  return 1;
}

int list_to_bspline(CurveSegmentList* list) {
  if (!list->breakpoints || !list->breakpoints->values) return 0;
  for (int i = 0; i < list->count; ++i) {
    const int k = knot_of_run(list->breakpoints, i + 1);
    if (k < 0 || !segment_to_bspline(list->items[i], list->breakpoints, k)) return 0;
  }
  return 1;
}

int transform_curve_segment_list(CurveSegmentList* list, const SegmentTransform* transform) {
  for (int i = 0; i < list->count; ++i)
    if (!transform_curve_segment(list->items[i], transform)) return 0;
  return 1;
}

int curve_segment_list_box(CurveSegmentList* list, double minimum[3], double maximum[3], int keep) {
  if (!keep)
    for (int k = 0; k < 3; ++k) {
      minimum[k] = DBL_MAX;
      maximum[k] = -DBL_MAX;
    }
  for (int i = 0; i < list->count; ++i)
    if (!extend_box_by_segment(list->items[i], minimum, maximum)) return 0;
  return 1;
}

void reverse_curve_segment_list(CurveSegmentList* list) {
  for (int i = 0, j = list->count - 1; i < j; ++i, --j) std::swap(list->items[i], list->items[j]);
  for (int i = 0; i < list->count; ++i) reverse_curve_segment(list->items[i]);
}

void map_curve_segment_list(CurveSegmentList* list) {
  const BreakpointVector* bv = list->breakpoints;
  if (!bv || !bv->values) return;
  for (int i = 0; i < list->count && i + 2 <= bv->count; ++i) {
    const double interval[2] = {bv->values[i + 1], bv->values[i + 2]};
    map_curve_segment(list->items[i], interval);
  }
}

void evaluate_curve_segment_list_item(const CurveSegmentList* list, int index, double t, double result[3]) {
  evaluate_curve_segment(list->items[index], t, result);
}

int split_curve_segment_list_at(CurveSegmentList* list, double x) {
  BreakpointVector* bv = list ? list->breakpoints : nullptr;
  if (!bv || !bv->values || bv->count < 1 || list->count < 1) return 0;
  const double first = bv->values[1], last = bv->values[bv->count];
  const bool inside = x >= first && x <= last;
  if (inside)
    for (int i = 1; i <= bv->count; ++i)
      if (bv->values[i] == x) return 1;
  ParameterValue p{PARAMETER_GLOBAL, 0, 0, x};
  if (insert_breakpoint(bv, &p) != UTIL_OK) return 0;
  if (bv->kind == BREAKPOINTS_INTERVAL || bv->kind == BREAKPOINTS_UNIFORM) bv->kind = BREAKPOINTS_EXPLICIT;
  const int pos = p.knot;  // x is now value pos + 1
  if (inside) {
    const int index = pos - 1;
    if (index < 0 || index >= list->count || pos + 2 > bv->count) return 0;
    const double t = (x - bv->values[pos]) / (bv->values[pos + 2] - bv->values[pos]);
    CurveSegment* old = list->items[index];
    CurveSegment* a = new_curve_segment(old->degree);
    CurveSegment* b = new_curve_segment(old->degree);
    if (!a || !b || !split_curve_segment(old, t, a, b) || !insert_curve_segment_slot(list, index + 1)) {
      free_curve_segment(a);
      free_curve_segment(b);
      return 0;
    }
    free_curve_segment(old);
    list->items[index] = a;
    list->items[index + 1] = b;
    return 1;
  }
  CurveSegment* point = new_curve_segment(0);
  if (!point) return 0;
  double value[3];
  const bool beyond = x > last;
  segment_point(list->items[beyond ? list->count - 1 : 0], beyond ? 1.0 : 0.0, value);
  for (int k = 0; k < 3; ++k) point->c[k].data[0] = value[k];
  const int at = beyond ? list->count : 0;
  if (!insert_curve_segment_slot(list, at)) {
    free_curve_segment(point);
    return 0;
  }
  list->items[at] = point;
  return 1;
}

int trim_curve_segment_list(CurveSegmentList* list, const double range[2]) {
  BreakpointVector* bv = list ? list->breakpoints : nullptr;
  if (!bv || !bv->values || bv->count < 1 || list->count < 1) return 0;
  const double a = range[0], b = range[1];
  if (a <= bv->values[1] && b >= bv->values[bv->count]) return -1;
  if (a == b) {
    ParameterValue p{PARAMETER_GLOBAL, 0, 0, a};
    find_breakpoint_span(bv, &p);
    const int index = std::clamp(p.segment, 0, list->count - 1);
    const double lo = bv->values[index + 1], hi = bv->values[std::min(index + 2, bv->count)];
    const double t = hi > lo ? (a - lo) / (hi - lo) : 0.0;
    double value[3];
    segment_point(list->items[index], t, value);
    CurveSegment* point = new_curve_segment(0);
    BreakpointVector* unit = new_unit_breakpoint_vector();
    if (!point || !unit) {
      free_curve_segment(point);
      free_breakpoint_vector(unit);
      return 0;
    }
    for (int k = 0; k < 3; ++k) point->c[k].data[0] = value[k];
    while (list->count) remove_curve_segment(list, list->count - 1);
    free_breakpoint_vector(list->breakpoints);
    list->breakpoints = unit;
    list->items[0] = point;
    list->count = 1;
    return 1;
  }
  if (!split_curve_segment_list_at(list, a) || !split_curve_segment_list_at(list, b)) return 0;
  bv = list->breakpoints;
  BreakpointVector* kept = new_breakpoint_vector(0, 0);
  if (!kept) return 0;
  int n = 0;
  for (int i = 1; i <= bv->count; ++i)
    if (bv->values[i] >= a && bv->values[i] <= b) ++n;
  if (alloc_breakpoint_arrays(kept, n, 0) != UTIL_OK) {
    free_breakpoint_vector(kept);
    return 0;
  }
  // Segment i lies between values i + 1 and i + 2: keep those inside [a, b].
  int j = 0;
  for (int i = bv->count; i >= 1; --i) {
    const int seg = i - 1;
    if (seg < list->count && !(bv->values[i] >= a && i + 1 <= bv->count && bv->values[i + 1] <= b))
      remove_curve_segment(list, seg);
  }
  for (int i = 1; i <= bv->count; ++i)
    if (bv->values[i] >= a && bv->values[i] <= b) kept->values[++j] = bv->values[i];
  kept->kind = BREAKPOINTS_EXPLICIT;
  kept->state = bv->state;
  kept->range_start = kept->values[1];
  kept->range_end = kept->values[kept->count];
  kept->range = &kept->range_start;
  free_breakpoint_vector(list->breakpoints);
  list->breakpoints = kept;
  return 1;
}

void free_curve_segment_list(CurveSegmentList* list) {
  if (!list) return;
  if (list->owner) {
    // The owner keeps the segments and the breakpoints.
    detach_curve_segment_list(list);
  } else {
    for (int i = 0; i < list->count; ++i) free_curve_segment(list->items[i]);
    mm_free(list->items);
    free_breakpoint_vector(list->breakpoints);
  }
  if (list->heap) {
    mm_free(list);
  } else {
    reset_curve_segment_list(list);
  }
}

int log2_ceil(int n, int* inexact) {
  int k = 0;
  for (int m = n; m >= 2; m /= 2) ++k;
  const bool exact = n < 2 || (n & (n - 1)) == 0;
  if (inexact) *inexact = exact ? 0 : 1;
  return exact ? k : k + 1;
}

bool is_not_a_number(double x) { return x != x; }
