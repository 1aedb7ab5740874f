#include "triangulate/vdamesh/vdamesh_engine.h"

#include "util/utilmem.h"

namespace vdm {

VdameshEngine* vdamesh_new() { return nullptr; }
void vdamesh_free(VdameshEngine*) {}
int vdamesh_set_option(VdameshEngine*, int, void*) { return 0; }
int vdamesh_set_surface_option(VdameshEngine*, int32_t, int, const void*) { return 0; }
int vdamesh_set_output_callback(VdameshEngine*, int, VdameshOutputFn) { return 0; }
trimk::TrimContext* vdamesh_kernel(VdameshEngine* engine) { return engine ? engine->kernel : nullptr; }
int32_t vdamesh_add_surface(VdameshEngine*, int, int, int, int, int, UtilHandle*, int32_t*) { return 0; }
int32_t vdamesh_find_twin(VdameshEngine*, uint32_t, int32_t) { return 0; }
int32_t vdamesh_add_loop(VdameshEngine*, int32_t, int, int32_t, const trimk::TrimUV*) { return 0; }
void* vdamesh_surface_data(VdameshEngine*, int32_t, int) { return nullptr; }
int vdamesh_has_surfaces(const VdameshEngine*) { return 0; }
int32_t vdamesh_next_surface(const VdameshEngine*, int32_t) { return 0; }
void vdamesh_release_surface(VdameshEngine*, int32_t) {}
int vdamesh_same_surface(VdameshEngine*, int32_t, int32_t, double) { return 0; }
int vdamesh_triangulate_surface(VdameshEngine*, int32_t, int) { return 0; }
int vdamesh_triangulate_all(VdameshEngine*) { return 0; }
void vdamesh_free_block(void* block) { mm_free(block); }
int vdamesh_surface_domain(void*, int32_t, const SurfaceDomain**) { return 0; }
int vdamesh_triangulate_group(VdameshSurface&, VdameshEngine*, trimk::TrimLoop* const*, UtilHandle*) { return 0; }
void vdamesh_swap_loop_uv(trimk::TrimLoop* const*, uint8_t) {}

}  // namespace vdm
