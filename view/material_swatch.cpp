#include "view/material_swatch.h"

#include <wx/dcclient.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include "model/materials.h"
#include "view/background_drawing.h"
#include "view/gl_materials.h"
#include "view/pixel_format.h"
#include "view/scene_settings.h"
#include "view/shell_view.h"
#include "view/swatch_floor.h"
#include "view/texture_gl.h"

namespace {

constexpr int kGlxFbConfigId = 0x8013;  // GLX_FBCONFIG_ID
int g_panel_state = 0;

class SwatchCanvas : public wxGLCanvas {
 public:
  SwatchCanvas(wxWindow* parent, const wxGLAttributes& attrs, const wxSize& size)
      : wxGLCanvas(parent, attrs, wxID_ANY, wxDefaultPosition, size) {
    SetMinSize(size);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      paint_material_swatch(this, get_current_material() != nullptr);
    });
  }
};

// The floor: the chessboard picture of the textures folder (the built-in
// one when it is missing), loaded once; plain grey when no floor loads.
void draw_floor() {
  const char* folder = get_textures_folder();
  const bool image = load_swatch_floor_texture(folder && *folder ? folder : "textures", "chessboard.bmp") == 1;
  const float white[4] = {1, 1, 1, 1}, grey[4] = {0.55f, 0.55f, 0.55f, 1.0f}, none[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, image ? white : grey);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
  if (image)
    bind_swatch_floor();
  else
    glDisable(GL_TEXTURE_2D);
  glNormal3f(0, 0, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-3, -3, -1);
  glTexCoord2f(1, 0);
  glVertex3f(3, -3, -1);
  glTexCoord2f(1, 1);
  glVertex3f(3, 3, -1);
  glTexCoord2f(0, 1);
  glVertex3f(-3, 3, -1);
  glEnd();
  if (image)
    unbind_swatch_floor();
  else
    glDisable(GL_TEXTURE_2D);
}

void draw_spheres(const MaterialEntry& m) {
  GLUquadric* q = gluNewQuadric();
  if (!q) return;
  apply_material_values(m);
  const bool clear = material_is_transparent(m);
  if (clear) begin_material_transparency(m);
  gluSphere(q, 0.9, 32, 24);
  gluSphere(q, 1.0, 32, 24);
  if (clear) end_material_transparency(m);
  gluDeleteQuadric(q);
}

}  // namespace

wxGLCanvas* create_material_swatch_window(wxWindow* parent, int width, int height) {
  wxGLAttributes attrs;
  const PixelFormatDesc& views = gl_pixel_format_desc();
  if (gl_pixel_format > 0 && views.visual_id != 0) {
    attrs.AddAttribute(kGlxFbConfigId);
    attrs.AddAttribute(views.visual_id);
    attrs.EndList();
  }
  if (gl_pixel_format <= 0 || views.visual_id == 0 || !wxGLCanvas::IsDisplaySupported(attrs)) {
    attrs.Reset();
    attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
  }
  return new SwatchCanvas(parent, attrs, wxSize(width, height));
}

int init_material_swatch(wxGLCanvas* window) {
  return window && main_gl_context && window->IsShownOnScreen() && main_gl_context->SetCurrent(*window) ? 1 : 0;
}

void draw_material_swatch(wxGLCanvas* window, bool selected) {
  if (!init_material_swatch(window)) return;
  reset_bound_texture();
  const wxSize s = window->GetClientSize();
  glViewport(0, 0, s.x, s.y);
  double bg[3] = {0.6, 0.6, 0.6};
  get_background_color(&bg[0], &bg[1], &bg[2]);
  glClearColor(static_cast<float>(bg[0]), static_cast<float>(bg[1]), static_cast<float>(bg[2]), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1.3, 1.3, -1.3, 1.3, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRotatef(-60, 1, 0, 0);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_CULL_FACE);
  glShadeModel(GL_SMOOTH);
  for (int k = 1; k < 8; ++k) glDisable(GL_LIGHT0 + k);
  glEnable(GL_LIGHT0);
  const float pos[4] = {1.0f, -2.0f, 2.0f, 0.0f};
  const float white[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, pos);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  gl_load_fixed_ambient();
  draw_floor();
  const MaterialEntry* m = get_current_material();
  if (selected && m) {
    MaterialEntry shown = *m;
    update_material_display_values(shown);
    draw_spheres(shown);
  }
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  window->SwapBuffers();
  glFlush();
  reset_bound_texture();
}

void paint_material_swatch(wxGLCanvas* window, bool selected) { draw_material_swatch(window, selected); }

void release_material_swatch(wxGLCanvas* window) {
  if (window && main_gl_context) make_active_view_current();
}

int get_material_panel_state() { return g_panel_state; }
void set_material_panel_state(int shown) { g_panel_state = shown ? 1 : 0; }

void rebuild_material_display_lists() { update_material_display_values(); }
