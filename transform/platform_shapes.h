// The printer platform as a model shape: a group named after the platform and
// the box or cylinder shell in it, drawn as wireframe and fixed.
#pragma once

#include <cstdint>

constexpr int32_t kPlatformBoxKind = 92, kPlatformCylinderKind = 93;
constexpr int kPlatformDrawFlags = 13;  // visible, wireframe, fixed

// Appends the platform's group (the model block made first when there is
// none) and makes it the current node; the group, or null.
int32_t* platform_group_create(const char* name);

// The platform's shape into the current group: shape 0 a box from the minimum
// (v[0..2]) to the maximum (v[3..5]) corner, 1 a cylinder with its origin in
// v[0], v[1], its base at v[2], its height v[3] and radius v[4]. The group that
// holds the new shell, or null when none was made.
int32_t* platform_shape_create(int shape, const float v[6]);
