// The Circle, N-Sided, Arc and Spiral commands: the rubber-band drag and
// the parameter dialog of each shape (both recorded as macro parameters),
// the curve built by commands/primitive_curves and put into a curve set of
// the model by create_prim.
#pragma once

#include <cstdint>

// Kinds of create_prim.
constexpr int kPrimCircle = 0;
constexpr int kPrimPolygonSpline = 1;
constexpr int kPrimArc = 2;
constexpr int kPrimSpiral = 3;
constexpr int kPrimOpenChain = 4;
constexpr int kPrimClosedChain = 5;
constexpr int kPrimPolygonPlain = 6;

// Finds or makes the curve set of subtype set_type (314, 305 or 312) that
// receives the new curve (from the current node; an empty model gets a
// GROUP "Part" first), builds the curve of the kind and inserts it. points,
// point_count and chain_form serve kinds 4 and 5; plane (1 YZ, 2 XZ, 3 XY)
// kinds 0, 1 and 6. Answers the new curve in the model, or null.
int32_t* create_prim(int kind, int set_type, const float* points, int plane, int point_count,
                     int chain_form, int turn_view);

// The builders create_prim calls: target is the receiving set (or a curve
// of it), position the 1-based place of the curve after which the new one
// goes (0: last in the set). Each answers the inserted curve or null.
int32_t* create_circle_or_polygon(int32_t* target, int is_polygon, int position, int plane);
int32_t* create_arc_curve(int32_t* target, int position);
int32_t* create_spiral_curve(int32_t* target, int position);

// The command handlers.
void OnCurveCircle();
void OnNsidedPolygon();
void OnCurveSpiral();
void OnCurveArc();
// Whether the commands' core is there: the parameter dialogs installed.
bool curve_creation_core_present();
