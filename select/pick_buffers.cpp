#include "select/pick_buffers.h"

namespace {

int g_stale = 1;

}  // namespace

void set_pick_buffer_dirty(int flag) { g_stale = flag ? 1 : 0; }

void free_pick_buffers() { g_stale = 1; }

int pick_buffers_stale() { return g_stale; }

int pick_buffers_pending() { return 0; }
