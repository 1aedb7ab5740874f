#include "core/scene.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/core_defaults.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"

namespace {

// SCENE header words.
constexpr int S_EYE = 18, S_TARGET = 21, S_VIEW = 24, S_AMBIENT = 25, S_W26 = 26, S_W27 = 27,
              S_BG_KIND = 33, S_BG_IMAGE = 34, S_SWITCH38 = 38, S_W39 = 39, S_W40 = 40,
              S_ENV_IMAGE = 41, S_VEC45 = 45, S_BG_COLOUR = 48, S_ENV_SWITCH = 51;
constexpr int kTextWords = 4;
constexpr int kLongSceneHeader = 52;
// LIGHTOBJ header words.
constexpr int L_POS = 18, L_TARGET = 21, L_TYPE = 24, L_SPOT = 25, L_W26 = 26, L_COLOUR = 27,
              L_INTENSITY = 30, L_W31 = 31, L_W32 = 32, L_ENABLE = 33, L_W34 = 34, L_W35 = 35,
              L_PARAM = 36, L_W39 = 39;

constexpr int32_t kOn = 9999;
constexpr int32_t kLightOff = 9999;
constexpr int kSceneScratchWords = 100;
constexpr int kLightScratchWords = 1100;
constexpr float kLightTurn = 0.5236f;  // 30 degrees
constexpr int kMsgTextTooLong = 3199;
constexpr float kEmptyModelHalf = 100.0f;
constexpr double kPi = 3.14159265358979323846;

// The record's header holds words first .. first + n - 1.
bool has(const int32_t* r, int first, int n = 1) { return r && rec_headlen(r) >= first + n; }

float getf(const int32_t* r, int w) { return word_float(r[w]); }
void putf(int32_t* r, int w, float v) { r[w] = float_word(v); }

bool read_floats(const int32_t* r, int w, int n, float* out) {
  if (!has(r, w, n)) return false;
  for (int i = 0; i < n; ++i) out[i] = getf(r, w + i);
  return true;
}
void write_floats(int32_t* r, int w, int n, const float* v) {
  if (!has(r, w, n)) return;
  for (int i = 0; i < n; ++i) putf(r, w + i, v[i]);
}
bool read_word(const int32_t* r, int w, int32_t* out) {
  if (!has(r, w)) return false;
  *out = r[w];
  return true;
}
void write_word(int32_t* r, int w, int32_t v) {
  if (has(r, w)) r[w] = v;
}

// A text of at most 15 characters in four header words; a longer one shows
// message 3199 and is cut.
void write_text(int32_t* r, int w, const char* text) {
  if (!has(r, w, kTextWords)) return;
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  if (n > static_cast<std::size_t>(kSceneTextMax)) {
    show_message(kMsgTextTooLong);
    n = kSceneTextMax;
  }
  char bytes[kTextWords * 4] = {};
  std::memcpy(bytes, text, n);
  std::memcpy(r + w, bytes, sizeof bytes);
}
bool read_text(const int32_t* r, int w, std::string& out) {
  if (!has(r, w, kTextWords)) return false;
  char bytes[kTextWords * 4];
  std::memcpy(bytes, r + w, sizeof bytes);
  out.assign(bytes, strnlen(bytes, sizeof bytes));
  return true;
}

// Rounds down to a power of two by halving to 1 or less and doubling back.
int32_t power_of_two_below(int32_t v) {
  if (v <= 0) return 0;
  int halvings = 0;
  while (v > 1) {
    v /= 2;
    ++halvings;
  }
  int32_t p = 1;
  while (halvings-- > 0) p *= 2;
  return p;
}

// The n-th LIGHTOBJ child (n from 1) of a SCENE.
const int32_t* nth_light(const int32_t* scene, int n) {
  if (!scene || n < 1) return nullptr;
  const int32_t* found = nullptr;
  int k = 0;
  rec_for_each_child(scene, [&](const int32_t* c) {
    if (rec_subtype(c) == LIGHTOBJ && ++k == n) found = c;
    return !found;
  });
  return found;
}

int32_t* scene_of(int32_t* model) { return find_scene_record(model); }
const int32_t* scene_of(const int32_t* model) { return find_scene_record(model); }
int32_t* light_of(int32_t* model, int n) { return get_scene_light(model, n); }
const int32_t* light_of(const int32_t* model, int n) { return get_scene_light(model, n); }

float camera_distance(const int32_t* scene) {
  float eye[3], target[3];
  if (!read_floats(scene, S_EYE, 3, eye) || !read_floats(scene, S_TARGET, 3, target)) return 0;
  return distance3d(eye, target);
}

}  // namespace

// ---- Scene and lights ----------------------------------------------------------------

int32_t* find_scene_record(int32_t* model) {
  int32_t* scene = nullptr;
  return find_child_by_name(&scene, model, kSceneName) ? scene : nullptr;
}

const int32_t* find_scene_record(const int32_t* model) {
  return find_scene_record(const_cast<int32_t*>(model));
}

int32_t* create_scene_record(int32_t* model, const float direction[3]) {
  if (!model) return nullptr;
  if (int32_t* old = find_scene_record(model)) delete_record(old, model);

  std::vector<int32_t> scratch(kSceneScratchWords, 0);
  init_record(scratch.data(), NODE, SCENE);
  set_record_name(scratch.data(), kSceneName);
  int32_t* scene = lastinsert(model, model, scratch.data());
  if (!scene) return nullptr;

  float box[6];
  if (!get_record_bbox3d(model, box, 1)) {
    for (int i = 0; i < 3; ++i) {
      box[i] = -kEmptyModelHalf;
      box[i + 3] = kEmptyModelHalf;
    }
  }
  float centre[3], diag[3];
  for (int i = 0; i < 3; ++i) {
    centre[i] = (box[i] + box[i + 3]) / 2;
    diag[i] = box[i + 3] - box[i];
  }
  const float d = std::sqrt(dot3(diag, diag));
  float dir[3] = {0, 0, 1};
  if (direction) copy_point3d(dir, direction);
  normalize3d(dir);

  const float eye[3] = {centre[0] + d * dir[0], centre[1] + d * dir[1], centre[2] + d * dir[2]};
  write_floats(scene, S_EYE, 3, eye);
  write_floats(scene, S_TARGET, 3, centre);
  putf(scene, S_VIEW, d);
  putf(scene, S_AMBIENT, 1.0f);
  putf(scene, S_W26, 1.0f);
  const int32_t ints[] = {1, 5, 4, 20, 50, 6};  // words 27-32
  for (int i = 0; i < 6; ++i) scene[S_W27 + i] = ints[i];
  scene[S_BG_KIND] = 1;
  scene[S_SWITCH38] = 0;
  scene[S_W39] = 16;
  scene[S_W40] = 0;
  const float v45[3] = {0, 0, 1};
  write_floats(scene, S_VEC45, 3, v45);
  const float grey[3] = {0.6f, 0.6f, 0.6f};
  write_floats(scene, S_BG_COLOUR, 3, grey);
  scene[S_ENV_SWITCH] = 0;
  return scene;
}

int32_t* add_scene_light(int32_t* model) {
  if (!model) return nullptr;
  int32_t* scene = find_scene_record(model);
  if (!scene) {
    // No camera to start from: look along the program-wide view vector.
    scene = create_scene_record(model, view_vector_a);
    if (!scene) return nullptr;
  }
  const int n = count_scene_lights(model) + 1;

  std::vector<int32_t> scratch(kLightScratchWords, 0);
  init_record(scratch.data(), NODE, LIGHTOBJ);
  if (!lastinsert(scene, model, scratch.data())) return nullptr;

  float eye[3] = {0, 0, 0}, target[3] = {0, 0, 0};
  get_scene_eye(model, eye);
  get_scene_target(model, target);
  float m[12];
  set_identity_3x4(m);
  translate_matrix_3x4(m, -target[0], -target[1], -target[2]);
  rotate_matrix_3x4(m, kLightTurn, 3);
  translate_matrix_3x4(m, target[0], target[1], target[2]);
  float pos[3] = {eye[0], eye[1], eye[2]};
  transform_point3d(pos, m);

  set_light_position(model, n, pos[0], pos[1], pos[2]);
  set_light_target(model, n, target[0], target[1], target[2]);
  set_light_word24(model, n, 0);
  set_light_spot_angle(model, n, 45);
  set_light_word26(model, n, 0);
  set_light_colour(model, n, 1, 1, 1);
  set_light_intensity(model, n, 1.0f);
  set_light_word31(model, n, -1.0f);
  set_light_word32(model, n, 0);
  set_light_shadows(model, n, 1);
  set_light_soft_shadows(model, n, 0);
  set_light_soft_mode(model, n, 1);
  set_light_soft_size(model, n, 1, 5);
  set_light_soft_size(model, n, 2, 10);
  set_light_soft_size(model, n, 3, 1);
  set_light_word39(model, n, 0);
  return get_scene_light(model, n);
}

int32_t* get_scene_light(int32_t* model, int n) {
  return const_cast<int32_t*>(nth_light(find_scene_record(model), n));
}

const int32_t* get_scene_light(const int32_t* model, int n) {
  return nth_light(find_scene_record(model), n);
}

int count_scene_lights(const int32_t* model) {
  const int32_t* scene = find_scene_record(model);
  return scene ? count_children_of_subtype(scene, LIGHTOBJ) : 0;
}

int delete_scene_light(int32_t* model, int n) {
  int32_t* light = get_scene_light(model, n);
  return light && delete_record(light, model) ? 1 : 0;
}

int lights_in_box(int32_t* object, int32_t* model, std::vector<int>& out) {
  out.clear();
  int count = 0;
  float box[6];
  if (object && get_record_word15(object) != 0 && get_record_bbox3d(object, box, 1)) {
    const int lights = count_scene_lights(model);
    for (int n = 1; n <= lights; ++n) {
      float p[3];
      if (!get_light_position(model, n, p)) continue;
      if (p[0] >= box[0] && p[0] <= box[3] && p[1] >= box[1] && p[1] <= box[4] &&
          p[2] >= box[2] && p[2] <= box[5]) {
        out.push_back(n);
        ++count;
      }
    }
  }
  out.push_back(0);
  return count;
}

int32_t* create_scene_from_light_positions(int32_t* model, const float direction[3],
                                           const float* positions, int count) {
  if (!create_scene_record(model, direction)) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (!add_scene_light(model)) return nullptr;
    const float* p = positions + 3 * static_cast<std::ptrdiff_t>(i);
    set_light_position(model, i + 1, p[0], p[1], p[2]);
  }
  return find_scene_record(model);
}

// ---- Camera fields ---------------------------------------------------------------------

void set_scene_eye(int32_t* model, float x, float y, float z) {
  const float v[3] = {x, y, z};
  write_floats(scene_of(model), S_EYE, 3, v);
}
bool get_scene_eye(const int32_t* model, float eye[3]) {
  return read_floats(scene_of(model), S_EYE, 3, eye);
}
void set_scene_target(int32_t* model, float x, float y, float z) {
  const float v[3] = {x, y, z};
  write_floats(scene_of(model), S_TARGET, 3, v);
}
bool get_scene_target(const int32_t* model, float target[3]) {
  return read_floats(scene_of(model), S_TARGET, 3, target);
}
void set_scene_view_size(int32_t* model, float v) { write_floats(scene_of(model), S_VIEW, 1, &v); }
bool get_scene_view_size(const int32_t* model, float* v) {
  return read_floats(scene_of(model), S_VIEW, 1, v);
}
void set_scene_ambient(int32_t* model, float v) { write_floats(scene_of(model), S_AMBIENT, 1, &v); }
bool get_scene_ambient(const int32_t* model, float* v) {
  return read_floats(scene_of(model), S_AMBIENT, 1, v);
}
void set_scene_word26(int32_t* model, float v) { write_floats(scene_of(model), S_W26, 1, &v); }
bool get_scene_word26(const int32_t* model, float* v) {
  return read_floats(scene_of(model), S_W26, 1, v);
}

#define SCENE_INT_FIELD(name, word)                                                  \
  void set_scene_##name(int32_t* model, int32_t v) { write_word(scene_of(model), word, v); } \
  bool get_scene_##name(const int32_t* model, int32_t* v) {                          \
    return read_word(scene_of(model), word, v);                                      \
  }
SCENE_INT_FIELD(shadows, S_W27)
SCENE_INT_FIELD(word28, 28)
SCENE_INT_FIELD(word29, 29)
SCENE_INT_FIELD(word30, 30)
SCENE_INT_FIELD(word31, 31)
SCENE_INT_FIELD(word32, 32)
SCENE_INT_FIELD(background_kind, S_BG_KIND)
#undef SCENE_INT_FIELD

void set_scene_background_image(int32_t* model, const char* text) {
  write_text(scene_of(model), S_BG_IMAGE, text);
}
bool get_scene_background_image(const int32_t* model, std::string& text) {
  return read_text(scene_of(model), S_BG_IMAGE, text);
}
void set_scene_envmap_image(int32_t* model, const char* text) {
  write_text(scene_of(model), S_ENV_IMAGE, text);
}
bool get_scene_envmap_image(const int32_t* model, std::string& text) {
  return read_text(scene_of(model), S_ENV_IMAGE, text);
}

void set_scene_switch38(int32_t* model, int on) {
  write_word(scene_of(model), S_SWITCH38, on ? kOn : 0);
}
bool scene_switch38_on(const int32_t* model) {
  int32_t v = 0;
  return read_word(scene_of(model), S_SWITCH38, &v) && v == kOn;
}

void set_scene_word39(int32_t* model, int32_t v) {
  if (v < 1) v = 1;
  if (v > 32) v = 32;
  write_word(scene_of(model), S_W39, power_of_two_below(v));
}
bool get_scene_word39(int32_t* model, int32_t* v) {
  int32_t w = 0;
  if (!read_word(scene_of(model), S_W39, &w)) return false;
  set_scene_word39(model, w);
  return read_word(scene_of(model), S_W39, v);
}
void set_scene_word40(int32_t* model, int32_t v) {
  if (v < 0) v = 0;
  if (v > 32) v = 32;
  write_word(scene_of(model), S_W40, power_of_two_below(v));
}
bool get_scene_word40(int32_t* model, int32_t* v) {
  int32_t w = 0;
  if (!read_word(scene_of(model), S_W40, &w)) return false;
  set_scene_word40(model, w);
  return read_word(scene_of(model), S_W40, v);
}

void set_scene_vector45(int32_t* model, float x, float y, float z) {
  const float v[3] = {x, y, z};
  write_floats(scene_of(model), S_VEC45, 3, v);
}
bool get_scene_vector45(const int32_t* model, float v[3]) {
  return read_floats(scene_of(model), S_VEC45, 3, v);
}

void set_scene_background_colour(int32_t* model, float r, float g, float b) {
  int32_t* scene = scene_of(model);
  if (!has(scene, 0, kLongSceneHeader)) return;
  const float v[3] = {r, g, b};
  write_floats(scene, S_BG_COLOUR, 3, v);
}
int get_scene_background_colour(const int32_t* model, float rgb[3]) {
  const int32_t* scene = scene_of(model);
  if (!has(scene, 0, kLongSceneHeader)) return 0;
  return read_floats(scene, S_BG_COLOUR, 3, rgb) ? 1 : 0;
}
int set_scene_envmap_flag(int32_t* model, int on) {
  int32_t* scene = scene_of(model);
  if (!has(scene, 0, kLongSceneHeader)) return 0;
  scene[S_ENV_SWITCH] = on ? kOn : 0;
  return 1;
}
bool get_scene_envmap_flag(const int32_t* model) {
  const int32_t* scene = scene_of(model);
  return has(scene, 0, kLongSceneHeader) && scene[S_ENV_SWITCH] == kOn;
}

// ---- Light fields -----------------------------------------------------------------------

void set_light_position(int32_t* model, int n, float x, float y, float z) {
  if (n == 0) return set_scene_eye(model, x, y, z);
  const float v[3] = {x, y, z};
  write_floats(light_of(model, n), L_POS, 3, v);
}
bool get_light_position(const int32_t* model, int n, float p[3]) {
  if (n == 0) return get_scene_eye(model, p);
  return read_floats(light_of(model, n), L_POS, 3, p);
}
void set_light_target(int32_t* model, int n, float x, float y, float z) {
  if (n == 0) return set_scene_target(model, x, y, z);
  const float v[3] = {x, y, z};
  write_floats(light_of(model, n), L_TARGET, 3, v);
}
bool get_light_target(const int32_t* model, int n, float p[3]) {
  if (n == 0) return get_scene_target(model, p);
  return read_floats(light_of(model, n), L_TARGET, 3, p);
}

void set_light_word24(int32_t* model, int n, int32_t type) {
  if (n != 0) write_word(light_of(model, n), L_TYPE, type);
}
bool get_light_word24(const int32_t* model, int n, int32_t* type) {
  if (n == 0) {
    *type = 1;
    return true;
  }
  return read_word(light_of(model, n), L_TYPE, type);
}

void set_light_spot_angle(int32_t* model, int n, float degrees) {
  if (!(degrees < 180.0f)) degrees = 180.0f;  // also a value that does not compare
  if (degrees < 0.0f) degrees = 0.0f;
  if (n != 0) return write_floats(light_of(model, n), L_SPOT, 1, &degrees);
  int32_t* scene = scene_of(model);
  if (!has(scene, S_EYE, 7)) return;
  // Half the angle in double: 90 degrees in float radians lies past pi / 2, where
  // the tangent turns negative.
  const double half = static_cast<double>(degrees) * (kPi / 360.0);
  putf(scene, S_VIEW, static_cast<float>(2.0 * camera_distance(scene) * std::tan(half)));
}
bool get_light_spot_angle(const int32_t* model, int n, float* degrees) {
  if (n != 0) return read_floats(light_of(model, n), L_SPOT, 1, degrees);
  const int32_t* scene = scene_of(model);
  if (!has(scene, S_EYE, 7)) return false;
  const float size = getf(scene, S_VIEW);
  *degrees = rad_to_deg(2.0f * std::atan2(size / 2.0f, camera_distance(scene)));
  return true;
}

void set_light_word26(int32_t* model, int n, int32_t v) {
  if (n != 0) write_word(light_of(model, n), L_W26, v);
}
bool get_light_word26(const int32_t* model, int n, int32_t* v) {
  return n != 0 && read_word(light_of(model, n), L_W26, v);
}
void set_light_colour(int32_t* model, int n, float r, float g, float b) {
  const float v[3] = {r, g, b};
  if (n != 0) write_floats(light_of(model, n), L_COLOUR, 3, v);
}
bool get_light_colour(const int32_t* model, int n, float rgb[3]) {
  return n != 0 && read_floats(light_of(model, n), L_COLOUR, 3, rgb);
}
void set_light_intensity(int32_t* model, int n, float v) {
  if (n != 0) write_floats(light_of(model, n), L_INTENSITY, 1, &v);
}
bool get_light_intensity(const int32_t* model, int n, float* v) {
  return n != 0 && read_floats(light_of(model, n), L_INTENSITY, 1, v);
}
void set_light_word30(int32_t* model, int n, float v) { set_light_intensity(model, n, v); }
bool get_light_word30(const int32_t* model, int n, float* v) { return get_light_intensity(model, n, v); }
bool place_new_light(int32_t* model, int n, const double a[3], const double b[3]) {
  float eye[3], p[3];
  if (!get_scene_eye(model, eye) || !get_light_position(model, n, p)) return false;
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (!(len2 > 0.0)) return false;
  const double t = ((eye[0] - a[0]) * d[0] + (eye[1] - a[1]) * d[1] + (eye[2] - a[2]) * d[2]) / len2;
  set_light_position(model, n, static_cast<float>(a[0] + t * d[0]), static_cast<float>(a[1] + t * d[1]),
                     static_cast<float>(a[2] + t * d[2]));
  return true;
}
void set_light_word31(int32_t* model, int n, float v) {
  if (n != 0) write_floats(light_of(model, n), L_W31, 1, &v);
}
bool get_light_word31(const int32_t* model, int n, float* v) {
  return n != 0 && read_floats(light_of(model, n), L_W31, 1, v);
}
void set_light_word32(int32_t* model, int n, int32_t v) {
  if (n != 0) write_word(light_of(model, n), L_W32, v);
}
int32_t get_light_word32(const int32_t* model, int n) {
  int32_t v = 0;
  return n != 0 && read_word(light_of(model, n), L_W32, &v) ? v : 0;
}

void set_light_shadows(int32_t* model, int n, int on) {
  if (n != 0) write_word(light_of(model, n), L_ENABLE, on ? 1 : kLightOff);
}
bool light_casts_shadows(const int32_t* model, int n) {
  int32_t v = 0;
  return n != 0 && read_word(light_of(model, n), L_ENABLE, &v) && v != kLightOff;
}

void set_light_soft_shadows(int32_t* model, int n, int32_t v) { write_word(light_of(model, n), L_W34, v); }
int32_t get_light_soft_shadows(const int32_t* model, int n) {
  int32_t v = 0;
  if (!read_word(light_of(model, n), L_W34, &v)) return 0;
  return v == 0 || v == 1 ? v : 0;
}
void set_light_soft_mode(int32_t* model, int n, int32_t v) { write_word(light_of(model, n), L_W35, v); }
int32_t get_light_soft_mode(const int32_t* model, int n) {
  int32_t v = 0;
  if (!read_word(light_of(model, n), L_W35, &v)) return 0;
  return v >= 1 && v <= 3 ? v : 0;
}

namespace {
struct ParamRange {
  float lo, hi, fallback;
};
constexpr ParamRange kParams[3] = {{0.01f, 1000.0f, 5.0f},
                                   {0.01f, 1000.0f, 10.0f},
                                   {0.00001f, 100000.0f, 1.0f}};
}  // namespace

void set_light_soft_size(int32_t* model, int n, int param, float v) {
  if (param < 1 || param > 3) return;
  write_floats(light_of(model, n), L_PARAM + param - 1, 1, &v);
}
float get_light_soft_size(const int32_t* model, int n, int param) {
  if (param < 1 || param > 3) return 1.0f;
  const ParamRange& r = kParams[param - 1];
  float v = r.fallback;
  if (!read_floats(light_of(model, n), L_PARAM + param - 1, 1, &v)) return r.fallback;
  return v >= r.lo && v <= r.hi ? v : r.fallback;
}

void set_light_word39(int32_t* model, int n, float v) {
  write_floats(light_of(model, n), L_W39, 1, &v);
}
bool get_light_word39(const int32_t* model, int n, float* v) {
  return read_floats(light_of(model, n), L_W39, 1, v);
}
