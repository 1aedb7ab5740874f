// The questions of the surface-building commands as real dialogs: Build,
// Pipe, Rotate surface and Skin (parameter pages in an OKCancelDialog), the
// Back/Next/Done step dialogs of a build, the extrusion from a curve with its
// direction, the extend distance and the surface curve settings.
// install_surface_dialogs puts them into the shell's surface dialog table
// (core/surface_dialogs.h), whose entries keep their meaning: values are
// written back only on OK; 1 is OK, 0 Cancel. A radius, tolerance, loops or
// distance text that is no number refuses OK with a message. A step dialog
// reopened where the last one was left is moved onto a display first.
#pragma once

#include <vector>

// Template and control ids the dialogs use.
constexpr int IDD_SURFACE_BUILD_DIALOG = 10329;
constexpr int IDD_SURFACE_BUILD_DIALOG1 = 10342;
constexpr int IDD_SURFACE_SPIRAL = 10380;
constexpr int IDD_EXTEND_SURFACE = 10306;
constexpr int IDD_EXTEND_SURFACE2 = 10308;
constexpr int IDD_EXTRUDE_SIDE = 10286;
constexpr int IDD_EXTRUDE_METHOD = 10331;
constexpr int IDD_SURFACE_DELETE = 10332;
constexpr int IDD_EXTRUDE_DISTANCE = 10330;
constexpr int IDD_SPACE_CURVE_PARAMS = 10381;

constexpr int IDC_BUILD_MIRROR = 30470;
constexpr int IDC_BUILD_ROTATE = 30583;
constexpr int IDC_BUILD_BACK = 20010;
constexpr int IDC_BUILD_NEXT = 20003;
constexpr int IDC_BUILD_SILHOUETTE = 20001;
constexpr int IDC_SPIRAL_LOOPS_EDIT = 31497;
constexpr int IDC_SPIRAL_TOLERANCE_EDIT = 31498;
constexpr int IDC_EXTEND_DISTANCE = 31137;
constexpr int IDC_EXTEND_CROSSWISE = 30468;
constexpr int IDC_EXTEND_LENGTHWISE = 30507;
constexpr int IDC_EXTRUDE_FROM_CURVE = 31068;
constexpr int IDC_EXTRUDE_THROUGH_CURVE = 31070;
constexpr int IDC_EXTRUDE_GRAPHIC = 31169;
constexpr int IDC_EXTRUDE_NUMERIC = 31172;
constexpr int IDC_SURFACE_DELETE = 31173;
constexpr int IDC_EXTRUDE_DISTANCE = 31072;
constexpr int IDC_SPACEC_DISTANCE = 30482;
constexpr int IDC_SPACEC_COUNT = 30517;
constexpr int IDC_SPACEC_DISTANCE_EDIT = 31500;
constexpr int IDC_SPACEC_COUNT_EDIT = 31501;
constexpr int IDC_SPACEC_AT_FIXPOINT = 30591;
constexpr int IDC_SPACEC_BBOX_DEPTH = 30609;
constexpr int IDC_SPACEC_DEPTH_EDIT = 31503;

// A screen rectangle.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The rectangle moved (and, when larger, shrunk) to lie inside the display
// area it overlaps most, the first one when it overlaps none; unchanged
// without displays.
ScreenRect rect_onto_displays(const ScreenRect& r, const std::vector<ScreenRect>& displays);

// The step dialogs' remembered places: the next step opens where the last
// was left until a "Done" (both variants).
void forget_build_step_places();

void install_surface_dialogs();
