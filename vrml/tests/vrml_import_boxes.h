// The VRML import tests' start: the mesh state and model made anew, the
// lights cleared, and the message boxes the import shows recorded in order.
#pragma once

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/shell.h"
#include "mesh/mesh_state.h"
#include "vrml/vrml_lights.h"

inline std::vector<std::string> g_vrml_boxes;

inline int vrml_record_box(const char* text) {
  g_vrml_boxes.emplace_back(text);
  return 1;
}

inline void vrml_import_test_reset() {
  mesh_state_reset();
  model_block_init();
  g_vrml_boxes.clear();
  ShellServices s = shell_services_headless();
  s.msg_box_ok = vrml_record_box;
  s.msg_box_warn = vrml_record_box;
  shell_services_install(s);
  vrml_clear_lights();
}
