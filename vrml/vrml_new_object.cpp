#include "vrml/vrml_new_object.h"

namespace {

int32_t g_vrml_new_object = 0;

}  // namespace

int32_t get_vrml_new_object() { return g_vrml_new_object; }

void set_vrml_new_object(int32_t value) { g_vrml_new_object = value; }
