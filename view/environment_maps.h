// Environment mapping: five program-wide image slots (0 the environment
// image, 1 its 108 x 108 display copy, 2 and 3 their backups while the scene
// page is open, 4 a 128 x 128 checkerboard named "dynamic"), and the sphere-map
// pass that mirrors slot 0 on reflective materials. The switch that turns the
// pass on is the scene settings' environment map flag.
#pragma once

#include <filesystem>
#include <string>

struct TextureImage;

inline constexpr int kEnvironmentSlots = 5;

// Slot 0 to 4; null when not made.
TextureImage* environment_image(int slot);
// Makes the five slots (freeing earlier ones) and the checkerboard in slot 4;
// the slots stay when other images are freed. 1, or 0 when memory is short.
int create_environment_images();
bool is_environment_image(const TextureImage* image);
// Slot 2 := copy of slot 0 with its texture object; slot 3 := copy of slot 1. 1.
int backup_environment_images();
// Frees slots 2 and 3. 1.
int drop_environment_backup();
// Slot 0 := slot 2 with its texture object, slot 1 := slot 3; then frees
// slots 2 and 3. 0 when there was no backup, else 1.
int restore_environment_images();
// Frees the five slots and makes them anew. 1.
int reset_environment_maps();

// 128 x 128 RGBA checks of 16 x 16: grey 192 where (column / 16 + row / 16)
// is even, else black; named "dynamic". 1, or 0 for no image.
int make_checkerboard_image(TextureImage* image);
// Slot 1 := slot 0 resampled to 108 x 108 (no aspect keeping). 1 when made.
int make_environment_thumbnail();
// Decal mode and sphere-map generation of S and T, enabled; and disabled.
void begin_sphere_map_generation();
void end_sphere_map_generation();

// The scene's switch: the current scene settings' environment map flag
// (view/scene_settings.h). The setter stores 0 or 1 and answers 1.
int get_environment_mapping();
int set_environment_mapping(int value);
// Loads slot 0 unless it holds an image already; 1 when it holds one after.
int load_environment_map(const std::filesystem::path& folder, const std::string& file_name);
// Loads the file into slot 0 (from the folder, the document's folder, the
// cache or the textures folder), makes slot 1 and slot 0's texture object.
// 1, or 0 (slots as they were) when a name is missing or nothing loads.
int load_environment_image(const std::filesystem::path& folder, const std::string& file_name,
                           const std::filesystem::path& document_dir = {});
int environment_image_loaded();
int environment_checker_loaded();
std::string get_environment_image_folder();
std::string get_environment_image_file();
// Sphere-map generation with slot 0 (slot 4) bound and texturing on.
void begin_environment_mapping();
int begin_checker_environment_mapping();
void end_environment_mapping();
// Slot 1's (slot 0's) pixels at raster position (0, 0) when loaded.
void draw_environment_thumbnail();
void draw_environment_image();
