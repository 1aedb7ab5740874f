#include "mesh/mesh_results.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/alloc.h"
#include "core/zero_words.h"
#include "core/core_hooks.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/errors.h"
#include "mesh/faces.h"
#include "mesh/orient.h"
#include "mesh/polygon.h"
#include "mesh/predicates.h"
#include "mesh/shell_output.h"
#include "mesh/shells.h"
#include "mesh/tolerance.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

using hook::model_list_relocate;

ResultErrorCounters result_error_counters{};

void mesh_results_reset() { result_error_counters = ResultErrorCounters{}; }

namespace {

// A work buffer of the start size is zeroed in place (else freed and made
// again, as before).
bool g_zero_in_place = true;
// A flush inserts the work buffer's objects one by one (else as one block).
bool g_flush_one_by_one = false;

bool lt(const int32_t* a, const int32_t* b) { return std::less<const int32_t*>()(a, b); }

bool within(const int32_t* p, const int32_t* lo, std::size_t n) {
  return p && lo && !lt(p, lo) && lt(p, lo + n);
}

std::size_t tree_words(const int32_t* buf) {
  return buf && rec_headlen(buf) >= 4 ? static_cast<std::size_t>(rec_totlen(buf)) : 0;
}

std::size_t grown_size(std::size_t need, double factor) {
  return static_cast<std::size_t>(static_cast<double>(need) * factor) + 1;
}

// Room for n more words behind the model's tree; the pointers follow a move.
void model_room(std::size_t n, std::initializer_list<int32_t**> ptrs, double factor = 1.25) {
  if (!model_buffer) model_block_init();
  const std::size_t need = tree_words(model_buffer) + n;
  if (need <= model_buffer_capacity) return;
  int32_t* old = model_buffer;
  const std::size_t old_cap = model_buffer_capacity;
  std::vector<std::ptrdiff_t> offs;
  for (int32_t** p : ptrs) offs.push_back(p && within(*p, old, old_cap) ? *p - old : -1);
  grow_model_buffer_or_exit(nullptr, &model_buffer, grown_size(need, factor));
  if (model_buffer_capacity < need) out_of_memory_exit(need * sizeof(int32_t));
  std::size_t i = 0;
  for (int32_t** p : ptrs) {
    if (offs[i] >= 0) *p = model_buffer + offs[i];
    ++i;
  }
  if (old != model_buffer) model_list_relocate(old, model_buffer);
}

void work_room(std::size_t n, std::initializer_list<int32_t**> ptrs, double factor = 1.25) {
  if (!work_buffer) work_start_group();
  const std::size_t need = tree_words(work_buffer) + n;
  if (need <= work_buffer_capacity) return;
  int32_t* old = work_buffer;
  const std::size_t old_cap = work_buffer_capacity;
  std::vector<std::ptrdiff_t> offs;
  for (int32_t** p : ptrs) offs.push_back(p && within(*p, old, old_cap) ? *p - old : -1);
  grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, grown_size(need, factor));
  // A fixed arena answers without growing: more than it holds cannot be built.
  if (work_buffer_capacity < need) out_of_memory_exit(need * sizeof(int32_t));
  std::size_t i = 0;
  for (int32_t** p : ptrs) {
    if (offs[i] >= 0) *p = work_buffer + offs[i];
    ++i;
  }
}

// A fresh work buffer of the start size holding an empty GROUP: a buffer of
// that size is zeroed in place (its untouched pages cost nothing, the pages
// its tree used stay for the next one).
void work_replace_fresh() {
  if (fixed_arena_megabytes == 0 && work_buffer && work_buffer_capacity == kWorkBufferMinWords &&
      g_zero_in_place) {
    zero_words_keeping(work_buffer, work_buffer_capacity, tree_words(work_buffer));
  } else if (fixed_arena_megabytes == 0 || !work_buffer) {
    free_words(work_buffer);
    work_buffer = nullptr;
    work_buffer_capacity = kWorkBufferMinWords;
    work_buffer = alloc_words(work_buffer_capacity);
  }
  init_record(work_buffer, NODE, GROUP);
}

void default_object_colour(float rgb[3]) { entity_get_color(nullptr, rgb); }
// Polyline sets are made with object kind 16; their colour is that kind's.
void default_polyline_colour(float rgb[3]) { kind_colour(16, rgb); }

int32_t* last_child(int32_t* list) {
  int32_t* last = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    last = c;
    return true;
  });
  return last;
}

// A FACE record of the triangle's corners (transformed) and attribute bytes.
std::vector<int32_t> face_record_of(TopoTriangle* t, const CoordTransform* tr) {
  if (!toptri_bit(t, TRI_BIT_NORMAL_VALID) || toptri_bit(t, TRI_BIT_DEGENERATE))
    toptri_best_corner_normal(t);
  float facet[12] = {};
  toptri_to_facet_corners(facet, t);
  facet_transform(tr, facet);
  std::vector<int32_t> rec(static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9, 0);
  init_record(rec.data(), POLYG3, FACE);
  trirec_set_corners(rec.data(), facet + 3);
  const uint8_t attr[2] = {t->status[0], t->status[1]};
  trirec_set_attr_bytes(rec.data(), attr);
  return rec;
}

// Appends the record at the end of obj's data in the work buffer; obj follows
// a move.
void work_append_into(int32_t** obj, const std::vector<int32_t>& rec) {
  work_room(rec.size() + 100, {obj});
  insert_record_words(rec_end(*obj), *obj, work_buffer, rec.data(),
                      static_cast<int32_t>(rec.size()));
}

void count_result_errors(const TopoTriangle* t) {
  static const int bits[4] = {TRI_BIT_DUPLICATE, TRI_BIT_OVERLAP, TRI_BIT_INTERSECT,
                              TRI_BIT_MULTI_EDGE};
  for (int k = 0; k < 4; ++k)
    if (toptri_bit(t, bits[k])) {
      ++result_error_counters.group[k];
      ++result_error_counters.run[k];
    }
}

// Name with " (text)" in place of its "(...)" ending, fitted into a field of
// `width` bytes with room for the tree's number prefix; children: the model
// buffer's children (counted when negative).
std::string name_with_suffix(const char* name, const char* text, std::size_t width,
                             int children) {
  std::string base = name ? name : "";
  if (!text || !*text) return base;
  const std::size_t paren = base.find('(');
  if (paren != std::string::npos) {
    base.resize(paren);
    while (!base.empty() && base.back() == ' ') base.pop_back();
  }
  const std::string tail = std::string(" (") + text + ")";
  if (children < 0) children = model_buffer ? count_child_records(model_buffer) : 0;
  const std::size_t prefix = children <= 9      ? 3
                             : children <= 99   ? 4
                             : children <= 999  ? 5
                             : children <= 9999 ? 6
                                                : 7;
  const std::size_t room = width > prefix + 1 ? width - 1 - prefix : 0;
  if (base.size() + tail.size() > room) base.resize(room > tail.size() ? room - tail.size() : 0);
  std::string out = base + tail;
  if (width > 0 && out.size() > width - 1) out.resize(width - 1);
  return out;
}

// Area of the polygon projected along the axis (0 for fewer than 4 points).
double projected_area(const IntersectionPolygon* p, int axis) {
  if (!p || p->count < 4 || axis < 0 || axis > 2) return 0.0;
  const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
  double s = 0.0;
  for (int32_t i = 0; i < p->count; ++i) {
    const float* u = p->points[i].pos;
    const float* v = p->points[(i + 1) % p->count].pos;
    s += static_cast<double>(u[a]) * v[b] - static_cast<double>(v[a]) * u[b];
  }
  return std::fabs(s) / 2.0;
}

bool polygon_closed_tol(const IntersectionPolygon* p) {
  return p && p->count >= 2 && points_equal_tol(p->points[0].pos, p->points[p->count - 1].pos, 3);
}

}  // namespace

// ---- Buffers ------------------------------------------------------------------------------

void model_buffer_make_room(std::size_t n, int32_t** p) { model_room(n, {p}); }

void work_buffer_make_room(std::size_t n, int32_t** p) { work_room(n, {p}); }

int32_t* work_start_group() {
  if (!work_buffer) {
    if (work_buffer_capacity < kWorkBufferMinWords) work_buffer_capacity = kWorkBufferMinWords;
    work_buffer = alloc_words(work_buffer_capacity);
  }
  init_record(work_buffer, NODE, GROUP);
  return work_buffer;
}

// ---- Groups and objects --------------------------------------------------------------------

int32_t* model_add_result_group() {
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(g.data(), NODE, GROUP);
  set_record_name(g.data(), "Result");
  model_room(g.size(), {});
  return lastinsert(nullptr, model_buffer, g.data());
}

namespace {

std::vector<int32_t> group_header(const char* name, const char* suffix, int children) {
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(g.data(), NODE, GROUP);
  set_record_name(g.data(), name_with_suffix(name, suffix, 32, children).c_str());
  float rgb[3];
  default_object_colour(rgb);
  entity_set_color(g.data(), rgb);
  entity_set_kind(g.data(), 1);
  return g;
}

int32_t* add_named_group(const char* name, const char* suffix, int want_offset,
                         std::size_t* offset, int children) {
  const std::vector<int32_t> g = group_header(name, suffix, children);
  model_room(g.size(), {});
  int32_t* at = lastinsert(nullptr, model_buffer, g.data());
  for (int32_t& c : result_error_counters.group) c = 0;
  if (at && want_offset && offset) *offset = static_cast<std::size_t>(at - model_buffer);
  return at;
}

}  // namespace

int32_t* model_add_named_group(const char* name, const char* suffix, int want_offset,
                               std::size_t* offset) {
  return add_named_group(name, suffix, want_offset, offset, -1);
}

std::vector<int32_t> named_group_header(const char* name, const char* suffix, int children) {
  return group_header(name, suffix, children);
}

int32_t* model_add_named_group_counted(const char* name, const char* suffix, int* children,
                                       std::size_t* offset) {
  int32_t* at = add_named_group(name, suffix, 1, offset, *children);
  if (at) ++*children;
  return at;
}

namespace {
constexpr std::size_t kObjectSlack = 99000;  // words each new object wants free behind it
}  // namespace

int32_t* work_add_mesh_object(const int32_t* templ) {
  if (!work_buffer || rec_headlen(work_buffer) < 4) work_start_group();
  const std::size_t extra = templ ? static_cast<std::size_t>(rec_totlen(templ)) : 0;
  const std::size_t hl = static_cast<std::size_t>(get_header_length_for_subtype(POLYHD));
  work_room(kObjectSlack + hl + extra, {});
  int32_t* obj = rec_end(work_buffer);
  init_record(obj, NODE, POLYHD);
  work_buffer[W_DATALEN] += rec_totlen(obj);
  if (templ) {
    int32_t* copy = rec_end(work_buffer);
    std::memcpy(copy, templ, extra * sizeof(int32_t));
    work_buffer[W_DATALEN] += static_cast<int32_t>(extra);
    set_record_word35(obj, get_record_word35(templ));
  }
  return obj;
}

void work_add_mesh_objects(const int32_t* const* templates, const uint32_t* stamps, std::size_t n,
                           std::vector<std::size_t>& at) {
  if (!work_buffer || rec_headlen(work_buffer) < 4) work_start_group();
  const std::size_t hl = static_cast<std::size_t>(get_header_length_for_subtype(POLYHD));
  at.resize(n + 1);
  at[0] = static_cast<std::size_t>(rec_end(work_buffer) - work_buffer);
  for (std::size_t k = 0; k < n; ++k) {
    const int32_t* t = templates ? templates[k] : nullptr;
    at[k + 1] = at[k] + hl + (t ? static_cast<std::size_t>(rec_totlen(t)) : 0);
  }
  const std::size_t words = at[n] - at[0];
  work_room(kObjectSlack + words, {});
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, n, 1024), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      int32_t* obj = work_buffer + at[k];
      init_record_stamped(obj, NODE, POLYHD, stamps[k]);
      if (const int32_t* t = templates ? templates[k] : nullptr) {
        std::memcpy(obj + hl, t, static_cast<std::size_t>(rec_totlen(t)) * sizeof(int32_t));
        set_record_word35(obj, get_record_word35(t));
      }
    }
  });
  work_buffer[W_DATALEN] += static_cast<int32_t>(words);
  at.pop_back();
}

void work_reserve_mesh_objects(std::size_t count) {
  if (!work_buffer || rec_headlen(work_buffer) < 4) work_start_group();
  const std::size_t hl = static_cast<std::size_t>(get_header_length_for_subtype(POLYHD));
  work_room(kObjectSlack + hl * (count + 1), {});
}

int work_add_face(TopoTriangle* t, const CoordTransform* tr, int32_t** object) {
  if (!t) return 0;
  int32_t* obj = object ? *object : nullptr;
  work_room(100, {&obj});
  if (!obj) {
    obj = rec_datalen(work_buffer) > 0 ? last_child(work_buffer) : nullptr;
    if (!obj) obj = work_add_mesh_object(nullptr);
  }
  if (object) *object = obj;
  if (rec_listtype(obj) != NODE) return 0;
  if (toptri_is_degenerate(t)) return 1;
  std::vector<int32_t> rec = face_record_of(t, tr);
  count_result_errors(t);
  work_append_into(&obj, rec);
  if (object) *object = obj;
  return 1;
}

namespace {

// The work buffer's children appended to list g as one block, each with the
// kind and colour: what one insertion each gives, when g is a list and every
// child sane. False (nothing changed) otherwise. in_root: g is one of the
// model's own children (not searched for).
bool flush_as_block(int32_t* g, int32_t kind, const float rgb[3], bool in_root) {
  if (g_flush_one_by_one || rec_listtype(g) != NODE) return false;
  const int32_t n = rec_datalen(work_buffer);
  int32_t* from = rec_data(work_buffer);
  for (int32_t* c = from; c < from + n; c = rec_end(c))
    if (from + n - c < 4 || rec_headlen(c) < 4 || rec_datalen(c) < 0 || rec_end(c) > from + n)
      return false;
  int32_t* at = rec_end(g);
  if (in_root ? !lastinsert_words_in_child(g, model_buffer, from, n)
              : !insert_record_words(at, g, model_buffer, from, n))
    return false;
  for (int32_t* c = at; c < at + n; c = rec_end(c)) {
    entity_set_kind(c, kind);
    entity_set_color(c, rgb);
  }
  return true;
}

// work_flush_to_group; in_root: the group is one of the model's own children.
int flush_work(int32_t** group, int32_t kind, bool in_root) {
  if (!group || !*group) return 0;
  int32_t* g = *group;
  if (work_buffer && rec_headlen(work_buffer) >= 4) {
    model_room(tree_words(work_buffer), {&g});
    float rgb[3];
    default_object_colour(rgb);
    if (!flush_as_block(g, kind, rgb, in_root))
      rec_for_each_child(work_buffer, [&](int32_t* c) {
        int32_t* at =
            in_root ? lastinsert_in_child(g, model_buffer, c) : lastinsert(g, model_buffer, c);
        if (at) {
          entity_set_kind(at, kind);
          entity_set_color(at, rgb);
        }
        return true;
      });
  }
  work_replace_fresh();
  *group = g;
  return 1;
}

}  // namespace

void work_buffer_zeroed_in_place(bool on) { g_zero_in_place = on; }

void work_flush_one_by_one(bool on) { g_flush_one_by_one = on; }

int work_flush_to_group(int32_t** group, int32_t kind) { return flush_work(group, kind, false); }

int work_flush_to_model_group(int32_t** group, int32_t kind) {
  return flush_work(group, kind, true);
}

int work_add_face_list(int32_t** group, int mode, int32_t kind, TriCell* list, int count,
                       const CoordTransform* tr) {
  if (!group || !*group) return 0;
  work_start_group();
  int32_t* obj = work_add_mesh_object(nullptr);
  if (count == 0) return 1;
  const std::size_t face_words =
      static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9;
  if (count > 0) work_room(static_cast<std::size_t>(count) * face_words, {&obj});
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t || toptri_is_degenerate(t)) continue;
    const bool bit13 = toptri_bit(t, TRI_BIT_OUTPUT_SELECT);
    const bool write = (kind == 4 && !toptri_shows_error(t)) || (kind != 4 && mode == 1 && !bit13) ||
                       (mode == 2 && bit13);
    if (write) work_append_into(&obj, face_record_of(t, tr));
  }
  int32_t* g = *group;
  model_room(static_cast<std::size_t>(rec_totlen(obj)), {&g});
  int32_t* at = lastinsert(g, model_buffer, obj);
  if (at) entity_set_kind(at, kind);
  work_replace_fresh();
  *group = g;
  return 1;
}

int work_add_error_lists(int32_t** group, const CoordTransform* tr, int mode, RepairRunState* rs,
                         int flag) {
  if (!group || !*group || !rs) return 0;
  // Object kinds of the nine lists in the separation mode (2) and in the others;
  // 0: the list is not written.
  static const int32_t kinds[9][2] = {{6, 5},  {8, 7},  {0, 0},  {0, 10}, {12, 11},
                                      {0, 41}, {0, 42}, {0, 43}, {0, 44}};
  for (int i = 0; i < 9; ++i) {
    TriCell* list = rs->error_lists[i];
    if (!list) continue;
    const int32_t kind = kinds[i][mode == 2 ? 0 : 1];
    if (kind == 0 || (flag && i >= 7)) continue;
    work_add_face_list(group, mode, kind, list, trilist_length(list), tr);
  }
  return 1;
}

namespace {

// Where a loop whose last point repeats its first is written from: its
// smallest point (x, then y, then z; the first of equal ones), so that a
// curve traced from another triangle is written the same. 0 for an open one.
int32_t loop_start(const IntersectionPolygon* p) {
  const int32_t n = p->count - 1;
  if (n < 2 || !std::equal(p->points[0].pos, p->points[0].pos + 3, p->points[n].pos)) return 0;
  int32_t best = 0;
  for (int32_t i = 1; i < n; ++i)
    if (std::lexicographical_compare(p->points[i].pos, p->points[i].pos + 3,
                                     p->points[best].pos, p->points[best].pos + 3))
      best = i;
  return best;
}

// model_add_polygon_set; in_root: the group is one of the model's own children.
int add_polygon_set(int32_t** group, const PolygonNode* list, double area_factor, int flag1,
                    int flag2, bool in_root) {
  if (!group || !*group) return 0;
  if (!list) return 1;
  int32_t* g = *group;
  float rgb[3];
  default_polyline_colour(rgb);
  std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)), 0);
  init_record(set.data(), NODE, INTERSET3);
  entity_set_kind(set.data(), 16);
  entity_set_color(set.data(), rgb);
  model_room(set.size(), {&g});
  int32_t* s = in_root ? lastinsert_in_child(g, model_buffer, set.data())
                       : lastinsert(g, model_buffer, set.data());
  entity_set_kind(g, 2);
  *group = g;
  if (!s) return 0;
  const std::ptrdiff_t g_off = g - model_buffer, s_off = s - model_buffer;
  // A group that is no list gets the set beside it, not inside: search for it then.
  const bool set_in_group =
      in_root && rec_listtype(g) == NODE && s > g && rec_end(s) <= rec_end(g);

  const bool filter =
      (STG_ED_ERROR_FILTER == 4 && (get_op_status_byte(g, 0) & (0x04 | 0x10))) || flag1 || flag2;
  const double min_area = area_factor * STG_ED_ERROR_FILTER_COEFF / 1000000.0;
  const std::size_t hl = static_cast<std::size_t>(get_header_length_for_subtype(PDATA));
  for (const PolygonNode* n = list; n; n = n->next) {
    const IntersectionPolygon* p = n->polygon;
    if (!p || p->count < 4 || !polygon_closed_tol(p)) continue;
    if (filter) {
      float box[6];
      box_init_empty(box);
      for (int32_t i = 0; i < p->count; ++i) box_add_point(box, p->points[i].pos);
      box_widen(box, point_tolerance);
      if (projected_area(p, projection_axis(box, nullptr)) < min_area) continue;
    }
    std::vector<int32_t> rec(hl + 3 * static_cast<std::size_t>(p->count), 0);
    init_record(rec.data(), POLYG3, PDATA);
    int32_t* d = rec.data() + rec_headlen(rec.data());
    const int32_t start = loop_start(p);
    const int32_t loop = p->count - 1;
    for (int32_t i = 0; i < p->count; ++i) {
      const int32_t from = start == 0 ? i : (start + i) % loop;
      for (int k = 0; k < 3; ++k) d[3 * i + k] = float_word(p->points[from].pos[k]);
    }
    rec[W_DATALEN] = 3 * p->count;
    entity_set_color(rec.data(), rgb);
    model_room(rec.size(), {});
    const int32_t* at =
        set_in_group ? lastinsert_in_grandchild(model_buffer + g_off, model_buffer + s_off,
                                                model_buffer, rec.data())
                     : lastinsert(model_buffer + s_off, model_buffer, rec.data());
    if (!at) {
      *group = model_buffer + g_off;
      return 0;
    }
  }
  *group = model_buffer + g_off;
  return 1;
}

}  // namespace

int model_add_polygon_set(int32_t** group, const PolygonNode* list, double area_factor, int flag1,
                          int flag2) {
  return add_polygon_set(group, list, area_factor, flag1, flag2, false);
}

int model_add_polygon_set_to_model_group(int32_t** group, const PolygonNode* list,
                                         double area_factor, int flag1, int flag2) {
  return add_polygon_set(group, list, area_factor, flag1, flag2, true);
}

int buffer_add_polygon_set(const PolygonNode* list, RecordBuffer* target) {
  return buffer_add_polygon_lists({&list, 1}, target);
}

int buffer_add_polygon_lists(std::span<const PolygonNode* const> lists, RecordBuffer* target) {
  if (!target) return 0;
  RecordBuffer tmp{};
  int32_t* set = nullptr;
  int ok = buffer_append_new_record(&tmp, NODE, INTERSET3, &set) ? 1 : 0;
  for (const PolygonNode* list : lists) {
    for (const PolygonNode* n = list; n && ok; n = n->next) {
      const IntersectionPolygon* p = n->polygon;
      if (!p) continue;
      int32_t* rec = nullptr;
      if (!buffer_append_new_record(&tmp, POLYL3, PDATA, &rec)) {
        ok = 0;
        break;
      }
      // A closed polygon drops its first point, which it repeats at its end.
      const bool closed = p->count > 2 && polygon_closed_tol(p);
      const int32_t first = closed ? 1 : 0;
      const std::size_t words = 3 * static_cast<std::size_t>(p->count - first);
      const int32_t old_data = rec_datalen(rec);
      if (words && !grow_last_record(&tmp, rec, words)) {
        ok = 0;
      } else {
        int32_t* d = rec + rec_headlen(rec) + old_data;
        for (int32_t i = first; i < p->count; ++i)
          for (int k = 0; k < 3; ++k) *d++ = float_word(p->points[i].pos[k]);
        if (closed) set_record_listtype(rec, POLYG3);
      }
      release_buffer_pointer(&tmp, &rec);
    }
  }
  if (ok) {
    int32_t* root = tmp.root;
    ok = buffer_append_record_copy(target, &tmp, &root) ? 1 : 0;
  }
  if (set) release_buffer_pointer(&tmp, &set);
  free_record_buffer(&tmp);
  return ok;
}

// ---- Triangle models ---------------------------------------------------------------------

int32_t* mesh_group_to_face_objects(int32_t* group) {
  int32_t* g = group;
  if (!g || !model_buffer || rec_subtype(g) != ICKTXT) return group;
  if (!within(g, model_buffer, tree_words(model_buffer)) || g == model_buffer ||
      find_parent_record(g, model_buffer) != model_buffer)
    return group;
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(g));
  if (!ctx || !ctx->tree || ctx->tri_count == 0) return group;

  TextureSpaces ts;
  ShellArray faces{};
  std::vector<int32_t> templ, g2, kept;
  try {
    templ.assign(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)), 0);
    init_record(templ.data(), NODE, POLYHD);
    g2.assign(static_cast<std::size_t>(rec_headlen(g)), 0);
    copy_record_header(g2.data(), g);
  } catch (const std::bad_alloc&) {
    return group;
  }
  int err = 0;
  if (!collect_texture_spaces(g, &ts) || !faces_build(&faces, &err, ctx)) {
    shells_free(&faces, ctx);
    texture_spaces_free(&ts);
    return group;
  }
  // The face's texture: that of its first textured triangle.
  for (int32_t i = 0; i < faces.count; ++i) {
    ShellRecord& f = faces.records[i];
    f.texture = -1;
    for (TriCell* c = f.tris; c; c = c->next)
      if (c->tri && c->tri->topo && toptri_tex(c->tri->topo)) {
        f.texture = toptri_tex(c->tri->topo)->texture;
        break;
      }
  }
  if (ts.entries.empty())
    shells_sort_by_area(&faces);
  else
    shells_sort_by_texture(&faces);

  // The context moves to the copy of the header; the group loses it.
  set_record_word26_ptr(g2.data(), get_record_word26_ptr(g));
  set_record_word26_ptr(g, 0);
  set_record_subtype(g, GROUP);

  work_start_group();
  bool first = true;
  rec_for_each_child(g, [&](int32_t* c) {
    free_entity_display_lists(c);
    if (rec_subtype(c) == ICSURF) {
      if (first) {
        templ.assign(static_cast<std::size_t>(rec_headlen(c)), 0);
        copy_record_header(templ.data(), c);
        first = false;
      }
      set_record_subtype(c, POLYHD);  // dropped with the group
    } else if (rec_subtype(c) != TEXTURE_SPACE) {
      work_room(static_cast<std::size_t>(rec_totlen(c)), {}, 1.2);
      lastinsert(work_buffer, work_buffer, c);
    }
    return true;
  });

  delete_record(g, model_buffer);
  model_room(g2.size(), {});
  int32_t* obj = lastinsert(nullptr, model_buffer, g2.data());
  if (!obj || !faces_write_after(templ.data(), &obj, &faces, &ts, ctx)) {
    shells_free(&faces, ctx);
    texture_spaces_free(&ts);
    return nullptr;
  }
  rec_for_each_child(work_buffer, [&](int32_t* c) {
    model_room(static_cast<std::size_t>(rec_totlen(c)), {&obj});
    lastinsert(obj, model_buffer, c);
    return true;
  });
  shells_free(&faces, ctx);
  texture_spaces_free(&ts);
  return obj;
}

// ---- Attributes from an old mesh ---------------------------------------------------------

int faces_coplanar(const TopoTriangle* a, const TopoTriangle* b, float normal[3]) {
  float na[3], nb[3];
  if (!a || !b || !toptri_normal(a, na)) return 0;
  if (normal) vec3_copy(na, normal);
  if (!toptri_normal(b, nb)) return 0;
  const double tol = 10.0 * point_tolerance;
  bool same = true, opposite = true;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(static_cast<double>(na[k]) - nb[k]) > tol) same = false;
    if (std::fabs(static_cast<double>(na[k]) + nb[k]) > tol) opposite = false;
  }
  return same || opposite ? 1 : 0;
}

namespace {

void corner_attrs(const TopoTriangle* r, int j, float uv[2], float rgb[3]) {
  uv[0] = toptri_tex(r) ? toptri_tex(r)->uv[2 * j] : 0.0f;
  uv[1] = toptri_tex(r) ? toptri_tex(r)->uv[2 * j + 1] : 0.0f;
  rgb_to_float(&toptri_rgb(r)[j], rgb);
}

// Attributes of point p from old triangle r: at a corner, on an edge or inside.
bool point_attrs(const TopoTriangle* r, const float* p, float uv[2], float rgb[3]) {
  int j = 0;
  if (toptri_corner_near_point(p, r, &j)) {
    corner_attrs(r, j, uv, rgb);
    return true;
  }
  float foot[3];
  if (toptri_attrs_on_edge(p, r, foot, uv, rgb)) return true;
  int inside = 0;
  double d = 0.0;
  if (point_triangle_distance(r, p, &inside, &d) && inside && std::fabs(d) <= point_tolerance) {
    toptri_attrs_at_point(r, p, uv, rgb);
    return true;
  }
  return false;
}

}  // namespace

int face_transfer_attributes(const int32_t* face, int32_t* out, int32_t* set, MeshContext* ctx) {
  if (!face || !out || !ctx) return 0;
  int err = 0;
  TopoTriangle* t = toptri_from_record(face, -1, &err);
  if (!t) return 0;
  int result = 0;
  TriCell* list = nullptr;
  if (toptri_normal(t, t->normal)) {
    float box[6];
    toptri_box(t, box);
    box_widen(box, point_tolerance);
    ++ctx->visit_stamp;
    int n = 0;
    if (tree_collect_in_box(ctx->tree, box, &list, &n, ctx)) {
      init_record(out, POLYG3, FACE);
      float uv[6] = {}, rgb[3][3] = {};
      const TopoTriangle* taken = nullptr;
      for (TriCell* c = list; c && !taken; c = c->next) {
        const TopoTriangle* r = c->tri ? c->tri->topo : nullptr;
        if (!r || !toptri_same_corners_tol(t, r)) continue;
        for (int k = 0; k < 3; ++k) {
          int j = k;
          toptri_corner_near_point(vertex_point(t->v[k]), r, &j);
          corner_attrs(r, j, uv + 2 * k, rgb[k]);
        }
        taken = r;
      }
      for (TriCell* c = list; c && !taken; c = c->next) {
        const TopoTriangle* r = c->tri ? c->tri->topo : nullptr;
        if (!r || !faces_coplanar(t, r, nullptr)) continue;
        bool all = true;
        for (int k = 0; k < 3 && all; ++k)
          all = point_attrs(r, vertex_point(t->v[k]), uv + 2 * k, rgb[k]);
        if (all) taken = r;
      }
      if (taken) {
        float c[9];
        for (int k = 0; k < 3; ++k) vec3_copy(vertex_point(t->v[k]), c + 3 * k);
        trirec_set_corners(out, c);
        trirec_set_uvs(out, uv);
        trirec_set_vertex_colors(out, rgb);
        float mean[3];
        for (int k = 0; k < 3; ++k) mean[k] = (rgb[0][k] + rgb[1][k] + rgb[2][k]) / 3.0f;
        entity_set_color(out, mean);
        if (set) *set = toptri_set_id(taken);
        result = 1;
      }
    }
  }
  trilist_free(&list, ctx);
  toptri_release(t);
  return result;
}

// ---- Edge split ----------------------------------------------------------------------------

namespace {

// Frees a new triangle and its record that never entered a tree.
void discard_new(TopoTriangle*& t, TriRecord*& r, MeshContext* ctx) {
  if (r) {
    r->topo = nullptr;
    tri_addref(r);
    tri_release(r, ctx);
    r = nullptr;
  }
  if (t) {
    t->rec = nullptr;
    t->refs = 1;
    toptri_release(t);
    t = nullptr;
  }
}

void relink_outer(TopoTriangle* old, int e, TopoTriangle* made, int k) {
  TopoTriangle* n = old->nb[e];
  if (!n) return;
  int s = -1;
  toptri_neighbour_slot(old, n, &s);
  if (s >= 0) n->nb[s] = made;
  made->nb[k] = n;
}

}  // namespace

int split_edge_pair(TopoTriangle* a, TopoTriangle* b, const int edges[2], const float point[3],
                    TopoTriangle* out[4], TriCell** list, int* count, int* err, MeshContext* ctx) {
  if (out)
    for (int k = 0; k < 4; ++k) out[k] = nullptr;
  if (!a || !edges || !point || !ctx || edges[0] < 0 || edges[0] > 2) return 0;
  if (b && (edges[1] < 0 || edges[1] > 2)) return 0;
  TopoTriangle* olds[2] = {a, b};
  const int es[2] = {edges[0], b ? edges[1] : 0};
  const int n_new = b ? 4 : 2;

  MeshVertex* v = nullptr;
  if (!vertex_new_at(&v, point)) {
    if (err) *err = 1;
    return 0;
  }
  TopoTriangle* t[4] = {};
  TriRecord* r[4] = {};
  bool ok = true;
  for (int k = 0; k < n_new && ok; ++k) {
    const TopoTriangle* o = olds[k / 2];
    const int e = es[k / 2];
    int e0 = e, e1 = (e + 1) % 3, e2 = (e + 2) % 3;
    if (!toptri_alloc(&t[k], nullptr) || !trirec_new(&r[k], ctx)) {
      ok = false;
      break;
    }
    MeshVertex* c[3];
    if (k % 2 == 0) {
      c[0] = o->v[e2], c[1] = v, c[2] = o->v[e1];
    } else {
      c[0] = o->v[e2], c[1] = o->v[e0], c[2] = v;
    }
    for (int i = 0; i < 3; ++i) t[k]->v[i] = c[i] ? vertex_addref(c[i]) : nullptr;
    std::memcpy(t[k]->status, o->status, sizeof t[k]->status);
    t[k]->group = o->group;
    toptri_set_set_id(t[k], toptri_set_id(o));
    t[k]->shell = o->shell;
    r[k]->topo = toptri_addref(t[k]);
    t[k]->rec = r[k];
  }
  auto discard_all = [&] {
    // The last triangle let go frees the new vertex; an unused one is freed here.
    if (v->refs == 0) {
      vertex_addref(v);
      for (int k = 0; k < 4; ++k) discard_new(t[k], r[k], ctx);
      vertex_release(v);
    } else {
      for (int k = 0; k < 4; ++k) discard_new(t[k], r[k], ctx);
    }
  };
  if (!ok) {
    discard_all();
    if (err) *err = 1;
    return 0;
  }
  for (int k = 0; k < n_new; ++k) {
    toptri_compute_plane(t[k], 1, nullptr, nullptr, ctx);
    toptri_box(t[k], r[k]->box);
    box_widen(r[k]->box, point_tolerance);
  }
  // Into the tree, last first; a failed insertion takes the others out again.
  bool in_tree[4] = {};
  for (int k = n_new - 1; k >= 0; --k) {
    int inserted = 0;
    tri_assign_id(r[k], 0, ctx);
    tri_addref(r[k]);  // held while inserting
    const int done = tree_insert_triangle(r[k], &inserted, ctx);
    if (!done) {
      tree_remove_triangle(r[k], ctx);
      r[k]->refs = 0;
      for (int j = k + 1; j < n_new; ++j)
        if (in_tree[j]) {
          tri_addref(r[j]);
          tree_remove_triangle(r[j], ctx);
          r[j]->refs = 0;
        }
      discard_all();
      if (err) *err = 1;
      return 0;
    }
    in_tree[k] = inserted != 0;
    --r[k]->refs;  // the tree's cells hold it now (or nobody, when refused)
  }
  // Links: the old outer neighbours, then the new triangles among themselves.
  toptri_addref(a);
  if (b) toptri_addref(b);
  for (int h = 0; h < (b ? 2 : 1); ++h) {
    TopoTriangle* o = olds[h];
    const int e = es[h];
    relink_outer(o, (e + 1) % 3, t[2 * h], 2);
    relink_outer(o, (e + 2) % 3, t[2 * h + 1], 0);
    toptri_detach_neighbour(o, e);
    toptri_detach_cuts(o);
  }
  for (int i = 0; i < n_new; ++i)
    for (int j = i + 1; j < n_new; ++j) {
      int ei = -1, ej = -1;
      if (toptri_shared_edge_any(t[i], t[j], &ei, &ej)) {
        t[i]->nb[ei] = t[j];
        t[j]->nb[ej] = t[i];
      }
    }
  for (int h = 0; h < (b ? 2 : 1); ++h)
    if (olds[h]->rec) mesh_remove_triangle(olds[h]->rec, ctx);
  if (b) toptri_release(b);
  toptri_release(a);

  for (int k = 0; k < n_new; ++k) {
    if (!in_tree[k]) {
      // Refused by the tree (no area): not part of the mesh.
      for (int i = 0; i < 3; ++i) toptri_detach_neighbour(t[k], i);
      TriRecord* rr = r[k];
      tri_addref(rr);
      tri_release(rr, ctx);
      continue;
    }
    if (out) out[k] = t[k];
    if (list) {
      TriCell* c = trilist_push(list, 0, ctx);
      if (!c) {
        if (err) *err = 1;
        return 0;
      }
      c->tri = tri_addref(r[k]);
      if (count) ++*count;
    }
  }
  return 1;
}
