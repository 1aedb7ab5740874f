#include "render/gl_previews.h"

#include <wx/dcclient.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>

#include <array>

#include "texture/texture_files.h"
#include "view/background_drawing.h"
#include "view/background_slots.h"
#include "view/environment_maps.h"
#include "view/image_relief.h"
#include "view/scene_settings.h"
#include "view/shell_view.h"
#include "view/texture_gl.h"

namespace {

std::array<wxGLContext*, 4> g_contexts{};
std::array<int, 4> g_live{};
const TextureImage* g_template = nullptr;

std::size_t slot(GlPreviewFamily f) { return static_cast<std::size_t>(f) & 3u; }

class PreviewContext : public wxGLContext {
 public:
  PreviewContext(wxGLCanvas* window, const wxGLContext* share, GlPreviewFamily family)
      : wxGLContext(window, share), family_(family) {
    ++g_live[slot(family_)];
  }
  ~PreviewContext() override { --g_live[slot(family_)]; }

 private:
  GlPreviewFamily family_;
};

class PreviewCanvas : public wxGLCanvas {
 public:
  PreviewCanvas(wxWindow* parent, const wxGLAttributes& attrs, GlPreviewFamily family, const wxSize& size)
      : wxGLCanvas(parent, attrs, wxID_ANY, wxDefaultPosition, size), family_(family) {
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      if (!g_contexts[slot(family_)]) gl_preview_set_up(family_, this);
      gl_preview_paint(family_, this);
    });
  }
  ~PreviewCanvas() override { gl_preview_release(family_, this); }

 private:
  GlPreviewFamily family_;
};

// The family's context current on the window with the viewport and a 2D
// projection of its pixels.
bool begin_frame(GlPreviewFamily family, wxGLCanvas* window, bool square) {
  wxGLContext* c = g_contexts[slot(family)];
  if (!window || !c || !window->IsShownOnScreen() || !c->SetCurrent(*window)) return false;
  reset_bound_texture();
  const wxSize s = window->GetClientSize();
  glViewport(0, 0, s.x, s.y);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, s.x, 0, square ? s.x : s.y, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  return true;
}

void draw_template(int width, int height) {
  const TextureImage* image = g_template;
  if (!image || image->width < 1 || image->height < 1 || image->rgba.empty()) return;
  const PreviewRect r = template_picture_rect(image->width, image->height, width, height);
  if (r.width < 1 || r.height < 1) return;
  const std::vector<uint8_t> px = resample_image_rgba(image->width, image->height, image->rgba.data(), r.width,
                                                      r.height, false);
  if (!px.empty()) draw_image_pixels(r.x, r.y, r.width, r.height, px.data());
}

}  // namespace

PreviewRect template_picture_rect(int image_width, int image_height, int width, int height) {
  PreviewRect r;
  if (image_width < 1 || image_height < 1 || width < 1 || height < 1) return r;
  if (image_width > image_height) {
    r.width = width;
    r.height = static_cast<int>(height * (static_cast<double>(image_height) / image_width) + 0.5);
    r.y = (height - r.height) / 2;
  } else {
    r.height = height;
    r.width = static_cast<int>(width * (static_cast<double>(image_width) / image_height) + 0.5);
    r.x = (width - r.width) / 2;
  }
  return r;
}

void set_template_picture(const TextureImage* image) { g_template = image; }

wxGLCanvas* create_gl_preview_window(wxWindow* parent, GlPreviewFamily family, const wxSize& size) {
  wxGLAttributes attrs;
  attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
  if (!wxGLCanvas::IsDisplaySupported(attrs)) {
    attrs.Reset();
    attrs.PlatformDefaults().RGBA().DoubleBuffer().EndList();
  }
  return new PreviewCanvas(parent, attrs, family, size);
}

int gl_preview_set_up(GlPreviewFamily family, wxGLCanvas* window) {
  if (!window) return 0;
  auto* context = new PreviewContext(window, main_gl_context, family);
  if (!context->IsOK()) {
    delete context;
    return 0;
  }
  delete g_contexts[slot(family)];
  g_contexts[slot(family)] = context;
  if (begin_frame(family, window, false)) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  return 1;
}

void gl_preview_draw(GlPreviewFamily family, int width, int height) {
  if (family != kPreviewBackground) {
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
  }
  switch (family) {
    case kPreviewBackground: {
      double c[3];
      if (!get_background_color(&c[0], &c[1], &c[2])) return;
      const int kind = get_background_type();
      if (kind == 1 || kind == 2) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
      }
      if (kind == 1) {
        draw_sliding_background(0, 0, width, height);
      } else if (kind == 2) {
        draw_background_thumbnail();
      } else {
        glClearColor(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      break;
    }
    case kPreviewEnvironment: draw_environment_thumbnail(); break;
    case kPreviewTemplate: draw_template(width, height); break;
    case kPreviewImageTriangles:
      if (const TextureImage* t = relief_thumbnail(); t && !t->rgba.empty())
        draw_image_pixels(0, 0, t->width, t->height, t->rgba.data());
      break;
  }
}

void gl_preview_paint(GlPreviewFamily family, wxGLCanvas* window) {
  if (!begin_frame(family, window, false)) return;
  const wxSize s = window->GetClientSize();
  gl_preview_draw(family, s.x, s.y);
  window->SwapBuffers();
  glFlush();
}

void gl_preview_redraw(GlPreviewFamily family, wxGLCanvas* window) {
  const bool square = family == kPreviewTemplate || family == kPreviewImageTriangles;
  if (!begin_frame(family, window, square)) return;
  const wxSize s = window->GetClientSize();
  gl_preview_draw(family, s.x, square ? s.x : s.y);
  window->SwapBuffers();
  glFlush();
}

void gl_preview_release(GlPreviewFamily family, wxGLCanvas* window) {
  if (!window) return;
  delete g_contexts[slot(family)];
  g_contexts[slot(family)] = nullptr;
  reset_bound_texture();
}

int gl_preview_context_count(GlPreviewFamily family) { return g_live[slot(family)]; }
