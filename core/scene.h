// Scene records: the camera and the lights of a model.
//
// The camera and the render settings sit in the header of a SCENE record (NODE
// list, subtype 605, named "SCENE", a direct child of the model's ROOT); each
// light is a LIGHTOBJ record (NODE list, subtype 207) under it. Lights are
// numbered from 1 in the order of the SCENE's LIGHTOBJ children; wherever a
// light number is taken, 0 stands for the camera (position = eye, target =
// target, spot angle = the camera's view angle).
//
// `model` is always the model's ROOT. Getters copy the field's value out and
// answer false (leaving the output alone) when there is no SCENE, no such light
// or the header is too short to hold the field; setters then do nothing.
// Records read from older files may have short headers: no accessor reads or
// writes past the record's header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kSceneName = "SCENE";
// Longest text of the image-name fields (words 34-37 and 41-44).
constexpr int kSceneTextMax = 15;

// ---- Scene and lights --------------------------------------------------------------

// The child of the model named "SCENE", or null.
int32_t* find_scene_record(int32_t* model);
const int32_t* find_scene_record(const int32_t* model);
// Deletes any SCENE of the model and appends a new one with its defaults: the
// target at the centre C of the model's box (-100..100 on every axis for an
// empty model), the eye at C + D * the normalised direction (a zero direction
// becomes (0, 0, 1)), the view size D, D being the length of the box's
// diagonal. Null for a null model or when the model's buffer has no room.
int32_t* create_scene_record(int32_t* model, const float direction[3]);
// Appends a light with its defaults (creating the SCENE first, looking along
// the program-wide view vector, when the model has none): positioned at the
// camera eye turned by 30 degrees about the Z axis through the camera target,
// aimed at the target. Null when there is no room for it.
int32_t* add_scene_light(int32_t* model);
// The n-th LIGHTOBJ child of the SCENE (n from 1), or null.
int32_t* get_scene_light(int32_t* model, int n);
const int32_t* get_scene_light(const int32_t* model, int n);
// Number of LIGHTOBJ children of the SCENE; 0 without a SCENE.
int count_scene_lights(const int32_t* model);
// Deletes light n; 1 done, 0 when there is no such light.
int delete_scene_light(int32_t* model, int n);
// When the object's header word 15 is not 0: the numbers of the lights whose
// position lies inside the object's 3D box (bounds included), in order,
// followed by 0, in `out`; answers how many. Otherwise `out` holds only the 0
// and the answer is 0.
int lights_in_box(int32_t* object, int32_t* model, std::vector<int>& out);
// The scene of an old model: a new SCENE made from the view direction
// (create_scene_record), then `count` lights added in order (add_scene_light),
// light i standing at positions[3i .. 3i+2]. Answers the SCENE, or null when
// the model's buffer had no room for all of it (what did fit stays).
int32_t* create_scene_from_light_positions(int32_t* model, const float direction[3],
                                           const float* positions, int count);

// ---- Camera fields (words 18-51 of the SCENE) ----------------------------------------

void set_scene_eye(int32_t* model, float x, float y, float z);
bool get_scene_eye(const int32_t* model, float eye[3]);
void set_scene_target(int32_t* model, float x, float y, float z);
bool get_scene_target(const int32_t* model, float target[3]);
// The camera's view angle is 2 atan2(view size / 2, |eye - target|).
void set_scene_view_size(int32_t* model, float v);
bool get_scene_view_size(const int32_t* model, float* v);
void set_scene_ambient(int32_t* model, float v);
bool get_scene_ambient(const int32_t* model, float* v);
void set_scene_word26(int32_t* model, float v);
bool get_scene_word26(const int32_t* model, float* v);
// Word 27: the scene's shadows switch.
void set_scene_shadows(int32_t* model, int32_t v);
bool get_scene_shadows(const int32_t* model, int32_t* v);
void set_scene_word28(int32_t* model, int32_t v);
bool get_scene_word28(const int32_t* model, int32_t* v);
void set_scene_word29(int32_t* model, int32_t v);
bool get_scene_word29(const int32_t* model, int32_t* v);
void set_scene_word30(int32_t* model, int32_t v);
bool get_scene_word30(const int32_t* model, int32_t* v);
void set_scene_word31(int32_t* model, int32_t v);
bool get_scene_word31(const int32_t* model, int32_t* v);
void set_scene_word32(int32_t* model, int32_t v);
bool get_scene_word32(const int32_t* model, int32_t* v);
// 1 plain colour, 2 sliding colour, 3 image.
void set_scene_background_kind(int32_t* model, int32_t v);
bool get_scene_background_kind(const int32_t* model, int32_t* v);
// Image file names of at most 15 characters: a longer text shows message 3199
// and is stored cut to its first 15 characters.
void set_scene_background_image(int32_t* model, const char* text);
bool get_scene_background_image(const int32_t* model, std::string& text);
void set_scene_envmap_image(int32_t* model, const char* text);
bool get_scene_envmap_image(const int32_t* model, std::string& text);
// Switch: 9999 on, 0 off.
void set_scene_switch38(int32_t* model, int on);
bool scene_switch38_on(const int32_t* model);
// Powers of two: word 39 is clamped to 1..32 (0 and below give 1), word 40 to
// 0..32, then rounded down to a power of two (0 stays 0). The getters store the
// word again through the setter and give the stored value.
void set_scene_word39(int32_t* model, int32_t v);
bool get_scene_word39(int32_t* model, int32_t* v);
void set_scene_word40(int32_t* model, int32_t v);
bool get_scene_word40(int32_t* model, int32_t* v);
void set_scene_vector45(int32_t* model, float x, float y, float z);
bool get_scene_vector45(const int32_t* model, float v[3]);
// Words 48-50, only in headers of 52 words or more: nothing for a short header.
void set_scene_background_colour(int32_t* model, float r, float g, float b);
// 0 without a SCENE or for a short header, else 1.
int get_scene_background_colour(const int32_t* model, float rgb[3]);
// Word 51 (9999 on, 0 off); 0 without a SCENE or for a short header, else 1.
int set_scene_envmap_flag(int32_t* model, int on);
bool get_scene_envmap_flag(const int32_t* model);

// ---- Light fields (light n from 1; n = 0 is the camera where said) ----------------

// n = 0: the camera eye.
void set_light_position(int32_t* model, int n, float x, float y, float z);
bool get_light_position(const int32_t* model, int n, float p[3]);
// n = 0: the camera target.
void set_light_target(int32_t* model, int n, float x, float y, float z);
bool get_light_target(const int32_t* model, int n, float p[3]);
// 0 positional, 1 spot, 2 directional: parallel rays from the position
// towards the target, as from far away. n = 0: the setter does nothing, the
// getter gives 1.
constexpr int32_t kLightPositional = 0, kLightSpot = 1, kLightDirectional = 2;
void set_light_word24(int32_t* model, int n, int32_t type);
bool get_light_word24(const int32_t* model, int n, int32_t* type);
// Degrees, clamped to 0..180 (180 also for a value that does not compare).
// n = 0: sets the view size to 2 |eye - target| tan(angle / 2); the getter
// gives the camera's view angle in degrees.
void set_light_spot_angle(int32_t* model, int n, float degrees);
bool get_light_spot_angle(const int32_t* model, int n, float* degrees);
// The setters below do nothing for n = 0; their getters need a light.
void set_light_word26(int32_t* model, int n, int32_t v);
bool get_light_word26(const int32_t* model, int n, int32_t* v);
void set_light_colour(int32_t* model, int n, float r, float g, float b);
bool get_light_colour(const int32_t* model, int n, float rgb[3]);
void set_light_intensity(int32_t* model, int n, float v);
bool get_light_intensity(const int32_t* model, int n, float* v);
// Word 30 (the intensity; 1.0 for a new light): the light is on while it is
// positive, and switching it off and on negates it. Nothing for n = 0.
void set_light_word30(int32_t* model, int n, float v);
bool get_light_word30(const int32_t* model, int n, float* v);
// Moves light n (0: the camera eye) onto the ray from a to b at the eye's
// depth along it: the point of the ray nearest to the camera eye. False
// without the light, the camera or a ray of length 0.
bool place_new_light(int32_t* model, int n, const double a[3], const double b[3]);
void set_light_word31(int32_t* model, int n, float v);
bool get_light_word31(const int32_t* model, int n, float* v);
void set_light_word32(int32_t* model, int n, int32_t v);
// The word, 0 without the light.
int32_t get_light_word32(const int32_t* model, int n);
// Word 33, the light's shadows flag: 1 casts shadows, 9999 does not.
void set_light_shadows(int32_t* model, int n, int on);
// True unless the word is 9999; false without the light.
bool light_casts_shadows(const int32_t* model, int n);
// Soft shadows on/off (word 34, read as 0 unless it is 0 or 1) and their size
// mode (word 35: 1 narrow, 2 wide, 3 custom; read as 0 otherwise).
void set_light_soft_shadows(int32_t* model, int n, int32_t v);
int32_t get_light_soft_shadows(const int32_t* model, int n);
void set_light_soft_mode(int32_t* model, int n, int32_t v);
int32_t get_light_soft_mode(const int32_t* model, int n);
// Soft-shadow sizes 1-3 (words 36-38: narrow and wide in percent, custom in
// model units). Read with their defaults outside their ranges:
// 1 gives 5 outside 0.01..1000, 2 gives 10 outside 0.01..1000, 3 gives 1 outside
// 0.00001..100000; any other parameter number gives 1. Without the light the
// parameter's default.
void set_light_soft_size(int32_t* model, int n, int param, float v);
float get_light_soft_size(const int32_t* model, int n, int param);
void set_light_word39(int32_t* model, int n, float v);
bool get_light_word39(const int32_t* model, int n, float* v);
