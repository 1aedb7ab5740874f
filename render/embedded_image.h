// The embedded-mode image block (switch -xw with -xr): each shown frame of
// the view is copied into the shared block as RGB rows from the top of the
// image down, and the block's last byte tells the reader the frame status.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies an RGBA image whose rows run bottom-up into dst as tight RGB rows
// from the top down, as many whole rows as fit in dst_size bytes. The rows
// copied.
int rgba_rows_to_rgb_top_first(const uint8_t* src, int width, int height, uint8_t* dst,
                               std::size_t dst_size);

// The status byte of a frame status code: 1 gives 0, 2 gives 1, 3 gives 2,
// 4 gives 3, anything else 255.
uint8_t embedded_status_byte(int code);

// With a block: reads the current GL window's back buffer and writes it into
// the block (the status byte left alone). 1, or 0 without a block, without a
// window or without memory.
int embedded_copy_back_buffer();
// With a block: writes the status byte of code into its last byte. 1, or 0
// without a block.
int embedded_set_frame_status(int code);
// Whether the program runs in embedded (quiet) mode.
int IsEmbeddedMode();

// Puts the embedded-mode copy and the pick buffers of the selection into the
// hooks of the 3D view. The program calls it at start-up.
void render_view_hooks_install();
