#include "vrml/vrml_lights.h"

#include "core/alloc.h"
#include "core/model_room.h"
#include "core/records.h"
#include "core/scene.h"

namespace {

std::vector<VrmlLight>& lights() {
  static std::vector<VrmlLight> list;
  return list;
}

void copy3(double* to, const float* from) {
  for (int k = 0; k < 3; ++k) to[k] = from[k];
}

}  // namespace

void vrml_add_light(int kind, const VrmlLightValues& v) {
  VrmlLight l;
  if (v.position) copy3(l.position, v.position);
  if (v.target) copy3(l.target, v.target);
  if (v.colour) copy3(l.colour, v.colour);
  if (v.intensity) l.intensity = *v.intensity;
  if (v.on) l.on = *v.on ? 1 : 0;
  if (v.attenuation) l.attenuation = *v.attenuation;
  if (v.spot_angle) l.spot_angle = *v.spot_angle;
  l.directional = kind == kVrmlPointLight ? 0 : 1;
  l.enabled = 1;
  try {
    lights().push_back(l);
  } catch (...) {
    // A light that cannot be stored is dropped.
  }
}

const std::vector<VrmlLight>& vrml_lights() { return lights(); }

void vrml_clear_lights() { std::vector<VrmlLight>().swap(lights()); }

void vrml_apply_lights_to_scene(int32_t* model) {
  std::vector<VrmlLight>& list = lights();
  if (list.empty() || !model) {
    vrml_clear_lights();
    return;
  }
  if (model == model_buffer) {
    // Room for a SCENE and the lights (a record header each, at most 99 words).
    const std::size_t need = static_cast<std::size_t>(rec_totlen(model)) + 200 * (list.size() + 1);
    if (!model_buffer_room(need)) {
      // No room: the scene keeps its lights, as when there are none to apply.
      vrml_clear_lights();
      return;
    }
    model = model_buffer;
  }
  for (int n = count_scene_lights(model); n >= 1; --n) delete_scene_light(model, n);
  for (const VrmlLight& l : list) {
    if (!add_scene_light(model)) break;
    const int n = count_scene_lights(model);
    set_light_position(model, n, static_cast<float>(l.position[0]), static_cast<float>(l.position[1]),
                       static_cast<float>(l.position[2]));
    set_light_target(model, n, static_cast<float>(l.target[0]), static_cast<float>(l.target[1]),
                     static_cast<float>(l.target[2]));
    set_light_colour(model, n, static_cast<float>(l.colour[0]), static_cast<float>(l.colour[1]),
                     static_cast<float>(l.colour[2]));
    set_light_intensity(model, n, static_cast<float>(l.intensity));
    set_light_word24(model, n, l.directional);
    set_light_shadows(model, n, l.enabled);
    if (!l.on) set_light_intensity(model, n, static_cast<float>(-l.intensity));
    set_light_word31(model, n, static_cast<float>(l.attenuation));
    set_light_spot_angle(model, n, static_cast<float>(l.spot_angle));
  }
  vrml_clear_lights();
}
