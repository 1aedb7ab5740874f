#include "curves/record_state_tests.h"

bool in_curve_set(const int32_t*) { return false; }
bool in_section_set(const int32_t*) { return false; }
bool in_sproj_set(const int32_t*) { return false; }
bool in_surface_group(const int32_t*) { return false; }
bool is_subobject_record(const int32_t*) { return false; }
bool is_curve_object(const int32_t*) { return false; }
bool is_surface_record(const int32_t*) { return false; }
bool surface_has_trims(const int32_t*) { return false; }
int32_t* first_model_surface() { return nullptr; }
bool model_has_two_surfaces() { return false; }
