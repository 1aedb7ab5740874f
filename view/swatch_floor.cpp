#include "view/swatch_floor.h"

#include "texture/texture_files.h"
#include "texture/texture_images.h"
#include "view/image_slot_set.h"
#include "view/texture_gl.h"

namespace {

ImageSlotSet<kSwatchFloorSlots> g_floor_set;
TextureImage** const g_floor_slots = g_floor_set.slot;

}  // namespace

int create_swatch_floor_slots() {
  register_kept_texture_set({is_swatch_floor_slot, [] { reset_swatch_floor_slots(); }});
  g_floor_set.make_all();
  return 1;
}

int reset_swatch_floor_slots() { return create_swatch_floor_slots(); }

bool is_swatch_floor_slot(const TextureImage* image) { return g_floor_set.has(image); }

TextureImage* swatch_floor_slot(int slot) { return g_floor_set.at(slot); }

int load_swatch_floor_texture(const std::filesystem::path& folder, const std::string& file_name) {
  if (folder.empty() || file_name.empty()) return 0;
  if (!g_floor_slots[0]) create_swatch_floor_slots();
  TextureImage* floor = g_floor_slots[0];
  TextureImage* swatch = g_floor_slots[1];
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
  preview_texture_thumbnail(*floor, swatch);
  make_gl_texture(floor, 0);
  return floor->loaded;
}

void bind_swatch_floor() {
  make_gl_texture(g_floor_slots[0], 0);
  enable_texturing();
}

void unbind_swatch_floor() { disable_texturing(); }
