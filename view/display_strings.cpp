#include "view/display_strings.h"

#include <GL/gl.h>

#include "view/text_lists.h"

namespace {

GLuint g_list = 0;
bool g_active = false;
int g_keep = 0;

}  // namespace

void display_strings_begin(const float colour[3]) {
  if (!g_list) g_list = glGenLists(1);
  if (!g_list) return;
  glNewList(g_list, GL_COMPILE);
  glColor3fv(colour);
  g_active = true;
}

void display_strings_draw(const double position[3], const char* text) {
  if (!g_active || !text) return;
  glRasterPos3dv(position);
  draw_text_lists(text);
}

void display_strings_end() {
  if (!g_active) return;
  glEndList();
  glDisable(GL_LIGHTING);
  glCallList(g_list);
}

void display_strings_free() {
  g_active = false;
  if (g_keep || !g_list) return;
  glDeleteLists(g_list, 1);
  g_list = 0;
}

void display_strings_keep(int value) { g_keep = value + 1; }

bool display_strings_active() { return g_active; }
