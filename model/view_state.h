// The view as the model keeps it: the active pane camera's eye point in ROOT
// header words 15-17 and the view's two float pairs (core_world_window of
// core/core_defaults.h) in words 18-21. Saving and undo snapshots store it;
// restoring a snapshot sets the view from it.
//
// The camera lives in the 3D view above this library, which installs its
// accessors at start-up; until then the eye point is neither stored nor set.
#pragma once

struct CameraEyeAccess {
  // The active pane camera's eye point; false when there is no view.
  bool (*get)(float eye[3]) = nullptr;
  void (*set)(const float eye[3]) = nullptr;
};
void camera_eye_access_install(const CameraEyeAccess& access);
// Back to no camera (tests).
void camera_eye_access_reset();

// The view into the model buffer's ROOT; nothing without a model buffer.
void store_view_in_model();
// The view from the model buffer's ROOT; nothing without a model buffer.
void set_view_from_model();
