// The VRML import's new-object flag: set when the next converted shape is to
// start a new model object (Inline, LOD and Switch nodes and the read entry),
// cleared once a shape was appended. 0 at start.
#pragma once

#include <cstdint>

int32_t get_vrml_new_object();
void set_vrml_new_object(int32_t value);
