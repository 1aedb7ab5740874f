// Textured drawing seen through logging GL tables: the two passes of the
// cycle's buffers, their materials and images, the callback that makes no GL
// call, the kept buffers of a textured surface; and the texture area frames.
#include "view/textured_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "model/materials.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/selection.h"
#include "texture/tests/texture_fixtures.h"
#include "texture/texture_images.h"
#include "texture/texture_projection.h"
#include "texture/texture_records.h"
#include "texture/textured_triangles.h"
#include "view/display_values.h"
#include "view/gl_state_calls.h"
#include "view/surface_display.h"
#include "view/texture_frames.h"

namespace view_textured_drawing_test {

using namespace texture_fixtures;

namespace {

// Every call: its name, an enum or image and the values.
struct Call {
  std::string fn;
  GLenum a = 0, b = 0;
  const void* image = nullptr;
  std::vector<float> v;
};
std::vector<Call> g_calls;
int g_buffers_made = 0;

void log(const char* fn, GLenum a, GLenum b, const float* v, int n) {
  g_calls.push_back(Call{fn, a, b, nullptr, v ? std::vector<float>(v, v + n) : std::vector<float>{}});
}

GlStateCalls logging_state() {
  GlStateCalls c{};
  c.enable = [](GLenum cap) { log("enable", cap, 0, nullptr, 0); };
  c.disable = [](GLenum cap) { log("disable", cap, 0, nullptr, 0); };
  c.material_fv = [](GLenum face, GLenum pname, const GLfloat* v) { log("material", face, pname, v, 4); };
  c.material_f = [](GLenum face, GLenum pname, GLfloat v) { log("material", face, pname, &v, 1); };
  c.colour_4fv = [](const GLfloat* v) { log("colour", 0, 0, v, 4); };
  c.colour_material = [](GLenum face, GLenum mode) { log("colour_material", face, mode, nullptr, 0); };
  c.blend_func = [](GLenum s, GLenum d) { log("blend_func", s, d, nullptr, 0); };
  c.depth_func = [](GLenum f) { log("depth_func", f, 0, nullptr, 0); };
  c.get_integer = [](GLenum, GLint* v) { *v = GL_LESS; };
  c.polygon_offset = [](GLfloat, GLfloat) { log("polygon_offset", 0, 0, nullptr, 0); };
  c.light_fv = [](GLenum, GLenum, const GLfloat*) { log("light", 0, 0, nullptr, 0); };
  c.light_f = [](GLenum, GLenum, GLfloat) { log("light", 0, 0, nullptr, 0); };
  return c;
}

void install_logging() {
  gl_state_calls() = logging_state();
  surface_gl_calls() = SurfaceGlCalls{
      [](const float*, std::size_t) -> unsigned {
        ++g_buffers_made;
        log("make_buffer", 0, 0, nullptr, 0);
        return 0;
      },
      [](unsigned) { log("delete_buffer", 0, 0, nullptr, 0); },
      [](unsigned, const float* v, int count) {
        log("draw_triangles", static_cast<GLenum>(count), 0, v, count * kSurfaceVertexFloats);
      },
      [](const float*, int) { log("draw_polyline", 0, 0, nullptr, 0); }};
  textured_gl_calls() = TexturedGlCalls{
      [](TextureImage* image) { g_calls.push_back(Call{"bind_image", 0, 0, image, {}}); },
      [](int mode) { log("tex_env_mode", static_cast<GLenum>(mode), 0, nullptr, 0); },
      [](const float rgba[4]) { log("tex_env_colour", 0, 0, rgba, 4); }};
}

// The calls of fn, in order.
std::vector<Call> calls(const char* fn) {
  std::vector<Call> out;
  for (const Call& c : g_calls)
    if (c.fn == fn) out.push_back(c);
  return out;
}

// Position of the first call of fn with enum a after from; -1 none.
int find(const char* fn, GLenum a, int from = 0) {
  for (int i = from; i < static_cast<int>(g_calls.size()); ++i)
    if (g_calls[static_cast<std::size_t>(i)].fn == fn && g_calls[static_cast<std::size_t>(i)].a == a) return i;
  return -1;
}

// The last material value of that face and name before call position at.
std::vector<float> material_before(int at, GLenum face, GLenum pname) {
  for (int i = at - 1; i >= 0; --i) {
    const Call& c = g_calls[static_cast<std::size_t>(i)];
    if (c.fn == "material" && c.a == face && c.b == pname) return c.v;
  }
  return {};
}

// A triangle in u v only, normal +z.
TriangleArrays uv_triangle(const double uv[6]) {
  const double pos[9] = {uv[0], uv[1], 0, uv[2], uv[3], 0, uv[4], uv[5], 0};
  const double nrm[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  TriangleArrays t;
  t.set_one(pos, nrm, uv, nullptr);
  return t;
}

constexpr std::array<double, kMaterialFactors> kFactors = {0.2, 0.8, 0.5, 0.3, 0.0, 0, 0, 1.6, 0};

class TexturedDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    if (!started) model_init();
    started = true;
    texture_projection_reset();
    clear_material_list();
    install_textured_drawing();
    install_logging();
    g_calls.clear();
    g_buffers_made = 0;
    display_values().back_face_darkening = 1;
    display_values().show_texture_images = 1;
    display_values().show_texture_arrows = 1;
  }
  void TearDown() override {
    textured_drawing_forget(nullptr);
    free_textured_triangle_buffers();
    free_texture_split_work();
    for (TextureImage* i : images_) free_texture_image(i);
    texture_projection_reset();
    gl_state_calls() = gl_state_calls_real();
    surface_gl_calls_reset();
    textured_gl_calls_reset();
    clear_material_list();
    selection_clear();
    model_list_free();
    display_values() = DisplayValues{};
  }
  TextureImage* image(int32_t kind) {
    TextureImage* i = new_texture_image();
    i->kind = kind;
    images_.push_back(i);
    return i;
  }
  // The object's textures counted with the images given in find order, each
  // claiming one triangle of its area (area k over k..k+1 in u and v).
  void cycle(int32_t* object, const std::vector<TextureImage*>& images) {
    int32_t* area = nullptr;
    int32_t* method = nullptr;
    std::size_t n = 0;
    for (int32_t* t = find_surface_texture(model_buffer, nullptr, object, &area, &method, 1, nullptr); t;
         t = find_surface_texture(model_buffer, method ? method : t, object, &area, &method, 0, nullptr)) {
      set_current_texture_image(images[n++]);
      set_texture_projection(object, t, area, method);
    }
    ASSERT_EQ(n, images.size());
    set_texture_split_option(1);
    build_texture_split_lines(nullptr, 0);
    ASSERT_EQ(alloc_textured_triangle_buffers(), 1);
    for (int k = 0; k < 2; ++k) {
      const double uv[6] = {k + 0.2, k + 0.2, k + 0.4, k + 0.2, k + 0.3, k + 0.4};
      TriangleArrays tri = uv_triangle(uv);
      split_triangles_by_texture(tri, nullptr);
    }
  }
  std::vector<TextureImage*> images_;
};

Words named_area(float at, const char* material, const char* image_name = "wood.png") {
  Words a = area(at, at, at + 1, at + 1, 0, 0, image_name);
  if (material) set_record_material_name(a.data(), material);
  return a;
}

TEST_F(TexturedDrawing, ATextureWithoutImageDrawsInPassZeroWithTexturingOffAndItsMaterial) {
  add_material("clay", 0.5f, 0.25f, 1.0f, kFactors.data());
  auto recs = model_with({surface(7, 7), texture_space({named_area(0, "clay", nullptr)})});
  cycle(recs[0], {image(kImageWithoutFile)});
  EXPECT_EQ(draw_textured_triangles(1, recs[0], nullptr), 3u);
  const int off = find("disable", GL_TEXTURE_2D), drawn = find("draw_triangles", 3);
  ASSERT_GE(off, 0);
  ASSERT_GT(drawn, off);
  const int on = find("enable", GL_TEXTURE_2D);
  EXPECT_GT(on, drawn) << "texturing is turned on only for pass 1, after the buffer";
  EXPECT_TRUE(calls("bind_image").empty());
  const std::vector<float> diffuse = material_before(drawn, GL_FRONT, GL_DIFFUSE);
  ASSERT_EQ(diffuse.size(), 4u);
  EXPECT_FLOAT_EQ(diffuse[0], 0.4f);  // 0.5 x 0.8
  EXPECT_FLOAT_EQ(diffuse[2], 0.8f);
  // Texturing ends off.
  EXPECT_EQ(g_calls.back().fn, "disable");
  EXPECT_EQ(g_calls.back().a, static_cast<GLenum>(GL_TEXTURE_2D));
  EXPECT_EQ(get_current_projection(), -1);
  EXPECT_EQ(draw_textured_triangles(1, recs[0], nullptr), 0u);
}

TEST_F(TexturedDrawing, TwoTexturesDrawInRecordOrderEachWithItsImageAndMaterial) {
  add_material("red", 1, 0, 0, kFactors.data());
  add_material("blue", 0, 0, 1, kFactors.data());
  // Found from the list's last child: the blue area is record 0.
  auto recs = model_with({surface(7, 7), texture_space({named_area(1, "red"), named_area(0, "blue")})});
  TextureImage* first = image(kImagePng);
  TextureImage* second = image(kImagePng);
  cycle(recs[0], {first, second});
  EXPECT_EQ(draw_textured_triangles(1, recs[0], nullptr), 6u);
  const std::vector<Call> binds = calls("bind_image");
  ASSERT_EQ(binds.size(), 2u);
  EXPECT_EQ(binds[0].image, first);
  EXPECT_EQ(binds[1].image, second);
  const int a = find("draw_triangles", 3), b = find("draw_triangles", 3, a + 1);
  ASSERT_GE(a, 0);
  ASSERT_GT(b, a);
  EXPECT_GT(a, find("enable", GL_TEXTURE_2D));
  EXPECT_FLOAT_EQ(material_before(a, GL_FRONT, GL_DIFFUSE)[2], 0.8f);  // blue
  EXPECT_FLOAT_EQ(material_before(b, GL_FRONT, GL_DIFFUSE)[0], 0.8f);  // red
  EXPECT_FLOAT_EQ(material_before(b, GL_FRONT, GL_DIFFUSE)[2], 0.0f);
  // Modulated, environment colour one half.
  const std::vector<Call> modes = calls("tex_env_mode");
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].a, static_cast<GLenum>(GL_MODULATE));
  EXPECT_EQ(calls("tex_env_colour")[0].v, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST_F(TexturedDrawing, WithACallbackNoGlCallAndEachBufferOnceUntexturedFirst) {
  auto recs = model_with({surface(7, 7), texture_space({named_area(1, nullptr), named_area(0, nullptr)})});
  TextureImage* with = image(kImagePng);
  TextureImage* without = image(kImageWithoutFile);
  cycle(recs[0], {with, without});
  std::vector<TextureImage*> seen;
  const std::size_t total = draw_textured_triangles(
      1, recs[0], [&](const int32_t*, TextureImage* i, const TexturedVertex*, std::size_t) { seen.push_back(i); });
  EXPECT_EQ(total, 6u);
  EXPECT_EQ(seen, (std::vector<TextureImage*>{without, with}));
  EXPECT_TRUE(g_calls.empty()) << g_calls.front().fn;
}

TEST_F(TexturedDrawing, BackFacesAreDarkenedOnlyWhileDarkeningIsOn) {
  MaterialEntry m = default_material_entry();
  m.r = 0.5f;
  update_material_display_values(m);
  const TexturedMaterials off = textured_materials(m, false);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(off.back.ambient_rgba[k], off.front.ambient_rgba[k]);
    EXPECT_EQ(off.back.diffuse_rgba[k], off.front.diffuse_rgba[k]);
    EXPECT_EQ(off.back.specular_rgba[k], off.front.specular_rgba[k]);
    EXPECT_EQ(off.back.emission_rgba[k], off.front.emission_rgba[k]);
  }
  const TexturedMaterials on = textured_materials(m, true);
  EXPECT_FLOAT_EQ(on.back.diffuse_rgba[0], 0.4f * on.front.diffuse_rgba[0]);
  EXPECT_FLOAT_EQ(on.back.emission_rgba[1], -0.73333335f);
  EXPECT_EQ(on.back.diffuse_rgba[3], on.front.diffuse_rgba[3]);

  // Drawn: the back's diffuse equals the front's with darkening off.
  display_values().back_face_darkening = 0;
  auto recs = model_with({surface(7, 7), texture_space({named_area(0, nullptr)})});
  cycle(recs[0], {image(kImagePng)});
  draw_textured_triangles(1, recs[0], nullptr);
  const int at = find("draw_triangles", 3);
  EXPECT_EQ(material_before(at, GL_FRONT, GL_DIFFUSE), material_before(at, GL_BACK, GL_DIFFUSE));
  EXPECT_EQ(material_before(at, GL_FRONT, GL_EMISSION), material_before(at, GL_BACK, GL_EMISSION));
}

TEST_F(TexturedDrawing, AMaterialNameOfNoMaterialDrawsWithDefault) {
  add_material(kDefaultMaterialName, 0.25f, 1.0f, 1.0f, kFactors.data());
  Words a = named_area(0, "nowhere");
  const MaterialEntry m = texture_record_material(a.data());
  EXPECT_STREQ(m.name, kDefaultMaterialName);
  EXPECT_FLOAT_EQ(m.r, 0.25f);
  clear_material_list();
  EXPECT_STREQ(texture_record_material(a.data()).name, default_material_entry().name);
  // The built-in one is lit as the list would light it: white x 0.8.
  EXPECT_FLOAT_EQ(texture_record_material(a.data()).diffuse_rgba[0], 0.8f);
}

// A surface's display triangles: two triangles over u v 0..1 and 1..2
// (positions follow u v).
std::vector<float> display_triangles() {
  std::vector<float> v;
  for (int k = 0; k < 2; ++k) {
    const float c[3][2] = {{k + 0.2f, k + 0.2f}, {k + 0.4f, k + 0.2f}, {k + 0.3f, k + 0.4f}};
    for (const auto& p : c) v.insert(v.end(), {p[0], p[1], 0, 0, 0, 1, p[0], p[1]});
  }
  return v;
}

TEST_F(TexturedDrawing, ASurfaceKeepsItsBuffersUntilItsStampChanges) {
  auto recs = model_with({surface(7, 7), texture_space({named_area(0, nullptr, nullptr)})});
  int32_t* s = recs[0];
  const std::vector<float> v = display_triangles();
  ASSERT_TRUE(draw_textured_surface(s, v.data(), 6, v.data()));
  // The textured triangle and the object's own one: two buffers, made once.
  EXPECT_EQ(textured_buffer_count(), 2u);
  EXPECT_EQ(g_buffers_made, 2);
  EXPECT_EQ(calls("draw_triangles").size(), 2u);
  ASSERT_TRUE(draw_textured_surface(s, v.data(), 6, v.data()));
  EXPECT_EQ(g_buffers_made, 2);
  EXPECT_EQ(calls("draw_triangles").size(), 4u);
  stamp_record_modified(s, 1);
  ASSERT_TRUE(draw_textured_surface(s, v.data(), 6, v.data()));
  EXPECT_EQ(g_buffers_made, 4);
  textured_drawing_forget(s);
  EXPECT_EQ(textured_object_count(), 0u);
  // Texture images off: drawn plainly by the caller.
  display_values().show_texture_images = 0;
  EXPECT_FALSE(draw_textured_surface(s, v.data(), 6, v.data()));
}

TEST_F(TexturedDrawing, RefreshingNeedsANodeAListOrAName) {
  EXPECT_EQ(refresh_textured_mesh_node(nullptr), 0);
  EXPECT_EQ(refresh_textured_node(nullptr), 0);
  EXPECT_EQ(refresh_named_textured_meshes(nullptr), 0);
  EXPECT_EQ(refresh_all_textured_meshes(), 0);
  auto recs = model_with({surface(7, 7), texture_space({named_area(0, nullptr)})});
  ModelNode* node = ModelListAdd(nullptr, recs[0], "S");
  ASSERT_NE(node, nullptr);
  const uint32_t before = get_record_modification_stamp(recs[0]);
  EXPECT_EQ(refresh_textured_mesh_node(node), 1);
  EXPECT_NE(get_record_modification_stamp(recs[0]), before);
  EXPECT_EQ(refresh_all_textured_nodes(), 1);
}

// ---- Frames ----

TEST(TextureFrames, AnOutlineEdgeIsWrappedAndCutIntoTheDomain) {
  struct Case {
    TextureSegment edge;
    std::vector<std::array<float, 4>> parts;
  } cases[] = {
      {{-0.5f, 1, 0.5f, 1}, {{3.5f, 1, 4, 1}, {0, 1, 0.5f, 1}}},
      {{1, 0.5f, 2, 1.5f}, {{1, 0.5f, 2, 1.5f}}},
      // Over both ends: three parts, each inside 0..4 by 0..2.
      {{-0.5f, -0.25f, 0.5f, 0.75f}, {{3.5f, 1.75f, 3.75f, 2}, {3.75f, 0, 4, 0.25f}, {0, 0.25f, 0.5f, 0.75f}}},
      {{1, 1.5f, 1, 2.5f}, {{1, 1.5f, 1, 2}, {1, 0, 1, 0.5f}}},
  };
  for (const Case& c : cases) {
    const std::vector<TextureSegment> got = texture_outline_edge_parts(c.edge, 4, 2);
    ASSERT_EQ(got.size(), c.parts.size()) << c.edge.x0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x0, c.parts[i][0]) << c.edge.x0 << " part " << i;
      EXPECT_FLOAT_EQ(got[i].y0, c.parts[i][1]) << c.edge.x0 << " part " << i;
      EXPECT_FLOAT_EQ(got[i].x1, c.parts[i][2]) << c.edge.x0 << " part " << i;
      EXPECT_FLOAT_EQ(got[i].y1, c.parts[i][3]) << c.edge.x0 << " part " << i;
    }
  }
  TextureSegment a, b;
  EXPECT_EQ(split_segment_at_x({0, 0, 1, 1}, &a, &b, 1), 1) << "an end on the value divides";
  EXPECT_EQ(split_segment_at_x({0, 0, 1, 1}, &a, &b, -1), 0);
  EXPECT_EQ(split_segment_at_y({0, 2, 1, 2}, &a, &b, 2), 0);
}

TEST_F(TexturedDrawing, ASelectedAreaIsGreenFramesOffDrawNothingAndAnOrphanBoxesTen) {
  auto recs = model_with({surface(7, 7), texture_space({named_area(0, nullptr)})});
  int32_t* t = get_texture_record(0, recs[0]);
  ASSERT_NE(t, nullptr);
  float rgb[3];
  texture_frame_colour(t, rgb);
  EXPECT_EQ(std::vector<float>(rgb, rgb + 3), (std::vector<float>{1.0f, 0.75f, 0.5f}));
  ModelNode* node = ModelListAdd(nullptr, t, "area");
  ASSERT_NE(node, nullptr);
  selection_add(node);
  texture_frame_colour(t, rgb);
  EXPECT_EQ(std::vector<float>(rgb, rgb + 3), (std::vector<float>{0.0f, 1.0f, 0.0f}));

  display_values().show_texture_arrows = 0;
  EXPECT_EQ(draw_surface_texture_frames(recs[0]), 0);

  // A box on the surface: B-spline spans 0..4 in both directions.
  float lo[3], hi[3];
  ASSERT_EQ(get_texture_area_box3d(t, &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]), 1);
  EXPECT_LT(hi[0] - lo[0], 3.0f);
  EXPECT_GT(hi[0] - lo[0], 0.1f);
  Words orphan = named_area(0, nullptr);
  EXPECT_EQ(get_texture_area_box3d(orphan.data(), &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]), 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(lo[k], -10.0f);
    EXPECT_EQ(hi[k], 10.0f);
  }
}

}  // namespace

}  // namespace view_textured_drawing_test
