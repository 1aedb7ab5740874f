#include "transform/curve_records.h"

int32_t* new_point_chain(const float*, int, int, int) { return nullptr; }
bool current_node_has_curve() { return false; }
int32_t* find_curve_in_record(int32_t*) { return nullptr; }
bool is_nonempty_curve(const int32_t*) { return false; }
bool current_node_has_polyline() { return false; }
int32_t* find_polyline_in_record(int32_t*) { return nullptr; }
bool is_linear_polyline(const int32_t*) { return false; }
bool is_tmpset_or_interset3(const int32_t*) { return false; }
bool model_has_children() { return false; }
int32_t* replace_curve_points(int32_t*, const float*, int, int, int) { return nullptr; }
