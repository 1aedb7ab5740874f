// End conditions of a marching step: which borders of a variable's interval
// and which termination points lie on the step from one point to the next,
// located where needed and sorted along the step.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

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
  // Set by end_condition_push: the list pushed onto (cleared on unlink) and
  // a key below that of the list's head then, so that a list built by pushes
  // and unlinks alone runs in increasing key order.
  EndCondition** owner = nullptr;
  long long order = 0;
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

// The conditions a list may hold, for checks without a walk along it: the
// ENDPNT conditions of a block (records first .. first + count - 1, at least
// two variables, their points fixed while it is in use) by their first
// coordinate, to find those near a step, and the other conditions added.
// t_max is kept at or above the detection tolerance of each ENDPNT one.
class EndPointIndex {
 public:
  EndPointIndex(EndCondition* first, std::size_t count);
  void add_other(EndCondition* c);
  bool holds(const EndCondition* c) const;
  // Into *out, in increasing key order: the other conditions in the list.
  bool others(EndCondition* const* list, std::vector<EndCondition*>* out) const;
  // Into *out, in increasing key order: the conditions of the list (pushed
  // onto it) whose points have both first coordinates within sqrt(reach2)
  // of x's, (p[i] - x[i])^2 <= reach2 for i = 1, 2. False, *out untouched,
  // when it cannot tell (a point or the bound not finite).
  bool near(EndCondition* const* list, const double* x, double reach2, std::vector<EndCondition*>* out) const;
  double t_max = 0;

 private:
  EndCondition* first_;
  std::size_t count_;
  bool usable_ = true;                  // every point finite
  // (coordinate 1, condition), sorted by the coordinate.
  std::vector<std::pair<double, EndCondition*>> by_first_;
  std::vector<EndCondition*> others_;
};

int checkmarch(int n, int b, int c, int flag, CheckmarchWorkspace** ws);
// Moves the conditions met on the step from the list into the returned list,
// sorted by ascending parameter. With an index that holds every condition
// of the list (a list built by pushes and unlinks), only its BORDER
// conditions and the ENDPNT ones near the step are looked at, in the list's
// order.
EndCondition* checkmarch_body(int n, int b, int c, const StepPoint* from, const StepPoint* to, EndCondition** list,
                              RefineFunction values, RefineJacobian jac, const RefineBound* bounds,
                              const CheckmarchOptions* options, CheckmarchWorkspace* ws,
                              const EndPointIndex* index = nullptr);
// Unlinks a condition from a doubly linked list; links one at a list's head.
void end_condition_unlink(EndCondition** list, EndCondition* c);
void end_condition_push(EndCondition** list, EndCondition* c);
