#include "view/background_slots.h"

#include "texture/texture_files.h"
#include "texture/texture_images.h"
#include "view/image_slot_set.h"
#include "view/texture_gl.h"

namespace {

ImageSlotSet<kBackgroundSlots> g_bg_set;
TextureImage** const g_bg_slots = g_bg_set.slot;

bool bg_holds(const TextureImage* i) { return i && i->loaded && !i->rgba.empty(); }

void make_slot(int i) { g_bg_set.make(i); }

}  // namespace

int create_background_slots() {
  register_kept_texture_set({is_background_slot, [] { reset_background_slots(); }});
  g_bg_set.make_all();
  return 1;
}

int reset_background_slots() { return create_background_slots(); }

bool is_background_slot(const TextureImage* image) { return g_bg_set.has(image); }

TextureImage* background_slot(int slot) { return g_bg_set.at(slot); }

int texture_image_present() { return bg_holds(g_bg_slots[0]) ? 1 : 0; }

int background_image_size(int* width, int* height) {
  if (!bg_holds(g_bg_slots[0])) return 0;
  if (width) *width = g_bg_slots[0]->width;
  if (height) *height = g_bg_slots[0]->height;
  return 1;
}

int load_background_image(const std::filesystem::path& folder, const std::string& file_name) {
  if (folder.empty() || file_name.empty() || !g_bg_slots[0]) return 0;
  if (bg_holds(g_bg_slots[0])) return 1;
  return load_background_image_file(folder, file_name);
}

int load_background_image_file(const std::filesystem::path& folder, const std::string& file_name,
                               const std::filesystem::path& document_dir) {
  if (file_name.empty() || !g_bg_slots[0]) return 0;
  TextureImage image;
  if (load_texture_image_searched(file_name, folder, document_dir, &image).empty()) return 0;
  release_texture_image(g_bg_slots[0]);
  image.gl_texture = 0;
  image.uploaded = 0;
  *g_bg_slots[0] = std::move(image);
  make_background_thumbnail();
  make_gl_texture(g_bg_slots[0], 0);
  return 1;
}

int make_background_thumbnail() {
  TextureImage *from = g_bg_slots[0], *to = g_bg_slots[1];
  if (!bg_holds(from) || !to) return 0;
  release_texture_image(to);
  return preview_texture_thumbnail(*from, to) ? 1 : 0;
}

void bind_background_texture() {
  bind_texture_image(g_bg_slots[0]);
  enable_texturing();
}

void unbind_background_texture() { disable_texturing(); }

void draw_background_thumbnail() {
  if (g_bg_slots[0] && bg_holds(g_bg_slots[1]))
    draw_image_pixels(0, 0, g_bg_slots[1]->width, g_bg_slots[1]->height, g_bg_slots[1]->rgba.data());
}

int backup_background_slots() {
  if (!g_bg_slots[2]) make_slot(2);
  if (!g_bg_slots[3]) make_slot(3);
  if (g_bg_slots[0]) {
    copy_texture_image(g_bg_slots[2], g_bg_slots[0]);
    g_bg_slots[2]->kind = g_bg_slots[0]->kind;
  }
  if (g_bg_slots[1]) copy_texture_image(g_bg_slots[3], g_bg_slots[1]);
  return 1;
}

int drop_background_backup() {
  make_slot(2);
  make_slot(3);
  return 1;
}

int restore_background_slots() {
  if (g_bg_slots[0] && g_bg_slots[2]) {
    copy_texture_image(g_bg_slots[0], g_bg_slots[2]);
    g_bg_slots[0]->kind = g_bg_slots[2]->kind;
    make_gl_texture(g_bg_slots[0], 0);
  }
  if (g_bg_slots[1] && g_bg_slots[3]) copy_texture_image(g_bg_slots[1], g_bg_slots[3]);
  return drop_background_backup();
}
