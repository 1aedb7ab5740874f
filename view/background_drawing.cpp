#include "view/background_drawing.h"

#include <GL/gl.h>

#include <algorithm>

#include "view/background_slots.h"
#include "view/scene_settings.h"

void sliding_second_colour(const double colour[3], double out[3]) {
  for (int k = 0; k < 3; ++k) {
    const double c = std::clamp(colour[k] + 0.4 * colour[k], 0.0, 1.0);
    out[k] = c < 0.4 ? 0.4 : c;
  }
}

bool image_background_range(double width, double height, int w, int h, double s[2], double t[2]) {
  if (!(width > 0) || !(height > 0) || w < 1 || h < 1) return false;
  s[0] = t[0] = 0.0;
  s[1] = t[1] = 1.0;
  if (height / h < width / w) {
    // Fitted by width: only the middle rows show.
    const double part = height / (h * width / w);
    t[0] = 0.5 - part / 2;
    t[1] = 0.5 + part / 2;
  } else {
    const double part = width / (w * height / h);
    s[0] = 0.5 - part / 2;
    s[1] = 0.5 + part / 2;
  }
  return true;
}

int draw_sliding_background(double x0, double y0, double x1, double y1) {
  double c[3], top[3];
  if (!get_background_color(&c[0], &c[1], &c[2])) return 0;
  sliding_second_colour(c, top);
  glBegin(GL_QUADS);
  glColor3d(c[0], c[1], c[2]);
  glVertex2d(x0, y0);
  glVertex2d(x1, y0);
  glColor3d(top[0], top[1], top[2]);
  glVertex2d(x1, y1);
  glVertex2d(x0, y1);
  glEnd();
  return 1;
}

int draw_image_background(double x0, double y0, double x1, double y1) {
  int w = 0, h = 0;
  double s[2], t[2];
  if (!background_image_size(&w, &h) || !image_background_range(x1 - x0, y1 - y0, w, h, s, t)) return 0;
  bind_background_texture();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glBegin(GL_QUADS);
  glTexCoord2d(s[0], t[0]);
  glVertex2d(x0, y0);
  glTexCoord2d(s[1], t[0]);
  glVertex2d(x1, y0);
  glTexCoord2d(s[1], t[1]);
  glVertex2d(x1, y1);
  glTexCoord2d(s[0], t[1]);
  glVertex2d(x0, y1);
  glEnd();
  unbind_background_texture();
  return 1;
}

void gl_load_scene_ambient() { glLightModelfv(GL_LIGHT_MODEL_AMBIENT, gl_global_ambient()); }

void gl_load_fixed_ambient() {
  static const GLfloat kAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kAmbient);
}

void draw_scene_background() {
  const int kind = get_background_type();
  if (kind != 1 && kind != 2) return;
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, vp[2], 0, vp[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  if (kind == 1) draw_sliding_background(0, 0, vp[2], vp[3]);
  else draw_image_background(0, 0, vp[2], vp[3]);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
