// The view set back from the model's ROOT after an undo snapshot was
// restored: the camera eye from header words 15-17 and the view's two float
// pairs (core_world_window of core/core_defaults.h) from words 18-21. Saving
// stores them there (store_view_in_model of file_output.h).
//
// The camera lives in the 3D view above this library, which installs its
// setter at start-up; until then only the float pairs are set.
#pragma once

// The setter of the active pane camera's eye point; null for none.
void camera_eye_setter_install(void (*set)(const float eye[3]));

// The view from the model buffer's ROOT; nothing without a model buffer.
void set_view_from_model();
