// Arbitrary bytes as a scene description file: read into the default scene,
// the material list and the light list, written out, and the written text
// read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/materials.h"
#include "view/scene_file.h"
#include "view/scene_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scene_settings_reset();
  clear_material_list();
  const MaterialEntry d = default_material_entry();
  add_material(kDefaultMaterialName, d.r, d.g, d.b, d.factor);
  read_scene_text(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string text = scene_file_text();
  read_scene_text(text);
  scene_file_text();
  clear_render_lights();
  clear_material_list();
  return 0;
}
