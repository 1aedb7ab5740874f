#include "surfaces/surface_triangulation.h"

namespace {

SurfaceTriangulationHooks g_hooks;
int g_second_engine = 0;

}  // namespace

SurfaceTriangulationHooks& surface_triangulation_hooks() { return g_hooks; }
void surface_triangulation_hooks_reset() {
  g_hooks = SurfaceTriangulationHooks{};
  g_second_engine = 0;
}

int& second_engine_choice() { return g_second_engine; }

int32_t* triangulate_surfaces(int engine, const char* model_name, int32_t* rec, int* failed,
                              const char* result_name) {
  if (g_hooks.triangulate_surfaces)
    return g_hooks.triangulate_surfaces(engine, model_name, rec, failed, result_name);
  if (failed) *failed = -1;
  return nullptr;
}

void set_second_engine_settings(const SecondEngineSettings& settings) {
  if (g_hooks.set_second_engine) g_hooks.set_second_engine(settings);
}
