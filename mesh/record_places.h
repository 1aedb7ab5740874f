// Values by record address: open addressing, grown as it fills. Finds are
// safe from several threads while nothing is added.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/pointer_map.h"

struct TriRecord;

class RecordPlaces {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Room for n records before it grows.
  explicit RecordPlaces(std::size_t n = 0) { map_.reserve(n); }
  // Empty again, with room for n records.
  void reset(std::size_t n) {
    map_.clear();
    map_.reserve(n);
  }
  // r's value; at (added) when r is new.
  uint32_t add(const TriRecord* r, uint32_t at, bool* added) {
    const auto [slot, fresh] = map_.emplace(r, at);
    *added = fresh;
    return slot->second;
  }
  // Brings r's first slot into the cache ahead of a find.
  void prefetch(const TriRecord* r) const { map_.prefetch(r); }
  uint32_t find(const TriRecord* r) const {
    const auto* slot = map_.find(r);
    return slot ? slot->second : kNone;
  }

 private:
  PointerMap<const TriRecord*, uint32_t> map_;
};
