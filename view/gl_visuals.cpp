#include "view/gl_visuals.h"

#include <wx/utils.h>

#include <GL/glx.h>

namespace {

int attrib(Display* dpy, GLXFBConfig c, int name) {
  int v = 0;
  if (glXGetFBConfigAttrib(dpy, c, name, &v) != Success) return 0;
  return v;
}

}  // namespace

std::vector<PixelFormatDesc> offered_pixel_formats() {
  std::vector<PixelFormatDesc> out;
  Display* dpy = wxGetX11Display();
  if (!dpy) return out;
  int n = 0;
  GLXFBConfig* configs = glXGetFBConfigs(dpy, DefaultScreen(dpy), &n);
  if (!configs) return out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const GLXFBConfig c = configs[i];
    PixelFormatDesc d;
    const int drawable = attrib(dpy, c, GLX_DRAWABLE_TYPE);
    const bool has_visual = attrib(dpy, c, GLX_VISUAL_ID) != 0;
    if ((drawable & GLX_WINDOW_BIT) && has_visual) d.flags |= PFD_DRAW_TO_WINDOW;
    if (drawable & GLX_PIXMAP_BIT) d.flags |= PFD_DRAW_TO_BITMAP;
    if (attrib(dpy, c, GLX_X_RENDERABLE)) d.flags |= PFD_SUPPORT_OPENGL;
    if (attrib(dpy, c, GLX_DOUBLEBUFFER)) d.flags |= PFD_DOUBLEBUFFER;
    if (attrib(dpy, c, GLX_STEREO)) d.flags |= PFD_STEREO;
    // A configuration marked slow is a software one.
    if (attrib(dpy, c, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG) d.flags |= PFD_GENERIC_FORMAT;
    d.pixel_type = (attrib(dpy, c, GLX_RENDER_TYPE) & GLX_RGBA_BIT) ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    d.red_bits = attrib(dpy, c, GLX_RED_SIZE);
    d.green_bits = attrib(dpy, c, GLX_GREEN_SIZE);
    d.blue_bits = attrib(dpy, c, GLX_BLUE_SIZE);
    d.alpha_bits = attrib(dpy, c, GLX_ALPHA_SIZE);
    d.blue_shift = 0;
    d.green_shift = d.blue_bits;
    d.red_shift = d.blue_bits + d.green_bits;
    d.alpha_shift = d.alpha_bits ? d.red_shift + d.red_bits : 0;
    d.colour_bits = d.red_bits + d.green_bits + d.blue_bits;
    d.accum_red = attrib(dpy, c, GLX_ACCUM_RED_SIZE);
    d.accum_green = attrib(dpy, c, GLX_ACCUM_GREEN_SIZE);
    d.accum_blue = attrib(dpy, c, GLX_ACCUM_BLUE_SIZE);
    d.accum_alpha = attrib(dpy, c, GLX_ACCUM_ALPHA_SIZE);
    d.accum_bits = d.accum_red + d.accum_green + d.accum_blue + d.accum_alpha;
    d.depth_bits = attrib(dpy, c, GLX_DEPTH_SIZE);
    d.stencil_bits = attrib(dpy, c, GLX_STENCIL_SIZE);
    d.aux_buffers = attrib(dpy, c, GLX_AUX_BUFFERS);
    d.layer = attrib(dpy, c, GLX_LEVEL);
    d.visual_id = attrib(dpy, c, GLX_FBCONFIG_ID);
    out.push_back(d);
  }
  XFree(configs);
  return out;
}

bool gl_context_is_current() { return glXGetCurrentContext() != nullptr; }

void gl_release_current() {
  if (Display* dpy = glXGetCurrentDisplay()) glXMakeCurrent(dpy, None, nullptr);
}
