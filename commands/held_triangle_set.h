// The triangle set that a command asks the face builder to keep while it
// rebuilds faces, and the stamp that replaces it.
//
// A command sets held_triangle_set to the set number (header word 34) of a
// picked triangle-set record before rebuilding faces, 0 otherwise. The face
// writer clears it when it has written the first face record from that set
// and leaves that record's new stamp in held_set_stamp.
#pragma once

#include <cstdint>

extern std::uint32_t held_triangle_set;
extern std::uint32_t held_set_stamp;

// Clears both values.
void held_triangle_set_reset();
