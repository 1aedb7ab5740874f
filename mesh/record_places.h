// Values by record address: open addressing, grown as it fills. Finds are
// safe from several threads while nothing is added.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TriRecord;

class RecordPlaces {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Room for n records before it grows.
  explicit RecordPlaces(std::size_t n = 0) { resize(n); }
  // Empty again, with room for n records (a table much larger is let go).
  void reset(std::size_t n) {
    if (slots_.size() > 4 * std::max<std::size_t>(16, 2 * n)) {
      slots_.clear();
      size_ = 0;
      resize(n);
      return;
    }
    std::fill(slots_.begin(), slots_.end(), Slot{});
    size_ = 0;
    resize(n);
  }
  // r's value; at (added) when r is new.
  uint32_t add(const TriRecord* r, uint32_t at, bool* added) {
    if (2 * (size_ + 1) > slots_.size()) resize(size_ + 1);
    for (std::size_t h = hash(r);; h = (h + 1) & mask_) {
      Slot& s = slots_[h];
      if (s.rec == r) {
        *added = false;
        return s.at;
      }
      if (!s.rec) {
        s = {r, at};
        ++size_;
        *added = true;
        return at;
      }
    }
  }
  // Brings r's first slot into the cache ahead of a find.
  void prefetch(const TriRecord* r) const { __builtin_prefetch(&slots_[hash(r)]); }
  uint32_t find(const TriRecord* r) const {
    for (std::size_t h = hash(r);; h = (h + 1) & mask_) {
      const Slot& s = slots_[h];
      if (s.rec == r) return s.at;
      if (!s.rec) return kNone;
    }
  }

 private:
  struct Slot {
    const TriRecord* rec = nullptr;
    uint32_t at = kNone;
  };
  std::size_t hash(const TriRecord* r) const {
    return ((reinterpret_cast<std::uintptr_t>(r) >> 4) * 0x9E3779B97F4A7C15ull >> 24) & mask_;
  }
  void resize(std::size_t n) {
    std::size_t size = std::max<std::size_t>(16, slots_.size());
    while (size < 2 * n) size *= 2;
    if (size == slots_.size()) return;
    std::vector<Slot> old(size);
    old.swap(slots_);
    mask_ = size - 1;
    for (const Slot& s : old)
      if (s.rec)
        for (std::size_t h = hash(s.rec);; h = (h + 1) & mask_)
          if (!slots_[h].rec) {
            slots_[h] = s;
            break;
          }
  }
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
};
