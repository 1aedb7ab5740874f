// The object library's items on disk: an item file "<name>.dct" whose first
// word is "model" and the rest of that line the model's file name relative
// to the item's folder, beside its model "<name>.rv" and its thumbnail
// "<name>.bmp", in a folder tree under the library's root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The folder part of a path, up to and with its last separator ('/' or
// '\\'); empty when it has none.
std::string library_item_folder(const std::string& path);

// The model an item file names: its folder part followed by the name after
// "model" (backslashes taken as separators). None when the file cannot be
// read, its first word is not "model", the name is empty, or the model's
// path leaves the root (an empty root: no check).
std::optional<std::filesystem::path> library_item_model(const std::string& item_file,
                                                        const std::filesystem::path& root);

// Writes the item file naming the model file (a bare file name); 1, or 0.
int write_library_item(const std::filesystem::path& item_file, const std::string& model_name);

// The thumbnail's side in pixels.
constexpr int kLibraryThumbSide = 100;
// A kLibraryThumbSide square, top row first, RGB, of the largest centred
// square of an RGB image (top row first, rows unpadded); white without an
// image.
std::string library_thumbnail(const unsigned char* rgb, int width, int height);
