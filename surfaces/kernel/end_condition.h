// End conditions of a marching step: which borders of a variable's interval
// and which termination points lie on the step from one point to the next,
// located where needed and sorted along the step.
#pragma once

#include "surfaces/kernel/newton_refine.h"

struct TerminationPoint;

constexpr int kCondEndPoint = 1;  // ENDPNT
constexpr int kCondBorder = 2;    // BORDER

struct StepPoint {
  double* x;        // 1..n
  double* tangent;  // 1..n
};

struct EndCondition {
  EndCondition* next = nullptr;
  EndCondition* previous = nullptr;
  int kind = 0;                 // +-1 ENDPNT, +-2 BORDER; negative: estimated only
  double* point = nullptr;      // located point (1..n) or null
  double parameter = 0.0;       // signed distance along the step; -HUGE_VAL while not computed
  int result = 0;               // refinement code
  double residual = 0.0;
  TerminationPoint* termination = nullptr;  // ENDPNT target (null: the located singular point)
  const int* flag_word = nullptr;           // BORDER target: the variable's flag word
  double detect_tol = 0.0;      // squared detection tolerance
  double refine_tol = 0.0;
  double sv_tol = 0.0;
  const double* coords = nullptr;  // ENDPNT: the point's coordinates (1..n)
  int variable = 0;                // BORDER: the variable's number (1-based)
  double side = 0.0;               // BORDER: -1 lower, +1 upper
  double value = 0.0;              // BORDER: the border value
  double* storage = nullptr;       // 1..n, where a located point is kept
};

struct CheckmarchOptions {
  int max_iterations = 100;
  void* user = nullptr;
};

struct CheckmarchWorkspace {
  int n;
  int b;
  int c;
  RefineBound* bounds;  // 1..b (entry 0 unused)
  double* y;            // 1..b
  double* z;            // 1..b
  double* x;            // 1..n
  double** j;           // 1..n x 1..n
  RefineWorkspace* refine;
};

int checkmarch(int n, int b, int c, int flag, CheckmarchWorkspace** ws);
// Moves the conditions met on the step from the list into the returned list,
// sorted by ascending parameter.
EndCondition* checkmarch_body(int n, int b, int c, const StepPoint* from, const StepPoint* to, EndCondition** list,
                              RefineFunction values, RefineJacobian jac, const RefineBound* bounds,
                              const CheckmarchOptions* options, CheckmarchWorkspace* ws);
// Unlinks a condition from a doubly linked list; links one at a list's head.
void end_condition_unlink(EndCondition** list, EndCondition* c);
void end_condition_push(EndCondition** list, EndCondition* c);
