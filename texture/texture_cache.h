// The texture cache: the user's folder of texture images taken from model
// files, kept as PNG files so that the model's texture records can name them.
// The folder is "texturecache" in the user home folder (made with mode 0700
// when missing); "txcopy.log" in it lists each file stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The cache folder (texture_cache_set_dir's while one is set).
std::filesystem::path texture_cache_dir();
// Tests: another cache folder; empty goes back to the home folder's.
void texture_cache_set_dir(const std::filesystem::path& dir);

// Stores width x height RGBA pixels as a PNG file in the cache under the base
// name (a name with a folder part, "." or "..", or control characters is
// refused). A file of that name with other contents is left alone: the image
// goes under stem + "00" + extension, "01" ... (three digits and more past
// 99), the first free or identical one; an identical file is taken as it is.
// New files are created exclusively. The path of the stored file, empty when
// nothing could be stored.
std::filesystem::path store_texture_png_in_cache(const uint8_t* rgba, int width, int height,
                                                 const std::string& name);

// Gives the QNR reader the cache as the place of the texture images it reads,
// and the QNR collection the search for the images texture records name.
void texture_cache_install();
