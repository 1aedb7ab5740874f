#include "texture/image_files.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>

#include "core/file_io.h"
#include "texture/image_codecs.h"
#include "texture/image_rows.h"
#include "util/byteorder.h"

namespace fs = std::filesystem;

namespace {

bool size_ok(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= uint64_t(kMaxTextureImageSide) &&
         h <= uint64_t(kMaxTextureImageSide) && w * h <= kMaxTextureImagePixels;
}

// Sizes the caller's vector for a C decoder; null when memory is short.
unsigned char* alloc_into(void* ctx, size_t n) {
  try {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->resize(n);
    return v->data();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void log_png_warning(void*, const char* text) { std::fprintf(stderr, "PNG warning: %s\n", text); }

// A cursor over file bytes in either byte order; reading past the end sets
// `bad` and gives 0.
struct Bytes {
  std::span<const uint8_t> b;
  size_t at = 0;
  bool swap = false;
  bool bad = false;

  size_t left() const { return at <= b.size() ? b.size() - at : 0; }
  bool take(size_t n, const uint8_t** p) {
    if (bad || n > left()) {
      bad = true;
      return false;
    }
    *p = b.data() + at;
    at += n;
    return true;
  }
  uint8_t u8() {
    const uint8_t* p;
    return take(1, &p) ? *p : 0;
  }
  uint16_t u16() {
    const uint8_t* p;
    return take(2, &p) ? swap_bytes16_if(get_le16(p), swap) : 0;
  }
  uint32_t u32() {
    const uint8_t* p;
    return take(4, &p) ? swap_bytes32_if(get_le32(p), swap) : 0;
  }
  bool seek(uint64_t to) {
    if (to > b.size()) return bad = true, false;
    at = size_t(to);
    return true;
  }
};

bool alloc_pixels(ImagePixels* img, uint64_t w, uint64_t h, int32_t channels) {
  if (!size_ok(w, h)) return false;
  try {
    img->pixels.assign(size_t(w * h * uint64_t(channels)), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  img->width = int32_t(w);
  img->height = int32_t(h);
  img->channels = channels;
  return true;
}

// ---- BMP --------------------------------------------------------------------

const char* bmp_compression_name(uint32_t c) {
  switch (c) {
    case 0: return "BI_RGB";
    case 1: return "BI_RLE8";
    case 2: return "BI_RLE4";
    case 3: return "BI_BITFIELDS";
    default: return "Unknown";
  }
}

struct BitField {
  uint32_t mask = 0;
  int shift = 0;
  double scale = 1;
};

bool make_field(uint32_t mask, BitField* f) {
  if (mask == 0) return false;
  f->mask = mask;
  f->shift = std::countr_zero(mask);
  const int n = std::countr_one(mask >> f->shift);
  f->scale = 255.9 / (std::ldexp(1.0, n) - 1.0);
  return true;
}

struct Rgb {
  uint8_t r, g, b;
};

// Pixel writer for one decoded image: file row r lands on row r (top-down)
// or height-1-r.
struct RowSink {
  ImagePixels* img;
  bool top_down;
  uint8_t* row(int64_t r) const {
    const int64_t y = top_down ? r : img->height - 1 - r;
    return img->pixels.data() + size_t(y) * size_t(img->width) * 3;
  }
};

bool bmp_fail(const char* what, const char* detail = "") {
  std::fprintf(stderr, "read_bmp_file: %s%s\n", what, detail);
  return false;
}

bool bmp_rle(Bytes& in, uint32_t compression, int bits, const std::vector<Rgb>& pal,
             const RowSink& sink) {
  const int64_t w = sink.img->width, h = sink.img->height;
  int64_t x = 0, y = 0;
  const auto put = [&](uint32_t index) {
    if (index >= pal.size()) return false;
    if (x < w && y < h) {
      uint8_t* p = sink.row(y) + x * 3;
      p[0] = pal[index].r, p[1] = pal[index].g, p[2] = pal[index].b;
    }
    ++x;
    return true;
  };
  // The pixels of one data byte: `count` of them, from the high bits down.
  const auto put_byte = [&](uint8_t v, int64_t* count) {
    const int per = 8 / bits;
    for (int k = 0; k < per && *count > 0; ++k, --*count)
      if (!put((v >> (8 - bits * (k + 1))) & ((1u << bits) - 1))) return false;
    return true;
  };
  for (;;) {
    const uint8_t count = in.u8(), value = in.u8();
    if (in.bad) return bmp_fail("data ends early in ", bmp_compression_name(compression));
    if (count > 0) {
      if (y >= h) return bmp_fail("run past the last row");
      if (bits == 8) {
        for (int i = 0; i < count; ++i)
          if (!put(value)) return bmp_fail("palette index out of range");
      } else if (bits == 4) {
        for (int i = 0; i < count; ++i)
          if (!put(i % 2 ? value & 15u : value >> 4)) return bmp_fail("palette index out of range");
      } else {
        for (int i = 0; i < count; ++i) {
          int64_t eight = 8;
          if (!put_byte(value, &eight)) return bmp_fail("palette index out of range");
        }
      }
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      const uint8_t dx = in.u8(), dy = in.u8();
      if (in.bad) return bmp_fail("data ends early in delta");
      if (x + dx > w || y + dy >= h) return bmp_fail("delta beyond the image");
      x += dx;
      y += dy;
    } else {  // absolute run
      if (y >= h) return bmp_fail("run past the last row");
      const int64_t n = value;
      const int64_t nbytes = (n * bits + 7) / 8;
      const uint8_t* data;
      if (!in.take(size_t(nbytes), &data)) return bmp_fail("data ends early in absolute run");
      int64_t remaining = n;
      for (int64_t i = 0; i < nbytes; ++i)
        if (!put_byte(data[i], &remaining)) return bmp_fail("palette index out of range");
      if (nbytes % 2) in.u8();
    }
  }
}

}  // namespace

bool decode_bmp(std::span<const uint8_t> bytes, ImagePixels* out) {
  Bytes in{bytes};
  const uint16_t magic = in.u16();
  if (magic == 0x4D42) {
    in.swap = false;
  } else if (swap_bytes16(magic) == 0x4D42) {
    in.swap = true;
  } else {
    return false;
  }
  in.u32();  // file size
  in.u16();
  in.u16();
  const uint32_t data_at = in.u32();
  const uint32_t header_size = in.u32();
  int64_t w, h;
  int bits;
  uint32_t compression = 0, colours_used = 0;
  bool top_down = false;
  size_t entry_size = 4;
  if (header_size == 12) {
    w = int16_t(in.u16());
    h = int16_t(in.u16());
    in.u16();
    bits = in.u16();
    entry_size = 3;
  } else if (header_size >= 40 && header_size <= 4096) {
    w = int32_t(in.u32());
    h = int32_t(in.u32());
    in.u16();
    bits = in.u16();
    compression = in.u32();
    in.u32();
    in.u32();
    in.u32();
    colours_used = in.u32();
    in.u32();
  } else {
    return bmp_fail("header size not supported");
  }
  if (in.bad) return bmp_fail("header ends early");
  if (h < 1) {
    top_down = true;
    h = -h;
  }
  if (!size_ok(uint64_t(std::max<int64_t>(w, 0)), uint64_t(h))) return bmp_fail("bad image size");
  const bool rle = compression == 1 || compression == 2;
  const bool valid_bits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (!valid_bits || compression > 3 || (rle && bits > 8) ||
      (compression == 3 && bits != 16 && bits != 32) || (rle && top_down))
    return bmp_fail("compression not supported: ", bmp_compression_name(compression));
  uint64_t colours = 0;
  if (bits < 16) {
    const uint64_t most = uint64_t{1} << bits;
    colours = colours_used == 0 || colours_used > most ? most : colours_used;
  }
  // Bit-field masks follow a 40-byte header, and lie inside longer ones.
  const uint64_t masks_after = header_size == 40 && compression == 3 ? 12 : 0;
  const uint64_t palette_at = 14 + uint64_t(header_size) + masks_after;
  if (data_at < palette_at + colours * entry_size) return bmp_fail("pixel data overlaps the header");
  std::vector<Rgb> pal;
  if (colours > 0) {
    if (!in.seek(palette_at)) return bmp_fail("palette missing");
    for (uint64_t i = 0; i < colours; ++i) {
      const uint8_t* e;
      if (!in.take(entry_size, &e)) return bmp_fail("palette ends early");
      pal.push_back({e[2], e[1], e[0]});
    }
  }
  BitField red, green, blue;
  if (compression == 3) {
    if (!in.seek(14 + 40)) return bmp_fail("masks missing");
    const uint32_t mr = in.u32(), mg = in.u32(), mb = in.u32();
    if (in.bad || !make_field(mr, &red) || !make_field(mg, &green) || !make_field(mb, &blue))
      return bmp_fail("bad bit-field masks");
  }
  if (!in.seek(data_at)) return bmp_fail("pixel data missing");
  ImagePixels img;
  if (!alloc_pixels(&img, uint64_t(w), uint64_t(h), 3)) return bmp_fail("could not allocate image");
  const RowSink sink{&img, top_down};
  if (rle) {
    if (!bmp_rle(in, compression, bits, pal, sink)) return false;
  } else {
    const uint64_t stride = (uint64_t(w) * uint64_t(bits) + 31) / 32 * 4;
    if (stride * uint64_t(h) > in.left()) return bmp_fail("pixel data ends early");
    for (int64_t r = 0; r < h; ++r) {
      const uint8_t* src = bytes.data() + in.at + stride * uint64_t(r);
      uint8_t* dst = sink.row(r);
      for (int64_t x = 0; x < w; ++x, dst += 3) {
        if (bits <= 8) {
          const int64_t bit = x * bits;
          const uint32_t index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          if (index >= pal.size()) return bmp_fail("palette index out of range");
          dst[0] = pal[index].r, dst[1] = pal[index].g, dst[2] = pal[index].b;
        } else if (bits == 24 || (bits == 32 && compression == 0)) {
          const uint8_t* p = src + x * (bits / 8);
          dst[0] = p[2], dst[1] = p[1], dst[2] = p[0];
        } else if (compression == 0) {  // 16 bits, 5-5-5
          const uint32_t v = get_le16(src + 2 * x);
          dst[0] = uint8_t(double((v >> 10) & 31) * 8.22582);
          dst[1] = uint8_t(double((v >> 5) & 31) * 8.22582);
          dst[2] = uint8_t(double(v & 31) * 8.22582);
        } else {
          // Pixel values stay little-endian in a swapped-header file too.
          const uint32_t v = bits == 16 ? uint32_t(get_le16(src + 2 * x)) : get_le32(src + 4 * x);
          const BitField* f[3] = {&red, &green, &blue};
          for (int c = 0; c < 3; ++c) {
            const uint32_t part = (v & f[c]->mask) >> f[c]->shift;
            dst[c] = bits == 16 ? uint8_t(std::min(255.0, double(part) * f[c]->scale))
                                : uint8_t(part & 0xFF);
          }
        }
      }
    }
  }
  *out = std::move(img);
  return true;
}

// ---- Sun raster -------------------------------------------------------------

bool decode_sun_raster(std::span<const uint8_t> bytes, ImagePixels* out) {
  Bytes in{bytes};
  const uint32_t magic = in.u32();
  if (magic == 0x59A66A95u)
    in.swap = false;
  else if (swap_bytes32(magic) == 0x59A66A95u)
    in.swap = true;
  else
    return false;
  const uint32_t w = in.u32(), h = in.u32(), depth = in.u32();
  in.u32();  // length
  const uint32_t type = in.u32();
  in.u32();  // colour-map type
  const uint32_t map_length = in.u32();
  if (in.bad || type != 1 || (depth != 1 && depth != 8 && depth != 24) || !size_ok(w, h))
    return false;
  std::vector<Rgb> pal;
  const uint8_t* map;
  if (!in.take(map_length, &map)) return false;
  if (depth != 24) {
    const size_t n = map_length / 3;
    if (n > (size_t{1} << depth)) return false;
    for (size_t i = 0; i < n; ++i) pal.push_back({map[i], map[n + i], map[2 * n + i]});
    if (n == 0 && depth == 8)
      for (int i = 0; i < 256; ++i) pal.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    if (n == 0 && depth == 1) pal = {{255, 255, 255}, {0, 0, 0}};
  }
  const uint64_t row_bytes = (uint64_t(w) * depth + 7) / 8;
  const uint64_t stride = row_bytes + row_bytes % 2;
  if (stride * h > in.left()) return false;
  ImagePixels img;
  if (!alloc_pixels(&img, w, h, 3)) return false;
  for (uint64_t y = 0; y < h; ++y) {
    const uint8_t* src = bytes.data() + in.at + stride * y;
    uint8_t* dst = img.pixels.data() + y * w * 3;
    for (uint64_t x = 0; x < w; ++x, dst += 3) {
      if (depth == 24) {
        dst[0] = src[3 * x + 2], dst[1] = src[3 * x + 1], dst[2] = src[3 * x];
        continue;
      }
      const uint32_t index = depth == 8 ? src[x] : (src[x / 8] >> (7 - x % 8)) & 1u;
      if (index >= pal.size()) return false;
      dst[0] = pal[index].r, dst[1] = pal[index].g, dst[2] = pal[index].b;
    }
  }
  *out = std::move(img);
  return true;
}

// ---- Raw RGB ----------------------------------------------------------------

bool decode_raw_rgb(std::span<const uint8_t> bytes, ImagePixels* out) {
  if (bytes.size() < 8) return false;
  // Either byte order; the one whose sizes give the file's exact length.
  for (const bool swap : {kSwapForLittleEndian, !kSwapForLittleEndian}) {
    const auto w = int32_t(swap_bytes32_if(get_le32(bytes.data()), swap != kSwapForLittleEndian));
    const auto h = int32_t(swap_bytes32_if(get_le32(bytes.data() + 4), swap != kSwapForLittleEndian));
    if (w < 1 || w > 99998 || h < 1 || h > 99998) continue;
    if (8 + uint64_t(w) * uint64_t(h) * 3 != bytes.size() || !size_ok(uint64_t(w), uint64_t(h)))
      continue;
    ImagePixels img;
    if (!alloc_pixels(&img, uint64_t(w), uint64_t(h), 3)) return false;
    std::memcpy(img.pixels.data(), bytes.data() + 8, img.pixels.size());
    *out = std::move(img);
    return true;
  }
  return false;
}

// ---- PCX --------------------------------------------------------------------

bool decode_pcx(std::span<const uint8_t> bytes, ImagePixels* out) {
  if (bytes.size() < 128 + 1 || bytes[0] != 0x0A || bytes[2] > 1) return false;
  const uint8_t* hd = bytes.data();
  const int bits = hd[3];
  const int64_t w = int64_t(get_le16(hd + 8)) - get_le16(hd + 4) + 1;
  const int64_t h = int64_t(get_le16(hd + 10)) - get_le16(hd + 6) + 1;
  const int planes = hd[65];
  const uint64_t line = get_le16(hd + 66);
  const bool truecolour = bits == 8 && (planes == 3 || planes == 4);
  const bool indexed = (bits == 1 && planes >= 1 && planes <= 4) ||
                       ((bits == 2 || bits == 4 || bits == 8) && planes == 1);
  if ((!truecolour && !indexed) || w < 1 || h < 1 || !size_ok(uint64_t(w), uint64_t(h)) ||
      line * 8 < uint64_t(w) * uint64_t(bits) || line == 0)
    return false;
  std::vector<Rgb> pal;
  if (indexed && bits == 8) {
    const size_t n = bytes.size();
    if (n >= 128 + 769 && bytes[n - 769] == 0x0C) {
      for (size_t i = 0; i < 256; ++i) {
        const uint8_t* e = bytes.data() + n - 768 + 3 * i;
        pal.push_back({e[0], e[1], e[2]});
      }
    } else {
      for (int i = 0; i < 256; ++i) pal.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    }
  } else if (indexed && bits * planes == 1) {
    pal = {{0, 0, 0}, {255, 255, 255}};
  } else if (indexed) {
    for (size_t i = 0; i < 16; ++i) pal.push_back({hd[16 + 3 * i], hd[17 + 3 * i], hd[18 + 3 * i]});
  }
  const uint64_t scan = line * uint64_t(planes);
  // The rows as stored must fit in the bytes left: whole when plain, at most
  // 63 bytes a two-byte run when compressed.
  const uint64_t left = bytes.size() - 128;
  if (scan * uint64_t(h) > (hd[2] == 0 ? left : 32 * left)) return false;
  std::vector<uint8_t> plain;
  try {
    plain.resize(size_t(scan * uint64_t(h)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t at = 128, o = 0;
  if (hd[2] == 0) {
    if (bytes.size() - at < plain.size()) return false;
    std::memcpy(plain.data(), bytes.data() + at, plain.size());
  } else {
    while (o < plain.size()) {
      if (at >= bytes.size()) return false;
      uint8_t v = bytes[at++];
      size_t n = 1;
      if ((v & 0xC0) == 0xC0) {
        n = v & 0x3F;
        if (at >= bytes.size()) return false;
        v = bytes[at++];
      }
      n = std::min(n, plain.size() - o);
      std::memset(plain.data() + o, v, n);
      o += n;
    }
  }
  ImagePixels img;
  if (!alloc_pixels(&img, uint64_t(w), uint64_t(h), 4)) return false;
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* src = plain.data() + scan * uint64_t(y);
    uint8_t* dst = img.pixels.data() + size_t(y) * size_t(w) * 4;
    for (int64_t x = 0; x < w; ++x, dst += 4) {
      dst[3] = 255;
      if (truecolour) {
        for (int c = 0; c < planes; ++c) dst[c] = src[line * uint64_t(c) + uint64_t(x)];
        continue;
      }
      uint32_t index = 0;
      for (int p = 0; p < planes; ++p) {
        const int64_t bit = x * bits;
        const uint8_t b = src[line * uint64_t(p) + uint64_t(bit / 8)];
        index |= ((b >> (8 - bits - bit % 8)) & ((1u << bits) - 1)) << (p * bits);
      }
      if (index >= pal.size()) return false;
      dst[0] = pal[index].r, dst[1] = pal[index].g, dst[2] = pal[index].b;
    }
  }
  *out = std::move(img);
  return true;
}

// ---- Library formats ----------------------------------------------------------

bool decode_library_image(int32_t code, std::span<const uint8_t> bytes, ImagePixels* out) {
  if (code == kImagePcx) return decode_pcx(bytes, out);
  if (code != kImageGif && code != kImageTarga) return false;
  int w = 0, h = 0;
  std::unique_ptr<unsigned char, decltype(&stb_release)> px(
      stb_decode_rgba(bytes.data(), bytes.size(), code == kImageGif, kMaxTextureImagePixels, &w,
                      &h),
      &stb_release);
  if (!px || w < 1 || h < 1) return false;
  ImagePixels img;
  if (!alloc_pixels(&img, uint64_t(w), uint64_t(h), 4)) return false;
  std::memcpy(img.pixels.data(), px.get(), img.pixels.size());
  *out = std::move(img);
  return true;
}

// ---- PNG, JPEG, TIFF ------------------------------------------------------------

bool decode_png(std::span<const uint8_t> bytes, ImagePixels* out) {
  std::vector<uint8_t> px;
  uint32_t w = 0, h = 0;
  int ch = 0;
  if (!png_decode(bytes.data(), bytes.size(), kMaxTextureImageSide, kMaxTextureImagePixels,
                  alloc_into, log_png_warning, &px, &w, &h, &ch))
    return false;
  *out = ImagePixels{int32_t(w), int32_t(h), ch, std::move(px)};
  return true;
}

bool decode_jpeg(std::span<const uint8_t> bytes, ImagePixels* out) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  std::vector<uint8_t> px;
  uint32_t w = 0, h = 0;
  if (!jpeg_decode(bytes.data(), bytes.size(), kMaxTextureImageSide, kMaxTextureImagePixels,
                   alloc_into, &px, &w, &h))
    return false;
  *out = ImagePixels{int32_t(w), int32_t(h), 3, std::move(px)};
  return true;
}

namespace {

// libtiff over bytes in memory, with its messages kept off the error stream.
struct TiffMemory {
  std::span<const uint8_t> b;
  uint64_t at = 0;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  if (n < 0 || m->at > m->b.size()) return -1;
  const uint64_t k = std::min<uint64_t>(uint64_t(n), m->b.size() - m->at);
  std::memcpy(buf, m->b.data() + m->at, size_t(k));
  m->at += k;
  return tmsize_t(k);
}
tmsize_t tiff_no_write(thandle_t, void*, tmsize_t) { return -1; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->b.size() : 0;
  m->at = base + off;
  return m->at;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffMemory*>(h)->b.size(); }
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffOptions {
  TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
  TiffOptions() {
    TIFFOpenOptionsSetErrorHandlerExtR(o, tiff_quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(o, tiff_quiet, nullptr);
  }
  ~TiffOptions() { TIFFOpenOptionsFree(o); }
};

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

}  // namespace

bool decode_tiff(std::span<const uint8_t> bytes, ImagePixels* out) {
  if (bytes.size() < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
    return false;
  TiffMemory mem{bytes};
  TiffOptions opts;
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("image", "rm", &mem, tiff_read, tiff_no_write,
                                                          tiff_seek, tiff_close, tiff_size, nullptr,
                                                          nullptr, opts.o));
  if (!tif) return false;
  char emsg[1024];
  if (!TIFFRGBAImageOK(tif.get(), emsg)) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (!size_ok(w, h)) return false;
  std::vector<uint32_t> raster;
  try {
    raster.resize(size_t(w) * h);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) return false;
  ImagePixels img;
  if (!alloc_pixels(&img, w, h, 3)) return false;
  for (size_t i = 0; i < raster.size(); ++i) {
    img.pixels[3 * i] = uint8_t(TIFFGetR(raster[i]));
    img.pixels[3 * i + 1] = uint8_t(TIFFGetG(raster[i]));
    img.pixels[3 * i + 2] = uint8_t(TIFFGetB(raster[i]));
  }
  *out = std::move(img);
  return true;
}

// ---- Files ------------------------------------------------------------------------

bool read_image_bytes(const fs::path& path, std::vector<uint8_t>* bytes) {
  uint64_t size = 0;
  UniqueFd fd = open_regular_file(path, &size);
  if (!fd.valid() || size > kMaxTextureImagePixels * 4 + 1024) return false;
  try {
    bytes->resize(size_t(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return read_full_at(fd.get(), bytes->data(), bytes->size(), 0);
}

namespace {

template <typename Decode>
bool read_with(const fs::path& path, ImagePixels* out, Decode decode) {
  std::vector<uint8_t> bytes;
  return read_image_bytes(path, &bytes) && decode(std::span<const uint8_t>(bytes), out);
}

// The one image the library layer holds open.
LibraryImage* g_library_image = nullptr;

}  // namespace

bool read_png_file(const fs::path& p, ImagePixels* o) { return read_with(p, o, decode_png); }
bool read_jpeg_file(const fs::path& p, ImagePixels* o) { return read_with(p, o, decode_jpeg); }
bool read_tiff_file(const fs::path& p, ImagePixels* o) { return read_with(p, o, decode_tiff); }
bool read_bmp_file(const fs::path& p, ImagePixels* o) { return read_with(p, o, decode_bmp); }
bool read_sun_raster_file(const fs::path& p, ImagePixels* o) { return read_with(p, o, decode_sun_raster); }
bool read_raw_rgb_file(const fs::path& p, ImagePixels* o) { return read_with(p, o, decode_raw_rgb); }

int32_t library_file_format(int32_t code) {
  switch (code) {
    case kImageJpeg: return 258;
    case kImageBmp: return 260;
    case kImagePng: return 257;
    case kImageGif: return 262;
    case kImageTarga: return 261;
    case kImagePcx: return 259;
    default: return 0;
  }
}

LibraryImage* corona_open_rgba(const fs::path& path, int32_t pixel_format, int32_t library_format) {
  if (pixel_format != kLibraryRgba) return nullptr;
  bool (*decode)(std::span<const uint8_t>, ImagePixels*) = nullptr;
  switch (library_format) {
    case 258: decode = decode_jpeg; break;
    case 260: decode = decode_bmp; break;
    case 257: decode = decode_png; break;
    case 262: decode = [](std::span<const uint8_t> b, ImagePixels* o) { return decode_library_image(kImageGif, b, o); }; break;
    case 261: decode = [](std::span<const uint8_t> b, ImagePixels* o) { return decode_library_image(kImageTarga, b, o); }; break;
    case 259: decode = decode_pcx; break;
    default: return nullptr;
  }
  ImagePixels img;
  if (!read_with(path, &img, decode)) return nullptr;
  auto out = std::make_unique<LibraryImage>();
  out->width = img.width;
  out->height = img.height;
  if (img.channels == 4) {
    out->pixels = std::move(img.pixels);
  } else {
    const size_t n = size_t(img.width) * size_t(img.height);
    try {
      out->pixels.resize(n * 4);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(&out->pixels[i * 4], &img.pixels[i * size_t(img.channels)], 3);
      out->pixels[i * 4 + 3] = 255;
    }
  }
  return out.release();
}

void destroy_library_image(LibraryImage* image) { delete image; }

int open_texture_image(const fs::path& path, int32_t code) {
  const int32_t format = library_file_format(code);
  if (format == 0) return 0;
  close_image();
  g_library_image = corona_open_rgba(path, kLibraryRgba, format);
  return g_library_image ? 1 : 0;
}

int32_t image_width() { return g_library_image ? g_library_image->width : -1; }
int32_t image_height() { return g_library_image ? g_library_image->height : -1; }
int32_t image_format() { return g_library_image ? g_library_image->format : -1; }
const uint8_t* image_pixels() { return g_library_image ? g_library_image->pixels.data() : nullptr; }
int close_image() {
  if (!g_library_image) return 0;
  destroy_library_image(g_library_image);
  g_library_image = nullptr;
  return 1;
}

int32_t read_library_image(int32_t code, const fs::path& path, ImagePixels* out) {
  if (!out || path.empty() || !open_texture_image(path, code)) return 0;
  ImagePixels px;
  px.width = image_width();
  px.height = image_height();
  px.channels = 4;
  px.pixels = std::move(g_library_image->pixels);
  close_image();
  *out = std::move(px);
  return code;
}

int32_t decode_image_any(std::span<const uint8_t> b, ImagePixels* out) {
  if (decode_png(b, out)) return kImagePng;
  if (decode_jpeg(b, out)) return kImageJpeg;
  if (decode_tiff(b, out)) return kImageTiff;
  if (decode_bmp(b, out)) return kImageBmp;
  if (decode_sun_raster(b, out)) return kImageSunRaster;
  for (const int32_t code : {kImageGif, kImagePcx, kImageTarga})
    if (decode_library_image(code, b, out)) return code;
  if (decode_raw_rgb(b, out)) return kImageRawRgb;
  return kImageNone;
}

// ---- Writers ------------------------------------------------------------------------

namespace {

bool write_args_ok(const uint8_t* px, int32_t w, int32_t h, int32_t bpp) {
  return px && w > 0 && h > 0 && (bpp == 3 || bpp == 4) && uint64_t(w) * uint64_t(h) <= (uint64_t{1} << 31);
}

int write_to_file(void* ctx, const unsigned char* data, size_t n) {
  return static_cast<ReplacementFile*>(ctx)->write(data, n) ? 1 : 0;
}

// A stdio stream over a dup of the new file, closed (checked) by finish().
struct DupStream {
  std::FILE* f = nullptr;
  explicit DupStream(int fd) {
    const int d = ::dup(fd);
    if (d >= 0 && !(f = ::fdopen(d, "wb"))) ::close(d);
  }
  bool finish() {
    std::FILE* g = f;
    f = nullptr;
    return g && std::fflush(g) == 0 && !std::ferror(g) && std::fclose(g) == 0;
  }
  ~DupStream() {
    if (f) std::fclose(f);
  }
};

}  // namespace

int write_png_file(const uint8_t* px, int32_t w, int32_t h, int32_t bpp, const fs::path& path) {
  if (!write_args_ok(px, w, h, bpp)) return 0;
  ReplacementFile file(path);
  if (!file.is_open()) return 0;
  if (!png_encode(px, uint32_t(w), uint32_t(h), bpp, write_to_file, log_png_warning, &file)) return 0;
  return file.commit() ? 1 : 0;
}

int write_jpeg_file(const uint8_t* px, int32_t w, int32_t h, int32_t bpp, const fs::path& path, int quality) {
  if (!write_args_ok(px, w, h, bpp) || w > 65500 || h > 65500) return 0;
  ReplacementFile file(path);
  if (!file.is_open()) return 0;
  DupStream s(file.fd());
  if (!s.f || !jpeg_encode(px, uint32_t(w), uint32_t(h), bpp, quality, s.f) || !s.finish()) return 0;
  return file.commit() ? 1 : 0;
}

int write_tiff_file(const uint8_t* px, int32_t w, int32_t h, int32_t bpp, const fs::path& path) {
  if (!write_args_ok(px, w, h, bpp)) return 0;
  ReplacementFile file(path);
  if (!file.is_open()) return 0;
  const int fd = ::dup(file.fd());
  if (fd < 0) return 0;
  TiffOptions opts;
  const std::string name = path.filename().string();
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFFdOpenExt(fd, name.c_str(), "wb", opts.o));
  if (!tif) {
    ::close(fd);
    return 0;
  }
  TIFF* t = tif.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_DOCUMENTNAME, name.c_str());
  TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "Tarvolund Marrant Veltra");
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  std::vector<uint8_t> row;
  try {
    row.resize(size_t(w) * 3);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = px + size_t(y) * size_t(w) * size_t(bpp);
    for (int32_t x = 0; x < w; ++x) std::memcpy(&row[3 * size_t(x)], src + size_t(x) * size_t(bpp), 3);
    if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) return 0;
  }
  if (!TIFFFlush(t)) return 0;
  tif.reset();  // closes the dup
  return file.commit() ? 1 : 0;
}

int write_raw_rgb_file(const uint8_t* px, int32_t w, int32_t h, int32_t bpp, const fs::path& path) {
  if (!write_args_ok(px, w, h, bpp)) return 0;
  std::vector<uint8_t> data;
  try {
    data.resize(8 + size_t(w) * size_t(h) * 3);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  put_le_i32(data.data(), w);
  put_le_i32(data.data() + 4, h);
  for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
    std::memcpy(&data[8 + 3 * i], px + i * size_t(bpp), 3);
  ReplacementFile file(path);
  return file.is_open() && file.write(data.data(), data.size()) && file.commit() ? 1 : 0;
}

int write_bmp_file(const uint8_t* px, int32_t w, int32_t h, int32_t bpp, const fs::path& path) {
  if (!write_args_ok(px, w, h, bpp)) return 0;
  const PixelRows from{bpp, 0, false, false, 1};
  const std::size_t bits = pixel_image_bytes(w, h, kBitmapRows);
  if (bits == 0 || bits > 0x7fffffffu - 54) return 0;
  std::vector<uint8_t> data;
  try {
    data.assign(54 + bits, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // File header, then the 40-byte info header: 24 bits, no compression.
  data[0] = 'B';
  data[1] = 'M';
  put_le_i32(&data[2], int32_t(54 + bits));
  put_le_i32(&data[10], 54);
  put_le_i32(&data[14], 40);
  put_le_i32(&data[18], w);
  put_le_i32(&data[22], h);
  data[26] = 1;
  data[28] = 24;
  put_le_i32(&data[34], int32_t(bits));
  put_le_i32(&data[38], 2835);  // 72 dpi
  put_le_i32(&data[42], 2835);
  if (!convert_pixel_rows(px, from, data.data() + 54, kBitmapRows, w, h)) return 0;
  ReplacementFile file(path);
  return file.is_open() && file.write(data.data(), data.size()) && file.commit() ? 1 : 0;
}

int write_image_file(const uint8_t* px, int32_t w, int32_t h, int32_t bpp, int32_t code,
                     const fs::path& path, int jpeg_quality) {
  if (!px || path.empty()) return 0;
  switch (code) {
    case kImageRawRgb: return write_raw_rgb_file(px, w, h, bpp, path);
    case kImageJpeg: return write_jpeg_file(px, w, h, bpp, path, jpeg_quality);
    case kImageBmp: return write_bmp_file(px, w, h, bpp, path);
    case kImageTiff: return write_tiff_file(px, w, h, bpp, path);
    case kImagePng: return write_png_file(px, w, h, bpp, path);
    default: return 0;
  }
}

std::string MakeImageFileFilter(bool with_all) {
  struct Type {
    const char* description;
    const char* patterns;
  };
  static constexpr Type kTypes[] = {
      {"BMP files", "*.bmp"},          {"GIF files", "*.gif"},
      {"JPEG files", "*.jpg"},         {"PCX files", "*.pcx"},
      {"PNG files", "*.png"},          {"SUN rasterfiles", "*.ras; *.pic"},
      {"Targa files", "*.tga"},        {"TIFF files", "*.tif"},
      {"Tarvolund RGB files", "*.rgb; *.raw"},
  };
  std::string entries;
  std::string all;
  for (const Type& t : kTypes) {
    if (!entries.empty()) {
      entries += '|';
      all += "; ";
    }
    entries += std::string(t.description) + " (" + t.patterns + ")|" + t.patterns;
    all += t.patterns;
  }
  if (with_all) return "All image files|" + all + "|" + entries + "|All Files (*.*)|*.*||";
  return entries + "||";
}
