// Joining two parts with pins: pin shells (balls, cylinders, cones) picked on
// a model and gathered in a connectors group right after it; the connect run
// unites the pins with the connector model and cuts them, scaled by the hole
// scale, out of the hole model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Object kinds of the pins.
constexpr int32_t kKindPinSphere = 59;
constexpr int32_t kKindPinCylinder = 60;
constexpr int32_t kKindPinCone = 61;

// The hole scale the Connect dialogs set from "Scale hole :" (not a stored
// setting); 1 at start.
float& connect_hole_scale();

// 0 for the ROOT and null; else 1 when one of its children has kind 59, 60
// or 61.
int is_connectors_group(const int32_t* rec);
// Remembers the model as the connectors owner; the record directly after it
// when that lies in the model and is a connectors group, else null.
int32_t* find_connectors_group(int32_t* model);
// Remembers the model and inserts a new empty group after it, named after
// the model with the text in parentheses, in the connector colour, with the
// default display flags and display state 1; the group, or null.
int32_t* connectors_group_create(int32_t* model, const std::string& text);
// *out gets the model last remembered (null when none or gone); 0.
int connectors_owner_record(int32_t** out);

// Makes a pin of the type (2 sphere, 3 cylinder, 4 cone) with the diameter
// and length at the picked point, its axis turned from +Z onto the negated
// pick direction, its fix point at the point, coloured as connectors; the
// new current object through the transform hooks. 1; 0 when nothing was
// made. The two creation flags are kept for the callers (the command passes
// 1 and 0).
int pin_create(int type, float diameter, float length, const float point[3],
               const float direction[3], int flag1, int flag2);

// Scales every child of rec uniformly by factor about the centre of that
// child's own box.
void scale_children_about_centres(int32_t* rec, float factor);

// Unites the pins of the connectors group with the connector model and cuts
// the pins scaled by the hole scale out of the hole model. Both results are
// read and checked before anything in the model changes; then, with remove,
// both models are replaced by them where the connector model stood (the
// result of the operand lying first in the model first). out (may be null)
// gets the new records. The last new record, or null with the model as it
// was.
int32_t* connect_models_with_pins(int remove, int32_t* connector, int32_t* hole,
                                  int32_t* connectors, const char* suffix,
                                  std::vector<int32_t*>* out);
