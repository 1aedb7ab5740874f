#include "model/dimension_records.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace {

// The blocks are the images of the records' data words.
template <class T>
constexpr bool is_word_image = std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T> &&
                               sizeof(T) % sizeof(int32_t) == 0;
static_assert(is_word_image<DimPointData> && sizeof(DimPointData) == 70 * 4);
static_assert(offsetof(DimPointData, vector) == 3 * 4 && offsetof(DimPointData, text) == 6 * 4);
static_assert(is_word_image<DimDistanceData> && sizeof(DimDistanceData) == 91 * 4);
static_assert(offsetof(DimDistanceData, vector) == 24 * 4 &&
              offsetof(DimDistanceData, text) == 27 * 4);
static_assert(is_word_image<DimRadiusData> && sizeof(DimRadiusData) == 85 * 4);
static_assert(offsetof(DimRadiusData, vector) == 18 * 4 &&
              offsetof(DimRadiusData, text) == 21 * 4);
static_assert(is_word_image<DimModelInfoData> && sizeof(DimModelInfoData) == 67 * 4);
static_assert(offsetof(DimModelInfoData, text) == 3 * 4);

constexpr int kTextBit = 2;
constexpr int32_t kHiddenFlag = 2;
constexpr int32_t kArcFlag = 8;

// Words [first, first + count) of the data that a mask bit names.
struct Span {
  int first = 0;
  int count = 0;
};

// A kind's data length, where its text starts, and the span of each mask bit
// (bit 1 << i at index i; the text bit has its own copy).
struct Layout {
  int32_t kind;
  int datalen;
  int text_word;
  Span bits[8];
};

constexpr Span pts(int first, int n) { return {3 * first, 3 * n}; }

constexpr Layout kPointLayout{DIM_POINT, 70, 6, {{3, 3}, {}, pts(0, 1)}};
constexpr Layout kDistanceLayout{
    DIM_DISTANCE, 91, 27,
    {{24, 3}, {}, pts(0, 1), pts(1, 1), pts(2, 2), pts(4, 2), pts(6, 2), {}}};
constexpr Layout kAngleLayout{
    DIM_ANGLE, 91, 27,
    {{24, 3}, {}, pts(0, 1), pts(1, 1), pts(2, 1), pts(3, 2), pts(5, 2), pts(7, 1)}};
constexpr Layout kRadiusLayout{
    DIM_RADIUS, 85, 21,
    {{18, 3}, {}, pts(0, 1), pts(1, 1), pts(2, 1), pts(3, 1), pts(4, 2), {}}};
constexpr Layout kAnnotationLayout{DIM_ANNOTATION, 70, 6, {{3, 3}, {}, pts(0, 1)}};
constexpr Layout kModelInfoLayout{DIM_MODELINFO, 67, 3, {pts(0, 1)}};

std::size_t text_length(const char* text, std::size_t cap) {
  return static_cast<std::size_t>(std::find(text, text + cap, '\0') - text);
}

// Copies a text field of 256 bytes, cut at 255 characters and terminated.
void copy_text(char* to, const char* from) {
  const std::size_t n = text_length(from, kDimTextBytes - 1);
  std::memmove(to, from, n);
  std::memset(to + n, 0, kDimTextBytes - n);
}

// The masked fields of a block (the image of `layout.datalen` words) to and
// from data words.
void copy_fields(const Layout& layout, int mask, std::byte* to, const std::byte* from) {
  for (int i = 0; i < 8; ++i) {
    const Span& s = layout.bits[i];
    if ((mask & (1 << i)) && s.count > 0)
      std::memcpy(to + s.first * 4, from + s.first * 4, static_cast<std::size_t>(s.count) * 4);
  }
  if (mask & kTextBit)
    copy_text(reinterpret_cast<char*>(to + layout.text_word * 4),
              reinterpret_cast<const char*>(from + layout.text_word * 4));
}

bool is_record_of(const int32_t* rec, const Layout& layout) {
  return rec && rec_subtype(rec) == DIMENSION && rec_listtype(rec) == layout.kind &&
         rec_headlen(rec) >= 4 && rec_datalen(rec) >= layout.datalen;
}

template <class T>
int set_data(int32_t* rec, const Layout& layout, const T& data, int mask) {
  static_assert(is_word_image<T>);
  if (!is_record_of(rec, layout)) return 0;
  copy_fields(layout, mask, reinterpret_cast<std::byte*>(rec_data(rec)),
              reinterpret_cast<const std::byte*>(&data));
  return 1;
}

template <class T>
int get_data(const int32_t* rec, const Layout& layout, T& data, int mask) {
  if (!is_record_of(rec, layout)) return 0;
  copy_fields(layout, mask, reinterpret_cast<std::byte*>(&data),
              reinterpret_cast<const std::byte*>(rec + rec_headlen(rec)));
  return 1;
}

int32_t* first_child(int32_t* list) {
  int32_t* first = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    first = c;
    return false;
  });
  return first;
}

bool is_child_of(const int32_t* rec, int32_t* list) {
  bool found = false;
  rec_for_each_child(list, [&](int32_t* c) {
    found = c == rec;
    return !found && c < rec;
  });
  return found;
}

bool lies_in_tree(const int32_t* p, const int32_t* root) {
  return root && p >= root && p < rec_end(root);
}

template <class T>
int32_t* add_record(int32_t* root, const Layout& layout, const T& data, int mask) {
  std::vector<int32_t> rec(static_cast<std::size_t>(get_header_length_for_subtype(DIMENSION)) +
                           static_cast<std::size_t>(layout.datalen));
  init_record(rec.data(), layout.kind, DIMENSION);
  set_record_datalen(rec.data(), layout.datalen);
  set_data(rec.data(), layout, data, mask);
  const std::size_t words = rec.size();
  if (!root || root == model_buffer) {
    int32_t* list = root ? first_child(root) : get_dimensioning_list(1);
    if (!list || !model_buffer) return nullptr;
    if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + words, &list))
      return nullptr;
    return lastinsert(list, model_buffer, rec.data());
  }
  int32_t* list = first_child(root);
  return list ? lastinsert(list, root, rec.data()) : nullptr;
}

}  // namespace

void set_dim_text(char (&field)[kDimTextBytes], std::string_view text) {
  const std::size_t n = std::min(text.size(), kDimTextBytes - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, kDimTextBytes - n);
}

int32_t* get_dimensioning_list(int create) {
  if (!model_buffer) return nullptr;
  int32_t* list = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (rec_subtype(c) == DIMENSIONING) list = c;
    return !list;
  });
  if (list || !create) return list;
  std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(DIMENSIONING)));
  init_record(group.data(), NODE, DIMENSIONING);
  set_record_name(group.data(), "DIMENS");
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + group.size()))
    return nullptr;
  return lastinsert(nullptr, model_buffer, group.data());
}

int32_t* add_dim_point(int32_t* root, const DimPointData& data, int mask) {
  return add_record(root, kPointLayout, data, mask);
}
int32_t* add_dim_distance(int32_t* root, const DimDistanceData& data, int mask) {
  return add_record(root, kDistanceLayout, data, mask);
}
int32_t* add_dim_angle(int32_t* root, const DimAngleData& data, int mask) {
  return add_record(root, kAngleLayout, data, mask);
}
int32_t* add_dim_radius(int32_t* root, const DimRadiusData& data, int mask) {
  return add_record(root, kRadiusLayout, data, mask);
}
int32_t* add_dim_annotation(int32_t* root, const DimAnnotationData& data, int mask) {
  return add_record(root, kAnnotationLayout, data, mask);
}
int32_t* add_dim_modelinfo(int32_t* root, const DimModelInfoData& data, int mask) {
  return add_record(root, kModelInfoLayout, data, mask);
}

int set_dim_point_data(int32_t* rec, const DimPointData& data, int mask) {
  return set_data(rec, kPointLayout, data, mask);
}
int set_dim_distance_data(int32_t* rec, const DimDistanceData& data, int mask) {
  return set_data(rec, kDistanceLayout, data, mask);
}
int set_dim_angle_data(int32_t* rec, const DimAngleData& data, int mask) {
  return set_data(rec, kAngleLayout, data, mask);
}
int set_dim_radius_data(int32_t* rec, const DimRadiusData& data, int mask) {
  return set_data(rec, kRadiusLayout, data, mask);
}
int set_dim_annotation_data(int32_t* rec, const DimAnnotationData& data, int mask) {
  return set_data(rec, kAnnotationLayout, data, mask);
}
int set_dim_modelinfo_data(int32_t* rec, const DimModelInfoData& data, int mask) {
  return set_data(rec, kModelInfoLayout, data, mask);
}

int get_dim_point_data(const int32_t* rec, DimPointData& data, int mask) {
  return get_data(rec, kPointLayout, data, mask);
}
int get_dim_distance_data(const int32_t* rec, DimDistanceData& data, int mask) {
  return get_data(rec, kDistanceLayout, data, mask);
}
int get_dim_angle_data(const int32_t* rec, DimAngleData& data, int mask) {
  return get_data(rec, kAngleLayout, data, mask);
}
int get_dim_radius_data(const int32_t* rec, DimRadiusData& data, int mask) {
  return get_data(rec, kRadiusLayout, data, mask);
}
int get_dim_annotation_data(const int32_t* rec, DimAnnotationData& data, int mask) {
  return get_data(rec, kAnnotationLayout, data, mask);
}
int get_dim_modelinfo_data(const int32_t* rec, DimModelInfoData& data, int mask) {
  return get_data(rec, kModelInfoLayout, data, mask);
}

int delete_dimension(int32_t* list, int32_t* rec) {
  if (!rec) return 0;
  if (!list) list = get_dimensioning_list(0);
  if (!list || !is_child_of(rec, list) || rec_subtype(rec) != DIMENSION) return 0;
  // Deleting relative to the whole tree keeps the lengths of every enclosing
  // record right, not only the list's.
  int32_t* root = list;
  if (lies_in_tree(list, model_buffer))
    root = model_buffer;
  else if (lies_in_tree(list, work_buffer))
    root = work_buffer;
  const int32_t words = rec_totlen(rec);
  return delete_record(rec, root) ? words : 0;
}

int32_t* delete_dimensioning_list(int32_t* list, int32_t* size) {
  if (size) *size = 0;
  if (!list) list = get_dimensioning_list(0);
  if (!list || !model_buffer || !is_child_of(list, model_buffer)) return nullptr;
  const int32_t words = rec_totlen(list);
  if (!delete_record(list, model_buffer)) return nullptr;
  if (size) *size = words;
  return list;
}

int set_dimension_visible(int32_t* rec, int visible) {
  if (!rec) return 0;
  const int32_t flags = get_record_flag_byte(rec);
  set_record_flag_byte(rec, visible ? flags & ~kHiddenFlag : flags | kHiddenFlag);
  return 1;
}

int dimension_visible(const int32_t* rec) {
  return rec && !(get_record_flag_byte(rec) & kHiddenFlag) ? 1 : 0;
}

namespace {

constexpr int32_t kDetachedFlag = 1;

const Layout* layout_of(const int32_t* rec) {
  if (!rec || rec_subtype(rec) != DIMENSION) return nullptr;
  for (const Layout* l : {&kPointLayout, &kDistanceLayout, &kAngleLayout, &kRadiusLayout,
                          &kAnnotationLayout, &kModelInfoLayout})
    if (is_record_of(rec, *l)) return l;
  return nullptr;
}

const float* data_floats(const int32_t* rec) {
  return reinterpret_cast<const float*>(rec + rec_headlen(rec));
}

bool annotation_attached(const int32_t* rec) {
  return !(get_record_flag_byte(rec) & kDetachedFlag);
}

int dimensioning_seen = 0;
int keep_switch = 0;
std::vector<int32_t> kept_list;

}  // namespace

int get_dimension_text(const int32_t* rec, std::string& text) {
  const Layout* l = layout_of(rec);
  if (!l) return 0;
  const char* t = reinterpret_cast<const char*>(rec + rec_headlen(rec) + l->text_word);
  text.assign(t, text_length(t, kDimTextBytes - 1));
  return 1;
}

int get_dimension_points(const int32_t* rec, float text_pos[3], float ref_point[3]) {
  const Layout* l = layout_of(rec);
  if (!l) return 0;
  const float* f = data_floats(rec);
  const Span pos = l->bits[0];
  std::copy_n(f + pos.first, 3, text_pos);
  int ref = 0;
  int answer = 1;
  switch (l->kind) {
    case DIM_POINT: ref = 0; break;
    case DIM_ANNOTATION: ref = 0; answer = annotation_attached(rec) ? 1 : 0; break;
    case DIM_DISTANCE: ref = 6 * 3; break;
    case DIM_ANGLE: ref = 1 * 3; break;
    case DIM_RADIUS: ref = 3 * 3; break;
    default: ref = pos.first; answer = 0; break;
  }
  std::copy_n(f + ref, 3, ref_point);
  return answer;
}

int dimension_kind(const int32_t* rec) {
  const Layout* l = layout_of(rec);
  if (!l) return 0;
  switch (l->kind) {
    case DIM_POINT: return kDimKindPoint;
    case DIM_DISTANCE: return kDimKindDistance;
    case DIM_RADIUS: return kDimKindRadius;
    case DIM_ANGLE: return kDimKindAngle;
    case DIM_ANNOTATION: return kDimKindAnnotation;
    default: return kDimKindModelInfo;
  }
}

int dimension_has_point(const int32_t* rec) {
  switch (dimension_kind(rec)) {
    case 0:
    case kDimKindModelInfo: return 0;
    case kDimKindAnnotation: return annotation_attached(rec) ? 1 : 0;
    default: return 1;
  }
}

int set_annotation_attached(int32_t* rec, int attached) {
  if (!rec || rec_subtype(rec) != DIMENSION) return 0;
  const int32_t flags = get_record_flag_byte(rec);
  set_record_flag_byte(rec, attached ? flags & ~kDetachedFlag : flags | kDetachedFlag);
  return 1;
}

int set_dimension_arc_flag(int32_t* rec, int arc) {
  if (dimension_kind(rec) != kDimKindRadius) return 0;
  const int32_t flags = get_record_flag_byte(rec);
  set_record_flag_byte(rec, arc ? flags | kArcFlag : flags & ~kArcFlag);
  return 1;
}

int dimension_arc_flag(const int32_t* rec) {
  return dimension_kind(rec) == kDimKindRadius && (get_record_flag_byte(rec) & kArcFlag) ? 1 : 0;
}

int extend_box_by_dimensions(const int32_t* rec, float box[6]) {
  if (!rec) rec = get_dimensioning_list(0);
  if (!rec) return 0;
  if (rec_listtype(rec) == NODE) {
    int ok = 1;
    rec_for_each_child(const_cast<int32_t*>(rec), [&](int32_t* c) {
      ok = extend_box_by_dimensions(c, box);
      return ok != 0;
    });
    return ok;
  }
  const Layout* l = layout_of(rec);
  if (!l) return 0;
  const float* p = data_floats(rec) + l->bits[0].first;
  for (int i = 0; i < 3; ++i) {
    box[i] = std::min(box[i], p[i]);
    box[i + 3] = std::max(box[i + 3], p[i]);
  }
  return 1;
}

int32_t* count_dimensioning_lists(int* count) {
  int n = 0;
  int32_t* second = nullptr;
  if (model_buffer)
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (rec_subtype(c) == DIMENSIONING && ++n == 2) second = c;
      return true;
    });
  dimensioning_seen = n > 0 ? 1 : 0;
  if (count) *count = n;
  return second;
}

int dimensioning_present() { return dimensioning_seen; }

int set_keep_dimensions(int value) {
  const int old = keep_switch;
  keep_switch = value;
  if (!value) free_kept_dimensions();
  return old;
}

int get_keep_dimensions() { return keep_switch; }

void keep_dimension(const int32_t* rec) {
  if (!keep_switch || !rec) return;
  kept_list.insert(kept_list.end(), rec, rec_end(rec));
}

const int32_t* kept_dimensions(std::size_t* words) {
  if (words) *words = kept_list.size();
  return kept_list.empty() ? nullptr : kept_list.data();
}

void free_kept_dimensions() { std::vector<int32_t>().swap(kept_list); }

int set_dimension_text(int32_t* rec, std::string_view text) {
  const Layout* l = layout_of(rec);
  if (!l) return 0;
  auto& field = *reinterpret_cast<char(*)[kDimTextBytes]>(rec_data(rec) + l->text_word);
  set_dim_text(field, text);
  return 1;
}

int set_dimension_text_position(int32_t* rec, const float pos[3]) {
  const Layout* l = layout_of(rec);
  if (!l) return 0;
  std::copy_n(pos, 3, reinterpret_cast<float*>(rec_data(rec) + l->bits[0].first));
  return 1;
}
