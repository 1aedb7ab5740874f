#include "view/scene_settings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/scene.h"
#include "core/shell.h"
#include "model/materials.h"
#include "view/environment_maps.h"
#include "view/scene.h"
#include "view/scene_file.h"

namespace {

constexpr int kMaxLights = 8;
constexpr int kDefaultSceneLoadedText = 40595;
constexpr int kDefaultSceneSavedText = 40596;

SceneSettings g_default;
SceneSettings g_current;
SceneSettings g_saved;
float g_gl_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
int g_auto_apply = 0;
int g_default_loaded = 0;
int g_edition_word = 1;
std::string g_textures_folder;

int set_text(std::string& field, const char* text, std::size_t max) {
  const std::string t = text ? text : "";
  if (t.size() > max) return 0;
  field = t;
  return 1;
}

// The current record takes the ambient level from the material list.
void ambient_to_materials() {
  set_ambient_light(g_current.global_ambient);
  update_material_display_values();
}

// The viewing direction of the active pane (eye minus target).
void active_direction(float d[3]) {
  const ViewPanes& p = view_panes();
  const PaneCamera& c = p.camera[static_cast<std::size_t>(p.active_pane)];
  for (int k = 0; k < 3; ++k) d[k] = static_cast<float>(c.eye[static_cast<std::size_t>(k)] - c.target[static_cast<std::size_t>(k)]);
}

// The ambient, background and environment words of scene_settings_to_model.
void write_scene_words(int32_t* model) {
  const SceneSettings& s = g_current;
  set_scene_ambient(model, static_cast<float>(get_ambient_light()));
  const int kind = s.background_type >= 0 && s.background_type <= 2 ? s.background_type + 1 : 1;
  set_scene_background_kind(model, kind);
  set_scene_background_colour(model, static_cast<float>(s.background_color[0]),
                              static_cast<float>(s.background_color[1]),
                              static_cast<float>(s.background_color[2]));
  // The record keeps 15 characters; the store keeps the same cut name.
  set_scene_background_image(model, s.background_image.c_str());
  if (s.background_image.size() > static_cast<std::size_t>(kSceneTextMax))
    g_current.background_image.resize(static_cast<std::size_t>(kSceneTextMax));
  set_scene_envmap_image(model, s.envmap_image.c_str());
  if (s.envmap_image.size() > static_cast<std::size_t>(kSceneTextMax))
    g_current.envmap_image.resize(static_cast<std::size_t>(kSceneTextMax));
  set_scene_envmap_flag(model, s.envmap_enabled);
}

}  // namespace

SceneSettings builtin_scene_settings() {
  SceneSettings s;
  s.eye[0] = 100.0;
  s.eye[2] = 100.0;
  s.view_angle = 45.0;
  s.light_count = 1;
  s.global_ambient = 1.0;
  for (double& c : s.background_color) c = 0.6;
  return s;
}

SceneSettings& default_scene_settings() { return g_default; }
SceneSettings& current_scene_settings() { return g_current; }
SceneSettings& saved_scene_settings() { return g_saved; }
void copy_scene_settings(SceneSettings& destination, const SceneSettings& source) {
  destination = source;
}

void set_scene_camera_eye(double x, double y, double z) {
  g_current.eye[0] = x;
  g_current.eye[1] = y;
  g_current.eye[2] = z;
}
void set_scene_camera_target(double x, double y, double z) {
  g_current.target[0] = x;
  g_current.target[1] = y;
  g_current.target[2] = z;
}
void set_scene_view_angle(double degrees) { g_current.view_angle = degrees; }
void set_scene_perspective(int on) { g_current.perspective = on; }
void set_scene_light_count(int count) { g_current.light_count = count; }
double get_total_intensity() { return g_current.total_intensity; }
void set_total_intensity(double v) { g_current.total_intensity = v; }
int get_background_type() { return g_current.background_type; }
void set_background_type(int type) { g_current.background_type = type; }
int get_background_color(double* r, double* g, double* b) {
  if (!r || !g || !b) return 0;
  *r = g_current.background_color[0];
  *g = g_current.background_color[1];
  *b = g_current.background_color[2];
  return 1;
}
void set_background_color(double r, double g, double b) {
  g_current.background_color[0] = r;
  g_current.background_color[1] = g;
  g_current.background_color[2] = b;
}
const char* get_background_image_dir() { return g_current.background_image_dir.c_str(); }
int set_background_image_dir(const char* t) { return set_text(g_current.background_image_dir, t, kSceneFolderMax); }
const char* get_background_image() { return g_current.background_image.c_str(); }
int set_background_image(const char* t) { return set_text(g_current.background_image, t, kSceneFileNameMax); }
const char* get_envmap_dir() { return g_current.envmap_dir.c_str(); }
int set_envmap_dir(const char* t) { return set_text(g_current.envmap_dir, t, kSceneFolderMax); }
const char* get_envmap_image() { return g_current.envmap_image.c_str(); }
int set_envmap_image(const char* t) { return set_text(g_current.envmap_image, t, kSceneFileNameMax); }
int get_envmap_enabled() { return g_current.envmap_enabled; }
void set_envmap_enabled(int on) { g_current.envmap_enabled = on; }

void set_gl_global_ambient(double level) {
  for (int k = 0; k < 3; ++k) g_gl_ambient[k] = static_cast<float>(level);
}
double get_gl_global_ambient() { return g_gl_ambient[0]; }
const float* gl_global_ambient() { return g_gl_ambient; }
void set_render_auto_apply(int on) { g_auto_apply = on; }
int get_render_auto_apply() { return g_auto_apply; }
int default_scene_loaded() { return g_default_loaded; }

const char* get_textures_folder() {
  g_textures_folder = get_textures_dir().string();
  return g_textures_folder.empty() ? nullptr : g_textures_folder.c_str();
}

int init_scene_settings(int edition, const std::filesystem::path& user_folder) {
  g_edition_word = edition >= 1 && edition <= 5 ? edition : 1;
  make_default_scene_name(user_folder, g_edition_word);
  g_default = builtin_scene_settings();
  return 1;
}

int scene_edition_word() { return g_edition_word; }

int init_current_scene() {
  g_current = builtin_scene_settings();
  g_current = g_default;
  ambient_to_materials();
  return 1;
}

void reset_scene_to_default() {
  reset_environment_maps();
  g_current = g_default;
  ambient_to_materials();
}

void backup_scene_settings() {
  g_current.global_ambient = get_ambient_light();
  g_saved = g_current;
  backup_environment_images();
}
void commit_scene_settings() { drop_environment_backup(); }
void restore_scene_settings() {
  g_current = g_saved;
  ambient_to_materials();
  restore_environment_images();
}

int load_default_scene() {
  if (!read_scene_file(get_default_scene_name())) return 0;
  g_default_loaded = 1;
  SetStatusText(GetLangTextOr(kDefaultSceneLoadedText, "Default scene loaded.").c_str());
  return 1;
}

int save_default_scene() {
  if (!write_scene_file(get_default_scene_name())) return 0;
  SetStatusText(GetLangTextOr(kDefaultSceneSavedText, "Default scene saved.").c_str());
  return 1;
}

int save_scene_as_default() {
  g_current.global_ambient = get_ambient_light();
  g_default = g_current;
  return save_default_scene();
}

double scene_view_size(const double eye[3], const double target[3], double angle) {
  const double dx = target[0] - eye[0], dy = target[1] - eye[1], dz = target[2] - eye[2];
  return 2.0 * std::tan(angle / 2.0 * 3.14159 / 180.0) * std::sqrt(dx * dx + dy * dy + dz * dz);
}

void scene_settings_from_model(int32_t* model) {
  if (!model) return;
  const int32_t* scene = find_scene_record(model);
  if (!scene) return;
  SceneSettings& s = g_current;
  s.light_count = std::clamp(count_scene_lights(model), 0, kMaxLights);
  float ambient = 0.0f;
  if (get_scene_ambient(model, &ambient)) {
    const double a = std::isfinite(ambient) ? std::clamp(static_cast<double>(ambient), 0.0, 2.0) : 0.0;
    s.global_ambient = a;
  }
  int32_t kind = 0;
  get_scene_background_kind(model, &kind);
  s.background_type = kind == 2 ? 1 : kind == 3 ? 2 : 0;
  float rgb[3] = {0, 0, 0};
  if (get_scene_background_colour(model, rgb))
    for (int k = 0; k < 3; ++k) s.background_color[k] = rgb[k];
  else
    for (double& c : s.background_color) c = 0.0;
  std::string name;
  s.background_image = get_scene_background_image(model, name) ? name : std::string();
  s.envmap_image = get_scene_envmap_image(model, name) ? name : std::string();
  reset_environment_maps();
  // Background images are drawn by the background slots, which are not kept
  // yet: an image background falls back to the plain colour.
  if (s.background_type == 2) s.background_type = 0;
  s.envmap_enabled = get_scene_envmap_flag(model) ? 1 : 0;
  ambient_to_materials();
}

void scene_settings_to_model(int32_t* model) {
  if (!model) return;
  if (!find_scene_record(model)) {
    float d[3];
    active_direction(d);
    if (!create_scene_record(model, d)) return;
  }
  write_scene_words(model);
}

void write_scene_lights(int32_t* model) {
  int n = count_scene_lights(model);
  for (const RenderLight* l = first_render_light(); l; l = l->next) {
    if (!add_scene_light(model)) return;
    n = count_scene_lights(model);
    set_light_position(model, n, static_cast<float>(l->position[0]), static_cast<float>(l->position[1]),
                       static_cast<float>(l->position[2]));
    set_light_target(model, n, static_cast<float>(l->target[0]), static_cast<float>(l->target[1]),
                     static_cast<float>(l->target[2]));
    set_light_colour(model, n, static_cast<float>(l->color[0]), static_cast<float>(l->color[1]),
                     static_cast<float>(l->color[2]));
    set_light_word24(model, n, l->type);
    const float intensity = static_cast<float>(l->intensity);
    set_light_word30(model, n, l->on ? intensity : -intensity);
    set_light_word31(model, n, static_cast<float>(l->attenuation));
    set_light_shadows(model, n, l->shadows ? 1 : 0);
    set_light_spot_angle(model, n, static_cast<float>(std::clamp(l->angle, 0.0, 180.0)));
  }
}

void rebuild_scene_record(int32_t* model) {
  if (!model) return;
  float d[3];
  active_direction(d);
  if (!create_scene_record(model, d)) return;
  const SceneSettings& s = g_current;
  set_scene_eye(model, static_cast<float>(s.eye[0]), static_cast<float>(s.eye[1]), static_cast<float>(s.eye[2]));
  set_scene_target(model, static_cast<float>(s.target[0]), static_cast<float>(s.target[1]),
                   static_cast<float>(s.target[2]));
  set_scene_view_size(model, static_cast<float>(scene_view_size(s.eye, s.target, s.view_angle)));
  write_scene_words(model);
  write_materials_record();
  write_scene_lights(model);
}

void scene_settings_reset() {
  g_default = builtin_scene_settings();
  g_current = SceneSettings{};
  g_saved = SceneSettings{};
  g_gl_ambient[0] = g_gl_ambient[1] = g_gl_ambient[2] = 0.2f;
  g_gl_ambient[3] = 1.0f;
  g_auto_apply = 0;
  g_default_loaded = 0;
  g_edition_word = 1;
  clear_render_lights();
}
