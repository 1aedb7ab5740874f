// Entity kinds, colours and display flags on model records.
#pragma once

#include <cstdint>

int entity_get_color(const int32_t* rec, float rgb[3]);
int entity_set_color(int32_t* rec, const float rgb[3]);
int entity_get_draw_flags(const int32_t* rec, int mask);
int entity_set_kind(int32_t* rec, int32_t kind);
bool is_curve_object_kind(const int32_t* rec);
