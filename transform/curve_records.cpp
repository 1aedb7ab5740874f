#include "transform/curve_records.h"

#include <cstring>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "transform/operations.h"

namespace {

int32_t* current_record() {
  return current_node ? model_node_entity(current_node) : nullptr;
}

template <class Pred>
int32_t* first_child_passing(int32_t* list, Pred&& pred) {
  int32_t* found = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    if (pred(c)) found = c;
    return !found;
  });
  return found;
}

}  // namespace

int32_t* new_point_chain(const float* points, int count, int form, int closed) {
  if (count < 0 || (count > 0 && !points)) return nullptr;
  int32_t* rec = alloc_words(static_cast<std::size_t>(count) * 3 + 160);
  const int32_t lt = form == 1 ? BSP_CURV3 : closed ? POLYG3 : POLYL3;
  init_record(rec, lt, PDATA);
  set_record_datalen(rec, 0);
  if (count > 0) {
    int32_t* d = rec_data(rec);
    for (int i = 0; i < count * 3; ++i) d[i] = float_word(points[i]);
    set_record_datalen(rec, count * 3);
  }
  return rec;
}

bool is_nonempty_curve(const int32_t* rec) {
  return rec && get_record_listdepth(rec) == LEVEL_SUBOBJECT && is_curve_list(rec_listtype(rec)) &&
         get_point3d_count(rec) > 0;
}

int32_t* find_curve_in_record(int32_t* rec) {
  if (!rec) return nullptr;
  const int depth = get_record_listdepth(rec);
  if (depth == LEVEL_OBJECT && is_plain_curve_record(rec))
    return first_child_passing(rec, [](const int32_t* c) { return is_nonempty_curve(c); });
  if (depth == LEVEL_SUBOBJECT && is_nonempty_curve(rec)) return rec;
  return nullptr;
}

bool current_has_editable_curve() { return find_curve_in_record(current_record()) != nullptr; }

bool is_linear_polyline(const int32_t* rec) {
  return rec && get_record_listdepth(rec) == LEVEL_SUBOBJECT &&
         get_record_curve_form(rec) == LINEAR &&
         (rec_listtype(rec) == POLYL3 || rec_listtype(rec) == POLYG3) &&
         get_point3d_count(rec) > 1;
}

int32_t* find_polyline_in_record(int32_t* rec) {
  if (!rec) return nullptr;
  auto polyline = [](const int32_t* c) { return is_linear_polyline(c); };
  switch (get_record_listdepth(rec)) {
    case LEVEL_GROUP: {
      if (count_child_records(rec) <= 0) return nullptr;
      int32_t* found = nullptr;
      rec_for_each_child(rec, [&](int32_t* obj) {
        if (is_plain_curve_record(obj)) found = first_child_passing(obj, polyline);
        return !found;
      });
      return found;
    }
    case LEVEL_OBJECT:
      return is_plain_curve_record(rec) ? first_child_passing(rec, polyline) : nullptr;
    case LEVEL_SUBOBJECT:
      return is_linear_polyline(rec) ? rec : nullptr;
    default:
      return nullptr;
  }
}

bool current_has_polyline() { return find_polyline_in_record(current_record()) != nullptr; }

bool is_tmpset_or_interset3(const int32_t* rec) {
  return rec && (rec_subtype(rec) == TMPSET || rec_subtype(rec) == INTERSET3);
}

bool model_has_children() { return model_buffer && count_child_records(model_buffer) > 0; }

int32_t* replace_curve_points(int32_t* rec, const float* points, int count, int, int closed) {
  if (!in_model_tree(rec) || rec == model_buffer || count < 0 || (count > 0 && !points)) return nullptr;
  const int32_t word7 = get_subrecord_word7(rec);
  int32_t* fresh = alloc_words(static_cast<std::size_t>(count) * 3 + 100 +
                               static_cast<std::size_t>(rec_headlen(rec)));
  copy_record_header(fresh, rec);
  copy_record_colour(fresh, rec);
  set_record_datalen(fresh, count * 3);
  int32_t* d = rec_data(fresh);
  for (int i = 0; i < count * 3; ++i) d[i] = float_word(points[i]);
  if (rec_listtype(rec) == POLYL3 || rec_listtype(rec) == POLYG3)
    set_record_listtype(fresh, closed ? POLYG3 : POLYL3);
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) +
                           static_cast<std::size_t>(rec_totlen(fresh));
  if (model_buffer_capacity < need)
    // The buffer may move: rec follows it.
    model_buffer_resize(&rec, model_buffer_capacity + 2 * static_cast<std::size_t>(rec_totlen(fresh)));
  int32_t* parent = find_parent_record(rec, model_buffer);
  set_subrecord_word7(fresh, word7);
  const std::ptrdiff_t parent_at = parent ? parent - model_buffer : -1;
  const int32_t old_len = rec_totlen(rec);
  const int done = replace_record(rec, model_buffer, fresh);
  free_words(fresh);
  if (!done) return nullptr;
  model_nodes_shift_pointers(model_list_head, rec + old_len, rec_totlen(rec) - old_len);
  if (parent_at >= 0) parent = model_buffer + parent_at;
  invalidate_record_bbox(rec);
  float box[6];
  set_bbox_force_recompute(1);
  get_record_bbox3d(rec, box, 1);
  set_bbox_force_recompute(0);
  TransformServices& s = transform_services();
  if (s.fit_to_objects) s.fit_to_objects();
  if (parent) {
    free_entity_display_lists(parent);
    entity_set_draw_flags(parent, 1, 1);
  }
  if (s.node_update_display && current_node) s.node_update_display(current_node);
  if (s.set_modified) s.set_modified();
  if (s.set_pick_buffer_dirty) s.set_pick_buffer_dirty(1);
  return rec;
}
