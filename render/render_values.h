// Values of the rendering hosts and devices: the section view's clip curves and step, the medical triangulation options
// and the digitizer arm's options. render_values_install hands their copies
// and the store's GL global ambient (view/scene_settings.h) from and to the
// settings to the application shell (app/core_values.h).
#pragma once

// The digitizer arm's options (arm_set_port and the like) live with its input.
#include "app/arm_input.h"
// The medical triangulation options (MedicalTriangulationValues) live below,
// where the preference sheet reaches them too.
#include "curves/triangulation_values.h"

void set_show_clip_curves(int flag);
int get_show_clip_curves();
// Step of the slice level.
void set_clip_step(float step);
float get_clip_step();


// Installs the copies of the values above into the settings copy of the shell.
void render_values_install();

// Back to the start values.
void render_values_reset();
