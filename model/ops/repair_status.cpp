#include "model/ops/repair_status.h"

#include <algorithm>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/errors.h"
#include "mesh/mesh_context.h"
#include "mesh/orient.h"
#include "mesh/tolerance.h"
#include "model/entity_kinds.h"
#include "model/entity_location.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/selection.h"

int fill_no_surrounding_texture = 1;

namespace {

constexpr int32_t kMsgResultErrors = 41598;  // IDS_CMD_RES_ERRORS
constexpr int32_t kMsgFillTexture = 41720;

constexpr uint8_t kCheckBits = 0x01 | 0x02 | 0x04 | 0x08;

bool is_group_level(const int32_t* rec) { return rec && get_record_listdepth(rec) == LEVEL_GROUP; }

bool is_icktxt_group(const int32_t* rec) {
  return is_group_level(rec) && rec_subtype(rec) == ICKTXT;
}

MeshContext* context_of(const int32_t* group) {
  return is_icktxt_group(group) ? mesh_context_from_handle(get_record_word26_ptr(group)) : nullptr;
}

// A triangle model with triangles in its context.
bool nonempty_triangle_model(const int32_t* rec) {
  const MeshContext* ctx = context_of(rec);
  return ctx && ctx->tri_count > 0;
}

template <class Fn>
void for_each_model_group(Fn&& fn) {
  if (!model_buffer) return;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    fn(g);
    return true;
  });
}

template <class Fn>
void for_each_selected_entity(Fn&& fn) {
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* e = model_node_entity(n)) fn(e);
}

// Adds the counters not left out to totals; whether any was non-zero.
int add_counters(const int32_t* group, int32_t totals[kErrorCounters], const bool skip[]) {
  int any = 0;
  for (int n = 0; n < kErrorCounters; ++n) {
    if (skip[n]) continue;
    const int32_t v = get_record_counter41(group, n);
    totals[n] += v;
    if (v != 0) any = 1;
  }
  return any;
}

int32_t closed_in_intersets(const int32_t* group) {
  int32_t n = 0;
  rec_for_each_child(group, [&](const int32_t* c) {
    if (rec_subtype(c) == INTERSET3) n += count_closed_polygons(c);
    return true;
  });
  return n;
}

int totals_leaving_out(const int32_t* group, int32_t totals[kErrorCounters], int32_t* closed,
                       std::initializer_list<int> always) {
  if (closed) *closed = 0;
  if (!group) return 0;
  bool skip[kErrorCounters] = {};
  for (int n : always) skip[n] = true;
  if (get_record_word79(group) == 1) skip[0] = skip[2] = skip[4] = true;
  int any = add_counters(group, totals, skip);
  const int32_t polygons = closed_in_intersets(group);
  if (closed) *closed = polygons;
  return any || polygons != 0 ? 1 : 0;
}

bool has_error_totals(const int32_t* group) {
  int32_t totals[kErrorCounters] = {};
  int32_t closed = 0;
  return group_error_totals(group, totals, &closed) != 0;
}

int kernel_thin_wall_check(MeshContext* ctx, double thickness, int* before, int* after) {
  return mesh_mark_thin_walls(ctx, static_cast<float>(thickness), before, after);
}

}  // namespace

ThinWallCheck thin_wall_check = kernel_thin_wall_check;

// ---- Records ----------------------------------------------------------------------

int entity_has_check_flags(const int32_t* rec) {
  if (!rec) return 1;
  return (get_op_status_byte(rec, 0) & kCheckBits) ? 1 : 0;
}

int group_has_added_geometry(const int32_t* rec) {
  if (!is_group_level(rec)) return 0;
  return (get_op_status_byte(rec, 0) & (32 | 64 | 128)) ||
                 (get_op_status_byte(rec, 1) & (1 | 2 | 4))
             ? 1
             : 0;
}

int group_is_offset_or_hollow(const int32_t* rec) {
  return is_group_level(rec) && (get_op_status_byte(rec, 0) & (32 | 64)) ? 1 : 0;
}

int group_is_prepared(const int32_t* rec) {
  return is_group_level(rec) && (get_op_status(rec) & (OPS_REPAIRED | OPS_REPAIRED_AFTER_SELF)) ? 1
                                                                                                 : 0;
}

// ---- The model ----------------------------------------------------------------------

int model_icktxt_count() {
  int n = 0;
  for_each_model_group([&](const int32_t* g) { n += is_icktxt_group(g) ? 1 : 0; });
  return n;
}

int model_has_unsplit_icktxt() {
  int found = 0;
  for_each_model_group([&](const int32_t* g) {
    if (is_icktxt_group(g) && !(get_op_status_byte(g, 0) & 128)) found = 1;
  });
  return found;
}

int model_has_unchecked_icktxt() {
  int found = 0;
  for_each_model_group([&](const int32_t* g) {
    if (is_icktxt_group(g) && !(get_op_status_byte(g, 0) & kCheckBits)) found = 1;
  });
  return found;
}

int all_icktxt_thin_checked() {
  int all = 1;
  for_each_model_group([&](const int32_t* g) {
    if (is_icktxt_group(g) && !(get_op_status_byte(g, 1) & 128)) all = 0;
  });
  return all;
}

int all_icktxt_draft_checked() {
  int all = 1;
  for_each_model_group([&](const int32_t* g) {
    if (is_icktxt_group(g) && !(get_op_status_byte(g, 2) & 1)) all = 0;
  });
  return all;
}

int model_untriangulated_surface_count() {
  int n = 0;
  for_each_model_group([&](const int32_t* g) {
    if (!is_group_level(g)) return;
    rec_for_each_child(g, [&](const int32_t* o) {
      if (is_surface_like_record(o) && !is_triangle_object_kind(o)) ++n;
      return true;
    });
  });
  return n;
}

int model_error_summary(int* unverified, int* verified, int* with_errors) {
  int u = 0, v = 0, e = 0;
  for_each_model_group([&](const int32_t* g) {
    if (!group_is_listed(g)) return;
    if (get_op_status_byte(g, 0) & kCheckBits)
      ++v;
    else
      ++u;
    if (has_error_totals(g)) ++e;
  });
  if (unverified) *unverified = u;
  if (verified) *verified = v;
  if (with_errors) *with_errors = e;
  return e > 0 ? 1 : 0;
}

int model_check_status(int* unverified) { return model_error_summary(unverified, nullptr, nullptr); }

// ---- The selection ----------------------------------------------------------------------

int selection_has_added_geometry(const int32_t* entity) {
  if (!selection_is_multiple()) return entity ? group_has_added_geometry(entity) : 0;
  int found = 0;
  for_each_selected_entity([&](const int32_t* e) {
    if (group_has_added_geometry(e)) found = 1;
  });
  return found;
}

int selected_flat_open_meshes(const int32_t* entity) {
  auto flat_open = [](const int32_t* e) {
    return nonempty_triangle_model(e) && get_record_word73(e) != 0;
  };
  if (!selection_is_multiple()) return entity && flat_open(entity) ? 1 : 0;
  int n = 0;
  for_each_selected_entity([&](const int32_t* e) { n += flat_open(e) ? 1 : 0; });
  return n;
}

int selected_flat_open_count() {
  int n = 0;
  for_each_selected_entity([&](const int32_t* e) {
    if (is_group_level(e) && get_record_word73(e) != 0 && get_record_thin_shell_count(e) == 0) ++n;
  });
  return n;
}

int selection_mesh_size(int32_t* entity, double* size_out) {
  int found = 0;
  if (!selection_is_multiple()) {
    found = set_model_size_tolerance(entity);
  } else {
    float largest = 0.0f;
    for_each_selected_entity([&](int32_t* e) {
      if (!nonempty_triangle_model(e)) return;
      set_model_size_tolerance(e);
      largest = std::max(largest, model_size);
      found = 1;
    });
    model_size = largest;
  }
  if (size_out) *size_out = static_cast<double>(model_size) / 1000.0;
  return found;
}

// ---- Error totals ----------------------------------------------------------------------

int group_error_totals(const int32_t* group, int32_t totals[kErrorCounters], int32_t* closed) {
  return totals_leaving_out(group, totals, closed, {10});
}

int32_t group_shallow_crossings(const int32_t* group) {
  return group ? get_record_counter41(group, 10) : 0;
}

int group_error_totals_b(const int32_t* group, int32_t totals[kErrorCounters], int32_t* closed) {
  return totals_leaving_out(group, totals, closed, {11, 13});
}

int group_has_error_counts(const int32_t* group, int32_t totals[kErrorCounters]) {
  if (!group) return 0;
  bool skip[kErrorCounters] = {};
  skip[11] = skip[13] = true;
  if (get_record_word79(group) == 1) skip[0] = skip[2] = skip[4] = skip[8] = true;
  return add_counters(group, totals, skip);
}

int flags_any_set(const int* flags, int count) {
  if (!flags) return 0;
  for (int i = 0; i < count; ++i)
    if (flags[i] != 0) return 1;
  return 0;
}

int count_closed_polygons(const int32_t* entity) {
  if (!entity) return 0;
  const int32_t depth = get_record_listdepth(entity);
  if (depth == LEVEL_ROOT || depth == LEVEL_GROUP) {
    int n = 0;
    rec_for_each_child(entity, [&](const int32_t* c) {
      n += count_closed_polygons(c);
      return true;
    });
    return n;
  }
  auto is_polygon = [](const int32_t* r) {
    return rec_listtype(r) == POLYG3 && rec_subtype(r) != FACE;
  };
  if (rec_subtype(entity) == INTERSET3) {
    int n = 0;
    rec_for_each_child(entity, [&](const int32_t* c) {
      if (is_polygon(c)) ++n;
      return true;
    });
    return n;
  }
  return is_polygon(entity) ? 1 : 0;
}

// ---- Warnings and checks -----------------------------------------------------------------

void warn_result_errors(const int32_t* group, int32_t tag) {
  auto worth_warning = [](const int32_t* g) {
    return has_error_totals(g) && get_record_word76(g) > 2;
  };
  bool warn = false;
  if (group) {
    warn = worth_warning(group);
  } else {
    for_each_model_group([&](const int32_t* g) {
      if (!warn && get_record_word77(g) == tag && worth_warning(g)) warn = true;
    });
  }
  if (warn) MsgBoxOk(GetLangText(kMsgResultErrors).c_str());
}

bool check_group_marks(int32_t* group, MeshContext* ctx, int32_t cmd,
                       const std::function<int(MeshContext*, int*, int*)>& mark, int* count) {
  op_history_begin(group, nullptr, cmd);
  int before = 0, after = 0;
  if (!mark(ctx, &before, &after)) return false;
  op_history_mark(group, nullptr);
  const int errors = record_errors_summarise(group, ctx);
  set_group_word20(group, errors > 0 ? 2 : 1);
  if (before != after) free_entity_display_lists(group);
  if (count) *count += after;
  return true;
}

namespace {

// One group's check; false when the kernel's check failed.
bool check_one_group(int32_t* group, double thickness, int* thin_count) {
  return check_group_marks(
      group, context_of(group), op_cmd::ID_FIXMODEL_CHECKTHINWALLS,
      [thickness](MeshContext* ctx, int* before, int* after) {
        return thin_wall_check(ctx, thickness, before, after);
      },
      thin_count);
}

}  // namespace

int32_t* check_thin_walls(int32_t* entity, double thickness, int* thin_count) {
  if (thin_count) *thin_count = 0;
  if (!selection_is_multiple()) {
    if (!context_of(entity)) return entity;
    return check_one_group(entity, thickness, thin_count) ? entity : nullptr;
  }
  int32_t* last = nullptr;
  bool failed = false;
  for (ModelNode* n = selection_first_node(); n && !failed; n = selection_next_node(n)) {
    int32_t* e = model_node_entity(n);
    if (!context_of(e)) continue;
    if (!check_one_group(e, thickness, thin_count)) failed = true;
    last = e;
  }
  return failed ? nullptr : last;
}

int texture_space_count(const int32_t* rec) {
  if (!rec) return 0;
  const int32_t depth = get_record_listdepth(rec);
  int n = 0;
  if (depth == LEVEL_ROOT) {
    rec_for_each_child(rec, [&](const int32_t* g) {
      if (is_group_level(g)) n += texture_space_count(g);
      return true;
    });
  } else if (depth == LEVEL_GROUP) {
    rec_for_each_child(rec, [&](const int32_t* c) {
      if (rec_subtype(c) == TEXTURE_SPACE) ++n;
      return true;
    });
  }
  return n;
}

int ask_fill_texture() {
  if (!model_buffer || model_is_empty() || fill_no_surrounding_texture) return 1;
  int polygons = 0;
  int spaces = 0;
  for_each_model_group([&](const int32_t* g) {
    if (!is_group_level(g)) return;
    polygons += closed_in_intersets(g);
    spaces += texture_space_count(g);
  });
  if (polygons == 0 || spaces == 0) return 0;
  fill_no_surrounding_texture = MsgBoxYesNo(GetLangText(kMsgFillTexture).c_str()) == 1 ? 1 : 0;
  return 1;
}
