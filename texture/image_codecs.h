/* The libpng, libjpeg and stb_image calls, in C. Pixels are 8-bit, rows from
   the top of the image. */
#ifndef TEXTURE_IMAGE_CODECS_H
#define TEXTURE_IMAGE_CODECS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The caller's buffer of n bytes; null when it cannot be had. */
typedef unsigned char* (*image_alloc_fn)(void* ctx, size_t n);
/* A library warning; the work goes on. */
typedef void (*image_warning_fn)(void* ctx, const char* text);
/* Writes n bytes; 0 on failure. */
typedef int (*image_write_fn)(void* ctx, const unsigned char* data, size_t n);

/* A PNG as RGB (3 channels) or, with an alpha channel or tRNS chunk, RGBA;
   16-bit samples scaled to 8 bits; the size is checked against the limits
   before any pixel is decoded, and nothing after the image's rows is read.
   1, or 0 on any error or a size over the limits. */
int png_decode(const unsigned char* data, size_t size, uint32_t max_side, uint64_t max_pixels,
               image_alloc_fn alloc, image_warning_fn warn, void* ctx, uint32_t* width,
               uint32_t* height, int* channels);
/* RGB (3 bytes a pixel) or RGBA (4) pixels as a PNG. 1, or 0. */
int png_encode(const unsigned char* pixels, uint32_t width, uint32_t height, int bytes_per_pixel,
               image_write_fn write, image_warning_fn warn, void* ctx);

/* A JPEG as RGB, grey expanded to three equal bytes; CMYK refused; a decode
   that stops before the last row fails. */
int jpeg_decode(const unsigned char* data, size_t size, uint32_t max_side, uint64_t max_pixels,
                image_alloc_fn alloc, void* ctx, uint32_t* width, uint32_t* height);
/* The first three bytes of each pixel as a JPEG with the library's default
   settings and the quality 0..100 (below 0: the library's). 1 only when the
   whole image was written to the stream. */
int jpeg_encode(const unsigned char* pixels, uint32_t width, uint32_t height, int bytes_per_pixel,
                int quality, FILE* file);

/* GIF (first frame) and Targa through stb_image, as RGBA; the buffer is
   freed with stb_release. Images of more than max_pixels pixels, and Targa
   images of more pixels than the bytes can hold (a run packet gives at most
   128), are refused before they are decoded. */
unsigned char* stb_decode_rgba(const unsigned char* data, size_t size, int gif,
                               unsigned long long max_pixels, int* width, int* height);
void stb_release(unsigned char* pixels);

#ifdef __cplusplus
}
#endif

#endif
