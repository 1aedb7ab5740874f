#include "model/view_state.h"

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/header_fields.h"

namespace {

void (*g_set_camera_eye)(const float eye[3]) = nullptr;

}  // namespace

void camera_eye_setter_install(void (*set)(const float eye[3])) { g_set_camera_eye = set; }

void set_view_from_model() {
  if (!model_buffer) return;
  float eye[3];
  if (get_root_vector15(model_buffer, eye) && g_set_camera_eye) g_set_camera_eye(eye);
  float pairs[4];
  if (get_root_float_pairs18(model_buffer, pairs))
    for (int i = 0; i < 4; ++i) core_world_window[i] = pairs[i];
}
