// What the triangle extrusion and the connector pins ask of the transform
// library, which lies above this one: it installs these at start-up. A null
// entry refuses (the operation then does nothing).
#pragma once

#include <cstdint>

// A faceted pin shell to be made as the model list's current object: type 2
// sphere, 3 cylinder, 4 cone; a sphere centred on the position, a cylinder
// centred on it along +Z, a cone centred on it with its apex towards +Z.
struct PinPrimitive {
  int type = 3;
  double radius = 5.0;
  double length = 10.0;
  double position[3] = {};
};

struct TransformHooks {
  // Moves the selected models (the current one when none is selected) by v,
  // without undo or repeat steps; 0 without change when v is zero or the
  // current model is missing or has nothing to draw.
  int (*move_selection_by)(const float v[3]) = nullptr;
  // Turns the selected objects about their fix point by degrees about the
  // axis direction, without undo or repeat steps; 0 when refused.
  int (*rotate_selection)(float degrees, const float axis[3]) = nullptr;
  // Makes the pin shell (object kind 59, 60 or 61) as the current object;
  // the shell, or null.
  int32_t* (*create_pin_primitive)(const PinPrimitive& p) = nullptr;
  // Sets the current object's fix point; 0 when refused.
  int (*set_object_fixpoint)(const double p[3]) = nullptr;
};
TransformHooks& transform_hooks();
void transform_hooks_reset();

// Colours the views set: the triangle paint colour (new extrusion triangles'
// corners) and the connector colour (STG_DPY_SUR4).
struct MeshOpColours {
  float paint[3] = {1.0f, 1.0f, 1.0f};
  float connector[3] = {1.0f, 1.0f, 0.5f};
};
MeshOpColours& mesh_op_colours();
