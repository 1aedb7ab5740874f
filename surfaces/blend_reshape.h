// Reshape Blend: new tangent factors for a blend surface made by the blend
// operations. A BLEND record (subtype 409) is one Bezier patch across, its
// inner rows pulled towards the outer ones by the two factors kept in header
// words 16 and 17; the old pull is undone and the new one applied.
#pragma once

#include <cstdint>

constexpr int32_t kMsgNotABlend = 265;
// Factors below this are taken as it, when read and when asked.
constexpr float kMinBlendFactor = 0.0001f;

// Asks the two factors (run_blend_factors_dialog) for the BLEND record of the
// main model and puts the reshaped surface in its place. Answers the new
// record; null after message 265 for another record, on Cancel, or when the
// surface could not be converted or replaced (the model unchanged).
int32_t* reshape_blend(int32_t* record);
