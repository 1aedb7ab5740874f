#include "texture/texture_images.h"

#include <algorithm>
#include <list>
#include <new>
#include <vector>

void (*texture_object_release)(TextureImage* image) = nullptr;

namespace {

std::list<TextureImage>& images() {
  static std::list<TextureImage> list;
  return list;
}

std::vector<KeptTextureSet>& kept_sets() {
  static std::vector<KeptTextureSet> sets;
  return sets;
}

TextureImage* g_current = nullptr;

void release_object(TextureImage* image) {
  if (g_current == image) g_current = nullptr;
  if (texture_object_release) texture_object_release(image);
  image->gl_texture = 0;
  image->uploaded = 0;
}

std::vector<void (*)()>& freed_hooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

}  // namespace

TextureImage* new_texture_image() {
  try {
    return &images().emplace_back();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int clear_texture_image(TextureImage* image) {
  if (!image) return 0;
  image->folder.clear();
  image->file_name.clear();
  image->kind = kImageNone;
  image->width = image->height = image->source_width = image->source_height = 0;
  image->source_channels = image->has_alpha = 0;
  image->rgba = {};
  image->loaded = 0;
  image->gl_texture = 0;
  image->uploaded = 0;
  return 1;
}

int release_texture_image(TextureImage* image) {
  if (!image) return 0;
  release_object(image);
  return clear_texture_image(image);
}

int free_texture_image(TextureImage* image) {
  if (!image) return 0;
  auto& list = images();
  const auto it = std::find_if(list.begin(), list.end(), [&](const TextureImage& i) { return &i == image; });
  if (it == list.end()) return 0;
  release_object(image);
  list.erase(it);
  return 1;
}

int copy_texture_image(TextureImage* destination, const TextureImage* source) {
  if (!destination || !source) return 0;
  if (destination == source) return 1;
  destination->folder = source->folder;
  destination->file_name = source->file_name;
  destination->width = source->width;
  destination->height = source->height;
  destination->source_width = source->source_width;
  destination->source_height = source->source_height;
  destination->source_channels = source->source_channels;
  destination->has_alpha = source->has_alpha;
  destination->loaded = 0;
  destination->rgba = {};
  if (!source->rgba.empty()) {
    try {
      destination->rgba = source->rgba;
      destination->loaded = 1;
    } catch (const std::bad_alloc&) {
    }
  }
  release_object(destination);
  return 1;
}

TextureImage* find_texture_image(const std::string& file_name) {
  if (file_name.empty()) return nullptr;
  for (TextureImage& image : images())
    if (image.file_name == file_name) return &image;
  return nullptr;
}

const char* texture_format_name(int32_t kind) {
  static const char* const names[] = {"---", "RGB", "SUN", "JPG", "TIF",
                                      "BMP", "PNG", "GIF", "TGA", "PCX"};
  return kind >= 0 && kind <= 9 ? names[kind] : "---";
}

std::vector<TextureImage*> listed_texture_images() {
  std::vector<TextureImage*> out;
  for (TextureImage& i : images()) out.push_back(&i);
  return out;
}

std::size_t texture_image_count() { return images().size(); }

bool texture_image_listed(const TextureImage* image) {
  for (const TextureImage& i : images())
    if (&i == image) return true;
  return false;
}

void register_kept_texture_set(const KeptTextureSet& set) {
  for (const KeptTextureSet& s : kept_sets())
    if (s.is_member == set.is_member) return;
  kept_sets().push_back(set);
}

void register_texture_images_freed(void (*after)()) {
  auto& hooks = freed_hooks();
  if (std::find(hooks.begin(), hooks.end(), after) == hooks.end()) hooks.push_back(after);
}

int free_texture_images_except_sets(int keep_sets) {
  if (!keep_sets)
    for (const KeptTextureSet& s : kept_sets())
      if (s.reset) s.reset();
  auto& list = images();
  for (auto it = list.begin(); it != list.end();) {
    const bool kept = std::any_of(kept_sets().begin(), kept_sets().end(),
                                  [&](const KeptTextureSet& s) { return s.is_member(&*it); });
    if (kept) {
      ++it;
      continue;
    }
    release_object(&*it);
    it = list.erase(it);
  }
  for (void (*after)() : freed_hooks()) after();
  return 1;
}

TextureImage* set_current_texture_image(TextureImage* image) { return g_current = image; }
TextureImage* get_current_texture_image() { return g_current; }
