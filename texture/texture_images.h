// The program's texture images: one list of TextureImage records, made and
// ended here. Their OpenGL texture objects belong to the view, which installs
// the hook that deletes them; sets of images that stay loaded across
// documents (the environment images) register themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "texture/texture_files.h"

// A new record at the end of the list (cleared); null when memory is short.
TextureImage* new_texture_image();
// Empties the names and zeroes the kind, sizes, pixels and texture fields
// without releasing anything. 1, or 0 for no image.
int clear_texture_image(TextureImage* image);
// Frees the pixels and the texture object, then clears; the record stays in
// the list. 1, or 0 for no image.
int release_texture_image(TextureImage* image);
// Takes the record out of the list and ends it with its pixels and texture
// object. 1, or 0 for no image or one not in the list.
int free_texture_image(TextureImage* image);
// Copies names, sizes, channels, has_alpha and pixels (not kind); the copy's
// texture object is deleted. 1, or 0 when either image is missing.
int copy_texture_image(TextureImage* destination, const TextureImage* source);
// The first image of the list of that file name; null for none or an empty name.
TextureImage* find_texture_image(const std::string& file_name);
// "RGB", "SUN", "JPG", "TIF", "BMP", "PNG", "GIF", "TGA", "PCX"; else "---".
const char* texture_format_name(int32_t kind);
// The images of the list, first to last.
std::vector<TextureImage*> listed_texture_images();
// Images in the list, and whether one is.
std::size_t texture_image_count();
bool texture_image_listed(const TextureImage* image);

// The image the texture projection takes (none at start); freeing the image
// clears it. set_ answers the image.
TextureImage* set_current_texture_image(TextureImage* image);
TextureImage* get_current_texture_image();

// Deletes an image's texture object (the view's, installed with its GL code);
// none: the name is only forgotten.
extern void (*texture_object_release)(TextureImage* image);

// A set of images kept across documents: its test and its reset (frees the
// set's images and makes new empty ones).
struct KeptTextureSet {
  bool (*is_member)(const TextureImage*);
  void (*reset)();
};
void register_kept_texture_set(const KeptTextureSet& set);
// Called after free_texture_images_except_sets freed images, so that holders
// of freed records drop them.
void register_texture_images_freed(void (*after)());
// keep_sets 0: the kept sets are reset first. Then every image of no kept set
// is freed. Always 1.
int free_texture_images_except_sets(int keep_sets);
