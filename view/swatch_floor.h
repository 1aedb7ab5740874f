// The floor picture of the material swatch: four program-wide texture image
// slots (the floor as loaded or the built-in chessboard, its 108 x 108 copy,
// and two spare slots for saved copies of both). Made at the view's GL
// set-up, kept across the texture clean-up, rebuilt by the scene reset. The
// floor is loaded once; a second load keeps what the slot holds. UI thread.
#pragma once

#include <filesystem>
#include <string>

struct TextureImage;

inline constexpr int kSwatchFloorSlots = 4;
inline constexpr int kSwatchFloorSide = 108;

// Makes the four empty records (registering them as a kept set). 1.
int create_swatch_floor_slots();
// Frees the four records and makes them anew. 1.
int reset_swatch_floor_slots();
bool is_swatch_floor_slot(const TextureImage* image);
// Slot 0 floor, 1 swatch copy, 2 and 3 spare; null when not made.
TextureImage* swatch_floor_slot(int slot);
// Loads folder/file_name (else the usual texture folders; not found: the
// built-in chessboard) into the floor slot when it holds no picture yet,
// makes the swatch copy and the floor's texture object (when a context is
// current). 1 when the floor holds a picture after, 0 for a missing argument.
int load_swatch_floor_texture(const std::filesystem::path& folder, const std::string& file_name);
// Binds the floor's texture object and enables 2D texturing; disables it.
void bind_swatch_floor();
void unbind_swatch_floor();
