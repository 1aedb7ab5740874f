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

  // Moving the view (null entries do nothing or answer 0):
  // whether a macro is being recorded;
  int (*macro_recording)() = nullptr;
  // a command without parameters taking part in macros (reset, replay of the
  // current line, the line recorded under the id);
  void (*macro_command)(int id) = nullptr;
  // every model tree item selected (before a fit of all objects);
  void (*select_whole_tree)() = nullptr;
  // the model shading flags set, applied to the tree items and stored;
  void (*set_model_shading)(int shaded, int wireframe) = nullptr;
  // objects whose window box lies inside the window polygon (flags 0x302)
  // selected and shown in the tree; non-zero when something was selected.
  int (*select_inside_polygon)(const int* xy, int points, int flags) = nullptr;
};

ViewHooks& view_hooks();
void view_hooks_reset();
