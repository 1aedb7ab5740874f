// Texture records of the scene command stream, sent to a recording fake
// plug-in: image areas, their shared texture numbers, orientation codes,
// patterns, and the flattened-grid helper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/entity.h"
#include "core/grid.h"
#include "core/tree_edit.h"
#include "model/materials.h"
#include "render/ray_trace_window.h"
#include "texture/tests/texture_fixtures.h"
#include "transform/tests/transform_fixture.h"
#include "view/scene_settings.h"

namespace render_texture_records_test {

namespace {

namespace fs = std::filesystem;

bool recording_loader(RaylunePlugin& p) {
  p.raylune_cb_sync = [](RylSync) { return 1; };
  p.raylune_main = [](int, int) { return 1; };
  p.EndProcs = [] { return 1; };
  p.RyParseCommandLine = [](const char*, int) { return 1; };
  return true;
}

class TextureRecords : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    dir_ = fs::temp_directory_path() / ("texture_records_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "doc");
    fs::permissions(dir_, fs::perms::owner_all);
    scene_settings_reset();
    init_current_scene();
    clear_material_list();
    const MaterialEntry d = default_material_entry();
    add_material(kDefaultMaterialName, d.r, d.g, d.b, d.factor);
    host_ = std::make_unique<CRylImageDialog>();
    host_->set_plugin_loader(recording_loader);
    host_->app_data_folder = dir_;
    host_->document_folder = dir_ / "doc";
    host_->follow_view_camera = 0;
    host_->document_title = "doc";
  }
  void TearDown() override {
    host_.reset();
    fs::remove_all(dir_);
    TransformModelTest::TearDown();
  }
  void image(const std::string& name) { std::ofstream(dir_ / "doc" / name) << "x"; }
  // A cube whose TEXTURE_SPACE holds these children (a frame first unless
  // without_frame), rendered; the lines sent.
  std::vector<std::string> render_with(std::vector<Words> kids, bool without_frame = false) {
    const Off g = add_group("Cube");
    const Off cube = add_cube(g, -10, 20);
    if (!without_frame) kids.insert(kids.begin(), texture_fixtures::frame());
    const Words list = node_list(TEXTURE_SPACE, get_header_length_for_subtype(TEXTURE_SPACE), kids);
    EXPECT_NE(nextinsert(at(cube), model_buffer, list.data()), nullptr);
    build_list();
    host_->StartRender();
    host_->wait_idle();
    return host_->command_history;
  }
  static std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind(head, 0) == 0) out.push_back(l);
    return out;
  }
  static Words image_area(const char* name, float x0 = 0, float y0 = 0, float x1 = 1, float y1 = 1) {
    return texture_fixtures::area(x0, y0, x1, y1, -1, 0, name);
  }
  std::unique_ptr<CRylImageDialog> host_;
  fs::path dir_;
};

TEST_F(TextureRecords, SameImageByCaseSendsOneTexture) {
  image("a.png");
  image("A.PNG");
  const auto lines = render_with({image_area("a.png"), image_area("A.PNG")});
  const auto tex = starting(lines, "tex ");
  ASSERT_EQ(tex.size(), 1u);
  // Last area first: A.PNG is sent.
  EXPECT_EQ(tex[0], "tex " + (dir_ / "doc" / "A.PNG").string());
  const auto otx = starting(lines, "otx ");
  ASSERT_EQ(otx.size(), 2u);
  EXPECT_EQ(otx[0].substr(0, 8), "otx 1 1 ");
  EXPECT_EQ(otx[1].substr(0, 8), "otx 1 1 ");
  EXPECT_EQ(starting(lines, "map "), (std::vector<std::string>{"map 1 0"}));
  EXPECT_EQ(starting(lines, "com texture areas").size(), 1u);
}

TEST_F(TextureRecords, WoodPrefixIsCaseSensitive) {
  image("Wood1.bmp");
  image("wood2.bmp");
  const auto lines = render_with({image_area("Wood1.bmp"), image_area("wood2.bmp")});
  // wood2 comes first and takes texture 1.
  EXPECT_EQ(starting(lines, "pse "), (std::vector<std::string>{"pse 1 0 255 254"}));
  EXPECT_EQ(starting(lines, "tex ").size(), 2u);
}

TEST_F(TextureRecords, ImageAreaLines) {
  image("logo.png");
  Words a = image_area("logo.png", 0, 0, 1, 1);
  set_texture_word15(a.data(), 3002);
  const auto lines = render_with({a});
  EXPECT_EQ(starting(lines, "otx "), (std::vector<std::string>{"otx 1 1 1 0.000000 0.000000 1.000000 1.000000"}));
  EXPECT_EQ(starting(lines, "tdr "), (std::vector<std::string>{"tdr 1 1 2 6"}));
  EXPECT_EQ(starting(lines, "tmu "), (std::vector<std::string>{"tmu 1 1 3 2"}));
  EXPECT_EQ(starting(lines, "tsp "), (std::vector<std::string>{"tsp 1 1 no"}));
  EXPECT_EQ(starting(lines, "tin "), (std::vector<std::string>{"tin 1 1 no"}));
}

TEST_F(TextureRecords, MissingImageSendsNothingAndTheFirstChildNever) {
  image("b.png");
  // No frame: the first area stands where the frame would.
  const auto lines = render_with({image_area("b.png", 0, 0, 2, 2), image_area("missing.png")}, true);
  EXPECT_TRUE(starting(lines, "otx ").empty());
  EXPECT_TRUE(starting(lines, "tex ").empty());
  EXPECT_TRUE(starting(lines, "tdr ").empty());
}

TEST_F(TextureRecords, PatternKindsSendTheirLines) {
  Words checker = texture_fixtures::area(0, 0, 1, 1, 5, 0, nullptr);
  Words squares = texture_fixtures::area(0, 0, 1, 1, 6, 0, nullptr);
  const float sc[3] = {2.5f, 1, 1};
  set_texture_scale(checker.data(), sc);
  set_texture_scale(squares.data(), sc);
  const auto lines = render_with({checker, squares});
  // Squares first (last area): the float scale value.
  EXPECT_EQ(starting(lines, "sqt "), (std::vector<std::string>{"sqt 1 1 0 2.500000"}));
  EXPECT_EQ(starting(lines, "che "), (std::vector<std::string>{"che 1 1 0 20.000000"}));
  EXPECT_EQ(starting(lines, "otx "), (std::vector<std::string>{"otx 1 1 1 0.000000 0.000000 1.000000 1.000000",
                                                                "otx 1 2 1 0.000000 0.000000 1.000000 1.000000"}));
}

TEST(FlattenGridOfASurface, PatchCornersOfABezierGrid) {
  // 8 rows of 12 points: 2 x 3 patches.
  const Words s = texture_fixtures::surface(8, 12, BEZ_CTRL3);
  std::vector<int32_t> flat;
  ASSERT_EQ(FlattenGrid(s.data(), &flat, 2), 1);
  EXPECT_EQ(rec_subtype(flat.data()), FLAT);
  EXPECT_EQ(grid_row_count(flat.data()), 3);
  EXPECT_EQ(grid_row_length(flat.data()), 4);
  ASSERT_EQ(FlattenGrid(s.data(), &flat, 3), 1);
  ASSERT_EQ(grid_row_count(flat.data()), 8);
  ASSERT_EQ(grid_row_length(flat.data()), 12);
  const int32_t* first = grid_row(flat.data(), 1);
  EXPECT_EQ(rec_listtype(first), BEZ_CTRL2);
  EXPECT_EQ(rec_subtype(first), ROW);
  const int32_t* p = grid_point_2d(flat.data(), 1, 1);
  EXPECT_FLOAT_EQ(std::bit_cast<float>(p[0]), -10000);
  EXPECT_FLOAT_EQ(std::bit_cast<float>(p[1]), 10000);
  p = grid_point_2d(flat.data(), 8, 12);
  EXPECT_FLOAT_EQ(std::bit_cast<float>(p[0]), 10000);
  EXPECT_FLOAT_EQ(std::bit_cast<float>(p[1]), -10000);
}

// A Bezier surface, and a B-spline one through its Bezier patches.
class FlatFormMapping : public TextureRecords, public ::testing::WithParamInterface<int> {};

TEST_P(FlatFormMapping, TheSurfaceIsMappedThroughItsFlatForm) {
  image("logo.png");
  const Off g = add_group("Sheet");
  Words sheet = texture_fixtures::surface(8, 12, GetParam());
  set_record_word14(sheet.data(), 1);
  ASSERT_NE(lastinsert(at(g), model_buffer, sheet.data()), nullptr);
  const Off surface = off(get_last_child(at(g)));
  entity_set_draw_flags(at(surface), 0, entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS));
  set_tree_display_state(at(surface), 1);
  const Words list = texture_fixtures::texture_space({image_area("logo.png")});
  ASSERT_NE(nextinsert(at(surface), model_buffer, list.data()), nullptr);
  build_list();
  host_->StartRender();
  host_->wait_idle();
  const auto lines = host_->command_history;
  ASSERT_EQ(starting(lines, "map "), (std::vector<std::string>{"map 1 1"}));
  const auto fla = starting(lines, "fla 1 ");
  ASSERT_EQ(fla.size(), 1u);
  const std::string file = fla[0].substr(6);
  EXPECT_EQ(file.substr(file.size() - 4), ".fla");
  EXPECT_TRUE(fs::is_regular_file(file));
  // Not a kept flat form: no "tsc"; the file is a Bezier net of 8 x 12.
  EXPECT_TRUE(starting(lines, "tsc ").empty());
  std::ifstream in(file);
  std::string first;
  std::getline(in, first);
  EXPECT_FALSE(first.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, FlatFormMapping, ::testing::Values(BEZ_CTRL3, BSP_CTRL3));

}  // namespace

}  // namespace render_texture_records_test
