// Breakpoint vectors: allocation, normalisation, span search, trimming and
// insertion.
#include "util/breakpoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/utilmem.h"

namespace {

constexpr double kStepTolerance = 2.220446049250313e-15;

double* new_values(int count) {
  auto* v = static_cast<double*>(mm_malloc((static_cast<std::size_t>(count) + 2) * sizeof(double)));
  if (v) {
    v[0] = kBreakpointLowSentinel;
    v[count + 1] = kBreakpointHighSentinel;
  }
  return v;
}

uint32_t* new_multiplicities(int count) {
  auto* m = static_cast<uint32_t*>(mm_malloc((static_cast<std::size_t>(count) + 2) * sizeof(uint32_t)));
  if (m) {
    m[0] = 1;
    m[count + 1] = 1;
  }
  return m;
}

// Length of the run that starts at entry i (at least 1).
int run_length(const BreakpointVector* bv, int i) {
  const uint32_t m = breakpoint_multiplicity(bv, i);
  return m ? static_cast<int>(m) : 1;
}

}  // namespace

int alloc_breakpoint_arrays(BreakpointVector* bv, int v, int m) {
  if (!bv) return UTIL_ERR_ARGUMENT;
  if ((v && m && v != m) || v < 0 || m < 0) return UTIL_ERR_ARGUMENT;
  const int count = v ? v : m;
  bv->count = count;
  bv->allocated = count ? count + 2 : 0;
  if (!count) return UTIL_OK;
  if (v) {
    bv->values = new_values(count);
    if (!bv->values) {
      clear_breakpoint_vector(bv);
      return UTIL_ERR_NO_MEMORY;
    }
  }
  if (m) {
    bv->multiplicities = new_multiplicities(count);
    if (!bv->multiplicities) {
      clear_breakpoint_vector(bv);
      return UTIL_ERR_NO_MEMORY;
    }
  }
  return UTIL_OK;
}

int resize_breakpoint_arrays(BreakpointVector* bv, int v, int m) {
  if (!bv) return UTIL_ERR_ARGUMENT;
  if ((v && m && v != m) || v < 0 || m < 0) return UTIL_ERR_ARGUMENT;
  if (v == bv->count && bv->values) return UTIL_OK;
  if (!bv->values && !bv->multiplicities) return alloc_breakpoint_arrays(bv, v, m);
  const int n = v ? v : m;
  const std::size_t old_n = static_cast<std::size_t>(bv->allocated);
  const std::size_t new_n = static_cast<std::size_t>(n) + 2;
  if (bv->values || v) {
    auto* p = static_cast<double*>(mm_realloc(bv->values, old_n * sizeof(double), new_n * sizeof(double)));
    if (!p) {
      clear_breakpoint_vector(bv);
      return UTIL_ERR_NO_MEMORY;
    }
    bv->values = p;
  }
  // Multiplicities follow the values whenever they exist, so that entry
  // count + 1 is always inside both arrays.
  if (bv->multiplicities || m) {
    auto* p = static_cast<uint32_t*>(
        mm_realloc(bv->multiplicities, (bv->multiplicities ? old_n : 0) * sizeof(uint32_t), new_n * sizeof(uint32_t)));
    if (!p) {
      clear_breakpoint_vector(bv);
      return UTIL_ERR_NO_MEMORY;
    }
    bv->multiplicities = p;
  }
  bv->count = n;
  bv->allocated = n + 2;
  return UTIL_OK;
}

BreakpointVector* new_breakpoint_vector(int v, int m) {
  auto* bv = static_cast<BreakpointVector*>(mm_malloc(sizeof(BreakpointVector)));
  if (!bv) return nullptr;
  if (alloc_breakpoint_arrays(bv, v, m) != UTIL_OK) {
    mm_free(bv);
    return nullptr;
  }
  return bv;
}

void clear_breakpoint_vector(BreakpointVector* bv) {
  if (!bv) return;
  mm_free(bv->values);
  mm_free(bv->multiplicities);
  std::memset(bv, 0, sizeof *bv);
}

void free_breakpoint_vector(BreakpointVector* bv) {
  if (!bv) return;
  clear_breakpoint_vector(bv);
  mm_free(bv);
}

BreakpointVector* copy_breakpoint_vector(const BreakpointVector* bv) {
  if (!bv) return nullptr;
  const int v = bv->values ? bv->count : 0;
  const int m = bv->multiplicities ? bv->count : 0;
  BreakpointVector* c = new_breakpoint_vector(v, m);
  if (!c) return nullptr;
  c->count = bv->count;
  c->allocated = (v || m) ? bv->count + 2 : 0;
  c->degree = bv->degree;
  c->state = bv->state;
  c->kind = bv->kind;
  c->range_start = bv->range_start;
  c->range_end = bv->range_end;
  c->range = bv->range ? &c->range_start : nullptr;
  const std::size_t n = static_cast<std::size_t>(bv->count) + 2;
  if (v) std::memcpy(c->values, bv->values, n * sizeof(double));
  if (m) std::memcpy(c->multiplicities, bv->multiplicities, n * sizeof(uint32_t));
  return c;
}

BreakpointVector* new_unit_breakpoint_vector() {
  BreakpointVector* bv = new_breakpoint_vector(2, 0);
  if (!bv) return nullptr;
  bv->kind = BREAKPOINTS_INTERVAL;
  bv->state = BREAKPOINTS_NORMALIZED;
  bv->values[1] = 0;
  bv->values[2] = 1;
  return bv;
}

int uniform_interval_count(const BreakpointVector* bv) {
  if (!bv || !bv->values || bv->count < 2) return 0;
  if (bv->values[1] != 0) return 0;
  for (int i = 1; i <= bv->count; ++i) {
    if (breakpoint_multiplicity(bv, i) != 1) return 0;
    if (i > 1 && std::fabs(bv->values[i] - bv->values[i - 1] - 1.0) > kStepTolerance) return 0;
  }
  return bv->count - 1;
}

int normalize_breakpoint_vector(BreakpointVector* bv) {
  if (!bv) return UTIL_ERR_NO_BREAKPOINTS;
  if (bv->state == BREAKPOINTS_NORMALIZED) return UTIL_OK;
  if (bv->kind > BREAKPOINTS_EXPLICIT) {
    bv->state = BREAKPOINTS_NORMALIZED;
    return UTIL_OK;
  }
  if (bv->kind == BREAKPOINTS_UNKNOWN) {
    if (!bv->values || bv->count == 0) return UTIL_ERR_NO_BREAKPOINTS;
    const int steps = uniform_interval_count(bv);
    if (steps) {
      bv->kind = steps == 1 ? BREAKPOINTS_INTERVAL : BREAKPOINTS_UNIFORM;
      bv->state = BREAKPOINTS_NORMALIZED;
      return UTIL_OK;
    }
    bv->kind = BREAKPOINTS_EXPLICIT;
  }
  if (bv->kind == BREAKPOINTS_INTERVAL || bv->kind == BREAKPOINTS_UNIFORM) {
    if (!bv->values) {
      const int n = bv->count + 1;
      mm_free(bv->multiplicities);
      bv->multiplicities = nullptr;
      bv->count = 0;
      bv->allocated = 0;
      const int status = alloc_breakpoint_arrays(bv, n, 0);
      if (status != UTIL_OK) return status;
      for (int i = 1; i <= n; ++i) bv->values[i] = i - 1;
    }
  } else {
    if (!bv->values || bv->count == 0) return UTIL_ERR_NO_BREAKPOINTS;
    if (!bv->multiplicities) {
      bv->multiplicities = new_multiplicities(bv->count);
      if (!bv->multiplicities) return UTIL_ERR_NO_MEMORY;
      const int limit = bv->degree + 1;
      int start = 1;
      while (start <= bv->count) {
        int end = start + 1;
        while (end <= bv->count && bv->values[end] == bv->values[start] && !(bv->degree && end - start >= limit))
          ++end;
        for (int i = start; i < end; ++i) bv->multiplicities[i] = static_cast<uint32_t>(end - start);
        start = end;
      }
    }
  }
  bv->state = BREAKPOINTS_NORMALIZED;
  return UTIL_OK;
}

int expand_breakpoints_to_knots(BreakpointVector* bv) {
  const int status = normalize_breakpoint_vector(bv);
  if (status != UTIL_OK) return status;
  if (!bv->values) return UTIL_ERR_NO_BREAKPOINTS;
  if (!bv->multiplicities) {
    bv->multiplicities = new_multiplicities(bv->count);
    if (!bv->multiplicities) return UTIL_ERR_NO_MEMORY;
    for (int i = 1; i <= bv->count; ++i) bv->multiplicities[i] = 1;
    return UTIL_OK;
  }
  long long total = 0;
  for (int i = 1; i <= bv->count; ++i) total += bv->multiplicities[i];
  if (total > 0x3fffffff) return UTIL_ERR_ARGUMENT;
  const int n = static_cast<int>(total);
  double* values = new_values(n);
  uint32_t* mults = new_multiplicities(n);
  if (!values || !mults) {
    mm_free(values);
    mm_free(mults);
    return UTIL_ERR_NO_MEMORY;
  }
  int k = 1;
  for (int i = 1; i <= bv->count; ++i)
    for (uint32_t c = 0; c < bv->multiplicities[i]; ++c, ++k) {
      values[k] = bv->values[i];
      mults[k] = bv->multiplicities[i];
    }
  mm_free(bv->values);
  mm_free(bv->multiplicities);
  bv->values = values;
  bv->multiplicities = mults;
  bv->count = n;
  bv->allocated = n + 2;
  return UTIL_OK;
}

BreakpointVector* trim_breakpoint_copy(const BreakpointVector* bv) {
  BreakpointVector* c = copy_breakpoint_vector(bv);
  if (!c) return nullptr;
  c->state = BREAKPOINTS_TRIMMED;
  if (c->kind != BREAKPOINTS_EXPLICIT || !c->values || c->count == 0) return c;
  double lo, hi;
  if (c->range) {
    lo = c->range_start;
    hi = c->range_end;
  } else {
    lo = c->values[std::min(c->degree + 1, c->count)];
    hi = c->values[c->count];
  }
  lo -= kStepTolerance;
  hi += kStepTolerance;
  int kept = 0;
  for (int i = 1; i <= c->count;) {
    // A run: by multiplicity when known, else by equal values.
    int len = 1;
    if (c->multiplicities)
      len = run_length(c, i);
    else
      while (i + len <= c->count && c->values[i + len] == c->values[i]) ++len;
    const double v = c->values[i];
    if (v >= lo && v <= hi) {
      ++kept;
      c->values[kept] = v;
      if (c->multiplicities) c->multiplicities[kept] = c->multiplicities[i];
    }
    i += len;
  }
  c->values[kept + 1] = kBreakpointHighSentinel;
  if (c->multiplicities) c->multiplicities[kept + 1] = 1;
  c->count = kept;
  return c;
}

int breakpoint_span_count(const BreakpointVector* bv) {
  BreakpointVector* c = copy_breakpoint_vector(bv);
  if (!c) return 0;
  int n = 0;
  if (normalize_breakpoint_vector(c) == UTIL_OK) {
    if (BreakpointVector* t = trim_breakpoint_copy(c)) {
      n = t->count - 1;
      free_breakpoint_vector(t);
    }
  }
  free_breakpoint_vector(c);
  return std::max(n, 0);
}

void find_breakpoint_span(const BreakpointVector* bv, ParameterValue* p) {
  if (!bv || !bv->values || bv->count == 0 || !p) return;
  const int count = bv->count;
  const double* t = bv->values;
  double v = std::clamp(p->value, t[1], t[count]);
  if (bv->kind == BREAKPOINTS_EXPLICIT && bv->multiplicities) {
    int start = 1, prev = 1, runs = 0;
    while (start <= count && v > t[start]) {
      prev = start;
      start += run_length(bv, start);
      ++runs;
    }
    const bool last_run = start > count || start + run_length(bv, start) > count;
    if (start <= count && v == t[start] && !last_run) {
      p->knot = start + run_length(bv, start) - 1;
      p->segment = runs;
    } else {
      p->knot = prev + run_length(bv, prev) - 1;
      p->segment = std::max(runs - 1, 0);
    }
    return;
  }
  int k = 1;
  if (v >= t[count]) {
    k = std::max(count - 1, 1);
  } else {
    while (k < count && t[k + 1] <= v) ++k;
  }
  p->knot = k;
  p->segment = k - 1;
}

int first_span_knot(const BreakpointVector* bv) {
  if (!bv || bv->count == 0) return 0;
  int i = 1 + run_length(bv, 1);
  while (i <= bv->degree && i <= bv->count) i += run_length(bv, i);
  return i - 1;
}

int span_knot_index(const BreakpointVector* bv, int span) {
  if (!bv) return span + 1;
  int start = 1;
  if (bv->range && bv->values && bv->count) {
    ParameterValue p{PARAMETER_GLOBAL, 0, 1, bv->range_start};
    find_breakpoint_span(bv, &p);
    start = p.knot;
    // Back to the first copy of the run holding the range start.
    if (bv->multiplicities) start = std::max(start - run_length(bv, start) + 1, 1);
  }
  if (!bv->multiplicities || bv->kind != BREAKPOINTS_EXPLICIT) return span + start;
  int i = start;
  for (int n = 0; n < span && i <= bv->count; ++n) i += run_length(bv, i);
  if (i > bv->count) return i;
  return i + run_length(bv, i) - 1;
}

int insert_breakpoint(BreakpointVector* bv, ParameterValue* p) {
  if (!bv || !p) return UTIL_ERR_ARGUMENT;
  const double v = p->value;
  if (!bv->values || bv->count == 0) {
    clear_breakpoint_vector(bv);
    const int status = alloc_breakpoint_arrays(bv, 1, 0);
    if (status != UTIL_OK) return status;
    bv->values[1] = v;
    p->knot = 0;
    return UTIL_OK;
  }
  int pos = 1;
  while (pos <= bv->count && !(v <= bv->values[pos])) ++pos;
  if (pos <= bv->count && bv->values[pos] == v) {
    if (bv->multiplicities) ++bv->multiplicities[pos];
  } else {
    const int n = bv->count;
    const int status = resize_breakpoint_arrays(bv, n + 1, bv->multiplicities ? n + 1 : 0);
    if (status != UTIL_OK) return status;
    for (int i = n + 1; i >= pos; --i) {
      bv->values[i + 1] = bv->values[i];
      if (bv->multiplicities) bv->multiplicities[i + 1] = bv->multiplicities[i];
    }
    bv->values[pos] = v;
    if (bv->multiplicities) bv->multiplicities[pos] = 1;
  }
  p->knot = pos - 1;
  return UTIL_OK;
}
