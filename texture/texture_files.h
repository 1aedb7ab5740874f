// Texture images read from files, and the search for a texture's image by
// the name a texture record gives it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// An image as the texture service keeps it: RGBA, 4 bytes a pixel, the
// bottom row first.
struct TextureImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Largest side and pixel count of an image that is read.
inline constexpr int32_t kMaxTextureImageSide = 16384;
inline constexpr uint64_t kMaxTextureImagePixels = uint64_t{1} << 26;

// Reads a PNG, JPEG or uncompressed BMP (8, 24 or 32 bits) file (told by its
// contents); false when it is neither,
// is damaged or is larger than the limits above.
bool read_texture_image(const std::filesystem::path& path, TextureImage* out);

// Looks for the image of a texture named `name` (a file name; any folder part,
// after the last "/" or "\", is dropped) in the texture cache, then in the
// document's folder (when not empty), then in the textures folder, and reads
// the first that loads. The folder it was found in; empty when none.
std::filesystem::path find_texture_file_dir(const std::string& name,
                                            const std::filesystem::path& document_dir,
                                            TextureImage* out);
