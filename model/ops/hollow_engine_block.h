// The block the program hands to the hollowing module and the records the
// module hands back. The module ("shell10.so" in the program folder) exports
// two C entries: "shellinit" (no argument) and "shellit" (the block's
// address), which answers non-zero on success. While "shellit" runs it calls
// back on the caller's thread: message (text, kind) with kind 0 a progress
// line, 2 a Yes/No question (1 Yes), 3 an OK box (answers 0); progress
// (percent), 0 when the user stopped; collect (one triangle record), 1 to go
// on. This header holds only standard types: the module includes it alone.
#pragma once

#include <cstdint>
#include <span>

// One delivered triangle: 52 bytes, the first three floats and the last word
// unused by the program, the three corners in between.
struct HollowTriangleRecord {
  float unused[3];
  float corners[9];
  int32_t attribute;
};
static_assert(sizeof(HollowTriangleRecord) == 52, "a delivered triangle is 52 bytes");

using HollowMessageFn = int (*)(const char* text, int kind);
using HollowProgressFn = int (*)(int percent);
using HollowCollectFn = int (*)(const HollowTriangleRecord* triangle);

struct HollowBox {
  float x_min, x_max, y_min, y_max, z_min, z_max;
};

struct HollowEngineBlock {
  float wall = 0;      // wall thickness
  float accuracy = 0;  // voxel size, > 0
  int32_t directions = 1;
  int32_t triangle_count = 0;
  int32_t reserved = 0;
  std::span<const float> triangles;  // 9 floats per triangle, the model's units
  HollowBox box{};                   // the node's bounding box
  HollowMessageFn message = nullptr;
  HollowProgressFn progress = nullptr;
  HollowCollectFn collect = nullptr;
};

using HollowInitEntry = void (*)();
using HollowRunEntry = int (*)(const HollowEngineBlock* block);
