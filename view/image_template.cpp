#include "view/image_template.h"

#include <GL/gl.h>

#include "texture/texture_images.h"
#include "view/texture_gl.h"

namespace {

ImageTemplate g_template;

void drop_texture_object(TextureImage& image) {
  if (image.gl_texture && texture_object_release) texture_object_release(&image);
  image.gl_texture = 0;
  image.uploaded = 0;
}

}  // namespace

ImageTemplate& image_template() { return g_template; }

void reset_image_template() {
  clear_template_image();
  g_template = ImageTemplate{};
}

void clear_template_image() {
  drop_texture_object(g_template.image);
  g_template.image = TextureImage{};
  g_template.loaded = nullptr;
}

int load_template_image(const std::filesystem::path& folder, const std::string& file_name) {
  clear_template_image();
  if (file_name.empty()) return 0;
  TextureImage image;
  if (!load_texture_image_unscaled(&folder, file_name, &image) || image.rgba.empty()) return 0;
  image.gl_texture = 0;
  image.uploaded = 0;
  image.served_texture = nullptr;
  image.folder = folder.string();
  image.file_name = file_name;
  image.loaded = 1;
  g_template.image = std::move(image);
  g_template.loaded = &g_template.image;
  return 1;
}

int template_image_width() {
  if (!g_template.loaded) return 0;
  return g_template.image.source_width > 0 ? g_template.image.source_width : g_template.image.width;
}

int template_image_height() {
  if (!g_template.loaded) return 0;
  return g_template.image.source_height > 0 ? g_template.image.source_height : g_template.image.height;
}

int get_template_corners(float corners[12]) {
  for (int i = 0; i < 12; ++i) corners[i] = 0.0f;
  if (!g_template.loaded) return 0;
  const int d = g_template.direction;
  if (d < 0 || d > 2) return 1;
  const int u = d == 0 ? 1 : 0;
  const int v = d == 2 ? 1 : 2;
  const float* lo = g_template.minimum;
  const float* hi = g_template.maximum;
  const float uv[4][2] = {{lo[u], lo[v]}, {lo[u], hi[v]}, {hi[u], hi[v]}, {hi[u], lo[v]}};
  for (int c = 0; c < 4; ++c) {
    corners[3 * c + u] = uv[c][0];
    corners[3 * c + v] = uv[c][1];
  }
  return 1;
}

int get_template_show() { return g_template.show; }
void set_template_show(int on) { g_template.show = on ? 1 : 0; }
const TextureImage* get_template_image() { return g_template.loaded; }

void draw_image_template() {
  if (!g_template.show || !g_template.loaded) return;
  if (g_template.direction < 0 || g_template.direction > 2) return;
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  if (mode != GL_RENDER) return;
  float c[12];
  get_template_corners(c);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_POLYGON_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  reset_bound_texture();
  if (make_gl_texture(&g_template.image, 0)) {
    enable_texturing();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    static const float st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      glTexCoord2f(st[k][0], st[k][1]);
      glVertex3f(c[3 * k], c[3 * k + 1], c[3 * k + 2]);
    }
    glEnd();
    disable_texturing();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  reset_bound_texture();
  glPopAttrib();
}
