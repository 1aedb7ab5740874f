// Lights of a VRML file: DirectionalLight, PointLight and SpotLight nodes are
// recorded while the file is traversed and replace the scene's lights once
// the document has merged the file.
#pragma once

#include <cstdint>
#include <vector>

struct VrmlLight {
  double position[3] = {0, 100, 100};
  double target[3] = {0, 0, 0};  // the direction of directional and spot lights
  double colour[3] = {1, 1, 1};
  double intensity = 1.0;
  int32_t directional = 0;  // 0 point light, 1 directional and spot lights
  int32_t enabled = 1;
  int32_t on = 1;
  double attenuation = 0.5;
  double spot_angle = 45.0;  // degrees
};

enum VrmlLightKind : int { kVrmlPointLight = 1, kVrmlDirectionalLight = 2, kVrmlSpotLight = 3 };

// The values a light node gives; null for those it does not.
struct VrmlLightValues {
  const float* position = nullptr;
  const float* target = nullptr;
  const float* colour = nullptr;
  const float* intensity = nullptr;
  const int32_t* on = nullptr;
  const float* attenuation = nullptr;
  const float* spot_angle = nullptr;  // degrees
};

// Appends a light of the kind with the start values and the values given.
void vrml_add_light(int kind, const VrmlLightValues& values);
// The lights recorded since the last apply or clear.
const std::vector<VrmlLight>& vrml_lights();
void vrml_clear_lights();

// Replaces the lights of the model's SCENE by the recorded ones (the scene
// is left alone when none was recorded) and empties the list.
void vrml_apply_lights_to_scene(int32_t* model);
