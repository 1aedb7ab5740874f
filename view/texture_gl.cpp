#include "view/texture_gl.h"

#include <GL/gl.h>

#include "texture/texture_images.h"
#include "view/gl_state_calls.h"
#include "view/gl_visuals.h"

namespace {

const TextureImage* g_bound = nullptr;

void release_object(TextureImage* image) {
  if (g_bound == image) g_bound = nullptr;
  if (image->gl_texture && gl_context_is_current()) {
    const GLuint name = image->gl_texture;
    glDeleteTextures(1, &name);
  }
}

}  // namespace

void enable_texturing() { gl_state_calls().enable(GL_TEXTURE_2D); }
void disable_texturing() { gl_state_calls().disable(GL_TEXTURE_2D); }

int make_gl_texture(TextureImage* image, int with_border) {
  if (!image || !gl_context_is_current()) return 0;
  if (image == g_bound && image->uploaded) {
    glBindTexture(GL_TEXTURE_2D, image->gl_texture);
    return 1;
  }
  if (image->gl_texture && image->uploaded && glIsTexture(image->gl_texture)) {
    g_bound = image;
    glBindTexture(GL_TEXTURE_2D, image->gl_texture);
    return 1;
  }
  const size_t need = size_t(image->width) * size_t(image->height) * 4;
  if (image->width < 1 || image->height < 1 || image->rgba.size() < need) return 0;
  g_bound = image;
  texture_object_release = release_object;  // the records delete what is made here
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  GLuint name = 0;
  glGenTextures(1, &name);
  image->gl_texture = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->width, image->height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image->rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  if (with_border) {
    const GLfloat border[4] = {1, 1, 1, 0};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  }
  image->uploaded = 1;
  return 1;
}

int bind_texture_image(const TextureImage* image) {
  if (!image || !image->uploaded || !gl_context_is_current()) return 0;
  glBindTexture(GL_TEXTURE_2D, image->gl_texture);
  return 1;
}

void reset_bound_texture() { g_bound = nullptr; }

void draw_image_pixels(int x, int y, int width, int height, const uint8_t* pixels) {
  if (!pixels || width < 1 || height < 1 || !gl_context_is_current()) return;
  glRasterPos2i(x, y);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void texture_gl_setup_current_context() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  set_max_texture_size(size);
  texture_object_release = release_object;
}
