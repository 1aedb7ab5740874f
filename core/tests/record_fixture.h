// Small record trees built in plain vectors, for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

// A fresh record of the given kind at the start of a roomy zeroed buffer.
inline std::vector<int32_t> make_record(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> b(256, 0);
  init_record(b.data(), listtype, subtype);
  return b;
}

// Appends a new child record to the NODE record at the start of `buf`.
inline void add_child_record(std::vector<int32_t>& buf, int32_t listtype, int32_t subtype) {
  int32_t tot = rec_totlen(buf.data());
  buf.resize(static_cast<size_t>(tot) + 256, 0);
  init_record(buf.data() + tot, listtype, subtype);
  buf[W_DATALEN] += rec_totlen(buf.data() + tot);
}
