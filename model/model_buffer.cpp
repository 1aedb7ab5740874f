#include "model/model_buffer.h"

#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/model_room.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/model_list.h"

namespace {

// Registered offsets; a free slot holds kNoEntity. Tag = slot index + 1.
std::vector<std::ptrdiff_t> g_tags;

std::size_t tree_words(const int32_t* root) {
  return root ? static_cast<std::size_t>(rec_totlen(root)) : 0;
}

std::ptrdiff_t offset_in(const int32_t* p, const int32_t* base, std::size_t capacity) {
  if (!p || !base || p < base || p >= base + capacity) return -1;
  return p - base;
}

// Grows the model buffer to `words`; *model_pos follows.
void grow_model(int32_t** model_pos, std::size_t words) {
  if (fixed_arena_megabytes > 0) return;  // the store refuses growth then
  int32_t* const old = model_buffer;
  if (!model_buffer_room(words, model_pos)) out_of_memory_exit(words_to_bytes(words));
  model_list_relocate(old, model_buffer);  // also where the hook is not installed
}

}  // namespace

int model_buffer_reserve(int32_t** model_pos, int32_t** work_pos) {
  if (!model_buffer) model_block_init();
  const std::size_t total = tree_words(model_buffer) + tree_words(work_buffer);
  if (total < 2 * model_buffer_capacity / 3) return 1;
  grow_model(model_pos, total + total / 2);
  const std::ptrdiff_t work_off =
      work_pos ? offset_in(*work_pos, work_buffer, work_buffer_capacity) : -1;
  const std::size_t half = model_buffer_capacity / 2;
  if (tree_words(work_buffer) < half)
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, half);
  if (work_off >= 0) *work_pos = work_buffer + work_off;
  return 1;
}

int model_buffer_resize(int32_t** model_pos, std::size_t words) {
  if (!model_buffer) model_block_init();
  if (words > model_buffer_capacity) grow_model(model_pos, words);
  return 1;
}

int work_buffer_reserve(std::size_t words) {
  grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, words * 3 / 2);
  return 1;
}

void model_nodes_shift_all(std::ptrdiff_t words) { model_list_shift_all(words); }

int taglist_add(const int32_t* record) {
  const std::ptrdiff_t off = model_offset_of(record);
  if (off <= 0) return 0;  // the ROOT, or not in the model
  for (std::size_t i = 0; i < g_tags.size(); ++i)
    if (g_tags[i] == kNoEntity) {
      g_tags[i] = off;
      return static_cast<int>(i + 1);
    }
  try {
    if (g_tags.size() == g_tags.capacity()) g_tags.reserve(g_tags.size() + 10);
    g_tags.push_back(off);
  } catch (const std::bad_alloc&) {
    MsgBoxOk("Cannot realloc taglist");
    return 0;
  }
  return static_cast<int>(g_tags.size());
}

int taglist_remove(int tag) {
  if (tag < 1 || static_cast<std::size_t>(tag) > g_tags.size()) return 0;
  std::ptrdiff_t& slot = g_tags[static_cast<std::size_t>(tag) - 1];
  if (slot == kNoEntity) return 0;
  slot = kNoEntity;
  return 1;
}

int32_t* taglist_get(int tag) {
  if (tag < 1 || static_cast<std::size_t>(tag) > g_tags.size()) return nullptr;
  return model_record_at(g_tags[static_cast<std::size_t>(tag) - 1]);
}

void taglist_shift(std::ptrdiff_t words) {
  for (std::ptrdiff_t& off : g_tags)
    if (off != kNoEntity) off += words;
}

void taglist_shift_from(std::ptrdiff_t at, std::ptrdiff_t words) {
  for (std::ptrdiff_t& off : g_tags)
    if (off != kNoEntity && off >= at) off += words;
}

void taglist_span_deleted(const int32_t* record, std::ptrdiff_t words) {
  const std::ptrdiff_t start = model_offset_of(record);
  if (start < 0 || words <= 0) return;
  for (std::ptrdiff_t& off : g_tags) {
    if (off == kNoEntity || off < start) continue;
    off = off < start + words ? kNoEntity : off - words;
  }
}

void taglist_record_deleted(const int32_t* record) {
  if (record) taglist_span_deleted(record, rec_totlen(record));
}

std::size_t taglist_count() {
  std::size_t n = 0;
  for (std::ptrdiff_t off : g_tags) n += off != kNoEntity;
  return n;
}

void taglist_clear() { g_tags.clear(); }
