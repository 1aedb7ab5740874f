// Section sets for tests: SECTION curves of 2D points with their numbers,
// the SECTIONSET list holding them, and the query window as a script.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"

namespace section_fixture {

using Words = std::vector<int32_t>;

// A section: 2D points of the kind, its number in word 7.
inline Words section(int32_t number, std::vector<float> xy, int32_t listtype = BEZ_CURV2) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(SECTION)), 0);
  init_record(w.data(), listtype, SECTION);
  for (float v : xy) w.push_back(float_word(v));
  w[W_DATALEN] = static_cast<int32_t>(xy.size());
  set_subrecord_word7(w.data(), number);
  return w;
}

inline Words section_set(const std::vector<Words>& kids, int32_t subtype = SECTIONSET) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), NODE, subtype);
  for (const Words& k : kids) w.insert(w.end(), k.begin(), k.end());
  w[W_DATALEN] = static_cast<int32_t>(w.size()) - rec_headlen(w.data());
  return w;
}

// The query window as a script: each run takes the next list of answers,
// one per field, and records the fields' messages and presets. An empty
// script answers with the presets; a run marked cancel answers Cancel.
// Status texts are kept too.
struct QueryScript {
  struct Run {
    std::vector<int> answers;
    bool cancel = false;
  };
  static inline std::deque<Run> runs;
  static inline std::vector<std::vector<std::pair<int, int>>> asked;  // (msg, preset)
  static inline std::vector<std::string> status;
  static void reset() {
    runs.clear();
    asked.clear();
    status.clear();
  }
  static int run(std::vector<QueryField>& fields, bool) {
    asked.emplace_back();
    for (const QueryField& f : fields) asked.back().emplace_back(f.msg, f.int_value);
    if (runs.empty()) return 1;
    const Run r = runs.front();
    runs.pop_front();
    for (std::size_t i = 0; i < fields.size() && i < r.answers.size(); ++i) fields[i].int_value = r.answers[i];
    return r.cancel ? 0 : 1;
  }
  static int show_status(const char* text) {
    status.emplace_back(text);
    return 1;
  }
};

}  // namespace section_fixture
