#include "surfaces/model_tree.h"

#include "core/alloc.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"

int32_t* parent_in_model(int32_t* rec) {
  if (!rec || !model_buffer || rec == model_buffer) return nullptr;
  return find_parent_record(rec, model_buffer);
}

int32_t* holding_group(int32_t* rec) {
  while (rec && get_record_maintype(rec) != GROUP) rec = parent_in_model(rec);
  return rec;
}

int32_t* first_child_of_subtype(int32_t* list, int32_t subtype, int* count) {
  int32_t* found = nullptr;
  int n = 0;
  if (list && rec_listtype(list) == NODE)
    rec_for_each_child(list, [&](int32_t* c) {
      if (rec_listtype(c) == NODE && rec_subtype(c) == subtype) {
        if (!found) found = c;
        ++n;
      }
      return true;
    });
  if (count) *count = n;
  return found;
}

std::vector<int32_t> record_copy(const int32_t* rec) { return {rec, rec + rec_totlen(rec)}; }

bool replace_in_model(std::ptrdiff_t at, const std::vector<int32_t>& fresh) {
  const std::size_t need = std::size_t(rec_totlen(model_buffer)) + fresh.size() + 1000;
  if (!model_buffer_room(need)) return false;
  return replace_record(model_buffer + at, model_buffer, fresh.data()) == 1;
}
