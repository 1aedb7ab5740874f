// The render and view settings store: the scene values that the ray tracer,
// the 3D view and the render pages share (camera, light count, ambient and
// total intensity, background, environment map), kept in three program-wide
// records: the default scene (built-in values, filled from and written to the
// default scene file), the current scene of the document and a saved copy
// that the scene page puts back on Cancel. The store moves the current values
// into and out of the model's SCENE record and keeps the GL global ambient
// light, the render sheet's auto-apply state and the default-scene flag.
//
// Setters store what they are given (the pages check their entries); values
// taken from a SCENE record are clamped to the record's ranges. The text
// setters refuse a folder of more than 259 and a file name of more than 255
// characters (0, old value kept). The global ambient of the current scene is
// the material list's ambient level (model/materials.h): one value, kept there.
// Everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct SceneSettings {
  double eye[3] = {0, 0, 0};
  double target[3] = {0, 0, 0};
  double view_angle = 0.0;  // degrees
  int32_t perspective = 0;
  int32_t light_count = 0;  // 0..8
  double global_ambient = 0.0;  // 0..2
  double total_intensity = 0.0;
  int32_t background_type = 0;  // 0 plain colour, 1 sliding colour, 2 image
  double background_color[3] = {0, 0, 0};
  std::string background_image_dir;
  std::string background_image;
  std::string envmap_dir;
  std::string envmap_image;
  int32_t envmap_enabled = 0;
};

inline constexpr std::size_t kSceneFolderMax = 259;
inline constexpr std::size_t kSceneFileNameMax = 255;

// The built-in defaults: eye (100, 0, 100), target 0, 45 degrees, one light,
// ambient 1, background plain grey 0.6.
SceneSettings builtin_scene_settings();
SceneSettings& default_scene_settings();
SceneSettings& current_scene_settings();
SceneSettings& saved_scene_settings();
void copy_scene_settings(SceneSettings& destination, const SceneSettings& source);

// ---- Current scene ------------------------------------------------------------------
void set_scene_camera_eye(double x, double y, double z);
void set_scene_camera_target(double x, double y, double z);
void set_scene_view_angle(double degrees);
void set_scene_perspective(int on);
void set_scene_light_count(int count);
// get_ambient_light / set_ambient_light of model/materials.h are the current
// scene's global ambient.
double get_total_intensity();
void set_total_intensity(double v);
int get_background_type();
void set_background_type(int type);
int get_background_color(double* r, double* g, double* b);
void set_background_color(double r, double g, double b);
const char* get_background_image_dir();
int set_background_image_dir(const char* text);
const char* get_background_image();
int set_background_image(const char* text);
const char* get_envmap_dir();
int set_envmap_dir(const char* text);
const char* get_envmap_image();
int set_envmap_image(const char* text);
int get_envmap_enabled();
void set_envmap_enabled(int on);

// ---- Loose values ---------------------------------------------------------------------
// R, G and B of the GL global ambient := level; A stays 1.
void set_gl_global_ambient(double level);
double get_gl_global_ambient();
// The four floats the view's lighting takes.
const float* gl_global_ambient();
void set_render_auto_apply(int on);
int get_render_auto_apply();
int default_scene_loaded();
// The textures folder of the folder registry, or null when none is set.
const char* get_textures_folder();

// ---- Whole records --------------------------------------------------------------------
// Start-up: the edition word (1..5, else 1), the default scene file name in
// the user's own folder and the built-in defaults. 1.
int init_scene_settings(int edition, const std::filesystem::path& user_folder);
// The edition word the default scene name takes its suffix from.
int scene_edition_word();
// current := built-in, then := default. 1.
int init_current_scene();
// New document: the environment images reset, current := default.
void reset_scene_to_default();
void backup_scene_settings();
void commit_scene_settings();
void restore_scene_settings();
// Reads the default scene file into the default record (and the material and
// light lists); 1 and "Default scene loaded." in the status bar, else 0.
int load_default_scene();
// Writes the default scene file; 1 and "Default scene saved.", else 0.
int save_default_scene();
// default := current, then save_default_scene.
int save_scene_as_default();

// 2 tan(angle / 2) |target - eye| with pi as 3.14159.
double scene_view_size(const double eye[3], const double target[3], double angle);
// After a load: light count, ambient, background and environment values of
// the model's SCENE (nothing without a model or a SCENE).
void scene_settings_from_model(int32_t* model);
// The current values into the SCENE (made from the active pane's direction
// when missing): ambient, background kind, colour and images, environment
// switch; camera and lights untouched.
void scene_settings_to_model(int32_t* model);
// A new SCENE from the current values, the material list and the light list.
void rebuild_scene_record(int32_t* model);
// Appends one LIGHTOBJ per entry of the light list to the model's SCENE.
void write_scene_lights(int32_t* model);
// Back to the start state (tests).
void scene_settings_reset();
