// The GL state calls of the material, light and blending code, through one
// table: the real GL by default; tests put a logging table in its place to see
// what the drawing asked of the GL without a context.
#pragma once

#include <GL/gl.h>

struct GlStateCalls {
  void (*enable)(GLenum cap);
  void (*disable)(GLenum cap);
  void (*material_fv)(GLenum face, GLenum pname, const GLfloat* v);
  void (*material_f)(GLenum face, GLenum pname, GLfloat v);
  void (*colour_4fv)(const GLfloat* v);
  void (*colour_material)(GLenum face, GLenum mode);
  void (*blend_func)(GLenum sfactor, GLenum dfactor);
  void (*depth_func)(GLenum func);
  void (*get_integer)(GLenum pname, GLint* v);
  void (*polygon_offset)(GLfloat factor, GLfloat units);
  void (*light_fv)(GLenum light, GLenum pname, const GLfloat* v);
  void (*light_f)(GLenum light, GLenum pname, GLfloat v);
};

// The table in use.
GlStateCalls& gl_state_calls();
// The real GL's table.
GlStateCalls gl_state_calls_real();
