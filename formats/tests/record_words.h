// Records built in test code: a record of the listtype and subtype with its
// header and float data words, and a NODE holding children.
#pragma once

#include <cstdint>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"

namespace record_words {

using Words = std::vector<int32_t>;

inline Words record(int32_t listtype, int32_t subtype, const std::vector<float>& v = {}) {
  Words r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), listtype, subtype);
  for (float f : v) r.push_back(float_word(f));
  r[W_DATALEN] = static_cast<int32_t>(v.size());
  return r;
}

inline Words node(int32_t subtype, const char* name, const std::vector<Words>& kids) {
  Words r = record(NODE, subtype);
  if (name) set_record_name(r.data(), name);
  for (const Words& k : kids) r.insert(r.end(), k.begin(), k.end());
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - rec_headlen(r.data());
  return r;
}

}  // namespace record_words
