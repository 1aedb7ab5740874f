// The data of the Separate, Extrude Gap, Offset STL and Split STL pages: what
// each page loads when its window is made and what OK stores. Opening a page
// never changes a stored value: the offset's proposed wall thickness (the
// largest selected extent / 100) is only the field's text, stored on OK. The
// windows (prefs/preference_sheet.cpp) exchange their controls with these.
#pragma once

#include <cstdint>
#include <string>

#include "app/selection_size.h"
#include "prefs/verify_repair_pages.h"

constexpr int IDC_SEP_COMPONENTS = 30458;
constexpr int IDC_SEP_BAD_FACES = 30575;
constexpr int IDC_SEP_PARALLEL_AREAS = 30701;
constexpr int IDC_SEP_THIN_TRS = 30681;
constexpr int IDC_SEP_FLAT_AREAS = 32140;
constexpr int IDC_SEP_ATOL = 30803;
constexpr int IDC_SEP_FACES_ANGLE = 30805;
constexpr int IDC_SEP_FACES_DEVIATION = 30806;
constexpr int IDC_SEP_LEAVES = 32134;
constexpr int IDC_SEP_PART = 32133;
constexpr int IDC_DROP_LEVEL = 30863;
constexpr int IDC_DROP_X = 30456;
constexpr int IDC_DROP_Y = 30457;
constexpr int IDC_DROP_Z = 30458;
constexpr int IDC_DROP_FILL = 30864;
constexpr int IDC_OFFSET_EXTENTS = 32594;
constexpr int IDC_OFFSET_OUTSIDE = 30566;
constexpr int IDC_OFFSET_INSIDE = 30628;
constexpr int IDC_OFFSET_THICKNESS = 30729;
constexpr int IDC_OFFSET_ROUNDING = 30730;
constexpr int IDC_OFFSET_CHECK_INTERS = 30731;
constexpr int IDC_OFFSET_WIREFRAME = 30733;
constexpr int IDC_OFFSET_MORE = 30732;
constexpr int IDC_SPLIT_EXTENTS = 32592;
constexpr int IDC_SPLIT_LINEAR = 31623;
constexpr int IDC_SPLIT_BSPLINE = 31624;
constexpr int IDC_SPLIT_LINE = 31625;
constexpr int IDC_SPLIT_CVALUE = 31626;
constexpr int IDC_SPLIT_CVALUE_EDIT = 32445;

// Values of the separate, extrude-gap and split operations that no setting
// keeps (start values at every program start).
struct OperationPageValues {
  float sep_faces_angle = 1.0f;
  float sep_faces_deviation = 1.0f;
  int drop_gap_axis = 2;  // 0 x, 1 y, 2 z
  double split_coordinate = 0.0;
  char split_axis = 'Z';
  int split_planar_allowed = 0;
  // The split method kept by the curve editor; null: split_curve_type.
  int (*get_split_curve_type)() = nullptr;
  void (*set_split_curve_type)(int) = nullptr;
  int split_curve_type = 0;
  // The offset thickness warning; null: the message box of the edition.
  void (*warn_offset)(const std::string& text) = nullptr;
};
OperationPageValues& operation_page_values();

// A number field's text and its setting's recent values.
PageNumber page_number_of(float value, int32_t setting);
// A validated field (mode 0 any number, 1 zero or more, 2 more than zero):
// true with the value, else false with the control and the message naming
// the field (string id, English name).
bool page_unit_check(const std::string& text, int control, int name_id, const char* name, int mode,
                     float* out, PageCheckError* error);


struct SeparatePageData {
  int mode = 0;         // 0 to 4
  int result = 0;       // 0 leaves, 1 new parts
  PageNumber angle;     // 30803
  PageNumber faces_angle;      // 30805
  PageNumber faces_deviation;  // 30806
};
void separate_page_load(SeparatePageData& d);
// Which of 30803, 30805 and 30806 a method enables.
bool separate_field_enabled(int mode, int control);
bool separate_page_store(SeparatePageData& d, PageCheckError* error);

struct DropGapPageData {
  PageNumber level;
  int axis = 2;
  int fill = 1;
};
void drop_gap_page_load(DropGapPageData& d);
// A direction click: the axis is stored at once.
void drop_gap_axis_clicked(DropGapPageData& d, int axis);
void drop_gap_page_store(DropGapPageData& d);

struct OffsetPageData {
  std::string extents;
  float largest = 0.0f;
  PageNumber thickness;  // the proposal: largest / 100
  int back_faces = 0;
  int round = 0;
  int check_intersections = 1;
  int wireframe = 0;
};
void offset_page_load(OffsetPageData& d);
// The thickness check when the field loses focus: warns when it exceeds a
// hundredth of the first model's largest extent. True when it warned.
bool offset_thickness_check(const std::string& text);
bool offset_page_store(OffsetPageData& d, PageCheckError* error);

struct SplitPageData {
  std::string extents;
  int method = 0;  // 0 polyline, 1 curved, 2 straight line, 3 coordinate value
  std::string coordinate;
  std::string axis_label;  // "Z :"
  bool planar = false;     // straight line and coordinate value allowed
};
void split_page_load(SplitPageData& d);
bool split_page_store(SplitPageData& d, PageCheckError* error);
