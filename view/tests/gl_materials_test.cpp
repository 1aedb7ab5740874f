// Objects drawn with their materials and the scene's lights, seen through a
// logging GL table: material values, transparency and its pass, the plain
// colour, the light limit; and the VRML models of ../shared/data drawn with
// their materials' colours and lights.
#include "view/gl_materials.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/shell.h"
#include "mesh/mesh_state.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/mesh_model_file.h"
#include "model/io/tests/group_contexts.h"
#include "model/materials.h"
#include "model/ops/model_init.h"
#include "mesh/mesh_context.h"
#include "view/gl_state_calls.h"
#include "view/mesh_buffers.h"
#include "view/scene.h"
#include "view/scene_lights.h"
#include "vrml/vrml_lights.h"

namespace view_gl_materials_test {

namespace {

namespace fs = std::filesystem;

struct Call {
  std::string fn;
  GLenum a = 0, b = 0;
  std::vector<float> v;
};

std::vector<Call> g_calls;

void log(const char* fn, GLenum a, GLenum b, const GLfloat* v, int n) {
  g_calls.push_back(Call{fn, a, b, v ? std::vector<float>(v, v + n) : std::vector<float>{}});
}

GlStateCalls logging_calls() {
  GlStateCalls c{};
  c.enable = [](GLenum cap) { log("enable", cap, 0, nullptr, 0); };
  c.disable = [](GLenum cap) { log("disable", cap, 0, nullptr, 0); };
  c.material_fv = [](GLenum face, GLenum pname, const GLfloat* v) { log("material", face, pname, v, 4); };
  c.material_f = [](GLenum face, GLenum pname, GLfloat v) { log("material", face, pname, &v, 1); };
  c.colour_4fv = [](const GLfloat* v) { log("colour", 0, 0, v, 4); };
  c.colour_material = [](GLenum face, GLenum mode) { log("colour_material", face, mode, nullptr, 0); };
  c.blend_func = [](GLenum s, GLenum d) { log("blend_func", s, d, nullptr, 0); };
  c.depth_func = [](GLenum f) { log("depth_func", f, 0, nullptr, 0); };
  c.get_integer = [](GLenum pname, GLint* v) {
    if (pname == GL_MAX_LIGHTS) *v = 8;
    if (pname == GL_DEPTH_FUNC) *v = GL_LESS;
  };
  c.polygon_offset = [](GLfloat f, GLfloat u) {
    const GLfloat v[2] = {f, u};
    log("polygon_offset", 0, 0, v, 2);
  };
  c.light_fv = [](GLenum light, GLenum pname, const GLfloat* v) {
    log("light", light, pname, v, pname == GL_SPOT_DIRECTION ? 3 : 4);
  };
  c.light_f = [](GLenum light, GLenum pname, GLfloat v) { log("light", light, pname, &v, 1); };
  return c;
}

// The values of the last call of fn with those enums; empty for none.
std::vector<float> last(const char* fn, GLenum a, GLenum b) {
  for (auto it = g_calls.rbegin(); it != g_calls.rend(); ++it)
    if (it->fn == fn && it->a == a && it->b == b) return it->v;
  return {};
}

int count(const char* fn, GLenum a) {
  return static_cast<int>(
      std::count_if(g_calls.begin(), g_calls.end(), [&](const Call& c) { return c.fn == fn && c.a == a; }));
}

std::vector<float> material(GLenum pname) { return last("material", GL_FRONT_AND_BACK, pname); }

std::vector<std::string> g_status;
int record_status(const char* text) {
  g_status.emplace_back(text);
  return 1;
}

using Factors = std::array<double, kMaterialFactors>;

class GlMaterials : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    if (!started) model_init();
    started = true;
    mesh_state_reset();
    model_block_init();
    clear_material_list();
    set_use_materials(1);
    set_ambient_light(1.0);
    view_panes_reset();
    scene_lights_reset();
    sync_materials_with_model();
    gl_state_calls() = logging_calls();
    g_calls.clear();
    g_status.clear();
    ShellServices s = shell_services_headless();
    s.set_status_text = record_status;
    shell_services_install(s);
  }
  void TearDown() override {
    gl_state_calls() = gl_state_calls_real();
    shell_services_reset();
    free_contexts(work_buffer);
    free_contexts(model_buffer);
    clear_material_list();
    vrml_clear_lights();
  }
  // A surface object naming the material.
  std::vector<int32_t> object(const char* material) {
    std::vector<int32_t> rec(static_cast<std::size_t>(get_header_length_for_subtype(ICSURF)) + 4, 0);
    init_record(rec.data(), NODE, ICSURF);
    set_record_material_name(rec.data(), material);
    return rec;
  }
  // A material record in the model, then the list loaded as a frame loads it.
  void define(const char* name, float r, float g, float b, const Factors& f) {
    add_material(name, r, g, b, f.data());
    ASSERT_EQ(write_materials_record(), 1);
    clear_material_list();
    ASSERT_EQ(load_materials_from_model(), 1);
    ASSERT_NE(material_lookup_cached(name), nullptr);
  }
};

constexpr Factors kSteel = {0.3, 0.5, 0.9, 0.25, 0.1, 0, 0, 1.6, 0};

TEST_F(GlMaterials, AnObjectTakesItsMaterialsValuesHeldToOneWhenDrawn) {
  struct Case {
    float rgb[3];
    double level;
    float ambient[3], diffuse[3];
  } cases[] = {
      {{1.0f, 0.5f, 0.2f}, 1.0, {0.3f, 0.15f, 0.06f}, {0.5f, 0.25f, 0.1f}},
      {{1.0f, 0.5f, 0.2f}, 2.0, {0.6f, 0.3f, 0.12f}, {0.5f, 0.25f, 0.1f}},
      // A colour outside 0..1 is drawn held to 1 and kept as given.
      {{4.0f, -1.0f, 0.5f}, 1.0, {1.0f, 0.0f, 0.15f}, {1.0f, 0.0f, 0.25f}},
  };
  for (const Case& c : cases) {
    clear_material_list();
    set_ambient_light(c.level);
    define("steel", c.rgb[0], c.rgb[1], c.rgb[2], kSteel);
    g_calls.clear();
    std::vector<int32_t> rec = object("steel");
    const float plain[3] = {1, 0.5f, 1};
    apply_object_display_material(rec.data(), plain);
    const std::vector<float> a = material(GL_AMBIENT), d = material(GL_DIFFUSE), s = material(GL_SPECULAR),
                             e = material(GL_EMISSION), sh = material(GL_SHININESS);
    ASSERT_EQ(a.size(), 4u);
    for (int k = 0; k < 3; ++k) {
      const auto i = static_cast<std::size_t>(k);
      EXPECT_FLOAT_EQ(a[i], c.ambient[k]) << k;
      EXPECT_FLOAT_EQ(d[i], c.diffuse[k]) << k;
      EXPECT_FLOAT_EQ(s[i], std::clamp(c.rgb[k] * 0.9f, 0.0f, 1.0f)) << k;
      EXPECT_FLOAT_EQ(e[i], std::clamp(c.rgb[k] * 0.1f, 0.0f, 1.0f)) << k;
    }
    EXPECT_EQ(a[3], 1.0f);
    EXPECT_EQ(d[3], 1.0f);
    EXPECT_FLOAT_EQ(sh.at(0), 32.0f);
    // The diffuse colour through the colour material, so that corner colours replace it.
    EXPECT_EQ(count("colour_material", GL_FRONT_AND_BACK), 1);
    EXPECT_EQ(g_calls[0].b, static_cast<GLenum>(GL_DIFFUSE));
    EXPECT_EQ(last("colour", 0, 0), d);
    EXPECT_EQ(material_lookup_cached("steel")->r, c.rgb[0]);
  }
}

TEST_F(GlMaterials, AFrameLoadsTheListWhenTheModelsMaterialsChange) {
  add_material("a", 1, 0, 0, kSteel.data());
  sync_materials_with_model();  // no MATERIALS group: the list stays
  ASSERT_NE(material_lookup_cached("a"), nullptr);
  std::string made;
  const float green[3] = {0, 1, 0};
  ASSERT_EQ(add_vrml_material(0.2f, green, nullptr, 0, nullptr, 0, made), 1);
  sync_materials_with_model();
  EXPECT_EQ(material_lookup_cached("a"), nullptr);
  ASSERT_NE(material_lookup_cached(made.c_str()), nullptr);
  // Unchanged records: the list is not read again.
  add_material("b", 0, 0, 1, nullptr);
  sync_materials_with_model();
  EXPECT_NE(material_lookup_cached("b"), nullptr);
}

TEST_F(GlMaterials, TransparencyHalfGivesAlphaPointSixAndTheSecondPass) {
  struct Case {
    double transparency;
    float alpha;
    bool second_pass;
  } cases[] = {{0.5, 0.6f, true}, {0.0, 1.0f, false}, {1.0, 0.2f, true}, {3.0, 0.2f, true}};
  for (const Case& c : cases) {
    clear_material_list();
    Factors f = kSteel;
    f[kMatTransparency] = c.transparency;
    define("glass", 0.2f, 0.4f, 0.8f, f);
    std::vector<int32_t> rec = object("glass");
    g_calls.clear();
    apply_object_display_material(rec.data());
    for (GLenum p : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION}) EXPECT_FLOAT_EQ(material(p).at(3), c.alpha);
    EXPECT_FLOAT_EQ(last("colour", 0, 0).at(3), c.alpha);
    EXPECT_EQ(object_drawn_transparent(rec.data()), c.second_pass) << c.transparency;
    EXPECT_EQ(material_lookup_cached("glass")->factor[kMatTransparency], c.transparency);
  }
  // The entry's own alphas through apply_material_transparency.
  MaterialEntry e = default_material_entry();
  e.factor[kMatTransparency] = 0.5;
  apply_material_transparency(e);
  EXPECT_FLOAT_EQ(e.diffuse_rgba[3], 0.6f);
  EXPECT_FLOAT_EQ(e.emission_rgba[3], 0.6f);
}

TEST_F(GlMaterials, TheSecondPassDrawsFarthestFirstBlendedAndOnlyWhileOpen) {
  Factors f = kSteel;
  f[kMatTransparency] = 0.5;
  define("glass", 0.2f, 0.4f, 0.8f, f);
  std::vector<int32_t> a = object("glass"), b = object("glass"), c = object("glass");
  // The default camera looks from (0.6, -1, 0.8): a box further along that
  // way is nearer the eye.
  const auto box_at = [](float t, float lo[3], float hi[3]) {
    const float dir[3] = {0.6f, -1.0f, 0.8f};
    for (int k = 0; k < 3; ++k) {
      lo[k] = t * dir[k] - 1;
      hi[k] = t * dir[k] + 1;
    }
  };
  std::vector<std::string> drawn;
  float lo[3], hi[3];
  box_at(0, lo, hi);
  EXPECT_FALSE(defer_transparent_object(a.data(), lo, hi, [&] { drawn.push_back("never"); }));
  begin_transparent_objects();
  box_at(0, lo, hi);
  ASSERT_TRUE(defer_transparent_object(a.data(), lo, hi, [&] { drawn.push_back("middle"); }));
  box_at(50, lo, hi);
  ASSERT_TRUE(defer_transparent_object(b.data(), lo, hi, [&] { drawn.push_back("near"); }));
  box_at(-50, lo, hi);
  ASSERT_TRUE(defer_transparent_object(c.data(), lo, hi, [&] { drawn.push_back("far"); }));
  EXPECT_EQ(transparent_objects_waiting(), 3u);
  EXPECT_TRUE(drawn.empty());
  g_calls.clear();
  draw_transparent_objects();
  EXPECT_EQ(drawn, (std::vector<std::string>{"far", "middle", "near"}));
  EXPECT_EQ(count("enable", GL_BLEND), 3);
  EXPECT_EQ(count("disable", GL_BLEND), 3);
  EXPECT_EQ(count("blend_func", GL_SRC_ALPHA), 3);
  EXPECT_EQ(g_calls.back().fn, "colour");
  EXPECT_EQ(g_calls.back().v.at(3), 1.0f);  // alphas back to 1
  EXPECT_EQ(transparent_objects_waiting(), 0u);
  EXPECT_FALSE(defer_transparent_object(a.data(), lo, hi, [] {}));  // closed again
}

TEST_F(GlMaterials, PlainColourWithoutMaterialsOrWithoutAMaterialOfItsOwn) {
  define("steel", 1, 0, 0, kSteel);
  std::vector<int32_t> steel = object("steel"), none = object(""), unknown = object("nowhere"),
                       defaulted = object("default");
  std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(ICKTXT)) + 4, 0);
  init_record(group.data(), NODE, ICKTXT);
  const float plain[3] = {1.0f, 0.5f, 1.0f};
  const auto expect_plain = [&](const int32_t* rec, const char* what) {
    g_calls.clear();
    apply_object_display_material(rec, plain);
    EXPECT_EQ(last("colour", 0, 0), (std::vector<float>{1.0f, 0.5f, 1.0f, 1.0f})) << what;
    EXPECT_EQ(material(GL_SPECULAR), (std::vector<float>{0, 0, 0, 1})) << what;
    EXPECT_EQ(material(GL_EMISSION), (std::vector<float>{0, 0, 0, 1})) << what;
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls[0].b, static_cast<GLenum>(GL_AMBIENT_AND_DIFFUSE)) << what;
    EXPECT_FALSE(object_drawn_transparent(rec)) << what;
  };
  for (const auto* rec : {&none, &unknown, &defaulted}) expect_plain(rec->data(), get_record_material_name(rec->data()));
  expect_plain(group.data(), "a group");
  expect_plain(nullptr, "no record");
  // Drawing never writes "default" into a record.
  EXPECT_STREQ(get_record_material_name(none.data()), "");
  set_use_materials(0);
  expect_plain(steel.data(), "materials off");
  set_use_materials(1);
  g_calls.clear();
  apply_object_display_material(steel.data(), plain);
  EXPECT_FLOAT_EQ(material(GL_DIFFUSE).at(0), 0.5f);
  // A primitive (a VRML Box's record) takes its material as a face set does.
  std::vector<int32_t> box(static_cast<std::size_t>(get_header_length_for_subtype(PRIMIT)) + 4, 0);
  init_record(box.data(), NODE, PRIMIT);
  set_record_material_name(box.data(), "steel");
  g_calls.clear();
  apply_object_display_material(box.data(), plain);
  EXPECT_FLOAT_EQ(material(GL_DIFFUSE).at(0), 0.5f);
}

TEST_F(GlMaterials, NineLightsSetEightAndNameTheNinthOnce) {
  EXPECT_EQ(apply_scene_lights(model_buffer), 0);  // no scene: the head light
  for (int i = 0; i < 9; ++i) ASSERT_NE(add_scene_light(model_buffer), nullptr);
  set_light_colour(model_buffer, 2, 0.5f, 1.0f, 2.0f);
  set_light_intensity(model_buffer, 2, 0.5f);
  EXPECT_EQ(apply_scene_lights(model_buffer), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(count("enable", static_cast<GLenum>(GL_LIGHT0 + i)), 1) << i;
  EXPECT_EQ(last("light", GL_LIGHT1, GL_DIFFUSE), (std::vector<float>{0.25f, 0.5f, 1.0f, 1.0f}));
  float p[3];
  get_light_position(model_buffer, 1, p);
  EXPECT_EQ(last("light", GL_LIGHT0, GL_POSITION), (std::vector<float>{p[0], p[1], p[2], 1.0f}));
  ASSERT_EQ(g_status.size(), 1u);
  EXPECT_EQ(g_status[0], scene_lights_left_out_text(9, 9, 8));
  EXPECT_NE(g_status[0].find("Light 9 "), std::string::npos);
  // The next frames name it no more; a tenth light names both.
  EXPECT_EQ(apply_scene_lights(model_buffer), 8);
  EXPECT_EQ(g_status.size(), 1u);
  ASSERT_NE(add_scene_light(model_buffer), nullptr);
  EXPECT_EQ(apply_scene_lights(model_buffer), 8);
  ASSERT_EQ(g_status.size(), 2u);
  EXPECT_NE(g_status[1].find("Lights 9 to 10"), std::string::npos);
  // Lights switched off take no GL light: now all fit, and the spare GL lights go.
  set_light_shadows(model_buffer, 1, 0);
  set_light_intensity(model_buffer, 3, -1.0f);
  set_light_intensity(model_buffer, 4, -1.0f);
  g_calls.clear();
  EXPECT_EQ(apply_scene_lights(model_buffer), 7);
  EXPECT_EQ(count("disable", GL_LIGHT7), 1);
  EXPECT_EQ(g_status.size(), 2u);
}

TEST_F(GlMaterials, VrmlLightsTakeTheirKinds) {
  // As the VRML import stores them: a point light, a directional light
  // (direction in its target, the start position), a spot light.
  const float at[3] = {1, 2, 3}, down[3] = {0, 0, -1}, angle = 30.0f;
  const int32_t yes = 1;
  VrmlLightValues point, directional, spot;
  point.position = at;
  directional.target = down;
  spot.position = at;
  spot.target = down;
  spot.spot_angle = &angle;
  point.on = directional.on = spot.on = &yes;
  vrml_add_light(kVrmlPointLight, point);
  vrml_add_light(kVrmlDirectionalLight, directional);
  vrml_add_light(kVrmlSpotLight, spot);
  vrml_apply_lights_to_scene(model_buffer);
  ASSERT_EQ(count_scene_lights(model_buffer), 3);
  EXPECT_EQ(apply_scene_lights(model_buffer), 3);
  EXPECT_EQ(last("light", GL_LIGHT0, GL_POSITION), (std::vector<float>{1, 2, 3, 1}));
  EXPECT_EQ(last("light", GL_LIGHT0, GL_SPOT_CUTOFF), (std::vector<float>{180}));
  EXPECT_EQ(last("light", GL_LIGHT1, GL_POSITION), (std::vector<float>{0, 0, 1, 0}));
  EXPECT_EQ(last("light", GL_LIGHT2, GL_POSITION), (std::vector<float>{1, 2, 3, 1}));
  EXPECT_EQ(last("light", GL_LIGHT2, GL_SPOT_DIRECTION), (std::vector<float>{0, 0, -1}));
  EXPECT_EQ(last("light", GL_LIGHT2, GL_SPOT_CUTOFF), (std::vector<float>{30}));
  // A native spot light aims at its target point, cone of its full angle.
  for (int n = 3; n >= 1; --n) delete_scene_light(model_buffer, n);
  ASSERT_NE(add_scene_light(model_buffer), nullptr);
  set_light_word24(model_buffer, 1, 1);
  set_light_position(model_buffer, 1, 0, 0, 10);
  set_light_target(model_buffer, 1, 0, 5, 0);
  set_light_spot_angle(model_buffer, 1, 60);
  EXPECT_EQ(apply_scene_lights(model_buffer), 1);
  EXPECT_EQ(last("light", GL_LIGHT0, GL_SPOT_DIRECTION), (std::vector<float>{0, 5, -10}));
  EXPECT_EQ(last("light", GL_LIGHT0, GL_SPOT_CUTOFF), (std::vector<float>{30}));
  EXPECT_EQ(count("disable", GL_LIGHT1), 1);
  EXPECT_EQ(count("disable", GL_LIGHT2), 1);
  // A directional light: parallel rays from its position's side, no cone.
  set_light_word24(model_buffer, 1, kLightDirectional);
  set_light_colour(model_buffer, 1, 0.8f, 0.8f, 0.8f);
  EXPECT_EQ(apply_scene_lights(model_buffer), 1);
  EXPECT_EQ(last("light", GL_LIGHT0, GL_POSITION), (std::vector<float>{0, -5, 10, 0}));
  EXPECT_EQ(last("light", GL_LIGHT0, GL_SPOT_CUTOFF), (std::vector<float>{180}));
  EXPECT_EQ(last("light", GL_LIGHT0, GL_DIFFUSE), (std::vector<float>{0.8f, 0.8f, 0.8f, 1.0f}));
}

fs::path data_dir() {
  const char* data = std::getenv("RV_TEST_DATA");
  return fs::path(data ? data : "../shared/data");
}

// The file read and merged into the model as the document opens a file.
bool open_into_model(const fs::path& path) {
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (!processfile(path, &result, &short_name, &base_name, &records)) return false;
  return merge_input_into_model(0, result, nullptr, short_name, base_name, "", "", work_buffer) != nullptr;
}

// A VRML file of the shared test models opened, with its lights; the objects
// of the model.
std::vector<int32_t*> open_vrml(const char* name) {
  if (!open_into_model(data_dir() / "assimp" / "wrl" / name)) return {};
  vrml_apply_lights_to_scene(model_buffer);
  std::vector<int32_t*> out;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    rec_for_each_child(g, [&](int32_t* o) {
      if (rec_subtype(o) == ICSURF) out.push_back(o);
      return true;
    });
    return true;
  });
  return out;
}

TEST_F(GlMaterials, MotionCaptureRomObjectsTakeTheirMaterialsDiffuseColours) {
  const std::vector<int32_t*> objects = open_vrml("MotionCaptureROM.WRL");
  ASSERT_EQ(objects.size(), 24u);
  sync_materials_with_model();
  std::vector<std::vector<float>> colours;
  for (int32_t* o : objects) {
    const std::string name = get_record_material_name(o);
    const int32_t* m = find_material_by_name(model_buffer, name.c_str());
    ASSERT_NE(m, nullptr) << name;
    double props[13];
    material_properties_get(m, props);
    g_calls.clear();
    apply_object_display_material(o);
    const std::vector<float> d = material(GL_DIFFUSE);
    ASSERT_EQ(d.size(), 4u) << name;
    for (int k = 0; k < 3; ++k)
      EXPECT_FLOAT_EQ(d[static_cast<std::size_t>(k)], static_cast<float>(props[k] * props[4])) << name << " " << k;
    colours.push_back(d);
  }
  // The first shape's gold, and more than one colour in the model.
  EXPECT_NEAR(colours[0][0], 0.8784f, 1e-4);
  EXPECT_NEAR(colours[0][2], 0.3412f, 1e-4);
  std::sort(colours.begin(), colours.end());
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 1);
  EXPECT_EQ(apply_scene_lights(model_buffer), 0);  // no lights in the file: the head light
}

TEST_F(GlMaterials, WusonHasNoMaterialOfItsOwnAndLightsWithItsLamp) {
  const std::vector<int32_t*> objects = open_vrml("Wuson.wrl");
  ASSERT_EQ(objects.size(), 1u);
  sync_materials_with_model();
  EXPECT_EQ(object_display_material(objects[0]), nullptr);  // an Appearance without Material
  const float plain[3] = {1, 0.5f, 1};
  apply_object_display_material(objects[0], plain);
  EXPECT_EQ(last("colour", 0, 0), (std::vector<float>{1, 0.5f, 1, 1}));
  g_calls.clear();
  EXPECT_EQ(apply_scene_lights(model_buffer), 1);
  const std::vector<float> d = last("light", GL_LIGHT0, GL_DIFFUSE);
  ASSERT_EQ(d.size(), 4u);
  EXPECT_NEAR(d[0], 0.5714f, 1e-4);
  EXPECT_EQ(last("light", GL_LIGHT0, GL_POSITION), (std::vector<float>{0, 0, 0, 1}));
}


// A model file without colours: its objects carry none (drawn in their
// material or plain colour).
TEST_F(GlMaterials, AnStlWithoutColoursCarriesNone) {
  ASSERT_TRUE(open_into_model(data_dir() / "openscad" / "example010.stl"));
  int groups = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    MeshContext* ctx = mesh_group_context(g);
    if (!ctx) return true;
    ++groups;
    const GroupObjects objects = group_objects(g);
    const auto buckets = group_object_triangles(g, ctx, objects);
    for (std::size_t i = 0; i < buckets.size(); ++i) {
      const int32_t* rec = i == 0 ? g : objects.by_set[i - 1].second;
      if (buckets[i].empty()) continue;
      EXPECT_FALSE(triangles_carry_colours(buckets[i], rec)) << i;
    }
    return true;
  });
  EXPECT_EQ(groups, 1);
}


// A model saved with its materials and opened again draws with them: the
// transparent object stays transparent.
TEST_F(GlMaterials, ANativeFileKeepsTheObjectsMaterials) {
  char dir[] = "/tmp/gl_materials_test_XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const fs::path wrl = fs::path(dir) / "glass.wrl", native = fs::path(dir) / "glass.rv";
  {
    std::ofstream out(wrl);
    out << "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 0 1 0 "
           "transparency 0.5 } } geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } "
           "coordIndex [ 0 1 2 -1 ] } }\n";
  }
  const auto glass = []() -> int32_t* {
    int32_t* found = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      rec_for_each_child(g, [&](int32_t* o) {
        if (rec_subtype(o) == ICSURF) found = o;
        return !found;
      });
      return !found;
    });
    return found;
  };
  ASSERT_TRUE(open_into_model(wrl));
  sync_materials_with_model();
  ASSERT_NE(glass(), nullptr);
  EXPECT_TRUE(object_drawn_transparent(glass()));
  ASSERT_EQ(save_model_with_meshes(model_buffer, native), 1);
  free_contexts(model_buffer);
  model_block_init();
  clear_material_list();
  sync_materials_with_model();
  ASSERT_TRUE(open_into_model(native));
  sync_materials_with_model();
  ASSERT_NE(glass(), nullptr);
  EXPECT_NE(std::string(get_record_material_name(glass())), "");
  EXPECT_TRUE(object_drawn_transparent(glass()));
  fs::remove_all(dir);
}

}  // namespace

}  // namespace view_gl_materials_test
