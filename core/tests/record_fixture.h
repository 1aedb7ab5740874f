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

// The child records of a record, in order.
inline std::vector<int32_t*> child_records(int32_t* rec) {
  std::vector<int32_t*> out;
  rec_for_each_child(rec, [&](int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

using Words = std::vector<int32_t>;

// A point list: a header of hl words, then the coordinates.
inline Words point_list(int32_t lt, int32_t st, int32_t hl, const std::vector<float>& xs) {
  Words w(static_cast<size_t>(hl), 0);
  w[W_LISTTYPE] = lt;
  w[W_SUBTYPE] = st;
  w[W_HEADLEN] = hl;
  for (float x : xs) w.push_back(float_word(x));
  w[W_DATALEN] = static_cast<int32_t>(xs.size());
  return w;
}

// A NODE list holding the children in order.
inline Words node_list(int32_t st, int32_t hl, const std::vector<Words>& kids) {
  Words w(static_cast<size_t>(hl), 0);
  w[W_LISTTYPE] = NODE;
  w[W_SUBTYPE] = st;
  w[W_HEADLEN] = hl;
  for (const Words& k : kids) w.insert(w.end(), k.begin(), k.end());
  w[W_DATALEN] = static_cast<int32_t>(w.size()) - hl;
  return w;
}

// Copies of the children of a NODE list, in order.
inline std::vector<Words> child_copies(const Words& list) {
  std::vector<Words> out;
  rec_for_each_child(list.data(), [&](const int32_t* c) {
    out.emplace_back(c, c + rec_totlen(c));
    return true;
  });
  return out;
}

// The data words of a point list read as floats.
inline std::vector<float> data_floats(const Words& r) {
  std::vector<float> xs;
  for (int32_t i = 0; i < rec_datalen(r.data()); ++i)
    xs.push_back(word_float(r[static_cast<size_t>(rec_headlen(r.data()) + i)]));
  return xs;
}
