// The GL's vertex buffer calls: GL 1.5's, else ARB_vertex_buffer_object's,
// looked up on the first context that is current when they are asked for.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

struct GlBufferCalls {
  PFNGLGENBUFFERSPROC gen = nullptr;
  PFNGLDELETEBUFFERSPROC del = nullptr;
  PFNGLBINDBUFFERPROC bind = nullptr;
  PFNGLBUFFERDATAPROC data = nullptr;
  PFNGLMAPBUFFERPROC map = nullptr;
  PFNGLUNMAPBUFFERPROC unmap = nullptr;
};

// The calls, or null when the GL offers no buffers. Without a current
// context nothing is decided: null, and the next call asks again.
const GlBufferCalls* gl_buffer_calls();
// The calls when they were found already, else null (nothing is asked).
const GlBufferCalls* gl_buffer_calls_found();
// Forgets the answer (a release of every buffer): the next call asks again.
void gl_buffer_calls_forget();
