#include "model/ops/array_copies.h"

#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "model/front_utils.h"
#include "model/io/clipboard.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"

namespace {

constexpr int kGroupNameWidth = 32;
constexpr std::size_t kMaxRecordWords =
    static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

bool in_model(const int32_t* rec) {
  return model_buffer && rec && rec > model_buffer && rec < rec_end(model_buffer);
}

// Box of a record tree (a copy: the box routine may cache into headers).
bool tree_box(const int32_t* rec, float box[6]) {
  std::vector<int32_t> copy(rec, rec_end(rec));
  return get_record_bbox3d(copy.data(), box, 0);
}

// The end of a surface's run: the INTERSET and TEXTURE_SPACE records right
// behind it, inside the list that ends at end.
const int32_t* run_end(const int32_t* rec, const int32_t* end) {
  const int32_t* e = rec_end(rec);
  while (end - e >= 4 && rec_totlen(e) <= end - e && is_interset_or_texture_space(e))
    e = rec_end(e);
  return e;
}

// Appends words to a list record held in a vector, counting them into its
// datalen.
void append(std::vector<int32_t>* list, const int32_t* from, const int32_t* to) {
  list->insert(list->end(), from, to);
  (*list)[W_DATALEN] += static_cast<int32_t>(to - from);
}

}  // namespace

void paste_warning(int error) {
  const int id = paste_error_string_id(error);
  const char* english = "Can not paste.";
  switch (error) {
    case kPasteRootToLeaf:
      english = "Can not copy root to leaf level.";
      break;
    case kPasteEmpty:
      english = "Clipboard has no data.";
      break;
    case kPasteLevel:
      english = "The Cut/Copy object level does not match paste level";
      break;
    case kPasteKind:
      english = "Can not Cut/Copy/Paste curves and surfaces.";
      break;
    default:
      break;
  }
  MsgBoxWarn(interface_text(id, english).c_str());
}

int32_t* paste_array(ClipboardRecord* clip, int nx, float gx, int ny, float gy, int nz, float gz) {
  if (nx <= 0 && ny <= 0 && nz <= 0) return nullptr;
  if (!clip || clip->file.empty() || clip->buffer.empty()) return nullptr;
  float box[6];
  if (!tree_box(clip->buffer.data(), box)) return nullptr;
  const float step[3] = {box[3] - box[0] + gx, box[4] - box[1] + gy, box[5] - box[2] + gz};

  if (!model_buffer) model_block_init();
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(ICKTXT)) + 8, 0);
  init_record(g.data(), NODE, ICKTXT);
  g.resize(static_cast<std::size_t>(rec_headlen(g.data())));
  g[W_DATALEN] = 0;
  set_record_name(g.data(), "Paste Array");
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + g.size() + 100))
    return nullptr;
  int32_t* made = lastinsert(nullptr, model_buffer, g.data());
  if (!made) return nullptr;
  // A word offset: pastes may move the model buffer.
  const std::ptrdiff_t at = made - model_buffer;
  // The copies go into the new group as objects, whatever level was copied
  // (a copied model's objects too, not the model after the group).
  struct LevelKept {
    ClipboardRecord* clip;
    int32_t level;
    ~LevelKept() { clip->level = level; }
  } kept{clip, clip->level};
  clip->level = LEVEL_OBJECT;

  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        float m[12];
        set_identity_3x4(m);
        translate_matrix_3x4(m, static_cast<float>(i) * step[0], static_cast<float>(j) * step[1],
                             static_cast<float>(k) * step[2]);
        PastePlacement place;
        place.transform = m;
        int error = 0, grown = 0;
        if (!clipboard_paste(model_buffer + at, clip, &error, &grown, &place)) {
          paste_warning(error);
          return nullptr;
        }
      }
  int32_t* group = model_buffer + at;
  if (!icktxt_update_topology(group, nullptr)) return nullptr;
  return model_buffer + at;
}

int32_t* array_surfaces(int32_t* selection, int nx, float gx, int ny, float gy, int nz, float gz) {
  if (nx <= 0 && ny <= 0 && nz <= 0) return nullptr;
  // The runs to copy: each surface with its trim and texture records.
  std::vector<std::pair<const int32_t*, const int32_t*>> runs;
  const int32_t* top = nullptr;
  const int level = selection ? listdepth_of_subtype(rec_subtype(selection)) : -1;
  if (level == LEVEL_GROUP) {
    top = selection;
    const int32_t* end = rec_end(selection);
    const int32_t* c = selection + rec_headlen(selection);
    while (end - c >= 4 && rec_headlen(c) >= 4 && rec_totlen(c) <= end - c) {
      const int32_t* e = is_surface_like_record(c) ? run_end(c, end) : rec_end(c);
      if (is_surface_like_record(c)) runs.emplace_back(c, e);
      c = e;
    }
  } else if (level == LEVEL_OBJECT && is_surface_like_record(selection) && in_model(selection)) {
    top = find_parent_record(selection, model_buffer);
    if (top) runs.emplace_back(selection, run_end(selection, rec_end(top)));
  }
  if (!top || runs.empty()) {
    MsgBoxWarn(interface_text(kSelectSurfacesText,
                              "Please select surfaces or objects containing surfaces.")
                   .c_str());
    return nullptr;
  }

  // The words the array needs, checked before anything is made.
  std::size_t size = 0;
  for (const auto& [from, to] : runs) size += static_cast<std::size_t>(to - from);
  const int count[3] = {nx < 1 ? 1 : nx, ny < 1 ? 1 : ny, nz < 1 ? 1 : nz};
  std::size_t total = size;
  for (int c : count) {
    if (total > kMaxRecordWords / static_cast<std::size_t>(c))
      total = kMaxRecordWords + 1;
    else
      total *= static_cast<std::size_t>(c);
  }
  const std::size_t head = static_cast<std::size_t>(rec_headlen(top));
  if (total > kMaxRecordWords - head - static_cast<std::size_t>(rec_totlen(model_buffer))) {
    show_message(kArrayTooLarge);
    return nullptr;
  }

  std::vector<int32_t> g;
  try {
    g.reserve(head + total);
    g.assign(head, 0);
    copy_record_header(g.data(), top);
    for (const auto& [from, to] : runs) append(&g, from, to);
    const float gaps[3] = {gx, gy, gz};
    for (int axis = 0; axis < 3; ++axis) {
      if (count[axis] < 2) continue;
      // The copies of the earlier axes are copied too: the array multiplies.
      const std::vector<int32_t> scratch = g;
      float box[6];
      if (!tree_box(scratch.data(), box)) break;
      const float step = box[axis + 3] - box[axis] + gaps[axis];
      std::vector<int32_t> piece;
      for (int c = 1; c < count[axis]; ++c) {
        float m[12];
        set_identity_3x4(m);
        float d[3] = {0, 0, 0};
        d[axis] = static_cast<float>(c) * step;
        translate_matrix_3x4(m, d[0], d[1], d[2]);
        const int32_t* end = rec_end(scratch.data());
        const int32_t* s = scratch.data() + rec_headlen(scratch.data());
        while (end - s >= 4 && rec_headlen(s) >= 4 && rec_totlen(s) <= end - s) {
          const int32_t* e = is_surface_like_record(s) ? run_end(s, end) : rec_end(s);
          if (is_surface_like_record(s)) {
            piece.assign(s, rec_end(s));
            transform_record_3d(piece.data(), m);
            append(&g, piece.data(), piece.data() + piece.size());
            append(&g, rec_end(s), e);
          }
          s = e;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    show_message(kArrayTooLarge);
    return nullptr;
  }

  entity_reset_list_ids(g.data());
  std::string name = get_record_name(g.data());
  strip_paren_suffix(name);
  // The text comes in its parentheses; the suffix puts its own.
  std::string suffix = interface_text(kArraySuffixText, "(Array)");
  if (suffix.size() >= 2 && suffix.front() == '(' && suffix.back() == ')')
    suffix = suffix.substr(1, suffix.size() - 2);
  set_name_suffix(name, suffix, kGroupNameWidth);
  set_record_name(g.data(), name.c_str());
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + g.size() + 100))
    return nullptr;
  return lastinsert(nullptr, model_buffer, g.data());
}
