// The view's frames in the quiet-mode frame block (switch -xw with -xr): each
// shown frame of the view is copied into the block as RGB rows from the top
// of the image down; the view then sets status 1 (platform/shared_memory.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Copies an RGBA image whose rows run bottom-up into dst as tight RGB rows
// from the top down, as many whole rows as fit in dst_size bytes. The rows
// copied.
int rgba_rows_to_rgb_top_first(const uint8_t* src, int width, int height, uint8_t* dst,
                               std::size_t dst_size);

// With a block: reads the block's width x height pixels of the current GL
// window's back buffer into it (the status byte left alone). 1, or 0 without
// a block, without a window or without memory.
int copy_view_to_frame_block();
// Whether the program runs in embedded (quiet) mode.
int IsEmbeddedMode();

// Puts the frame-block copy and the pick buffers of the selection into the
// hooks of the 3D view. The program calls it at start-up.
void render_view_hooks_install();
