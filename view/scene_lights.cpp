#include "view/scene_lights.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/scene.h"
#include "core/shell.h"
#include "view/gl_state_calls.h"

namespace {

int g_lights_set = 0;  // GL lights enabled by the last call
int g_named_first = 0, g_named_last = 0;

constexpr float kVrmlStart[3] = {0.0f, 100.0f, 100.0f};

float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool usable(const int32_t* model, int n) {
  float intensity = 0.0f;
  return light_casts_shadows(model, n) && get_light_intensity(model, n, &intensity) && intensity > 0.0f;
}

void set_light(GLenum light, const int32_t* model, int n) {
  const GlStateCalls& gl = gl_state_calls();
  float p[3] = {0, 0, 0}, t[3] = {0, 0, 0}, rgb[3] = {1, 1, 1}, intensity = 1.0f, word31 = -1.0f,
        angle = 45.0f;
  int32_t type = 0;
  get_light_position(model, n, p);
  get_light_target(model, n, t);
  get_light_colour(model, n, rgb);
  get_light_intensity(model, n, &intensity);
  get_light_word31(model, n, &word31);
  get_light_spot_angle(model, n, &angle);
  get_light_word24(model, n, &type);
  const GLfloat colour[4] = {unit(rgb[0] * intensity), unit(rgb[1] * intensity), unit(rgb[2] * intensity),
                             1.0f};
  static const GLfloat kNone[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  gl.light_fv(light, GL_AMBIENT, kNone);
  gl.light_fv(light, GL_DIFFUSE, colour);
  gl.light_fv(light, GL_SPECULAR, colour);
  const bool vrml = word31 >= 0.0f;
  GLfloat position[4] = {p[0], p[1], p[2], 1.0f};
  GLfloat direction[3] = {0.0f, 0.0f, -1.0f};
  GLfloat cutoff = 180.0f;
  if (type == kLightDirectional) {
    // The way towards the light: from the target to the position.
    for (int k = 0; k < 3; ++k) position[k] = p[k] - t[k];
    position[3] = 0.0f;
    if (position[0] == 0.0f && position[1] == 0.0f && position[2] == 0.0f) position[2] = 1.0f;
  } else if (type == kLightSpot) {
    if (vrml && std::equal(p, p + 3, kVrmlStart)) {
      // Directional: the position is the way towards the light.
      position[0] = -t[0];
      position[1] = -t[1];
      position[2] = -t[2];
      position[3] = 0.0f;
    } else {
      for (int k = 0; k < 3; ++k) direction[k] = vrml ? t[k] : t[k] - p[k];
      cutoff = std::clamp(vrml ? angle : angle / 2.0f, 0.0f, 90.0f);
    }
  }
  gl.light_fv(light, GL_POSITION, position);
  gl.light_fv(light, GL_SPOT_DIRECTION, direction);
  gl.light_f(light, GL_SPOT_CUTOFF, cutoff);
  gl.enable(light);
}

void name_left_out(int first, int last, int max_lights) {
  if (first == g_named_first && last == g_named_last) return;
  g_named_first = first;
  g_named_last = last;
  const std::string text = scene_lights_left_out_text(first, last, max_lights);
  if (shell_services().set_status_text)
    shell_services().set_status_text(text.c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

std::string scene_lights_left_out_text(int first, int last, int max_lights) {
  char text[160];
  if (first == last)
    std::snprintf(text, sizeof text, "Light %d of the scene is not drawn: the view shows at most %d lights.",
                  first, max_lights);
  else
    std::snprintf(text, sizeof text,
                  "Lights %d to %d of the scene are not drawn: the view shows at most %d lights.", first,
                  last, max_lights);
  return text;
}

void scene_lights_reset() {
  g_lights_set = 0;
  g_named_first = g_named_last = 0;
}

int apply_scene_lights(const int32_t* model) {
  const GlStateCalls& gl = gl_state_calls();
  GLint max_lights = 8;
  gl.get_integer(GL_MAX_LIGHTS, &max_lights);
  max_lights = std::max(max_lights, 1);
  std::vector<int> lights;
  const int count = model ? count_scene_lights(model) : 0;
  for (int n = 1; n <= count; ++n)
    if (usable(model, n)) lights.push_back(n);
  const int used = std::min(static_cast<int>(lights.size()), static_cast<int>(max_lights));
  for (int i = 0; i < used; ++i) set_light(static_cast<GLenum>(GL_LIGHT0 + i), model, lights[static_cast<std::size_t>(i)]);
  for (int i = std::max(used, 1); i < g_lights_set; ++i) gl.disable(static_cast<GLenum>(GL_LIGHT0 + i));
  if (used == 0 && g_lights_set > 0) {
    // Light 0 goes back to the GL's start values for the head light.
    static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const GLfloat kForward[3] = {0.0f, 0.0f, -1.0f};
    gl.light_fv(GL_LIGHT0, GL_SPECULAR, kWhite);
    gl.light_fv(GL_LIGHT0, GL_SPOT_DIRECTION, kForward);
    gl.light_f(GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f);
  }
  g_lights_set = used;
  if (static_cast<int>(lights.size()) > used)
    name_left_out(lights[static_cast<std::size_t>(used)], lights.back(), max_lights);
  else
    g_named_first = g_named_last = 0;
  return used;
}
