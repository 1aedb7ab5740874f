#include "model/display_tolerance.h"

#include <algorithm>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/tree_edit.h"

int model_display_tolerance(const int32_t* entity, int shading_accuracy, float* tolerance) {
  if (!entity || !model_buffer || entity == model_buffer) return 0;
  int32_t* model = const_cast<int32_t*>(entity);
  const int32_t depth = listdepth_of_subtype(rec_subtype(model));
  if (depth == 2) model = find_parent_record(model, model_buffer);
  if (!model || (depth != 1 && depth != 2) || model == model_buffer) return 0;
  float box[6];
  float side = 200;
  if (get_record_bbox3d(model, box, 0))
    side = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  float t = side / 400;
  if (shading_accuracy == 0) t *= 4;
  if (shading_accuracy == 2) t *= 0.25f;
  *tolerance = t;
  return 1;
}
