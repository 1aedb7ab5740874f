// Smooth-surface gap filling (-x): large gaps get a surface fitted by the
// external fitter, triangulated and inserted into the mesh.
#pragma once

struct MeshContext;

// The stage: 1 on success, 0 on failure or stop (*err = 1 when memory ran out).
int meshmend_smooth_fill(int* err, MeshContext* ctx);
