#include "surfaces/kernel/section_chain_fit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/march_shared.h"

namespace {

SectionFitState& state() { return kernel_context().section_fit; }

void set_chords(BlendSection* s) {
  for (int r = 0; r < 4; ++r) s->chord[r] = dvec3_dist(s->row[r], s->next->row[r]);
}

// Flips all four row tangents when row 0's points against the chord a -> b.
void orient(BlendSection* s, const BlendSection* a, const BlendSection* b) {
  double chord[3];
  dvec3_sub(b->row[0], a->row[0], chord);
  if (dvec3_dot(s->row_tangent[0], chord) < 0)
    for (double* t : s->row_tangent) dvec3_negate(t);
}

BlendSection* advance(BlendSection* s, int steps, const BlendSection* stop, int* taken) {
  int k = 0;
  while (k < steps && s != stop) {
    s = s->next;
    ++k;
  }
  if (taken) *taken = k;
  return s;
}

int steps_between(const BlendSection* a, const BlendSection* b) {
  int k = 0;
  for (; a != b; a = a->next) ++k;
  return k;
}

void append_cell(const double* cell) {
  SectionFitState& st = state();
  append_patch_cell(&st.tail, &st.appended, cell);
  if (!st.head) st.head = st.tail;
}

void emit_span(BlendSection* s) {
  SectionFitState& st = state();
  close_section_interval(s, nullptr, &st.tail, &st.appended);
  if (!st.head) st.head = st.tail;
}

// Fits the run start .. end (no corner inside).
void fit_run(BlendSection* start, BlendSection* end) {
  SectionFitState& st = state();
  double cell[kPatchCellDoubles], good_cell[kPatchCellDoubles];
  while (start != end) {
    const int steps = steps_between(start, end);
    if (steps == 1) {
      if (section_gap2(start, end) >= st.gap2_max) {
        insert_section_after(start);
        insert_section_after(start);
        continue;
      }
      emit_span(start);
      start = end;
    } else if (steps == 2) {
      BlendSection* mid = start->next;
      const double g1 = section_gap2(start, mid), g2 = section_gap2(mid, end);
      BlendSection* at = g1 > g2 ? start : mid;
      if ((g1 > g2 ? g1 : g2) > st.gap2_max) {
        insert_section_after(at);
        continue;
      }
      emit_span(start);
      emit_span(mid);
      start = end;
    } else {
      int good = 0, bad = 3;
      BlendSection* probe = advance(start, 3, end, nullptr);
      BlendSection* good_end = nullptr;
      bool done = false;
      while (try_patch_fit(start, probe, bad, 0, cell) == 0) {
        if (probe == end) {
          append_cell(cell);
          start = end;
          done = true;
          break;
        }
        good = bad;
        good_end = probe;
        std::memcpy(good_cell, cell, sizeof cell);
        int taken = 0;
        probe = advance(probe, bad, end, &taken);
        bad += taken;
      }
      if (done) continue;
      if (good > 0) {
        do {
          const int mid = (good + bad + 1) / 2;
          BlendSection* m = advance(good_end, mid - good, end, nullptr);
          if (try_patch_fit(start, m, mid, 0, cell) == 0) {
            good = mid;
            good_end = m;
            std::memcpy(good_cell, cell, sizeof cell);
          } else {
            bad = mid;
          }
        } while (good + 1 < bad);
        append_cell(good_cell);
        start = good_end;
      } else if (!refine_largest_gap(start)) {
        emit_span(start);
        start = start->next;
      }
    }
  }
}

}  // namespace

void set_patch_fit_tolerances(double tol, double angtol) {
  SectionFitState& s = state();
  s.tol = tol;
  s.tol2 = tol * tol;
  s.angtol = angtol;
  s.angtol2 = angtol * angtol;
}

void set_patch_fit_skip_side2(int flag) { state().skip_side2 = flag; }

double patch_fit_tolerance2() { return state().tol2; }

SectionHooks set_section_hooks(const SectionHooks& hooks) {
  const SectionHooks previous = state().hooks;
  state().hooks = hooks;
  return previous;
}

double section_gap2(const BlendSection* a, const BlendSection* b) {
  double g = 0;
  for (int r = 0; r < 4; ++r) {
    const double d = dvec3_dist2(a->row[r], b->row[r]);
    if (d > g) g = d;
  }
  return g;
}

int section_is_corner(const BlendSection* section) {
  const MarchPosition* p = section->position;
  if (!p || !(p->flags & (kPosMarkedCrossing | kPosGlobalBorder))) return 0;
  const int count = state().count < p->n ? state().count : p->n;
  double lo = 0, li = 0;
  for (int i = 1; i <= count; ++i) {
    lo += p->tangent_out[i] * p->tangent_out[i];
    li += p->tangent_in[i] * p->tangent_in[i];
  }
  lo = std::sqrt(lo);
  li = std::sqrt(li);
  for (int i = 1; i <= count; ++i)
    if (std::fabs(p->tangent_out[i] / lo - p->tangent_in[i] / li) > 1e-8) return 1;
  return 0;
}

void insert_section_after(BlendSection* s) {
  SectionFitState& st = state();
  // A jump in the trace never closes: refinement of one gap is bounded.
  if (s->serial >= kSectionMaxInserts) {
    std::printf("fit_section_chain: gap not closed after %d insertions\n", kSectionMaxInserts);
    std::fflush(stdout);
    kernel_memory_error(1);
  }
  BlendSection* old_next = s->next;
  st.hooks.insert(s, st.hooks.user);
  MarchPosition* inserted = s->position->next;
  if (!inserted || inserted == old_next->position) {
    std::printf("fit_section_chain: no position inserted\n");
    std::fflush(stdout);
    kernel_memory_error(1);
  }
  auto* n = static_cast<BlendSection*>(kernel_calloc(1, sizeof(BlendSection)));
  n->position = inserted;
  n->next = old_next;
  s->next = n;
  st.hooks.fill(n->position, n, st.hooks.user);
  orient(n, s, old_next);
  s->serial = n->serial = s->serial + 1;
  set_chords(s);
  set_chords(n);
}

int refine_largest_gap(BlendSection* s) {
  BlendSection* s1 = s->next;
  BlendSection* s2 = s1->next;
  const double a = section_gap2(s, s1), b = section_gap2(s1, s2), c = section_gap2(s2, s2->next);
  BlendSection* at;
  double largest;
  if (b < a) {
    at = c < a ? s : s2;
    largest = c < a ? a : c;
  } else {
    at = c < b ? s1 : s2;
    largest = c < b ? b : c;
  }
  if (!(largest > state().gap2_max)) return 0;
  insert_section_after(at);
  return 1;
}

void append_patch_cell(PatchCell** tail_link, int* count, const double* control_points) {
  auto* c = static_cast<PatchCell*>(kernel_calloc(1, sizeof(PatchCell)));
  std::memcpy(c->point, control_points, sizeof c->point);
  c->next = nullptr;
  if (*tail_link) (*tail_link)->next = c;
  *tail_link = c;
  ++*count;
}

BlendSection* fit_section_chain(int, MarchPosition* first, MarchPosition* last, int* count,
                                BlendSection** sections, BlendSection** last_section, PatchCell** cells,
                                PatchCell** last_cell) {
  SectionFitState& st = state();
  const SectionHooks& h = st.hooks;
  st.count = h.count ? h.count(h.user) : 4;
  st.gap2_max = 25 * st.tol2;
  if (h.gap) st.gap2_max = h.gap(h.user);
  set_trace_colours();

  // One section per position.
  BlendSection* head = nullptr;
  BlendSection* tail = nullptr;
  for (MarchPosition* p = first; p; p = p->next) {
    auto* s = static_cast<BlendSection*>(kernel_calloc(1, sizeof(BlendSection)));
    s->position = p;
    h.fill(p, s, h.user);
    if (tail) {
      tail->next = s;
      set_chords(tail);
    } else {
      head = s;
    }
    tail = s;
    if (p == last) break;
  }
  if (*sections)
    (*sections)->next = head;
  else
    *sections = head;

  // Row tangents along the chain.
  for (BlendSection *prev = nullptr, *s = head; s && head != tail; prev = s, s = s->next)
    orient(s, prev ? prev : s, s->next ? s->next : s);

  st.head = st.tail = nullptr;
  st.appended = 0;
  BlendSection* start = head;
  BlendSection* previous_end = nullptr;
  while (start != tail) {
    if (start == previous_end) h.fill(start->position, start, h.user);
    orient(start, start, start->next);
    BlendSection* before = start;
    BlendSection* end = start->next;
    while (end != tail && !section_is_corner(end)) {
      before = end;
      end = end->next;
    }
    if (h.refill) h.refill(before, end, h.user);
    orient(end, before, end);
    fit_run(start, end);
    // Insertions may have put sections before the end.
    start = previous_end = end;
  }

  if (st.appended) {
    if (*cells) {
      PatchCell* c = *cells;
      c->next = st.head;
    } else {
      *cells = st.head;
    }
  }
  *count += st.appended;
  if (last_cell) *last_cell = st.appended ? st.tail : nullptr;
  if (last_section) *last_section = tail;
  return tail;
}
