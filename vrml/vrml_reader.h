// The VRML 1.0 and 2.0 import: reads a .wrl file and converts its face sets,
// primitive shapes, materials, textures and lights into model records.
#pragma once

#include <filesystem>

// 1 when the file was read: the work buffer holds the converted ROOT tree,
// the file's materials are in the model buffer and its lights wait for
// vrml_apply_lights_to_scene (vrml/vrml_lights.h). 0 when nothing could be
// read or memory ran out (with a message); the model and work buffers are then
// as they were before.
int read_vrml_file(const std::filesystem::path& path);
