#include "curveedit/draw_pending.h"

void show_horizontal_guide(EditorWindow, int, int) {}
void show_vertical_guide(EditorWindow, int, int) {}
void show_angle_guide(EditorWindow, int, int, float, int) {}
