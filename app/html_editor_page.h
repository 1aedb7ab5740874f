// The HTML editor's page and image, without the editor window: the
// template's placeholders filled in (as HTML text), the snapshot's pixels
// turned into RGBA with the page background made transparent, and the
// image written into the texture cache under a fresh stamp.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// "%%HTMLDOCDIR%%" becomes html_dir, "%%CURRDATE%%" the local time as
// "YYYY-MM-DD hh:mm:ss", "%%USER%%" the login name (left as it is when the
// name is empty); the values are escaped as HTML text.
std::string html_template_fill(const std::string& page, const std::string& html_dir, const std::tm& now,
                               const std::string& user);
// The same with the program's html folder, the clock and the login name.
std::string html_template_fill_now(const std::string& page);

// RGBA of width × height RGB pixels, alpha 255; with transparent, every
// pixel equal in all three bytes to the key colour (components 0-1, each
// × 255.9 cut to a byte) gets alpha 0.
std::vector<uint8_t> html_image_rgba(const uint8_t* rgb, int width, int height, bool transparent,
                                     const float key[3]);

// The image written as "tx<stamp>.png" into the texture cache folder (the
// stamp a new modification stamp: two images in one second differ). The
// path, or empty when it could not be written.
std::filesystem::path html_image_write(const std::vector<uint8_t>& rgba, int width, int height);
