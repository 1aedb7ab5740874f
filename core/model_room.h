// Room in the model buffer for records about to be written into it.
#pragma once

#include <cstddef>

// Grows the model buffer to at least `words` when it is smaller, telling the
// model list of a move. 1 when the room is there; 0 when growth is refused
// or fails, the buffer unchanged then.
int model_buffer_room(std::size_t words);
