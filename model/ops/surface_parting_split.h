// Split with Parting Surface: every other shown surface of the model cut by
// one chosen grid surface and sorted into an ".upper" and a ".lower" group
// named after the parting surface's group (its extension cut).
//
// The work happens on copies in a scratch group "split.tmp" at the end of the
// model, deleted at the end; the model's surfaces stay as they were and the
// parting surface is hidden. A surface that does not meet the parting surface
// goes whole to the side its vertical middle lies on (equal: lower); a cut
// one goes to both groups with opposite trims. Each group starts with a copy
// of the parting surface trimmed along the cuts. The surfaces of ".upper"
// get kind 32 and colour index 76, those of ".lower" kind 32 and 74.
#pragma once

#include <cstdint>

constexpr int32_t kMsgSplitNoGridSurface = 126;
constexpr int32_t kMsgSplitNoOtherSurface = 269;
constexpr int32_t kSplitUpperColour = 244, kSplitLowerColour = 242;
constexpr int32_t kSplitUpperIndex = 76, kSplitLowerIndex = 74, kSplitKind = 32;
constexpr const char* kSplitTroubleClosing = "Trouble with closing trim curve";

// Splits the model with the parting surface (a record of the main model).
// Nonzero with results[0] the ".upper" group, results[1] the ".lower" group
// and results[2] null; 0 with nothing changed after message 126 (no grid
// surface) or 269 (no other shown surface).
int split_with_parting_surface(int32_t* parting, int32_t* results[3]);
