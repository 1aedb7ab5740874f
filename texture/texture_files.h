// Texture images read from files, and the search for a texture's image by
// the name a texture record gives it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "texture/image_files.h"

// An image as the texture service keeps it: RGBA, 4 bytes a pixel, the
// bottom row first (the OpenGL order).
struct TextureImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::string folder;     // folder it was loaded from; empty for a name used as given
  std::string file_name;  // as given to the loader
  int32_t kind = kImageNone;
  int32_t source_width = 0, source_height = 0;
  int32_t source_channels = 0;  // 3 or 4, as the reader delivered
  int32_t has_alpha = 0;        // 1 when 4 channels came and some alpha is below 255
  int32_t loaded = 0;
  uint32_t gl_texture = 0;
  int32_t uploaded = 0;
  // The texture record the image renders now; compared, never read through.
  const int32_t* served_texture = nullptr;
};

// The largest texture side OpenGL takes; 0 (no cap) until a view sets it.
int32_t max_texture_size();
void set_max_texture_size(int32_t size);

// The largest texture side the settings allow (STG_TEXTURE_MAX_SIDE); the
// set answers the old value.
inline constexpr int32_t kDefaultTextureSideLimit = 4096;
int set_texture_side_limit(int side);
int32_t texture_side_limit();

// The texture size of an image: each side the smallest power of two not
// below it, at least 64 and at most the largest power of two within both
// the maximum texture size and the side limit. 1 when a side changed, else 0.
int texture_size_for_gl(int32_t width, int32_t height, int32_t* out_width, int32_t* out_height);

// Box-filter resampling of RGBA pixels to width x height (row order kept);
// with keep_aspect, a centred square of the source. Empty when memory is short.
std::vector<uint8_t> resample_image_rgba(int32_t source_width, int32_t source_height,
                                         const uint8_t* source, int32_t width, int32_t height,
                                         bool keep_aspect);

// The stand-in texture when no image can be had: 128 x 128 squares of 16
// pixels, grey 164 where (column / 16 + row / 16) is even, 59 where odd,
// named "dynamic". False when memory is short.
bool dynamic_texture_make(TextureImage* image);
// The preview's 108 x 108 copy (aspect not kept) into `thumb`, its names
// taken over and its GL texture forgotten (the caller deletes it). False when
// the preview holds no pixels or memory is short.
bool preview_texture_thumbnail(const TextureImage& preview, TextureImage* thumb);

// Finds a file in `dir` whose name without extension is `stem`, the first
// in name order; empty when none.
std::filesystem::path find_texture_file_variant(const std::filesystem::path& dir,
                                                const std::string& stem);
// Finds the file a texture record names, by its base name (the part after
// the last "/" or "\"), in document_dir (when not empty), then the texture
// cache, then the textures folder; a name without extension takes the first
// file of that stem with one. 1 and *found set, or 0.
int find_texture_file_variant(const std::string& name, const std::filesystem::path& document_dir,
                              std::filesystem::path* found);

// Reads folder/name (no folder: the textures folder; empty folder: the name
// as given) with the readers in their order; a name without extension takes
// the first file of that name with one. The reader's code, or 0.
int32_t load_texture_image_file(const std::filesystem::path* folder, const std::string& name,
                                ImagePixels* out);

// Reads the file into `image` as RGBA, bottom row first, resized to its
// texture size (unscaled: kept at the file's size). An image larger than its
// texture size is scaled down in one step from the reader's pixels, with a
// status text saying so. 1, or 0: then `kind` is 0 and the image keeps its
// pixels.
int load_texture_image(const std::filesystem::path* folder, const std::string& name,
                       TextureImage* image);
int load_texture_image_unscaled(const std::filesystem::path* folder, const std::string& name,
                                TextureImage* image);

// Loads the base name of `name` into the image (load_texture_image) from the
// first of `folder`, document_dir, the texture cache and the textures folder
// that has it (empty ones skipped). That folder, or empty when none loads.
std::filesystem::path load_texture_image_searched(const std::string& name,
                                                  const std::filesystem::path& folder,
                                                  const std::filesystem::path& document_dir,
                                                  TextureImage* image);

// Reads an image file of any format the readers know (told by its contents)
// into rgba, width and height at the file's size; false when none reads it.
bool read_texture_image(const std::filesystem::path& path, TextureImage* out);

// Looks for the image of a texture named `name` (a file name; any folder part,
// after the last "/" or "\", is dropped) in the texture cache, then in the
// document's folder (when not empty), then in the textures folder, and reads
// the first that loads. The folder it was found in; empty when none.
std::filesystem::path find_texture_file_dir(const std::string& name,
                                            const std::filesystem::path& document_dir,
                                            TextureImage* out);
// The same without reading: the folder of the file find_texture_file_variant
// finds, *found 1 and *path its full path; empty and *found 0 when none.
std::filesystem::path find_texture_file_dir(const std::string& name,
                                            const std::filesystem::path& document_dir, int* found,
                                            std::filesystem::path* path);

// The ray tracer's search for a texture image: the name itself when it opens
// for reading; else in document_dir, the texture cache and the textures
// folder, each tried with the prefixes "", "tex_", "rypic_", "pvpic_" (outer)
// and the extensions "", rgb, raw, tif, bmp, pic, ras, jpg, png (inner; an
// extension the name holds already, in any case, is not added again). 1 and
// *path the file found; 0 with *path the last candidate tried (empty for an
// empty name).
int find_texture_file(const std::string& name, const std::filesystem::path& document_dir,
                      std::string* path);
