// The scene background's image slots: 0 the background image, 1 its
// 108 x 108 thumbnail, 2 and 3 saved copies of both while the scene page is
// open. Made at the view's GL set-up, kept across the texture clean-up,
// emptied when a document starts or a scene is taken over. UI thread.
#pragma once

#include <filesystem>
#include <string>

struct TextureImage;

inline constexpr int kBackgroundSlots = 4;
inline constexpr int kBackgroundThumbSide = 108;

// Four new, cleared records (registered as a kept set). 1.
int create_background_slots();
// Frees the four records and makes them anew. 1.
int reset_background_slots();
bool is_background_slot(const TextureImage* image);
TextureImage* background_slot(int slot);
// 1 when slot 0 holds an image.
int texture_image_present();
// Slot 0's stored width and height. 1 when it holds an image.
int background_image_size(int* width, int* height);
// 1 when slot 0 holds an image: the one it held (nothing is reloaded) or
// the file loaded now; 0 for a missing argument or slot, or a failed load.
int load_background_image(const std::filesystem::path& folder, const std::string& file_name);
// Loads the file (the folder, the document's folder, the texture cache, the
// textures folder) into slot 0, replacing its image; makes the thumbnail and
// slot 0's texture object. 0, slot 0 as it was, when nothing loads.
int load_background_image_file(const std::filesystem::path& folder, const std::string& file_name,
                               const std::filesystem::path& document_dir = {});
// Slot 1 := slot 0 resampled to 108 x 108 (aspect not kept). 1 when made.
int make_background_thumbnail();
void bind_background_texture();
void unbind_background_texture();
// Slot 1's pixels at the lower left corner when it holds them.
void draw_background_thumbnail();
// Slot 2 := copy of slot 0, slot 3 := copy of slot 1. 1.
int backup_background_slots();
// Frees slots 2 and 3 and makes them empty. 1.
int drop_background_backup();
// Slot 0 := slot 2, slot 1 := slot 3, then the backup dropped. 1.
int restore_background_slots();
