#include "surfaces/command_results.h"

#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"

namespace {

// Name fields of objects hold at most this many characters.
constexpr std::size_t kNameChars = 15;

std::string field_name(const std::string& name) { return name.substr(0, kNameChars); }

bool is_trim_or_texture_set(const int32_t* rec) {
  return rec_listtype(rec) == NODE &&
         (rec_subtype(rec) == INTERSET2 || rec_subtype(rec) == TEXTURE_SPACE ||
          rec_subtype(rec) == INTERTMP);
}

}  // namespace

void tag_command_result(int32_t* rec, int32_t kind, const std::string& source_name) {
  set_record_word20(rec, rec_subtype(rec) == POLYHD ? kFacetResultKind : kind);
  set_record_name(rec, field_name(source_name).c_str());
}

bool is_command_result(const int32_t* rec, int32_t kind, const std::string& source_name) {
  if (!rec) return false;
  int32_t want = 0;
  if (get_record_maintype(rec) == SURFACE) want = kind;
  if (rec_subtype(rec) == POLYHD) want = kFacetResultKind;
  return want && get_record_word20(rec) == want && field_name(source_name) == get_record_name(rec);
}

EarlierResults take_over_earlier_results(std::ptrdiff_t group, std::ptrdiff_t after, int32_t kind,
                                         const std::string& source_name, bool remove) {
  EarlierResults out;
  std::ptrdiff_t at = after + rec_totlen(model_buffer + after);
  bool deleting_followers = false;
  while (true) {
    int32_t* g = model_buffer + group;
    if (at >= group + rec_totlen(g)) break;
    int32_t* rec = model_buffer + at;
    if (is_command_result(rec, kind, source_name)) {
      ++out.count;
      const char* material = get_record_material_name(rec);
      if (material && *material) out.material = material;
      out.has_colour = true;
      get_record_rgb_bytes(rec, out.rgb);
      deleting_followers = remove;
      if (remove) {
        free_entity_display_lists(rec);
        if (delete_record(rec, model_buffer)) continue;
      }
    } else if (deleting_followers && is_trim_or_texture_set(rec)) {
      if (delete_record(rec, model_buffer)) continue;
    } else {
      deleting_followers = false;
    }
    at += rec_totlen(rec);
  }
  return out;
}

void hand_on_appearance(int32_t* rec, const EarlierResults& from) {
  if (!from.material.empty()) set_record_material_name(rec, from.material.c_str());
  if (from.has_colour) set_record_rgb_bytes(rec, from.rgb);
}
