// Room in the model buffer for records about to be written into it.
#pragma once

#include <cstddef>
#include <cstdint>

// Grows the model buffer to at least `words` when it is smaller, telling the
// model list of a move; *pos, a pointer into the buffer (may be null),
// follows. 1 when the room is there; 0 when growth is refused or fails, the
// buffer unchanged then.
int model_buffer_room(std::size_t words, int32_t** pos = nullptr);
