// The model's scene lights as the GL lights of the view.
//
// Each LIGHTOBJ of the model's SCENE that is enabled and on (intensity above
// 0; a VRML light switched off keeps its intensity negated) becomes a GL
// light, in record order, up to GL_MAX_LIGHTS; the lights beyond are named
// once in the status bar (stderr without one) until their number changes.
// Colour x intensity (held to 0..1) gives diffuse and specular, no ambient.
// Positions are model coordinates: call with the pane's camera as the
// model-view matrix.
//
// Two record conventions meet here. Lights of the native file (word 31
// negative, as a new light has it) are point lights (type 0) or spot lights
// (type 1) aimed at their target point, cone of the full spot angle. Lights
// of type 2, of either kind, shine from their position towards their target
// with parallel rays, as the view's head light does. Lights of a VRML file
// (word 31 the attenuation, 0 or more) keep a direction in their target:
// type 0 is a point light, type 1 a spot light along that
// direction (cone half angle the spot angle), or a directional light when it
// still stands at the start position (0, 100, 100) the import gives
// directional lights.
#pragma once

#include <cstdint>
#include <string>

// Sets the GL lights from the model's scene and answers how many; 0 (and every
// light this set earlier disabled) when the scene has no usable light, so that
// the caller keeps its head light.
int apply_scene_lights(const int32_t* model);
// The text naming the lights that were left out, "" when none was.
std::string scene_lights_left_out_text(int first, int last, int max_lights);
// Forgets which left-out lights were named.
void scene_lights_reset();
