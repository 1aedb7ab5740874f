#include "app/selection_size.h"

#include <algorithm>
#include <cstdint>

#include "model/front_utils.h"
#include "model/io/file_input.h"
#include "model/io/model_walk.h"
#include "model/selection.h"
#include "transform/units.h"

namespace {

constexpr int IDS_PROP_EXTENTS = 41012;

}  // namespace

std::string selection_size_text(float* largest) {
  float lo[3], hi[3];
  int32_t* first = nullptr;
  selection_box(lo, hi, &first);
  return extents_size_text(lo, hi, first ? get_object_units(first) : model_units, largest);
}

std::string extents_size_text(const float lo[3], const float hi[3], int unit_code, float* largest) {
  const char* unit = unit_name(unit_code);
  std::string text = interface_text(IDS_PROP_EXTENTS, "Extents:");
  const char* axes[3] = {"   X: ", "   Y: ", "   Z: "};
  float big = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float e = std::max(0.0f, hi[a] - lo[a]);
    big = std::max(big, e);
    text += axes[a] + fixed_text(e, 4) + " " + unit;
  }
  if (largest) *largest = big;
  return text;
}
