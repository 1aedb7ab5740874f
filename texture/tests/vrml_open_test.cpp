// .wrl files opened as File > Open opens them: the file dispatcher, the
// merge into the model and the scene lights, with the texture cache, the
// primitive files and the start-up hooks of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/shell.h"
#include "core/tests/record_fixture.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/model_init.h"
#include "texture/image_files.h"
#include "texture/texture_cache.h"
#include "vrml/vrml_import.h"
#include "vrml/vrml_lights.h"
#include "vrml/vrml_reader.h"

namespace texture_vrml_open_test {

namespace fs = std::filesystem;

namespace {


std::vector<std::string> g_boxes;
int record_box(const char* text) {
  g_boxes.emplace_back(text);
  return 1;
}

// A VRML file of the shared test models (RV_TEST_DATA).
fs::path data_file(const char* name) {
  const char* data = std::getenv("RV_TEST_DATA");
  return fs::path(data ? data : "../shared/data") / "assimp" / "wrl" / name;
}

class VrmlOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    if (!started) model_init();
    started = true;
    mesh_state_reset();
    model_block_init();
    std::string tmpl = "/tmp/vrml_open_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    texture_cache_set_dir(dir_ / "cache");
    texture_cache_install();
    set_primitives_dir(RV_PRIMITIVES_DIR);
    g_boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = record_box;
    s.msg_box_warn = record_box;
    shell_services_install(s);
    vrml_clear_lights();
    vrml_ask_missing_images = 1;
  }
  void TearDown() override {
    free_contexts(work_buffer);
    free_contexts(model_buffer);
    shell_services_reset();
    texture_cache_set_dir({});
    vrml_clear_lights();
    fs::remove_all(dir_);
  }
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // The file through the dispatcher: the objects it read.
  std::vector<int32_t*> open(const fs::path& path) {
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    int32_t* out = processfile(path, &result, &short_name, &base_name, &records);
    EXPECT_NE(out, nullptr) << path;
    EXPECT_EQ(result, IR_VRML);
    EXPECT_EQ(model_units, UNIT_M);
    if (!out) return {};
    return child_records(out);
  }
  static void expect_box(const float* box, const std::array<float, 6>& want, float tol) {
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], want[static_cast<size_t>(k)], tol) << "box word " << k;
  }
  // The box of every surface in the objects.
  static std::array<float, 6> box_of(const std::vector<int32_t*>& objs) {
    std::array<float, 6> b = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (int32_t* o : objs)
      for (int32_t* s : child_records(o)) {
        float sb[6];
        if (!get_record_cached_bbox(s, sb)) continue;
        for (int k = 0; k < 3; ++k) {
          b[static_cast<size_t>(k)] = std::min(b[static_cast<size_t>(k)], sb[k]);
          b[static_cast<size_t>(k) + 3] = std::max(b[static_cast<size_t>(k) + 3], sb[k + 3]);
        }
      }
    return b;
  }
  fs::path dir_;
};

TEST_F(VrmlOpen, WusonIsOneTriangleModelInPlaceWithItsLight) {
  const auto objs = open(data_file("Wuson.wrl"));
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(rec_subtype(objs[0]), ICKTXT);
  const auto surfs = child_records(objs[0]);
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(rec_subtype(surfs[0]), ICSURF);
  MeshContext* ctx = context_of(objs[0]);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->tri_count, 3732u);
  float box[6];
  ASSERT_TRUE(get_record_cached_bbox(surfs[0], box));
  expect_box(box, {-0.460f, -1.622f, -1.515f, 0.460f, 1.622f, 0.001f}, 1e-3f);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];

  // The document merges the records, then takes the file's lights.
  add_scene_light(model_buffer);
  add_scene_light(model_buffer);
  ASSERT_NE(merge_input_into_model(0, IR_VRML, nullptr, "Wuson", "Wuson", "", "", work_buffer), nullptr);
  vrml_apply_lights_to_scene(model_buffer);
  ASSERT_EQ(count_scene_lights(model_buffer), 1);
  float p[3], v = 0;
  get_light_position(model_buffer, 1, p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.0f);
  get_light_intensity(model_buffer, 1, &v);
  EXPECT_NEAR(v, 0.5714f, 1e-4);
  get_light_word31(model_buffer, 1, &v);
  EXPECT_EQ(v, 1.0f);
}

TEST_F(VrmlOpen, MotionCaptureRomIsOneObjectOfTwentyFourMaterialFaceSets) {
  add_scene_light(model_buffer);
  const auto objs = open(data_file("MotionCaptureROM.WRL"));
  ASSERT_EQ(objs.size(), 1u);
  const auto surfs = child_records(objs[0]);
  ASSERT_EQ(surfs.size(), 24u);
  MeshContext* ctx = context_of(objs[0]);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->tri_count, 2000u);
  int materials = 0;
  for (int32_t* s : surfs) {
    const std::string name = get_record_material_name(s);
    EXPECT_EQ(name.rfind("vrml_", 0), 0u) << name;
    if (find_material_by_name(model_buffer, name.c_str())) ++materials;
  }
  EXPECT_EQ(materials, 24);
  const auto box = box_of(objs);
  expect_box(box.data(), {-31.58f, 0.90f, -26.83f, 32.48f, 68.50f, -12.52f}, 0.01f);
  vrml_apply_lights_to_scene(model_buffer);
  EXPECT_EQ(count_scene_lights(model_buffer), 1);
}

TEST_F(VrmlOpen, AnInlinedFileAndABoxFromAnotherWorkingFolder) {
  fs::copy_file(data_file("Wuson.wrl"), dir_ / "Wuson.wrl");
  const fs::path top = write("top.wrl", "#VRML V2.0 utf8\nInline { url \"Wuson.wrl\" }\nShape { geometry Box { } }\n");
  const fs::path old = fs::current_path();
  fs::create_directories(dir_ / "elsewhere");
  fs::current_path(dir_ / "elsewhere");
  const auto objs = open(top);
  fs::current_path(old);
  ASSERT_EQ(objs.size(), 2u);
  EXPECT_EQ(rec_subtype(objs[0]), ICKTXT);
  ASSERT_NE(context_of(objs[0]), nullptr);
  EXPECT_EQ(context_of(objs[0])->tri_count, 3732u);
  EXPECT_EQ(rec_subtype(objs[1]), GROUP);
  EXPECT_STREQ(get_record_name(objs[1]), "Box");
  const auto prims = child_records(objs[1]);
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(rec_subtype(prims[0]), PRIMIT);
  EXPECT_EQ(get_record_word20(prims[0]), 64);
  float box[6];
  ASSERT_TRUE(get_record_cached_bbox(prims[0], box));
  expect_box(box, {-1, -1, -1, 1, 1, 1}, 1e-5f);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(VrmlOpen, PrimitiveShapesAreSizedPlacedAndSplitIntoTheirParts) {
  struct Case {
    const char* shape;
    const char* name;
    int32_t kind;
    size_t parts;
    std::array<float, 6> box;
    float tol;
  };
  const Case cases[] = {
      {"Box { size 4 2 6 }", "Box", 64, 1, {-2, -1, -3, 2, 1, 3}, 1e-5f},
      // seven bands of latitude: no patch edge on the equator
      {"Sphere { radius 2 }", "Sphere", 65, 1, {-2, -2, -2, 2, 2, 2}, 0.06f},
      {"Cylinder { radius 1 height 4 top FALSE }", "Cylinder", 66, 2, {-1, -2, -1, 1, 2, 1}, 1e-5f},
      // apex at y = 1, base at y = -1
      {"Cone { height 2 }", "Cone", 67, 2, {-1, -1, -1, 1, 1, 1}, 1e-5f},
  };
  for (const Case& c : cases) {
    free_contexts(work_buffer);
    const fs::path p = write("p.wrl", std::string("#VRML V2.0 utf8\nShape { geometry ") + c.shape + " }\n");
    const auto objs = open(p);
    ASSERT_EQ(objs.size(), 1u) << c.shape;
    EXPECT_STREQ(get_record_name(objs[0]), c.name);
    const auto prims = child_records(objs[0]);
    ASSERT_EQ(prims.size(), c.parts) << c.shape;
    for (int32_t* r : prims) {
      EXPECT_EQ(rec_subtype(r), PRIMIT);
      EXPECT_EQ(get_record_word20(r), c.kind);
    }
    const auto box = box_of(objs);
    expect_box(box.data(), c.box, c.tol);
  }
  EXPECT_TRUE(g_boxes.empty());
  // A Box in a Transform { translation 0 5 0 } lies between y = 4 and y = 6.
  const fs::path p = write("t.wrl", "#VRML V2.0 utf8\nTransform { translation 0 5 0 children [ Shape { geometry Box { } } ] }\n");
  const auto box = box_of(open(p));
  EXPECT_NEAR(box[1], 4, 1e-5);
  EXPECT_NEAR(box[4], 6, 1e-5);
}

// A 2 x 2 PNG image in the folder.
void write_png(const fs::path& p) {
  const uint8_t px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ASSERT_EQ(write_png_file(px, 2, 2, 3, p), 1);
}

TEST_F(VrmlOpen, TexturesAreTakenFromTheFilesFolderAndCopiedIntoTheCache) {
  write_png(dir_ / "wood.png");
  write("fake.png", "not an image");
  const std::string quad = "coord Coordinate { point [0 0 0, 2 0 0, 2 1 0, 0 1 0] } coordIndex [0 1 2 3]";
  const fs::path p = write("tex.wrl", "#VRML V2.0 utf8\n"
                                      "Shape { appearance Appearance { texture ImageTexture { url \"wood.png\" } }"
                                      " geometry IndexedFaceSet { " + quad + " } }\n"
                                      "Shape { appearance Appearance { texture ImageTexture { url \"fake.png\" } }"
                                      " geometry IndexedFaceSet { " + quad + " } }\n"
                                      "Shape { appearance Appearance { texture PixelTexture { image 2 2 1 10 20 30 40 } }"
                                      " geometry IndexedFaceSet { " + quad + " } }\n");
  vrml_ask_missing_images = 0;
  const auto objs = open(p);
  ASSERT_EQ(objs.size(), 1u);
  const auto recs = child_records(objs[0]);
  // wood.png: ICSURF and its texture space; fake.png: missing; the pixel
  // texture: ICSURF and texture space.
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(rec_subtype(recs[0]), ICSURF);
  EXPECT_EQ(rec_subtype(recs[1]), TEXTURE_SPACE);
  EXPECT_EQ(get_record_word35(recs[0]), get_record_word35(recs[1]));
  EXPECT_EQ(rec_subtype(recs[2]), ICSURF);
  EXPECT_EQ(get_record_word35(recs[2]), -1);
  EXPECT_EQ(rec_subtype(recs[4]), TEXTURE_SPACE);
  const auto areas = child_records(recs[1]);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(rec_subtype(areas[0]), FRAME);
  EXPECT_EQ(rec_subtype(areas[1]), TEXTURE_BOX);
  EXPECT_STREQ(get_texture_long_name(areas[1]), "wood.png");
  EXPECT_TRUE(fs::exists(dir_ / "cache" / "wood.png"));
  // The automatic coordinates of the 2 x 1 rectangle: u 0..1, v 0..0.5;
  // the area spans the v range, then the u range.
  const float* pts = reinterpret_cast<const float*>(rec_data(areas[1]));
  EXPECT_EQ(pts[0], 0.0f);
  EXPECT_EQ(pts[1], 0.0f);
  EXPECT_EQ(pts[4], 0.5f);
  EXPECT_EQ(pts[5], 1.0f);
  EXPECT_STREQ(get_texture_long_name(child_records(recs[4])[1]), "pixtex0000.rgb");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "The following textures were not found:\r\nfake.png");
}

// More groups than a 16-bit handle numbers: each keeps its own mesh, in the
// file's records and in the model they are merged into.
TEST_F(VrmlOpen, SeventyThousandInlinedTrianglesAreSeventyThousandMeshes) {
  write("tri.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { "
                   "point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2 -1] } }\n");
  constexpr std::size_t kGroups = 70000;
  std::string text = "#VRML V2.0 utf8\n";
  for (std::size_t i = 0; i < kGroups; ++i) text += "Inline { url \"tri.wrl\" }\n";
  const auto objs = open(write("many.wrl", text));
  ASSERT_EQ(objs.size(), kGroups);
  ASSERT_NE(merge_input_into_model(1, IR_VRML, nullptr, "many", "many", "", "", work_buffer),
            nullptr);
  const std::vector<int32_t*> groups = icktxt_groups();
  ASSERT_EQ(groups.size(), kGroups);
  std::set<const MeshContext*> meshes;
  std::size_t triangles = 0;
  for (const int32_t* g : groups) {
    const MeshContext* ctx = context_of(g);
    ASSERT_NE(ctx, nullptr);
    meshes.insert(ctx);
    triangles += ctx->tri_count;
  }
  EXPECT_EQ(meshes.size(), kGroups);
  EXPECT_EQ(triangles, kGroups);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
}

TEST_F(VrmlOpen, AFileThatIsNoVrmlLeavesTheModelAsItWas) {
  const int32_t before = rec_totlen(model_buffer);
  const fs::path p = write("bad.wrl", "solid x\nfacet normal 0 0 1\n");
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  EXPECT_EQ(processfile(p, &result, &short_name, &base_name, &records), nullptr);
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(rec_totlen(model_buffer), before);
}

}  // namespace

}  // namespace texture_vrml_open_test
