// Scene description files ("RVSCENE" text): the camera, lighting, background
// and environment values of the default scene record, every material of the
// material list and every light of the program's light list, one entry a
// line, numbers in the C locale. The writer writes a temporary file beside
// the target, checks every write and the close, then renames it over the old
// file. The reader takes entries in any order, each one's last occurrence;
// an entry with too few values is ignored, keywords match as whole tokens.
// A material block without a NAME drops only that material; a LIGHTS block
// replaces the light list.
//
// The light list is program-wide, in order; entries are addressed by their
// 0-based place. The default scene file lives in the user's own folder:
// "<folder>/defscene<edition suffix>.rfs".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct RenderLight {
  int32_t number = 1;
  double position[3] = {0, 100, 100};
  double target[3] = {0, 0, 0};
  double color[3] = {1, 1, 1};
  double intensity = 1.0;
  int32_t type = 0;          // 0 positional, 1 spot
  int32_t shadows = 0;       // casts shadows
  int32_t on = 1;
  double attenuation = 0.5;  // -1..1
  double angle = 45.0;       // spot cone, degrees
  double exponent = 0.5;     // spot exponent 0..1
  int32_t soft_shadows = 0;
  int32_t soft_mode = 1;     // 1 narrow, 2 wide, 3 custom
  double soft_narrow = 5.0;  // percent
  double soft_wide = 10.0;   // percent
  double soft_custom = 1.0;  // model units
  RenderLight* next = nullptr;
};

const RenderLight& default_render_light();

// ---- Light list -----------------------------------------------------------------------
// A new entry with the defaults, not linked.
RenderLight* new_render_light();
// Links it at the tail; 0 for null.
int append_render_light(RenderLight* light);
// A new entry with these values (number 1) appended; null when memory is short.
RenderLight* add_render_light_values(const RenderLight& values);
// Fields 2 to 16 of source into destination; 0 when either is null.
int copy_render_light(RenderLight* destination, const RenderLight* source);
// Unlinks it (not freed); 1 when it was in the list.
int remove_render_light(RenderLight* light);
RenderLight* render_light_at(int index);
RenderLight* first_render_light();
int count_render_lights();
void clear_render_lights();
// The entry the light page shows, or null.
RenderLight*& selected_render_light();

// ---- Default scene file name -------------------------------------------------------------
// Suffix by edition word: 1 "OV", 2 "CVL", 3 "GV", 4 "MV", 5 "TV", else "".
std::string_view scene_edition_suffix(int edition_word);
// folder / ("defscene" + suffix + ".rfs"); empty for an empty folder. Kept for the run.
void make_default_scene_name(const std::filesystem::path& folder, int edition_word);
const std::filesystem::path& get_default_scene_name();

// ---- Scene file -----------------------------------------------------------------------------
// 1 when the file was opened and read to its end; 0 (nothing changed) otherwise.
int read_scene_file(const std::filesystem::path& path);
// The same on text in memory (the fuzz target's entry).
int read_scene_text(std::string_view text);
// 1 when written and renamed into place; 0 and the old file whole otherwise.
int write_scene_file(const std::filesystem::path& path);
// The file's text.
std::string scene_file_text();
