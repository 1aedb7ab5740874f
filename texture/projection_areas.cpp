#include "texture/projection_areas.h"

#include <algorithm>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"
#include "texture/texture_space.h"

namespace {

int32_t* projection_list_of(int32_t* record, int32_t* root) { return texture_list_after(record, root, nullptr); }

bool list_inside(const int32_t* r, const int32_t* root) {
  return r && root && r >= root + rec_headlen(root) && record_fits(r, rec_end(root));
}

}  // namespace

int32_t* texture_list_after(int32_t* record, int32_t* root, std::vector<int32_t>* made) {
  if (!record) return nullptr;
  if (root) {
    int32_t* next = rec_end(record);
    if (list_inside(next, root) && rec_subtype(next) == TEXTURE_SPACE && rec_listtype(next) == NODE) return next;
  }
  if (!made) return nullptr;
  const auto head = static_cast<std::size_t>(get_header_length_for_subtype(TEXTURE_SPACE));
  made->assign(head + static_cast<std::size_t>(get_header_length_for_subtype(FRAME)) + 8, 0);
  init_record(made->data(), NODE, TEXTURE_SPACE);
  double umin, umax, vmin, vmax;
  get_surface_domain(record, &umin, &umax, &vmin, &vmax);
  add_texture_frame(made->data(), made->data(), umin, umax, vmin, vmax, 0.1);
  made->resize(static_cast<std::size_t>(rec_totlen(made->data())));
  return made->data();
}

int32_t* next_bounding_area(int32_t* record, int32_t* root, const int32_t* after) {
  int32_t* found = nullptr;
  bool past = after == nullptr;
  rec_for_each_child(projection_list_of(record, root), [&](int32_t* c) {
    if (!past) {
      past = c == after;
      return true;
    }
    if (get_record_word14(c) == -1 && rec_datalen(c) > 18) found = c;
    return !found;
  });
  return found;
}

int32_t* bounding_image_area(int32_t* record, int32_t* root) {
  int32_t* found = nullptr;
  rec_for_each_child(projection_list_of(record, root), [&](int32_t* c) {
    if (rec_subtype(c) == TEXTURE_BOX && get_record_word14(c) != -1) found = c;
    return !found;
  });
  return found;
}

std::vector<int32_t> new_area_over_frame(const int32_t* list) {
  float box[4] = {0, 0, 1, 1};
  const int32_t* first = nullptr;
  rec_for_each_child(list, [&](const int32_t* c) {
    first = c;
    return false;
  });
  if (first && !get_record_bbox2d(first, box)) box[2] = box[3] = 1;
  return new_area_record(0, box[2], 0, box[3]);
}

int32_t* first_texturable_surface(int32_t* node_record, TexturableSurfaceWalk* walk) {
  if (!walk) return nullptr;
  walk->at = node_record;
  walk->end = node_record ? rec_end(node_record) : nullptr;
  return next_texturable_surface(walk);
}

int32_t* next_texturable_surface(TexturableSurfaceWalk* walk) {
  if (!walk) return nullptr;
  while (walk->at && record_fits(walk->at, walk->end)) {
    int32_t* r = walk->at;
    const int32_t level = listdepth_of_subtype(rec_subtype(r));
    if (level == LEVEL_SUBOBJECT) break;
    if (rec_listtype(r) == NODE && (level == LEVEL_ROOT || level == LEVEL_GROUP)) {
      walk->at = r + rec_headlen(r);  // enter
      continue;
    }
    walk->at = rec_end(r);
    if (level == LEVEL_OBJECT && (rec_subtype(r) == POLYHD || rec_subtype(r) == ICSURF)) return r;
  }
  walk->at = nullptr;
  return nullptr;
}
