#pragma once
// Drawing records made in code: a bare header, a NODE over its children and a
// point record, each as a vector of words.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/record_types.h"
#include "core/records.h"

namespace drawing2d_test_records {

using Words = std::vector<int32_t>;

inline Words header(int32_t lt, int32_t st) {
  const auto h = static_cast<std::size_t>(get_header_length_for_subtype(st));
  Words r(h + 4, 0);  // room for what init_record writes past a short header (a TEXT anchor)
  init_record(r.data(), lt, st);
  r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
  r[W_DATALEN] = 0;
  return r;
}

// headlen 0 keeps the subtype's own header length.
inline Words node(int32_t st, const std::vector<Words>& kids, int32_t headlen = 0) {
  Words r = header(NODE, st);
  if (headlen) r.resize(static_cast<std::size_t>(headlen)), r[W_HEADLEN] = headlen;
  for (const Words& k : kids) r.insert(r.end(), k.begin(), k.end());
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - r[W_HEADLEN];
  return r;
}

inline Words points(int32_t lt, int32_t st, const std::vector<float>& xs) {
  Words r = header(lt, st);
  for (float x : xs) r.push_back(float_word(x));
  r[W_DATALEN] = static_cast<int32_t>(xs.size());
  return r;
}

}  // namespace drawing2d_test_records
