#include "core/tri_engine.h"

namespace {

TriEngineTable refusing() {
  TriEngineTable t{};
  t.set_option = [](TriEngine*, int, const void*) { return 0; };
  t.inner_context = [](TriEngine*) -> TriContext* { return nullptr; };
  t.context_set_option = [](TriContext*, int, const void*) { return 0; };
  t.add_surface = [](TriEngine*, int, int, int, int, int, UtilHandle*, void*) { return 0; };
  t.add_trim_loops = [](TriContext*, const int32_t*, const int32_t*, int, double) { return 0; };
  return t;
}

TriEngineTable g_table = refusing();

}  // namespace

TriEngineTable& tri_engine_table() { return g_table; }

void tri_engine_table_reset() { g_table = refusing(); }
