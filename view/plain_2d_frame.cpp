#include "view/plain_2d_frame.h"

#include <wx/glcanvas.h>

#include <GL/gl.h>

bool begin_plain_2d_frame(wxGLCanvas* canvas, wxGLContext* context, int width, int height) {
  if (!canvas || !context || !canvas->IsShownOnScreen() || !context->SetCurrent(*canvas)) return false;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_CULL_FACE, GL_FOG, GL_LINE_STIPPLE,
                     GL_POLYGON_STIPPLE, GL_BLEND, GL_SCISSOR_TEST, GL_CLIP_PLANE0})
    glDisable(cap);
  glViewport(0, 0, width, height);
  return true;
}

void end_plain_2d_frame(wxGLCanvas* canvas) {
  canvas->SwapBuffers();
  glFlush();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}
