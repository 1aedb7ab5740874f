// The forms painted as textures: a circle or an arrow dragged over the view
// becomes a transparent image that the texture application lays on the
// model. This is the window-free part: the program-wide form state with its
// line widths, the drag's end point, the arrow's outline, the image's size
// and the form's points inside it, the key colour that marks the background,
// and the exclusive creation of the image file "tx<n>.png". Drawing the form
// into pixels is the command's (a memory bitmap).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Form kinds; the tools window uses the circle and the arrow.
constexpr int kFormNone = 0, kFormCircle = 1, kFormEllipse = 2, kFormSquare = 3, kFormRectangle = 4,
              kFormArrow = 5;

struct TextureFormState {
  int kind = kFormNone;
  int pen_width = 5;  // the outline being drawn, pixels
  int start[2] = {0, 0}, end[2] = {0, 0};  // the last form, view window pixels
  int box[4] = {0, 0, 0, 0};               // xmin, ymin, xmax, ymax of the last form
  std::filesystem::path image_file;        // where the last form's image went
  float colour[3] = {0, 0, 0};             // the paint foreground, 0..1
  bool dragging = false;                   // a drag shows the form from start to end
};
TextureFormState& texture_form_state();

// The line widths and head length are the texture marker's values
// (marker_values.h, set from the settings at start-up). Each setter returns
// the previous value; the circle's also sets the pen.
int get_circle_line_width();
int set_circle_line_width(int width);
int get_arrow_line_width();
int set_arrow_line_width(int width);
int get_arrowhead_length();
int set_arrowhead_length(int length);

// The drag's end point for the cursor: a circle and a square keep equal
// sides (the larger of |dx| and |dy| on both axes, each with its own sign).
void form_drag_end(int kind, const int start[2], const int cursor[2], int out[2]);

// The arrow from (x0, y0) to (x1, y1) with the state's shaft width and head
// length: seven points, rounded. False (out untouched) when the points
// coincide: such an arrow has no outline.
bool arrow_polygon(int x0, int y0, int x1, int y1, int out[7][2]);

// The image a form is drawn into: its size and the form's two points in it.
struct FormImageLayout {
  int width = 0, height = 0;
  int first[2] = {0, 0}, second[2] = {0, 0};
  int pen_width = 0;
};
// From the state's kind, pen width and box: false for no form, an arrow
// without outline or an empty image.
bool form_image_layout(const TextureFormState& form, const int first[2], const int second[2],
                       FormImageLayout* out);

// The colour of the background: the foreground's components less one (1
// where a component is 0), so that it never equals the foreground.
void form_key_colour(const uint8_t foreground[3], uint8_t key[3]);
// RGB pixels (top row first) as RGBA: alpha 0 on the key colour, else 255.
std::vector<uint8_t> form_pixels_with_alpha(const uint8_t* rgb, int width, int height, const uint8_t key[3]);

// Makes a new empty file "tx<n>.png" in the folder, created exclusively:
// n starts at first and moves on while the name is taken. Empty on failure.
std::filesystem::path create_form_image_file(const std::filesystem::path& folder, uint32_t first);
// Writes RGBA pixels as a form image: to path when it is given, else to a new
// "tx<n>.png" in the texture cache, n from the modification stamp clock. The
// file written, empty when nothing was written (no file left behind).
std::filesystem::path write_form_image(const std::vector<uint8_t>& rgba, int width, int height,
                                       const std::filesystem::path& path);
