#include "view/gl_state_calls.h"

GlStateCalls gl_state_calls_real() {
  return GlStateCalls{glEnable,      glDisable,    glMaterialfv,   glMaterialf,
                      glColor4fv,    glColorMaterial, glBlendFunc, glDepthFunc,
                      glGetIntegerv, glPolygonOffset, glLightfv,   glLightf};
}

GlStateCalls& gl_state_calls() {
  static GlStateCalls calls = gl_state_calls_real();
  return calls;
}
