// OpenGL texture objects of texture images, and pixel blocks drawn at a
// raster position. Every rendering context shares its texture objects with
// the main view's.
#pragma once

#include <cstdint>

struct TextureImage;

void enable_texturing();
void disable_texturing();
// Makes the image's texture object current: bound at once when it is the
// image made current last, else bound when it exists, else made and
// uploaded from the pixels (once per image; wrap repeat, linear filters;
// with_border: border colour (1, 1, 1, 0)). 1, or 0 for no image, no
// pixels or no current context.
int make_gl_texture(TextureImage* image, int with_border);
// Binds the image's texture object when it was uploaded; 1 when bound.
int bind_texture_image(const TextureImage* image);
// Forgets the image made current last; called after another context may
// have become current.
void reset_bound_texture();
// Draws width x height RGBA pixels with the raster position at (x, y).
void draw_image_pixels(int x, int y, int width, int height, const uint8_t* pixels);
// Reads GL_MAX_TEXTURE_SIZE of the current context as the texture layer's
// largest side, and lets the texture records delete their texture objects.
void texture_gl_setup_current_context();
