// Create Empty Block: a mould box around the current object or group, read
// from the primitives folder ("cobj_moldf1", a triangle model, or
// "cobj_molds1", six flat patches, both spanning -1..1), scaled to twice the
// target's extents rounded up (or the sizes typed) and placed beside the
// target's group, named after the group with the ending ".block".
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int32_t kMsgNoBlockPrimitive = 251;
constexpr int32_t kEmptyBlockKind = 32;

// The block's defaults for a target (an OBJECT for a SUBOBJECT record; null
// or a ROOT record stands for the whole model).
struct EmptyBlockPlan {
  std::string name;  // group name less its last extension, ".block" added
  std::array<float, 3> size{200, 200, 100};
  std::array<float, 3> centre{0, 0, 0};
  int representation = 2;  // 1 Faceted (the group holds a POLYHD), 2 Surface
};
EmptyBlockPlan plan_empty_block(int32_t* record);

// Asks run_empty_block_dialog with the plan's values and inserts the block.
// The block group, or null on Cancel, or after message 251 when the
// primitive file cannot be read (the model unchanged).
int32_t* create_empty_block(int32_t* record);
