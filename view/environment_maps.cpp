#include "view/environment_maps.h"

#include <GL/gl.h>

#include "texture/texture_images.h"
#include "view/gl_visuals.h"
#include "view/scene_settings.h"
#include "view/texture_gl.h"

namespace {

TextureImage* g_slots[kEnvironmentSlots] = {};
constexpr int kThumbnailSide = 108;
constexpr int kCheckerSide = 128;

void free_slot(int i) {
  free_texture_image(g_slots[i]);
  g_slots[i] = nullptr;
}

TextureImage* slot_or_new(int i) {
  if (!g_slots[i]) {
    g_slots[i] = new_texture_image();
    clear_texture_image(g_slots[i]);
  }
  return g_slots[i];
}

bool loaded(const TextureImage* image) { return image && image->loaded; }

}  // namespace

TextureImage* environment_image(int slot) {
  return slot >= 0 && slot < kEnvironmentSlots ? g_slots[slot] : nullptr;
}

int create_environment_images() {
  register_kept_texture_set({is_environment_image, [] { reset_environment_maps(); }});
  for (int i = 0; i < kEnvironmentSlots; ++i) {
    free_slot(i);
    g_slots[i] = new_texture_image();
    if (!g_slots[i]) return 0;
    clear_texture_image(g_slots[i]);
  }
  return make_checkerboard_image(g_slots[4]);
}

bool is_environment_image(const TextureImage* image) {
  if (!image) return false;
  for (const TextureImage* s : g_slots)
    if (s == image) return true;
  return false;
}

int backup_environment_images() {
  if (g_slots[0]) {
    copy_texture_image(slot_or_new(2), g_slots[0]);
    g_slots[2]->kind = g_slots[0]->kind;
    make_gl_texture(g_slots[2], 0);
  }
  if (g_slots[1]) copy_texture_image(slot_or_new(3), g_slots[1]);
  return 1;
}

int drop_environment_backup() {
  free_slot(2);
  free_slot(3);
  return 1;
}

int restore_environment_images() {
  if (!g_slots[2] && !g_slots[3]) return 0;
  if (g_slots[0] && g_slots[2]) {
    copy_texture_image(g_slots[0], g_slots[2]);
    g_slots[0]->kind = g_slots[2]->kind;
    make_gl_texture(g_slots[0], 0);
  }
  if (g_slots[1] && g_slots[3]) copy_texture_image(g_slots[1], g_slots[3]);
  return drop_environment_backup();
}

int reset_environment_maps() {
  for (int i = 0; i < kEnvironmentSlots; ++i) free_slot(i);
  create_environment_images();
  return 1;
}

int make_checkerboard_image(TextureImage* image) {
  if (!image) return 0;
  std::vector<uint8_t> px(size_t(kCheckerSide) * kCheckerSide * 4);
  for (int r = 0; r < kCheckerSide; ++r)
    for (int c = 0; c < kCheckerSide; ++c) {
      uint8_t* p = &px[(size_t(r) * kCheckerSide + size_t(c)) * 4];
      p[0] = p[1] = p[2] = (c / 16 + r / 16) % 2 == 0 ? 192 : 0;
      p[3] = 255;
    }
  image->rgba = std::move(px);
  image->kind = kImageNone;
  image->folder = image->file_name = "dynamic";
  image->width = image->height = kCheckerSide;
  image->loaded = 1;
  return 1;
}

int make_environment_thumbnail() {
  TextureImage *from = g_slots[0], *to = g_slots[1];
  if (!loaded(from) || !to) return 0;
  std::vector<uint8_t> px = resample_image_rgba(from->width, from->height, from->rgba.data(),
                                                kThumbnailSide, kThumbnailSide, false);
  release_texture_image(to);
  to->folder = from->folder;
  to->file_name = from->file_name;
  to->width = to->height = kThumbnailSide;
  to->loaded = px.empty() ? 0 : 1;
  to->rgba = std::move(px);
  return to->loaded;
}

void begin_sphere_map_generation() {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
}

void end_sphere_map_generation() {
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
}

int get_environment_mapping() { return get_envmap_enabled(); }
int set_environment_mapping(int value) {
  set_envmap_enabled(value ? 1 : 0);
  return 1;
}

int load_environment_map(const std::filesystem::path& folder, const std::string& file_name) {
  if (folder.empty() || file_name.empty() || !g_slots[0]) return 0;
  if (!g_slots[0]->loaded) load_environment_image(folder, file_name);
  return g_slots[0]->loaded;
}

int load_environment_image(const std::filesystem::path& folder, const std::string& file_name,
                           const std::filesystem::path& document_dir) {
  if (file_name.empty() || !g_slots[0]) return 0;
  TextureImage image;
  const std::filesystem::path found =
      load_texture_image_searched(file_name, folder, document_dir, &image);
  if (found.empty()) return 0;
  release_texture_image(g_slots[0]);
  image.gl_texture = 0;
  image.uploaded = 0;
  *g_slots[0] = std::move(image);
  make_environment_thumbnail();
  make_gl_texture(g_slots[0], 0);
  return 1;
}

int environment_image_loaded() { return loaded(g_slots[0]) ? 1 : 0; }
int environment_checker_loaded() { return loaded(g_slots[4]) ? 1 : 0; }
std::string get_environment_image_folder() { return g_slots[0] ? g_slots[0]->folder : std::string(); }
std::string get_environment_image_file() { return g_slots[0] ? g_slots[0]->file_name : std::string(); }

void begin_environment_mapping() {
  begin_sphere_map_generation();
  bind_texture_image(g_slots[0]);
  enable_texturing();
}

int begin_checker_environment_mapping() {
  if (!loaded(g_slots[4])) return 0;
  begin_sphere_map_generation();
  make_gl_texture(g_slots[4], 0);
  enable_texturing();
  return 1;
}

void end_environment_mapping() {
  disable_texturing();
  end_sphere_map_generation();
}

void draw_environment_thumbnail() {
  if (g_slots[0] && loaded(g_slots[1]))
    draw_image_pixels(0, 0, g_slots[1]->width, g_slots[1]->height, g_slots[1]->rgba.data());
}

void draw_environment_image() {
  if (loaded(g_slots[0]))
    draw_image_pixels(0, 0, g_slots[0]->width, g_slots[0]->height, g_slots[0]->rgba.data());
}
