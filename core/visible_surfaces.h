// The visible surfaces of a model tree: the walk that the surface operations
// use to find their partners, and the scratch copy of what is shown.
// "Visible" is the display state of the record itself (record_is_displayed);
// both walks descend into every list that is not a surface.
#pragma once

#include <cstdint>
#include <vector>

// The next SURFACE-class record after `from` in tree order (the first of the
// tree when `from` is `buffer` or null) that is not `excluded` and is shown;
// null when there is none.
int32_t* next_visible_surface(const int32_t* from, const int32_t* excluded, int32_t* buffer);

// Copies what is shown under `source` into *destination. With start set the
// destination becomes a new GROUP whose first child is an empty DRAWING
// record; without it the copies are added to the GROUP already there. Every
// shown surface-like record is appended to the GROUP with the INTERSET2 and
// TEXTURE_SPACE records right behind it; every other shown record that is no
// list goes into the DRAWING record. Lists that are not surfaces are walked,
// not copied.
void collect_visible_surfaces(const int32_t* source, std::vector<int32_t>* destination, int start);
