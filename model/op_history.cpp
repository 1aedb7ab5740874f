#include "model/op_history.h"

#include <algorithm>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"

namespace {

// The operands' GROUP headers (datalen 0) and the command they wait for.
struct OpHistory {
  std::vector<int32_t> slot[2];
  int32_t command = 0;
};
OpHistory g_history;

bool is_group(const int32_t* rec) {
  return rec && get_maintype_of(rec_subtype(rec)) == GROUP;
}

void fresh_group_header(std::vector<int32_t>& slot) {
  slot.assign(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(slot.data(), NODE, GROUP);
}

// The status bits a command adds to a status word.
uint32_t apply_command(uint32_t s, int32_t command) {
  using namespace op_cmd;
  switch (command) {
    case ID_VERIFY:
    case ID_SOLID_AUTOREPAIR: return s | OPS_VERIFIED;
    case ID_SOLID_REMOVESELF: return (s | OPS_SELF_REMOVED) & ~uint32_t{OPS_REPAIRED_AFTER_SELF};
    case ID_REPAIR:
      s |= OPS_REPAIRED;
      return (s & OPS_SELF_REMOVED) ? (s | OPS_REPAIRED_AFTER_SELF) : s;
    case ID_OFFSET: return s | OPS_OFFSET;
    case ID_SHELL: return s | OPS_HOLLOWED;
    case ID_CURVE_CUTTER: return s | OPS_SPLIT;
    case ID_CONNECT_MODELS: return s | OPS_CONNECTED;
    case ID_EXTRUDE_ICSURF: return s | OPS_EXTRUDED_SURFACE;
    case ID_DRAIN_HOLE: return s | OPS_DRAIN_HOLES;
    case ID_BOOLEAN: return s | OPS_BOOLEAN;
    case ID_BOOLEAN_MULTIPLE: return s | OPS_MULTIPLE_JOIN;
    case ID_STL_EXTRUDE: return s | OPS_GAP_EXTRUDED;
    case ID_TRUETYPE_TEXT: return s | OPS_TEXT_3D;
    case ID_FIXMODEL_CHECKTHINWALLS: return s | OPS_THIN_WALLS;
    case ID_PARTING: return s | OPS_DRAFT_ANGLE;
    default: return s;
  }
}

void mark_one(int32_t* group, const std::vector<int32_t>& slot) {
  if (!is_group(group)) return;
  if (!slot.empty() && record_has_op_status(group) && record_has_op_status(slot.data())) {
    set_op_status(group, get_op_status(slot.data()));
    set_group_word74(group, get_group_word74(slot.data()));
    set_record_group_number(group, get_record_group_number(slot.data()));
  }
  if (record_has_op_status(group))
    set_op_status(group, apply_command(get_op_status(group), g_history.command));
}

}  // namespace

void op_history_begin(const int32_t* first, const int32_t* second, int32_t command) {
  const int32_t* operand[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    std::vector<int32_t>& slot = g_history.slot[i];
    if (!first && !second) {
      fresh_group_header(slot);
    } else if (is_group(operand[i])) {
      slot.assign(operand[i], operand[i] + rec_headlen(operand[i]));
    }
    if (!slot.empty()) slot[W_DATALEN] = 0;
  }
  g_history.command = command;
}

void op_history_mark(int32_t* first, int32_t* second) {
  mark_one(first, g_history.slot[0]);
  mark_one(second, g_history.slot[1]);
}

bool model_has_flagged_icktxt() {
  if (!model_buffer) return false;
  bool flagged = false;
  rec_for_each_child(model_buffer, [&](const int32_t* g) {
    flagged = rec_subtype(g) == ICKTXT && (get_op_status(g) & OPS_SPLIT) != 0;
    return !flagged;
  });
  return flagged;
}

void op_history_reset() { g_history = OpHistory{}; }
