// The object library's items on disk: an item file "<name>.dct" whose first
// word is "model" and the rest of that line the model's file name relative
// to the item's folder, beside its model "<name>.rv" and its thumbnail
// "<name>.bmp", in a folder tree under the library's root.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

// The folder part of a path, up to and with its last separator ('/' or
// '\\'); empty when it has none.
std::string library_item_folder(const std::string& path);

// The model name of an item file's text: after the first word "model"
// (whitespace before it skipped, read no further than 104 characters), the
// rest of its line less leading blanks and tabs, up to a CR, LF or the end
// (at most 4096 characters). None when the word is not "model" or the name
// is empty or longer.
std::optional<std::string> read_library_item_name(std::istream& in);

// The model an item file names: its folder part followed by the name read
// above (backslashes taken as separators). None when the file cannot be
// read, it names no model, the name is absolute (a separator or a drive in
// front), or the model's path, resolved through existing links, leaves the
// root (an empty root: no check).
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
