#include <algorithm>
#include <cmath>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_internal.h"

namespace {

const double* condition_point(const EndCondition* c) {
  if (std::abs(c->kind) == kCondEndPoint && c->termination) return c->termination->x;
  return c->point;
}

bool same_point(const MarchEngine& e, const double* a, const double* b) {
  if (!a || !b) return false;
  return e.march_same_point ? e.march_same_point(a, b, e.march_user) != 0 : false;
}

// Moves every condition of list into the engine's condition list.
void return_all(MarchEngine& e, EndCondition** list) {
  while (EndCondition* c = *list) {
    end_condition_unlink(list, c);
    c->point = nullptr;
    end_condition_push(&e.conditions, c);
  }
}

// Drops every condition of list (they leave the march).
void drop_all(EndCondition** list) {
  while (EndCondition* c = *list) {
    end_condition_unlink(list, c);
    c->point = nullptr;
  }
}

void insert_after(EndCondition* at, EndCondition* c) {
  c->previous = at;
  c->next = at->next;
  if (at->next) at->next->previous = c;
  at->next = c;
}

// ENDPNT conditions of the engine's list at the current point join the kept
// list after `kept` or the set-aside list.
void march_collect_points(MarchEngine& e, EndCondition* kept, EndCondition** aside) {
  const double* x = e.current->x;
  for (EndCondition* c = e.conditions; c;) {
    EndCondition* next = c->next;
    if (std::abs(c->kind) == kCondEndPoint && c->termination && !(c->termination == e.start && e.near_start) &&
        same_point(e, c->termination->x, x)) {
      TerminationPoint* tp = c->termination;
      end_condition_unlink(&e.conditions, c);
      if ((tp != e.start && tp->go_on && !tp->used) || (tp->used && tp->sing_class)) {
        tp->used = 1;
        end_condition_push(aside, c);
      } else {
        insert_after(kept, c);
      }
    }
    c = next;
  }
}

void trace_step_point(const char* title, const double* x, const double* t) {
  std::fprintf(march_out(), "%s", title);
  march_print_vector(x);
  march_print_vector(t);
}

}  // namespace

void print_checkmarch_result(const EndCondition* list) {
  const MarchEngine& e = march_engine();
  std::FILE* out = march_out();
  const bool whole = list == e.conditions;
  if (!whole) std::fprintf(out, "checkmarch result:\n");
  int index = 0;
  for (const EndCondition* c = list; c; c = c->next, ++index) {
    if (std::abs(c->kind) == kCondEndPoint) {
      std::fprintf(out, " %2d: ENDPNT %7s ", index, c->termination == e.start ? "(start)" : "");
      march_print_vector(c->coords);
    } else if (std::abs(c->kind) == kCondBorder) {
      std::fprintf(out, " %2d: BORDER %2d%1c : %2.0lf", index, c->variable - 1, c->side < 0 ? 'L' : 'U', c->value);
      if (c->point && !whole)
        march_print_vector(c->point);
      else
        std::fprintf(out, "\n");
    } else {
      std::fprintf(out, "  UNDEFINED ENDCONDITION\n");
    }
  }
}

int check_step() {
  MarchEngine& e = march_engine();
  const int n = e.march_dimension;
  double* x = e.current->x;
  double* t = e.current->tangent_out;
  const StepPoint from{e.accepted, e.last->tangent_out};
  const StepPoint to{x, t};
  if (e.march_trace & 0x20) {
    trace_step_point("check_step from:\n", from.x, from.tangent);
    trace_step_point("check_step to:\n", to.x, to.tangent);
  }
  const CheckmarchOptions options{100, e.march_user};
  EndCondition* found = checkmarch_body(n, 0, 0, &from, &to, &e.conditions, e.march_eval_values,
                                        e.march_eval_jacobian, e.march_bounds1, &options, e.checkmarch_ws,
                                        e.endpoint_index);
  if (e.march_trace & 0x20) print_checkmarch_result(found);

  double s = HUGE_VAL;
  if (found && std::abs(found->kind) == kCondEndPoint && found->termination == e.start && e.near_start)
    s = found->parameter;
  EndCondition* aside = nullptr;
  for (EndCondition* c = found; c;) {
    EndCondition* next = c->next;
    if (std::abs(c->kind) == kCondBorder && c->parameter < -3 * e.step) {
      end_condition_unlink(&found, c);
      c->point = nullptr;
      end_condition_push(&e.conditions, c);
    } else if (std::abs(c->kind) == kCondEndPoint) {
      TerminationPoint* tp = c->termination;
      if (c->parameter < 0 || (tp == e.start && e.near_start)) {
        end_condition_unlink(&found, c);
        c->point = nullptr;
        end_condition_push(&e.conditions, c);
      } else if (tp && tp != e.start && tp->go_on && !tp->used) {
        tp->used = 1;
        end_condition_unlink(&found, c);
        end_condition_push(&aside, c);
      }
    }
    c = next;
  }

  int flags = 0;
  bool has_secondary = false;
  if (found) {
    if (e.march_trace & 0x4) {
      std::fprintf(march_out(), "Endconditions found by checkmarch:\n");
      print_checkmarch_result(found);
    }
    const double* first_point = condition_point(found);
    if (first_point) march_copy(n, first_point, x);
    EndCondition* remembered = found;
    for (EndCondition* c = found->next; c;) {
      EndCondition* next = c->next;
      if (same_point(e, first_point, condition_point(c))) {
        remembered = c;
      } else {
        end_condition_unlink(&found, c);
        c->point = nullptr;
        end_condition_push(&e.conditions, c);
      }
      c = next;
    }
    for (EndCondition* c = found; c; c = c->next) {
      if (std::abs(c->kind) == kCondBorder) {
        const int v = c->variable;
        if (e.march_var_flags[v - 1] & kVarPeriodic) {
          const RefineBound& b = e.march_bounds1[v];
          const double saved = x[v];
          bool wrapped = false;
          if (c->side > 0 && c->value == b.high) {
            x[v] = b.low;
            wrapped = true;
          } else if (c->side < 0 && c->value == b.low) {
            x[v] = b.high;
            wrapped = true;
          }
          if (wrapped) {
            march_collect_points(e, remembered, &aside);
            x[v] = saved;
          }
        }
      }
      if (c == remembered) break;
    }
    if (e.march_trace & 0x4) {
      std::fprintf(march_out(), "Endconditions after processing:\n");
      print_checkmarch_result(found);
    }
    bool passed = false;
    for (EndCondition* c = found; c;) {
      EndCondition* next = c->next;
      if (!next && condition_point(c)) march_copy(n, condition_point(c), e.accepted);
      if (std::abs(c->kind) == kCondEndPoint && c->termination) {
        TerminationPoint* tp = c->termination;
        const double* chosen = nullptr;
        if (tp != e.start) {
          if ((!tp->go_on || tp->used || tp->sing_class) && !(flags & kStepEndPoint)) {
            chosen = tp->x;
            flags |= kStepEndPoint;
          }
          tp->used = 1;
        } else if (!e.near_start) {
          chosen = tp->x;
          flags |= kStepClosed;
        }
        if (chosen) {
          if (!passed) {
            march_copy(n, chosen, x);
          } else {
            march_copy(n, chosen, e.secondary);
            has_secondary = true;
          }
        }
        end_condition_unlink(&found, c);
        c->point = nullptr;
        if (tp == e.start)
          end_condition_push(&e.conditions, c);
        else
          end_condition_push(&aside, c);
      }
      if (c == remembered) passed = true;
      c = next;
    }
  } else {
    march_copy(n, x, e.accepted);
  }

  if (e.march_adjust_position) e.march_adjust_position(x, e.march_user);
  march_eval_all(x);
  const int singular = march_tangent(t);
  int turn = singular == 0 ? orient_tangent(n, e.last->tangent_out, t, e.march_turn_tol) : 0;
  if (singular != 0 || turn == 0) {
    const unsigned char cls = ANAL_SING(x, x, t);
    if (cls == kSingRegular) {
      if (e.march_trace) std::fprintf(march_out(), "Suspicious case; steplen is halved\n");
      return_all(e, &aside);
      return_all(e, &found);
      return kStepHalve;
    }
    turn = orient_tangent(n, e.last->tangent_out, t, e.march_turn_tol);
    if (turn == 0 && cls == kSingCrossing) {
      march_copy(n, e.sing_tangent2, t);
      turn = orient_tangent(n, e.last->tangent_out, t, e.march_turn_tol);
      if (found && found->point) {
        double d2 = 0;
        for (int i = 1; i <= n; ++i) d2 += (found->point[i] - x[i]) * (found->point[i] - x[i]);
        if (std::sqrt(d2) >= 10 * e.m_peps) march_copy(n, found->point, x);
      }
    }
    if (turn == 0) march_copy(n, e.last->tangent_out, t);
    flags |= kStepSingular;
  }
  if (has_secondary) march_copy(n, e.secondary, x);

  for (int i = 0; i < n; ++i) e.var_marks[i] = (e.march_var_flags[i] & kVarPatchBorders) ? 1 : 0;
  while (EndCondition* c = found) {
    end_condition_unlink(&found, c);
    c->point = nullptr;
    if (std::abs(c->kind) != kCondBorder) {
      end_condition_push(&aside, c);
      continue;
    }
    end_condition_push(&e.conditions, c);
    const int v = c->variable;
    const int vi = v - 1;
    const int vflags = e.march_var_flags[vi];
    const RefineBound& b = e.march_bounds1[v];
    const bool periodic = vflags & kVarPeriodic;
    const double border = c->value;
    if (vflags & kVarPatchBorders) {
      e.accepted[v] = border;
      if (s > c->parameter) x[v] = border;
      if (c->side < 0) {
        if (border == b.low && !periodic) {
          flags |= kStepGlobal;
          e.ending_variable = vi;
          continue;
        }
        if (border == b.low) e.accepted[v] = b.high;
        e.march_switch_border(vi, border, -1, e.march_user);
        c->value = e.march_border_low;
        e.upper_border[vi].value = e.march_border_high;
        if (vi < 32) e.border_record |= std::uint64_t{2} << (2 * vi);
      } else {
        if (border == b.high && !periodic) {
          flags |= kStepGlobal;
          e.ending_variable = vi;
          continue;
        }
        if (border == b.high) e.accepted[v] = b.low;
        e.march_switch_border(vi, border, +1, e.march_user);
        c->value = e.march_border_high;
        e.lower_border[vi].value = e.march_border_low;
        if (vi < 32) e.border_record |= std::uint64_t{1} << (2 * vi);
      }
      flags |= kStepBorder;
      if (vflags & kVarMarkCrossing) flags |= kStepMarked;
      e.crossing_variable = vi;
      e.var_marks[vi] = 0;
    } else if (!periodic) {
      flags |= kStepGlobal;
      e.ending_variable = vi;
    } else if (x[v] != b.low) {
      e.accepted[v] = b.low;
      if (vi < 32) e.border_record |= std::uint64_t{1} << (2 * vi);
    } else {
      e.accepted[v] = b.high;
      if (vi < 32) e.border_record |= std::uint64_t{2} << (2 * vi);
    }
  }
  // A step that ends at a termination point keeps its point, which may lie
  // in another patch interval than the one being traced.
  const bool at_termination = flags & (kStepClosed | kStepEndPoint);
  for (int i = 0; i < n && !at_termination; ++i) {
    if (!e.var_marks[i]) continue;
    const double low = e.lower_border[i].value, high = e.upper_border[i].value;
    if (x[i + 1] < low) e.accepted[i + 1] = x[i + 1] = low;
    if (x[i + 1] > high) e.accepted[i + 1] = x[i + 1] = high;
  }
  drop_all(&aside);
  return flags;
}

unsigned char ANAL_SING(const double* x, double* root, double* tangent) {
  MarchEngine& e = march_engine();
  const int n = e.march_dimension;
  const bool detail = e.trace_anal_sing != 0;
  unsigned char cls = kSingIndefinite;
  const LocateOptions options{60, e.march_user};
  double residual = 0;
  const int r = solve_locate_sing(n, x, nullptr, e.march_eval_jacobian, e.march_eval_hessian, e.march_bounds1,
                                  0.1 * e.march_refine_tol, 0.001, &options, e.located, &residual, e.locate_ws);
  double* t1 = e.sing_tangent1;
  double* t2 = e.sing_tangent2;
  if (r < 0) {
    const int m = -r;
    if (m & 8) {
      if (e.march_trace) std::fprintf(march_out(), "ANAL_SING: Locate_sing failed\n");
    } else {
      if ((m & 4) && (detail || e.march_trace)) std::fprintf(march_out(), "ANAL_SING: Located singularity out of border\n");
      cls = ((m & 4) && (m & 1)) ? kSingRegular : kSingTouchingCurve;
      if (cls == kSingTouchingCurve) {
        march_eval_all(e.located);
        double second = 0;
        predictor_tangent(n, e.jacobian, 0.001, t1, &second, e.sing_predictor_ws);
      }
    }
  } else {
    march_eval_all(e.located);
    double second = 0;
    int p = predictor_tangent(n, e.jacobian, 0.001, t1, &second, e.sing_predictor_ws);
    if (n == 9) {
      cls = kSingRegular;
    } else if (n == 2 && e.march_tolerance_set == march_tol_on_surface) {
      cls = kSingTouchingCurve;
    } else {
      if (p == 0 && second < 0.1) p = predictor_tangent(n, e.jacobian, second + 1e-16, t1, &second, e.sing_predictor_ws);
      if (p == 1) {
        const int k = sder1_prd(e.hessian, t1, t2, e.sing_predictor_ws);
        if (k >= 0) cls = static_cast<unsigned char>(k + 1);
      } else if (p == 0) {
        cls = kSingCrossing;
      } else {
        cls = kSingSuperflat;
      }
    }
  }
  if (cls >= kSingTouchingPoint && cls <= kSingCrossing) {
    if (e.march_trace) {
      std::fprintf(march_out(), "ANAL_SING: root= ");
      march_print_vector(e.located);
    }
    for (int i = 1; i <= n; ++i) {
      const RefineBound& b = e.march_bounds1[i];
      root[i] = std::clamp(e.located[i], std::min(b.low, b.high), std::max(b.low, b.high));
    }
    march_copy(n, t1, tangent);
  }
  if (detail) {
    const char* text = "INDEFINITE\n";
    switch (cls) {
      case kSingRegular: text = "NOT SINGULAR\n"; break;
      case kSingTouchingPoint: text = "TOUCHING POINT\n"; break;
      case kSingTouchingCurve: text = "TOUCHING CURVE\n"; break;
      case kSingCrossing: text = "CROSSING INTERSECTION\n"; break;
      case kSingSuperflat: text = "SUPERFLAT SINGULARITY\n"; break;
      default: break;
    }
    std::fprintf(march_out(), "ANAL_SING: %s", text);
    if (cls == kSingCrossing && n >= 2) {
      for (const double* tv : {t1, t2}) {
        double d[3];
        double len = 0;
        for (int k = 0; k < 3; ++k) {
          d[k] = k + 1 < n ? e.jacobian[k + 1][1] * tv[1] + e.jacobian[k + 1][2] * tv[2] : 0.0;
          len += d[k] * d[k];
        }
        len = len > 0 ? std::sqrt(len) : 1.0;
        std::fprintf(march_out(), "ANAL_SING: tan=(%7.4lf,%7.4lf,%7.4lf) ", d[0] / len, d[1] / len, d[2] / len);
        march_print_vector(tv);
      }
    }
  }
  return cls;
}
