#include "view/view_services.h"

#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "model/model_buffer.h"

namespace {

std::vector<int> g_temp_set;  // tags of the temporary display set

}  // namespace

void release_model_buffers() {
  temp_set_clear();
  free_model_arenas();
}

int add_curve_to_temp_set(const int32_t* curve) {
  const int tag = taglist_add(curve);
  if (!tag) return 0;
  g_temp_set.push_back(tag);
  return 1;
}

std::size_t temp_set_count() { return g_temp_set.size(); }

int32_t* temp_set_curve(std::size_t i) {
  return i < g_temp_set.size() ? taglist_get(g_temp_set[i]) : nullptr;
}

void temp_set_clear() {
  for (int tag : g_temp_set) taglist_remove(tag);
  g_temp_set.clear();
}

void noop_callback() {}
