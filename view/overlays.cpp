#include "view/overlays.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/shell.h"
#include "view/gl_windows.h"
#include "view/redraw.h"
#include "view/scene.h"

int rubber_line_flag = 0;

namespace {

void none() {}
int not_pending() { return 0; }
void no_curve_paint(int, int, int, int, int) {}

void gl_pane_clip(int on, int x, int y, int width, int height) {
  if (on) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

OverlayProviders default_providers() {
  OverlayProviders p{};
  p.annotation_draw_list = none;
  p.draw_scene_edit_handles = none;
  p.curveedit_paint = no_curve_paint;
  p.texture_dialog_open = not_pending;
  p.texture_dialog_draw_marks = none;
  p.transform_feedback_pending = not_pending;
  p.draw_transform_feedback = none;
  p.reset_transform_feedback = none;
  p.curve_feedback_pending = not_pending;
  p.draw_curve_feedback = none;
  p.clear_curve_feedback = none;
  p.overlay_list_pending = not_pending;
  p.draw_overlay_list = none;
  p.fit_lines_pending = not_pending;
  p.draw_fit_lines = none;
  p.clear_fit_lines = none;
  p.highlight_list_pending = not_pending;
  p.draw_highlight_list = none;
  p.highlight_countdown_step = not_pending;
  p.draw_highlight_countdown = none;
  p.set_pane_clip = gl_pane_clip;
  return p;
}

OverlayProviders g_providers = default_providers();

bool either(int s, int s2, int id) { return s == id || s2 == id; }

int round_half(float v) { return static_cast<int>(v + 0.5f); }

int hand_curve_editor(int pane, int four) {
  const ViewPanes& v = view_panes();
  const auto& vp = v.viewport[pane];
  const int x = static_cast<int>(vp[0]), y = static_cast<int>(vp[1]);
  const int w = static_cast<int>(vp[2] - vp[0]), h = static_cast<int>(vp[3] - vp[1]);
  const int number = four ? pane - 1 : 0;
  const int r = redraw_hooks().curveedit_set_view(number, v.window_to_world[pane],
                                                  v.world_to_window[pane], x, y, x + w, y + h);
  g_providers.curveedit_paint(number, x, y, w, h);
  return r;
}

// ---- Kept scenes and overlay figures ----------------------------------------

struct KeptScene {
  GlWindowTarget* window = nullptr;
  GLuint texture = 0;
  int width = 0, height = 0;
};

// A figure in window pixels, y downwards: kind 0 line, 1 rectangle; the clip
// rectangle it was drawn with (on, left, top, right, bottom).
struct Figure {
  int kind;
  std::array<int, 4> c;
  std::array<int, 5> clip{};
  bool operator==(const Figure&) const = default;
};

std::vector<KeptScene> g_kept;
std::vector<Figure> g_figures;
int g_overlay_mode = 0;
std::array<int, 5> g_clip{};

KeptScene* kept_for(GlWindowTarget* w) {
  for (KeptScene& k : g_kept)
    if (k.window == w) return &k;
  return nullptr;
}

void toggle(const Figure& f) {
  auto it = std::find(g_figures.begin(), g_figures.end(), f);
  if (it != g_figures.end())
    g_figures.erase(it);
  else
    g_figures.push_back(f);
}

void current_size(int& w, int& h) {
  w = h = 0;
  if (GlWindowNode* n = gl_window_current(); n && n->window) n->window->ClientSize(w, h);
}

void gl_line(int x1, int y1, int x2, int y2, int height) {
  glVertex2i(x1, height - y1);
  glVertex2i(x2, height - y2);
}

void draw_figure(const Figure& f, int height) {
  if (f.clip[0]) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(f.clip[1], height - f.clip[4], f.clip[3] - f.clip[1], f.clip[4] - f.clip[2]);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  if (f.kind == 0) {
    glBegin(GL_LINES);
    gl_line(f.c[0], f.c[1], f.c[2], f.c[3], height);
    glEnd();
    return;
  }
  glBegin(GL_LINE_LOOP);
  glVertex2i(f.c[0], height - f.c[1]);
  glVertex2i(f.c[2], height - f.c[1]);
  glVertex2i(f.c[2], height - f.c[3]);
  glVertex2i(f.c[0], height - f.c[3]);
  glEnd();
}

// The kept scene of the current window with the figures over it, then a swap.
void show_figures() {
  GlWindowNode* node = gl_window_current();
  if (!node || !node->window) return;
  KeptScene* k = kept_for(node->window);
  int w = 0, h = 0;
  current_size(w, h);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDrawBuffer(GL_BACK);
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_COLOR_LOGIC_OP);
  begin_overlay_2d();
  if (k && k->texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, k->texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2i(0, 0);
    glVertex2i(0, 0);
    glTexCoord2i(1, 0);
    glVertex2i(k->width, 0);
    glTexCoord2i(1, 1);
    glVertex2i(k->width, k->height);
    glTexCoord2i(0, 1);
    glVertex2i(0, k->height);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
  glColor3f(1.0f, 1.0f, 1.0f);
  for (const Figure& f : g_figures) draw_figure(f, h);
  glDisable(GL_SCISSOR_TEST);
  end_overlay_2d();
  glPopAttrib();
  node->window->SwapBuffers();
}

}  // namespace

OverlayProviders& overlay_providers() { return g_providers; }

void overlay_providers_reset() { g_providers = default_providers(); }

void draw_annotation_overlay() {
  const RedrawHooks& h = redraw_hooks();
  if (either(h.get_view_state(), h.get_previous_view_state(), kStateAnnotate))
    g_providers.annotation_draw_list();
}

int draw_view_overlays() {
  RedrawHooks& h = redraw_hooks();
  OverlayProviders& p = g_providers;
  const int s = h.get_view_state();
  const int s2 = h.get_previous_view_state();
  const int kept = h.get_active_pane();
  const int four = h.four_view();
  const int first = four ? 1 : 0;
  const int last = four ? 4 : 0;
  int result = 0;
  for (int pane = first; pane <= last; ++pane) {
    result = h.select_pane(pane);
    if (four) {
      const auto& vp = view_panes().viewport[pane];
      const int x0 = round_half(vp[0]), y0 = round_half(vp[1]);
      p.set_pane_clip(1, x0, y0, round_half(vp[2]) - x0, round_half(vp[3]) - y0);
    }
    draw_annotation_overlay();
    const int edition = edition_number();
    if ((edition == 3 || edition == 4) && either(s, s2, kStateSceneEdit)) p.draw_scene_edit_handles();
    if (either(s, s2, kStateCurveEdit)) {
      hand_curve_editor(pane, four);
      view_painted_once = 1;
    }
    if (p.texture_dialog_open()) p.texture_dialog_draw_marks();
    if (p.transform_feedback_pending())
      p.draw_transform_feedback();
    else
      p.reset_transform_feedback();
    if (p.curve_feedback_pending()) {
      p.draw_curve_feedback();
      p.clear_curve_feedback();
    }
    if (p.overlay_list_pending()) p.draw_overlay_list();
    if (p.fit_lines_pending()) {
      p.draw_fit_lines();
      p.clear_fit_lines();
    }
    if (p.highlight_list_pending()) p.draw_highlight_list();
    if (p.highlight_countdown_step()) p.draw_highlight_countdown();
  }
  p.set_pane_clip(0, 0, 0, 0, 0);
  result = h.select_pane(kept);
  if (either(s, s2, kStateCurveEdit)) result = hand_curve_editor(kept, four);
  return result;
}

void overlay_keep_finished_scene(GlWindowTarget* window) {
  if (!window) return;
  g_figures.clear();
  int w = 0, h = 0;
  window->ClientSize(w, h);
  if (w < 1 || h < 1) return;
  KeptScene* k = kept_for(window);
  if (!k) {
    g_kept.push_back({window, 0, 0, 0});
    k = &g_kept.back();
  }
  if (!k->texture) glGenTextures(1, &k->texture);
  if (!k->texture) return;
  glPushAttrib(GL_PIXEL_MODE_BIT | GL_TEXTURE_BIT);
  glReadBuffer(GL_BACK);
  glBindTexture(GL_TEXTURE_2D, k->texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (k->width == w && k->height == h)
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
  else
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, w, h, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopAttrib();
  k->width = w;
  k->height = h;
}

void overlay_release() {
  for (KeptScene& k : g_kept)
    if (k.texture) glDeleteTextures(1, &k.texture);
  g_kept.clear();
  g_figures.clear();
  g_overlay_mode = 0;
  g_clip = {};
}

void set_overlay_invert_mode(int on) {
  if (on) {
    g_overlay_mode = 1;
    return;
  }
  if (!g_overlay_mode) return;
  g_overlay_mode = 0;
  show_figures();
}

namespace {

// Toggles the figure in overlay mode, else draws it at once.
void put_overlay_figure(const Figure& f) {
  if (g_overlay_mode) {
    toggle(f);
    return;
  }
  int w = 0, h = 0;
  current_size(w, h);
  draw_figure(f, h);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

void draw_overlay_rect(int left, int top, int right, int bottom) {
  put_overlay_figure(Figure{1, {left, top, right, bottom}, g_clip});
}

void draw_overlay_line(int x1, int y1, int x2, int y2) {
  put_overlay_figure(Figure{0, {x1, y1, x2, y2}, g_clip});
}

void set_overlay_clip(int on, int left, int top, int right, int bottom) {
  g_clip = on ? std::array<int, 5>{1, left, top, right, bottom} : std::array<int, 5>{};
}

void draw_rubber_line(int x1, int y1, int x2, int y2) {
  if (rubber_line_flag) draw_overlay_line(x1, y1, x2, y2);
}

int overlay_figure_count() { return static_cast<int>(g_figures.size()); }
