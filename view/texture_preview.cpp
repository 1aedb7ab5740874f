#include "view/texture_preview.h"

#include <wx/dcclient.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>

#include <algorithm>

#include "texture/texture_images.h"
#include "view/shell_view.h"
#include "view/texture_gl.h"

namespace {

constexpr int kDefaultDisplaySide = 86;
TextureImage* g_image = nullptr;
TextureImage* g_copy = nullptr;
int g_display_w = kDefaultDisplaySide, g_display_h = kDefaultDisplaySide;
int g_live_contexts = 0;

class PreviewContext : public wxGLContext {
 public:
  PreviewContext(wxGLCanvas* window, const wxGLContext* share) : wxGLContext(window, share) {
    ++g_live_contexts;
  }
  ~PreviewContext() override { --g_live_contexts; }
};

PreviewContext* g_context = nullptr;

class PreviewCanvas : public wxGLCanvas {
 public:
  PreviewCanvas(wxWindow* parent, const wxGLAttributes& attrs, const wxSize& size)
      : wxGLCanvas(parent, attrs, wxID_ANY, wxDefaultPosition, size) {
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      preview_paint(this);
    });
  }
};

int copy_text(std::string* to, const char* text, std::size_t most) {
  if (!text || !to) return 0;
  *to = std::string(text).substr(0, most);
  return 1;
}

void forget_freed() {
  if (!texture_image_listed(g_image)) g_image = nullptr;
  if (!texture_image_listed(g_copy)) g_copy = nullptr;
  if (!g_image || !g_copy) create_texture_preview();
}

// Makes the preview context current on the window, with a 2D projection of
// its pixels, cleared to black.
bool begin_preview_frame(wxGLCanvas* window) {
  if (!g_context || !window->IsShownOnScreen() || !g_context->SetCurrent(*window)) return false;
  reset_bound_texture();
  const wxSize s = window->GetClientSize();
  glViewport(0, 0, s.x, s.y);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, s.x, 0, s.y, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  return true;
}

}  // namespace

int create_texture_preview() {
  free_preview_images();
  register_texture_images_freed(forget_freed);
  g_image = new_texture_image();
  clear_texture_image(g_image);
  g_copy = new_texture_image();
  clear_texture_image(g_copy);
  return 1;
}

TextureImage* preview_image() { return g_image; }
TextureImage* preview_display_copy() { return g_copy; }

int free_preview_images() {
  free_texture_image(g_image);
  free_texture_image(g_copy);
  g_image = g_copy = nullptr;
  return 1;
}

int preview_has_image() { return g_image && g_image->loaded ? 1 : 0; }
int preview_set_folder(const char* text) { return g_image ? copy_text(&g_image->folder, text, 260) : 0; }
int preview_set_file(const char* text) { return g_image ? copy_text(&g_image->file_name, text, 256) : 0; }
std::string preview_get_folder() { return g_image ? g_image->folder : std::string(); }
std::string preview_get_file() { return g_image ? g_image->file_name : std::string(); }

int preview_image_size(int* width, int* height) {
  if (!preview_has_image()) return 0;
  if (width) *width = g_image->source_width;
  if (height) *height = g_image->source_height;
  return 1;
}

int preview_load_image(const std::filesystem::path& folder, const std::string& file_name,
                       const std::filesystem::path& document_dir) {
  if (file_name.empty() || !g_image) return 0;
  TextureImage image;
  if (load_texture_image_searched(file_name, folder, document_dir, &image).empty()) return 0;
  release_texture_image(g_image);
  *g_image = std::move(image);
  g_image->gl_texture = 0;
  g_image->uploaded = 0;
  make_preview_display_copy();
  make_gl_texture(g_image, 0);
  return 1;
}

int preview_load_if_needed(const std::filesystem::path& folder, const std::string& file_name) {
  if (folder.empty() || file_name.empty() || !g_image) return 0;
  if (!g_image->loaded) preview_load_image(folder, file_name);
  return g_image->loaded;
}

int preview_clear_display_copy() {
  if (!g_copy) return 0;
  g_copy->loaded = 0;
  return 1;
}

int make_preview_display_copy() {
  if (!preview_has_image() || !g_copy) return 0;
  std::vector<uint8_t> px = resample_image_rgba(g_image->width, g_image->height,
                                                g_image->rgba.data(), g_display_w, g_display_h, false);
  release_texture_image(g_copy);
  g_copy->folder = g_image->folder;
  g_copy->file_name = g_image->file_name;
  g_copy->width = g_display_w;
  g_copy->height = g_display_h;
  g_copy->loaded = px.empty() ? 0 : 1;
  g_copy->rgba = std::move(px);
  return g_copy->loaded;
}

void preview_set_display_size(int width, int height) {
  g_display_w = std::max(width, 1);
  g_display_h = std::max(height, 1);
}

void preview_default_display_size() { preview_set_display_size(kDefaultDisplaySide, kDefaultDisplaySide); }

wxGLCanvas* create_texture_preview_window(wxWindow* parent, int width, int height) {
  wxGLAttributes attrs;
  attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
  if (!wxGLCanvas::IsDisplaySupported(attrs)) {
    attrs.Reset();
    attrs.PlatformDefaults().RGBA().DoubleBuffer().EndList();
  }
  return new PreviewCanvas(parent, attrs, wxSize(width, height));
}

int preview_create_gl_context(wxGLCanvas* window) {
  if (!window) return 0;
  auto* context = new PreviewContext(window, main_gl_context);
  if (!context->IsOK()) {
    delete context;
    return 0;
  }
  preview_delete_gl_context();
  g_context = context;
  begin_preview_frame(window);
  return 1;
}

void preview_delete_gl_context() {
  delete g_context;
  g_context = nullptr;
  reset_bound_texture();
}

int preview_gl_context_count() { return g_live_contexts; }

void preview_paint(wxGLCanvas* window) {
  if (!window || !begin_preview_frame(window)) return;
  if (g_copy && g_copy->loaded)
    draw_image_pixels(0, 0, g_copy->width, g_copy->height, g_copy->rgba.data());
  window->SwapBuffers();
  glFlush();
}

void preview_redraw(wxGLCanvas* window) { preview_paint(window); }

void preview_draw_image() {
  if (preview_has_image())
    draw_image_pixels(0, 0, g_image->width, g_image->height, g_image->rgba.data());
}
