#include "texture/texture_space.h"

#include <cmath>
#include <system_error>
#include <vector>

#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/file_upgrades.h"
#include "texture/texture_cache.h"

namespace fs = std::filesystem;

int get_surface_domain(const int32_t* s, double* umin, double* umax, double* vmin, double* vmax) {
  *umin = *umax = *vmin = *vmax = 0;
  if (!s) return 0;
  const int32_t sub = rec_subtype(s);
  if (is_triangle_object_kind(s) || sub == ICSURF) {
    *umax = *vmax = 1;
  } else if (sub == POLYHD) {
    const int32_t* first = nullptr;
    int children = 0;
    rec_for_each_child(s, [&](const int32_t* c) {
      if (!first) first = c;
      return ++children, true;
    });
    if (first) {
      *umax = children - 1;
      *vmax = rec_datalen(first) / 2 - 1;
    }
  } else if (get_record_maintype(s) == 400) {
    const int per_row = get_surface_row_length(s, 3), rows = get_surface_row_count(s);
    if (get_record_curve_form(s) == BEZIER) {
      *umax = per_row / 4;
      *vmax = rows / 4;
    } else {
      *umax = per_row - 3;
      *vmax = rows - 3;
    }
  }
  return 1;
}

void set_texture_area_arrow(int32_t* area) {
  float* p = reinterpret_cast<float*>(rec_data(area));
  // P1..P9 at p[0..17], (u, v) each.
  const float u1 = p[0], v1 = p[1], u2 = p[2], v2 = p[3], u4 = p[6], v4 = p[7];
  float q[10];
  if (std::fabs(v2 - v1) < std::fabs(u2 - u1)) {
    const float t02 = 0.8f * v1 + 0.2f * v4;
    q[0] = u1, q[1] = t02;
    q[2] = 0.2f * u1 + 0.8f * u2, q[3] = t02;
    q[4] = 0.4f * u1 + 0.6f * u2, q[5] = 0.7f * v1 + 0.3f * v4;
    q[6] = 0.4f * u1 + 0.6f * u2, q[7] = 0.9f * v1 + 0.1f * v4;
  } else {
    const float t02 = 0.8f * u1 + 0.2f * u4;
    q[0] = t02, q[1] = v1;
    q[2] = t02, q[3] = 0.2f * v1 + 0.8f * v2;
    q[4] = 0.7f * u1 + 0.3f * u4, q[5] = 0.4f * v1 + 0.6f * v2;
    q[6] = 0.9f * u1 + 0.1f * u4, q[7] = 0.4f * v1 + 0.6f * v2;
  }
  q[8] = q[2], q[9] = q[3];
  for (int k = 0; k < 10; ++k) p[8 + k] = q[k];
}

namespace {

// The cache's name for the image: its own when it lies in the cache, else
// the copy's; empty when it cannot be copied.
std::string cached_name(const fs::path& image) {
  const fs::path cache = get_texture_cache_dir();
  std::error_code ec;
  if (!cache.empty() && fs::equivalent(image.parent_path(), cache, ec))
    return image.filename().string();
  const fs::path folder = image.parent_path();
  const fs::path copy = copy_texture_to_cache(1, &folder, image.filename().string());
  return copy.empty() ? std::string() : copy.filename().string();
}

}  // namespace

int attach_texture_space(int32_t* object, int32_t* buffer, const fs::path& image, float a_from,
                         float a_to, float b_from, float b_to) {
  if (!object || !buffer) return 0;
  const std::string name = cached_name(image);
  if (name.empty()) return 0;
  return texture_frame_attach_named(object, buffer, name.c_str(), a_from, a_to, b_from, b_to);
}

int texture_frame_attach_named(int32_t* object, int32_t* buffer, const char* name, float a_from,
                               float a_to, float b_from, float b_to) {
  if (!object || !buffer || !name) return 0;
  const auto head = [](int32_t sub) { return static_cast<size_t>(get_header_length_for_subtype(sub)); };
  const size_t ts_head = head(TEXTURE_SPACE), frame_head = head(FRAME), box_head = head(TEXTURE_BOX);
  std::vector<int32_t> rec(ts_head + frame_head + 8 + box_head + 18, 0);
  int32_t* ts = rec.data();
  init_record(ts, NODE, TEXTURE_SPACE);
  set_record_word35(ts, texture_space_counter++);

  int32_t* frame = ts + ts_head;
  init_record(frame, POLYG2, FRAME);
  double u0, u1, v0, v1;
  get_surface_domain(object, &u0, &u1, &v0, &v1);
  const float m = 0.1f;
  const float fu = static_cast<float>(u1) + m, fv = static_cast<float>(v1) + m;
  const float corners[8] = {-m, -m, fu, -m, fu, fv, -m, fv};
  for (int k = 0; k < 8; ++k) rec_data(frame)[k] = float_word(corners[k]);
  frame[W_DATALEN] = 8;

  int32_t* area = frame + rec_totlen(frame);
  init_record(area, POLYL2, TEXTURE_BOX);
  const float pts[8] = {a_from, b_from, a_to, b_from, a_to, b_to, a_from, b_to};
  for (int k = 0; k < 8; ++k) rec_data(area)[k] = float_word(pts[k]);
  area[W_DATALEN] = 18;
  set_texture_area_arrow(area);
  set_record_name(area, name);
  set_texture_long_name(area, name);
  ts[W_DATALEN] = rec_totlen(frame) + rec_totlen(area);

  if (!nextinsert(object, buffer, ts)) return 0;
  return rec_totlen(ts);
}
