// A map from non-null pointers to values in one array: open addressing,
// linear probing, erase by shifting back (no tombstones). The subset of
// std::unordered_map's use the tree's leaf indexes make, without a node per
// entry. find answers a slot or end() (null); inserts may move every slot,
// erase moves some.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template <class K, class V>
class PointerMap {
  static_assert(std::is_pointer_v<K>);

 public:
  struct Slot {
    K first = nullptr;  // null: free
    V second{};
  };
  using iterator = Slot*;

  Slot* end() const { return nullptr; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Empty again; a small table keeps its room.
  void clear() {
    size_ = 0;
    if (slots_.size() <= 1024) {
      std::fill(slots_.begin(), slots_.end(), Slot{});
      return;
    }
    slots_.clear();
    slots_.shrink_to_fit();
    mask_ = 0;
  }
  // Room for n entries before it grows.
  void reserve(std::size_t n) { grow_to(n); }

  Slot* find(K k) {
    if (slots_.empty()) return nullptr;
    for (std::size_t h = hash(k);; h = (h + 1) & mask_) {
      Slot& s = slots_[h];
      if (s.first == k) return &s;
      if (!s.first) return nullptr;
    }
  }
  const Slot* find(K k) const { return const_cast<PointerMap*>(this)->find(k); }
  // Brings k's first slot into the cache ahead of a find.
  void prefetch(K k) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash(k)]);
  }

  std::pair<Slot*, bool> emplace(K k, const V& v) {
    grow_to(size_ + 1);
    for (std::size_t h = hash(k);; h = (h + 1) & mask_) {
      Slot& s = slots_[h];
      if (s.first == k) return {&s, false};
      if (!s.first) {
        s.first = k;
        s.second = v;
        ++size_;
        return {&s, true};
      }
    }
  }
  V& operator[](K k) { return emplace(k, V{}).first->second; }

  void erase(Slot* s) {
    std::size_t i = static_cast<std::size_t>(s - slots_.data());
    slots_[i] = Slot{};
    --size_;
    // Entries after the gap that could not sit before it move into it.
    for (std::size_t j = (i + 1) & mask_; slots_[j].first; j = (j + 1) & mask_) {
      const std::size_t h = hash(slots_[j].first);
      const bool stays = i < j ? (h > i && h <= j) : (h > i || h <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      slots_[j] = Slot{};
      i = j;
    }
  }

 private:
  std::size_t hash(K k) const {
    return ((reinterpret_cast<std::uintptr_t>(k) >> 3) * 0x9E3779B97F4A7C15ull >> 20) & mask_;
  }
  // At most half full.
  void grow_to(std::size_t n) {
    if (2 * n <= slots_.size()) return;
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while (2 * n > size) size *= 2;
    std::vector<Slot> old(size);
    old.swap(slots_);
    mask_ = size - 1;
    for (const Slot& s : old)
      if (s.first)
        for (std::size_t h = hash(s.first);; h = (h + 1) & mask_)
          if (!slots_[h].first) {
            slots_[h] = s;
            break;
          }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};
