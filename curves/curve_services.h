// Curve operations that the mesh tools ask of the curve library: joining open
// curves into chains. Not available in this edition yet: answers 0 and
// changes nothing.
#pragma once

#include <cstdint>

// Joins the open curves among the children of `record` (a record of the tree
// under `root`) into chains. 1 when joined; 0: not available.
int join_open_curves(int32_t* record, int32_t* root);

