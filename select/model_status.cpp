#include "select/model_status.h"

#include <charconv>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/tritri.h"
#include "model/ops/repair_status.h"

namespace {

// Counter n counts the triangles with one error bit.
constexpr const char* kCounterNames[kErrorCounters] = {
    "duplicate triangles between shells",
    "duplicate triangles",
    "overlapping triangles between shells",
    "overlapping triangles",
    "intersecting triangles between shells",
    "intersecting triangles",
    "multi-edge triangles between shells",
    "multi-edge triangles",
    "triangles at open edges (gaps)",
    "floating triangles",
    nullptr,  // summary only
    "thin-wall triangles",
    "inverted normals",
    "triangles without draft",
};

constexpr const char* kClosedGaps = "holes (closed gap outlines)";
constexpr const char* kShallowCrossings = "shallow crossings";

void add_group(const int32_t* g, int32_t totals[kErrorCounters], int32_t* closed,
               int32_t* shallow) {
  int32_t c = 0;
  group_error_totals(g, totals, &c);
  *closed += c;
  *shallow += group_shallow_crossings(g);
}

// The minimum depth of a crossing, to three digits.
std::string depth_text() {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, crossing_min_depth(),
                               std::chars_format::general, 3);
  return std::string(buf, r.ptr);
}

std::vector<ModelErrorKind> kinds_of(const std::vector<const int32_t*>& groups) {
  int32_t totals[kErrorCounters] = {};
  int32_t closed = 0, shallow = 0;
  for (const int32_t* g : groups)
    if (g && get_record_listdepth(g) == LEVEL_GROUP) add_group(g, totals, &closed, &shallow);
  std::vector<ModelErrorKind> kinds;
  for (int n = 0; n < kErrorCounters; ++n)
    if (kCounterNames[n] && totals[n] > 0) kinds.push_back({kCounterNames[n], totals[n]});
  if (closed > 0) kinds.push_back({kClosedGaps, closed});
  if (shallow > 0) kinds.push_back({kShallowCrossings, shallow});
  return kinds;
}

std::string status_text(const std::vector<ModelErrorKind>& kinds, const ModelStatusTexts& texts) {
  if (kinds.empty()) return texts.correct;
  std::string text = texts.errors_found;
  for (const ModelErrorKind& k : kinds)
    if (k.name == kShallowCrossings)
      text += "\n - " + std::to_string(k.count) + " " + k.name + " below " + depth_text();
    else
      text += "\n - " + std::string(k.name) + ": " + std::to_string(k.count);
  text += "\n\n" + texts.open_tree;
  return text;
}

}  // namespace

std::vector<ModelErrorKind> model_error_kinds(const int32_t* rec) {
  std::vector<const int32_t*> groups;
  if (rec && get_record_listdepth(rec) == LEVEL_ROOT) {
    rec_for_each_child(rec, [&](const int32_t* c) {
      groups.push_back(c);
      return true;
    });
  } else {
    groups.push_back(rec);
  }
  return kinds_of(groups);
}

std::vector<ModelErrorKind> groups_error_kinds(const std::vector<const int32_t*>& groups) {
  return kinds_of(groups);
}

std::string get_model_status_text(const int32_t* rec, int /*kind*/,
                                  const ModelStatusTexts& texts) {
  return status_text(model_error_kinds(rec), texts);
}

std::string get_groups_status_text(const std::vector<const int32_t*>& groups,
                                   const ModelStatusTexts& texts) {
  return status_text(groups_error_kinds(groups), texts);
}
