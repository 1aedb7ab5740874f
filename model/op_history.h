// Operation history flags: what has been done to a model group (verified,
// repaired, hollowed, split ...), kept in the group's operation status
// (get_op_status of core/header_fields.h).
//
// A mesh or tooling command calls op_history_begin with its operand groups
// before it runs and op_history_mark with its result groups afterwards: the
// results take the operands' status, header word 74 and group number back and
// gain the command's bit.
#pragma once

#include <cstdint>

// Commands that leave a mark (their command ids).
namespace op_cmd {
constexpr int32_t ID_VERIFY = 20098;
constexpr int32_t ID_SOLID_AUTOREPAIR = 20735;
constexpr int32_t ID_SOLID_REMOVESELF = 20736;
constexpr int32_t ID_REPAIR = 20029;
constexpr int32_t ID_OFFSET = 20276;
constexpr int32_t ID_SHELL = 20090;
constexpr int32_t ID_CURVE_CUTTER = 20227;
constexpr int32_t ID_CONNECT_MODELS = 20805;
constexpr int32_t ID_EXTRUDE_ICSURF = 20809;
constexpr int32_t ID_DRAIN_HOLE = 20433;
constexpr int32_t ID_BOOLEAN = 20189;
constexpr int32_t ID_BOOLEAN_MULTIPLE = 20697;
constexpr int32_t ID_STL_EXTRUDE = 20661;
constexpr int32_t ID_TRUETYPE_TEXT = 20540;
constexpr int32_t ID_FIXMODEL_CHECKTHINWALLS = 20821;
constexpr int32_t ID_PARTING = 20131;
}  // namespace op_cmd

// Status bits as masks of the whole status word (byte k is bits 8k to 8k+7).
enum OpStatusBit : uint32_t {
  OPS_VERIFIED = 0x01,
  OPS_SELF_REMOVED = 0x02,
  OPS_REPAIRED = 0x04,
  OPS_REPAIRED_AFTER_SELF = 0x08,
  OPS_OFFSET = 0x20,
  OPS_HOLLOWED = 0x40,
  OPS_SPLIT = 0x80,  // split into shells (a/b groups)
  OPS_CONNECTED = 0x01u << 8,
  OPS_EXTRUDED_SURFACE = 0x02u << 8,
  OPS_DRAIN_HOLES = 0x04u << 8,
  OPS_BOOLEAN = 0x08u << 8,
  OPS_MULTIPLE_JOIN = 0x10u << 8,
  OPS_GAP_EXTRUDED = 0x20u << 8,
  OPS_TEXT_3D = 0x40u << 8,
  OPS_THIN_WALLS = 0x80u << 8,
  OPS_DRAFT_ANGLE = 0x01u << 16,
};

// Takes a snapshot of the operand groups' headers (an operand that is null or
// not a GROUP leaves its slot as it was; both null give two fresh GROUP
// headers) and remembers the command.
void op_history_begin(const int32_t* first, const int32_t* second, int32_t command);

// For each result group given with its slot (first with the first operand's,
// second with the second's): when both have the status word, the status,
// header word 74 and the group number are copied from the slot; then the
// remembered command's bits are applied (ID_REPAIR sets OPS_REPAIRED and,
// when OPS_SELF_REMOVED is set, OPS_REPAIRED_AFTER_SELF; ID_SOLID_REMOVESELF
// sets OPS_SELF_REMOVED and clears OPS_REPAIRED_AFTER_SELF). A result that is
// null or not a GROUP is left alone.
void op_history_mark(int32_t* first, int32_t* second);

// Any ICKTXT group of the model buffer with OPS_SPLIT set.
bool model_has_flagged_icktxt();

// Test support: empty slots, no command.
void op_history_reset();
