// Header fields of model records: names, settings, stamps, cached boxes, display states.
#include "core/header_fields.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/entity.h"
#include "core/records.h"
#include "core/shell.h"

namespace {

constexpr int32_t kFlagSet = 9999;

int32_t hl(const int32_t* r) { return r[W_HEADLEN]; }
int32_t level(const int32_t* r) { return listdepth_of_subtype(r[W_SUBTYPE]); }
int32_t maintype(const int32_t* r) { return get_maintype_of(r[W_SUBTYPE]); }
bool lineset_or_group(const int32_t* r) {
  int32_t mt = maintype(r);
  return mt == LINESET || mt == GROUP;
}

void warn_old(int n) { std::fprintf(stderr, "Warning - old data file: header < %d\n", n); }

// The field of n words at `first` can be read: the header reaches the threshold
// `min_len` and holds the field.
bool can_read(const int32_t* r, int min_len, int first, int n = 1) {
  return r && hl(r) >= min_len && hl(r) >= first + n;
}

// As can_read for a writer; when the field is absent a loud writer warns with the
// smallest header length that would hold it.
bool can_write(const int32_t* r, int min_len, int first, int n = 1, bool loud = true) {
  if (!r) return false;
  if (hl(r) < min_len) {
    if (loud) warn_old(min_len);
    return false;
  }
  if (hl(r) < first + n) {
    if (loud) warn_old(first + n);
    return false;
  }
  return true;
}

char* bytes_at(int32_t* r, int word) { return reinterpret_cast<char*>(r + word); }
const char* bytes_at(const int32_t* r, int word) {
  return reinterpret_cast<const char*>(r + word);
}

// Copies at most nwords * 4 - 1 characters of text into the field and zero-fills the rest.
void put_text(int32_t* r, int word, int nwords, const char* text) {
  const std::size_t cap = static_cast<std::size_t>(nwords) * 4;
  char* dst = bytes_at(r, word);
  std::size_t n = text ? strnlen(text, cap - 1) : 0;
  if (n) std::memcpy(dst, text, n);
  std::memset(dst + n, 0, cap - n);
}

float get_f(const int32_t* r, int word) { return word_float(r[word]); }
void put_f(int32_t* r, int word, float v) { r[word] = float_word(v); }

bool is_root(const int32_t* r) { return r && maintype(r) == ROOT; }

// Calls fn on every record of the tree below rec (not rec itself), depth first.
template <class Fn>
void for_each_descendant(int32_t* rec, Fn&& fn) {
  rec_for_each_child(rec, [&](int32_t* c) {
    fn(c);
    for_each_descendant(c, fn);
    return true;
  });
}

uint32_t g_last_stamp = 0;
uint32_t (*g_clock)() = nullptr;

uint32_t clock_seconds() {
  if (g_clock) return g_clock();
  return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
}

bool stampable(const int32_t* r) {
  int32_t mt = maintype(r);
  return mt == SURFACE || mt == LINESET || mt == CURVESET;  // POLYHD, ICSURF are 200
}

}  // namespace

// ---- Modification stamps -------------------------------------------------------------

void modification_stamps_reset(uint32_t (*clock)()) {
  g_last_stamp = 0;
  g_clock = clock;
}

uint32_t next_modification_stamp(const int32_t*, int store) {
  if (!model_buffer) return 0;
  uint32_t now = clock_seconds();
  if (now <= g_last_stamp) now = g_last_stamp + 1;
  g_last_stamp = now;
  if (store) set_root_last_stamp(model_buffer, now);
  return now;
}

uint32_t next_modification_stamps(uint32_t n) {
  if (!model_buffer || n == 0) return 0;
  const uint32_t first = next_modification_stamp(nullptr, 1);
  g_last_stamp = first + (n - 1);
  set_root_last_stamp(model_buffer, g_last_stamp);
  return first;
}

void set_root_first_stamp(int32_t* root, uint32_t v) {
  if (is_root(root) && can_read(root, 0, 49)) root[49] = static_cast<int32_t>(v);
}
uint32_t get_root_first_stamp(const int32_t* root) {
  return is_root(root) && can_read(root, 0, 49) ? static_cast<uint32_t>(root[49]) : 0;
}
void set_root_last_stamp(int32_t* root, uint32_t v) {
  if (!is_root(root) || !can_read(root, 0, 49, 2)) return;
  root[50] = static_cast<int32_t>(v);
  if (root == model_buffer && root[49] == 0) root[49] = static_cast<int32_t>(v);
}
uint32_t get_root_last_stamp(const int32_t* root) {
  return is_root(root) && can_read(root, 0, 50) ? static_cast<uint32_t>(root[50]) : 0;
}

void stamp_record_modified(int32_t* rec, int code) {
  if (!rec || hl(rec) <= 21 || !stampable(rec)) return;
  if (code == kFlagSet) {
    record_change_hook(rec);
    if (hl(rec) > 32 && rec[32] != 0) record_backup_hook(rec, kFlagSet);
  }
  stamp_record_with(rec, next_modification_stamp(rec, 1));
}

void stamp_record_with(int32_t* rec, uint32_t stamp) {
  if (!rec || hl(rec) <= 21 || !stampable(rec)) return;
  rec[21] = static_cast<int32_t>(stamp);
  if (!(rec[W_SUBTYPE] == ICSURF && level(rec) == LEVEL_OBJECT)) invalidate_record_bbox(rec);
}

uint32_t get_record_modification_stamp(int32_t* rec) {
  if (!rec || hl(rec) <= 21 || !stampable(rec)) return 0;
  if (rec[21] == 0) rec[21] = static_cast<int32_t>(next_modification_stamp(rec, 1));
  return static_cast<uint32_t>(rec[21]);
}

int32_t* find_record_by_stamp(int32_t* root, uint32_t v) {
  int32_t* found = nullptr;
  rec_for_each_child(root, [&](int32_t* group) {
    if (level(group) != LEVEL_GROUP) return true;
    rec_for_each_child(group, [&](int32_t* obj) {
      if (get_record_modification_stamp(obj) == v) found = obj;
      return found == nullptr;
    });
    return found == nullptr;
  });
  return found;
}

// ---- Cached bounding box -----------------------------------------------------------

void invalidate_record_bbox(int32_t* rec) {
  if (!is_surface_like_record(rec) || hl(rec) < 32) return;
  for (int i = 0; i < 3; ++i) {
    put_f(rec, 26 + i, 1.0f);
    put_f(rec, 29 + i, -1.0f);
  }
}

bool get_record_cached_bbox(const int32_t* rec, float box[6]) {
  if (!is_surface_like_record(rec) || hl(rec) < 32) return false;
  float b[6];
  for (int i = 0; i < 6; ++i) b[i] = get_f(rec, 26 + i);
  for (int i = 0; i < 3; ++i)
    if (!(b[3 + i] >= b[i])) return false;
  std::memcpy(box, b, sizeof b);
  return true;
}

void set_record_cached_bbox(int32_t* rec, const float box[6]) {
  if (!is_surface_like_record(rec) || hl(rec) < 32) return;
  for (int i = 0; i < 6; ++i) put_f(rec, 26 + i, box[i]);
}

// ---- Names and texts ---------------------------------------------------------------

void set_record_name(int32_t* rec, const char* text) {
  if (!can_write(rec, 10, 6, 4)) return;
  if (is_root(rec)) {
    set_root_name(rec, text);
  } else if (maintype(rec) == GROUP) {
    if (can_write(rec, 10, 6, 8)) put_text(rec, 6, 8, text);
  } else {
    put_text(rec, 6, 4, text);
  }
}

const char* get_record_name(const int32_t* rec) {
  if (is_root(rec)) return can_read(rec, 0, 10, 4) ? bytes_at(rec, 10) : "";
  int nwords = rec && maintype(rec) == GROUP ? 8 : 4;
  return can_read(rec, 0, 6, nwords) ? bytes_at(rec, 6) : "";
}

const char* get_record_name_field(const int32_t* rec) {
  return can_read(rec, 0, 6, 4) ? bytes_at(rec, 6) : "";
}

void set_record_text_at_word6(int32_t* rec, const char* text) {
  if (can_write(rec, 10, 6, 4)) put_text(rec, 6, 4, text);
}

void set_root_name(int32_t* root, const char* text) {
  if (can_write(root, 14, 10, 4)) put_text(root, 10, 4, text);
}

void set_record_material_name(int32_t* rec, const char* text) {
  if (!rec || is_root(rec) || maintype(rec) == GROUP) return;
  if (can_write(rec, 14, 10, 4)) put_text(rec, 10, 4, text);
}

const char* get_record_material_name(const int32_t* rec) {
  if (!rec || is_root(rec) || maintype(rec) == GROUP) return "";
  return can_read(rec, 14, 10, 4) ? bytes_at(rec, 10) : "";
}

void set_record_text_at_word10(int32_t* rec, const char* text) {
  if (can_write(rec, 14, 10, 4)) put_text(rec, 10, 4, text);
}

void set_text_string(int32_t* rec, const char* text) {
  if (!rec || rec[W_SUBTYPE] != TEXT) return;
  if (can_write(rec, 26, 6, 20)) put_text(rec, 6, 20, text);
}

void set_texture_long_name(int32_t* rec, const char* text) {
  if (!rec || rec[W_SUBTYPE] != TEXTURE_BOX) return;
  if (can_write(rec, 27, 26, 64, false)) put_text(rec, 26, 64, text);
}

const char* get_texture_long_name(const int32_t* rec) {
  if (!rec || rec[W_SUBTYPE] != TEXTURE_BOX) return nullptr;
  return can_read(rec, 27, 26, 64) ? bytes_at(rec, 26) : nullptr;
}

void set_root_text34(int32_t* root, const char* text) {
  if (is_root(root) && can_read(root, 0, 34, 4)) put_text(root, 34, 4, text);
}

const char* get_root_text34(const int32_t* root) {
  return is_root(root) && can_read(root, 0, 34, 4) ? bytes_at(root, 34) : "";
}

void append_name_part(std::string& name, const char* part) {
  if (!part || name.size() > 30) return;
  name.append(part, strnlen(part, 31 - name.size()));
}

void join_name(char* dest, std::size_t cap, const char* first, const char* second) {
  if (!dest || cap == 0) return;
  std::string name;
  append_name_part(name, first);
  append_name_part(name, second);
  std::size_t n = name.size() < cap ? name.size() : cap - 1;
  std::memcpy(dest, name.data(), n);
  dest[n] = '\0';
}

char* get_record_word6_address(int32_t* rec) {
  return can_read(rec, 0, 6) ? bytes_at(rec, 6) : nullptr;
}
char* get_record_word10_address(int32_t* rec) {
  return can_read(rec, 0, 10) ? bytes_at(rec, 10) : nullptr;
}
std::size_t name_field_offset() { return 10 * sizeof(int32_t); }

// ---- Current record ----------------------------------------------------------------

int32_t* get_root_current_record(int32_t* rec) {
  if (!can_read(rec, 15, 14)) return rec;
  int32_t off = rec[14];
  if (off < 0 || off >= rec_totlen(rec)) {
    rec[14] = 0;
    off = 0;
  }
  return rec + off;
}
int32_t* get_record_current_record(int32_t* rec) { return get_root_current_record(rec); }

void set_record_offset_word14(const int32_t* rec, int32_t* list) {
  if (!rec || !can_write(list, 15, 14)) return;
  list[14] = static_cast<int32_t>(rec - list);
}
void set_current_record_offset(int32_t* rec, int32_t offset) {
  if (can_write(rec, 15, 14, 1, false)) rec[14] = offset;
}
int32_t get_current_record_offset(const int32_t* rec) {
  return can_read(rec, 15, 14) ? rec[14] : 0;
}

// ---- Words 14, 15 ---------------------------------------------------------------------

void set_record_word14(int32_t* rec, int32_t v) {
  if (can_write(rec, 15, 14)) rec[14] = v;
}
void set_record_word14_checked(int32_t* rec, int32_t v) { set_record_word14(rec, v); }
void set_record_word14_b(int32_t* rec, int32_t v) { set_record_word14(rec, v); }
int32_t get_record_word14(const int32_t* rec) { return can_read(rec, 15, 14) ? rec[14] : 0; }
int32_t get_record_word14_plain(const int32_t* rec) { return get_record_word14(rec); }

void set_record_word15(int32_t* rec, int32_t v) {
  if (can_write(rec, 16, 15)) rec[15] = v;
}
int32_t get_record_word15_checked(const int32_t* rec) {
  return can_read(rec, 17, 15) ? rec[15] : 0;
}
void set_texture_word15(int32_t* rec, int32_t v) { set_record_word15(rec, v); }
int32_t get_record_word15(const int32_t* rec) { return can_read(rec, 0, 15) ? rec[15] : 0; }
void set_record_word15_b(int32_t* rec, int32_t v) {
  if (can_write(rec, 0, 15, 1, false)) rec[15] = v;
}
int32_t get_record_word15_b(const int32_t* rec) { return get_record_word15(rec); }

// ---- ROOT view ------------------------------------------------------------------------

bool get_root_vector15(const int32_t* root, float v[3]) {
  if (!is_root(root) || !can_read(root, 18, 15, 3)) return false;
  for (int i = 0; i < 3; ++i) {
    v[i] = get_f(root, 15 + i);
    view_vector_a[i] = v[i];
    view_vector_b[i] = v[i];
  }
  return true;
}

void set_root_vector15(int32_t* root, const float v[3]) {
  if (!is_root(root) || !can_write(root, 18, 15, 3)) return;
  for (int i = 0; i < 3; ++i) {
    put_f(root, 15 + i, v[i]);
    view_vector_a[i] = v[i];
    view_vector_b[i] = v[i];
  }
}

bool get_root_float_pairs18(const int32_t* root, float w[4]) {
  if (!is_root(root) || !can_read(root, 22, 18, 4)) return false;
  for (int i = 0; i < 4; ++i) w[i] = get_f(root, 18 + i);
  return true;
}

void set_root_float_pairs18(int32_t* root, const float w[4]) {
  if (!is_root(root) || !can_write(root, 22, 18, 4)) return;
  for (int i = 0; i < 4; ++i) put_f(root, 18 + i, w[i]);
}

// ---- OBJECT words 16-21 ------------------------------------------------------------------

void set_record_floats16(int32_t* rec, float a, float b) {
  if (!can_write(rec, 18, 16, 2)) return;
  put_f(rec, 16, a);
  put_f(rec, 17, b);
}
void get_record_floats16(const int32_t* rec, float* a, float* b) {
  bool ok = can_read(rec, 18, 16, 2);
  *a = ok ? get_f(rec, 16) : 1.0f;
  *b = ok ? get_f(rec, 17) : 1.0f;
}

namespace {
bool texture_box(const int32_t* rec) { return rec && rec[W_SUBTYPE] == TEXTURE_BOX; }
}  // namespace

void set_texture_word16(int32_t* rec, int32_t v) {
  if (texture_box(rec) && can_write(rec, 17, 16)) rec[16] = v;
}
void set_texture_word17(int32_t* rec, int32_t v) {
  if (texture_box(rec) && can_write(rec, 18, 17)) rec[17] = v;
}
int32_t get_record_word16(const int32_t* rec) { return can_read(rec, 0, 16) ? rec[16] : 0; }
int32_t get_record_word17(const int32_t* rec) { return can_read(rec, 0, 17) ? rec[17] : 0; }

int32_t get_record_header_slot(const int32_t* rec, int slot) {
  if (slot != 0 && slot != 1) return 0;
  return can_read(rec, slot + 20, 18 + slot) ? rec[18 + slot] : 0;
}
void set_record_header_slot(int32_t* rec, int slot, int32_t v) {
  if (slot != 0 && slot != 1) return;
  if (can_write(rec, slot + 20, 18 + slot, 1, false)) rec[18 + slot] = v;
}

void set_texture_scale(int32_t* rec, const float s[3]) {
  if (!texture_box(rec)) return;
  if (hl(rec) <= 18) {
    warn_old(19);
    return;
  }
  put_f(rec, 18, s[0]);
  if (hl(rec) > 20) {
    put_f(rec, 19, s[1]);
    put_f(rec, 20, s[2]);
  }
}

int get_texture_scale(const int32_t* rec, float s[3]) {
  if (!texture_box(rec) || hl(rec) <= 18) {
    s[0] = s[1] = s[2] = 1.0f;
    return 0;
  }
  if (hl(rec) > 20) {
    for (int i = 0; i < 3; ++i) s[i] = get_f(rec, 18 + i);
    return 3;
  }
  s[0] = s[1] = s[2] = get_f(rec, 18);
  return 1;
}

void set_record_word20(int32_t* rec, int32_t v) {
  if (rec && level(rec) < LEVEL_SUBOBJECT && can_write(rec, 21, 20, 1, false)) rec[20] = v;
}
int32_t get_record_word20(const int32_t* rec) {
  return rec && level(rec) < LEVEL_SUBOBJECT && can_read(rec, 21, 20) ? rec[20] : 0;
}
void set_group_word20(int32_t* rec, int32_t v) {
  if (rec && maintype(rec) == GROUP) set_record_word20(rec, v);
}
int32_t get_group_word20(const int32_t* rec) {
  return rec && maintype(rec) == GROUP ? get_record_word20(rec) : 0;
}

void set_interset_word21(int32_t* rec, int32_t v) {
  if (!rec || rec[W_SUBTYPE] != INTERSET2 || !can_write(rec, 22, 21, 1, false)) return;
  rec[21] = v;
  rec[20] = -9999;
}
int32_t get_interset_word21(const int32_t* rec) {
  if (!rec || rec[W_SUBTYPE] != INTERSET2 || !can_read(rec, 22, 21)) return 0;
  if (get_record_name(rec)[0] == '\0' || rec[20] != -9999) return 0;
  return rec[21];
}

// ---- Word 22 ---------------------------------------------------------------------------

void set_surface_word22_flag(int32_t* rec, int on) {
  if (rec && maintype(rec) == SURFACE && can_write(rec, 23, 22)) rec[22] = on ? kFlagSet : -9999;
}
bool surface_word22_flag_is_set(const int32_t* rec) {
  return rec && maintype(rec) == SURFACE && can_read(rec, 24, 22) && rec[22] == kFlagSet;
}

namespace {
void set_word22_bit(int32_t* rec, int32_t bit, int on) {
  if (!rec || !lineset_or_group(rec) || !can_write(rec, 23, 22)) return;
  if (on)
    rec[22] |= bit;
  else
    rec[22] &= ~bit;
}
int get_word22_bit(const int32_t* rec, int32_t bit) {
  return rec && lineset_or_group(rec) && can_read(rec, 24, 22) && (rec[22] & bit) ? 1 : 0;
}
}  // namespace

void set_record_word22_bit0(int32_t* rec, int on) { set_word22_bit(rec, 1, on); }
int get_record_word22_bit0(const int32_t* rec) { return get_word22_bit(rec, 1); }
void set_record_word22_bit1(int32_t* rec, int on) { set_word22_bit(rec, 2, on); }
int get_record_word22_bit1(const int32_t* rec) { return get_word22_bit(rec, 2); }

void set_root_word22(int32_t* root, int32_t v) {
  if (is_root(root) && can_write(root, 23, 22)) root[22] = v > 8 ? 8 : v;
}
int32_t get_root_word22(const int32_t* root) {
  return is_root(root) && can_read(root, 0, 22) ? root[22] : 0;
}

// ---- Reference vector ----------------------------------------------------------------

namespace {
// First word of the reference vector, 0 when the record keeps none.
int vector23_word(const int32_t* rec) {
  if (!rec) return 0;
  int32_t s = rec[W_SUBTYPE];
  if (s == SCENE || s == LIGHTOBJ || s == MATERIAL || s == TEXT) return 0;
  if (hl(rec) == 12) return 9;
  if (hl(rec) >= 26) return 23;
  return 0;
}
}  // namespace

int set_record_vector23(int32_t* rec, float x, float y, float z) {
  int w = vector23_word(rec);
  if (!w) return 0;
  put_f(rec, w, x);
  put_f(rec, w + 1, y);
  put_f(rec, w + 2, z);
  return 1;
}

int get_record_vector23(const int32_t* rec, float* out, int count) {
  int n = count == 2 ? 2 : 3;
  int w = vector23_word(rec);
  for (int i = 0; i < n; ++i) out[i] = w ? get_f(rec, w + i) : 0.0f;
  return w ? 1 : 0;
}

bool get_root_vector_slot(const int32_t* root, int slot, float v[3]) {
  if (slot < 1) slot = 1;
  if (slot > 8) slot = 8;
  int w = 23 + 3 * (slot - 1);
  if (!is_root(root) || !can_read(root, 0, w, 3)) return false;
  for (int i = 0; i < 3; ++i) v[i] = get_f(root, w + i);
  return true;
}

// ---- Word 26 handle, word 28 (not on surface-like records: their words 26-31 are the box)

namespace {
bool holds_handle_words(const int32_t* rec) {
  return rec && lineset_or_group(rec) && !is_surface_like_record(rec);
}
}  // namespace

void set_record_word26_ptr(int32_t* rec, int32_t handle) {
  if (holds_handle_words(rec) && can_write(rec, 23, 26)) rec[26] = handle;
}
int32_t get_record_word26_ptr(const int32_t* rec) {
  return holds_handle_words(rec) && can_read(rec, 24, 26) ? rec[26] : 0;
}
void set_record_word28(int32_t* rec, int32_t v) {
  if (holds_handle_words(rec) && can_write(rec, 23, 28)) rec[28] = v;
}
int32_t get_record_word28(const int32_t* rec) {
  return holds_handle_words(rec) && can_read(rec, 24, 28) ? rec[28] : 0;
}

// ---- ROOT 2D drawing settings ------------------------------------------------------------

void set_root_word26_flag(int32_t* root, int on) {
  if (is_root(root) && can_read(root, 0, 26)) root[26] = on ? kFlagSet : 0;
}
bool root_word26_flag_is_set(const int32_t* root) {
  return is_root(root) && can_read(root, 0, 26) && root[26] == kFlagSet;
}
void set_root_word27(int32_t* root, int32_t v) {
  if (is_root(root) && can_read(root, 0, 27)) root[27] = v;
}
int32_t get_root_word27(const int32_t* root) {
  return is_root(root) && can_read(root, 0, 27) ? root[27] : 0;
}
void set_root_word30(int32_t* root, int32_t v) {
  if (is_root(root) && can_read(root, 0, 30)) root[30] = v;
}
int32_t get_root_word30(const int32_t* root) {
  return is_root(root) && can_read(root, 0, 30) ? root[30] : 0;
}
void set_root_floats28(int32_t* root, const float v[2]) {
  if (!is_root(root) || !can_read(root, 0, 28, 2)) return;
  put_f(root, 28, v[0]);
  put_f(root, 29, v[1]);
}
bool get_root_floats28(const int32_t* root, float v[2]) {
  if (!is_root(root) || !can_read(root, 0, 28, 2)) return false;
  v[0] = get_f(root, 28);
  v[1] = get_f(root, 29);
  return true;
}
void set_root_floats31(int32_t* root, const float v[3]) {
  if (!is_root(root) || !can_read(root, 0, 31, 3)) return;
  for (int i = 0; i < 3; ++i) put_f(root, 31 + i, v[i]);
}
bool get_root_floats31(const int32_t* root, float v[3]) {
  if (!is_root(root) || !can_read(root, 0, 31, 3)) return false;
  for (int i = 0; i < 3; ++i) v[i] = get_f(root, 31 + i);
  return true;
}

// ---- Words 32-79 ---------------------------------------------------------------------------

void set_record_word32(int32_t* rec, int32_t v) {
  if (is_surface_like_record(rec) && can_write(rec, 33, 32, 1, false)) rec[32] = v;
}
int32_t get_record_word32(const int32_t* rec) {
  return is_surface_like_record(rec) && can_read(rec, 33, 32) ? rec[32] : 0;
}
void clear_word32_of_surfaces(int32_t* tree) {
  if (!tree) return;
  set_record_word32(tree, 0);
  for_each_descendant(tree, [](int32_t* r) { set_record_word32(r, 0); });
}

void set_record_word33(int32_t* rec, int32_t v) {
  if (can_write(rec, 34, 33, 1, false)) rec[33] = v;
}
int32_t get_record_word33(const int32_t* rec) { return can_read(rec, 34, 33) ? rec[33] : 0; }

namespace {
// The common rule of words 34-79: read over 16, write over 15 (warning 16).
void set_w(int32_t* rec, int word, int32_t v) {
  if (can_write(rec, 16, word)) rec[word] = v;
}
int32_t get_w(const int32_t* rec, int word) { return can_read(rec, 17, word) ? rec[word] : 0; }
}  // namespace

void set_record_word34(int32_t* rec, int32_t v) { set_w(rec, 34, v); }
int32_t get_record_word34(const int32_t* rec) { return get_w(rec, 34); }
void set_record_word35(int32_t* rec, int32_t v) { set_w(rec, 35, v); }
int32_t get_record_word35(const int32_t* rec) { return get_w(rec, 35); }

uint8_t* get_record_word36_address(int32_t* rec) {
  return can_read(rec, 17, 36, 2) ? reinterpret_cast<uint8_t*>(rec + 36) : nullptr;
}
bool record_has_op_status(const int32_t* rec) { return can_read(rec, 17, 38); }
uint32_t get_op_status(const int32_t* rec) {
  return can_read(rec, 17, 38) ? static_cast<uint32_t>(rec[38]) : 0u;
}
void set_op_status(int32_t* rec, uint32_t v) {
  if (can_write(rec, 17, 38)) rec[38] = static_cast<int32_t>(v);
}
uint8_t get_op_status_byte(const int32_t* rec, int k) {
  if (k < 0 || k > 3) return 0;
  return static_cast<uint8_t>(get_op_status(rec) >> (8 * k));
}

void set_record_word40(int32_t* rec, int32_t v) { set_w(rec, 40, v); }
int32_t get_record_word40(const int32_t* rec) { return get_w(rec, 40); }
void set_record_word40_b(int32_t* rec, int32_t v) { set_w(rec, 40, v); }
int32_t get_record_word40_b(const int32_t* rec) { return get_w(rec, 40); }

void set_record_counter41(int32_t* rec, int n, int32_t v) {
  if (n >= 0 && n <= 13) set_w(rec, 41 + n, v);
}
void add_to_record_counter41(int32_t* rec, int n, int32_t d) {
  if (n < 0 || n > 13 || !can_write(rec, 16, 41 + n)) return;
  rec[41 + n] = static_cast<int32_t>(static_cast<uint32_t>(rec[41 + n]) + static_cast<uint32_t>(d));
}
void increment_record_counter41(int32_t* rec, int n) { add_to_record_counter41(rec, n, 1); }
int32_t get_record_counter41(const int32_t* rec, int n) {
  return n >= 0 && n <= 13 ? get_w(rec, 41 + n) : 0;
}

void set_root_word46(int32_t* root, int32_t v) {
  if (is_root(root) && can_write(root, 47, 46)) root[46] = v;
}
int32_t get_root_word46(const int32_t* root) {
  return is_root(root) && can_read(root, 0, 46) ? root[46] : 0;
}
void set_root_file_version(int32_t* root, int32_t v) {
  if (is_root(root) && can_write(root, 48, 47)) root[47] = v;
}
int32_t get_root_file_version(const int32_t* root) {
  return is_root(root) && can_read(root, 0, 47) ? root[47] : 0;
}

void set_record_word57_bit0(int32_t* rec, int on) {
  if (!rec || !lineset_or_group(rec) || !can_write(rec, 23, 57)) return;
  if (on)
    rec[57] |= 1;
  else
    rec[57] &= ~1;
}
int get_record_word57_bit0(const int32_t* rec) {
  return rec && lineset_or_group(rec) && can_read(rec, 24, 57) && (rec[57] & 1) ? 1 : 0;
}

void set_record_word70(int32_t* rec, int32_t v) { set_w(rec, 70, v); }
int32_t get_record_word70(const int32_t* rec) { return get_w(rec, 70); }
void set_record_word71(int32_t* rec, int32_t v) { set_w(rec, 71, v); }
int32_t get_record_word71(const int32_t* rec) { return get_w(rec, 71); }
void set_record_word72(int32_t* rec, int32_t v) { set_w(rec, 72, v); }
int32_t get_record_word72(const int32_t* rec) { return get_w(rec, 72); }
void set_record_word73(int32_t* rec, int32_t v) { set_w(rec, 73, v); }
int32_t get_record_word73(const int32_t* rec) { return get_w(rec, 73); }

void set_group_word74(int32_t* rec, int32_t v) {
  if (can_write(rec, 16, 74) && level(rec) == LEVEL_GROUP) rec[74] = v;
}
int32_t get_group_word74(const int32_t* rec) {
  return can_read(rec, 17, 74) && level(rec) == LEVEL_GROUP ? rec[74] : 0;
}

void set_record_thin_shell_count(int32_t* rec, int32_t v) { set_w(rec, 75, v); }
int32_t get_record_thin_shell_count(const int32_t* rec) { return get_w(rec, 75); }
void set_record_word76(int32_t* rec, int32_t v) { set_w(rec, 76, v); }
int32_t get_record_word76(const int32_t* rec) { return get_w(rec, 76); }
void set_record_word77(int32_t* rec, int32_t v) { set_w(rec, 77, v); }
int32_t get_record_word77(const int32_t* rec) { return get_w(rec, 77); }
void set_record_group_number(int32_t* rec, int32_t v) { set_w(rec, 78, v); }
int32_t get_record_group_number(const int32_t* rec) { return get_w(rec, 78); }
void set_record_word79(int32_t* rec, int32_t v) { set_w(rec, 79, v); }
int32_t get_record_word79(const int32_t* rec) { return get_w(rec, 79); }

// ---- SECTIONSET settings ---------------------------------------------------------------------

namespace {
bool section_word(const int32_t* rec, int word) {
  return rec && rec[W_SUBTYPE] == SECTIONSET && can_read(rec, 0, word);
}
}  // namespace

int32_t get_section_word6(int32_t* rec) {
  if (!section_word(rec, 6)) return 1;
  if (rec[6] < 1 || rec[6] > 4) rec[6] = 1;
  return rec[6];
}
void set_section_word6(int32_t* rec, int32_t v) {
  if (section_word(rec, 6)) rec[6] = v;
}
int32_t get_section_word7(int32_t* rec) {
  if (!section_word(rec, 7)) return 2;
  if (rec[7] != 1 && rec[7] != 2) rec[7] = 2;
  return rec[7];
}
void set_section_word7(int32_t* rec, int32_t v) {
  if (section_word(rec, 7)) rec[7] = v;
}
int32_t get_section_word8(int32_t* rec) {
  if (!section_word(rec, 8)) return 1;
  if (rec[8] != 1 && rec[8] != 2) rec[8] = 1;
  return rec[8];
}
void set_section_word8(int32_t* rec, int32_t v) {
  if (section_word(rec, 8)) rec[8] = v;
}
int32_t get_section_word9(int32_t* rec) {
  if (!section_word(rec, 9)) return 0;
  int32_t v = rec[9];
  if (v != 0 && v != 1 && v != 10 && v != 11) rec[9] = 0;
  return rec[9];
}
void set_section_word9(int32_t* rec, int32_t v) {
  if (section_word(rec, 9)) rec[9] = v;
}
int32_t get_section_word10(const int32_t* rec) { return section_word(rec, 10) ? rec[10] : 1; }
void set_section_word10(int32_t* rec, int32_t v) {
  if (section_word(rec, 10)) rec[10] = v;
}
int32_t get_section_word11(const int32_t* rec) { return section_word(rec, 11) ? rec[11] : 0; }
void set_section_word11(int32_t* rec, int32_t v) {
  if (section_word(rec, 11)) rec[11] = v;
}
bool section_word12_flag_is_set(const int32_t* rec) {
  return section_word(rec, 12) && rec[12] == kFlagSet;
}
void set_section_word12_flag(int32_t* rec, int on) {
  if (section_word(rec, 12)) rec[12] = on ? kFlagSet : 0;
}

void set_record_word11(int32_t* rec, int32_t v) {
  if (rec && maintype(rec) == CURVESET && can_read(rec, 0, 11)) rec[11] = v;
}
int32_t get_record_word11(const int32_t* rec) {
  return rec && maintype(rec) == CURVESET && can_read(rec, 0, 11) ? rec[11] : 0;
}

void set_dproj_scale(int32_t* rec, float v) {
  if (rec && rec[W_SUBTYPE] == DPROJSET && can_write(rec, 14, 13)) put_f(rec, 13, v);
}
float get_dproj_scale(const int32_t* rec) {
  return rec && rec[W_SUBTYPE] == DPROJSET && can_read(rec, 15, 13) ? get_f(rec, 13) : 1.0f;
}

// ---- SUBOBJECT fields ------------------------------------------------------------------------

namespace {
bool subobject(const int32_t* rec) { return rec && maintype(rec) == PDATA; }
}  // namespace

void set_subrecord_float6(int32_t* rec, float v) {
  if (subobject(rec) && can_write(rec, 7, 6)) put_f(rec, 6, v);
}
float get_subrecord_float6(const int32_t* rec) {
  return subobject(rec) && can_read(rec, 7, 6) ? get_f(rec, 6) : 1.0f;
}
void set_subrecord_word7(int32_t* rec, int32_t v) {
  if (subobject(rec) && can_write(rec, 8, 7)) rec[7] = v;
}
int32_t get_subrecord_word7(const int32_t* rec) {
  return subobject(rec) && can_read(rec, 8, 7) ? rec[7] : 0;
}
void set_record_word7_flag(int32_t* rec, int on) {
  if (subobject(rec) && can_write(rec, 8, 7)) rec[7] = on ? kFlagSet : 0;
}
bool record_word7_flag_is_set(const int32_t* rec) {
  return subobject(rec) && can_read(rec, 8, 7) && rec[7] == kFlagSet;
}

void clear_interset_word7_flags(int32_t* tree) {
  auto visit = [](int32_t* r) {
    if (r[W_SUBTYPE] != INTERSET2) return;
    rec_for_each_child(r, [](int32_t* c) {
      if (record_word7_flag_is_set(c)) set_record_word7_flag(c, 0);
      return true;
    });
  };
  if (!tree) return;
  visit(tree);
  for_each_descendant(tree, visit);
}

void set_texture_word22(int32_t* rec, int32_t v) {
  if (rec && rec[W_SUBTYPE] == TEXTURE_BOX && can_write(rec, 23, 22, 1, false)) rec[22] = v;
}
int32_t get_texture_word22(const int32_t* rec) {
  return rec && rec[W_SUBTYPE] == TEXTURE_BOX && can_read(rec, 23, 22) ? rec[22] : 0;
}

// ---- Display states ----------------------------------------------------------------------------

int32_t get_record_display_state(const int32_t* rec) {
  if (!rec || hl(rec) <= W_DISPLAY) return 0;
  uint32_t w = static_cast<uint32_t>(rec[W_DISPLAY]);
  if (w & 0x80000000u) return -1;
  return static_cast<int32_t>(w & 0xffu);
}
int32_t get_record_display_value(const int32_t* rec) { return get_record_display_state(rec); }

void set_record_display_state(int32_t* rec, int32_t v) {
  if (!rec || hl(rec) <= W_DISPLAY) return;
  uint32_t w = static_cast<uint32_t>(rec[W_DISPLAY]) & ~(0x80000000u | 0xffu);
  if (v < 0)
    w |= 0x80000000u;
  else
    w |= static_cast<uint32_t>(v) & 0xffu;
  rec[W_DISPLAY] = static_cast<int32_t>(w);
}

bool record_is_displayed(const int32_t* rec) {
  if (!rec || hl(rec) <= W_DISPLAY) return true;
  uint32_t w = static_cast<uint32_t>(rec[W_DISPLAY]);
  return !(w & 0x80000000u) && (w & 0xffu) != 0;
}

void set_tree_display_state(int32_t* rec, int show) {
  if (!rec) return;
  int32_t s = get_record_display_state(rec);
  bool marked = s == -1 || s == 2;
  set_record_display_state(rec, show ? (marked ? 2 : 1) : (marked ? -1 : 0));
  if (rec[W_LISTTYPE] == NODE && !is_surface_like_record(rec))
    rec_for_each_child(rec, [show](int32_t* c) {
      set_tree_display_state(c, show);
      return true;
    });
}

void recode_record_display_state(int32_t* rec, int marked) {
  if (!rec || hl(rec) <= W_DISPLAY) return;
  bool shown = record_is_displayed(rec);
  set_record_display_state(rec, marked ? (shown ? 2 : -1) : (shown ? 1 : 0));
}

namespace {
void normalise_one(int32_t* r) {
  set_record_display_state(r, get_record_display_state(r) > 0 ? 1 : 0);
}

void normalise_below(int32_t* rec) {
  normalise_one(rec);
  if (is_surface_like_record(rec)) return;
  rec_for_each_child(rec, [](int32_t* c) {
    normalise_below(c);
    return true;
  });
}
}  // namespace

void normalise_display_states(int32_t* tree) {
  if (tree) normalise_below(tree);
}

void normalise_interset_display_states(int32_t* tree) {
  if (!tree || tree[W_LISTTYPE] != NODE) return;
  if (is_interset_or_texture_space(tree)) {
    rec_for_each_child(tree, [](int32_t* c) {
      normalise_one(c);
      return true;
    });
    return;
  }
  if (is_surface_like_record(tree)) return;
  rec_for_each_child(tree, [](int32_t* c) {
    normalise_interset_display_states(c);
    return true;
  });
}

int32_t get_record_flag_byte(const int32_t* rec) {
  if (!rec || hl(rec) <= W_DISPLAY) return 0;
  return static_cast<int32_t>((static_cast<uint32_t>(rec[W_DISPLAY]) >> 8) & 0xffu);
}
void set_record_flag_byte(int32_t* rec, int32_t v) {
  if (!rec || hl(rec) <= W_DISPLAY) return;
  uint32_t w = static_cast<uint32_t>(rec[W_DISPLAY]) & ~0xff00u;
  w |= (static_cast<uint32_t>(v) & 0xffu) << 8;
  rec[W_DISPLAY] = static_cast<int32_t>(w);
}

int32_t get_record_layer_bits(const int32_t* rec, int32_t* f) {
  if (!rec || hl(rec) <= W_DISPLAY) {
    if (f) *f = 0;
    return 0;
  }
  uint32_t w = static_cast<uint32_t>(rec[W_DISPLAY]);
  if (f) *f = static_cast<int32_t>((w >> 23) & 1u);
  return static_cast<int32_t>((w >> 16) & 0x7fu);
}
void set_record_layer_bits(int32_t* rec, int32_t v, int32_t f) {
  if (!rec || hl(rec) <= W_DISPLAY || v < 0 || v > 127 || (f != 0 && f != 1)) return;
  uint32_t w = static_cast<uint32_t>(rec[W_DISPLAY]) & ~0x00ff0000u;
  w |= static_cast<uint32_t>(v) << 16 | static_cast<uint32_t>(f) << 23;
  rec[W_DISPLAY] = static_cast<int32_t>(w);
}

bool record_state_bit1_set(const int32_t* rec) { return (entity_get_draw_flags(rec, 1) & 1) != 0; }
