// The view's image template: one program-wide reference picture laid on a
// rectangle in an axis plane (the plane through the origin normal to
// `direction`), drawn as a textured quad while `show` is on and a picture is
// loaded. Zero and empty at start. UI thread.
#pragma once

#include <filesystem>
#include <string>

#include "texture/texture_files.h"

struct ImageTemplate {
  std::string path;    // full path of the picture
  int show = 0;        // the view draws it
  int direction = 0;   // normal axis: 0 X, 1 Y, 2 Z; 3 gives no rectangle
  float minimum[3] = {0, 0, 0};
  float maximum[3] = {0, 0, 0};
  TextureImage image;                    // the loaded picture (RGBA, bottom row first)
  const TextureImage* loaded = nullptr;  // &image once a picture loaded
};

ImageTemplate& image_template();
// Back to the start state; the picture's texture object is deleted.
void reset_image_template();

// Empties the picture (its texture object deleted); loaded := null.
void clear_template_image();
// Clears the picture and loads folder/file_name at the file's size. 1 and
// loaded set, or 0 with the picture left empty.
int load_template_image(const std::filesystem::path& folder, const std::string& file_name);
// The picture's size as the file has it (0 without a picture).
int template_image_width();
int template_image_height();

// The rectangle's four corners, 12 floats: (u min, v min), (u min, v max),
// (u max, v max), (u max, v min) in the plane's two axes (X: Y, Z; Y: X, Z;
// Z: X, Y), the normal coordinate 0. 0 with zeros without a loaded
// picture; direction 3 (or any other) gives 1 with zeros.
int get_template_corners(float corners[12]);
int get_template_show();
void set_template_show(int on);
const TextureImage* get_template_image();

// Draws the template into the current pane when shown and loaded (the
// picture's bottom row at v min). Nothing in GL_SELECT mode.
void draw_image_template();
