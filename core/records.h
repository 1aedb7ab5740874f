// Model records: packed int32 words, a header of headlen words and datalen data words.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "core/record_types.h"

inline int32_t rec_datalen(const int32_t* r) { return r[W_DATALEN]; }
inline int32_t rec_listtype(const int32_t* r) { return r[W_LISTTYPE]; }
inline int32_t rec_subtype(const int32_t* r) { return r[W_SUBTYPE]; }
inline int32_t rec_headlen(const int32_t* r) { return r[W_HEADLEN]; }
inline int32_t rec_totlen(const int32_t* r) { return r[W_HEADLEN] + r[W_DATALEN]; }
inline int32_t* rec_data(int32_t* r) { return r + r[W_HEADLEN]; }
inline int32_t* rec_end(int32_t* r) { return r + rec_totlen(r); }
inline const int32_t* rec_end(const int32_t* r) { return r + rec_totlen(r); }
inline float word_float(int32_t w) { return std::bit_cast<float>(w); }
inline int32_t float_word(float f) { return std::bit_cast<int32_t>(f); }

// Calls fn(child) for each child of a NODE record, in order. The walk stops when fn
// answers false or at a child that does not fit inside the parent; it never reads
// past the parent's headlen + datalen.
template <class Word, class Fn>
void rec_for_each_child(Word* rec, Fn&& fn) {
  if (!rec || rec[W_LISTTYPE] != NODE || rec[W_HEADLEN] < 4 || rec[W_DATALEN] <= 0) return;
  Word* end = rec + (int64_t{rec[W_HEADLEN]} + rec[W_DATALEN]);
  Word* c = rec + rec[W_HEADLEN];
  while (end - c >= 4) {
    int64_t h = c[W_HEADLEN], d = c[W_DATALEN];
    if (h < 4 || d < 0 || h + d > end - c) return;
    if (!fn(c)) return;
    c += h + d;
  }
}

// The children of a NODE record, in order (as rec_for_each_child walks them).
inline std::vector<int32_t*> rec_children(int32_t* rec) {
  std::vector<int32_t*> out;
  rec_for_each_child(rec, [&](int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

inline std::vector<const int32_t*> rec_children(const int32_t* rec) {
  std::vector<const int32_t*> out;
  rec_for_each_child(rec, [&](const int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

// Child i (from 0) of a NODE record, or null when it has fewer children.
inline int32_t* rec_child_at(int32_t* rec, int i) {
  int32_t* found = nullptr;
  int k = 0;
  rec_for_each_child(rec, [&](int32_t* c) {
    if (k++ < i) return true;
    found = c;
    return false;
  });
  return found;
}

// Program-wide switch: 17-word instead of 7-word FACE headers.
extern int& extended_face_headers;  // core_settings().extended_face_headers

void init_record(int32_t* p, int32_t listtype, int32_t subtype);
// init_record where a stampable group or object takes the given stamp
// instead of a new one.
void init_record_stamped(int32_t* p, int32_t listtype, int32_t subtype, uint32_t stamp);
int32_t get_header_length_for_subtype(int32_t subtype);
int32_t get_maintype_of(int32_t code);
int32_t get_record_maintype(const int32_t* rec);
// Level 0-3 of a record; reports error 322 and answers 100 for a kind outside the level table.
int32_t get_record_listdepth(const int32_t* rec);
// Level 0-3 of a kind code, 100 outside the level table; reports nothing.
int32_t listdepth_of_subtype(int32_t subtype);
void set_record_datalen(int32_t* rec, int32_t v);
void set_record_listtype(int32_t* rec, int32_t v);
void set_record_subtype(int32_t* rec, int32_t v);
void set_record_headlen(int32_t* rec, int32_t v);
bool is_surface_like_record(const int32_t* rec);
bool record_contains_surface(const int32_t* rec);
bool is_interset_record(const int32_t* rec);
bool is_interset_or_texture_space(const int32_t* rec);
bool is_lineset_or_curveset(const int32_t* rec);
bool is_plain_curve_record(const int32_t* rec);
// A 3D curve list type: POLYL3 through BEZ_CURV3.
bool is_curve_list(int32_t listtype);
bool is_large_interset3_group(const int32_t* rec);
int32_t get_record_curve_form(const int32_t* rec);
int32_t get_record_colour_code(const int32_t* rec);
void set_record_colour_code(int32_t* rec, int32_t code);
void get_record_rgb_bytes(const int32_t* rec, uint8_t rgb[3]);
void set_record_rgb_bytes(int32_t* rec, const uint8_t rgb[3]);
void copy_record_colour(int32_t* dst, const int32_t* src);
void set_default_record_colour(int32_t* rec);
void old_colour_to_palette_code(int32_t* code);
// Colour of a palette code 240-247 (short codes accepted); false for any other code.
bool palette_colour(int32_t code, float rgb[3]);
// A TEXT record's 3D anchor; nothing without a point (2D: set_first_point2d).
void set_text_position3d(int32_t* rec, float x, float y, float z);
// Name of a list type or subtype code; "unknown" when no row has it.
const char* record_type_name(int32_t code);
