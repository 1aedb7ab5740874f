// The one-value dialogs of the mesh and printing commands: "STL Extrude",
// "Check Thin Wall" (with the extents of the selection), "Fix slices" and
// the printing scale of "Print Curves..." (and "Text Input", in its own
// file). install_value_dialogs puts them
// into app/value_dialog_hooks.h's table. A text that is no number refuses
// OK with a message; numbers are shown and read in the C locale.
#pragma once

#include <string>

class wxTextCtrl;

constexpr int IDD_STL_EXTRUDE = 10438;
constexpr int IDD_STL_THINWALL = 10753;
constexpr int IDD_SLICE_FIX = 10270;
constexpr int IDD_CURVEPRINT_DIALOG = 10389;

constexpr int IDC_STL_EXTRUDE_DIST = 32144;
constexpr int IDC_STL_THIN_WALL = 32527;
// The extents edit is 32636 in the template, beyond the toolkit's window
// ids: 30636 here.
constexpr int IDC_THIN_WALL_EXTENTS = 30636;
constexpr int IDC_FIXS_GAPTOL = 31033;

// The print scale radios by mode (0 fit to page .. 5 numeric smaller), the
// two lists and the two numeric edits.
extern const int kPrintModeIds[6];
constexpr int IDC_PRINT_BIGGER_LIST = 31203;
constexpr int IDC_PRINT_SMALLER_LIST = 31210;
constexpr int IDC_PRINT_BIGGER_EDIT = 31527;
constexpr int IDC_PRINT_SMALLER_EDIT = 31525;

// The edit's text through filter_number_text: when that changed it, the
// edit gets the filtered text and keeps its selection, each end clamped to
// the new length. The filtered text.
std::string sanitize_number_edit(wxTextCtrl* edit);

void install_value_dialogs();
