// STUB: placeholder bodies until the record layer lands; replaced whole by its owner.
#include "core/records.h"

#include <cstring>

int extended_face_headers = 0;

int32_t get_maintype_of(int32_t code) { return code / 100 * 100; }
int32_t get_record_maintype(const int32_t* rec) { return get_maintype_of(rec[W_SUBTYPE]); }
int32_t get_header_length_for_subtype(int32_t subtype) { return 99; }
int32_t get_record_listdepth(const int32_t* rec) {
  switch (get_record_maintype(rec)) {
    case 900: return 0;
    case 600: return 1;
    case 100: return 3;
    default: return 2;
  }
}
bool is_surface_like_record(const int32_t* rec) {
  return get_record_maintype(rec) == 400 || rec[W_SUBTYPE] == POLYHD || rec[W_SUBTYPE] == ICSURF;
}
void init_record(int32_t* p, int32_t listtype, int32_t subtype) {
  int32_t h = get_header_length_for_subtype(subtype);
  std::memset(p, 0, sizeof(int32_t) * h);
  p[W_LISTTYPE] = listtype;
  p[W_SUBTYPE] = subtype;
  p[W_HEADLEN] = h;
}
