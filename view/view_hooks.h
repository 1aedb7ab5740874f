// Services of libraries beside or above the view that the view window calls;
// each library installs its entries at start-up. Defaults do nothing.
#pragma once

struct ViewHooks {
  // Marks the cached point-pick buffers stale.
  void (*set_pick_buffer_dirty)(int on);
  // Frees the cached point-pick buffers and marks them stale.
  void (*free_pick_buffers)();
  // Releases environment maps, texture objects and the like before the last
  // GL context goes.
  void (*release_gl_resources)();
  // Tells the transform tools the current standard view kind.
  void (*record_view_state)(int kind);
};

ViewHooks& view_hooks();
void view_hooks_reset();
