#include "core/tree_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"

using namespace hook;

int& record_undo_enabled = g_core_settings.record_undo_enabled;

void tree_edit_reset() { record_undo_enabled = CoreSettings{}.record_undo_enabled; }

namespace {

constexpr int32_t kFilterSurfaces = 9999;
constexpr int kBackupCode = 9999;

bool lt(const int32_t* a, const int32_t* b) { return std::less<const int32_t*>()(a, b); }

// a <= p < b
bool within(const int32_t* p, const int32_t* a, const int32_t* b) { return !lt(p, a) && lt(p, b); }

// The four fixed header words are readable and the lengths make sense.
bool record_sane(const int32_t* r) { return r && rec_headlen(r) >= 4 && rec_datalen(r) >= 0; }

// The records from root down to rec that enclose it (root first, rec last),
// found by descending NODE lists. False when rec is not a record of the tree.
// The descent below the chain's last record q, which encloses rec.
bool descend_to(const int32_t* rec, const int32_t* q, std::vector<int32_t*>& chain) {
  while (q != rec) {
    const int32_t* next = nullptr;
    bool stop = false;
    rec_for_each_child(q, [&](const int32_t* c) {
      if (lt(rec, c)) {
        stop = true;
        return false;
      }
      if (lt(rec, rec_end(c))) {
        next = c;
        return false;
      }
      return true;
    });
    if (stop || !next) return false;
    q = next;
    chain.push_back(const_cast<int32_t*>(q));
  }
  return true;
}

bool chain_to(const int32_t* rec, const int32_t* root, std::vector<int32_t*>& chain) {
  chain.clear();
  if (!rec || !record_sane(root)) return false;
  chain.push_back(const_cast<int32_t*>(root));
  return descend_to(rec, root, chain);
}

// Whether every datalen of the chain (without the last `skip` records) can take n.
bool lengths_take(const std::vector<int32_t*>& chain, std::size_t skip, int64_t n) {
  for (std::size_t i = 0; i + skip < chain.size(); ++i) {
    const int64_t v = static_cast<int64_t>(rec_datalen(chain[i])) + n;
    if (v < 0 || v > std::numeric_limits<int32_t>::max()) return false;
  }
  return true;
}

void add_to_chain(const std::vector<int32_t*>& chain, std::size_t skip, int32_t n) {
  for (std::size_t i = 0; i + skip < chain.size(); ++i) chain[i][W_DATALEN] += n;
}

// Whether a tree that lies in one of the core's model buffers has room to grow by
// n words. Trees in other buffers are the caller's business.
bool has_room(const int32_t* root, int64_t n) {
  if (n <= 0) return true;
  const int64_t total = static_cast<int64_t>(rec_totlen(root)) + n;
  if (total > std::numeric_limits<int32_t>::max()) return false;
  const int32_t* bufs[2] = {model_buffer, work_buffer};
  const std::size_t caps[2] = {model_buffer_capacity, work_buffer_capacity};
  for (int i = 0; i < 2; ++i) {
    if (!bufs[i] || !within(root, bufs[i], bufs[i] + caps[i])) continue;
    const auto used = static_cast<std::size_t>(root - bufs[i]);
    return used + static_cast<std::size_t>(total) <= caps[i];
  }
  return true;
}

bool in_main_model(const int32_t* p) {
  return model_buffer && record_sane(model_buffer) && within(p, model_buffer, rec_end(model_buffer));
}

bool strictly_in_main_model(const int32_t* p) { return in_main_model(p) && p != model_buffer; }

void call_change_hooks(int32_t* p) {
  record_change_hook(p);
  record_backup_hook(p, kBackupCode);
}

// The source words, copied aside when they lie in [lo, hi), the range an edit
// moves or overwrites.
const int32_t* stable_source(const int32_t* src, std::size_t n, const int32_t* lo, const int32_t* hi,
                             std::vector<int32_t>& keep) {
  if (n == 0 || !lt(src, hi) || !lt(lo, src + n)) return src;
  keep.assign(src, src + n);
  return keep.data();
}

bool passes_filter(const int32_t* c, int32_t filter) {
  if (filter == 0) return true;
  const int32_t main = get_record_maintype(c);
  if (filter == kFilterSurfaces) return main == SURFACE || rec_subtype(c) == POLYHD;
  return main == filter || rec_subtype(c) == filter;
}

}  // namespace

int32_t* get_nth_child(int32_t* list, int n) {
  const int32_t* found = nullptr;
  if (n >= 1) {
    int i = 0;
    rec_for_each_child(list, [&](const int32_t* c) {
      if (++i < n) return true;
      found = c;
      return false;
    });
  }
  if (!found) {
    fatal_internal_error(1183);
    return nullptr;
  }
  return const_cast<int32_t*>(found);
}

int32_t* get_last_child(int32_t* list) {
  const int32_t* last = nullptr;
  rec_for_each_child(list, [&](const int32_t* c) {
    last = c;
    return true;
  });
  if (!last) {
    fatal_internal_error(1183);
    return nullptr;
  }
  return const_cast<int32_t*>(last);
}

void entity_reset_list_ids(int32_t* entity) {
  if (!entity) return;
  if (listdepth_of_subtype(rec_subtype(entity)) == LEVEL_OBJECT &&
      (is_surface_like_record(entity) || rec_datalen(entity) == 0)) {
    set_record_header_slot(entity, 0, 0);
    set_record_header_slot(entity, 1, 0);
  }
  rec_for_each_child(entity, [](int32_t* c) {
    entity_reset_list_ids(c);
    return true;
  });
}

int count_child_records(const int32_t* list) {
  int n = 0;
  rec_for_each_child(list, [&](const int32_t*) {
    ++n;
    return true;
  });
  return n;
}

int count_children_of_subtype(const int32_t* list, int32_t subtype) {
  int n = 0;
  rec_for_each_child(list, [&](const int32_t* c) {
    if (rec_subtype(c) == subtype) ++n;
    return true;
  });
  return n;
}

int get_child_ordinal(const int32_t* rec, const int32_t* root, int32_t filter) {
  if (rec && rec == root) return 1;
  std::vector<int32_t*> chain;
  if (chain_to(rec, root, chain) && chain.size() >= 2) {
    const int32_t* parent = chain[chain.size() - 2];
    const bool all_count = rec_subtype(parent) == POLYHD;
    int counter = 0;
    bool found = false;
    rec_for_each_child(parent, [&](const int32_t* c) {
      if (all_count || passes_filter(c, filter)) ++counter;
      found = c == rec;
      return !found;
    });
    if (found) return counter;
  }
  fatal_internal_error(1184);
  return 0;
}

int32_t* find_parent_record(int32_t* rec, int32_t* root) {
  if (!rec || !record_sane(root)) return nullptr;
  const int32_t* end = rec_end(root);
  if (!lt(root, rec) || !lt(rec, end)) return nullptr;
  const int32_t level = get_record_listdepth(root);
  if (level == LEVEL_OBJECT && rec_datalen(root) > 0) return root;
  if (rec_listtype(root) != NODE) return nullptr;
  if (end - rec < 4) return nullptr;
  if (get_record_listdepth(rec) == level + 1) return root;
  int32_t* answer = nullptr;
  rec_for_each_child(root, [&](const int32_t* c) {
    if (lt(rec, c)) return false;
    if (c == rec) {
      answer = root;
      return false;
    }
    if (lt(rec, rec_end(c))) {
      answer = find_parent_record(rec, const_cast<int32_t*>(c));
      return false;
    }
    return true;
  });
  return answer;
}

void print_child_types(const int32_t* list) {
  int i = 0;
  rec_for_each_child(list, [&](const int32_t* c) {
    std::fprintf(stderr, "%d. type: %d\n", i++, rec_subtype(c));
    return true;
  });
}

int add_to_datalen_upwards(int32_t* rec, int32_t* root, int32_t n) {
  std::vector<int32_t*> chain;
  if (!chain_to(rec, root, chain) || !lengths_take(chain, 0, n)) return 0;
  add_to_chain(chain, 0, n);
  return 1;
}

void shift_words_up(int32_t* pos, std::size_t n, int32_t* end) {
  if (n == 0 || !lt(pos, end)) return;
  std::memmove(pos + n, pos, static_cast<std::size_t>(end - pos) * sizeof(int32_t));
}

void shift_words_down(int32_t* pos, std::size_t n, int32_t* end) {
  if (n == 0 || !lt(pos, end)) return;
  std::memmove(pos - n, pos, static_cast<std::size_t>(end - pos) * sizeof(int32_t));
}

namespace {

// insert_record_words with the chain from the root down to the list.
int insert_words_on_chain(int32_t* pos, const std::vector<int32_t*>& chain, int32_t* root,
                          const int32_t* src, int32_t n) {
  if (!lengths_take(chain, 0, n) || !has_room(root, n)) return 0;
  if (n == 0) return 1;
  int32_t* list = chain.back();
  int32_t* data = rec_data(list);
  int32_t* data_end = rec_end(list);
  if (!pos || lt(pos, data)) pos = data;
  if (lt(data_end, pos)) pos = data_end;
  int32_t* tree_end = rec_end(root);
  std::vector<int32_t> keep;
  src = stable_source(src, static_cast<std::size_t>(n), pos, tree_end + n, keep);
  add_to_chain(chain, 0, n);
  shift_words_up(pos, static_cast<std::size_t>(n), tree_end);
  std::memcpy(pos, src, static_cast<std::size_t>(n) * sizeof(int32_t));
  return 1;
}

}  // namespace

int insert_record_words(int32_t* pos, int32_t* list, int32_t* root, const int32_t* src,
                        int32_t n) {
  if (n < 0 || (n > 0 && !src)) return 0;
  std::vector<int32_t*> chain;
  if (!chain_to(list, root, chain)) return 0;
  return insert_words_on_chain(pos, chain, root, src, n);
}

int remove_record_words(int32_t* pos, int32_t* list, int32_t* root, int32_t n) {
  if (n < 0 || !pos) return 0;
  std::vector<int32_t*> chain;
  if (!chain_to(list, root, chain)) return 0;
  int32_t* data = rec_data(list);
  int32_t* data_end = rec_end(list);
  if (lt(pos, data) || lt(data_end, pos)) return 0;
  if (n > data_end - pos) return 0;
  if (n == 0) return 1;
  int32_t* tree_end = rec_end(root);
  add_to_chain(chain, 0, -n);
  shift_words_down(pos + n, static_cast<std::size_t>(n), tree_end);
  return 1;
}

int32_t* firstinsert(int32_t* list, int32_t* root, const int32_t* src) {
  if (!list || !record_sane(src)) return nullptr;
  if (rec_listtype(list) != NODE) return nextinsert(list, root, src);
  int32_t* at = rec_data(list);
  return insert_record_words(at, list, root, src, rec_totlen(src)) ? at : nullptr;
}

int32_t* lastinsert(int32_t* list, int32_t* root, const int32_t* src) {
  if (!list) list = root;
  if (!record_sane(list) || !record_sane(root)) return nullptr;
  int32_t* at = rec_end(list);
  if (!src) return at;
  if (!record_sane(src)) return nullptr;
  const int32_t n = rec_totlen(src);
  if (list == root) {
    std::vector<int32_t*> chain{root};
    if (!lengths_take(chain, 0, n) || !has_room(root, n)) return nullptr;
    std::memmove(at, src, static_cast<std::size_t>(n) * sizeof(int32_t));
    root[W_DATALEN] += n;
    return at;
  }
  if (rec_listtype(list) != NODE) return nextinsert(list, root, src);
  return insert_record_words(at, list, root, src, n) ? at : nullptr;
}

namespace {

// Whether each list of the chain is sane and lies inside the one before
// (chain.front() the root): checked, not searched.
bool known_chain(const std::vector<int32_t*>& chain) {
  for (int32_t* r : chain)
    if (!record_sane(r)) return false;
  for (std::size_t i = 1; i < chain.size(); ++i)
    if (!lt(chain[i - 1], chain[i]) || lt(rec_end(chain[i - 1]), rec_end(chain[i]))) return false;
  return true;
}

// lastinsert into chain.back(), each list of the chain a child of the one before,
// chain.front() the root; the chain is checked, not searched.
int32_t* lastinsert_on_known_chain(const std::vector<int32_t*>& chain, const int32_t* src) {
  if (!record_sane(src) || !known_chain(chain)) return nullptr;
  int32_t* root = chain.front();
  int32_t* list = chain.back();
  if (rec_listtype(list) != NODE) return nextinsert(list, root, src);
  int32_t* at = rec_end(list);
  return insert_words_on_chain(at, chain, root, src, rec_totlen(src)) ? at : nullptr;
}

}  // namespace

int32_t* lastinsert_in_child(int32_t* child, int32_t* root, const int32_t* src) {
  return lastinsert_on_known_chain({root, child}, src);
}

int32_t* lastinsert_in_grandchild(int32_t* child, int32_t* list, int32_t* root,
                                  const int32_t* src) {
  return lastinsert_on_known_chain({root, child, list}, src);
}

int32_t* lastinsert_words_in_child(int32_t* child, int32_t* root, const int32_t* src, int32_t n) {
  if (n < 0 || (n > 0 && !src)) return nullptr;
  const std::vector<int32_t*> chain{root, child};
  if (!known_chain(chain) || rec_listtype(child) != NODE) return nullptr;
  int32_t* at = rec_end(child);
  return insert_words_on_chain(at, chain, root, src, n) ? at : nullptr;
}

int32_t* nextinsert(int32_t* rec, int32_t* root, const int32_t* src) {
  if (rec && rec == root) return lastinsert(root, root, src);
  if (!record_sane(src)) return nullptr;
  std::vector<int32_t*> chain;
  if (!chain_to(rec, root, chain) || chain.size() < 2) return nullptr;
  int32_t* parent = chain[chain.size() - 2];
  int32_t* at = rec_end(rec);
  return insert_record_words(at, parent, root, src, rec_totlen(src)) ? at : nullptr;
}

namespace {

// delete_record with the chain from the root down to rec.
int delete_on_chain(int32_t* rec, int32_t* root, const std::vector<int32_t*>& chain) {
  release_mesh_topology(rec);
  free_entity_display_lists(rec);
  if (record_undo_enabled && in_main_model(rec)) call_change_hooks(rec);
  if (rec == root) {
    root[W_DATALEN] = 0;
    return 1;
  }
  return remove_record_words(rec, chain[chain.size() - 2], root, rec_totlen(rec));
}

}  // namespace

int delete_record(int32_t* rec, int32_t* root) {
  std::vector<int32_t*> chain;
  if (!rec || !record_sane(root)) return 0;
  if (rec != root && (!chain_to(rec, root, chain) || chain.size() < 2)) return 0;
  return delete_on_chain(rec, root, chain);
}

int delete_records(std::vector<int32_t*> recs, int32_t* root) {
  if (!record_sane(root)) return 0;
  std::erase(recs, nullptr);
  std::sort(recs.begin(), recs.end(), std::less<const int32_t*>());
  recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
  // Each record's chain, found by one walk over the root's children for all
  // of them (in tree order); a deletion moves only what lies after the
  // record, so the chains of those before it stand until their turn.
  std::vector<std::vector<int32_t*>> chains(recs.size());
  std::vector<bool> found(recs.size(), false);
  const std::vector<int32_t*> children = rec_children(root);
  std::size_t at = 0;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const int32_t* rec = recs[i];
    if (rec == root) {
      found[i] = true;
      continue;
    }
    while (at < children.size() && !lt(rec, rec_end(children[at]))) ++at;
    if (at == children.size() || lt(rec, children[at])) continue;
    std::vector<int32_t*>& chain = chains[i];
    chain = {root, children[at]};
    found[i] = descend_to(rec, children[at], chain);
  }
  int deleted = 0;
  for (std::size_t i = recs.size(); i-- > 0;)
    if (found[i]) deleted += delete_on_chain(recs[i], root, chains[i]);
  return deleted;
}

int replace_record(int32_t* rec, int32_t* root, const int32_t* src) {
  if (!rec || !record_sane(root) || !record_sane(src)) return 0;
  if (rec == root) {
    if (!has_room(root, static_cast<int64_t>(rec_totlen(src)) - rec_totlen(root))) return 0;
    copy_record(root, src);
    return 1;
  }
  std::vector<int32_t*> chain;
  if (!chain_to(rec, root, chain) || chain.size() < 2) return 0;
  const int32_t old_len = rec_totlen(rec);
  const int32_t new_len = rec_totlen(src);
  const int64_t delta = static_cast<int64_t>(new_len) - old_len;
  // The replaced record itself takes the source's lengths; its ancestors change by delta.
  if (!lengths_take(chain, 1, delta) || !has_room(root, delta)) return 0;
  if (record_undo_enabled && strictly_in_main_model(rec)) call_change_hooks(rec);
  int32_t* tree_end = rec_end(root);
  std::vector<int32_t> keep;
  src = stable_source(src, static_cast<std::size_t>(new_len), rec,
                      delta > 0 ? tree_end + delta : tree_end, keep);
  int32_t* tail = rec + old_len;
  if (delta > 0) shift_words_up(tail, static_cast<std::size_t>(delta), tree_end);
  if (delta < 0) shift_words_down(tail, static_cast<std::size_t>(-delta), tree_end);
  add_to_chain(chain, 1, static_cast<int32_t>(delta));
  std::memcpy(rec, src, static_cast<std::size_t>(new_len) * sizeof(int32_t));
  return 1;
}

void copy_record(int32_t* dst, const int32_t* src) {
  if (!dst || !record_sane(src)) return;
  if (record_undo_enabled && strictly_in_main_model(dst)) call_change_hooks(dst);
  std::memmove(dst, src, static_cast<std::size_t>(rec_totlen(src)) * sizeof(int32_t));
  if (dst != src) clear_mesh_context_handles(dst);  // copies keep no handle
  if (record_undo_enabled && dst == model_buffer) model_replaced_hook(dst);
}

void copy_record_header(int32_t* dst, const int32_t* src) {
  if (!dst || !record_sane(src)) return;
  if (record_undo_enabled && strictly_in_main_model(dst)) call_change_hooks(dst);
  std::memmove(dst, src, static_cast<std::size_t>(rec_headlen(src)) * sizeof(int32_t));
  if (dst != src) {
    dst[W_DATALEN] = 0;
    clear_mesh_context_handles(dst);  // copies keep no handle
  }
  if (record_undo_enabled && dst == model_buffer) model_replaced_hook(dst);
}
