// Entity kinds, colours and display flags on model records.
#include "core/entity.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "core/header_fields.h"
#include "core/records.h"

namespace {

struct Range {
  int lo, hi;
};

using KindSet = std::array<bool, KIND_CODE_COUNT>;

constexpr KindSet make_set(std::initializer_list<Range> ranges) {
  KindSet s{};
  for (Range r : ranges)
    for (int k = r.lo; k <= r.hi; ++k) s[k] = true;
  return s;
}

constexpr KindSet kTriangleKinds = make_set({{1, 14}, {38, 44}, {46, 47}, {50, 62}, {71, 71},
                                             {80, 87}, {90, 91}});
constexpr KindSet kCurveKinds = make_set({{15, 31}, {45, 45}, {48, 49}, {78, 79}, {88, 89},
                                          {104, 104}});
constexpr KindSet kOwnColourKinds = make_set({{5, 5}, {7, 7}, {9, 11}, {36, 36}, {39, 39},
                                              {41, 42}});
constexpr KindSet kFixedFlagKinds = make_set({{5, 5}, {7, 7}, {9, 9}, {11, 11}, {39, 39},
                                              {41, 42}, {50, 50}});

bool in_set(const KindSet& s, int32_t kind) {
  return kind >= 0 && kind < KIND_CODE_COUNT && s[kind];
}

constexpr float kDefaultColours[KIND_COLOUR_COUNT][3] = {
    {1.0f, 0.5f, 1.0f},     {0.0f, 1.0f, 0.5f},     {0.5f, 1.0f, 1.0f},  {1.0f, 1.0f, 0.5f},
    {0.5f, 0.5f, 0.75f},    {0.847f, 0.847f, 0.847f}, {0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.0f},
    {0.847f, 0.847f, 0.847f}, {1.0f, 0.5f, 0.5f},   {1.0f, 0.5f, 0.25f}, {0.75f, 0.75f, 0.75f},
    {1.0f, 1.0f, 1.0f},     {1.0f, 1.0f, 1.0f},
};

struct EntryKinds {
  int entry;
  std::initializer_list<Range> kinds;
};

constexpr std::array<int32_t, KIND_CODE_COUNT> make_index() {
  std::array<int32_t, KIND_CODE_COUNT> t{};
  const EntryKinds rows[] = {
      {1, {{38, 38}, {76, 76}, {80, 81}, {85, 85}, {89, 90}, {104, 104}, {107, 107}}},
      {2, {{40, 40}, {74, 74}, {78, 78}, {82, 82}, {86, 86}}},
      {3, {{79, 79}, {83, 84}, {87, 87}, {92, 93}}},
      {7, {{5, 5}, {7, 7}, {9, 10}, {16, 26}, {30, 30}, {36, 37}, {41, 42}, {50, 50}, {88, 88},
           {106, 106}}},
      {8, {{45, 45}}},
      {9, {{11, 11}, {39, 39}, {56, 56}, {75, 75}, {105, 105}}},
      {10, {{6, 6}, {8, 8}, {12, 12}, {43, 44}}},
  };
  for (const EntryKinds& row : rows)
    for (Range r : row.kinds)
      for (int k = r.lo; k <= r.hi; ++k) t[k] = row.entry;
  return t;
}

constexpr std::array<int32_t, KIND_CODE_COUNT> kDefaultIndex = make_index();

uint8_t colour_byte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f);
}

int32_t level_of(const int32_t* rec) { return listdepth_of_subtype(rec[W_SUBTYPE]); }

}  // namespace

int default_shaded = 1;
int default_wireframe = 0;
float kind_colours[KIND_COLOUR_COUNT][3];
int32_t kind_colour_index[KIND_CODE_COUNT];

namespace {
// The tables start with their defaults without depending on static-init order.
const bool g_tables_ready = [] {
  entity_state_reset();
  return true;
}();
}  // namespace

void entity_state_reset() {
  default_shaded = 1;
  default_wireframe = 0;
  std::memcpy(kind_colours, kDefaultColours, sizeof kind_colours);
  for (int k = 0; k < KIND_CODE_COUNT; ++k) kind_colour_index[k] = kDefaultIndex[k];
}

bool kind_is_triangle_model(int32_t kind) { return in_set(kTriangleKinds, kind); }
bool kind_is_curve(int32_t kind) { return in_set(kCurveKinds, kind); }
bool kind_has_own_colour(int32_t kind) { return in_set(kOwnColourKinds, kind); }
bool kind_has_fixed_flags(int32_t kind) { return in_set(kFixedFlagKinds, kind); }

bool is_triangle_object_kind(const int32_t* rec) {
  return rec && kind_is_triangle_model(get_record_word20(rec));
}

bool is_curve_object_kind(const int32_t* rec) {
  if (!rec) return false;
  if (kind_is_curve(get_record_word20(rec))) return true;
  int32_t s = rec[W_SUBTYPE];
  return level_of(rec) == LEVEL_OBJECT && !is_surface_like_record(rec) &&
         (s == TMPSET || s == INTERSET3);
}

int32_t entity_get_kind(const int32_t* rec) {
  if (!rec) return 0;
  if (level_of(rec) == LEVEL_SUBOBJECT) {
    int32_t lt = rec[W_LISTTYPE], s = rec[W_SUBTYPE];
    if (lt == POLYL2 && s == TEXTURE_BOX) return 106;
    if (lt == POLYG2 && s == INTER) return 105;
    if (lt == POLYL3 || lt == POLYG3) return 69;
    if (lt == BSP_CURV3) return 73;
    if (lt == BEZ_CURV3) return 72;
    return 0;
  }
  int32_t k = get_record_word20(rec);
  if (k >= 1 && k <= 107) return k;
  if (is_curve_object_kind(rec)) return 15;
  if (rec[W_SUBTYPE] == POLYHD || rec[W_SUBTYPE] == ICSURF) return 2;
  if (is_surface_like_record(rec)) return 32;
  return 0;
}

void kind_colour(int32_t kind, float rgb[3]) {
  int32_t e = (kind >= 0 && kind < KIND_CODE_COUNT) ? kind_colour_index[kind] : 0;
  if (e < 0 || e >= KIND_COLOUR_COUNT) e = 0;
  for (int i = 0; i < 3; ++i) rgb[i] = kind_colours[e][i];
}

int entity_get_color(const int32_t* rec, float rgb[3]) {
  if (rec) {
    uint8_t b[3];
    get_record_rgb_bytes(rec, b);
    if (b[0] || b[1] || b[2]) {
      for (int i = 0; i < 3; ++i) rgb[i] = b[i] / 255.0f;
      return 1;
    }
  }
  for (int i = 0; i < 3; ++i) rgb[i] = kind_colours[0][i];
  return 0;
}

int entity_set_color(int32_t* rec, const float rgb[3]) {
  if (!rec) return 1;
  uint8_t b[3] = {colour_byte(rgb[0]), colour_byte(rgb[1]), colour_byte(rgb[2])};
  if (!b[0] && !b[1] && !b[2]) b[0] = b[1] = b[2] = 1;
  set_record_rgb_bytes(rec, b);
  if (get_record_listdepth(rec) == LEVEL_OBJECT && is_curve_object_kind(rec))
    rec_for_each_child(rec, [&](int32_t* c) {
      set_record_rgb_bytes(c, b);
      return true;
    });
  return 1;
}

int entity_get_draw_flags(const int32_t* rec, int mask) {
  int flags = rec ? get_record_flag_byte(rec) : 0;
  if (!rec || flags == 0 || mask == DRAW_MASK_DEFAULTS) {
    flags |= DRAW_VISIBLE;
    if (default_shaded) flags |= DRAW_SHADED;
    if (default_wireframe) flags |= DRAW_WIREFRAME;
  }
  if (mask != 0 && mask != DRAW_MASK_DEFAULTS) flags &= mask;
  return flags;
}

int entity_set_draw_flags(int32_t* rec, int mask, int value) {
  if (!rec) return 0;
  int flags = mask ? ((get_record_flag_byte(rec) & ~mask) | value) : value;
  set_record_flag_byte(rec, flags & 0xff);
  return get_record_flag_byte(rec);
}

int entity_set_kind(int32_t* rec, int32_t kind) {
  set_record_word20(rec, kind);
  return 1;
}

int entity_is_texture_space(const int32_t* rec) {
  return rec && level_of(rec) > LEVEL_GROUP && level_of(rec) != 100 &&
                 rec[W_LISTTYPE] == NODE && rec[W_SUBTYPE] == TEXTURE_SPACE
             ? 1
             : 0;
}
