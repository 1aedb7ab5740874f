// Values of the curve editor that the settings fill. curveedit_values_install
// hands their copies from and to the settings to the application shell
// (app/core_values.h).
#pragma once

// How the editor splits a curve (STG_CE_SPLIT_CURVE_TYPE).
void set_split_curve_type(int type);
int get_split_curve_type();

// The kind of a new curve the editor starts in editions 4 and 5 (0 polygon,
// 1 and 2 the splines); 2 at start.
extern int NewCurveType;

// The drawing direction of new curves: 0, 1, 2 for X, Y, Z, 3 none; 3 at
// start.
extern int NewCurveKind;

// Installs the copies of the values above into the settings copy of the shell.
void curveedit_values_install();

// Back to the start values (NewCurveType and NewCurveKind too).
void curveedit_values_reset();
