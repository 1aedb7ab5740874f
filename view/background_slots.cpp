#include "view/background_slots.h"

#include "texture/texture_files.h"
#include "texture/texture_images.h"
#include "view/texture_gl.h"

namespace {

TextureImage* g_slots[kBackgroundSlots] = {};

bool holds(const TextureImage* i) { return i && i->loaded && !i->rgba.empty(); }

void make_slot(int i) {
  free_texture_image(g_slots[i]);
  g_slots[i] = new_texture_image();
  clear_texture_image(g_slots[i]);
}

}  // namespace

int create_background_slots() {
  register_kept_texture_set({is_background_slot, [] { reset_background_slots(); }});
  for (int i = 0; i < kBackgroundSlots; ++i) make_slot(i);
  return 1;
}

int reset_background_slots() { return create_background_slots(); }

bool is_background_slot(const TextureImage* image) {
  if (!image) return false;
  for (const TextureImage* s : g_slots)
    if (s == image) return true;
  return false;
}

TextureImage* background_slot(int slot) { return slot >= 0 && slot < kBackgroundSlots ? g_slots[slot] : nullptr; }

int texture_image_present() { return holds(g_slots[0]) ? 1 : 0; }

int background_image_size(int* width, int* height) {
  if (!holds(g_slots[0])) return 0;
  if (width) *width = g_slots[0]->width;
  if (height) *height = g_slots[0]->height;
  return 1;
}

int load_background_image(const std::filesystem::path& folder, const std::string& file_name) {
  if (folder.empty() || file_name.empty() || !g_slots[0]) return 0;
  if (holds(g_slots[0])) return 1;
  return load_background_image_file(folder, file_name);
}

int load_background_image_file(const std::filesystem::path& folder, const std::string& file_name,
                               const std::filesystem::path& document_dir) {
  if (file_name.empty() || !g_slots[0]) return 0;
  TextureImage image;
  if (load_texture_image_searched(file_name, folder, document_dir, &image).empty()) return 0;
  release_texture_image(g_slots[0]);
  image.gl_texture = 0;
  image.uploaded = 0;
  *g_slots[0] = std::move(image);
  make_background_thumbnail();
  make_gl_texture(g_slots[0], 0);
  return 1;
}

int make_background_thumbnail() {
  TextureImage *from = g_slots[0], *to = g_slots[1];
  if (!holds(from) || !to) return 0;
  release_texture_image(to);
  to->folder = from->folder;
  to->file_name = from->file_name;
  to->width = to->height = kBackgroundThumbSide;
  to->rgba = resample_image_rgba(from->width, from->height, from->rgba.data(), kBackgroundThumbSide,
                                 kBackgroundThumbSide, false);
  to->loaded = to->rgba.empty() ? 0 : 1;
  return to->loaded;
}

void bind_background_texture() {
  bind_texture_image(g_slots[0]);
  enable_texturing();
}

void unbind_background_texture() { disable_texturing(); }

void draw_background_thumbnail() {
  if (g_slots[0] && holds(g_slots[1]))
    draw_image_pixels(0, 0, g_slots[1]->width, g_slots[1]->height, g_slots[1]->rgba.data());
}

int backup_background_slots() {
  if (!g_slots[2]) make_slot(2);
  if (!g_slots[3]) make_slot(3);
  if (g_slots[0]) {
    copy_texture_image(g_slots[2], g_slots[0]);
    g_slots[2]->kind = g_slots[0]->kind;
  }
  if (g_slots[1]) copy_texture_image(g_slots[3], g_slots[1]);
  return 1;
}

int drop_background_backup() {
  make_slot(2);
  make_slot(3);
  return 1;
}

int restore_background_slots() {
  if (g_slots[0] && g_slots[2]) {
    copy_texture_image(g_slots[0], g_slots[2]);
    g_slots[0]->kind = g_slots[2]->kind;
    make_gl_texture(g_slots[0], 0);
  }
  if (g_slots[1] && g_slots[3]) copy_texture_image(g_slots[1], g_slots[3]);
  return drop_background_backup();
}
