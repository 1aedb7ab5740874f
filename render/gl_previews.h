// The small OpenGL previews of the render dialogs: the scene page's
// background and environment-map previews, the image template dialog's
// picture and the image-to-triangles picture. Each family keeps one context
// (sharing display lists and textures with the main view's) on a canvas of
// its own; set up makes it, paint and redraw draw the family's picture with
// a 2D projection of the window's pixels, release deletes it. Every
// operation does nothing for a null window. UI thread.
#pragma once

#include <wx/gdicmn.h>

#include <cstdint>

class wxGLCanvas;
class wxWindow;
struct TextureImage;

enum GlPreviewFamily : int {
  kPreviewBackground = 0,
  kPreviewEnvironment = 1,
  kPreviewTemplate = 2,
  kPreviewImageTriangles = 3,
};

// A canvas for a preview of that family; it paints itself with
// gl_preview_paint and releases its context when destroyed.
wxGLCanvas* create_gl_preview_window(wxWindow* parent, GlPreviewFamily family, const wxSize& size);
// A new context for the family on the window, made current, cleared to
// black. 1, or 0 (null window, no context).
int gl_preview_set_up(GlPreviewFamily family, wxGLCanvas* window);
void gl_preview_paint(GlPreviewFamily family, wxGLCanvas* window);
void gl_preview_redraw(GlPreviewFamily family, wxGLCanvas* window);
void gl_preview_release(GlPreviewFamily family, wxGLCanvas* window);
// Contexts alive in the family (0 or 1).
int gl_preview_context_count(GlPreviewFamily family);

// The family's picture on the current context (the window's size given).
void gl_preview_draw(GlPreviewFamily family, int width, int height);
// The image the template picture shows (null: none); the dialog owns it.
void set_template_picture(const TextureImage* image);

// Where the template picture goes in a window of width x height: the wider
// side fills it, the other scaled and centred (sizes rounded); x, y from the
// bottom left. Empty for an empty image or window.
struct PreviewRect {
  int x = 0, y = 0, width = 0, height = 0;
};
PreviewRect template_picture_rect(int image_width, int image_height, int width, int height);
