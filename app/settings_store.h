// The program's settings: one table of typed entries, built from the default
// tables (the catalogue), filled from the per-user settings file at start-up
// and written back to it at exit. Read and written by id.
//
// The settings file is text in the C locale:
//   RVSETTINGS 1.0
//   SET <set name>
//   <key> "<string>" | <key> TRUE/FALSE | <key> <integer> | <key> <number>
//   ENDSET
// one SET block per default set, in the order of the default tables.
//
// A file of more than kSettingsFileMaxBytes, of more than kSettingsMaxLines
// lines or with a line longer than kSettingsLineMaxBytes is not read (the
// table keeps its values). A number value that is none (or not finite), and
// a string longer than kSettingsStringMaxBytes, take the entry's default.
// Each is named once on the error stream. Whatever the table holds is
// written within these bounds but for longer strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "view/view_settings.h"

inline constexpr std::uint64_t kSettingsFileMaxBytes = 4u << 20;
inline constexpr std::size_t kSettingsMaxLines = 16384;
inline constexpr std::size_t kSettingsLineMaxBytes = 8192;
inline constexpr std::size_t kSettingsStringMaxBytes = 4096;

struct SettingsEntry {
  int32_t id = 0;
  std::string key;
  std::string set_name;
  int32_t type = 0;  // SettingType
  int32_t int_value = 0;
  float float_value = 0.0f;
  double double_value = 0.0;
  std::string string_value;
};

// Builds the table from the catalogue, fixes the settings-file path in the
// user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config, then
// "Tarvolund" and file_name, e.g. "settingsMVP80.rvp") and reads the file.
// 1 when the file was read; 0 when it was missing or unreadable (the table
// then holds the defaults) or the table could not be built.
int settings_init(const std::string& file_name);
// Builds the table from the given default tables (ended by a set without
// rows); the file is written in their set order. 1, or 0 when the table
// cannot be allocated (it is then not built).
int settings_build(const SettingsDefaultSet* sets);
// Fills the table with one entry per default row, in order; answers 1.
int settings_fill_defaults(std::vector<SettingsEntry>& table, const SettingsDefaultSet* sets);
// Whether the table has been built.
bool settings_table_built();
// The table, for reading.
const std::vector<SettingsEntry>& settings_table();

// Computes the settings-file path for file_name and creates the maker's
// folder; answers 1.
int settings_make_path(const std::string& file_name);
// The settings-file path (empty before settings_make_path or without a
// configuration folder). 0 when out is null, else 1.
int settings_get_path(std::filesystem::path* out);
// The maker's folder ("Tarvolund" in the configuration folder); empty when it
// could not be had.
std::filesystem::path settings_get_app_data_dir();

// Reads the settings file at the stored path into the table; 1 when it
// could be opened and was within the bounds.
int settings_read();
// Writes the table to the stored path, replacing the old file only when the
// new one is complete; 1 on success, 0 on any failure (the old file stays).
int settings_write();
int settings_read_file(const std::filesystem::path& path);
int settings_write_file(const std::filesystem::path& path);
// The text settings_write_file writes.
std::string settings_file_text();

// Sets every setting of the set "MBOXHIDE" to 0; answers 1.
int settings_clear_message_box_hides();

// Index of the entry with that id, or -1.
int settings_find_id(int32_t id);
// Index of the entry with exactly that key, or -1.
int settings_find_key(std::string_view key);

// Accessors by id: 1 when the id is in the table, else 0 with the output
// untouched.
int settings_get_string(int32_t id, std::string& out);
int settings_set_string(int32_t id, std::string_view text);
int settings_get_bool(int32_t id, int& out);
int settings_set_bool(int32_t id, int value);
int settings_get_int(int32_t id, int& out);
int settings_set_int(int32_t id, int value);
int settings_get_float(int32_t id, float& out);
// Copies the value only when it is greater than 0; still 1 for a known id.
int settings_get_positive_float(int32_t id, float& out);
int settings_set_float(int32_t id, float value);
int settings_get_double(int32_t id, double& out);
int settings_set_double(int32_t id, double value);
