/* The libpng and libjpeg calls whose errors jump back with longjmp. They
   live in C so that no C++ frame is ever jumped over; every buffer they fill
   is allocated by the caller through a callback. */
#include "texture/image_codecs.h"

#include <jpeglib.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

/* ---- PNG ---------------------------------------------------------------- */

struct png_src {
  const unsigned char* data;
  size_t size, at;
  image_warning_fn warn;
  void* ctx;
  /* Rows with pixels still to be decoded (every pass's rows of an interlaced
     image); once none is left the image is complete and nothing more is read:
     neither the rest of the image data nor the chunks after it. Volatile:
     read again after a jump back. */
  volatile uint64_t rows_left;
  volatile int complete;
};

static void png_read_mem(png_structp png, png_bytep out, size_t n) {
  struct png_src* s = (struct png_src*)png_get_io_ptr(png);
  if (s->complete) png_error(png, "image complete");
  if (n > s->size - s->at) png_error(png, "file ends early");
  memcpy(out, s->data + s->at, n);
  s->at += n;
}

/* Called once for each decoded row with pixels, after its data was read. */
static void png_count_row(png_structp png, png_row_infop row_info, png_bytep row) {
  struct png_src* s = (struct png_src*)png_get_io_ptr(png);
  (void)row_info;
  (void)row;
  if (s->rows_left > 0 && --s->rows_left == 0) s->complete = 1;
}

static void png_on_error(png_structp png, png_const_charp msg) {
  (void)msg;
  png_longjmp(png, 1);
}

static void png_on_warning(png_structp png, png_const_charp msg) {
  struct png_src* s = (struct png_src*)png_get_error_ptr(png);
  if (s && s->warn) s->warn(s->ctx, msg);
}

/* Rows with pixels over all passes. */
static uint64_t png_rows_with_pixels(png_uint_32 w, png_uint_32 h, int interlaced) {
  uint64_t rows = 0;
  int pass;
  if (!interlaced) return h;
  for (pass = 0; pass < 7; ++pass)
    if (PNG_PASS_COLS(w, pass) > 0) rows += PNG_PASS_ROWS(h, pass);
  return rows;
}

int png_decode(const unsigned char* data, size_t size, uint32_t max_side, uint64_t max_pixels,
               image_alloc_fn alloc, image_warning_fn warn, void* ctx, uint32_t* width,
               uint32_t* height, int* channels) {
  struct png_src src = {data, size, 8, warn, ctx, 0, 0};
  png_structp png;
  png_infop info;
  png_bytepp volatile rows = NULL;
  volatile png_uint_32 w = 0, h = 0;
  volatile int ch = 0;
  int result;
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return 0;
  png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, png_on_error, png_on_warning);
  if (!png) return 0;
  info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, NULL, NULL);
    return 0;
  }
  /* A jump back after the last row (the reader refusing to read on) keeps
     the image. */
  if (setjmp(png_jmpbuf(png)) == 0) {
    int type, trns, interlaced;
    unsigned char* out;
    size_t stride;
    png_uint_32 y;
    png_set_read_fn(png, &src, png_read_mem);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, max_side, max_side);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    type = png_get_color_type(png, info);
    trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if ((uint64_t)w * h > max_pixels) png_error(png, "too large");
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (trns) png_set_tRNS_to_alpha(png);
    png_set_scale_16(png);
    png_set_packing(png);
    (void)png_set_interlace_handling(png);
    png_set_read_user_transform_fn(png, png_count_row);
    png_read_update_info(png, info);
    ch = (type & PNG_COLOR_MASK_ALPHA) || trns ? 4 : 3;
    if (png_get_channels(png, info) != ch || png_get_bit_depth(png, info) != 8)
      png_error(png, "unexpected layout");
    stride = (size_t)w * (size_t)ch;
    out = alloc(ctx, stride * h);
    if (!out) png_error(png, "out of memory");
    rows = (png_bytepp)png_malloc(png, sizeof(png_bytep) * h);
    for (y = 0; y < h; ++y) rows[y] = out + stride * y;
    src.rows_left = png_rows_with_pixels(w, h, interlaced);
    png_read_image(png, rows);
  }
  result = src.complete != 0;
  if (result) {
    *width = w;
    *height = h;
    *channels = ch;
  }
  png_free(png, rows);
  png_destroy_read_struct(&png, &info, NULL);
  return result;
}

struct png_dst {
  image_write_fn write;
  void* ctx;
  int failed;
};

static void png_write_out(png_structp png, png_bytep data, size_t n) {
  struct png_dst* d = (struct png_dst*)png_get_io_ptr(png);
  if (!d->write(d->ctx, data, n)) png_error(png, "write failed");
}

static void png_flush_none(png_structp png) { (void)png; }

int png_encode(const unsigned char* pixels, uint32_t width, uint32_t height, int bytes_per_pixel,
               image_write_fn write, image_warning_fn warn, void* ctx) {
  struct png_src errs = {NULL, 0, 0, warn, ctx, 0, 0};
  struct png_dst dst = {write, ctx, 0};
  png_structp png;
  png_infop info;
  unsigned char* volatile row = NULL;
  uint32_t y;
  int x;
  png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errs, png_on_error, png_on_warning);
  if (!png) return 0;
  info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, NULL);
    return 0;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_free(png, row);
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &dst, png_write_out, png_flush_none);
  png_set_IHDR(png, info, width, height, 8,
               bytes_per_pixel == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  {
    const int out_bpp = bytes_per_pixel == 4 ? 4 : 3;
    row = (unsigned char*)png_malloc(png, (size_t)width * (size_t)out_bpp);
    for (y = 0; y < height; ++y) {
      const unsigned char* src = pixels + (size_t)y * width * (size_t)bytes_per_pixel;
      for (x = 0; x < (int)width; ++x)
        memcpy(row + (size_t)x * out_bpp, src + (size_t)x * bytes_per_pixel, (size_t)out_bpp);
      png_write_row(png, row);
    }
  }
  png_write_end(png, info);
  png_free(png, row);
  png_destroy_write_struct(&png, &info);
  return 1;
}

/* ---- JPEG --------------------------------------------------------------- */

struct jpeg_err {
  struct jpeg_error_mgr mgr;
  jmp_buf jump;
};

static void jpeg_on_error(j_common_ptr cinfo) {
  longjmp(((struct jpeg_err*)cinfo->err)->jump, 1);
}

static void jpeg_quiet(j_common_ptr cinfo) { (void)cinfo; }

/* The standard error manager with no messages and a jump back on errors. */
static struct jpeg_error_mgr* jpeg_jump_errors(struct jpeg_err* err) {
  struct jpeg_error_mgr* mgr = jpeg_std_error(&err->mgr);
  mgr->error_exit = jpeg_on_error;
  mgr->output_message = jpeg_quiet;
  return mgr;
}

int jpeg_decode(const unsigned char* data, size_t size, uint32_t max_side, uint64_t max_pixels,
                image_alloc_fn alloc, void* ctx, uint32_t* width, uint32_t* height) {
  struct jpeg_decompress_struct cinfo;
  struct jpeg_err err;
  memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_jump_errors(&err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, (unsigned long)size);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.image_width > max_side ||
      cinfo.image_height > max_side ||
      (uint64_t)cinfo.image_width * cinfo.image_height > max_pixels) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  /* Colour images come out as RGB; CMYK and other spaces are refused. */
  if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_YCbCr &&
      cinfo.jpeg_color_space != JCS_RGB) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_start_decompress(&cinfo);
  {
    const size_t w = cinfo.output_width, h = cinfo.output_height;
    const int comps = cinfo.output_components;
    unsigned char* out;
    if (comps != 1 && comps != 3) {
      jpeg_destroy_decompress(&cinfo);
      return 0;
    }
    out = alloc(ctx, w * 3 * h);
    if (!out) {
      jpeg_destroy_decompress(&cinfo);
      return 0;
    }
    while (cinfo.output_scanline < h) {
      unsigned char* row = out + (size_t)cinfo.output_scanline * w * 3;
      JSAMPROW rows[1];
      rows[0] = row;
      if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
      if (comps == 1) {
        size_t x = w;
        while (x-- > 0) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = row[x];
      }
    }
    if (cinfo.output_scanline != h) {
      jpeg_destroy_decompress(&cinfo);
      return 0;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    *width = (uint32_t)w;
    *height = (uint32_t)h;
  }
  return 1;
}

int jpeg_encode(const unsigned char* pixels, uint32_t width, uint32_t height, int bytes_per_pixel,
                int quality, FILE* file) {
  struct jpeg_compress_struct cinfo;
  struct jpeg_err err;
  JSAMPARRAY row;
  uint32_t y, x;
  memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_jump_errors(&err);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return 0;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (quality >= 0) jpeg_set_quality(&cinfo, quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  row = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE, width * 3, 1);
  for (y = 0; y < height; ++y) {
    const unsigned char* src = pixels + (size_t)y * width * (size_t)bytes_per_pixel;
    for (x = 0; x < width; ++x) memcpy(row[0] + 3 * (size_t)x, src + (size_t)x * bytes_per_pixel, 3);
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 1;
}
