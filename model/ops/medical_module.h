// The entries of the segmentation module ("rvmedical.so" in the program
// folder) and the blocks that cross them. The module exports C functions by
// these names; the host resolves them with dlsym. The parameter block is the
// module's own (26 words the host fills through RvMedGetParams and
// RvMedLoadParameterFile and hands back by value); the 200-byte geometry
// block is written by the module and not read by the host. RvMedGetCurve
// answers the curve's points, three floats each (millimetres), as cubic
// Bezier control points in groups of four; they stay valid until
// RvMedSliceClean. The cancel poll answers nonzero once the user stopped.
// This header holds only standard types: the module includes it alone.
#pragma once

#include <cstdint>

struct MedicalParams {
  int32_t words[26];
};
static_assert(sizeof(MedicalParams) == 104, "the parameter block is 104 bytes");

constexpr int kMedicalGeominfoBytes = 200;

using MedicalCancelPollFn = int (*)();

extern "C" {
using RvMedInitFn = int (*)();
using RvMedEndFn = void (*)();
using RvMedGetParamsFn = int (*)(MedicalParams* params);
using RvMedSetParamsFn = int (*)(const MedicalParams* params);
using RvMedInitMedicalFn = void (*)();
using RvMedInitDcmGeominfoFn = void (*)();
using RvMedProcessFn = int (*)(const char* path, MedicalParams params);
using RvMedCheckCancelCallbackFn = void (*)(MedicalCancelPollFn poll);
using RvMedSliceCleanFn = void (*)();
using RvMedGetCurveFn = const float* (*)(int index, int* count);
using RvMedGetGeominfoFn = void (*)(unsigned char* block);
using RvMedActiveFn = int (*)();
using RvMedLoadParameterFileFn = int (*)(const char* folder, MedicalParams* params, void* window);
using RvMedCreateWindowsFn = void (*)(const char* folder, const char* pattern, void* window);
}
