// Projection tests: the basis modules set up, and the result, the flattening
// state and the basis caches released afterwards.
#pragma once

#include "basis_fixture.h"
#include "util/curveproj.h"
#include "util/flatten.h"

class ProjectionTest : public BasisTest {
 protected:
  void TearDown() override {
    free_projection_result(&result);
    reset_flatten_state();
    BasisTest::TearDown();
  }
  ProjectionResult result;
};
