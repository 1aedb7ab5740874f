// Drawing the aids and the input call until the drawing lands: nothing.
#pragma once

#include "curveedit/editor_state.h"

void show_horizontal_guide(EditorWindow window, int y, int shown);
void show_vertical_guide(EditorWindow window, int x, int shown);
void show_angle_guide(EditorWindow window, int x, int y, float angle, int shown);
