#include "view/gl_materials.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/materials.h"
#include "view/clip_state.h"
#include "view/display_values.h"
#include "view/gl_state_calls.h"
#include "view/gl_windows.h"
#include "view/scene.h"

namespace {

// What the last sync saw of the model's MATERIALS groups.
uint64_t g_seen_materials = 0;
bool g_model_defines_default = false;

uint64_t fnv(uint64_t h, int32_t w) {
  for (int k = 0; k < 4; ++k) {
    h ^= static_cast<uint32_t>(w) >> (8 * k) & 0xffu;
    h *= 1099511628211ull;
  }
  return h;
}

float unit(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

float alpha_of(double transparency) { return 1.0f - 0.8f * unit(transparency); }

void set_alphas(MaterialEntry& m, float a) {
  m.ambient_rgba[3] = m.diffuse_rgba[3] = m.specular_rgba[3] = m.emission_rgba[3] = a;
}

// The entry with every channel held to 0..1 and the alphas given.
MaterialEntry drawn_values(const MaterialEntry& m, float alpha) {
  MaterialEntry e = m;
  for (float* c : {e.ambient_rgba, e.diffuse_rgba, e.specular_rgba, e.emission_rgba})
    for (int k = 0; k < 3; ++k) c[k] = unit(c[k]);
  e.gl_shininess = std::clamp(e.gl_shininess, 0.0f, 128.0f);
  if (!(e.gl_shininess >= 0.0f)) e.gl_shininess = 0.0f;
  set_alphas(e, alpha);
  return e;
}

void send_material(const MaterialEntry& e) {
  const GlStateCalls& gl = gl_state_calls();
  gl.colour_material(GL_FRONT_AND_BACK, GL_DIFFUSE);
  gl.enable(GL_COLOR_MATERIAL);
  gl.material_fv(GL_FRONT_AND_BACK, GL_AMBIENT, e.ambient_rgba);
  gl.material_fv(GL_FRONT_AND_BACK, GL_DIFFUSE, e.diffuse_rgba);
  gl.material_fv(GL_FRONT_AND_BACK, GL_SPECULAR, e.specular_rgba);
  gl.material_fv(GL_FRONT_AND_BACK, GL_EMISSION, e.emission_rgba);
  gl.material_f(GL_FRONT_AND_BACK, GL_SHININESS, e.gl_shininess);
  gl.colour_4fv(e.diffuse_rgba);
}

// The object's material name as its record holds it ("" for none), read
// without writing "default" into the record.
std::string record_material_name(const int32_t* object) {
  if (!object || get_record_listdepth(object) != LEVEL_OBJECT || !is_surface_like_record(object))
    return {};
  const char* name = get_record_material_name(object);
  const std::string s(name, strnlen(name, 15));
  return s.empty() ? std::string(kDefaultMaterialName) : s;
}

struct Deferred {
  const int32_t* object;
  double depth;
  std::function<void()> draw;
};

std::vector<Deferred> g_deferred;
bool g_collecting = false;

GLint g_saved_depth_func = GL_LESS;

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
};
Picture g_picture;

}  // namespace

void sync_materials_with_model() {
  uint64_t h = 1469598103934665603ull;
  bool any = false, defines_default = false;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (rec_subtype(g) != MATERIALS) return true;
    any = true;
    for (const int32_t* w = g; w != rec_end(g); ++w) h = fnv(h, *w);
    rec_for_each_child(g, [&](int32_t* m) {
      defines_default = defines_default || record_name(m) == kDefaultMaterialName;
      return !defines_default;
    });
    return true;
  });
  if (!any) h = 0;
  if (h == g_seen_materials) return;
  g_seen_materials = h;
  g_model_defines_default = defines_default;
  if (any) load_materials_from_model();
}

const MaterialEntry* object_display_material(const int32_t* object) {
  if (!get_use_materials()) return nullptr;
  const std::string name = record_material_name(object);
  if (name.empty() || (name == kDefaultMaterialName && !g_model_defines_default)) return nullptr;
  return material_lookup_cached(name.c_str());
}

void apply_plain_material(const float rgb[3]) {
  const GlStateCalls& gl = gl_state_calls();
  static const GLfloat kNone[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  gl.colour_material(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  gl.enable(GL_COLOR_MATERIAL);
  gl.material_fv(GL_FRONT_AND_BACK, GL_SPECULAR, kNone);
  gl.material_fv(GL_FRONT_AND_BACK, GL_EMISSION, kNone);
  gl.material_f(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
  const GLfloat c[4] = {unit(rgb[0]), unit(rgb[1]), unit(rgb[2]), 1.0f};
  gl.colour_4fv(c);
}

void apply_material_values(const MaterialEntry& m) {
  send_material(drawn_values(m, alpha_of(m.factor[kMatTransparency])));
}

void apply_object_display_material(const int32_t* object, const float plain_rgb[3]) {
  if (const MaterialEntry* m = object_display_material(object))
    apply_material_values(*m);
  else
    apply_plain_material(plain_rgb);
}

void apply_object_display_material(const int32_t* object) {
  apply_object_display_material(object, display_values().front().data());
}

void apply_material_transparency(MaterialEntry& m) { set_alphas(m, alpha_of(m.factor[kMatTransparency])); }

bool material_is_transparent(const MaterialEntry& m) { return m.factor[kMatTransparency] > 0.0; }

void begin_material_transparency(const MaterialEntry& m) {
  const GlStateCalls& gl = gl_state_calls();
  gl.enable(GL_BLEND);
  gl.blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  apply_material_values(m);
}

void end_material_transparency(const MaterialEntry& m) {
  gl_state_calls().disable(GL_BLEND);
  send_material(drawn_values(m, 1.0f));
}

bool material_has_overlay_alpha(const MaterialEntry& m) { return m.overlay_alpha > 0.0; }

void begin_material_overlay(const MaterialEntry& m) {
  const GlStateCalls& gl = gl_state_calls();
  gl.enable(GL_POLYGON_OFFSET_FILL);
  gl.polygon_offset(-1.0f, 1.0f);
  gl.get_integer(GL_DEPTH_FUNC, &g_saved_depth_func);
  gl.depth_func(GL_LEQUAL);
  gl.enable(GL_BLEND);
  send_material(drawn_values(m, unit(m.overlay_alpha)));
}

void end_material_overlay(const MaterialEntry& m) {
  const GlStateCalls& gl = gl_state_calls();
  gl.disable(GL_POLYGON_OFFSET_FILL);
  gl.depth_func(static_cast<GLenum>(g_saved_depth_func));
  gl.disable(GL_BLEND);
  send_material(drawn_values(m, 1.0f));
}

bool object_drawn_transparent(const int32_t* object) {
  const MaterialEntry* m = object_display_material(object);
  return m && material_is_transparent(*m);
}

void begin_transparent_objects() {
  g_deferred.clear();
  g_collecting = true;
}

bool defer_transparent_object(const int32_t* object, const float lo[3], const float hi[3],
                              std::function<void()> draw) {
  if (!g_collecting) return false;
  const double centre[3] = {(double{lo[0]} + hi[0]) / 2, (double{lo[1]} + hi[1]) / 2,
                            (double{lo[2]} + hi[2]) / 2};
  try {
    g_deferred.push_back(Deferred{object, clip_eye_depth(centre), std::move(draw)});
  } catch (const std::bad_alloc&) {
    return false;  // no room to wait: drawn at once
  }
  return true;
}

void draw_transparent_objects() {
  g_collecting = false;
  std::vector<Deferred> items;
  items.swap(g_deferred);
  // Eye depth grows towards the eye: the farthest has the least.
  std::stable_sort(items.begin(), items.end(),
                   [](const Deferred& a, const Deferred& b) { return a.depth < b.depth; });
  for (const Deferred& d : items) {
    const MaterialEntry* m = object_display_material(d.object);
    if (m) begin_material_transparency(*m);
    if (d.draw) d.draw();
    if (m) end_material_transparency(*m);
  }
}

std::size_t transparent_objects_waiting() { return g_deferred.size(); }

int save_view_background(int /*which*/) {
  int w = 0, h = 0;
  if (GlWindowNode* n = gl_window_current(); n && n->window) n->window->ClientSize(w, h);
  free_view_background();
  if (w <= 0 || h <= 0) return 0;
  try {
    g_picture.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  } catch (const std::bad_alloc&) {
    free_view_background();
    return 0;
  }
  g_picture.width = w;
  g_picture.height = h;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, g_picture.rgba.data());
  return 1;
}

int restore_view_background() {
  if (g_picture.rgba.empty()) return 0;
  // The whole window's picture at its origin, cut to the active pane.
  const auto& pane = view_panes().viewport[static_cast<std::size_t>(view_panes().active_pane) % 5];
  glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glViewport(0, 0, g_picture.width, g_picture.height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(static_cast<GLint>(pane[0]), static_cast<GLint>(pane[1]), static_cast<GLsizei>(pane[2] - pane[0]),
            static_cast<GLsizei>(pane[3] - pane[1]));
  begin_overlay_2d();
  glRasterPos2i(0, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDrawPixels(g_picture.width, g_picture.height, GL_RGBA, GL_UNSIGNED_BYTE, g_picture.rgba.data());
  end_overlay_2d();
  glPopAttrib();
  return 1;
}

void free_view_background() { g_picture = Picture{}; }
