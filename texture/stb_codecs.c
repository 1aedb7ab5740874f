/* stb_image, built here for GIF and Targa only. */
#include "texture/image_codecs.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
/* Third-party code: its unused static helpers are not ours to warn about. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

unsigned char* stb_decode_rgba(const unsigned char* data, size_t size, int gif,
                               unsigned long long max_pixels, int* width, int* height) {
  stbi__context s;
  int comp = 0, w = 0, h = 0;
  unsigned long long pixels;
  if (size == 0 || size > 0x7fffffff) return NULL;
  stbi__start_mem(&s, data, (int)size);
  /* Each format only when its own test accepts the bytes. */
  if (gif ? !stbi__gif_test(&s) : !stbi__tga_test(&s)) return NULL;
  if (!stbi_info_from_memory(data, (int)size, &w, &h, &comp) || w < 1 || h < 1) return NULL;
  pixels = (unsigned long long)w * (unsigned long long)h;
  if (pixels > max_pixels || (!gif && pixels > 128ull * size)) return NULL;
  return stbi_load_from_memory(data, (int)size, width, height, &comp, 4);
}

void stb_release(unsigned char* pixels) { stbi_image_free(pixels); }
