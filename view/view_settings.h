// Settings that model drawing keeps itself: the default settings tables'
// row layout and count, the grid options, steps, extents and colours, the
// core's language index and the edition's keyboard shortcut set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Value types of a setting.
enum SettingType : int32_t {
  kSettingString = 1,
  kSettingBool = 2,
  kSettingInt = 3,
  kSettingFloat = 4,
  kSettingDouble = 5,
};

// One row of a default settings table; a row with id -1 ends the table.
// Every row carries all four defaults; only the one of its type is in use.
struct SettingsDefaultRow {
  int32_t id;
  const char* key;
  int32_t type;  // SettingType
  int32_t int_default;
  float float_default;
  double double_default;
  const char* string_default;
};

// One set of default rows with the set's name; a set without rows ends the
// list (its name "END_SETS").
struct SettingsDefaultSet {
  const SettingsDefaultRow* rows;
  const char* name;
};

// Number of rows in all tables of the list.
std::size_t settings_count(const SettingsDefaultSet* sets);

// Grid option bits: bit 0 grid shown, bit 1 origin shown, bit 2 axes shown.
constexpr int kGridShown = 1, kOriginShown = 2, kAxesShown = 4;
void set_grid_visible(int flag);
int get_grid_visible();
void set_show_origin(int flag);
int get_show_origin();
void set_show_axes(int flag);
int get_show_axes();

// Grid type; only 0 and 1 are taken, other values leave it.
void set_grid_type(int type);
int get_grid_type();

// Minor, major and number step of the grid; null pointers are skipped.
void set_grid_steps(const float* minor, const float* major, const float* number);
void get_grid_steps(float* minor, float* major, float* number);

// Scans up to six numbers (x min, x max, y min, y max, z min, z max),
// separated by white space, into the grid extents; answers how many were
// read, the rest keep their values. Numbers use the C locale.
int set_grid_extents_text(const char* text);
// The extents with one decimal each, separated by blanks.
std::string format_grid_extents_text();

// Each scans up to three numbers (red, green, blue), clamps them to 0..1
// and stores them as that grid colour; answers how many were read, the
// other components keep their values.
int set_grid_axis_color_text(const char* text);
int set_grid_minor_color_text(const char* text);
int set_grid_major_color_text(const char* text);
int set_grid_number_color_text(const char* text);
int set_grid_border_color_text(const char* text);
// Each writes its colour with one decimal per component.
std::string format_grid_axis_color_text();
std::string format_grid_minor_color_text();
std::string format_grid_major_color_text();
std::string format_grid_number_color_text();
std::string format_grid_border_color_text();

// The six extents (x min, x max, y min, y max, z min, z max); null
// pointers are skipped.
void set_grid_extents(const float* xmin, const float* xmax, const float* ymin, const float* ymax,
                      const float* zmin, const float* zmax);
void get_grid_extents(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax);

// The minor line, major line and number colours as red, green, blue and
// alpha, 0..1 each (set clamps); null pointers are skipped. The colour texts
// above carry red, green and blue; alpha stays with the grid.
void set_grid_colors(const float* minor, const float* major, const float* number);
void get_grid_colors(float* minor, float* major, float* number);
// The default minor, major and number colours, RGBA.
void grid_default_colors(float minor[4], float major[4], float number[4]);

// The grid's values as the view draws them.
struct GridDrawValues {
  int bits = 0;  // the grid option bits above
  float minor_step = 0, major_step = 0;
  float extents[6] = {};  // x min, x max, y min, y max, z min, z max
  float axis[3] = {}, minor[3] = {}, major[3] = {}, border[3] = {};
};
GridDrawValues grid_draw_values();

// Back to the start values of the grid.
void grid_settings_reset();

// Sets the core's catalogue language from the interface language: 1 for a
// language the catalogue has, else English and 0.
int set_core_language_index();

// The keyboard shortcut set of an edition: edition 1 set 1; edition 2 set 6
// with the Morvel Pro flag, else set 2; editions 3, 4, 5 sets 3, 4, 5; any
// other edition set 1.
int shortcut_set_for_edition(int edition, int morvel_pro);
// Chooses the edition's shortcut set and fills the shortcut table
// (view/shortcuts.h) from the user's shortcut file of the set, else, when
// that does not read, with the built-in set; answers 1.
int shortcuts_init(int edition, int morvel_pro);
// The set chosen by shortcuts_init, 0 before.
int shortcuts_current_set();
