// The marching engine: traces one solution curve of the installed marching
// problem from a start point, forward and then backward, with
// predictor-corrector steps of adaptive length, and stops at end conditions
// (another termination point, a global border, the start point again, a
// singular point, or an abort). Also the step check, the singular point
// analysis and the insertion of refined positions into a traced curve.
#pragma once

#include "surfaces/kernel/march_problem.h"

// Mode 0: forward, then backward unless the forward direction closed the
// curve; -1: forward only with the start tangent reversed; other: forward
// only. Returns the final step flags when the curve has positions, -1 when it
// has none (the curve is stored in both cases), 16 when not initialised.
int march_curve(int mode, TerminationPoint* start, TerminationPoint* others, MarchCurve** out);

// Inserts a refined position after p (which must have a successor on c).
// Every failure reports 15 and raises kernel error 15; c is then unchanged.
void InPos(MarchPosition* p, MarchCurve* c);
// Inserts a position on every patch border that two successive positions of c
// lie on either side of (a step that ended at a termination point in the next
// patch), so every pair of successive positions shares a patch. Failures as
// InPos.
void march_border_positions(MarchCurve* c);

// One block (record and 3n, or 5n with curvature, doubles) from the current chain.
MarchPosition* march_new_position(int n);
// Frees the position's block; nothing for null. 0.
int free_position_record(MarchPosition* position);
// Frees every position of the curve, then the curve.
void free_march_curve(MarchCurve* curve);
// Deep copy with four values per array of each position.
void copy_march_curve(const MarchCurve* curve, MarchCurve** out);

// Links a condition at the head of the engine's condition list.
void march_push_condition(EndCondition* condition);
// x of the last position; count - 1.
int march_last_point(double* x);
// 0 when not initialised; else the variable whose global border ended the
// march (0-based), the current point and the last step flags.
int march_result_info(int* variable, double* x);
// Refines x[1..n] onto the curve; the refinement's code.
int march_refine_point(const double* x, double* xout);
// Estimates m_peps from a Jacobian (null: the engine's); runs the tolerance
// set again when it moved by a factor of 2 or more. The new m_peps.
double march_estimate_peps(double* const* jacobian);
void march_print_vector(const double* x);

// Step check after a corrector step; the step flags.
int check_step();
void print_checkmarch_result(const EndCondition* list);

// Locates and classifies the singular point near x[1..n]; root and tangent
// (1..n; x and root may be one array) are written for classes 1 to 3.
unsigned char ANAL_SING(const double* x, double* root, double* tangent);
