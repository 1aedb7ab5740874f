#include "surfaces/surface_services.h"

int add_param_rect_trim(int, int, int32_t**, int, RecordBuffer*) { return 0; }
