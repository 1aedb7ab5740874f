// The settings and the program's core values: most parts of the program keep
// their parameters in program-wide values of their own libraries and never
// look into the settings table. At start-up, right after the settings file
// was read, settings_copy_to_core copies the settings into those values; when
// the main frame is destroyed, copy_core_values_to_settings copies the
// current values back before the settings file is written. The two lists
// differ: some settings only go in, one only comes back, some are forced.
//
// An id missing from the table leaves the value as it was, in both directions.
// Settings of libraries above the application shell (2D drawing, preferences
// pages, rendering hosts and devices, the curve editor) are copied by those
// libraries themselves through the exchanges they install here at start-up;
// a group without an installed exchange is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "view/view_settings.h"

// The groups of values that libraries above the shell keep, in copy order.
enum class UpperValues : int {
  kGlobalAmbient,         // STG_OPENGL_GLOBAMB (rendering)
  kColours,               // STG_VIEW_SLIDINGBKG and the colours (preferences)
  kSectionView,           // STG_VIEW_SHOW_CLIPCURVES, STG_VIEW_CLIP_STEP (rendering)
  kPropertySheet,         // STG_PP_SHOW_* (preferences)
  kResultFit,             // STG_RESULT_FIT (preferences)
  kSliceRepairFields,     // the preferences' slice repair fields, after STG_ESL_*
  kMedicalTriangulation,  // STG_MARRANT_* (rendering)
  kDigitizerArm,          // STG_MSCRIBE_* (devices)
  kCurveEditor,           // STG_CE_SPLIT_CURVE_TYPE
  kDrawing2d,             // STG_TWO_DDRW_* (2D drawing)
  kCount
};

// A group's copy-in and copy-back; either may be null.
struct ValueExchange {
  void (*copy_in)() = nullptr;
  void (*copy_back)() = nullptr;
};

void core_values_install(UpperValues group, ValueExchange exchange);
// Forgets every installed exchange.
void core_values_uninstall_all();

// Copies the settings into the core values; called once by start-up after
// settings_init, whether or not a file was read. In this order: the special
// values' texts, the window's size and place (a width or height of -1 makes
// both -1), then every other group. The Morvel Pro variant forces the error
// filter 4, coefficient 1000 and repair type 1 and the colour display mode 3;
// otherwise a repair type of 1 shows message 41522 once.
void settings_copy_to_core();

// The main frame's normal rectangle (inclusive right and bottom).
struct FramePlacement {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool maximised = false;
};

// Copies the core values back into the settings (the main frame calls it
// while it is destroyed). With a placement, the window's place is written,
// and its size too unless a remote screen size is in force: the width
// negated when the window is maximised.
void copy_core_values_to_settings(const FramePlacement* frame);

// The desktop's work area, or null when the system could not tell.
struct WorkArea {
  int width = 0;
  int height = 0;
};

// Only when no settings file was read: the window size becomes the work
// area's (each number kept at 800 x 600 unless strictly between 100 and
// 100000), in the settings and in the core values. Nothing without an area.
void default_window_size_from_work_area(const WorkArea* area);

// Sets RV_SYSTEM to the program folder unless it is already set, so that
// child programs find the program. 1, or 0 when it could not be set.
int set_rv_system_default(const std::filesystem::path& program_folder);

// The accessors the copies use: by the type of the value, 1 when the id is in
// the table. Exchanges of the libraries above use them too.
int core_value_get(int32_t id, int& out);
int core_value_get(int32_t id, float& out);
int core_value_get(int32_t id, double& out);
int core_value_get(int32_t id, std::string& out);
// Copies only a value greater than 0.
int core_value_get_positive(int32_t id, float& out);
int core_value_set(int32_t id, int value);
int core_value_set(int32_t id, float value);
int core_value_set(int32_t id, double value);
int core_value_set(int32_t id, const std::string& value);

// Test support: while a trace is set, every access above appends its id,
// the type it used and whether it wrote.
struct CoreValueAccess {
  int32_t id = 0;
  SettingType type = kSettingInt;
  bool write = false;
};
void core_values_trace(std::vector<CoreValueAccess>* trace);
