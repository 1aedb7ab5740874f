// The scene of a render as command lines: camera and lights, the global
// settings, one geometry file and a material per visible object, the
// materials and the background, then "dra".
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/scene.h"
#include "model/materials.h"
#include "model/model_list.h"
#include "platform/shared_memory.h"
#include "render/ray_trace_window.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/tracer_geometry.h"
#include "view/scene.h"
#include "view/scene_settings.h"
#include "core/entity.h"
#include "core/grid.h"
#include "core/msgout.h"
#include "texture/surface_flattening.h"
#include "texture/texture_files.h"
#include "texture/texture_records.h"

namespace {

namespace fs = std::filesystem;

bool render_object(int32_t* rec) {
  if (!rec || !is_surface_like_record(rec)) return false;
  const int32_t sub = rec_subtype(rec);
  if (sub == BOUNDING || sub == BFLAT) return false;
  if (!(entity_get_draw_flags(rec, DRAW_MASK_DEFAULTS) & DRAW_VISIBLE)) return false;
  return record_is_displayed(rec);
}

// A float setting as the decimal number it was written as (0.3, not
// 0.30000001), so that a share of exactly 0.3 compares as equal.
double setting_decimal(int32_t id, float fallback) {
  float v = fallback;
  if (!settings_get_float(id, v)) v = fallback;
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  double d = v;
  std::from_chars(buf, end, d);
  return d;
}

const PaneCamera& view_camera() {
  const ViewPanes& p = view_panes();
  return p.camera[static_cast<std::size_t>(p.active_pane)];
}

}  // namespace

double CRylImageDialog::LightGain(int light) {
  float g = 0.0f;
  if (!get_light_word31(model_buffer, light, &g)) return 0.0;
  if (g <= -0.1f) return -1.0;
  float p[3], t[3];
  int32_t type = 0;
  get_light_word24(model_buffer, light, &type);
  if (!get_light_position(model_buffer, light, p)) return 0.0;
  const bool have_target = type ? get_light_target(model_buffer, light, t) : get_scene_target(model_buffer, t);
  if (!have_target) return 0.0;
  const double dx = p[0] - t[0], dy = p[1] - t[1], dz = p[2] - t[2];
  const double d2 = dx * dx + dy * dy + dz * dz;
  // A light on its target: no gain instead of a division by zero.
  if (!(d2 > 0.0)) return 0.0;
  return g / (0.2 * d2);
}

double CRylImageDialog::SpotExponent(int light, double angle) {
  int32_t w26 = 0;
  if (!model_buffer || !get_light_word26(model_buffer, light, &w26) || w26 == 0) return 0.0;
  const double half = angle * 3.14159 / 180.0 / 2.0;
  double k = -std::log(3.0) / std::log(std::cos(half));
  const double limit = 1.5690496722222222;
  if (std::acos(std::exp(-std::log(1000.0) / k)) > limit) k = -std::log(1000.0) / std::log(std::cos(limit));
  float f = 0.0f;
  if (get_light_word39(model_buffer, light, &f) && f > 0.0001f && f < 1.00001f) k = f / 0.7 * k;
  return k;
}

void CRylImageDialog::WriteCameraAndLights() {
  int32_t* model = model_buffer;
  SendCommand("com -----------------------");
  SendCommand("com perspective:");
  const PaneCamera& vc = view_camera();
  if (!find_scene_record(model)) {
    const float d[3] = {static_cast<float>(vc.eye[0] - vc.target[0]), static_cast<float>(vc.eye[1] - vc.target[1]),
                        static_cast<float>(vc.eye[2] - vc.target[2])};
    create_scene_record(model, d);
    add_scene_light(model);
  }
  double eye[3], target[3], up[3] = {0, 0, 1}, width = 0;
  if (!follow_view_camera) {
    float e[3] = {0, 0, 0}, t[3] = {0, 0, 0}, size = 0;
    get_scene_eye(model, e);
    get_scene_target(model, t);
    get_scene_view_size(model, &size);
    for (int k = 0; k < 3; ++k) {
      eye[k] = e[k];
      target[k] = t[k];
    }
    width = size;
  } else {
    for (int k = 0; k < 3; ++k) eye[k] = vc.eye[static_cast<std::size_t>(k)];
    if (view_width <= 0.0f) {
      const ViewPanes& p = view_panes();
      view_width = static_cast<float>(2.0 * p.half_extent[static_cast<std::size_t>(p.active_pane)][0]);
      for (int k = 0; k < 3; ++k) view_centre[k] = static_cast<float>(vc.target[static_cast<std::size_t>(k)]);
    }
    for (int k = 0; k < 3; ++k) {
      target[k] = view_centre[k];
      up[k] = vc.up[static_cast<std::size_t>(k)];
    }
    width = view_width;
  }
  // Straight down: the eye moves a little towards -y.
  const double dz = eye[2] - target[2];
  if (std::fabs(eye[0] - target[0]) < 0.001 * dz && std::fabs(eye[1] - target[1]) < 0.001 * dz)
    eye[1] = target[1] - 0.001 * dz;
  SendCommand(command_line("eye %.3f %.3f %.3f", eye[0], eye[1], eye[2]));
  SendCommand(command_line("cnt %.3f %.3f %.3f", target[0], target[1], target[2]));
  SendCommand(command_line("upv %.3f %.3f %.3f", up[0], up[1], up[2]));
  for (int k = 0; k < 3; ++k) {
    last_eye[k] = eye[k];
    last_target[k] = target[k];
  }
  SendCommand(command_line("wid %.3f", width));

  SendCommand("com -----------------------");
  SendCommand("com lights:");
  const int lights = count_scene_lights(model);
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  const bool have_box = scene_model_box(lo, hi);
  const double extent = have_box ? std::max(hi[0] - lo[0], hi[1] - lo[1]) : 0.0;
  const double base = setting_decimal(stg::STG_SOFTSHAD_TOL_BASE, 0.3f);
  const double step = setting_decimal(stg::STG_SOFTSHAD_TOL_STEP, 0.1f);
  for (int i = 1; i <= lights; ++i) {
    float p[3] = {0, 0, 0}, c[3] = {1, 1, 1}, w30 = 0;
    get_light_position(model, i, p);
    get_light_colour(model, i, c);
    get_light_word30(model, i, &w30);
    const double intensity = w30 > 0.001f ? w30 : 0.0;
    SendCommand(command_line("spo %d %.3f %.3f %.3f", i, p[0], p[1], p[2]));
    SendCommand(command_line("lum %d %.3f %.3f %.3f %.3f", i, intensity, c[0], c[1], c[2]));
    SendCommand(command_line("lga %d %f", i, LightGain(i)));
    double size = 1.0;
    int level = 1;
    const int kind = get_light_soft_mode(model, i);
    if (get_light_soft_shadows(model, i) == 1 && kind >= 1 && kind <= 3) {
      const double v = get_light_soft_size(model, i, kind);
      size = kind < 3 ? v / 100.0 * extent : v;
      const double r = width != 0.0 ? size / width : 0.0;
      level = r < base ? 2 : r < base + step ? 3 : r < base + 2 * step ? 4 : 5;
    }
    SendCommand(command_line("lsr %d %f", i, size));
    SendCommand(command_line("lss %d %d", i, level));
    int32_t type = 0;
    get_light_word24(model, i, &type);
    if (type != 0) {
      float t[3] = {0, 0, 0}, angle = 0;
      get_light_target(model, i, t);
      get_light_spot_angle(model, i, &angle);
      SendCommand(command_line("spt %d %f %f %f %f %f", i, t[0], t[1], t[2], angle, SpotExponent(i, angle)));
    } else {
      SendCommand(command_line("spt %d 0.0 0.0 0.0 360.0 0.0", i));
    }
    SendCommand(command_line(light_casts_shadows(model, i) ? "lsh %d y" : "lsh %d n", i));
    SendCommand(command_line("lig %d %c", i, intensity > 0.001 ? 'y' : 'n'));
  }
  SendCommand("com -----------------------");
  SendCommand("com Other scene settings");
  int32_t sw = 0;
  if (get_scene_shadows(model, &sw)) shadows = sw ? 1 : 0;
  set_scene_shadows(model, shadows);
  SendCommand(command_line("csh %s", shadows ? "y" : "n"));
  SendCommand(command_line("cap %d", cap_values[std::clamp(detail_level, 0, 2)]));
  SendCommand(command_line("pix %d 0", macro_pixel));
  SendCommand(command_line("nrf %d", reflection_depth + 1));
  SendCommand(command_line("nsb %d", antialias_level));
  SendCommand(command_line("set rgbthres %d", antialias_threshold));
  SendCommand(command_line("amb %f", get_ambient_light()));
}

void CRylImageDialog::WriteObjects() {
  int32_t* model = model_buffer;
  SendCommand("com -----------------------");
  SendCommand("com objects:");
  for (ModelNode* node = model_list_head; node; node = node->next) {
    int32_t* rec = model_node_entity(node);
    if (!render_object(rec)) continue;
    const int n = ++object_count;
    const int32_t sub = rec_subtype(rec);
    const int form = sub == POLYHD || sub == ICSURF ? 1 : get_record_curve_form(rec);
    if (n == 1 && use_model_folder) work_folder.clear();
    if (work_folder.empty()) MakeWorkFolder();
    std::string file;
    if (!work_folder.empty()) {
      file = (fs::path(work_folder) / (std::to_string(get_record_modification_stamp(rec)) + ".dat")).string();
      file = forward_slashes(file);
      int32_t* trims = nullptr;
      if (form != 1) {
        int32_t* next = rec_end(rec);
        if (next < model + rec_totlen(model) && rec_subtype(next) == INTERSET2) trims = next;
      }
      write_tracer_geometry_file(file, form, rec, trims, form, 1, 0, 0);
    }
    SendCommand(command_line(form == 1 ? "mdl %s" : "spl %s", command_text(file).c_str()));
    const char* material = object_material_name(rec);
    const int m = MaterialNumber(material && *material ? material : kDefaultMaterialName);
    SendCommand(command_line("cma %d %d", n, m));
    SendCommand(command_line("olm %d 0", n));
    std::vector<int> inside;
    if (lights_in_box(rec, model, inside) > 0)
      for (const int l : inside) {
        if (l == 0) break;
        float p[3] = {0, 0, 0};
        get_light_position(model, l, p);
        SendCommand(command_line("spo %d %f %f %f", l, p[0], p[1], p[2]));
        SendCommand(command_line("olm %d %d", n, l));
      }
    WriteTextureAreas(n, rec, m);
  }
}

int CRylImageDialog::MaterialNumber(const std::string& name) {
  for (std::size_t i = 0; i < material_names.size(); ++i)
    if (material_names[i].name == name) {
      ++material_names[i].uses;
      return static_cast<int>(i) + 1;
    }
  material_names.push_back({name, static_cast<int>(material_names.size()) + 1, 1});
  return static_cast<int>(material_names.size());
}

void CRylImageDialog::WriteMaterials() {
  SendCommand("com -----------------------");
  SendCommand("com materials:");
  for (std::size_t i = 0; i < material_names.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const std::string name = material_names[i].name.empty() ? kDefaultMaterialName : material_names[i].name;
    const MaterialEntry* e = material_lookup_cached(name.c_str());
    if (!e) continue;
    const double* f = e->factor;
    SendCommand(command_line("rgb %d %f %f %f", n, e->r, e->g, e->b));
    SendCommand(command_line("col %d %d", n, n));
    SendCommand(command_line("sop %d %f %f %f %f %f %f %s", n, f[kMatAmbient], f[kMatDiffuse], f[kMatSpecular],
                    std::pow(10.0, 4.0 * f[kMatShininess]), f[kMatRefraction], f[kMatTransparency],
                    command_text(name).c_str()));
    SendCommand(command_line("bmp %d %f", n, f[kMatBump]));
    SendCommand(command_line("ref %d %c", n, f[kMatTransparency] > 0.01 ? 'y' : 'n'));
    SendCommand(command_line("miw %d %f", n, f[kMatMirroring]));
    SendCommand(command_line("mir %d %c", n, f[kMatMirroring] > 0.01 ? 'y' : 'n'));
  }
}

void CRylImageDialog::WriteBackground() {
  double c[3] = {0, 0, 0};
  const int kind = get_background_type();
  const bool colour = get_background_color(&c[0], &c[1], &c[2]) != 0;
  if (kind == 0 && colour) {
    SendCommand(command_line("bac rgb %f %f %f", c[0], c[1], c[2]));
  } else if (kind == 1) {
    SendCommand("bac slide");
    if (colour) {
      double c2[3];
      for (int k = 0; k < 3; ++k) c2[k] = std::min(1.0, std::max(0.4, 1.4 * c[k]));
      SendCommand(command_line("bcl -1.0 %f %f %f", c2[0], c2[1], c2[2]));
      SendCommand("bcl del 0.0");
      const PaneCamera& vc = view_camera();
      double up[3] = {vc.up[0], vc.up[1], vc.up[2]}, eye[3], target[3], h = 0;
      if (follow_view_camera) {
        for (int k = 0; k < 3; ++k) {
          eye[k] = vc.eye[static_cast<std::size_t>(k)];
          target[k] = view_centre[k];
        }
        h = view_width / 2.0;
      } else {
        float e[3] = {0, 0, 0}, t[3] = {0, 0, 0}, s = 0;
        get_scene_eye(model_buffer, e);
        get_scene_target(model_buffer, t);
        get_scene_view_size(model_buffer, &s);
        for (int k = 0; k < 3; ++k) {
          eye[k] = e[k];
          target[k] = t[k];
        }
        h = s / 2.0;
      }
      const auto norm = [](double v[3]) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l > 0)
          for (int k = 0; k < 3; ++k) v[k] /= l;
      };
      const auto cross = [](const double a[3], const double b[3], double o[3]) {
        o[0] = a[1] * b[2] - a[2] * b[1];
        o[1] = a[2] * b[0] - a[0] * b[2];
        o[2] = a[0] * b[1] - a[1] * b[0];
      };
      const auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
      double d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]}, right[3], up2[3];
      norm(up);
      norm(d);
      cross(up, d, right);
      norm(right);
      cross(d, right, up2);
      norm(up2);
      double hz[3] = {target[0] - eye[0], target[1] - eye[1], 0};
      norm(hz);
      // Elevations of the picture's upper and lower edges, both measured
      // against the horizontal direction of view.
      for (const int side : {1, -1}) {
        double e[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2] + side * h * up2[2]};
        norm(e);
        double s = std::sqrt(std::max(0.0, 1.0 - dot(e, hz) * dot(e, hz)));
        if (dot(e, up) < 0) s = -s;
        const double* col = side > 0 ? c2 : c;
        SendCommand(command_line("bcl %f %f %f %f", s, col[0], col[1], col[2]));
      }
      SendCommand(command_line("bcl 1.0 %f %f %f", c[0], c[1], c[2]));
    }
  }
  // Background images need the background texture slots, which are not kept
  // yet; the environment map goes as a texture when its file is there.
  if (get_envmap_enabled()) {
    const std::string path = forward_slashes((fs::path(get_envmap_dir()) / get_envmap_image()).string());
    std::error_code ec;
    bool known = false;
    for (const RylNameEntry& t : texture_names) known = known || t.name == path;
    if (*get_envmap_image() && fs::is_regular_file(path, ec) && !known) {
      texture_names.push_back({path, ++texture_count, 1});
      SendCommand(command_line("tex %s", command_text(path).c_str()));
      SendCommand(command_line("etx %d", texture_count));
      return;
    }
  }
  SendCommand("etx 0");
}

void CRylImageDialog::StartRender() {
  if (!model_buffer) return;
  if (IsLoaded()) {
    stop_requested = 1;
    CloseRayTracer(0);
    if (!OpenRayTracer(0)) return;
  } else if (!OpenRayTracer(1)) {
    return;
  }
  WriteCameraAndLights();
  WriteObjects();
  WriteMaterials();
  WriteBackground();
  resized = 0;
  if (frame_block().memory.is_open()) set_frame_block_status(2);
  SendCommand("dra");
  scene_sent = 1;
}

// ---- Texture records ----------------------------------------------------------------

namespace {

// The end of the tree that holds rec: the model buffer's, else null.
const int32_t* model_end_for(const int32_t* rec) {
  if (!model_buffer || !rec || rec < model_buffer) return nullptr;
  const int32_t* end = model_buffer + rec_totlen(model_buffer);
  return rec < end ? end : nullptr;
}

std::string texture_image_name(const int32_t* texture) {
  const char* name = get_texture_long_name(texture);
  if (!name || !*name) name = get_record_name(texture);
  return name ? name : "";
}

// The box (xmin, ymin, xmax, ymax) of the area's four corners.
std::array<double, 4> texture_box(const int32_t* texture) {
  std::array<double, 4> b = {0, 0, 0, 0};
  const int32_t* d = texture + rec_headlen(texture);
  const int n = std::min(4, rec_datalen(texture) / 2);
  for (int i = 0; i < n; ++i) {
    const double x = std::bit_cast<float>(d[2 * i]), y = std::bit_cast<float>(d[2 * i + 1]);
    if (i == 0 || x < b[0]) b[0] = x;
    if (i == 0 || y < b[1]) b[1] = y;
    if (i == 0 || x > b[2]) b[2] = x;
    if (i == 0 || y > b[3]) b[3] = y;
  }
  return b;
}

// The areas of a TEXTURE_SPACE from the last child down to the second.
std::vector<int32_t*> areas_last_first(int32_t* list) {
  std::vector<int32_t*> kids;
  rec_for_each_child(list, [&](int32_t* c) {
    kids.push_back(c);
    return true;
  });
  std::vector<int32_t*> out;
  for (std::size_t i = kids.size(); i-- > 1;) out.push_back(kids[i]);
  return out;
}

// The record after the object's run of INTERSET2, INTERTMP and TEXTURE_SPACE
// records; null at the tree's end.
int32_t* record_after_texture_run(int32_t* object) {
  const int32_t* end = model_end_for(object);
  if (!end) return nullptr;
  int32_t* r = rec_end(object);
  while (record_fits(r, end)) {
    const int32_t s = rec_subtype(r);
    if (s != INTERSET2 && s != INTERTMP && s != TEXTURE_SPACE) return r;
    r = rec_end(r);
  }
  return nullptr;
}

// A 2D FLAT grid as the BFLAT of its points at z = 0, Bezier rows.
std::vector<int32_t> flat_grid_in_3d(const std::vector<int32_t>& grid) {
  const int head = rec_headlen(grid.data());
  std::vector<int32_t> out(grid.begin(), grid.begin() + head);
  rec_for_each_child(grid.data(), [&](const int32_t* row) {
    const int rh = rec_headlen(row), n = rec_datalen(row) / 2;
    const std::size_t at = out.size();
    out.insert(out.end(), row, row + rh);
    out[at + W_LISTTYPE] = BEZ_CTRL3;
    out[at + W_DATALEN] = 3 * n;
    for (int j = 0; j < n; ++j) out.insert(out.end(), {row[rh + 2 * j], row[rh + 2 * j + 1], std::bit_cast<int32_t>(0.0f)});
    return true;
  });
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - head;
  out[W_SUBTYPE] = BFLAT;
  return out;
}

bool is_flat_form(const int32_t* rec) { return rec && (rec_subtype(rec) == FLAT || rec_subtype(rec) == BFLAT); }

bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Index of the name in the list (compared without regard to case), appended
// with the next number from *count when new; *added tells which.
int list_number(std::vector<RylNameEntry>& list, const std::string& name, int* count, bool* added) {
  const auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  const std::string key = lower(name);
  for (RylNameEntry& e : list)
    if (lower(e.name) == key) {
      ++e.uses;
      *added = false;
      return e.number;
    }
  list.push_back({name, ++*count, 1});
  *added = true;
  return *count;
}

}  // namespace

int FlattenGrid(const int32_t* surface, std::vector<int32_t>* out, int form) {
  const GridShape g = grid_shape(surface);
  if (!surface || !out || g.rows < 2 || g.cols < 2 || g.dim < 3) return 0;
  const bool wrap_u = form == 2 && bspline_surface_closed_v(surface) == 2;
  const bool wrap_v = form == 2 && bspline_surface_closed_u(surface) == 2;
  const int c_count = g.cols + (wrap_v ? 4 : 0);
  std::vector<double> points;
  const auto add_row = [&](int r) {
    const int32_t* row = grid_row(surface, r);
    const int32_t* d = row + rec_headlen(row);
    for (int j = 0; j < c_count; ++j)
      for (int k = 0; k < 3; ++k) points.push_back(std::bit_cast<float>(d[(j % g.cols) * g.dim + k]));
  };
  for (int r = 1; r <= g.rows; ++r) add_row(r);
  if (wrap_u)
    for (int r = 1; r <= 4; ++r) add_row(r);
  const int r_count = g.rows + (wrap_u ? 4 : 0);
  if (r_count < 4 || c_count < 4) return 0;
  std::vector<double> uv;
  int rows = 0, columns = 0;
  if (!flatten_surface_grid(points.data(), r_count / 4, c_count / 4, &uv, &rows, &columns, form)) return 0;
  // A 2D grid record: FLAT over ROW point lists of (u, v).
  const int head = get_header_length_for_subtype(FLAT), row_head = get_header_length_for_subtype(ROW);
  const int row_words = row_head + 2 * columns;
  out->assign(std::size_t(head) + std::size_t(rows) * std::size_t(row_words), 0);
  init_record(out->data(), NODE, FLAT);
  (*out)[W_DATALEN] = rows * row_words;
  for (int i = 0; i < rows; ++i) {
    int32_t* row = out->data() + head + std::size_t(i) * std::size_t(row_words);
    init_record(row, form == 3 ? BEZ_CTRL2 : POLYL2, ROW);
    row[W_DATALEN] = 2 * columns;
    for (int j = 0; j < 2 * columns; ++j)
      row[row_head + j] = std::bit_cast<int32_t>(static_cast<float>(uv[std::size_t(i) * std::size_t(columns) * 2 + std::size_t(j)]));
  }
  return 1;
}

int CRylImageDialog::FindTextureFile(const std::string& name, std::string& result) {
  return find_texture_file(name, document_folder, &result);
}

void CRylImageDialog::WriteTextureAreas(int n, int32_t* object, int) {
  int32_t* list = texture_list_after(object, model_end_for(object), true);
  if (!list) return;
  SendCommand("com ------------------------");
  SendCommand("com texture areas");
  int flat = 0;
  const std::string stamp = std::to_string(get_record_modification_stamp(object));
  const bool polyhedron = rec_subtype(object) == POLYHD;
  if (get_record_word14(object) == 0 || polyhedron || !WriteFlattenedSurface(object, n, stamp, &flat))
    SendCommand(command_line("map %d 0", n));
  for (int32_t* texture : areas_last_first(list)) {
    const int32_t kind = get_record_word14(texture);
    if (polyhedron && (kind == 0 || (kind == -1 && get_record_word17(texture) == 7) ||
                       (kind != -1 && (kind < 2 || kind > 8))))
      continue;
    if (WriteBoundingSurfaceTextures(object, n, texture, stamp, &flat)) continue;
    const int t = WriteTextureRecord(n, object, texture);
    if (flat) SendCommand(command_line("tsc %d %d 1", n, t));
  }
}

int CRylImageDialog::WriteTextureRecord(int n, int32_t* object, int32_t* texture) {
  if (!model_buffer || !texture) return -1;
  const std::array<double, 4> b = texture_box(texture);
  const char* material = get_record_material_name(texture);
  int m = MaterialNumber(material && *material ? material : kDefaultMaterialName);
  float scale[3] = {1, 1, 1};
  get_texture_scale(texture, scale);
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  double size = 0;
  if (scene_model_box(lo, hi))
    for (int k = 0; k < 3; ++k) size = std::max(size, hi[k] - lo[k]);
  const double s = size > 0 ? 5.0 / size : 1.0;
  const int32_t kind = get_record_word14(texture);
  // The object's material when the material list has it, else the area's.
  const auto object_material = [&] {
    const char* name = object_material_name(object);
    return name && *name && material_lookup_cached(name) ? MaterialNumber(name) : m;
  };
  const auto otx = [&](int t, int material_number) {
    SendCommand(command_line("otx %d %d %d %f %f %f %f", n, t, material_number, b[1], b[0], b[3], b[2]));
  };
  if (kind < 2 || kind > 9) {
    const std::string image = texture_image_name(texture);
    if (image.empty()) {
      SendCommand(command_line("otx %d -1 %d %f %f %f %f", n, m, b[1], b[0], b[3], b[2]));
      return -1;
    }
    std::string path;
    if (!FindTextureFile(image, path)) return -1;
    path = forward_slashes(path);
    bool added = false;
    const int t = list_number(texture_names, path, &texture_count, &added);
    if (added) SendCommand(command_line("tex %s", command_text(path).c_str()));
    if (image.rfind("wood", 0) == 0) SendCommand(command_line("pse %d 0 255 254", t));
    otx(t, m);
    int a = texture_orientation(texture, 1), c = texture_orientation(texture, 0);
    if (a == 0 && c == 6) a = 2, c = 4;
    else if (a == 2 && c == 4) a = 0, c = 6;
    SendCommand(command_line("tdr %d %d %d %d", n, t, a, c));
    const int32_t r = get_record_word15(texture);
    if (r) SendCommand(command_line("tmu %d %d %d %d", n, t, r / 1000, r % 1000));
    const bool word16 = get_record_word16(texture) != 0;
    SendCommand(command_line("tsp %d %d %s", n, t, word16 ? "yes" : "no"));
    if (kind == 1) SendCommand(command_line("teb %d %f", t, double(scale[0])));
    SendCommand(command_line("tin %d %d %s", n, t, !word16 && get_texture_word22(texture) ? "yes" : "no"));
    return t;
  }
  if (kind == 5 || kind == 6 || kind == 7) {
    const int f = object_material();
    const char* key = kind == 5 ? "che" : kind == 6 ? "sqt" : "str";
    const double value = kind == 5 ? std::trunc(double(scale[0])) * 10.0 : double(scale[0]);
    SendCommand(command_line("%s %d %d %d %f", key, m, f, get_record_word17(texture), value));
    const int t = ++texture_count;
    otx(t, m);
    return t;
  }
  int f = m;
  if (kind <= 4) {
    f = object_material();
    if (f == m) m = -1;
  }
  const double x = s * scale[0], y = s * scale[1], z = s * scale[2];
  std::string line;
  switch (kind) {
    case 2: line = command_line("mrb 6 %f 0.3 %f %f %d", x, y, z, m); break;
    case 3: line = command_line("mrb 5 %d %f %f %f", m, x, y, z); break;
    case 4: line = command_line("mrb 5 %d %f %f %f", m, 5 * x, 5 * y, 5 * z); break;
    case 8: line = command_line("mrb 4 %f 10.0", x); break;
    default: line = command_line("mrb 3 %d %f", m, x); break;
  }
  SendCommand(line);
  const int t = ++texture_count;
  otx(t, f);
  return t;
}

int CRylImageDialog::WriteFlattenedSurface(int32_t* object, int n, const std::string& stamp, int* flat) {
  int32_t* next = record_after_texture_run(object);
  if (work_folder.empty()) MakeWorkFolder();
  if (work_folder.empty()) return 0;
  const std::string file = forward_slashes(
      is_flat_form(next) ? command_line("%s/%u.fla", work_folder.c_str(), get_record_modification_stamp(next))
                         : command_line("%s/%s.fla", work_folder.c_str(), stamp.c_str()));
  if (!file_exists(file)) {
    const int form = is_flat_form(next) ? get_record_curve_form(next) : get_record_curve_form(object);
    if (is_flat_form(next)) {
      *flat = 1;
      if (!write_tracer_geometry_file(file, form, next, nullptr, form, 1, 0, 0) || !file_exists(file)) return 0;
    } else {
      // A Bezier surface is laid out flat here, made 3D (z = 0) as a BFLAT;
      // a B-spline surface through its Bezier patches first.
      *flat = 0;
      if (form != 2 && form != 3) {
        show_message(138);
        return 0;
      }
      std::vector<int32_t> patches;
      const int32_t* bezier = object;
      if (form == 2) {
        patches.assign(bezier_form_words(object), 0);
        if (patches.empty() || !bspline_grid_to_bezier(object, patches.data())) {
          show_message(137);
          return 0;
        }
        bezier = patches.data();
      }
      std::vector<int32_t> grid;
      if (!FlattenGrid(bezier, &grid, 3)) {
        show_message(129);
        return 0;
      }
      std::vector<int32_t> solid = flat_grid_in_3d(grid);
      if (!write_tracer_geometry_file(file, 3, solid.data(), nullptr, 3, 1, 0, 0) || !file_exists(file)) return 0;
    }
  }
  SendCommand(command_line("map %d 1", n));
  SendCommand(command_line("fla %d %s", n, command_text(file).c_str()));
  return 1;
}

int CRylImageDialog::WriteBoundingSurfaceTextures(int32_t* object, int n, int32_t* texture,
                                                  const std::string&, int* flat) {
  if (get_record_word14(texture) != -1) return 0;
  const char* name = get_record_name(object);
  if (!name || !*name) return 0;
  int32_t* bounding = nullptr;
  if (!find_bounding_surface(model_buffer, name, &bounding) || !bounding) {
    show_message(139);
    return 0;
  }
  if (work_folder.empty()) MakeWorkFolder();
  if (work_folder.empty()) return 0;
  const std::string file =
      forward_slashes(command_line("%s/%u.bsu", work_folder.c_str(), get_record_modification_stamp(bounding)));
  if (!file_exists(file)) {
    int32_t* trims = rec_end(bounding);
    const int32_t* end = model_end_for(bounding);
    if (!record_fits(trims, end) || rec_subtype(trims) != INTERSET2) trims = nullptr;
    const int form = get_record_curve_form(bounding);
    if (!write_tracer_geometry_file(file, 3, bounding, trims, form, 1, 0, 0) || !file_exists(file)) {
      show_message(140);
      return 0;
    }
  }
  int32_t* list = texture_list_after(bounding, model_end_for(bounding), true);
  if (!list) return 1;
  SendCommand("com ------------------------");
  SendCommand("com bounding surface: (if blank, using old one)");
  bool added = false;
  const int bn = list_number(bounding_surfaces, file, &object_count, &added);
  if (added) SendCommand(command_line("bsu %s", command_text(file).c_str()));
  SendCommand("com ------------------------");
  SendCommand("com texture areas from bounding surface");
  for (int32_t* area : areas_last_first(list)) {
    const int t = WriteTextureRecord(n, bounding, area);
    SendCommand(command_line("tpr %d %d %d", n, t, get_record_word17(texture)));
    SendCommand(command_line("tbs %d %d %d", n, t, bn));
  }
  if (added) *flat += 1;
  return 1;
}
