#include "view/scene_edit.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/alloc.h"
#include "core/scene.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "view/interaction_state.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"

using namespace scene_cmd;

namespace {

constexpr int kHitPixels = 5;
constexpr int kHandleHalf = 3;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

SceneEditServices g_services;

std::string lang(int id, const char* fallback) { return GetLangTextOr(id, fallback); }

std::string part_name(int part) {
  switch (part) {
    case 0: return lang(41154, "position");
    case 1: return lang(41156, "target");
    case 2: return lang(41158, "angle");
    default: return "???";
  }
}

std::array<double, 3> map_point(const PaneTransform& t, const double p[3]) {
  std::array<double, 3> out{};
  for (int r = 0; r < 3; ++r) out[r] = t[4 * r] * p[0] + t[4 * r + 1] * p[1] + t[4 * r + 2] * p[2] + t[4 * r + 3];
  return out;
}

bool single_light(const int32_t* model, const SceneSelection& sel, int* n) {
  if (sel.count != 1) return false;
  *n = sel.entries[0] % 100;
  return *n > 0 && *n <= count_scene_lights(model);
}

int32_t light_type(const int32_t* model, int item) {
  int32_t type = kLightPositional;
  return get_light_word24(model, item, &type) ? type : kLightPositional;
}
// Spot and directional lights and the camera aim at a target; spot lights
// and the camera have a cone.
bool has_target(const int32_t* model, int item) { return light_type(model, item) != kLightPositional; }
bool has_cone(const int32_t* model, int item) { return light_type(model, item) == kLightSpot; }

// The radius of the rim at the target: half the view size for the camera,
// |target - position| tan(angle / 2) for a spot light.
bool cone_rim(const int32_t* model, int item, float pos[3], float target[3], double* radius) {
  if (!get_light_position(model, item, pos) || !get_light_target(model, item, target)) return false;
  if (item == 0) {
    float size = 0;
    if (!get_scene_view_size(model, &size)) return false;
    *radius = size / 2.0;
    return true;
  }
  float angle = 0;
  if (!get_light_spot_angle(model, item, &angle)) return false;
  const double d = std::hypot(target[0] - pos[0], target[1] - pos[1], target[2] - pos[2]);
  *radius = d * std::tan(angle * kDegToRad / 2.0);
  return true;
}

void set_info(const std::string& text) {
  if (g_services.set_info_text) g_services.set_info_text(text.c_str());
}
void set_location(const std::string& text) {
  if (g_services.set_location_text) g_services.set_location_text(text.c_str());
}
void mark_modified() {
  if (g_services.set_modified) g_services.set_modified();
}

// A SCENE for a model without one, looking from the active camera, with one
// light that shines as the head light did, so the model looks as before.
void ensure_scene() {
  if (!model_buffer || find_scene_record(model_buffer)) return;
  const int pane = view_panes().active_pane;
  const PaneCamera& c = view_panes().camera[static_cast<std::size_t>(pane)];
  const float dir[3] = {static_cast<float>(c.eye[0] - c.target[0]), static_cast<float>(c.eye[1] - c.target[1]),
                        static_cast<float>(c.eye[2] - c.target[2])};
  if (!create_scene_record(model_buffer, dir)) return;
  double towards[3];
  pane_head_light_direction(pane, towards);
  scene_add_head_light(model_buffer, towards);
}

// The handle pictures, one per pane, in a key range of their own.
constexpr uint64_t kHandlePictureKey = kOverlaySceneHandles;
bool handle_picture(uint64_t key, bool) { return overlay_key_in_family(key, kHandlePictureKey); }

bool selected(int code) {
  const SceneSelection& sel = scene_selection();
  return std::find(sel.entries, sel.entries + sel.count, code) != sel.entries + sel.count;
}

// The camera's handles cyan, a light's yellow (grey while it is off), the
// selected ones red; positions filled, targets and rims outlined, a dotted
// line from each position to its target.
void draw_handles() {
  const int pane = get_active_pane();
  const ViewPanes& v = view_panes();
  if (!model_buffer || !find_scene_record(model_buffer) || v.height < 1) {
    overlay_forget_pictures(handle_picture);
    return;
  }
  const PaneTransform& t = v.world_to_window[static_cast<std::size_t>(pane)];
  OverlayPicture picture;
  picture.clip = pane_overlay_clip(pane);
  const auto to_pixels = [&](const std::array<double, 2>& p) {
    return std::array<float, 2>{static_cast<float>(std::lround(p[0])), static_cast<float>(std::lround(v.height - p[1]))};
  };
  const int lights = count_scene_lights(model_buffer);
  for (int item = 0; item <= lights; ++item) {
    float w30 = 1.0f;
    const bool on = item == 0 || !get_light_word30(model_buffer, item, &w30) || w30 > 0.001f;
    const std::array<float, 4> colour = item == 0 ? std::array<float, 4>{0.0f, 1.0f, 1.0f, 0.0f}
                                        : on      ? std::array<float, 4>{1.0f, 1.0f, 0.0f, 0.0f}
                                                  : std::array<float, 4>{0.6f, 0.6f, 0.6f, 0.0f};
    const auto position = scene_handle_points(model_buffer, t, item, 0);
    const auto target = scene_handle_points(model_buffer, t, item, 1);
    if (!position.empty() && !target.empty()) {
      const auto a = to_pixels(position[0]), b = to_pixels(target[0]);
      const float line[4] = {a[0], a[1], b[0], b[1]};
      picture.add(OverlayPicture::colour, colour);
      picture.add(OverlayPicture::stipple, {1.0f, 0.0f, 0.0f, 0.0f});
      picture.add_points(OverlayPicture::lines, line, 2);
      picture.add(OverlayPicture::stipple, {0.0f, 0.0f, 0.0f, 0.0f});
    }
    for (int part = 0; part < 3; ++part) {
      picture.add(OverlayPicture::colour,
                  selected(part * 100 + item) ? std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f} : colour);
      for (const auto& p : scene_handle_points(model_buffer, t, item, part)) {
        const auto c = to_pixels(p);
        const float h = kHandleHalf;
        if (part == 0) {
          picture.add(OverlayPicture::fill_box, {c[0] - h, c[1] - h, c[0] + h, c[1] + h});
          continue;
        }
        const float box[10] = {c[0] - h, c[1] - h, c[0] + h, c[1] - h, c[0] + h, c[1] + h,
                               c[0] - h, c[1] + h, c[0] - h, c[1] - h};
        picture.add_points(OverlayPicture::strip, box, 5);
      }
    }
  }
  // The panes of the other layout show none.
  const bool four = v.four_view != 0;
  overlay_forget_pictures([four](uint64_t key, bool normal) {
    return handle_picture(key, normal) && ((key & 0xF) == 0) == four;
  });
  overlay_put_picture(kHandlePictureKey | static_cast<uint64_t>(pane), std::move(picture), OverlayPut::replace);
  overlay_present();
}

// The handle being moved under the mouse capture.
struct HandleMove {
  bool armed = false;
  int button = -1;  // 1 left, 3 right; -1 until a button goes down
  bool prompted = false;  // Graphic move put its prompt in the status bar
  int code = 0;
  ViewPoint press;
  float start[3] = {0, 0, 0};
};
HandleMove g_move;

// Leaving Scene edit ends a handle move and takes the handles away before
// the view is drawn again.
void leave_scene_edit() {
  g_move = HandleMove{};
  overlay_forget_pictures_everywhere(handle_picture);
  set_info("");
  set_location("");
}

void redraw(const char* reason) { redraw_all_views(reason); }

}  // namespace

SceneSelection& scene_selection() {
  static SceneSelection s;
  return s;
}

std::vector<std::array<double, 2>> scene_handle_points(const int32_t* model, const PaneTransform& to_window,
                                                       int item, int part) {
  std::vector<std::array<double, 2>> out;
  float pos[3], target[3];
  auto add = [&](const float* w) {
    const double p[3] = {w[0], w[1], w[2]};
    const auto q = map_point(to_window, p);
    out.push_back({q[0], q[1]});
  };
  if (part == 0 && get_light_position(model, item, pos)) add(pos);
  if (part == 1 && has_target(model, item) && get_light_target(model, item, target)) add(target);
  double r = 0;
  if (part == 2 && has_cone(model, item) && cone_rim(model, item, pos, target, &r)) {
    // Two axes across the cone's direction, the first across the view
    // direction too (the rim's widest extent on the screen).
    double d[3] = {target[0] - pos[0], target[1] - pos[1], target[2] - pos[2]};
    const double len = std::hypot(d[0], d[1], d[2]);
    if (!(len > 0)) return out;
    for (double& c : d) c /= len;
    auto across = [&d](const double h[3], double u[3]) {
      u[0] = d[1] * h[2] - d[2] * h[1];
      u[1] = d[2] * h[0] - d[0] * h[2];
      u[2] = d[0] * h[1] - d[1] * h[0];
      return std::hypot(u[0], u[1], u[2]);
    };
    const double view_dir[3] = {to_window[8], to_window[9], to_window[10]};
    const double x_axis[3] = {1, 0, 0}, y_axis[3] = {0, 1, 0};
    double u[3];
    double ul = across(view_dir, u);
    if (!(ul > 1e-9 * std::hypot(view_dir[0], view_dir[1], view_dir[2]))) ul = across(x_axis, u);
    if (!(ul > 1e-6)) ul = across(y_axis, u);
    for (double& c : u) c /= ul;
    const double w[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    for (const double* axis : {static_cast<const double*>(u), w})
      for (const double s : {r, -r}) {
        const float p[3] = {static_cast<float>(target[0] + s * axis[0]), static_cast<float>(target[1] + s * axis[1]),
                            static_cast<float>(target[2] + s * axis[2])};
        add(p);
      }
  }
  return out;
}

int scene_collect_handles(const int32_t* model, const PaneTransform& to_window, double wx, double wy,
                          SceneSelection& sel) {
  sel.count = 0;
  const int lights = find_scene_record(model) ? count_scene_lights(model) : -1;
  for (int item = 0; item <= lights; ++item)
    for (int part = 0; part < 3; ++part)
      for (const auto& p : scene_handle_points(model, to_window, item, part)) {
        if (std::fabs(p[0] - wx) > kHitPixels || std::fabs(p[1] - wy) > kHitPixels) continue;
        if (sel.count < kSceneSelectionMax) sel.entries[sel.count++] = part * 100 + item;
        break;
      }
  return sel.count;
}

namespace {

ScenePropertiesHooks g_properties;

bool sheet_has_page(int page) { return g_properties.has_page && g_properties.open && g_properties.has_page(page); }

}  // namespace

void set_scene_properties_hooks(const ScenePropertiesHooks& hooks) { g_properties = hooks; }

std::vector<SceneMenuItem> scene_menu_items(const int32_t* model, const SceneSelection& sel) {
  std::vector<SceneMenuItem> m;
  auto add = [&](int id, std::string text) -> SceneMenuItem& {
    m.push_back({id, std::move(text)});
    return m.back();
  };
  if (sel.count > 1) {
    for (int i = 0; i < sel.count; ++i) {
      const int item = sel.entries[i] % 100, part = sel.entries[i] / 100;
      std::string text =
          item ? lang(41152, "Select light &") + std::to_string(item) + " " : lang(41151, "Select &camera ");
      add(ID_SCENE_SELECT_FIRST + i, text + part_name(part));
    }
    add(0, "");
  }
  if (sel.count == 1) {
    const int item = sel.entries[0] % 100;
    add(ID_POPUP_OBJECT, item ? lang(41180, "Light ") + std::to_string(item) + " " : lang(41179, "Camera"))
        .enabled = false;
    if (item) {
      add(ID_SCENE_LIGHT_PROPERTIES, lang(20488, "P&roperties...")).enabled = sheet_has_page(1);
      float w30 = 0;
      SceneMenuItem& onoff = add(ID_SCENE_LIGHT_ONOFF, lang(20486, "Toggle &on/off"));
      onoff.checkable = true;
      onoff.checked = get_light_word30(model, item, &w30) && w30 > 0.001f;
      if (count_scene_lights(model) > 1) add(ID_SCENE_LIGHT_DELETE, lang(20485, "&Delete"));
    } else {
      add(ID_SCENE_CAMERA_PROPERTIES, lang(20495, "Change &viewing parameters")).enabled = sheet_has_page(2);
    }
    add(0, "");
    add(ID_SCENE_GRAPHICPOSITION, lang(20490, "&Graphic move"));
    add(0, "");
  }
  add(ID_SCENE_LIGHT_NEW, lang(20484, "New &light"));
  return m;
}

std::string scene_selection_text(const SceneSelection& sel) {
  if (sel.count >= 2) return lang(41181, "Multiple selection");
  if (sel.count == 0) return lang(41182, "Empty selection");
  const int item = sel.entries[0] % 100;
  const std::string name = item ? lang(41180, "Light ") + std::to_string(item) : lang(41179, "Camera");
  return name + " " + part_name(sel.entries[0] / 100);
}

std::string scene_coordinates_text(const int32_t* model, const SceneSelection& sel, int active,
                                   const float* value) {
  if (!active || sel.count != 1) return {};
  const int part = sel.entries[0] / 100;
  float v[3] = {0, 0, 0};
  if (value) {
    for (int k = 0; k < (part == 2 ? 1 : 3); ++k) v[k] = value[k];
  } else if (!scene_handle_value(model, sel.entries[0], v)) {
    return {};
  }
  char buf[128];
  if (part == 2)
    std::snprintf(buf, sizeof buf, "a=%.3f", static_cast<double>(v[0]));
  else
    std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f", static_cast<double>(v[0]), static_cast<double>(v[1]),
                  static_cast<double>(v[2]));
  return buf;
}

int scene_toggle_light(int32_t* model, const SceneSelection& sel) {
  int n = 0;
  float v = 0;
  if (!single_light(model, sel, &n) || !get_light_word30(model, n, &v)) return 0;
  set_light_word30(model, n, -v);
  return 1;
}

int scene_delete_light(int32_t* model, const SceneSelection& sel) {
  int n = 0;
  if (!single_light(model, sel, &n)) return 0;
  return delete_scene_light(model, n);
}

int scene_add_head_light(int32_t* model, const double towards[3]) {
  float target[3], size = 0;
  if (!add_scene_light(model) || !get_scene_target(model, target) || !get_scene_view_size(model, &size)) return 0;
  const int n = count_scene_lights(model);
  const double len = std::hypot(towards[0], towards[1], towards[2]);
  const double u[3] = {len > 0 ? towards[0] / len : 0.0, len > 0 ? towards[1] / len : 0.0,
                       len > 0 ? towards[2] / len : 1.0};
  const double r = size > 0 ? size / 2.0 : 1.0;
  set_light_position(model, n, static_cast<float>(target[0] + r * u[0]), static_cast<float>(target[1] + r * u[1]),
                     static_cast<float>(target[2] + r * u[2]));
  set_light_target(model, n, target[0], target[1], target[2]);
  set_light_word24(model, n, kLightDirectional);
  // The head light's diffuse grey.
  set_light_colour(model, n, 0.8f, 0.8f, 0.8f);
  return n;
}

bool scene_handle_value(const int32_t* model, int code, float out[3]) {
  const int item = code % 100, part = code / 100;
  out[1] = out[2] = 0.0f;
  if (part == 0) return get_light_position(model, item, out);
  if (part == 1) return get_light_target(model, item, out);
  if (part == 2) return item ? get_light_spot_angle(model, item, out) : get_scene_view_size(model, out);
  return false;
}

bool scene_set_handle_value(int32_t* model, int code, const float value[3]) {
  const int item = code % 100, part = code / 100;
  if (item < 0 || item > count_scene_lights(model) || !find_scene_record(model)) return false;
  if (part == 0) set_light_position(model, item, value[0], value[1], value[2]);
  else if (part == 1) set_light_target(model, item, value[0], value[1], value[2]);
  else if (part == 2 && item) set_light_spot_angle(model, item, value[0]);
  else if (part == 2) set_scene_view_size(model, value[0]);
  else return false;
  return true;
}

bool scene_moved_value(const int32_t* model, const PaneTransform& to_window, const PaneTransform& to_world,
                       int code, int button, const float start[3], double px, double py, double x, double y,
                       float out[3]) {
  const int item = code % 100, part = code / 100;
  auto at = [&to_world](double wx, double wy, double depth) {
    const double w[3] = {wx, wy, depth};
    return map_point(to_world, w);
  };
  if (part == 2) {
    // The rim follows the pointer's distance from the target, measured in
    // the view plane through the target.
    float pos[3], target[3];
    if (!get_light_position(model, item, pos) || !get_light_target(model, item, target)) return false;
    const double t[3] = {target[0], target[1], target[2]};
    const auto p = at(x, y, map_point(to_window, t)[2]);
    const double r = std::hypot(p[0] - t[0], p[1] - t[1], p[2] - t[2]);
    const double d = std::hypot(t[0] - pos[0], t[1] - pos[1], t[2] - pos[2]);
    if (item == 0) {
      out[0] = static_cast<float>(2.0 * r);
    } else {
      if (!(d > 0)) return false;
      out[0] = static_cast<float>(2.0 * std::atan(r / d) / kDegToRad);
    }
    out[1] = out[2] = 0.0f;
    return true;
  }
  if (part != 0 && part != 1) return false;
  for (int k = 0; k < 3; ++k) out[k] = start[k];
  if (button == 3) {
    // Height: the pointer's way up the window, one window row a row's length
    // in the model.
    const double row = std::hypot(to_world[1], to_world[5], to_world[9]);
    out[2] = static_cast<float>(start[2] + (y - py) * row);
    return true;
  }
  if (button != 1) return false;
  // In the XY plane through the start: the pointer rays cut with it, unless
  // the view looks along the plane; then the way in the view plane, without
  // its height.
  const auto a0 = at(px, py, 0), b0 = at(px, py, 1), a1 = at(x, y, 0), b1 = at(x, y, 1);
  const double dz = b0[2] - a0[2];
  const double len = std::hypot(b0[0] - a0[0], b0[1] - a0[1], dz);
  double shift[3];
  if (len > 0 && std::fabs(dz) > 0.05 * len) {
    const double s0 = (start[2] - a0[2]) / dz, s1 = (start[2] - a1[2]) / (b1[2] - a1[2]);
    for (int k = 0; k < 2; ++k) shift[k] = a1[k] + s1 * (b1[k] - a1[k]) - (a0[k] + s0 * (b0[k] - a0[k]));
  } else {
    for (int k = 0; k < 2; ++k) shift[k] = a1[k] - a0[k];
  }
  out[0] = static_cast<float>(start[0] + shift[0]);
  out[1] = static_cast<float>(start[1] + shift[1]);
  return true;
}

int scene_new_light(int32_t* model, const double a[3], const double b[3]) {
  if (!add_scene_light(model)) return 0;
  const int n = count_scene_lights(model);
  place_new_light(model, n, a, b);
  return n;
}

void show_scene_selection_text() { set_info(scene_selection_text(scene_selection())); }

void show_scene_coordinates(int active, const float* value) {
  set_location(model_buffer ? scene_coordinates_text(model_buffer, scene_selection(), active, value) : "");
}

void install_scene_edit(const SceneEditServices& s) {
  g_services = s;
  InteractionStateHooks& h = interaction_state_hooks();
  h.scene_ensure_record = ensure_scene;
  h.show_scene_selection_text = show_scene_selection_text;
  h.clear_status_info = leave_scene_edit;
  // Entering draws the view again, with the handles.
  h.draw_view_overlays = [] { redraw_all_views("Sceneedit"); };
  overlay_providers().draw_scene_edit_handles = draw_handles;
}

bool scene_move_armed() { return g_move.armed; }

bool scene_move_arm(ViewPoint press, int button) {
  const SceneSelection& sel = scene_selection();
  if (!model_buffer || sel.count != 1) return false;
  HandleMove m;
  m.code = sel.entries[0];
  if (!scene_handle_value(model_buffer, m.code, m.start)) return false;
  m.armed = true;
  m.button = button;
  m.prompted = button < 0;
  m.press = press;
  g_move = m;
  return true;
}

void scene_move_press(int button) {
  if (g_move.armed && g_move.button < 0) g_move.button = button;
}

void scene_move_to(ViewPoint at) {
  if (!g_move.armed || g_move.button < 0 || !model_buffer) return;
  const ViewPanes& v = view_panes();
  const auto pane = static_cast<std::size_t>(v.active_pane);
  float value[3];
  if (!scene_moved_value(model_buffer, v.world_to_window[pane], v.window_to_world[pane], g_move.code, g_move.button,
                         g_move.start, g_move.press.x, v.height - g_move.press.y, at.x, v.height - at.y, value))
    return;
  float now[3];
  if (scene_handle_value(model_buffer, g_move.code, now) && std::equal(now, now + 3, value)) return;
  if (!scene_set_handle_value(model_buffer, g_move.code, value)) return;
  mark_modified();
  show_scene_coordinates(1, value);
  redraw("OnMouseMove");
}

bool scene_move_end() {
  if (!g_move.armed) return false;
  if (g_move.prompted) SetStatusText("");
  g_move = HandleMove{};
  show_scene_coordinates(1, nullptr);
  return true;
}

bool scene_edit_press(ViewPoint point) {
  if (!model_buffer) return false;
  const ViewPanes& v = view_panes();
  const PaneTransform& t = v.world_to_window[static_cast<std::size_t>(v.active_pane)];
  if (!scene_collect_handles(model_buffer, t, point.x, v.height - point.y, scene_selection())) return false;
  show_scene_selection_text();
  show_scene_coordinates(1, nullptr);
  return true;
}

void scene_popup_menu(CShellView& view, bool with_point, int x, int y) {
  SceneSelection& sel = scene_selection();
  if (with_point) {
    sel.popup_x = x;
    sel.popup_y = y;
  }
  wxMenu menu;
  for (const SceneMenuItem& it : scene_menu_items(model_buffer, sel)) {
    if (it.id == 0) {
      menu.AppendSeparator();
      continue;
    }
    wxMenuItem* mi = it.checkable ? menu.AppendCheckItem(it.id, wxString::FromUTF8(it.text))
                                  : menu.Append(it.id, wxString::FromUTF8(it.text));
    if (it.checkable) mi->Check(it.checked);
    mi->Enable(it.enabled);
  }
  int chosen = wxID_NONE;
  if (CShellView::popup_menu_probe)
    CShellView::popup_menu_probe(&menu);
  else if (view.window())
    chosen = view.window()->GetPopupMenuSelectionFromUser(menu, wxPoint(sel.popup_x, sel.popup_y));
  if (chosen != wxID_NONE) {
    wxCommandEvent event(wxEVT_MENU, chosen);
    view.ProcessEvent(event);
  }
}

const std::vector<int>& scene_edit_command_ids() {
  static const std::vector<int> ids = [] {
    std::vector<int> v = {ID_SCENEEDIT, ID_SCENE_LIGHT_NEW, ID_SCENE_LIGHT_DELETE, ID_SCENE_LIGHT_ONOFF,
                          ID_SCENE_LIGHT_PROPERTIES, ID_SCENE_CAMERA_PROPERTIES,
                          ID_SCENE_LIGHT_HIGHLIGHT, ID_SCENE_NUMPOSITION, ID_SCENE_GRAPHICPOSITION, ID_SCENE_NUMTARGET,
                          ID_SCENE_NUMWIDTH, ID_SCENE_GRAPHICWIDTH};
    for (int id = ID_SCENE_SELECT_FIRST; id <= ID_SCENE_SELECT_LAST; ++id) v.push_back(id);
    return v;
  }();
  return ids;
}

void bind_scene_edit_commands(CShellView& view) {
  auto on = [&view](int id, auto fn) { view.Bind(wxEVT_MENU, [fn](wxCommandEvent&) { fn(); }, id); };
  CShellView* self = &view;
  on(ID_SCENEEDIT, [] { set_view_state(get_view_state() == STATE_SCENE_EDIT ? STATE_SELECT : STATE_SCENE_EDIT); });
  view.Bind(
      wxEVT_UPDATE_UI,
      [](wxUpdateUIEvent& e) {
        const ViewHooks& h = view_hooks();
        const bool macro = h.macro_recording && h.macro_recording();
        e.Enable(!macro && current_node && !state_active(STATE_CURVE_EDIT));
        e.Check(get_view_state() == STATE_SCENE_EDIT);
      },
      ID_SCENEEDIT);
  view.Bind(
      wxEVT_MENU,
      [self](wxCommandEvent& e) {
        SceneSelection& sel = scene_selection();
        const int i = e.GetId() - ID_SCENE_SELECT_FIRST;
        if (i < 0 || i >= sel.count) return;
        sel.entries[0] = sel.entries[i];
        sel.count = 1;
        show_scene_selection_text();
        show_scene_coordinates(1, nullptr);
        scene_popup_menu(*self, false, 0, 0);
      },
      ID_SCENE_SELECT_FIRST, ID_SCENE_SELECT_LAST);
  on(ID_SCENE_LIGHT_NEW, [] {
    if (!model_buffer) return;
    const SceneSelection& sel = scene_selection();
    const ViewPanes& v = view_panes();
    const PaneTransform& t = v.window_to_world[static_cast<std::size_t>(v.active_pane)];
    const double w0[3] = {static_cast<double>(sel.popup_x), v.height - static_cast<double>(sel.popup_y), 0.0};
    const double w1[3] = {w0[0], w0[1], 1.0};
    const auto a = map_point(t, w0), b = map_point(t, w1);
    if (!scene_new_light(model_buffer, a.data(), b.data())) return;
    mark_modified();
    redraw("OnSceneLightNew");
  });
  on(ID_SCENE_LIGHT_PROPERTIES, [] {
    if (sheet_has_page(1)) g_properties.open(1);
  });
  on(ID_SCENE_CAMERA_PROPERTIES, [] {
    if (sheet_has_page(2)) g_properties.open(2);
  });
  on(ID_SCENE_LIGHT_DELETE, [] {
    if (!model_buffer || !scene_delete_light(model_buffer, scene_selection())) return;
    mark_modified();
    redraw("OnSceneLightDelete");
  });
  on(ID_SCENE_LIGHT_ONOFF, [] {
    if (!model_buffer || !scene_toggle_light(model_buffer, scene_selection())) return;
    mark_modified();
    redraw("OnSceneLightOnoff");
  });
  on(ID_SCENE_LIGHT_HIGHLIGHT, [] {
    int n = 0;
    if (model_buffer && single_light(model_buffer, scene_selection(), &n))
      MsgBoxOk(lang(40627, "Not yet implemented.").c_str());
  });
  on(ID_SCENE_NUMPOSITION, [] {
    int n = 0;
    if (model_buffer && single_light(model_buffer, scene_selection(), &n))
      MsgBoxOk("moved to light properties dialog");
  });
  on(ID_SCENE_GRAPHICPOSITION, [self] {
    const SceneSelection& sel = scene_selection();
    const ViewPoint at{sel.popup_x, sel.popup_y};
    if (!scene_move_arm(at, -1)) return;
    SetStatusText(lang(20491, "Left: move in XY plane, right: move height").c_str());
    self->CaptureAt(at);
  });
  for (const int id : {ID_SCENE_NUMTARGET, ID_SCENE_NUMWIDTH, ID_SCENE_GRAPHICWIDTH}) on(id, [] {});
}
