#include "model/view_state.h"

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/header_fields.h"

namespace {

CameraEyeAccess g_camera;

}  // namespace

void camera_eye_access_install(const CameraEyeAccess& access) { g_camera = access; }

void camera_eye_access_reset() { g_camera = CameraEyeAccess{}; }

void store_view_in_model() {
  if (!model_buffer) return;
  float eye[3];
  if (g_camera.get && g_camera.get(eye)) set_root_vector15(model_buffer, eye);
  set_root_float_pairs18(model_buffer, core_world_window);
}

void set_view_from_model() {
  if (!model_buffer) return;
  float eye[3];
  if (get_root_vector15(model_buffer, eye) && g_camera.set) g_camera.set(eye);
  float pairs[4];
  if (get_root_float_pairs18(model_buffer, pairs))
    for (int i = 0; i < 4; ++i) core_world_window[i] = pairs[i];
}
