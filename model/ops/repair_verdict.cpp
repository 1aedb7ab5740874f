#include "model/ops/repair_verdict.h"

#include <algorithm>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"

namespace {

struct KindText {
  const char* key;
  const char* name;
};
constexpr KindText kKinds[kVerifyKinds] = {
    {"gaps", "triangles at open edges (gaps)"},
    {"holes", "holes (closed gap outlines)"},
    {"inverted", "inverted normals"},
    {"intersecting", "intersecting triangles"},
    {"overlapping", "overlapping triangles"},
    {"duplicate", "duplicate triangles"},
    {"multi_edge", "multi-edge triangles"},
    {"floating", "floating triangles"},
};

// The kind of each error counter (-1: none Verify reports).
constexpr int kCounterKind[kErrorCounters] = {
    VERIFY_DUPLICATE,    VERIFY_DUPLICATE,    VERIFY_OVERLAPPING, VERIFY_OVERLAPPING,
    VERIFY_INTERSECTING, VERIFY_INTERSECTING, VERIFY_MULTI_EDGE,  VERIFY_MULTI_EDGE,
    VERIFY_GAPS,         VERIFY_FLOATING,     -1,                 -1,
    VERIFY_INVERTED,     -1};

// Verify's error filter and repair type (all errors counted).
constexpr int32_t kVerifyFilter = 1;
constexpr int32_t kVerifyRepairType = 2;

int root_children() { return model_buffer ? count_child_records(model_buffer) : 0; }

}  // namespace

std::vector<int> VerifyCounts::worse_than(const VerifyCounts& before) const {
  std::vector<int> out;
  for (int k = 0; k < kVerifyKinds; ++k)
    if (n[static_cast<std::size_t>(k)] > before.n[static_cast<std::size_t>(k)]) out.push_back(k);
  return out;
}

const char* verify_kind_key(int kind) {
  return kind >= 0 && kind < kVerifyKinds ? kKinds[kind].key : "";
}
const char* verify_kind_name(int kind) {
  return kind >= 0 && kind < kVerifyKinds ? kKinds[kind].name : "";
}

VerifyCounts verify_counts(const std::vector<const int32_t*>& groups) {
  VerifyCounts c;
  for (const int32_t* g : groups) {
    if (!g || get_record_listdepth(g) != LEVEL_GROUP) continue;
    int32_t totals[kErrorCounters] = {};
    int32_t closed = 0;
    group_error_totals(g, totals, &closed);
    for (int i = 0; i < kErrorCounters; ++i)
      if (kCounterKind[i] >= 0 && totals[i] > 0)
        c.n[static_cast<std::size_t>(kCounterKind[i])] += totals[i];
    if (closed > 0) c.n[VERIFY_HOLES] += closed;
  }
  return c;
}

std::vector<int32_t*> model_mesh_groups(int first, int end) {
  std::vector<int32_t*> out;
  if (!model_buffer) return out;
  int index = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    const int at = index++;
    if (at >= first && at < end && get_record_listdepth(g) == LEVEL_GROUP &&
        rec_subtype(g) == ICKTXT && icktxt_triangle_count(g) > 0)
      out.push_back(g);
    return at + 1 < end;
  });
  return out;
}

int model_child_index(const int32_t* child) {
  int index = 0, found = -1;
  if (model_buffer && child)
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (c == child) found = index;
      ++index;
      return found < 0;
    });
  return found;
}

VerifyCounts verify_counts(const std::vector<int32_t*>& groups) {
  return verify_counts(std::vector<const int32_t*>(groups.begin(), groups.end()));
}

VerifyCounts model_verify_counts() { return verify_counts(model_mesh_groups()); }

bool verified_by_verify(const int32_t* group) {
  return group && get_record_listdepth(group) == LEVEL_GROUP && get_group_word20(group) != 0 &&
         get_record_word76(group) == kVerifyFilter && get_record_word79(group) == kVerifyRepairType;
}

std::vector<std::ptrdiff_t> verify_in_place(const std::vector<int32_t*>& groups,
                                            const char* name_suffix) {
  std::vector<int32_t*> list;
  for (int32_t* g : groups)
    if (g && g != model_buffer) list.push_back(g);
  if (list.empty() || !model_buffer) return {};
  RepairValues& rv = operation_values().repair;
  // Verify Shells always checks the triangles for errors.
  rv.repair_intersections = 1;
  const int kept = root_children() - static_cast<int>(list.size());
  int32_t* made = nullptr;
  if (list.size() > 1 && rv.verify_separate_parts) {
    made = verify_repair_each_shell(list.data(), static_cast<int>(list.size()), 1, 0, name_suffix);
  } else {
    RepairRunRequest req;
    req.entity = list.front();
    req.delete_sources = 1;
    req.mode = 0;
    req.refresh_tree = 1;
    req.name_suffix = name_suffix;
    if (list.size() > 1) {
      req.list = list.data();
      req.count = static_cast<int>(list.size());
    }
    made = verify_repair_shells(req);
  }
  if (!made || made == model_buffer || progress_stop_flag) return {};
  std::vector<std::ptrdiff_t> all;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    all.push_back(c - model_buffer);
    return true;
  });
  const std::size_t first = static_cast<std::size_t>(std::clamp(kept, 0, static_cast<int>(all.size())));
  return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
}
