// A stand-in for the hollowing module: it keeps the block it was called
// with in fake_hollow_state, delivers the asked number of triangles after
// one progress poll (stopping when the poll says so) and answers the asked
// result. Built without "shellit" when RV_FAKE_NO_SHELLIT is defined.
#include <cstdint>

#include "model/ops/tests/fake_shell_state.h"

extern "C" {
__attribute__((visibility("default"))) FakeHollowState fake_hollow_state;
}

extern "C" __attribute__((visibility("default"))) void shellinit() { ++fake_hollow_state.init_calls; }

#ifndef RV_FAKE_NO_SHELLIT
extern "C" __attribute__((visibility("default"))) int shellit(const HollowEngineBlock* b) {
  FakeHollowState& s = fake_hollow_state;
  ++s.calls;
  s.wall = b->wall;
  s.accuracy = b->accuracy;
  s.directions = b->directions;
  s.triangle_count = b->triangle_count;
  s.box = b->box;
  for (int k = 0; k < 3 && !b->triangles.empty(); ++k) s.first_corner[k] = b->triangles[k];
  if (!b->progress(50)) return 0;
  for (int i = 0; i < s.deliver; ++i) {
    HollowTriangleRecord r{};
    const float x = static_cast<float>(i);
    const float corners[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
    for (int k = 0; k < 9; ++k) r.corners[k] = corners[k];
    if (!b->collect(&r)) return 0;
  }
  return s.result;
}
#endif
