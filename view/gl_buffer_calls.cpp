#include "view/gl_buffer_calls.h"

#include <GL/glx.h>

#include <cstdio>
#include <cstring>

namespace {

int g_checked = 0;  // 0 not yet, 1 offered, -1 not offered
GlBufferCalls g_calls;

template <typename Fn>
Fn proc(const char* core, const char* arb, bool use_arb) {
  const char* name = use_arb ? arb : core;
  return reinterpret_cast<Fn>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

const GlBufferCalls* gl_buffer_calls() {
  if (g_checked) return g_checked > 0 ? &g_calls : nullptr;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) return nullptr;  // no current context: ask again later
  g_checked = -1;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  int major = 0, minor = 0;
  std::sscanf(version, "%d.%d", &major, &minor);
  const bool core = major > 1 || (major == 1 && minor >= 5);
  const bool arb = extensions && std::strstr(extensions, "GL_ARB_vertex_buffer_object");
  if (!core && !arb) return nullptr;
  const bool use_arb = !core;
  g_calls.gen = proc<PFNGLGENBUFFERSPROC>("glGenBuffers", "glGenBuffersARB", use_arb);
  g_calls.del = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers", "glDeleteBuffersARB", use_arb);
  g_calls.bind = proc<PFNGLBINDBUFFERPROC>("glBindBuffer", "glBindBufferARB", use_arb);
  g_calls.data = proc<PFNGLBUFFERDATAPROC>("glBufferData", "glBufferDataARB", use_arb);
  g_calls.map = proc<PFNGLMAPBUFFERPROC>("glMapBuffer", "glMapBufferARB", use_arb);
  g_calls.unmap = proc<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer", "glUnmapBufferARB", use_arb);
  if (g_calls.gen && g_calls.del && g_calls.bind && g_calls.data && g_calls.map && g_calls.unmap)
    g_checked = 1;
  return g_checked > 0 ? &g_calls : nullptr;
}

const GlBufferCalls* gl_buffer_calls_found() { return g_checked > 0 ? &g_calls : nullptr; }

void gl_buffer_calls_forget() { g_checked = 0; }
