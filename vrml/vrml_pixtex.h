// Inline images of VRML files (PixelTexture, Texture2 image) as raw RGB
// image files in the texture cache: "pixtex" + four digits + ".rgb", width
// and height as little-endian int32, then the rows top row first, three bytes
// a pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The texture cache folder the import writes into (empty when there is none).
// Installed by the texture library at start-up; none by default.
extern std::filesystem::path (*vrml_texture_cache_dir)();

// Writes the image (rows bottom row first, components 1 to 4 bytes a pixel)
// under the first free number 0000 to 0998, created exclusively and never
// through a link. 1 with the file's bare name in name; 0 with name empty
// (no cache folder, an empty or short image, no free name, a failed write,
// which leaves no file).
int vrml_write_pixel_texture(int32_t width, int32_t height, int32_t components,
                             const std::vector<uint8_t>& bytes, std::string& name);
