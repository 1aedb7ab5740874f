#include "vrml/vrml_transform.h"

#include <cmath>

#include "core/transform.h"

namespace {

float g_own[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
float* g_target = g_own;

// Composes the rotation by angle (radians) about the axis onto m.
void compose_rotation(float m[12], const float axis[3], float angle) {
  double x = axis[0], y = axis[1], z = axis[2];
  const double len = std::sqrt(x * x + y * y + z * z);
  if (len == 0) {
    x = 0, y = 0, z = 1;
  } else {
    x /= len, y /= len, z /= len;
  }
  const double c = std::cos(double{angle}), s = std::sin(double{angle}), t = 1 - c;
  const float r[12] = {
      static_cast<float>(t * x * x + c),     static_cast<float>(t * x * y - s * z),
      static_cast<float>(t * x * z + s * y), 0,
      static_cast<float>(t * x * y + s * z), static_cast<float>(t * y * y + c),
      static_cast<float>(t * y * z - s * x), 0,
      static_cast<float>(t * x * z - s * y), static_cast<float>(t * y * z + s * x),
      static_cast<float>(t * z * z + c),     0};
  multiply_matrix_3x4(m, r);
}

}  // namespace

float* vrml_import_transform() { return g_target; }

void vrml_set_import_transform(float* m) { g_target = m ? m : g_own; }

void vrml_compose_transform(int reset, const float* center, const float* axis, float angle,
                            const float* scale, const float* so_axis, float so_angle,
                            const float* translation, const float* matrix) {
  float* m = g_target;
  if (reset) {
    set_identity_3x4(m);
    return;
  }
  if (center) translate_matrix_3x4(m, -center[0], -center[1], -center[2]);
  if (scale) {
    if (so_axis) compose_rotation(m, so_axis, -so_angle);
    scale_matrix_3x4(m, scale[0], scale[1], scale[2]);
    if (so_axis) compose_rotation(m, so_axis, so_angle);
  }
  if (axis) compose_rotation(m, axis, angle);
  if (center) translate_matrix_3x4(m, center[0], center[1], center[2]);
  if (translation) translate_matrix_3x4(m, translation[0], translation[1], translation[2]);
  if (matrix) {
    // Row j, column i of the 3 x 4 form is row i, column j of VRML's layout.
    float a[12];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i) a[4 * j + i] = matrix[4 * i + j];
    multiply_matrix_3x4(m, a);
  }
}

namespace {

float g_texture[6] = {1, 0, 0, 0, 1, 0};
int g_texture_active = 0;

}  // namespace

const float* vrml_texture_transform() { return g_texture; }

int vrml_texture_transform_active() { return g_texture_active; }

void vrml_compose_texture_transform(int reset, const float* center, float rotation,
                                    const float* scale, const float* translation) {
  if (reset) {
    set_identity_2x3(g_texture);
    g_texture_active = 0;
    return;
  }
  g_texture_active = 1;
  if (center) translate_matrix_2x3(g_texture, -center[0], -center[1]);
  if (scale) scale_matrix_2x3(g_texture, scale[0], scale[1]);
  if (rotation != 0) rotate_matrix_2x3(g_texture, rotation);
  if (center) translate_matrix_2x3(g_texture, center[0], center[1]);
  if (translation) translate_matrix_2x3(g_texture, translation[0], translation[1]);
}
