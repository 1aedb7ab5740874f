#include "commands/curve_pick.h"

int32_t* pick_curve_near(int, int, int32_t*, const int32_t*) { return nullptr; }
int pick_curve_point(const int32_t*, int) { return 0; }
int32_t* pick_curves(int32_t*) { return nullptr; }
void OnCreateCurveSet() {}
void OnPickCurves() {}
