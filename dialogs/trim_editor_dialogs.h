// The trim-curve editor's two small modal dialogs: "Curve point" enters the
// (u, v) of the current point, or the offset that moves several selected
// points; "Trimcurve edit settings" sets the knot-point, fix-point and grid
// display and the grid step. Numbers are read in the C locale whatever the
// interface's language; an entry out of its range, or not a number, keeps
// the dialog open with a message naming the range.
#pragma once

#include <string>

#include "dialogs/trim_editor.h"

class wxWindow;

constexpr int IDD_TRIMCURVE_EDIT = 10409;
constexpr int IDD_TCE_NUMERIC_DLG = 10426;
constexpr int IDD_TCE_SETTINGS_DLG = 10428;

// Limits of the fields.
constexpr double kTcePointLimit = 100000000.0;
constexpr double kTceGridStepMin = 0.000001;
constexpr double kTceGridStepMax = 1000000.0;

// The whole text as a real in [lo, hi] (C locale, blanks around allowed).
// False with the message to show when it is not.
bool tce_read_real(const std::string& text, double lo, double hi, double* value, std::string* message);
// A field's text for a value: "%f" with the fraction's trailing zeros
// dropped, the point kept.
std::string tce_field_text(double value);
// The group box's text: "Move points" for several points, else "Point
// coordinates".
std::string tce_numeric_group_text(bool several);

// Modal runs over the parent: true on OK with the values written back.
bool run_tce_numeric_dialog(wxWindow* parent, bool several, float* u, float* v);
bool run_tce_settings_dialog(wxWindow* parent, TceSettings* settings);
