// The VRML import's transform composer.
#include "vrml/vrml_transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/transform.h"

namespace vrml_vrml_transform_test {

namespace {

constexpr float kPi = 3.14159265f;

class VrmlTransform : public ::testing::Test {
 protected:
  void SetUp() override {
    vrml_set_import_transform(m_);
    vrml_compose_transform(1, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);
  }
  void TearDown() override { vrml_set_import_transform(nullptr); }
  void expect_maps(float x, float y, float z, float ex, float ey, float ez) {
    float p[3] = {x, y, z};
    transform_point3d(p, m_);
    EXPECT_NEAR(p[0], ex, 1e-5f);
    EXPECT_NEAR(p[1], ey, 1e-5f);
    EXPECT_NEAR(p[2], ez, 1e-5f);
  }
  float m_[12] = {};
};

TEST_F(VrmlTransform, ResetGivesTheIdentityAndAScaleComposesOntoTheMatrix) {
  expect_maps(1, 2, 3, 1, 2, 3);
  const float t[3] = {10, 0, 0};
  vrml_compose_transform(0, nullptr, nullptr, 0, nullptr, nullptr, 0, t, nullptr);
  const float s[3] = {2, 2, 2};
  vrml_compose_transform(0, nullptr, nullptr, 0, s, nullptr, 0, nullptr, nullptr);
  // The scale acts after the translation already held.
  expect_maps(1, 2, 3, 22, 4, 6);
  vrml_compose_transform(1, nullptr, nullptr, 0, s, nullptr, 0, nullptr, nullptr);
  expect_maps(1, 2, 3, 1, 2, 3);
}

// One Transform node: T(translation) T(center) R(rotation) R(so) S R(-so) T(-center).
TEST_F(VrmlTransform, ATransformNodeActsInVrmlOrder) {
  const float center[3] = {1, 0, 0};
  const float z[3] = {0, 0, 2};  // normalised inside
  const float scale[3] = {2, 1, 1};
  const float translation[3] = {0, 0, 5};
  vrml_compose_transform(0, center, z, kPi / 2, scale, nullptr, 0, translation, nullptr);
  // (2, 0, 0): -center (1, 0, 0), scale (2, 0, 0), +90 about z (0, 2, 0),
  // +center (1, 2, 0), translation (1, 2, 5).
  expect_maps(2, 0, 0, 1, 2, 5);
}

TEST_F(VrmlTransform, ScaleOrientationTurnsTheScaleAxes) {
  const float scale[3] = {3, 1, 1};
  const float zero[3] = {0, 0, 0};  // counts as z
  vrml_compose_transform(0, nullptr, nullptr, 0, scale, zero, kPi / 2, nullptr, nullptr);
  // The scaling along x, turned by 90 degrees about z, stretches y.
  expect_maps(0, 1, 0, 0, 3, 0);
  expect_maps(1, 0, 0, 1, 0, 0);
}

TEST_F(VrmlTransform, AMatrixInVrmlLayoutIsTransposed) {
  // Row-vector form: p' = p M, translation (7, 8, 9) in the fourth row.
  const float vm[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
  vrml_compose_transform(0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, vm);
  expect_maps(1, 0, 0, 7, 9, 9);
}

}  // namespace

}  // namespace vrml_vrml_transform_test
