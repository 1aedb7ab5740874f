#include "texture/stl_texture_mapping.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/io/mesh_model_file.h"
#include "texture/projection_areas.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"

namespace {

const char* const kChangeTexts[] = {
    "Reference plane changed",
    "Texture image changed",
    "Texture area changed",
    "Effective limits changed (D component)",
    "Perpendicular triangles rule changed",
    "Visible triangles rule changed",
    "Visible triangles direction rule changed",
};

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool unit(double v[3]) {
  const double l = std::sqrt(dot3(v, v));
  if (l <= 0) return false;
  for (int k = 0; k < 3; ++k) v[k] /= l;
  return true;
}

void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void to_double(const float* f, double* d) {
  for (int k = 0; k < 3; ++k) d[k] = f[k];
}

// Within 0.001 in every coordinate.
bool same_point(const float* a, const float* b) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(a[k] - b[k]) >= 0.001f) return false;
  return true;
}

// The plane with normal n through p, the normal facing the camera.
void set_plane(StlTextureMapping& m, const double p[3], double n[3], const double eye[3], const double target[3]) {
  double v[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  unit(v);
  if (dot3(v, n) > 0)
    for (int k = 0; k < 3; ++k) n[k] = -n[k];
  for (int k = 0; k < 3; ++k) m.plane[k] = n[k];
  m.plane[3] = -dot3(p, n);
  m.plane_set = 1;
  m.change_bits |= kStlChangePlane;
}

double box_extent(const StlTextureMapping& m) {
  double e = -1;
  for (int k = 0; k < 3; ++k) e = std::max(e, static_cast<double>(m.box_max[k] - m.box_min[k]));
  return e;
}

void put_f(std::vector<int32_t>& w, std::size_t at, double v) { w[at] = float_word(static_cast<float>(v)); }

// The corners turned into the area frame (x along (P1 - P0) x N, y along
// P0 to P1, z the normal), changed about the centre, and turned back.
void transform_area(StlTextureMapping& m, double sx, double sy, double angle, double dx, double dy) {
  double n[3] = {m.plane[0], m.plane[1], m.plane[2]}, u[3];
  for (int k = 0; k < 3; ++k) u[k] = m.corners[1][k] - m.corners[0][k];
  if (!unit(n) || !unit(u)) return;
  double x[3];
  cross(u, n, x);
  const double* rows[3] = {x, u, n};
  double c[3];
  to_double(m.centre, c);
  const double ca = std::cos(angle), sa = std::sin(angle);
  const auto move = [&](float* p) {
    double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]}, f[3];
    for (int r = 0; r < 3; ++r) f[r] = dot3(rows[r], d);
    double g[3] = {sx * (ca * f[0] - sa * f[1]) + dx, sy * (sa * f[0] + ca * f[1]) + dy, f[2]};
    for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(c[k] + g[0] * x[k] + g[1] * u[k] + g[2] * n[k]);
  };
  for (auto& p : m.corners) move(p);
  if (dx != 0 || dy != 0)
    for (int k = 0; k < 3; ++k) m.centre[k] = static_cast<float>(c[k] + dx * x[k] + dy * u[k]);
}

// The first surface of a record tree, depth first.
const int32_t* first_grid_surface(const int32_t* tree) {
  if (get_record_maintype(tree) == 400) return tree;
  if (rec_listtype(tree) != NODE) return nullptr;
  const int32_t* found = nullptr;
  rec_for_each_child(tree, [&](const int32_t* c) {
    found = first_grid_surface(c);
    return found == nullptr;
  });
  return found;
}

// Hidden, drawn only on demand: mask 1 cleared, mask 4 set, state 0.
void hide_record(int32_t* r) {
  entity_set_draw_flags(r, 1 | 4, 4);
  set_record_display_state(r, 0);
}

// The primitive's grid laid onto the area: point i of row j (its child
// records) at P0 + (P3 - P0) i / (n - 1) + (P1 - P0) j / (rows - 1).
void lay_grid(std::vector<int32_t>& s, const StlTextureMapping& m) {
  std::vector<int32_t*> rows;
  rec_for_each_child(s.data(), [&](int32_t* r) {
    rows.push_back(r);
    return true;
  });
  const int nrows = static_cast<int>(rows.size());
  if (nrows < 2) return;
  for (int j = 0; j < nrows; ++j) {
    int32_t* row = rows[static_cast<std::size_t>(j)];
    const int n = get_point3d_count(row);
    for (int i = 0; i < n && n >= 2; ++i) {
      int32_t* p = get_point3d(row, i + 1);
      for (int k = 0; k < 3 && p; ++k)
        p[k] = float_word(static_cast<float>(m.corners[0][k] + (m.corners[3][k] - m.corners[0][k]) * i / (n - 1) +
                                             (m.corners[1][k] - m.corners[0][k]) * j / (nrows - 1)));
    }
  }
}

// The bounding group among the root's children, or null.
int32_t* bounding_group() {
  int32_t* found = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (rec_subtype(c) == GROUP && std::string(get_record_name(c)) == kStlBoundingGroup) found = c;
    return !found;
  });
  return found;
}

bool room_for(std::size_t words) {
  return model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + words + 64) != 0;
}

}  // namespace

std::string stl_changed_features_text(int bits) {
  std::string out;
  for (int i = 0; i < 7; ++i)
    if (bits & (1 << i)) out += std::string(" - ") + kChangeTexts[i] + "\r\n";
  return out;
}

void stl_plane_from_normal(StlTextureMapping& m, const float p[3], const float n[3], const double eye[3],
                           const double target[3]) {
  double pd[3], nd[3];
  to_double(p, pd);
  to_double(n, nd);
  if (!unit(nd)) return;
  set_plane(m, pd, nd, eye, target);
}

int stl_three_point_pick(StlTextureMapping& m, const float p[3], const double eye[3], const double target[3]) {
  for (const auto& q : m.picked)
    if (same_point(q.data(), p)) return 0;
  const auto direction = [&](const float* to, double d[3]) {
    for (int k = 0; k < 3; ++k) d[k] = to[k] - m.picked[0][static_cast<std::size_t>(k)];
    return unit(d);
  };
  if (m.picked.size() == 2) {
    double d1[3], d2[3];
    if (!direction(m.picked[1].data(), d1) || !direction(p, d2) || dot3(d1, d2) < 0.0001) return 0;
    double n[3], q[3];
    cross(d1, d2, n);
    if (!unit(n)) return 0;
    to_double(p, q);
    m.picked.clear();
    set_plane(m, q, n, eye, target);
    return 2;
  }
  m.picked.push_back({p[0], p[1], p[2]});
  return 1;
}

void stl_plane_from_view(StlTextureMapping& m, const double eye[3], const double target[3]) {
  double n[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]}, c[3];
  if (!unit(n)) return;
  for (int k = 0; k < 3; ++k) c[k] = (m.box_min[k] + m.box_max[k]) / 2.0;
  set_plane(m, c, n, eye, target);
}

bool line_on_plane(const double a[3], const double b[3], const double plane[4], float out[3]) {
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double den = dot3(plane, d);
  if (std::fabs(den) < 1e-12) return false;
  const double t = -(dot3(plane, a) + plane[3]) / den;
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(a[k] + t * d[k]);
  return true;
}

void stl_compute_d_limits(const StlTextureMapping& m, float* lo, float* hi) {
  if (m.restrict_d && std::fabs(m.d_min - kStlDUnset) >= 0.01f) {
    *lo = m.d_min, *hi = m.d_max;
    return;
  }
  double l = 1000000, h = -1000000;
  for (int i = 0; i < 8; ++i) {
    const double c[3] = {(i & 1) ? m.box_max[0] : m.box_min[0], (i & 2) ? m.box_max[1] : m.box_min[1],
                         (i & 4) ? m.box_max[2] : m.box_min[2]};
    const double v = dot3(m.plane, c) + m.plane[3];
    l = std::min(l, v), h = std::max(h, v);
  }
  const double e = box_extent(m);
  if (e > h - l) {
    const double mid = (l + h) / 2;
    l = mid - e / 2, h = mid + e / 2;
  }
  const double margin = (h - l) / 10;
  *lo = static_cast<float>(l - margin), *hi = static_cast<float>(h + margin);
}

bool stl_area_width(const StlTextureMapping& m, const float p0[3], const float p1[3], double w[3]) {
  if (same_point(p0, p1) || m.image_width <= 0 || m.image_height <= 0) return false;
  double u[3] = {static_cast<double>(p1[0] - p0[0]), static_cast<double>(p1[1] - p0[1]),
                 static_cast<double>(p1[2] - p0[2])};
  const double len = std::sqrt(dot3(u, u));
  if (!unit(u)) return false;
  const double n[3] = {m.plane[0], m.plane[1], m.plane[2]};
  cross(u, n, w);
  const double k = static_cast<double>(m.image_width) / m.image_height * len;
  for (int c = 0; c < 3; ++c) w[c] *= k;
  return true;
}

bool stl_set_area(StlTextureMapping& m, const float p0[3], const float p1[3]) {
  double w[3];
  if (!stl_area_width(m, p0, p1, w)) return false;
  for (int c = 0; c < 3; ++c) {
    m.corners[0][c] = p0[c];
    m.corners[1][c] = p1[c];
    m.corners[2][c] = static_cast<float>(p1[c] + w[c]);
    m.corners[3][c] = static_cast<float>(p0[c] + w[c]);
    m.centre[c] = (m.corners[0][c] + m.corners[2][c]) / 2;
  }
  stl_compute_d_limits(m, &m.d_min, &m.d_max);
  m.picked.clear();
  m.area_set = 1;
  m.change_bits |= kStlChangeArea;
  return true;
}

void stl_step_d_limit(StlTextureMapping& m, int index, int step) {
  float& limit = index == 0 ? m.d_min : m.d_max;
  limit = static_cast<float>(limit - step * (box_extent(m) / 100));
  m.change_bits |= kStlChangeDLimits;
}

void stl_spin_d_limit(StlTextureMapping& m, int index, bool up) { stl_step_d_limit(m, index, up ? -1 : 1); }

int stl_d_limit_from_clip(StlTextureMapping& m, int index, int axis, float position) {
  if (axis < 0 || axis > 2) return 0;
  const double c = m.plane[axis];
  float& limit = index == 0 ? m.d_min : m.d_max;
  if (std::fabs(c - 1) < 0.0001)
    limit = static_cast<float>(position + m.plane[3]);
  else if (std::fabs(c + 1) < 0.0001)
    limit = static_cast<float>(m.plane[3] - position);
  else
    return 0;
  m.change_bits |= kStlChangeDLimits;
  return 1;
}

void stl_space_centre(StlTextureMapping& m, const float on_plane[3], bool ctrl) {
  std::copy(on_plane, on_plane + 3, m.centre);
  if (ctrl) return;
  double best = -1;
  float snap[3] = {0, 0, 0};
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j) {
      float q[3];
      double d = 0;
      for (int k = 0; k < 3; ++k) {
        q[k] = m.corners[0][k] + i * (m.corners[3][k] - m.corners[0][k]) / 2 +
               j * (m.corners[1][k] - m.corners[0][k]) / 2;
        d += (q[k] - on_plane[k]) * (q[k] - on_plane[k]);
      }
      if (best < 0 || d < best) best = d, std::copy(q, q + 3, snap);
    }
  std::copy(snap, snap + 3, m.centre);
}

void stl_area_key(StlTextureMapping& m, int key, bool shift, bool ctrl, double view_width) {
  if (key < 0 || key > 3 || m.image_width <= 0 || m.image_height <= 0) return;
  const double w = m.image_width, h = m.image_height;
  if (shift) {
    // Left, Up, Right, Down.
    double sx = 1, sy = 1;
    if (key == 0) sx = 0.99, sy = 1 - 0.01 * h / w;
    if (key == 2) sx = 1.01, sy = 1 + 0.01 * h / w;
    if (key == 1) sy = 1.01, sx = 1 + 0.01 * w / h;
    if (key == 3) sy = 0.99, sx = 1 - 0.01 * w / h;
    if (ctrl) (key == 0 || key == 2 ? sy : sx) = 1;
    transform_area(m, sx, sy, 0, 0, 0);
  } else if (ctrl) {
    const double a = 7.2 * 3.14159265358979323846 / 180;
    transform_area(m, 1, 1, key == 0 || key == 1 ? a : -a, 0, 0);
  } else {
    const double step = view_width / 100;
    const double dx = key == 0 ? -step : key == 2 ? step : 0, dy = key == 1 ? step : key == 3 ? -step : 0;
    transform_area(m, 1, 1, 0, dx, dy);
  }
}

StlMarks stl_marks(const StlTextureMapping& m, double view_width) {
  StlMarks out;
  if (!m.plane_set) return out;
  double n[3] = {m.plane[0], m.plane[1], m.plane[2]};
  if (!unit(n)) return out;
  const auto segment = [](const double* a, const double* b) {
    return StlSegment{static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
                      static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2])};
  };
  if (m.area_set) {
    float lo = m.d_min, hi = m.d_max;
    if (!m.restrict_d) stl_compute_d_limits(m, &lo, &hi);
    double at[3][4][3];  // D min, D max, in the plane
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) {
        at[0][i][k] = m.corners[i][k] + m.plane[k] * lo;
        at[1][i][k] = m.corners[i][k] + m.plane[k] * hi;
        at[2][i][k] = m.corners[i][k];
      }
    for (int o = 0; o < (m.change_bits ? 3 : 2); ++o)
      for (int i = 0; i < 4; ++i) out.red.push_back(segment(at[o][i], at[o][(i + 1) % 4]));
    for (int i = 0; i < 4; ++i) out.red.push_back(segment(at[0][i], at[1][i]));
  }
  // The box corners projected onto the plane, and their centroid.
  const double nn = dot3(n, m.plane);
  if (std::fabs(nn) < 1e-12) return out;
  double proj[8][3], mid[3] = {0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const double c[3] = {(i & 1) ? m.box_max[0] : m.box_min[0], (i & 2) ? m.box_max[1] : m.box_min[1],
                         (i & 4) ? m.box_max[2] : m.box_min[2]};
    const double t = (-dot3(c, m.plane) - m.plane[3]) / nn;
    for (int k = 0; k < 3; ++k) proj[i][k] = c[k] + n[k] * t, mid[k] += proj[i][k] / 8;
  }
  // The three nearest, an equal distance keeping the earlier first.
  std::vector<std::pair<double, int>> near;
  for (int i = 0; i < 8; ++i) {
    const double d[3] = {proj[i][0] - mid[0], proj[i][1] - mid[1], proj[i][2] - mid[2]};
    const std::pair<double, int> e{dot3(d, d), i};
    near.insert(std::upper_bound(near.begin(), near.end(), e,
                                 [](const auto& a, const auto& b) { return a.first < b.first; }),
                e);
  }
  const double len = view_width / 20;
  for (int j = 0; j < 3; ++j) {
    const double* a = proj[near[static_cast<std::size_t>(j)].second];
    const double* b = proj[near[static_cast<std::size_t>((j + 1) % 3)].second];
    out.magenta.push_back(segment(a, b));
    const double tip[3] = {a[0] + n[0] * len, a[1] + n[1] * len, a[2] + n[2] * len};
    out.magenta.push_back(segment(a, tip));
  }
  return out;
}

std::string stl_new_area_name(uint32_t seconds, const std::function<bool(const std::string&)>& taken) {
  const std::string base = "B" + std::to_string(seconds);
  if (!taken || !taken(base)) return base;
  for (int n = 2;; ++n) {
    const std::string name = base + "_" + std::to_string(n);
    if (!taken(name)) return name;
  }
}

std::vector<int32_t> stl_bounding_area(const StlTextureMapping& m, const int32_t* list, const std::string& name) {
  std::vector<int32_t> area = new_area_over_frame(list);
  set_record_material_name(area.data(), "default");
  set_record_word14(area.data(), -1);
  set_texture_word17(area.data(), 7);
  set_record_name(area.data(), name.c_str());
  std::vector<int32_t> b(38, 0);
  b[0] = 3456, b[1] = 1, b[2] = 3457;
  for (int k = 0; k < 4; ++k) put_f(b, 3 + static_cast<std::size_t>(k), m.plane[k]);
  b[7] = 3458, b[8] = m.restrict_d, b[9] = 3459;
  put_f(b, 10, m.d_min), put_f(b, 11, m.d_max);
  b[12] = 3460;
  for (int k = 0; k < 3; ++k) put_f(b, 13 + static_cast<std::size_t>(k), m.centre[k]);
  b[16] = 3461, b[17] = 4, b[18] = 3462, b[19] = m.perpendicular, b[20] = 3463;
  put_f(b, 21, m.cutoff_angle);
  b[22] = 3464, b[23] = m.visible_only, b[24] = 3465, b[25] = m.invert;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) put_f(b, 26 + static_cast<std::size_t>(3 * i + k), m.corners[i][k]);
  // The block follows the nine points (18 data words).
  const std::size_t head = static_cast<std::size_t>(rec_headlen(area.data()));
  area.resize(head + 18);
  area.insert(area.end(), b.begin(), b.end());
  area[W_DATALEN] = 56;
  return area;
}

int stl_write_surface_area(const StlTextureMapping& m, int32_t* surface, const std::string& name,
                           int32_t* replace) {
  if (!surface || !model_buffer) return 0;
  const int32_t before = rec_totlen(model_buffer);
  const std::ptrdiff_t s_off = surface - model_buffer;
  std::vector<int32_t> made;
  // With none after the surface, the list comes back made (not inserted).
  const int32_t* list = texture_list_after(surface, model_buffer, &made);
  if (!list) return 0;
  const std::vector<int32_t> area = stl_bounding_area(m, list, name);
  const std::ptrdiff_t replace_off = replace ? replace - model_buffer : -1;
  if (!model_buffer_room(static_cast<std::size_t>(before) + made.size() + area.size() + 64)) return 0;
  surface = model_buffer + s_off;
  set_record_name(surface, name.c_str());
  if (!made.empty() && !nextinsert(surface, model_buffer, made.data())) return 0;
  int32_t* in_model = texture_list_after(surface, model_buffer, nullptr);
  if (!in_model) return 0;
  if (replace_off >= 0)
    replace_record(model_buffer + replace_off, model_buffer, area.data());
  else
    lastinsert(in_model, model_buffer, area.data());
  return rec_totlen(model_buffer) - before;
}

std::string stl_apply_area(const StlTextureMapping& m, std::vector<std::ptrdiff_t> surfaces,
                           const std::string& area_name, uint32_t seconds, const std::filesystem::path& primitive) {
  if (!model_buffer) return {};
  const int32_t* tree = read_model_file_aux(primitive);
  const int32_t* grid = tree ? first_grid_surface(tree) : nullptr;
  if (!grid) {
    MsgBoxWarn((GetLangTextOr(40241, "Couldn't open primitive file") + ": " +
                GetLangTextOr(40242, "/primitives/cobj_plane"))
                   .c_str());
    return {};
  }
  std::vector<int32_t> bsurf(grid, grid + rec_totlen(grid));
  const auto taken = [](const std::string& n) {
    int32_t* found = nullptr;
    return find_bounding_surface(model_buffer, n.c_str(), &found) == 1;
  };
  const std::string name = area_name.empty() ? stl_new_area_name(seconds, taken) : area_name;
  set_record_name(bsurf.data(), name.c_str());
  set_record_subtype(bsurf.data(), BOUNDING);
  hide_record(bsurf.data());
  set_record_vector23(bsurf.data(), m.corners[3][0] - m.corners[0][0], m.corners[3][1] - m.corners[0][1],
                      m.corners[3][2] - m.corners[0][2]);
  lay_grid(bsurf, m);
  std::vector<int32_t> list;
  texture_list_after(bsurf.data(), nullptr, &list);
  std::vector<int32_t> image = new_area_over_frame(list.data());
  set_record_material_name(image.data(), "default");
  set_record_name(image.data(), cut_texture_name(m.image_name).c_str());
  set_texture_long_name(image.data(), m.image_name.c_str());
  set_record_word14(image.data(), texture_code_from_kind(0));

  // The surfaces first, the last in the buffer first: earlier offsets stay.
  std::sort(surfaces.begin(), surfaces.end(), std::greater<>());
  surfaces.erase(std::unique(surfaces.begin(), surfaces.end()), surfaces.end());
  for (const std::ptrdiff_t off : surfaces) {
    int32_t* s = model_buffer + off;
    int32_t* replace = nullptr;
    for (int32_t* a = next_bounding_area(s, model_buffer, nullptr); a && !replace;
         a = next_bounding_area(s, model_buffer, a))
      if (name == get_record_name(a)) replace = a;
    stl_write_surface_area(m, s, name, replace);
  }

  int32_t* old = nullptr;
  if (find_bounding_surface(model_buffer, name.c_str(), &old) == 1 && old) {
    // The later record first: the image area, then the surface.
    const std::ptrdiff_t at = old - model_buffer;
    if (!room_for(bsurf.size() + image.size())) return {};
    if (int32_t* a = bounding_image_area(model_buffer + at, model_buffer)) replace_record(a, model_buffer, image.data());
    replace_record(model_buffer + at, model_buffer, bsurf.data());
    return name;
  }
  const auto head = static_cast<std::size_t>(get_header_length_for_subtype(GROUP));
  if (!room_for(head + bsurf.size() + list.size() + image.size())) return {};
  int32_t* group = bounding_group();
  if (!group) {
    std::vector<int32_t> g(head, 0);
    init_record(g.data(), NODE, GROUP);
    set_record_name(g.data(), kStlBoundingGroup);
    hide_record(g.data());
    group = lastinsert(nullptr, model_buffer, g.data());
    if (!group) return {};
  }
  int32_t* placed = lastinsert(group, model_buffer, bsurf.data());
  if (!placed) return {};
  int32_t* in_model = nextinsert(placed, model_buffer, list.data());
  if (in_model) lastinsert(in_model, model_buffer, image.data());
  return name;
}
