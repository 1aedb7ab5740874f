// Image file readers and writers. A reader gives the width, the height and
// the pixels, rows from the top of the image, 3 (R G B) or 4 (R G B A) bytes
// a pixel; a writer takes such pixels. Every reader checks each size, index
// and run against the bytes it has and refuses what does not fit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Format codes of readers, writers and TextureImage::kind.
enum ImageFormat : int32_t {
  kImageNone = 0,
  kImageRawRgb = 1,
  kImageSunRaster = 2,
  kImageJpeg = 3,
  kImageTiff = 4,
  kImageBmp = 5,
  kImagePng = 6,
  kImageGif = 7,
  kImageTarga = 8,
  kImagePcx = 9,
  kImageWithoutFile = 10,
};

struct ImagePixels {
  int32_t width = 0, height = 0;
  int32_t channels = 3;
  std::vector<uint8_t> pixels;  // rows from the top
};

// Largest side and pixel count of an image that is read.
inline constexpr int32_t kMaxTextureImageSide = 16384;
inline constexpr uint64_t kMaxTextureImagePixels = uint64_t{1} << 26;

// Readers of file contents; false when the bytes are not of the format or do
// not fit. `out` is changed only on success.
bool decode_png(std::span<const uint8_t> bytes, ImagePixels* out);
bool decode_jpeg(std::span<const uint8_t> bytes, ImagePixels* out);
bool decode_tiff(std::span<const uint8_t> bytes, ImagePixels* out);
bool decode_bmp(std::span<const uint8_t> bytes, ImagePixels* out);
bool decode_sun_raster(std::span<const uint8_t> bytes, ImagePixels* out);
bool decode_pcx(std::span<const uint8_t> bytes, ImagePixels* out);
bool decode_raw_rgb(std::span<const uint8_t> bytes, ImagePixels* out);
// GIF (code 7, first frame), PCX (9) or Targa (8) as RGBA.
bool decode_library_image(int32_t code, std::span<const uint8_t> bytes, ImagePixels* out);

// The same on a file (a regular file, read whole).
bool read_png_file(const std::filesystem::path& path, ImagePixels* out);
bool read_jpeg_file(const std::filesystem::path& path, ImagePixels* out);
bool read_tiff_file(const std::filesystem::path& path, ImagePixels* out);
bool read_bmp_file(const std::filesystem::path& path, ImagePixels* out);
bool read_sun_raster_file(const std::filesystem::path& path, ImagePixels* out);
bool read_raw_rgb_file(const std::filesystem::path& path, ImagePixels* out);
// The code on success (the pixels RGBA), else 0.
int32_t read_library_image(int32_t code, const std::filesystem::path& path, ImagePixels* out);

// The image library layer: one program-wide open image, always 8-bit RGBA
// (pixel format kLibraryRgba). The system's codes 3 JPEG, 5 BMP, 6 PNG, 7 GIF,
// 8 Targa and 9 PCX map to the library's file formats 258, 260, 257, 262, 261
// and 259; any other code is refused and leaves the open image as it was.
// Opening again frees the image opened before.
inline constexpr int32_t kLibraryRgba = 513;
struct LibraryImage {
  int32_t width = 0, height = 0;
  int32_t format = kLibraryRgba;
  std::vector<uint8_t> pixels;  // rows from the top, 4 bytes a pixel
};
// The library's file format of a system code; 0 for a code it has none for.
int32_t library_file_format(int32_t code);
// The file read in the library's file format and converted to the pixel
// format (only kLibraryRgba is known); null when it cannot be.
LibraryImage* corona_open_rgba(const std::filesystem::path& path, int32_t pixel_format,
                               int32_t library_format);
// Frees an image of corona_open_rgba; nothing for null.
void destroy_library_image(LibraryImage* image);
// 1 when an image is open afterwards, else 0.
int open_texture_image(const std::filesystem::path& path, int32_t code);
int32_t image_width();   // -1 when none is open
int32_t image_height();  // -1 when none is open
int32_t image_format();  // -1 when none is open
const uint8_t* image_pixels();  // null when none is open
// 1, or 0 when none was open.
int close_image();

// Tries the readers in order PNG, JPEG, TIFF, BMP, Sun raster, GIF, PCX,
// Targa, raw RGB on the bytes; the code of the first that reads them, or 0.
int32_t decode_image_any(std::span<const uint8_t> bytes, ImagePixels* out);

// Reads an image file whole; false when it is no regular file, is too large
// for an image within the limits or cannot be read.
bool read_image_bytes(const std::filesystem::path& path, std::vector<uint8_t>* bytes);

// Writers: pixels of 3 or 4 bytes; the first three are R G B, PNG also keeps
// the fourth as alpha. The file is replaced whole or not at all. 1, or 0.
int write_png_file(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytes_per_pixel,
                   const std::filesystem::path& path);
// JPEG quality 0..100; below 0 the library's default.
int write_jpeg_file(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytes_per_pixel,
                    const std::filesystem::path& path, int quality = -1);
// A 24-bit uncompressed Windows bitmap.
int write_bmp_file(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytes_per_pixel,
                   const std::filesystem::path& path);
int write_tiff_file(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytes_per_pixel,
                    const std::filesystem::path& path);
// Width and height as little-endian int32, then R G B per pixel.
int write_raw_rgb_file(const uint8_t* pixels, int32_t width, int32_t height,
                       int32_t bytes_per_pixel, const std::filesystem::path& path);
// The writer of the code (1, 3, 4, 5, 6; a JPEG with the quality given); 0
// for any other code (Sun raster is not written) and for missing pixels or
// path.
int write_image_file(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytes_per_pixel,
                     int32_t code, const std::filesystem::path& path, int jpeg_quality = -1);

// The filter text of the image file dialogs: "description|pattern|" per
// readable type, ending with "||"; with_all puts "All image files" (every
// pattern) first and "All Files (*.*)" last.
std::string MakeImageFileFilter(bool with_all);
