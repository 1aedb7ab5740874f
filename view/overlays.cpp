#include "view/overlays.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "core/shell.h"
#include "view/cutter_curves.h"
#include "view/gl_windows.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/section_markers.h"
#include "view/tri_edit_overlay.h"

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
  p.draw_picked_edgeline = none;
  p.draw_pick_marks = none;
  p.draw_placement_positions = none;
  p.draw_split_line = none;
  p.set_pane_clip = gl_pane_clip;
  return p;
}

OverlayProviders g_providers = default_providers();

bool either(int s, int s2, int id) { return s == id || s2 == id; }

int round_half(float v) { return static_cast<int>(v + 0.5f); }

// The editor's view of the pane, and its paint when paint is set.
int hand_curve_editor(int pane, int four, bool paint) {
  const ViewPanes& v = view_panes();
  const auto& vp = v.viewport[pane];
  const int x = static_cast<int>(vp[0]), y = static_cast<int>(vp[1]);
  const int w = static_cast<int>(vp[2] - vp[0]), h = static_cast<int>(vp[3] - vp[1]);
  const int number = four ? pane - 1 : 0;
  const int r = redraw_hooks().curveedit_set_view(number, v.window_to_world[pane],
                                                  v.world_to_window[pane], x, y, x + w, y + h);
  if (paint) g_providers.curveedit_paint(number, x, y, w, h);
  return r;
}

// ---- Kept scenes and overlay figures ----------------------------------------

struct KeyedPicture {
  OverlayPicture picture;
  bool normal = false;
};

struct KeptScene {
  GlWindowTarget* window = nullptr;
  GLuint texture = 0;
  int width = 0, height = 0;
  // The kept scene with the panes painted over it; valid once a pane was.
  GLuint painted = 0;
  bool painted_valid = false;
  std::map<uint64_t, KeyedPicture> pictures;
  // The painted copy with the normal pictures over it, while they stay as
  // they are: a present then draws only the transient ones.
  GLuint composed = 0;
  bool composed_valid = false;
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
// In the overlay pass presenting waits for its end.
bool pass_running = false;
bool present_pending = false;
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

KeptScene* kept_current() {
  GlWindowNode* node = gl_window_current();
  if (!node || !node->window) return nullptr;
  if (KeptScene* k = kept_for(node->window)) return k;
  g_kept.emplace_back();
  g_kept.back().window = node->window;
  return &g_kept.back();
}

// Window pixels (y down, integers at centres) onto the 2D overlay's GL
// coordinates of a window of height h.
void pixel_space(int h) {
  glTranslatef(0.5f, static_cast<float>(h) - 0.5f, 0.0f);
  glScalef(1.0f, -1.0f, 1.0f);
}

void scissor_to(const std::array<int, 4>& r, int h) {
  if (r[2] <= r[0] || r[3] <= r[1]) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(r[0], h - r[3], r[2] - r[0], r[3] - r[1]);
}

// Between begin_overlay_2d and end_overlay_2d.
void draw_picture(const OverlayPicture& p, int /*w*/, int h) {
  if (p.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT |
               GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT | GL_CLIENT_PIXEL_STORE_BIT);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  pixel_space(h);
  scissor_to(p.clip, h);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LINE_STIPPLE);
  glLineStipple(4, 0xAAAA);
  glLineWidth(1.0f);
  glColor3f(1.0f, 1.0f, 1.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, p.xy.data());
  for (const OverlayPicture::Command& c : p.commands) {
    switch (c.kind) {
      case OverlayPicture::colour:
        glColor3f(c.v[0], c.v[1], c.v[2]);
        break;
      case OverlayPicture::width:
        glLineWidth(c.v[0]);
        break;
      case OverlayPicture::stipple:
        if (c.v[0] != 0.0f)
          glEnable(GL_LINE_STIPPLE);
        else
          glDisable(GL_LINE_STIPPLE);
        break;
      case OverlayPicture::lines:
      case OverlayPicture::strip:
        if (c.count > 0)
          glDrawArrays(c.kind == OverlayPicture::lines ? GL_LINES : GL_LINE_STRIP, static_cast<GLint>(c.first),
                       static_cast<GLsizei>(c.count));
        break;
      case OverlayPicture::fill_box:
        glRectf(std::min(c.v[0], c.v[2]) - 0.5f, std::min(c.v[1], c.v[3]) - 0.5f, std::max(c.v[0], c.v[2]) + 0.5f,
                std::max(c.v[1], c.v[3]) + 0.5f);
        break;
      case OverlayPicture::image: {
        if (!p.pixels || p.image_size <= 0) break;
        const int half = p.image_size / 2;
        // The top left pixel's corner, in GL window coordinates.
        const float gx = c.v[0] - static_cast<float>(half);
        const float gy = static_cast<float>(h) - (c.v[1] - static_cast<float>(half));
        glRasterPos2f(0.0f, 0.0f);  // window (0.5, h - 0.5): always valid
        glBitmap(0, 0, 0, 0, gx - 0.5f, gy - (static_cast<float>(h) - 0.5f), nullptr);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelZoom(1.0f, -1.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDrawPixels(p.image_size, p.image_size, GL_RGBA, GL_UNSIGNED_BYTE, p.pixels);
        glDisable(GL_BLEND);
        glPixelZoom(1.0f, 1.0f);
        break;
      }
    }
  }
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}

// A textured quad of the whole window.
void draw_texture(GLuint texture, int w, int h) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBegin(GL_QUADS);
  glTexCoord2i(0, 0);
  glVertex2i(0, 0);
  glTexCoord2i(1, 0);
  glVertex2i(w, 0);
  glTexCoord2i(1, 1);
  glVertex2i(w, h);
  glTexCoord2i(0, 1);
  glVertex2i(0, h);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

// The back buffer of the current window (w x h) drawn in 2D from here on,
// without depth, lighting, logic operation or blending.
void begin_back_buffer_2d(int w, int h) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDrawBuffer(GL_BACK);
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_BLEND);
  begin_overlay_2d();
}

// The kept scene of the current window with the figures over it, then a swap.
void show_figures() {
  GlWindowNode* node = gl_window_current();
  if (!node || !node->window) return;
  KeptScene* k = kept_for(node->window);
  int w = 0, h = 0;
  current_size(w, h);
  begin_back_buffer_2d(w, h);
  const GLuint base = k ? (k->painted_valid ? k->painted : k->texture) : 0;
  const bool whole = k && base && k->width == w && k->height == h;
  const bool normals = k && std::any_of(k->pictures.begin(), k->pictures.end(),
                                        [](const auto& e) { return e.second.normal; });
  if (whole && normals && k->composed_valid) {
    draw_texture(k->composed, w, h);
  } else {
    if (base) draw_texture(base, k->width, k->height);
    if (normals)
      for (const auto& [key, p] : k->pictures)
        if (p.normal) draw_picture(p.picture, w, h);
    if (whole && normals) {
      if (!k->composed) glGenTextures(1, &k->composed);
      glBindTexture(GL_TEXTURE_2D, k->composed);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glReadBuffer(GL_BACK);
      glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, w, h, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
      k->composed_valid = true;
    }
  }
  glColor3f(1.0f, 1.0f, 1.0f);
  for (const Figure& f : g_figures) draw_figure(f, h);
  glDisable(GL_SCISSOR_TEST);
  if (k)
    for (const auto& [key, p] : k->pictures)
      if (!p.normal) draw_picture(p.picture, w, h);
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
  pass_running = true;
  const bool markers = section_markers_pass_begin();
  start_point_marker_pass();  // a marker shows until the next redraw
  for (int pane = first; pane <= last; ++pane) {
    result = h.select_pane(pane);
    if (four) {
      const auto& vp = view_panes().viewport[pane];
      const int x0 = round_half(vp[0]), y0 = round_half(vp[1]);
      p.set_pane_clip(1, x0, y0, round_half(vp[2]) - x0, round_half(vp[3]) - y0);
    }
    draw_annotation_overlay();
    if (tri_edit_overlay_pending()) tri_edit_paint_overlay_pane(pane);
    const int edition = edition_number();
    if ((edition == 3 || edition == 4) && either(s, s2, kStateSceneEdit)) p.draw_scene_edit_handles();
    if (either(s, s2, kStateCurveEdit)) {
      hand_curve_editor(pane, four, true);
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
    p.draw_picked_edgeline();
    p.draw_pick_marks();
    p.draw_placement_positions();
    p.draw_split_line();
    if (markers) section_markers_draw_pane(pane);
  }
  section_markers_pass_end(markers);
  p.set_pane_clip(0, 0, 0, 0, 0);
  result = h.select_pane(kept);
  if (either(s, s2, kStateCurveEdit)) result = hand_curve_editor(kept, four, false);
  pass_running = false;
  if (present_pending) overlay_present();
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
    g_kept.emplace_back();
    g_kept.back().window = window;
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
  k->painted_valid = false;
  k->composed_valid = false;
}

namespace {

void delete_textures(KeptScene& k) {
  if (k.texture) glDeleteTextures(1, &k.texture);
  if (k.painted) glDeleteTextures(1, &k.painted);
  if (k.composed) glDeleteTextures(1, &k.composed);
}

}  // namespace

void overlay_release() {
  for (KeptScene& k : g_kept) delete_textures(k);
  g_kept.clear();
  pass_running = present_pending = false;
  g_figures.clear();
  g_overlay_mode = 0;
  g_clip = {};
}

void overlay_forget_window(GlWindowTarget* window) {
  std::erase_if(g_kept, [window](KeptScene& k) {
    if (k.window != window) return false;
    delete_textures(k);
    return true;
  });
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

int overlay_kept_window_count() { return static_cast<int>(g_kept.size()); }

// ---- Pictures -------------------------------------------------------------------------

void OverlayPicture::add_points(Kind kind, const float* points, std::size_t count) {
  Command c{kind, {}, static_cast<uint32_t>(xy.size() / 2), static_cast<uint32_t>(count)};
  xy.insert(xy.end(), points, points + 2 * count);
  commands.push_back(c);
}

void OverlayPicture::append(const OverlayPicture& other) {
  const auto base = static_cast<uint32_t>(xy.size() / 2);
  xy.insert(xy.end(), other.xy.begin(), other.xy.end());
  for (Command c : other.commands) {
    if (c.kind == lines || c.kind == strip) c.first += base;
    commands.push_back(c);
  }
  if (other.pixels) {
    pixels = other.pixels;
    image_size = other.image_size;
  }
}

void overlay_draw_picture(const OverlayPicture& picture) {
  int w = 0, h = 0;
  current_size(w, h);
  draw_picture(picture, w, h);
}

int overlay_put_picture(uint64_t key, OverlayPicture picture, OverlayPut how) {
  KeptScene* k = kept_current();
  if (!k) return 0;
  const auto it = k->pictures.find(key);
  switch (how) {
    case OverlayPut::replace:
      k->pictures[key] = KeyedPicture{std::move(picture), true};
      k->composed_valid = false;
      return 1;
    case OverlayPut::toggle:
      if (it != k->pictures.end()) {
        if (it->second.normal) k->composed_valid = false;
        k->pictures.erase(it);
        return 0;
      }
      k->pictures[key] = KeyedPicture{std::move(picture), false};
      return 1;
    case OverlayPut::amend:
      if (it == k->pictures.end()) return 0;
      if (it->second.normal) k->composed_valid = false;
      it->second.picture.append(picture);
      return 1;
  }
  return 0;
}

void overlay_forget_pictures(const std::function<bool(uint64_t key, bool normal)>& which) {
  GlWindowNode* node = gl_window_current();
  if (!node || !node->window) return;
  if (KeptScene* k = kept_for(node->window))
    if (std::erase_if(k->pictures, [&](const auto& e) { return which(e.first, e.second.normal); }))
      k->composed_valid = false;
}

void overlay_forget_pictures_everywhere(const std::function<bool(uint64_t key, bool normal)>& which) {
  for (KeptScene& k : g_kept)
    if (std::erase_if(k.pictures, [&](const auto& e) { return which(e.first, e.second.normal); }))
      k.composed_valid = false;
}

int overlay_picture_count() {
  GlWindowNode* node = gl_window_current();
  KeptScene* k = node && node->window ? kept_for(node->window) : nullptr;
  return k ? static_cast<int>(k->pictures.size()) : 0;
}

namespace {

std::array<int, 4> g_paint_rect{};

// The rectangle of a window of w x h as GL's x, y, width, height; false when
// nothing of it lies inside.
bool gl_rect(const std::array<int, 4>& r, int w, int h, int& x, int& y, int& rw, int& rh) {
  const int l = std::max(r[0], 0), t = std::max(r[1], 0), rr = std::min(r[2], w), b = std::min(r[3], h);
  if (rr <= l || b <= t) return false;
  x = l, y = h - b, rw = rr - l, rh = b - t;
  return true;
}

}  // namespace

void overlay_paint_begin(int left, int top, int right, int bottom, int fresh) {
  g_paint_rect = {left, top, right, bottom};
  KeptScene* k = kept_current();
  int w = 0, h = 0;
  current_size(w, h);
  begin_back_buffer_2d(w, h);
  if (k && k->texture && k->width == w && k->height == h) {
    // Before the first pane the whole kept scene; then the pane's own part.
    if (k->painted_valid) scissor_to(g_paint_rect, h);
    draw_texture(fresh || !k->painted_valid ? k->texture : k->painted, w, h);
  }
  scissor_to(g_paint_rect, h);
}

void overlay_paint_end() {
  KeptScene* k = kept_current();
  int w = 0, h = 0;
  current_size(w, h);
  glDisable(GL_SCISSOR_TEST);
  if (k && k->texture && k->width == w && k->height == h) {
    if (!k->painted) glGenTextures(1, &k->painted);
    glBindTexture(GL_TEXTURE_2D, k->painted);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glReadBuffer(GL_BACK);
    int x = 0, y = 0, rw = 0, rh = 0;
    if (!k->painted_valid) {
      glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, w, h, 0);
      k->painted_valid = true;
    } else if (gl_rect(g_paint_rect, w, h, x, y, rw, rh)) {
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x, y, rw, rh);
    }
    k->composed_valid = false;
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  end_overlay_2d();
  glPopAttrib();
}

void overlay_present() {
  if (pass_running) {
    present_pending = true;
    return;
  }
  present_pending = false;
  show_figures();
}
