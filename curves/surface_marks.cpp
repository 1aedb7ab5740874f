#include "curves/surface_marks.h"

#include <cstddef>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace {

constexpr std::size_t kClearedWords = 6;

void mark_if_bspline(int32_t* rec) {
  if (get_record_maintype(rec) == SURFACE && get_record_curve_form(rec) == BSPLINE) set_surface_word22_flag(rec, 1);
}

}  // namespace

void mark_surfaces_changed(int32_t** recp) {
  if (!recp || !*recp || !model_buffer) return;
  int32_t* rec = *recp;
  if (get_record_maintype(rec) == SURFACE) {
    mark_if_bspline(rec);
  } else if (get_record_maintype(rec) == GROUP) {
    rec_for_each_child(rec, [](int32_t* c) {
      mark_if_bspline(c);
      return true;
    });
  }
  int32_t* owner = rec;
  if (get_record_listdepth(rec) == LEVEL_SUBOBJECT) owner = find_parent_record(rec, model_buffer);
  if (owner && rec_listtype(owner) == NODE && rec_subtype(owner) == SECTIONSET) {
    rec_for_each_child(owner, [](int32_t* c) {
      if (rec_subtype(c) != SECTION) {
        set_record_subtype(c, SECTION);
        set_subrecord_word7(c, 0);
        set_subrecord_float6(c, 1.0f);
      }
      return true;
    });
  }
  if (rec_listtype(rec) == NODE && rec_subtype(rec) == INTERSET2 && rec_datalen(rec) > 0) {
    rec_for_each_child(rec, [](int32_t* c) {
      set_record_subtype(c, INTER);
      return true;
    });
  }
  // Room first: a full buffer has no words behind its data.
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (!model_buffer_room(used + kClearedWords, recp)) return;
  for (std::size_t i = 0; i < kClearedWords; ++i) model_buffer[used + i] = 0;
}
