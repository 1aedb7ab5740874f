#include "render/embedded_image.h"

#include <GL/gl.h>

#include <cstring>
#include <new>
#include <vector>

#include "app/command_line.h"
#include "platform/shared_memory.h"
#include "select/pick_buffers.h"
#include "view/gl_windows.h"
#include "view/redraw.h"
#include "view/view_hooks.h"

int rgba_rows_to_rgb_top_first(const uint8_t* src, int width, int height, uint8_t* dst,
                               std::size_t dst_size) {
  if (!src || !dst || width < 1 || height < 1) return 0;
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  const std::size_t fit = dst_size / row;
  const int rows = static_cast<int>(fit < static_cast<std::size_t>(height) ? fit : height);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* s = src + static_cast<std::size_t>(height - 1 - y) * width * 4;
    uint8_t* d = dst + static_cast<std::size_t>(y) * row;
    for (int x = 0; x < width; ++x) {
      d[3 * x] = s[4 * x];
      d[3 * x + 1] = s[4 * x + 1];
      d[3 * x + 2] = s[4 * x + 2];
    }
  }
  return rows;
}

int copy_view_to_frame_block() {
  int w = 0, h = 0;
  if (!frame_block_dims(&w, &h)) return 0;
  GlWindowNode* node = gl_window_current();
  if (!node || !node->window) return 0;
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(static_cast<std::size_t>(w) * h * 4);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  rgba_rows_to_rgb_top_first(pixels.data(), w, h, frame_block_pixels(),
                             static_cast<std::size_t>(w) * h * 3);
  return 1;
}

int IsEmbeddedMode() { return g_switches.quiet_mode_flag ? 1 : 0; }

void render_view_hooks_install() {
  RedrawHooks& h = redraw_hooks();
  h.is_embedded_mode = IsEmbeddedMode;
  h.copy_view_to_frame_block = copy_view_to_frame_block;
  h.set_frame_block_status = set_frame_block_status;
  ViewHooks& v = view_hooks();
  v.set_pick_buffer_dirty = set_pick_buffer_dirty;
  v.free_pick_buffers = free_pick_buffers;
}
