#include "core/visible_surfaces.h"

#include <cstddef>

#include "core/header_fields.h"
#include "core/records.h"

namespace {

bool is_surface_class_rec(const int32_t* rec) { return get_record_maintype(rec) == SURFACE; }

// Depth-first over the children of list; stops once found is set.
void find_visible_after(int32_t* list, const int32_t* from, const int32_t* excluded, int32_t** found) {
  rec_for_each_child(list, [&](int32_t* c) {
    if (is_surface_class_rec(c)) {
      if ((!from || c > from) && c != excluded && record_is_displayed(c)) *found = c;
    } else if (rec_listtype(c) == NODE) {
      find_visible_after(c, from, excluded, found);
    }
    return *found == nullptr;
  });
}

bool trails_surface(const int32_t* rec) {
  return rec_listtype(rec) == NODE && (rec_subtype(rec) == INTERSET2 || rec_subtype(rec) == TEXTURE_SPACE);
}

void append_copy_of(std::vector<int32_t>* out, const int32_t* rec) {
  out->insert(out->end(), rec, rec + rec_totlen(rec));
  (*out)[W_DATALEN] += rec_totlen(rec);
}

struct VisibleCollector {
  std::vector<int32_t>* out;
  bool drawing = false;  // the group's first child is the DRAWING record

  void add_to_drawing(const int32_t* rec) {
    if (!drawing) {
      append_copy_of(out, rec);
      return;
    }
    const std::size_t at = static_cast<std::size_t>(rec_headlen(out->data()));
    const int32_t len = rec_totlen(rec);
    const std::size_t end = at + static_cast<std::size_t>(rec_totlen(out->data() + at));
    out->insert(out->begin() + static_cast<std::ptrdiff_t>(end), rec, rec + len);
    (*out)[at + W_DATALEN] += len;
    (*out)[W_DATALEN] += len;
  }

  void walk(const int32_t* list) {
    const std::vector<const int32_t*> kids = rec_children(list);
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const int32_t* c = kids[i];
      if (is_surface_like_record(c)) {
        if (!record_is_displayed(c)) continue;
        append_copy_of(out, c);
        while (i + 1 < kids.size() && trails_surface(kids[i + 1])) append_copy_of(out, kids[++i]);
      } else if (rec_listtype(c) == NODE) {
        walk(c);
      } else if (record_is_displayed(c)) {
        add_to_drawing(c);
      }
    }
  }
};

}  // namespace

int32_t* next_visible_surface(const int32_t* from, const int32_t* excluded, int32_t* buffer) {
  if (!buffer) return nullptr;
  int32_t* found = nullptr;
  find_visible_after(buffer, from == buffer ? nullptr : from, excluded, &found);
  return found;
}

void collect_visible_surfaces(const int32_t* source, std::vector<int32_t>* destination, int start) {
  if (!destination) return;
  if (start || destination->size() < 4 || rec_listtype(destination->data()) != NODE) {
    destination->assign(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
    init_record(destination->data(), NODE, GROUP);
    std::vector<int32_t> drawing(static_cast<std::size_t>(get_header_length_for_subtype(DRAWING)), 0);
    init_record(drawing.data(), NODE, DRAWING);
    append_copy_of(destination, drawing.data());
  }
  VisibleCollector c{destination};
  const int32_t* first = rec_child_at(destination->data(), 0);
  c.drawing = first && rec_listtype(first) == NODE && rec_subtype(first) == DRAWING;
  if (source) c.walk(source);
}
