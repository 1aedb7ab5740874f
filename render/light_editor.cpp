#include "render/light_editor.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/records.h"
#include "core/scene.h"
#include "core/tree_edit.h"
#include "model/materials.h"
#include "render/ray_trace_window.h"
#include "view/scene_file.h"
#include "view/scene_settings.h"

namespace {

constexpr double kPositionLimit = 1000000.0;

// The value inside lo..hi, or the bound's text.
std::string out_of_range(double& v, double lo, double hi, int decimals) {
  if (v < lo) return fixed_text(lo, decimals);
  if (v > hi) return fixed_text(hi, decimals);
  return {};
}

float f(double v) { return static_cast<float>(v); }

void write_intensity(int32_t* model, int n, const RenderLight& l) {
  set_light_word30(model, n, f(l.on ? l.intensity : -l.intensity));
}

void write_light(int32_t* model, int n, const RenderLight& l) {
  set_light_position(model, n, f(l.position[0]), f(l.position[1]), f(l.position[2]));
  set_light_target(model, n, f(l.target[0]), f(l.target[1]), f(l.target[2]));
  set_light_spot_angle(model, n, f(l.angle));
  set_light_shadows(model, n, l.shadows);
  set_light_colour(model, n, f(l.color[0]), f(l.color[1]), f(l.color[2]));
  write_intensity(model, n, l);
  set_light_word24(model, n, l.type ? kLightSpot : kLightPositional);
  set_light_word26(model, n, l.exponent > 0.001 ? 1 : 0);
  set_light_word39(model, n, f(l.exponent));
  set_light_word31(model, n, f(l.attenuation));
  set_light_soft_shadows(model, n, l.soft_shadows);
  set_light_soft_mode(model, n, l.soft_mode);
  set_light_soft_size(model, n, 1, f(l.soft_narrow));
  set_light_soft_size(model, n, 2, f(l.soft_wide));
  set_light_soft_size(model, n, 3, f(l.soft_custom));
}

}  // namespace

std::string fixed_text(double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

void scene_light_to_render_light(int32_t* model, int n, RenderLight* e) {
  if (!model || !e) return;
  e->number = n;
  float p[3];
  if (get_light_position(model, n, p)) std::copy(p, p + 3, e->position);
  if (get_light_target(model, n, p)) std::copy(p, p + 3, e->target);
  if (get_light_colour(model, n, p)) std::copy(p, p + 3, e->color);
  float v = 0.0f;
  if (get_light_spot_angle(model, n, &v)) e->angle = v;
  e->shadows = light_casts_shadows(model, n) ? 1 : 0;
  if (get_light_word31(model, n, &v)) e->attenuation = v;
  if (get_light_word30(model, n, &v)) {
    e->on = v > 0.001f ? 1 : 0;
    e->intensity = e->on ? v : -static_cast<double>(v);
  }
  int32_t type = 0;
  get_light_word24(model, n, &type);
  if (type != 0) {
    e->type = 1;
    float x = 0.0f;
    e->exponent = get_light_word39(model, n, &x) && x > 0.0001f && x < 1.00001f
                      ? x
                      : CRylImageDialog::SpotExponent(n, e->angle);
  } else {
    e->type = 0;
  }
  e->soft_shadows = get_light_soft_shadows(model, n) == 1 ? 1 : 0;
  const int32_t mode = get_light_soft_mode(model, n);
  if (mode >= 1 && mode <= 3) {
    e->soft_mode = mode;
    e->soft_narrow = get_light_soft_size(model, n, 1);
    e->soft_wide = get_light_soft_size(model, n, 2);
    e->soft_custom = get_light_soft_size(model, n, 3);
  } else {
    set_light_soft_mode(model, n, 1);
    const RenderLight& d = default_render_light();
    e->soft_mode = d.soft_mode;
    e->soft_narrow = d.soft_narrow;
    e->soft_wide = d.soft_wide;
    e->soft_custom = d.soft_custom;
  }
}

void place_new_scene_light(int32_t* model, int n) {
  float eye[3], target[3];
  if (!get_scene_eye(model, eye) || !get_scene_target(model, target)) return;
  const double a = (n - 1) * 45.0 * M_PI / 180.0;
  const double dx = eye[0] - target[0], dy = eye[1] - target[1];
  const double x = target[0] + dx * std::cos(a) - dy * std::sin(a);
  const double y = target[1] + dx * std::sin(a) + dy * std::cos(a);
  set_light_position(model, n, f(x), f(y), eye[2]);
  set_light_target(model, n, target[0], target[1], target[2]);
}

void LightEditor::Open(int32_t* model) {
  model_ = model;
  snapshot_.reset();
  if (const int32_t* scene = model ? find_scene_record(model) : nullptr)
    snapshot_.emplace(scene, scene + rec_totlen(scene));
  modified_ = 0;
  count_ = 0;
  selected_ = -1;
  Fill();
}

void LightEditor::Fill() {
  const int lights = model_ ? count_scene_lights(model_) : 0;
  if (lights > 0) {
    clear_render_lights();
    count_ = 0;
    selected_ = -1;
    for (int n = 1; n <= lights; ++n) {
      RenderLight* e = new_render_light();
      if (!e) break;
      scene_light_to_render_light(model_, n, e);
      append_render_light(e);
      ++count_;
    }
  }
  Select(-1);
  saved_ambient_ = get_ambient_light();
  total_ = get_total_intensity();
  RecomputeTotal();
}

RenderLight* LightEditor::entry(int row) const { return row >= 0 ? render_light_at(row) : nullptr; }

std::vector<std::string> LightEditor::RowTexts(int row) const {
  const RenderLight* l = entry(row);
  if (!l) return {};
  return {std::to_string(row + 1), l->type ? "spot" : "positional", l->on ? "ON" : "OFF",
          "X: " + fixed_text(l->position[0], 3) + ", Y: " + fixed_text(l->position[1], 3) +
              ", Z: " + fixed_text(l->position[2], 3)};
}

void LightEditor::Select(int row) {
  selected_ = row >= 0 && row < count_ ? row : -1;
  selected_render_light() = current();
}

void LightEditor::RecomputeTotal() {
  double sum = 0.0;
  for (RenderLight* l = first_render_light(); l; l = l->next)
    if (l->on) sum += l->intensity;
  total_ = sum;
  set_total_intensity(sum);
}

int LightEditor::NewLight() {
  if (!model_) return 0;
  RenderLight* e = new_render_light();
  if (!e) return 0;
  if (!add_scene_light(model_)) {
    delete e;
    return 0;
  }
  const int n = count_scene_lights(model_);
  place_new_scene_light(model_, n);
  scene_light_to_render_light(model_, n, e);
  append_render_light(e);
  ++count_;
  RecomputeTotal();
  modified_ = 1;
  return 1;
}

int LightEditor::DeleteLight() {
  RenderLight* l = current();
  if (!model_ || !l || count_scene_lights(model_) <= 1) return 0;
  delete_scene_light(model_, light_number());
  remove_render_light(l);
  delete l;
  --count_;
  Select(-1);
  RecomputeTotal();
  modified_ = 1;
  return 1;
}

int LightEditor::CopyLight() {
  const RenderLight* l = current();
  if (!model_ || !l) return 0;
  RenderLight* e = new_render_light();
  if (!e) return 0;
  if (!add_scene_light(model_)) {
    delete e;
    return 0;
  }
  copy_render_light(e, l);
  append_render_light(e);
  write_light(model_, count_scene_lights(model_), *e);
  ++count_;
  RecomputeTotal();
  modified_ = 1;
  return 1;
}

std::string LightEditor::SetPosition(int axis, double v) {
  modified_ = 1;
  if (auto t = out_of_range(v, -kPositionLimit, kPositionLimit, 3); !t.empty()) return t;
  RenderLight* l = current();
  if (!l) return {};
  l->position[axis] = v;
  if (writes())
    set_light_position(model_, light_number(), f(l->position[0]), f(l->position[1]),
                       f(l->position[2]));
  return {};
}

std::string LightEditor::SetTarget(int axis, double v) {
  modified_ = 1;
  if (auto t = out_of_range(v, -kPositionLimit, kPositionLimit, 3); !t.empty()) return t;
  RenderLight* l = current();
  if (!l) return {};
  l->target[axis] = v;
  if (writes())
    set_light_target(model_, light_number(), f(l->target[0]), f(l->target[1]), f(l->target[2]));
  return {};
}

std::string LightEditor::SetIntensity(double v) {
  modified_ = 1;
  if (auto t = out_of_range(v, 0.0, 10.0, 3); !t.empty()) return t;
  RenderLight* l = current();
  if (!l) return {};
  l->intensity = v;
  if (writes()) write_intensity(model_, light_number(), *l);
  RecomputeTotal();
  return {};
}

std::string LightEditor::SetAttenuation(double v) {
  modified_ = 1;
  if (auto t = out_of_range(v, -1.0, 1.0, 3); !t.empty()) return t;
  if (RenderLight* l = current()) {
    l->attenuation = v;
    if (writes()) set_light_word31(model_, light_number(), f(v));
  }
  return {};
}

std::string LightEditor::SetAngle(double v) {
  modified_ = 1;
  if (auto t = out_of_range(v, 1.0, 180.0, 3); !t.empty()) return t;
  if (RenderLight* l = current()) {
    l->angle = v;
    if (writes()) set_light_spot_angle(model_, light_number(), f(v));
  }
  return {};
}

std::string LightEditor::SetExponent(double v) {
  modified_ = 1;
  if (auto t = out_of_range(v, 0.0, 1.0, 3); !t.empty()) return t;
  if (RenderLight* l = current()) {
    l->exponent = v;
    if (writes()) {
      set_light_word26(model_, light_number(), v > 0.001 ? 1 : 0);
      set_light_word39(model_, light_number(), f(v));
    }
  }
  return {};
}

std::string LightEditor::SetSoftSize(int param, double v) {
  modified_ = 1;
  if (v < 0.01) return fixed_text(0.01, 3);
  if (RenderLight* l = current()) {
    (param == 1 ? l->soft_narrow : param == 2 ? l->soft_wide : l->soft_custom) = v;
    if (writes()) set_light_soft_size(model_, light_number(), param, f(v));
  }
  return {};
}

std::string LightEditor::SetAmbient(double v) {
  modified_ = 1;
  if (auto t = out_of_range(v, 0.0, 2.0, 4); !t.empty()) return t;
  set_ambient_light(v);
  return {};
}

std::string LightEditor::SetTotal(double v) {
  modified_ = 1;
  if (auto t = out_of_range(v, 0.0, total_max(), 4); !t.empty()) return t;
  total_ = v;
  set_total_intensity(v);
  double sum = 0.0;
  int on = 0;
  for (RenderLight* l = first_render_light(); l; l = l->next)
    if (l->on) sum += l->intensity, ++on;
  if (on == 0) {
    for (RenderLight* l = first_render_light(); l; l = l->next) l->on = 1, ++on;
  }
  const double most = total_max();
  int n = 1;
  for (RenderLight* l = first_render_light(); l; l = l->next, ++n) {
    if (!l->on) continue;
    const double c = sum == 0.0 ? 1.0 / on : sum > most ? l->intensity / most : l->intensity / sum;
    l->intensity = v * c;
    if (model_) write_intensity(model_, n, *l);
  }
  return {};
}

void LightEditor::SetOn(int on) {
  RenderLight* l = current();
  if (!l) return;
  l->on = on ? 1 : 0;
  if (writes()) write_intensity(model_, light_number(), *l);
  RecomputeTotal();
  modified_ = 1;
}

void LightEditor::SetType(int spot) {
  modified_ = 1;
  if (RenderLight* l = current()) {
    l->type = spot ? 1 : 0;
    if (writes()) set_light_word24(model_, light_number(), spot ? kLightSpot : kLightPositional);
  }
}

void LightEditor::SetColour(const double rgb[3]) {
  RenderLight* l = current();
  if (!l) return;
  for (int k = 0; k < 3; ++k) l->color[k] = std::clamp(rgb[k], 0.0, 1.0);
  if (writes()) set_light_colour(model_, light_number(), f(l->color[0]), f(l->color[1]), f(l->color[2]));
  modified_ = 1;
}

void LightEditor::SetShadows(int on) {
  RenderLight* l = current();
  if (!l) return;
  l->shadows = on ? 1 : 0;
  if (writes()) set_light_shadows(model_, light_number(), l->shadows);
  modified_ = 1;
}

void LightEditor::SetSoftShadows(int on) {
  RenderLight* l = current();
  if (!l) return;
  l->soft_shadows = on ? 1 : 0;
  if (writes()) set_light_soft_shadows(model_, light_number(), l->soft_shadows);
  modified_ = 1;
}

void LightEditor::SetSoftMode(int mode) {
  modified_ = 1;
  if (RenderLight* l = current()) {
    l->soft_mode = mode;
    if (writes()) set_light_soft_mode(model_, light_number(), mode);
  }
}

void LightEditor::Ok() {
  snapshot_.reset();
  update_material_display_values();
}

void LightEditor::Cancel() {
  if (model_) {
    int32_t* scene = find_scene_record(model_);
    if (snapshot_ && scene)
      replace_record(scene, model_, snapshot_->data());
    else if (!snapshot_ && scene)
      delete_record(scene, model_);
  }
  snapshot_.reset();
  modified_ = 0;
  set_ambient_light(saved_ambient_);
  update_material_display_values();
}
