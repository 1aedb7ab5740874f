// Header fields of model records beyond the fixed words 0-5.
#pragma once

#include <cstdint>

uint32_t next_modification_stamp(const int32_t* rec, int store);
void stamp_record_modified(int32_t* rec, int code);
void invalidate_record_bbox(int32_t* rec);
