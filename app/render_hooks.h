// What the shell and the document ask of the rendering host, installed by
// render/ at start-up; null entries are skipped. The remote control calls the
// same entries.
#pragma once

#include <cstdint>
#include <ctime>

struct RenderHooks {
  // Renders the model's scene in the ray-trace window (or the quiet-mode block).
  void (*start_render)() = nullptr;
  // Asks a running render to stop.
  void (*stop_render)() = nullptr;
  // Ends the ray tracer's run and closes its window.
  void (*finish_render)() = nullptr;
  // The ray-trace window's camera taken anew at the next render.
  void (*reset_view)() = nullptr;
  // The scene values of a model just loaded.
  void (*scene_settings_from_model)(int32_t* model) = nullptr;
  // A new document: the default scene.
  void (*reset_scene_to_default)() = nullptr;
  // The batch start date and time picker; true with the start on OK.
  bool (*pick_batch_start)(std::tm& start) = nullptr;
};
RenderHooks& render_hooks();
