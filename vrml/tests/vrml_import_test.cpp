// The VRML import: traversal, face sets, lights, inline images and failures,
// on small files of each node kind.
#include "vrml/vrml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "vrml/tests/vrml_import_boxes.h"
#include "vrml/tests/vrml_text_file.h"
#include "vrml/vrml_convert.h"
#include "vrml/vrml_import.h"
#include "vrml/vrml_lights.h"
#include "vrml/vrml_pixtex.h"

namespace vrml_vrml_import_test {

namespace {

struct Tri {
  std::array<float, 9> p{};
  std::array<float, 9> rgb{};
  std::array<float, 6> uv{};
  int32_t texture = -1;
  int32_t set = 0;
};

std::vector<std::string>& g_boxes = g_vrml_boxes;

MeshContext* context_of(const int32_t* g) { return mesh_context_from_handle(get_record_word26_ptr(g)); }

// The triangles of an object's mesh, ordered by their ids.
std::vector<Tri> triangles_of(const int32_t* object) {
  std::vector<Tri> out;
  MeshContext* ctx = context_of(object);
  EXPECT_NE(ctx, nullptr);
  if (!ctx || !ctx->tree) return out;
  TriCell* list = nullptr;
  int count = 0;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, &count, ctx);
  std::vector<std::pair<int32_t, Tri>> byid;
  for (TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    Tri r;
    for (int k = 0; k < 3; ++k) {
      r.p[3 * k] = t->v[k]->x;
      r.p[3 * k + 1] = t->v[k]->y;
      r.p[3 * k + 2] = t->v[k]->z;
    }
    float rgb[3][3];
    toptri_get_corner_colors(t, rgb);
    for (int k = 0; k < 9; ++k) r.rgb[static_cast<size_t>(k)] = rgb[k / 3][k % 3];
    if (const TexCorners* tc = toptri_tex(t)) {
      r.texture = tc->texture;
      std::copy(tc->uv, tc->uv + 6, r.uv.begin());
    }
    r.set = toptri_set_id(t);
    byid.emplace_back(t->id, r);
  }
  trilist_free(&list, ctx);
  std::sort(byid.begin(), byid.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& e : byid) out.push_back(e.second);
  return out;
}

void free_contexts(int32_t* root) {
  rec_for_each_child(root, [](int32_t* g) {
    if (MeshContext* ctx = context_of(g)) {
      mesh_context_free(ctx);
      set_record_word26_ptr(g, 0);
    }
    return true;
  });
}

class VrmlImport : public ::testing::Test {
 protected:
  void SetUp() override {
    vrml_import_test_reset();
    vrml_nonconvex_option = 0;
    vrml_texture_cache_dir = nullptr;
  }
  void TearDown() override {
    free_contexts(work_buffer);
    shell_services_reset();
    vrml_texture_cache_dir = nullptr;
    vrml_clear_lights();
  }
  // Reads the text as a .wrl file; the objects of the result.
  std::vector<int32_t*> read(const std::string& text, int expect = 1) {
    const auto path = files_.write("in.wrl", text);
    EXPECT_EQ(read_vrml_file(path), expect);
    return child_records(work_buffer);
  }
  VrmlFiles files_;
};

constexpr const char* kV2 = "#VRML V2.0 utf8\n";
constexpr const char* kV1 = "#VRML V1.0 ascii\n";

std::string shape(const std::string& points, const std::string& index, const std::string& more = "") {
  return "Shape { geometry IndexedFaceSet { coord Coordinate { point [" + points + "] } coordIndex [" +
         index + "] " + more + " } }\n";
}

constexpr const char* kQuad = "0 0 0, 1 0 0, 1 1 0, 0 1 0";

TEST_F(VrmlImport, ConvexQuadIsAFanAndNonConvexFacesGoThroughTheTriangulator) {
  auto objs = read(std::string(kV2) + shape(kQuad, "0 1 2 3 -1"));
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(rec_subtype(objs[0]), ICKTXT);
  const auto tris = triangles_of(objs[0]);
  ASSERT_EQ(tris.size(), 2u);
  // (0, 1, 2) then (0, 2, 3).
  EXPECT_EQ(tris[0].p, (std::array<float, 9>{0, 0, 0, 1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(tris[1].p, (std::array<float, 9>{0, 0, 0, 1, 1, 0, 0, 1, 0}));
  free_contexts(work_buffer);

  // An L-shaped hexagon, not convex: four triangles inside the outline.
  objs = read(std::string(kV2) + shape("0 0 0, 2 0 0, 2 1 0, 1 1 0, 1 2 0, 0 2 0", "0 1 2 3 4 5 -1",
                                       "convex FALSE"));
  auto tris2 = triangles_of(objs[0]);
  ASSERT_EQ(tris2.size(), 4u);
  double area = 0;
  for (const Tri& t : tris2) {
    area += 0.5 * std::fabs((t.p[3] - t.p[0]) * (t.p[7] - t.p[1]) - (t.p[6] - t.p[0]) * (t.p[4] - t.p[1]));
    for (int k = 0; k < 3; ++k) {
      const float x = (t.p[0] + t.p[3] + t.p[6]) / 3, y = (t.p[1] + t.p[4] + t.p[7]) / 3;
      EXPECT_FALSE(x > 1 && y > 1) << "a triangle outside the L";
    }
  }
  EXPECT_NEAR(area, 3.0, 1e-5);
  free_contexts(work_buffer);

  // The dialog's option takes every face set as not convex.
  vrml_nonconvex_option = 1;
  objs = read(std::string(kV2) + shape("0 0 0, 2 0 0, 2 1 0, 1 1 0, 1 2 0, 0 2 0", "0 1 2 3 4 5 -1"));
  EXPECT_EQ(triangles_of(objs[0]).size(), 4u);
}

TEST_F(VrmlImport, ShortFacesGiveNoTrianglesButTheFaceSetKeepsItsRecord) {
  const auto objs = read(std::string(kV2) + shape(kQuad, "0 1 -1 2 -1"));
  ASSERT_EQ(objs.size(), 1u);
  const auto surfs = child_records(objs[0]);
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(rec_subtype(surfs[0]), ICSURF);
  EXPECT_EQ(get_record_word20(surfs[0]), 2);
  EXPECT_TRUE(triangles_of(objs[0]).empty());
}

TEST_F(VrmlImport, AnIndexOutsideItsListSkipsItsFaceAndIsReportedOnce) {
  const auto objs = read(std::string(kV2) + shape(kQuad, "0 1 2 -1 0 2 7 -1 0 2 3 -1 -5 1 2 -1"));
  EXPECT_EQ(triangles_of(objs[0]).size(), 2u);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("2 faces in 1 face sets were skipped"), std::string::npos) << g_boxes[0];
}

TEST_F(VrmlImport, TransformsComposeInnermostFirst) {
  struct Case {
    std::string wrl;
    float x, y, z;
  };
  const std::string point = "Shape { geometry IndexedFaceSet { coord Coordinate { point [1 0 0, 1 0 1, 1 1 1] } coordIndex [0 1 2] } }";
  const Case cases[] = {
      // rotation first, translation last
      {std::string(kV2) + "Transform { translation 1 0 0 rotation 0 0 1 1.5708 children [" + point + "] }", 1, 1, 0},
      // the inner Transform acts first
      {std::string(kV2) + "Transform { scale 2 2 2 children [ Transform { translation 1 0 0 children [" + point +
           "] } ] }", 4, 0, 0},
      // VRML 1.0: two Transforms in a row apply to what follows, the second first;
      // scaleFactor is the VRML 1.0 scale
      {std::string(kV1) + "Separator { Transform { translation 1 0 0 } Transform { scaleFactor 3 3 3 } "
                          "Coordinate3 { point [1 0 0, 1 0 1, 1 1 1] } IndexedFaceSet { coordIndex [0 1 2] } }",
       4, 0, 0},
      // A TransformSeparator ends its children's transformations
      {std::string(kV1) + "Separator { TransformSeparator { Translation { translation 5 0 0 } } "
                          "Coordinate3 { point [1 0 0, 1 0 1, 1 1 1] } IndexedFaceSet { coordIndex [0 1 2] } }",
       1, 0, 0},
      // A 2.0 Transform applies only to its children
      {std::string(kV2) + "Transform { translation 9 0 0 } " + point, 1, 0, 0},
  };
  for (const Case& c : cases) {
    free_contexts(work_buffer);
    const auto objs = read(c.wrl);
    ASSERT_EQ(objs.size(), 1u) << c.wrl;
    const auto tris = triangles_of(objs[0]);
    ASSERT_EQ(tris.size(), 1u) << c.wrl;
    EXPECT_NEAR(tris[0].p[0], c.x, 1e-4) << c.wrl;
    EXPECT_NEAR(tris[0].p[1], c.y, 1e-4) << c.wrl;
    EXPECT_NEAR(tris[0].p[2], c.z, 1e-4) << c.wrl;
  }
}

TEST_F(VrmlImport, GroupingNodesDecideWhatConvertsAndWhatStartsAnObject) {
  const std::string s = shape(kQuad, "0 1 2 -1");
  struct Case {
    std::string body;
    size_t objects;
    size_t surfaces_in_first;
  };
  const Case cases[] = {
      {"Group { children [" + s + s + "] }", 1, 2},  // one object, two face sets
      {"Switch { whichChoice -1 choice [" + s + s + s + "] }", 0, 0},  // -1: nothing
      {"Switch { whichChoice 2 choice [" + s + s + "] }", 0, 0},
      {"Switch { whichChoice -2 choice [" + s + "] }", 0, 0},
      {"Switch { whichChoice 1 choice [" + s + s + "] }", 1, 1},
      {"LOD { level [" + s + s + s + "] }", 1, 1},  // the first level only
      {"Group { children [" + s + "] } LOD { level [" + s + "] } " + s, 3, 1},
  };
  for (const Case& c : cases) {
    free_contexts(work_buffer);
    const auto objs = read(std::string(kV2) + c.body);
    ASSERT_EQ(objs.size(), c.objects) << c.body;
    if (c.objects > 0) {
      EXPECT_EQ(child_records(objs[0]).size(), c.surfaces_in_first) << c.body;
    }
  }
}

TEST_F(VrmlImport, TwoFaceSetsOfOneObjectShareAContextAndAreNumberedInTurn) {
  const auto objs = read(std::string(kV2) + shape(kQuad, "0 1 2 -1") + shape(kQuad, "0 2 3 -1"));
  ASSERT_EQ(objs.size(), 1u);
  const auto surfs = child_records(objs[0]);
  ASSERT_EQ(surfs.size(), 2u);
  EXPECT_EQ(get_record_word34(surfs[1]), get_record_word34(surfs[0]) + 1);
  const auto tris = triangles_of(objs[0]);
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_EQ(tris[0].set, get_record_word34(surfs[0]));
  EXPECT_EQ(tris[1].set, get_record_word34(surfs[1]));
  float box[6];
  ASSERT_TRUE(get_record_cached_bbox(surfs[1], box));
  EXPECT_FLOAT_EQ(box[0], 0);
  EXPECT_FLOAT_EQ(box[4], 1);
}

TEST_F(VrmlImport, ColoursPerFacePerVertexAndClamped) {
  // Per face, no colorIndex: the first face red, the second green.
  auto objs = read(std::string(kV2) + shape(kQuad, "0 1 2 -1 0 2 3 -1",
                                            "colorPerVertex FALSE color Color { color [1 0 0, 0 1 0] }"));
  auto tris = triangles_of(objs[0]);
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_EQ(tris[0].rgb[0], 1.0f);
  EXPECT_EQ(tris[0].rgb[1], 0.0f);
  EXPECT_EQ(tris[1].rgb[0], 0.0f);
  EXPECT_EQ(tris[1].rgb[1], 1.0f);
  free_contexts(work_buffer);
  // Per vertex with a colorIndex of another length: picked by coordIndex;
  // 1.5 is kept as 1 and -0.2 as 0.
  objs = read(std::string(kV2) + shape(kQuad, "0 1 2 -1",
                                       "colorIndex [0] color Color { color [1.5 0 0, 0 -0.2 1, 0 0 1, 1 1 1] }"));
  tris = triangles_of(objs[0]);
  ASSERT_EQ(tris.size(), 1u);
  EXPECT_EQ(tris[0].rgb[0], 1.0f);
  EXPECT_EQ(tris[0].rgb[4], 0.0f);
  EXPECT_EQ(tris[0].rgb[5], 1.0f);
  EXPECT_EQ(tris[0].rgb[8], 1.0f);
}

TEST_F(VrmlImport, MaterialsGoIntoTheModelAndColourTheFaceSet) {
  const std::string mat = "appearance Appearance { material Material { diffuseColor 0.2 0.4 0.6 } } ";
  const auto objs = read(std::string(kV2) + "Shape { " + mat +
                         "geometry IndexedFaceSet { coord Coordinate { point [" + kQuad +
                         "] } coordIndex [0 1 2] } }");
  const auto surfs = child_records(objs[0]);
  ASSERT_EQ(surfs.size(), 1u);
  const std::string name = get_record_material_name(surfs[0]);
  EXPECT_EQ(name.rfind("vrml_", 0), 0u);
  const int32_t* m = find_material_by_name(model_buffer, name.c_str());
  ASSERT_NE(m, nullptr);
  float r = 0, g = 0, b = 0;
  vrml_material_colour(m, &r, &g, &b);
  EXPECT_FLOAT_EQ(g, 0.4f);
  const auto tris = triangles_of(objs[0]);
  EXPECT_FLOAT_EQ(tris[0].rgb[2], 0.6f);
}

TEST_F(VrmlImport, AutomaticTextureAxesFollowTheWidestExtents) {
  // A 2 x 1 rectangle in x and y: u along x 0..1, v along y 0..0.5.
  const float pts[] = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
  const VrmlTextureAxes a = vrml_auto_texture_axes(pts);
  EXPECT_EQ(a.s_axis, 0);
  EXPECT_EQ(a.t_axis, 1);
  EXPECT_EQ(a.extent, 2.0f);
  EXPECT_EQ((2 - a.s_min) / a.extent, 1.0f);
  EXPECT_EQ((1 - a.t_min) / a.extent, 0.5f);
  // Equal extents: x before y before z.
  const float cube[] = {0, 0, 0, 1, 1, 1};
  const VrmlTextureAxes c = vrml_auto_texture_axes(cube);
  EXPECT_EQ(c.s_axis, 0);
  EXPECT_EQ(c.t_axis, 1);
  // All points at one place: extent 0, no division.
  const float one[] = {3, 3, 3, 3, 3, 3};
  EXPECT_EQ(vrml_auto_texture_axes(one).extent, 0.0f);
}

TEST_F(VrmlImport, MissingTexturesAreListedInOneReportAndUnsafeNamesCountAsMissing) {
  vrml_ask_missing_images = 0;
  std::string wrl = kV2;
  for (const char* url : {"/etc/passwd", "../../x.png", "http://example.org/a.png"})
    wrl += "Shape { appearance Appearance { texture ImageTexture { url \"" + std::string(url) +
           "\" } } geometry IndexedFaceSet { coord Coordinate { point [" + kQuad + "] } coordIndex [0 1 2] } }\n";
  const auto objs = read(wrl);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0],
            "The following textures were not found:\r\n/etc/passwd\r\n../../x.png\r\nhttp://example.org/a.png");
  // Untextured: no texture space, no texture id on the triangles.
  for (int32_t* s : child_records(objs[0])) EXPECT_EQ(rec_subtype(s), ICSURF);
  for (const Tri& t : triangles_of(objs[0])) EXPECT_EQ(t.texture, -1);
  EXPECT_EQ(vrml_ask_missing_images, 1);
}

TEST_F(VrmlImport, PixelTexturesAreWrittenAsRawRgbFilesUnderTheFirstFreeNumber) {
  static std::filesystem::path cache;
  cache = files_.dir() / "cache";
  std::filesystem::create_directories(cache);
  vrml_texture_cache_dir = [] { return cache; };
  std::string name;
  ASSERT_EQ(vrml_write_pixel_texture(2, 2, 1, {10, 20, 30, 40}, name), 1);
  EXPECT_EQ(name, "pixtex0000.rgb");
  std::ifstream in(cache / name, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, (std::vector<unsigned char>{2, 0, 0, 0, 2, 0, 0, 0, 30, 30, 30, 40, 40, 40, 10, 10, 10, 20, 20, 20}));
  // The next free number; RGBA loses its alpha.
  files_.write("cache/pixtex0001.rgb", "x");
  ASSERT_EQ(vrml_write_pixel_texture(1, 1, 4, {1, 2, 3, 4}, name), 1);
  EXPECT_EQ(name, "pixtex0002.rgb");
  EXPECT_EQ(std::filesystem::file_size(cache / name), 11u);
  // No image, or no cache: nothing.
  EXPECT_EQ(vrml_write_pixel_texture(0, 0, 3, {}, name), 0);
  EXPECT_TRUE(name.empty());
  vrml_texture_cache_dir = nullptr;
  EXPECT_EQ(vrml_write_pixel_texture(1, 1, 3, {1, 2, 3}, name), 0);
}

TEST_F(VrmlImport, LightsWaitForTheSceneAndReplaceItsLights) {
  const auto objs = read(std::string(kV2) +
                         "Transform { translation 10 0 0 children [ PointLight { location 1 2 3 attenuation 0.25 0 0 } ] }\n"
                         "DirectionalLight { direction 0 0 -1 on FALSE intensity 0.5 }\n"
                         "SpotLight { beamWidth 0.785398 }\n");
  EXPECT_TRUE(objs.empty());
  ASSERT_EQ(vrml_lights().size(), 3u);
  add_scene_light(model_buffer);
  add_scene_light(model_buffer);
  vrml_apply_lights_to_scene(model_buffer);
  ASSERT_EQ(count_scene_lights(model_buffer), 3);
  float p[3], v = 0;
  // The point light keeps its own location.
  get_light_position(model_buffer, 1, p);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[2], 3.0f);
  get_light_word31(model_buffer, 1, &v);
  EXPECT_EQ(v, 0.25f);
  get_light_position(model_buffer, 2, p);
  EXPECT_EQ(p[1], 100.0f);
  get_light_target(model_buffer, 2, p);
  EXPECT_EQ(p[2], -1.0f);
  get_light_intensity(model_buffer, 2, &v);
  EXPECT_EQ(v, -0.5f);  // on FALSE
  get_light_spot_angle(model_buffer, 3, &v);
  EXPECT_NEAR(v, 45.0f, 1e-3);
  EXPECT_TRUE(vrml_lights().empty());
  // A file without lights leaves the scene's lights alone.
  read(std::string(kV2) + shape(kQuad, "0 1 2"));
  vrml_apply_lights_to_scene(model_buffer);
  EXPECT_EQ(count_scene_lights(model_buffer), 3);
}

// Without room for the lights (growth refused) the scene keeps its lights.
TEST_F(VrmlImport, LightsWithoutRoomLeaveTheSceneAlone) {
  add_scene_light(model_buffer);
  add_scene_light(model_buffer);
  const float at[3] = {1, 2, 3};
  VrmlLightValues v;
  v.position = at;
  const std::size_t count = model_buffer_capacity / 200 + 1;
  for (std::size_t i = 0; i < count; ++i) vrml_add_light(kVrmlPointLight, v);
  const std::vector<int32_t> words(model_buffer, model_buffer + rec_totlen(model_buffer));
  fixed_arena_megabytes = 4;  // the store refuses model growth
  vrml_apply_lights_to_scene(model_buffer);
  fixed_arena_megabytes = 0;
  EXPECT_EQ(std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer)), words);
  EXPECT_EQ(count_scene_lights(model_buffer), 2);
  EXPECT_TRUE(vrml_lights().empty());
}

TEST_F(VrmlImport, LightsOfAnImportNeverAppliedDoNotJoinTheNextFile) {
  read(std::string(kV2) + "PointLight { }\n");
  read(std::string(kV2) + "PointLight { location 5 5 5 }\n");
  ASSERT_EQ(vrml_lights().size(), 1u);
  EXPECT_EQ(vrml_lights()[0].position[0], 5.0);
}

TEST_F(VrmlImport, AFileWithoutNodesIsRefusedWithAMessageAndChangesNothing) {
  init_record(work_buffer, NODE, ROOT);
  work_buffer[W_DATALEN] = 0;
  const int32_t before = rec_totlen(model_buffer);
  for (const char* text : {"", "#VRML V2.0 utf8\n", "not a VRML file at all", "#VRML V2.0 utf8\n}}}"}) {
    g_boxes.clear();
    const auto path = files_.write("bad.wrl", text);
    EXPECT_EQ(read_vrml_file(path), 0) << text;
    EXPECT_EQ(g_boxes.size(), 1u) << text;
    EXPECT_EQ(rec_totlen(model_buffer), before);
    EXPECT_EQ(rec_datalen(work_buffer), 0);
  }
  EXPECT_EQ(read_vrml_file(files_.dir() / "missing.wrl"), 0);
}

TEST_F(VrmlImport, AFileOfNodesWithoutShapesGivesAnEmptyRoot) {
  EXPECT_TRUE(read(std::string(kV1) + "Info { string \"x\" } Material { }").empty());
  EXPECT_EQ(rec_subtype(work_buffer), ROOT);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(VrmlImport, MissingPrimitiveFilesAreReportedAndAddNothing) {
  // No reader of primitive files is installed here: the box cannot be read.
  const auto objs = read(std::string(kV2) + "Shape { geometry Box { } }\n");
  EXPECT_TRUE(objs.empty());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Couldn't open primitive file: /primitives/cobj_box");
  // A cylinder keeps its group even so.
  g_boxes.clear();
  const auto cyl = read(std::string(kV2) + "Shape { geometry Cylinder { } }\n");
  ASSERT_EQ(cyl.size(), 1u);
  EXPECT_STREQ(get_record_name(cyl[0]), "Cylinder");
  EXPECT_EQ(g_boxes.size(), 1u);
}

}  // namespace

}  // namespace vrml_vrml_import_test
