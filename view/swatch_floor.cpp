#include "view/swatch_floor.h"

#include "texture/texture_files.h"
#include "texture/texture_images.h"
#include "view/texture_gl.h"

namespace {

TextureImage* g_slots[kSwatchFloorSlots] = {};

void free_slots() {
  for (TextureImage*& s : g_slots) {
    free_texture_image(s);
    s = nullptr;
  }
}

}  // namespace

int create_swatch_floor_slots() {
  register_kept_texture_set({is_swatch_floor_slot, [] { reset_swatch_floor_slots(); }});
  free_slots();
  for (TextureImage*& s : g_slots) {
    s = new_texture_image();
    clear_texture_image(s);
  }
  return 1;
}

int reset_swatch_floor_slots() { return create_swatch_floor_slots(); }

bool is_swatch_floor_slot(const TextureImage* image) {
  if (!image) return false;
  for (const TextureImage* s : g_slots)
    if (s == image) return true;
  return false;
}

TextureImage* swatch_floor_slot(int slot) {
  return slot >= 0 && slot < kSwatchFloorSlots ? g_slots[slot] : nullptr;
}

int load_swatch_floor_texture(const std::filesystem::path& folder, const std::string& file_name) {
  if (folder.empty() || file_name.empty()) return 0;
  if (!g_slots[0]) create_swatch_floor_slots();
  TextureImage* floor = g_slots[0];
  TextureImage* swatch = g_slots[1];
  if (floor->loaded) return 1;
  TextureImage image;
  if (load_texture_image_searched(file_name, folder, {}, &image).empty()) {
    image = TextureImage{};
    if (!dynamic_texture_make(&image)) return 0;
    image.kind = 0;
  }
  release_texture_image(floor);
  image.gl_texture = 0;
  image.uploaded = 0;
  *floor = std::move(image);

  release_texture_image(swatch);
  swatch->folder = floor->folder;
  swatch->file_name = floor->file_name;
  swatch->width = swatch->height = kSwatchFloorSide;
  swatch->rgba = resample_image_rgba(floor->width, floor->height, floor->rgba.data(),
                                     kSwatchFloorSide, kSwatchFloorSide, false);
  swatch->loaded = swatch->rgba.empty() ? 0 : 1;
  make_gl_texture(floor, 0);
  return floor->loaded;
}

void bind_swatch_floor() {
  make_gl_texture(g_slots[0], 0);
  enable_texturing();
}

void unbind_swatch_floor() { disable_texturing(); }
