#include "triangulate/trimkernel/trim_context.h"

#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/trimkernel/trim_storage.h"
