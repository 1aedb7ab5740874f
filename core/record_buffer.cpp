#include "core/record_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/records.h"
#include "util/utilmem.h"

using namespace hook;

namespace {

// A record length is an int32: no tree may grow beyond this many words.
constexpr std::size_t kMaxTreeWords = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Word offset of p from start when p lies in [start, start + words]; else -1.
std::ptrdiff_t offset_in(const void* p, std::uintptr_t start, std::size_t words) {
  if (!p || !start) return -1;
  const std::uintptr_t a = addr(p);
  if (a < start || (a - start) / 4 > words) return -1;
  return static_cast<std::ptrdiff_t>((a - start) / 4);
}

std::ptrdiff_t offset_in(const RecordBuffer* b, const void* p, std::size_t words) {
  return offset_in(p, addr(b->root), words);
}

bool is_registered(const RecordBuffer* b, int32_t** v) {
  for (std::size_t i = 0; i < b->slot_count; ++i)
    if (b->slots[i] == v) return true;
  return false;
}

// Calls fn(variable) for every registered variable that is set, and for
// `current` when it is set and not registered itself.
template <class Fn>
void for_each_pointer(RecordBuffer* b, Fn&& fn) {
  for (std::size_t i = 0; i < b->slot_count; ++i)
    if (b->slots[i] && *b->slots[i]) fn(*b->slots[i]);
  if (b->current && !is_registered(b, &b->current)) fn(b->current);
}

// A record header that fits in the words from rec to limit.
bool record_fits(const int32_t* rec, std::size_t words_left) {
  if (words_left < 4) return false;
  const int64_t h = rec[W_HEADLEN], d = rec[W_DATALEN];
  return h >= 4 && d >= 0 && static_cast<uint64_t>(h + d) <= words_left;
}

// Where a source record lies: offset in b's tree (>= 0), -1 outside the block,
// -2 when it is in the block but not a whole record of the tree.
std::ptrdiff_t source_offset(const RecordBuffer* b, const int32_t* s, std::size_t used) {
  const std::ptrdiff_t off = offset_in(s, addr(b->root), b->capacity);
  if (off < 0) return record_fits(s, kMaxTreeWords) ? -1 : -2;
  if (static_cast<std::size_t>(off) >= used || !record_fits(s, used - static_cast<std::size_t>(off)))
    return -2;
  return off;
}

bool add_fits(int32_t len, std::size_t n) {
  return len >= 0 && n <= kMaxTreeWords - static_cast<std::size_t>(len);
}

}  // namespace

std::size_t buffer_used_words(const RecordBuffer* b) {
  if (!b || !b->root || b->capacity < 4) return 0;
  const int64_t h = std::max<int32_t>(b->root[W_HEADLEN], 0);
  const int64_t d = std::max<int32_t>(b->root[W_DATALEN], 0);
  return static_cast<std::size_t>(h + d);
}

int ensure_buffer_capacity(RecordBuffer* b, std::size_t n) {
  if (!b) return 0;
  const std::size_t cap = b->root ? b->capacity : 0;
  const std::size_t used = buffer_used_words(b);
  if (n > kMaxTreeWords || used > kMaxTreeWords - n) return 0;
  const std::size_t need = used + n;
  if ((b->root && cap >= need) || need == 0) return 1;

  // Grow geometrically (at least doubling) so that a tree built record by
  // record costs linear time. Here cap < need <= kMaxTreeWords.
  std::size_t target = std::min(std::max(cap + n, 2 * cap), kMaxTreeWords);
  target = std::max(target, need);

  const std::uintptr_t old_start = addr(b->root);
  auto* grown = static_cast<int32_t*>(mm_realloc(b->root, cap * sizeof(int32_t), target * sizeof(int32_t)));
  if (!grown) return 0;

  int answer = 1;
  if (old_start && addr(grown) != old_start) {
    answer = 2;
    for_each_pointer(b, [&](int32_t*& p) {
      const std::ptrdiff_t off = offset_in(p, old_start, cap);
      if (off >= 0) p = grown + off;
    });
  }
  b->root = grown;
  b->capacity = target;
  return answer;
}

int32_t* make_room_in_buffer(RecordBuffer* b, int32_t* p, std::size_t n) {
  if (!b) return nullptr;
  const std::size_t used = buffer_used_words(b);
  std::ptrdiff_t off = 0;
  if (p) {
    off = offset_in(b, p, used);
    if (off < 0) return nullptr;
  }
  if (!ensure_buffer_capacity(b, n)) return nullptr;
  if (!p) return b->root;
  int32_t* at = b->root + off;
  if (static_cast<std::size_t>(off) == used || n == 0) return at;

  std::memmove(at + n, at, (used - static_cast<std::size_t>(off)) * sizeof(int32_t));
  std::memset(at, 0, n * sizeof(int32_t));
  for_each_pointer(b, [&](int32_t*& q) {
    const std::ptrdiff_t o = offset_in(b, q, used);
    if (o >= off) q += n;
  });
  return at;
}

int register_buffer_pointer(RecordBuffer* b, int32_t** v) {
  if (!b || !v) return 0;
  if (is_registered(b, v)) return 1;
  for (std::size_t i = 0; i < b->slot_count; ++i) {
    if (!b->slots[i]) {
      b->slots[i] = v;
      return 1;
    }
  }
  const std::size_t n = b->slot_count;
  auto* grown = static_cast<int32_t***>(
      mm_realloc(b->slots, n * sizeof(int32_t**), (n + 1) * sizeof(int32_t**)));
  if (!grown) return 0;
  grown[n] = v;
  b->slots = grown;
  b->slot_count = n + 1;
  return 1;
}

void unregister_buffer_pointer(RecordBuffer* b, int32_t** v) {
  if (!b || !v) return;
  for (std::size_t i = 0; i < b->slot_count; ++i) {
    if (b->slots[i] == v) {
      *v = nullptr;
      b->slots[i] = nullptr;
      return;
    }
  }
}

void release_buffer_pointer(RecordBuffer* b, int32_t** v) {
  if (v) unregister_buffer_pointer(b, v);
}

int32_t* buffer_append_new_record(RecordBuffer* b, int32_t listtype, int32_t subtype,
                                  int32_t** v) {
  if (!b) return nullptr;
  const int32_t h = get_header_length_for_subtype(subtype);
  const std::size_t n = static_cast<std::size_t>(h);
  if (!ensure_buffer_capacity(b, n)) return nullptr;
  int32_t* q = b->root + buffer_used_words(b);
  if (v) {
    if (!register_buffer_pointer(b, v)) return nullptr;
    *v = q;
  }
  init_record(q, listtype, subtype);
  if (q != b->root) {
    b->root[W_DATALEN] += h;
    if (b->current && b->current != q && b->current != b->root) b->current[W_DATALEN] += h;
  }
  return q;
}

int32_t* buffer_append_record_copy(RecordBuffer* b, const RecordBuffer* source, int32_t** v) {
  (void)source;
  if (!b || !v || !*v) return nullptr;
  const std::size_t used = buffer_used_words(b);
  // A source inside b's tree follows a move by its offset.
  const std::ptrdiff_t s_off = source_offset(b, *v, used);
  if (s_off == -2) return nullptr;
  const std::size_t n = static_cast<std::size_t>(rec_totlen(*v));

  if (!ensure_buffer_capacity(b, n)) return nullptr;
  if (s_off >= 0) *v = b->root + s_off;
  int32_t* q = b->root + used;
  std::memcpy(q, *v, n * sizeof(int32_t));
  if (q != b->root) b->root[W_DATALEN] += static_cast<int32_t>(n);
  return q;
}

int32_t* append_record_data(RecordBuffer* b, int32_t** list, int32_t** v) {
  if (!b || !list || !*list || !v || !*v || !b->root) return nullptr;
  const std::size_t used = buffer_used_words(b);
  const std::ptrdiff_t l_off = offset_in(b, *list, used);
  if (l_off < 0 || !record_fits(*list, used - static_cast<std::size_t>(l_off))) return nullptr;
  const std::ptrdiff_t s_off = source_offset(b, *v, used);
  if (s_off == -2) return nullptr;
  const std::size_t n = static_cast<std::size_t>(rec_datalen(*v));
  if (n == 0) return nullptr;

  const std::size_t s_data = static_cast<std::size_t>(rec_headlen(*v));  // from s
  const std::size_t at_off = static_cast<std::size_t>(l_off + rec_totlen(*list));
  const int32_t* outside = s_off < 0 ? *v : nullptr;

  int32_t* at = make_room_in_buffer(b, b->root + at_off, n);
  if (!at) return nullptr;
  int32_t* lst = b->root + l_off;

  if (outside) {
    std::memcpy(at, outside + s_data, n * sizeof(int32_t));
  } else {
    // The source lies in the tree: words that were at or behind the gap moved
    // n words up, those before it stayed.
    const std::size_t from = static_cast<std::size_t>(s_off) + s_data;
    const std::size_t before = from < at_off ? std::min(n, at_off - from) : 0;
    std::memcpy(at, b->root + from, before * sizeof(int32_t));
    std::memcpy(at + before, b->root + from + before + n, (n - before) * sizeof(int32_t));
    *v = b->root + s_off + (static_cast<std::size_t>(s_off) >= at_off ? n : 0);
  }
  b->root[W_DATALEN] += static_cast<int32_t>(n);
  if (lst != b->root) lst[W_DATALEN] += static_cast<int32_t>(n);
  *list = lst;
  return at;
}

int grow_record_and_lists(RecordBuffer* b, int32_t* rec, std::size_t n) {
  if (!b || !b->root || !rec) return 0;
  const std::size_t used = buffer_used_words(b);
  if (n > b->capacity || used > b->capacity - n) return 0;
  int32_t* list = b->current;
  if (list == rec || list == b->root) list = nullptr;
  if (rec == b->root) rec = nullptr;
  if (!add_fits(b->root[W_DATALEN], n) || (rec && !add_fits(rec[W_DATALEN], n)) ||
      (list && !add_fits(list[W_DATALEN], n)))
    return 0;
  const auto k = static_cast<int32_t>(n);
  b->root[W_DATALEN] += k;
  if (rec) rec[W_DATALEN] += k;
  if (list) list[W_DATALEN] += k;
  return 1;
}

int grow_last_record(RecordBuffer* b, int32_t* rec, std::size_t n) {
  if (!b || !b->root || !rec) return 0;
  const std::size_t used = buffer_used_words(b);
  const std::ptrdiff_t off = offset_in(b, rec, used);
  // Only the record that ends the tree can grow in place.
  if (off < 0 || !record_fits(rec, used - static_cast<std::size_t>(off)) ||
      static_cast<std::size_t>(off) + static_cast<std::size_t>(rec_totlen(rec)) != used)
    return 0;
  if (!ensure_buffer_capacity(b, n)) return 0;
  return grow_record_and_lists(b, b->root + off, n);
}

void free_record_buffer(RecordBuffer* b) {
  if (!b) return;
  if (b->attached_from) {
    detach_model_buffer(b);
    return;
  }
  mm_free(b->root);
  mm_free(b->slots);
  *b = RecordBuffer{};
}

int32_t* take_buffer_data(RecordBuffer* b) {
  if (!b) return nullptr;
  int32_t* block = b->root;
  mm_free(b->slots);
  *b = RecordBuffer{};
  return block;
}

int32_t* attach_model_buffer(RecordBuffer* b) {
  if (!b || !model_buffer) return nullptr;
  free_record_buffer(b);
  b->root = model_buffer;
  b->capacity = model_buffer_capacity;
  if (!register_buffer_pointer(b, &model_buffer)) {
    *b = RecordBuffer{};
    return nullptr;
  }
  b->attached_from = addr(model_buffer);
  return b->root;
}

void detach_model_buffer(RecordBuffer* b) {
  if (!b || !b->root || !b->attached_from) return;
  const std::uintptr_t old_start = b->attached_from;
  unregister_buffer_pointer(b, &model_buffer);
  model_buffer_capacity = b->capacity;
  model_buffer = take_buffer_data(b);
  if (addr(model_buffer) != old_start)
    model_list_relocate(reinterpret_cast<const int32_t*>(old_start), model_buffer);
}

int32_t* append_copy_to_model_buffer(int32_t** v) {
  RecordBuffer b;
  if (!attach_model_buffer(&b)) return nullptr;
  int32_t* copy = buffer_append_record_copy(&b, &b, v);
  detach_model_buffer(&b);
  return copy;
}
