#include "view/scene_images.h"

#include <string>

#include "view/background_slots.h"
#include "view/environment_maps.h"
#include "view/scene_settings.h"

int take_scene_image(int environment, const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (name.empty()) return 0;
  const std::filesystem::path folder = file.parent_path();
  if (!(environment ? load_environment_image(folder, name) : load_background_image_file(folder, name))) return 0;
  if (environment) {
    set_envmap_dir(folder.string().c_str());
    set_envmap_image(name.c_str());
  } else {
    set_background_image_dir(folder.string().c_str());
    set_background_image(name.c_str());
  }
  return 1;
}
