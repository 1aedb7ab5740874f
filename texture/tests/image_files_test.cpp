// Image file readers against ImageMagick's own decoding of the files it
// writes, the checks on damaged files, the writers' round trips and the
// loading of a file into a texture image.
#include "texture/image_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/shell.h"
#include "platform/spawn.h"
#include "texture/texture_files.h"
#include "texture/tests/image_fixtures.h"

namespace texture_image_files_test {

namespace fs = std::filesystem;

namespace {

// Runs ImageMagick's convert with file names taken in `dir`; true when it
// exits with 0.
bool convert(const fs::path& dir, const std::vector<std::string>& args) {
  static const fs::path program = find_program_in_path("convert", std::getenv("PATH"));
  if (program.empty()) return false;
  std::vector<std::string> all = {"convert"};
  for (const std::string& a : args) {
    // Names of files (with a "FORMAT:" prefix kept) become paths in `dir`.
    const std::size_t colon = a.find(':');
    const std::string name = colon == std::string::npos ? a : a.substr(colon + 1);
    const bool file = a != "rose:" && a.front() != '-' && name.find('.') != std::string::npos;
    all.push_back(file ? a.substr(0, colon == std::string::npos ? 0 : colon + 1) + (dir / name).string() : a);
  }
  const SpawnResult r = spawn_and_wait_program(program, all);
  return r.started && r.exit_code == 0;
}

bool have_convert() { return convert("/tmp", {"-version"}); }

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/image_files_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a fixture from ImageMagick's rose image; skips without convert.
  void make(std::vector<std::string> args, const std::string& out) {
    args.insert(args.begin(), "rose:");
    args.push_back(out);
    ASSERT_TRUE(convert(dir_, args)) << out;
  }
  // ImageMagick's pixels of a file: RGBA, top row first (a bottom-up Targa
  // is only turned by -auto-orient).
  std::vector<uint8_t> reference(const std::string& file) {
    const std::string out = file + ".ref.rgba";
    EXPECT_TRUE(convert(dir_, {file, "-auto-orient", "-depth", "8", "rgba:" + out}));
    return file_bytes(dir_ / out);
  }
  fs::path dir_;
};

// Largest difference of any channel; alpha only for 4-channel pixels.
int max_difference(const ImagePixels& px, const std::vector<uint8_t>& rgba) {
  if (rgba.size() != size_t(px.width) * size_t(px.height) * 4) return 999;
  int worst = 0;
  for (size_t i = 0, n = size_t(px.width) * size_t(px.height); i < n; ++i)
    for (int c = 0; c < px.channels; ++c)
      worst = std::max(worst, std::abs(int(px.pixels[i * size_t(px.channels) + size_t(c)]) -
                                       int(rgba[i * 4 + size_t(c)])));
  return worst;
}

TEST_F(ImageFiles, ReadersDeliverImageMagicksPixels) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is missing";
  struct Case {
    std::vector<std::string> args;
    std::string file;
    int32_t code, channels, tolerance;
  };
  const Case cases[] = {
      {{"-fuzz", "30%", "-transparent", "white"}, "PNG8:pal.png", kImagePng, 4, 0},
      // ImageMagick rounds 16-bit samples its own way.
      {{"-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=0"}, "g16.png", kImagePng, 3, 1},
      {{}, "c.png", kImagePng, 3, 0},
      {{}, "c.jpg", kImageJpeg, 3, 2},
      {{"-colorspace", "Gray"}, "g.jpg", kImageJpeg, 3, 2},
      {{"-compress", "LZW"}, "c.tif", kImageTiff, 3, 0},
      {{"-monochrome"}, "BMP3:b1.bmp", kImageBmp, 3, 0},
      {{"-colors", "16", "-type", "Palette", "-compress", "None"}, "BMP3:b4.bmp", kImageBmp, 3, 0},
      {{"-colors", "200", "-type", "Palette", "-compress", "None"}, "BMP3:b8.bmp", kImageBmp, 3, 0},
      {{"-colors", "200", "-type", "Palette", "-compress", "RLE"}, "BMP3:r8.bmp", kImageBmp, 3, 0},
      {{"-define", "bmp:subtype=RGB555"}, "BMP:b16.bmp", kImageBmp, 3, 0},
      {{}, "BMP3:b24.bmp", kImageBmp, 3, 0},
      {{"-alpha", "set", "-define", "bmp3:alpha=true"}, "BMP3:b32.bmp", kImageBmp, 3, 0},
      {{"-alpha", "set"}, "BMP:b32v5.bmp", kImageBmp, 3, 0},
      {{"-colors", "100", "-type", "Palette"}, "s8.ras", kImageSunRaster, 3, 0},
      {{}, "c.gif", kImageGif, 4, 0},
      {{}, "c.pcx", kImagePcx, 4, 0},
      {{"-colors", "16", "-type", "Palette"}, "p8.pcx", kImagePcx, 4, 0},
      {{}, "c.tga", kImageTarga, 4, 0},
  };
  for (const Case& c : cases) {
    make(c.args, c.file);
    const std::string name = c.file.substr(c.file.find(':') + 1);
    const std::vector<uint8_t> ref = reference(name);
    ImagePixels px;
    EXPECT_EQ(load_texture_image_file(&dir_, name, &px), c.code) << name;
    EXPECT_EQ(px.channels, c.channels) << name;
    EXPECT_EQ(px.width, 70) << name;
    EXPECT_EQ(px.height, 46) << name;
    EXPECT_LE(max_difference(px, ref), c.tolerance) << name;
    if (name == "g.jpg") {
      for (size_t i = 0; i < px.pixels.size(); i += 3)
        ASSERT_TRUE(px.pixels[i] == px.pixels[i + 1] && px.pixels[i] == px.pixels[i + 2]);
    }
  }
}

// The same file with every header field stored in the other byte order.
std::vector<uint8_t> swapped_header(std::vector<uint8_t> f) {
  const auto rev = [&](size_t at, size_t n) { std::reverse(f.begin() + long(at), f.begin() + long(at + n)); };
  rev(0, 2);
  for (size_t at : {2u, 10u, 14u, 18u, 22u}) rev(at, 4);
  rev(26, 2);
  rev(28, 2);
  for (size_t at = 30; at < 54; at += 4) rev(at, 4);
  return f;
}

TEST_F(ImageFiles, BitmapFieldsScalesAndByteOrder) {
  // 16-bit values 31 and 1 in each channel: bit fields with scale 255.9 / 31
  // and plain 5-5-5 values with 8.22582 give 255 and 8.
  const std::vector<uint8_t> masks = {0x00, 0x7C, 0, 0, 0xE0, 0x03, 0, 0, 0x1F, 0, 0, 0};
  const std::vector<uint8_t> row = {0xFF, 0x7F, 0x21, 0x04};  // (31,31,31), (1,1,1)
  const std::vector<uint8_t> want = {255, 255, 255, 8, 8, 8};
  ImagePixels px;
  ASSERT_TRUE(decode_bmp(bmp_file(2, 1, 16, masks, row, 3), &px));
  EXPECT_EQ(px.pixels, want);
  ASSERT_TRUE(decode_bmp(bmp_file(2, 1, 16, {}, row), &px));
  EXPECT_EQ(px.pixels, want);
  // "MB": every header field swapped.
  ASSERT_TRUE(decode_bmp(swapped_header(bmp_file(2, 1, 16, {}, row)), &px));
  EXPECT_EQ(px.pixels, want);
  // An odd-width 16-bit row carries 2 padding bytes.
  ASSERT_TRUE(decode_bmp(bmp_file(1, 2, 16, {}, {0x1F, 0, 0, 0, 0, 0x7C, 0, 0}), &px));
  EXPECT_EQ(px.pixels, (std::vector<uint8_t>{255, 0, 0, 0, 0, 255}));
}

TEST_F(ImageFiles, BitmapRunsThatDoNotFitAreRefused) {
  const std::vector<uint8_t> pal = {0, 0, 0, 0, 255, 255, 255, 0};  // black, white
  struct Case {
    const char* what;
    uint16_t bits;
    uint32_t compression;
    std::vector<uint8_t> data;
    bool ok;
    std::vector<uint8_t> rgb;
  };
  const std::vector<uint8_t> w = {255, 255, 255}, k = {0, 0, 0};
  const auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  const Case cases[] = {
      {"end of bitmap early: the rest black", 8, 1, {2, 1, 0, 1}, true, cat({k, k, k, w, w, k})},
      {"RLE4 run of 3", 4, 2, {3, 0x10, 0, 0, 0, 0, 0, 1}, true, cat({k, k, k, w, k, w})},
      {"RLE4 absolute run of 3, no padding", 4, 2, {0, 3, 0x10, 0x10, 0, 1}, true,
       cat({k, k, k, w, k, w})},
      {"palette index beyond the palette", 8, 1, {3, 2, 0, 1}, false, {}},
      {"delta beyond the image", 8, 1, {0, 2, 1, 5, 0, 1}, false, {}},
      {"data ends in a run", 8, 1, {3}, false, {}},
      {"absolute run cut short", 8, 1, {0, 3, 1, 1}, false, {}},
      {"uncompressed index beyond the palette", 8, 0, {0, 1, 7, 0, 0, 0, 0, 0}, false, {}},
      {"uncompressed rows cut short", 8, 0, {0, 1, 0, 0}, false, {}},
  };
  for (const Case& c : cases) {
    ImagePixels px;
    const bool ok = decode_bmp(bmp_file(3, 2, c.bits, pal, c.data, c.compression), &px);
    EXPECT_EQ(ok, c.ok) << c.what;
    if (ok) {
      EXPECT_EQ(px.pixels, c.rgb) << c.what;
    }
  }
  // Zero masks and a 16-bit RLE are refused.
  ImagePixels px;
  EXPECT_FALSE(decode_bmp(bmp_file(1, 1, 16, std::vector<uint8_t>(12, 0), {0, 0, 0, 0}, 3), &px));
  EXPECT_FALSE(decode_bmp(bmp_file(1, 1, 16, {}, {0, 1}, 1), &px));
}

TEST_F(ImageFiles, RawRgbNeedsItsExactLengthInEitherByteOrder) {
  std::vector<uint8_t> f = {0, 0, 0, 100, 0, 0, 0, 1};
  f.resize(8 + 300, 9);
  ImagePixels px;
  ASSERT_TRUE(decode_raw_rgb(f, &px));
  EXPECT_EQ(px.width, 100);
  EXPECT_EQ(px.height, 1);
  f.push_back(0);
  EXPECT_FALSE(decode_raw_rgb(f, &px));
  f.resize(f.size() - 2);
  EXPECT_FALSE(decode_raw_rgb(f, &px));
  // 99999 x 99999 does not wrap around into a small size.
  std::vector<uint8_t> big = {0x9F, 0x86, 0x01, 0, 0x9F, 0x86, 0x01, 0, 1, 2, 3};
  EXPECT_FALSE(decode_raw_rgb(big, &px));
}

TEST_F(ImageFiles, SunRasterTypeTwoIsRefused) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is missing";
  make({"-colors", "100", "-type", "Palette"}, "s.ras");
  std::vector<uint8_t> f = file_bytes(dir_ / "s.ras");
  ImagePixels px;
  ASSERT_TRUE(decode_sun_raster(f, &px));
  f[23] = 2;  // type, big-endian
  EXPECT_FALSE(decode_sun_raster(f, &px));
  f[23] = 1;
  f.resize(f.size() - 1);
  EXPECT_FALSE(decode_sun_raster(f, &px));
}

TEST_F(ImageFiles, PcxRowsBeyondTheBytesLeftAreRefusedBeforeTheyAreMade) {
  // 2 x 1, three planes of 8 bits, compressed, two bytes a plane row.
  std::vector<uint8_t> f(128, 0);
  f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = 8;
  f[8] = 1;     // x max
  f[65] = 3;    // planes
  f[66] = 2;    // bytes a plane row
  f.insert(f.end(), {10, 20, 30, 40, 50, 60});
  ImagePixels px;
  ASSERT_TRUE(decode_pcx(f, &px));
  EXPECT_EQ(px.pixels, (std::vector<uint8_t>{10, 30, 50, 255, 20, 40, 60, 255}));
  // A row length and height that would want gigabytes from a few bytes: one
  // run of 63 bytes per two bytes at most.
  std::vector<uint8_t> wide = f;
  wide[66] = 0xFF, wide[67] = 0xC0;
  wide[10] = 0x00, wide[11] = 0x33;
  EXPECT_FALSE(decode_pcx(wide, &px));
  std::vector<uint8_t> plain = f;
  plain[2] = 0;
  plain.pop_back();  // stored plain, one byte short
  EXPECT_FALSE(decode_pcx(plain, &px));
}

TEST_F(ImageFiles, TargaImagesLargerThanTheirBytesCanHoldAreRefused) {
  // Run-length true colour, 2 x 1: one run packet of two red pixels (B G R).
  std::vector<uint8_t> f(18, 0);
  f[2] = 10;
  f[12] = 2, f[14] = 1;
  f[16] = 24;
  f[17] = 0x20;  // top row first
  f.insert(f.end(), {0x81, 0, 0, 255});
  ImagePixels px;
  ASSERT_TRUE(decode_library_image(kImageTarga, f, &px));
  EXPECT_EQ(px.pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255}));
  // 12327 x 8487 from a few bytes: no run packets could hold it.
  std::vector<uint8_t> big = f;
  big[12] = 0x27, big[13] = 0x30, big[14] = 0x27, big[15] = 0x21;
  EXPECT_FALSE(decode_library_image(kImageTarga, big, &px));
  // 3000 x 2000: more than 128-pixel runs of these bytes could give.
  big[12] = 0xB8, big[13] = 0x0B, big[14] = 0xD0, big[15] = 0x07;
  big.resize(18 + 4 * 3000);
  EXPECT_FALSE(decode_library_image(kImageTarga, big, &px));
}

TEST_F(ImageFiles, SunRasterOneBitRowsArePaddedTo16Bits) {
  // 3 x 2, depth 1, no colour map: 0 white, 1 black; each row 2 bytes.
  std::vector<uint8_t> f = {0x59, 0xA6, 0x6A, 0x95, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1,
                            0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                            0xA0, 0xFF, 0x40, 0xFF};
  ImagePixels px;
  ASSERT_TRUE(decode_sun_raster(f, &px));
  EXPECT_EQ(px.pixels, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 0, 0, 0,
                                             255, 255, 255, 0, 0, 0, 255, 255, 255}));
  f.pop_back();
  EXPECT_FALSE(decode_sun_raster(f, &px));
}

TEST_F(ImageFiles, PngWarningsAreLoggedAndTheImageIsRead) {
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(write_png_file(rgb.data(), 2, 1, 3, dir_ / "w.png"), 1);
  // A tEXt chunk with a wrong CRC before the end: an ancillary chunk's CRC
  // error is a warning.
  std::vector<uint8_t> f = file_bytes(dir_ / "w.png");
  const std::vector<uint8_t> text = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0, 0, 0, 0};
  f.insert(f.end() - 12, text.begin(), text.end());
  ImagePixels px;
  ASSERT_TRUE(decode_png(f, &px));
  EXPECT_EQ(px.pixels, rgb);
  // A critical chunk's error fails the read.
  f = file_bytes(dir_ / "w.png");
  f[29] ^= 1;  // IHDR's CRC
  EXPECT_FALSE(decode_png(f, &px));
}

uint32_t crc32_of(const std::vector<uint8_t>& b, std::size_t from) {
  uint32_t c = 0xffffffffu;
  for (std::size_t i = from; i < b.size(); ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

void put_be32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b->push_back(uint8_t(v >> (8 * i)));
}

void put_chunk(std::vector<uint8_t>* f, const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  put_be32(f, uint32_t(data.size()));
  f->insert(f->end(), body.begin(), body.end());
  put_be32(f, crc32_of(body, 0));
}

// An RGB PNG of w x h pixels (rows from the top), Adam7-interlaced or not,
// its data in stored deflate blocks. With a tail the image data goes on with
// 4 blocks of 65535 zeros and the file ends inside them, with neither the
// data's check, the chunk's CRC nor IEND.
std::vector<uint8_t> stored_png(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb,
                                bool interlaced, bool tail) {
  std::vector<uint8_t> raw;
  const auto put_row = [&](uint32_t y, uint32_t x0, uint32_t dx) {
    raw.push_back(0);
    for (uint32_t x = x0; x < w; x += dx)
      raw.insert(raw.end(), rgb.begin() + long(3 * (y * w + x)), rgb.begin() + long(3 * (y * w + x) + 3));
  };
  if (!interlaced) {
    for (uint32_t y = 0; y < h; ++y) put_row(y, 0, 1);
  } else {
    const uint32_t pass[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                 {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
    for (const auto& p : pass)
      if (p[1] < w)
        for (uint32_t y = p[0]; y < h; y += p[2]) put_row(y, p[1], p[3]);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  const auto stored = [&](const uint8_t* data, std::size_t n, bool last) {
    z.insert(z.end(), {uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    z.insert(z.end(), data, data + n);
  };
  for (std::size_t at = 0; at < raw.size(); at += 0xffff)
    stored(raw.data() + at, std::min<std::size_t>(0xffff, raw.size() - at),
           !tail && at + 0xffff >= raw.size());
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  put_be32(&ihdr, w);
  put_be32(&ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, uint8_t(interlaced ? 1 : 0)});
  put_chunk(&f, "IHDR", ihdr);
  if (!tail) {
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    put_be32(&z, b << 16 | a);
    put_chunk(&f, "IDAT", z);
    put_chunk(&f, "IEND", {});
    return f;
  }
  const std::vector<uint8_t> zeros(0xffff, 0);
  for (int k = 0; k < 4; ++k) stored(zeros.data(), zeros.size(), false);
  put_be32(&f, uint32_t(z.size()) * 16);  // more than the file holds
  f.insert(f.end(), {'I', 'D', 'A', 'T'});
  f.insert(f.end(), z.begin(), z.end());
  return f;
}

// Interlaced or not, of sizes that leave passes empty, every row is read;
// and the reader stops after the image's last row: data that goes on after
// it is not read, so a file that ends inside it is read all the same. Cut
// before the last row, the file is refused.
TEST_F(ImageFiles, APngIsReadUpToItsLastRowAndNoFurther) {
  struct Case {
    uint32_t w, h;
  };
  for (const Case c : {Case{1, 1}, Case{3, 3}, Case{9, 7}, Case{70, 46}})
    for (const bool interlaced : {false, true})
      for (const bool tail : {false, true}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) +
                     (interlaced ? " interlaced" : "") + (tail ? " with a tail" : ""));
        std::vector<uint8_t> rgb(std::size_t(c.w) * c.h * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + 1);
        std::vector<uint8_t> f = stored_png(c.w, c.h, rgb, interlaced, tail);
        ImagePixels px;
        ASSERT_TRUE(decode_png(f, &px));
        EXPECT_EQ(px.width, int32_t(c.w));
        EXPECT_EQ(px.height, int32_t(c.h));
        EXPECT_EQ(px.channels, 3);
        EXPECT_EQ(px.pixels, rgb);
        if (!tail) continue;
        // The image data ends 4 stored blocks (5 + 65535 bytes each) before the file.
        f.resize(f.size() - 4 * (5 + 0xffff) - 1);
        EXPECT_FALSE(decode_png(f, &px));
      }
}

TEST_F(ImageFiles, WritersRoundTripAndRefuseWhatTheyDoNotWrite) {
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                     10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255};
  struct Case {
    int32_t code;
    const char* name;
    int32_t channels, tolerance;
  };
  for (const Case& c : {Case{kImagePng, "a.png", 4, 0}, Case{kImageRawRgb, "a.rgb", 3, 0},
                        Case{kImageTiff, "a.tif", 3, 0}, Case{kImageJpeg, "a.jpg", 3, 8},
                        Case{kImageBmp, "a.bmp", 3, 0}}) {
    // JPEG gets colours close to each other: its chroma is shared by 2 x 2 pixels.
    std::vector<uint8_t> px_in = rgba;
    if (c.code == kImageJpeg)
      for (size_t i = 0; i < px_in.size(); ++i) px_in[i] = uint8_t(120 + (i % 4) * 10 + i / 4);
    ASSERT_EQ(write_image_file(px_in.data(), 3, 2, 4, c.code, dir_ / c.name), 1) << c.name;
    ImagePixels px;
    ASSERT_EQ(load_texture_image_file(&dir_, c.name, &px), c.code) << c.name;
    ASSERT_EQ(px.channels, c.channels);
    ASSERT_EQ(px.width, 3);
    ASSERT_EQ(px.height, 2);
    EXPECT_LE(max_difference(px, px_in), c.tolerance) << c.name;
  }
  for (const int32_t code : {int32_t{kImageSunRaster}, int32_t{kImageGif}, 0}) {
    EXPECT_EQ(write_image_file(rgba.data(), 3, 2, 4, code, dir_ / "no.img"), 0);
    EXPECT_FALSE(fs::exists(dir_ / "no.img"));
  }
  // Wider than 2730 pixels: the strip size is libtiff's own.
  std::vector<uint8_t> wide(3000 * 2 * 3);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = uint8_t(i * 7);
  ASSERT_EQ(write_tiff_file(wide.data(), 3000, 2, 3, dir_ / "wide.tif"), 1);
  ImagePixels px;
  ASSERT_TRUE(read_tiff_file(dir_ / "wide.tif", &px));
  EXPECT_EQ(px.pixels, wide);
}

TEST_F(ImageFiles, BitmapRowsArePaddedAndJpegTakesItsQuality) {
  // 3 x 2: 9 bytes of pixels and 3 filler bytes a row, the bottom row first.
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  ASSERT_EQ(write_bmp_file(rgb.data(), 3, 2, 3, dir_ / "p.bmp"), 1);
  std::vector<uint8_t> f;
  ASSERT_TRUE(read_image_bytes(dir_ / "p.bmp", &f));
  ASSERT_EQ(f.size(), 54u + 24u);
  const std::vector<uint8_t> bits(f.begin() + 54, f.end());
  EXPECT_EQ(bits, (std::vector<uint8_t>{13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0,  //
                                        3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
  // A replaced file is whole or untouched: a failed write leaves it.
  EXPECT_EQ(write_bmp_file(rgb.data(), 0, 2, 3, dir_ / "p.bmp"), 0);
  EXPECT_EQ(fs::file_size(dir_ / "p.bmp"), 78u);

  std::vector<uint8_t> noise(64 * 64 * 3);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
  ASSERT_EQ(write_image_file(noise.data(), 64, 64, 3, kImageJpeg, dir_ / "q10.jpg", 10), 1);
  ASSERT_EQ(write_image_file(noise.data(), 64, 64, 3, kImageJpeg, dir_ / "q95.jpg", 95), 1);
  EXPECT_LT(fs::file_size(dir_ / "q10.jpg") * 2, fs::file_size(dir_ / "q95.jpg"));
}

TEST_F(ImageFiles, LoadingResizesToTextureSizes) {
  struct Case {
    int32_t w, h, gl_w, gl_h;
  };
  for (const Case& c : {Case{1, 1, 64, 64}, Case{100, 40, 128, 64}, Case{256, 256, 256, 256}}) {
    std::vector<uint8_t> px(size_t(c.w) * size_t(c.h) * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : uint8_t(i * 13);
    const std::string name = "s" + std::to_string(c.w) + ".png";
    ASSERT_EQ(write_png_file(px.data(), c.w, c.h, 4, dir_ / name), 1);
    TextureImage image;
    ASSERT_EQ(load_texture_image(&dir_, name, &image), 1);
    EXPECT_EQ(image.kind, kImagePng);
    EXPECT_EQ(image.width, c.gl_w);
    EXPECT_EQ(image.height, c.gl_h);
    EXPECT_EQ(image.source_width, c.w);
    EXPECT_EQ(image.source_height, c.h);
    EXPECT_EQ(image.source_channels, 4);
    EXPECT_EQ(image.has_alpha, 0);  // opaque RGBA
    EXPECT_EQ(image.file_name, name);
    if (c.w == 256) {  // kept as it was, bottom row first
      for (int32_t y = 0; y < c.h; ++y)
        ASSERT_TRUE(std::equal(px.begin() + long(y) * c.w * 4, px.begin() + long(y + 1) * c.w * 4,
                               image.rgba.begin() + long(c.h - 1 - y) * c.w * 4));
    }
  }
  // A failed load sets kind 0 and keeps the pixels.
  TextureImage image;
  ASSERT_EQ(load_texture_image(&dir_, "s1.png", &image), 1);
  const std::vector<uint8_t> before = image.rgba;
  EXPECT_EQ(load_texture_image(&dir_, "missing.png", &image), 0);
  EXPECT_EQ(image.kind, 0);
  EXPECT_EQ(image.rgba, before);
  // A name without extension finds the file that has one.
  EXPECT_EQ(load_texture_image(&dir_, "s100", &image), 1);
  EXPECT_EQ(image.source_width, 100);
}

std::vector<std::string> g_status;
int record_status(const char* text) {
  g_status.emplace_back(text);
  return 1;
}

// Above the side limit (a power of two or not) and the context's largest
// side, the texture is the reader's pixels scaled down in one step: the same
// pixels as the image at its own size resampled, and a status text names it.
TEST_F(ImageFiles, AnImageOverTheSideLimitIsScaledDownOnceWithAStatusText) {
  ShellServices services = shell_services_headless();
  services.set_status_text = record_status;
  shell_services_install(services);
  const int limit = texture_side_limit();
  struct Case {
    int32_t w, h, channels, side_limit, gl_max, gl_w, gl_h;
    bool noted;
  };
  for (const Case& c : {Case{300, 200, 3, 128, 0, 128, 128, true},
                        Case{300, 100, 4, 200, 0, 128, 128, true},
                        Case{300, 100, 3, 4096, 256, 256, 128, true},
                        Case{100, 40, 3, 128, 0, 128, 64, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    std::vector<uint8_t> px(size_t(c.w) * size_t(c.h) * size_t(c.channels));
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 13 + i / 977);
    ASSERT_EQ(write_png_file(px.data(), c.w, c.h, c.channels, dir_ / "big.png"), 1);
    set_texture_side_limit(c.side_limit);
    set_max_texture_size(c.gl_max);
    g_status.clear();
    TextureImage scaled, whole;
    ASSERT_EQ(load_texture_image(&dir_, "big.png", &scaled), 1);
    ASSERT_EQ(load_texture_image_unscaled(&dir_, "big.png", &whole), 1);
    EXPECT_EQ(scaled.width, c.gl_w);
    EXPECT_EQ(scaled.height, c.gl_h);
    EXPECT_EQ(scaled.source_width, c.w);
    EXPECT_EQ(scaled.source_height, c.h);
    EXPECT_EQ(scaled.has_alpha, whole.has_alpha);
    EXPECT_EQ(scaled.rgba, resample_image_rgba(c.w, c.h, whole.rgba.data(), c.gl_w, c.gl_h, false));
    if (c.noted) {
      ASSERT_EQ(g_status.size(), 1u);
      EXPECT_EQ(g_status[0], "Texture image big.png (" + std::to_string(c.w) + " x " +
                                 std::to_string(c.h) + ") is scaled down to " +
                                 std::to_string(c.gl_w) + " x " + std::to_string(c.gl_h) + ".");
    } else {
      EXPECT_TRUE(g_status.empty());
    }
  }
  set_texture_side_limit(limit);
  set_max_texture_size(0);
  shell_services_reset();
}

}  // namespace

TEST(ImageFileFilter, ListsTheTypesWithAndWithoutAll) {
  EXPECT_EQ(MakeImageFileFilter(true),
            "All image files|*.bmp; *.gif; *.jpg; *.pcx; *.png; *.ras; *.pic; *.tga; *.tif; "
            "*.rgb; *.raw|BMP files (*.bmp)|*.bmp|GIF files (*.gif)|*.gif|JPEG files "
            "(*.jpg)|*.jpg|PCX files (*.pcx)|*.pcx|PNG files (*.png)|*.png|SUN rasterfiles "
            "(*.ras; *.pic)|*.ras; *.pic|Targa files (*.tga)|*.tga|TIFF files (*.tif)|*.tif|"
            "Tarvolund RGB files (*.rgb; *.raw)|*.rgb; *.raw|All Files (*.*)|*.*||");
  const std::string plain = MakeImageFileFilter(false);
  EXPECT_EQ(plain.rfind("BMP files (*.bmp)|*.bmp|GIF files", 0), 0u);
  EXPECT_TRUE(plain.ends_with("Tarvolund RGB files (*.rgb; *.raw)|*.rgb; *.raw||"));
  EXPECT_EQ(plain.find("All"), std::string::npos);
}

}  // namespace texture_image_files_test
