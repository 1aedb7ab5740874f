// Display-list bookkeeping of the drawing code and the frame capture.
#pragma once

#include <cstdint>
#include <vector>

// Records count lists from first as compiled by the drawing code.
void register_display_lists(unsigned first, int count);
// Lists recorded and not freed.
int display_list_count();
// Deletes every recorded list on the current context.
void free_display_lists();

// Frame capture: kind 1 arms it; kind 0 (after each redraw) reads the
// current viewport as RGB rows padded to 4 bytes when armed, else nothing;
// kind 2 ends the capture, keeping the image for capture_image(). 1 when it
// acted, else 0.
int gl_capture_frame(int kind);
// Frees the capture buffer and disarms the capture.
void gl_capture_release();
int gl_capture_armed();

struct CapturedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rows;  // bottom-up, each row padded to 4 bytes
};
const CapturedImage& capture_image();
