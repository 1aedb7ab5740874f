// Curve and polyline operations that the mesh tools ask of the curve library:
// joining open curves into chains and thinning polylines. Neither is
// available in this edition yet: each answers 0 and changes nothing.
#pragma once

#include <cstdint>

// Joins the open curves among the children of `record` (a record of the tree
// under `root`) into chains. 1 when joined; 0: not available.
int join_open_curves(int32_t* record, int32_t* root);

// Thins a 3D polyline within `tolerance` into a polyline record at `out`,
// which must hold as many words as the polyline itself (mode, scale and flag
// as the caller's tessellation passes them: 0, 1.0, 1). 1 when `out` holds
// the thinned polyline; 0: not available (`out` untouched).
int thin_polyline_3d(const int32_t* polyline, double tolerance, int mode, double scale, int flag,
                     int32_t* out);
