// The scene's background and environment images taken from a file: the
// image loaded and the scene settings pointed at its folder and name. Used
// by the Scene page and by the jewelry textures.
#pragma once

#include <filesystem>

// environment 0 the background image, 1 the environment image. 1 when the
// image loaded (the settings then name it); 0 for a path without a file
// name or an image that does not load, the settings as they were.
int take_scene_image(int environment, const std::filesystem::path& file);
