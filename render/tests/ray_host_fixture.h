// Test helper: a ray-trace window host on a test's fake plug-in, over a
// fresh scene and a material list holding the default material.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/scene.h"
#include "model/materials.h"
#include "render/ray_trace_window.h"
#include "view/scene_settings.h"

namespace ray_host_fixture {

inline std::unique_ptr<CRylImageDialog> make_host(std::function<bool(RaylunePlugin&)> loader,
                                                  const std::filesystem::path& folder) {
  scene_settings_reset();
  init_current_scene();
  clear_material_list();
  const MaterialEntry d = default_material_entry();
  add_material(kDefaultMaterialName, d.r, d.g, d.b, d.factor);
  auto host = std::make_unique<CRylImageDialog>();
  host->set_plugin_loader(std::move(loader));
  host->app_data_folder = folder;
  host->follow_view_camera = 0;
  host->document_title = "doc";
  return host;
}

}  // namespace ray_host_fixture
