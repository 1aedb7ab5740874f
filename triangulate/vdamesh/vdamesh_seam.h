// Seam marks: triangles along trim-loop edges kept on the loop points until
// the neighbouring surfaces are done, split with the edges, and turned into
// boundary triangles at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// A mark of kind kSeamApex or kSeamEar with count 0; null when out of memory.
SeamMark* seam_mark_new(int32_t kind, void* alloc_context);
// Small values are ignored; an apex mark loses one user and is freed with
// the last; an ear mark is freed at once.
void seam_mark_release(SeamSlot slot, void* alloc_context);

// The kernel's vertex-release hook (data: the engine).
void vdamesh_on_vertex_freed(void* engine, trimk::TrimUVPoint* point);
// The kernel's vertex-inserted notification (data: the engine): a point was
// inserted at index + 1 into the edge that started at index. 1, or 0 when a
// mark could not be made (the marks are then unchanged).
int vdamesh_on_vertex_inserted(void* engine, int32_t loop, trimk::TrimVertex* entries,
                               int32_t index);

// The boundary triangles of a loop's marks: *out receives 3 x n corner
// pointers (free with mm_free), valid while the loop and its marks live.
// n, or 0 with *out null when there are none or they could not be made;
// then *failed (when given) tells the second case.
size_t vdamesh_region_triangles(VdameshEngine* engine, int32_t loop,
                                const trimk::TrimVec*** out, bool* failed = nullptr);

}  // namespace vdm
