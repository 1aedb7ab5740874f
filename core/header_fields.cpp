// STUB: placeholder until the header fields land; replaced whole by its owner.
#include "core/header_fields.h"

uint32_t next_modification_stamp(const int32_t*, int) { return 0; }
void stamp_record_modified(int32_t*, int) {}
void invalidate_record_bbox(int32_t*) {}
