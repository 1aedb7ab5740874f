// What the stand-in hollowing module (fake_shell_module.cpp) keeps of its
// last call, and what the test asks it to deliver; the tests reach it by
// dlsym of "fake_hollow_state" in the loaded module.
#pragma once

#include <dlfcn.h>

#include <cstdint>

#include "model/ops/hollow_engine_block.h"

struct FakeHollowState {
  float wall, accuracy;
  int32_t directions, triangle_count, calls, init_calls;
  float first_corner[3];
  HollowBox box;
  int deliver, result;  // set by the test
};

// The state of the module at path, loaded already; null when it is not.
inline FakeHollowState* fake_hollow_state_of(const char* path) {
  void* m = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (!m) return nullptr;
  auto* s = static_cast<FakeHollowState*>(dlsym(m, "fake_hollow_state"));
  dlclose(m);
  return s;
}
