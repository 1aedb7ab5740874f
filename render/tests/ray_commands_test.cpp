// The ray-trace window's context menu and commands over a fake plug-in: what
// the menu holds on the background, on an object and while rendering; the
// highlight items by the light count; the object a geometry file's stem
// stands for; materials the plug-in knows or not; Save image's lines.
#include "render/ray_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/scene.h"
#include "model/entity_kinds.h"
#include "model/materials.h"
#include "model/selection.h"
#include "render/ray_trace_window.h"
#include "render/tests/ray_host_fixture.h"
#include "transform/tests/transform_fixture.h"
#include "view/scene.h"
#include "view/scene_settings.h"

namespace render_ray_commands_test {

namespace {

namespace fs = std::filesystem;

// The fake plug-in: an object under every point right of x = 10, its file
// named by `object_file`; it knows the material "steel" as number 7.
struct Fake {
  std::vector<std::string> lines;
  std::string object_file;
};
Fake* g_fake = nullptr;

bool fake_loader(RaylunePlugin& p) {
  p.raylune_main = [](int, int) { return 1; };
  p.EndProcs = [] { return 1; };
  p.RyParseCommandLine = [](const char* line, int) {
    g_fake->lines.emplace_back(line);
    return 1;
  };
  p.RylCmdPickObject = [](int* object, double* point, double*, const int* at) {
    if (at && at[0] < 10) return 0;
    *object = 0;
    if (point) point[0] = point[1] = point[2] = 1.0;
    return 1;
  };
  p.RylGetObject = [](int i, RylObject* o) {
    if (i != 0) return 0;
    o->file = g_fake->object_file;
    return 1;
  };
  p.RylFindMaterial = [](int, const char* name, int* n) {
    *n = std::string(name) == "steel" ? 7 : 0;
    return *n;
  };
  p.RylCmdHighlight = [](int, double* pos, double) {
    pos[0] = 5, pos[1] = 6, pos[2] = 7;
    return 1;
  };
  p.RylCmdWidth = [](double* c, double* w) {
    c[0] = 1, c[1] = 2, c[2] = 3;
    *w = 40;
    return 1;
  };
  return true;
}

// A window side whose save dialog answers JPEG at quality 50.
class SavingSide : public RylWindowSide {
 public:
  bool create() override { return true; }
  void destroy() override {}
  bool exists() const override { return true; }
  void show() override {}
  void client_size(int& w, int& h) const override { w = 64, h = 48; }
  void set_sizing(bool) override {}
  void rows_changed(int, int) override {}
  void post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex);
    todo.push_back(std::move(fn));
  }
  void drain() {
    std::vector<std::function<void()>> run;
    {
      std::lock_guard<std::mutex> lock(mutex);
      run.swap(todo);
    }
    for (auto& f : run) f();
  }
  std::mutex mutex;
  std::vector<std::function<void()>> todo;
  void message(const std::string&) override {}
  void* handle() override { return nullptr; }
  bool choose_image_file(RylSaveChoice& c) override {
    asked = c;
    if (cancel) return false;
    c.filter = 3;
    c.path = "/tmp/out.jpg";
    c.jpeg_chosen = 1;
    c.jpeg_quality = 50;
    return true;
  }
  bool copy_to_clipboard(const unsigned char* rgb, int w, int h) override {
    copied.assign(rgb, rgb + static_cast<std::size_t>(w) * h * 3);
    copied_w = w, copied_h = h;
    return true;
  }
  RylSaveChoice asked;
  bool cancel = false;
  std::vector<unsigned char> copied;
  int copied_w = 0, copied_h = 0;
};

const RylMenuItem* find(const std::vector<RylMenuItem>& menu, int id) {
  for (const RylMenuItem& i : menu) {
    if (!i.separator && i.id == id && i.submenu.empty()) return &i;
    if (const RylMenuItem* s = find(i.submenu, id)) return s;
  }
  return nullptr;
}
const RylMenuItem* titled(const std::vector<RylMenuItem>& menu, const std::string& text) {
  for (const RylMenuItem& i : menu)
    if (i.text == text) return &i;
  return nullptr;
}

class RayCommands : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    g_fake = &fake_;
    dir_ = fs::temp_directory_path() / ("ray_commands_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    host_ = ray_host_fixture::make_host(fake_loader, dir_);
    const MaterialEntry d = default_material_entry();
    add_material("steel", 0.5f, 0.5f, 0.5f, d.factor);
    add_material("glass", 0.9f, 0.9f, 1.0f, d.factor);
    const Off g = add_group("Cube");
    cube_ = add_cube(g, -10, 20);
    build_list();
    const float dir[3] = {0, 0, 1};
    create_scene_record(model_buffer, dir);
    add_scene_light(model_buffer);
    fake_.object_file = "/work/" + std::to_string(get_record_modification_stamp(at(cube_))) + ".dat";
    host_->StartRender();
    host_->wait_idle();
    host_->run_posted();
    host_->wait_idle();
    fake_.lines.clear();
  }
  void TearDown() override {
    host_.reset();
    g_fake = nullptr;
    ryl_start_batch_hook() = nullptr;
    fs::remove_all(dir_);
    TransformModelTest::TearDown();
  }
  std::vector<std::string> sent() {
    host_->wait_idle();
    if (auto* s = dynamic_cast<SavingSide*>(host_->window_side())) s->drain();
    host_->run_posted();
    host_->wait_idle();
    return fake_.lines;
  }
  Fake fake_;
  std::unique_ptr<CRylImageDialog> host_;
  fs::path dir_;
  Off cube_ = 0;
};

}  // namespace

TEST(ObjectFiles, TheStemIsTheStamp) {
  const struct {
    const char* file;
    bool number;
    unsigned long stamp;
  } cases[] = {{"123.dat", true, 123},     {"/w/x/123.dat", true, 123}, {"C:\\w\\55.dat", true, 55},
               {"part_77.dat", true, 77},  {"abc.dat", false, 0},       {"12a.dat", false, 0},
               {"/w/.dat", false, 0},      {"", false, 0}};
  for (const auto& c : cases) {
    unsigned long stamp = 0;
    EXPECT_EQ(stamp_of_object_file(c.file, &stamp), c.number) << c.file;
    if (c.number) {
      EXPECT_EQ(stamp, c.stamp) << c.file;
    }
  }
}

TEST_F(RayCommands, TheBackgroundGivesNoDescriptionAndNoMaterials) {
  const std::vector<RylMenuItem> menu = host_->BuildContextMenu(2, 2);
  EXPECT_EQ(host_->picked_object, nullptr);
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.front().id, ID_RAYLUNE_REDRAW);
  EXPECT_EQ(titled(menu, "Material"), nullptr);
  for (int id : {ID_RAYLUNE_ZOOM, ID_RAYLUNE_SAVEIMAGE, ID_RAYLUNE_STARTBATCH, ID_RAYLUNE_COPYIMAGE,
                 kRylCancelCommand})
    EXPECT_NE(find(menu, id), nullptr) << id;
  // Batch process... stays greyed until the batch renderer is installed.
  EXPECT_FALSE(find(menu, ID_RAYLUNE_STARTBATCH)->enabled);
  EXPECT_EQ(find(menu, kRylCancelCommand)->text, "&Quit");
  EXPECT_EQ(host_->menu_open, 1);
  host_->EndContextMenu();
  EXPECT_EQ(host_->menu_open, 0);
}

TEST_F(RayCommands, AnObjectOfTheModelIsDescribedAndGetsTheMaterials) {
  const std::vector<RylMenuItem> menu = host_->BuildContextMenu(30, 20);
  EXPECT_EQ(host_->picked_object, at(cube_));
  EXPECT_EQ(host_->picked_number, 1);
  ASSERT_GE(menu.size(), 2u);
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_EQ(menu[0].text, node_label_text(node_of(cube_)));
  EXPECT_FALSE(menu[0].text.empty());
  EXPECT_TRUE(menu[1].separator);
  const RylMenuItem* materials = titled(menu, "Material");
  ASSERT_NE(materials, nullptr);
  ASSERT_EQ(materials->submenu.size(), 3u);
  EXPECT_EQ(materials->submenu[1].text, "steel");
  EXPECT_EQ(materials->submenu[1].id, kRylMaterialItems + 1);
  // The object's own material carries the check mark.
  EXPECT_TRUE(materials->submenu[0].checked);
  EXPECT_FALSE(materials->submenu[1].checked);
}

TEST_F(RayCommands, AStemThatIsNoNumberSelectsNothing) {
  fake_.object_file = "/work/floor.dat";
  const std::vector<RylMenuItem> menu = host_->BuildContextMenu(30, 20);
  EXPECT_EQ(host_->picked_object, nullptr);
  EXPECT_EQ(titled(menu, "Material"), nullptr);
  EXPECT_EQ(menu.front().id, ID_RAYLUNE_REDRAW);
}

TEST_F(RayCommands, HighlightItemsFollowTheLightCount) {
  std::vector<RylMenuItem> menu = host_->BuildContextMenu(2, 2);
  const RylMenuItem* one = find(menu, kRylLightItems);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->text, "Position &highlight");
  EXPECT_TRUE(one->submenu.empty());
  add_scene_light(model_buffer);
  add_scene_light(model_buffer);
  menu = host_->BuildContextMenu(2, 2);
  const RylMenuItem* sub = titled(menu, "Position &highlight");
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->submenu.size(), 3u);
  EXPECT_EQ(sub->submenu[2].text, "Light 3");
  EXPECT_EQ(sub->submenu[2].id, kRylLightItems + 2);
}

TEST_F(RayCommands, WhileRenderingOnlyStopSaveAndCopy) {
  host_->busy = 1;
  const std::vector<RylMenuItem> menu = host_->BuildContextMenu(30, 20);
  host_->busy = 0;
  std::vector<int> ids;
  for (const RylMenuItem& i : menu) ids.push_back(i.id);
  EXPECT_EQ(ids, (std::vector<int>{ID_RAYLUNE_STOPRENDER, ID_RAYLUNE_SAVEIMAGE, ID_RAYLUNE_COPYIMAGE}));
  EXPECT_EQ(host_->picked_object, nullptr);
}

TEST_F(RayCommands, AMaterialThePlugInDoesNotKnowOnlyRenamesTheObject) {
  host_->BuildContextMenu(30, 20);
  ASSERT_TRUE(host_->OnMenuCommand(kRylMaterialItems + 2));  // "glass"
  EXPECT_STREQ(get_record_material_name(at(cube_)), "glass");
  EXPECT_TRUE(sent().empty());

  host_->BuildContextMenu(30, 20);
  ASSERT_TRUE(host_->OnMenuCommand(kRylMaterialItems + 1));  // "steel"
  EXPECT_STREQ(get_record_material_name(at(cube_)), "steel");
  EXPECT_EQ(sent(), (std::vector<std::string>{"cma 1 7", "dra"}));
}

TEST_F(RayCommands, JpegSendsItsQualityFirstAndOnlyThatIsRecorded) {
  auto side = std::make_unique<SavingSide>();
  SavingSide* s = side.get();
  host_->set_window_side(std::move(side));
  const std::size_t before = host_->command_history.size();
  ASSERT_TRUE(host_->OnMenuCommand(ID_RAYLUNE_SAVEIMAGE));
  EXPECT_EQ(s->asked.file_name, "Cube.tif");
  EXPECT_EQ(s->asked.filter, 1);
  EXPECT_EQ(sent(), (std::vector<std::string>{"jpg 50", "sav /tmp/out.jpg"}));
  ASSERT_EQ(host_->command_history.size(), before + 1);
  EXPECT_EQ(host_->command_history.back(), "jpg 50");
  EXPECT_EQ(host_->save_filter, 3);
  EXPECT_EQ(host_->save_extension, ".jpg");
  EXPECT_EQ(host_->image_path, "/tmp/out.jpg");
}

TEST_F(RayCommands, ZoomFollowsThePlugInsAnswerIntoTheScene) {
  const double centre[2] = {32, 24};
  host_->FinishZoom(centre, 16);
  EXPECT_EQ(sent(), (std::vector<std::string>{"cnt 1.000 2.000 3.000", "wid 40.000", "dra"}));
  float t[3] = {0, 0, 0}, size = 0;
  ASSERT_TRUE(get_scene_target(model_buffer, t));
  ASSERT_TRUE(get_scene_view_size(model_buffer, &size));
  EXPECT_EQ(t[2], 3.0f);
  EXPECT_EQ(size, 40.0f);
}

TEST_F(RayCommands, ShadowsSwitchInTheSceneAndThePlugIn) {
  for (const int on : {1 - host_->shadows, host_->shadows}) {
    fake_.lines.clear();
    ASSERT_TRUE(host_->OnMenuCommand(ID_RAYLUNE_SHADOWS));
    int32_t v = -1;
    ASSERT_TRUE(get_scene_shadows(model_buffer, &v));
    EXPECT_EQ(v, on);
    EXPECT_EQ(sent(), (std::vector<std::string>{on ? "csh y" : "csh n", "dra"}));
    // The menu shows the state.
    EXPECT_EQ(find(host_->BuildContextMenu(2, 2), ID_RAYLUNE_SHADOWS)->checked, on != 0);
  }
}

TEST_F(RayCommands, SelectObjectSelectsThePickedObjectAlone) {
  ASSERT_TRUE(host_->OnMenuCommand(ID_RAYLUNE_SELECTOBJECT));
  EXPECT_EQ(selection_count(), 1);
  EXPECT_EQ(selection_first_node(), node_of(cube_));
  fake_.object_file = "/work/7x.dat";
  selection_clear();
  host_->OnMenuCommand(ID_RAYLUNE_SELECTOBJECT);
  EXPECT_EQ(selection_count(), 0);
}

TEST_F(RayCommands, AHighlightMovesItsLightAndALightBeyondTheSceneNothing) {
  // Without a mouse state the picture's centre is the point.
  ASSERT_TRUE(host_->OnMenuCommand(kRylLightItems));
  float p[3] = {0, 0, 0};
  ASSERT_TRUE(get_light_position(model_buffer, 1, p));
  EXPECT_EQ(p[2], 7.0f);
  EXPECT_EQ(sent(), (std::vector<std::string>{"spo 1 5.000 6.000 7.000", "dra"}));
  add_scene_light(model_buffer);
  fake_.lines.clear();
  ASSERT_TRUE(host_->OnMenuCommand(kRylLightItems + 2));  // light 3 of 2
  EXPECT_TRUE(sent().empty());
}

TEST_F(RayCommands, ACancelledSaveSendsNothingAndCopyHandsThePicture) {
  auto side = std::make_unique<SavingSide>();
  SavingSide* s = side.get();
  host_->set_window_side(std::move(side));
  s->cancel = true;
  ASSERT_TRUE(host_->OnMenuCommand(ID_RAYLUNE_SAVEIMAGE));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(host_->image_path, "");
  ASSERT_TRUE(host_->OnMenuCommand(ID_RAYLUNE_COPYIMAGE));
  EXPECT_EQ(s->copied_w, host_->client_width);
  EXPECT_EQ(s->copied_h, host_->client_height);
  EXPECT_EQ(s->copied.size(), host_->image().size());
}

TEST_F(RayCommands, TheCameraGoesToTheEyeAndBack) {
  ViewPanes& panes = view_panes();
  PaneCamera& cam = panes.camera[static_cast<std::size_t>(panes.active_pane)];
  cam.eye = {10, 20, 30};
  cam.target = {1, 2, 3};
  panes.half_extent[static_cast<std::size_t>(panes.active_pane)] = {25, 20};
  ASSERT_TRUE(host_->OnMenuCommand(ID_RAYLUNE_MOVECAMERATOEYE));
  float e[3] = {0, 0, 0}, t[3] = {0, 0, 0}, size = 0;
  ASSERT_TRUE(get_scene_eye(model_buffer, e));
  ASSERT_TRUE(get_scene_target(model_buffer, t));
  ASSERT_TRUE(get_scene_view_size(model_buffer, &size));
  EXPECT_EQ(e[2], 30.0f);
  EXPECT_EQ(t[1], 2.0f);
  EXPECT_EQ(size, 50.0f);
  EXPECT_EQ(host_->view_width, 50.0f);

  // The scene's camera back into the pane: its visible area s wide.
  set_scene_eye(model_buffer, 0, -100, 0);
  set_scene_target(model_buffer, 0, 0, 0);
  set_scene_view_size(model_buffer, 40);
  EXPECT_FALSE(sent().empty());  // camera, lights and a render for the first
  fake_.lines.clear();
  ASSERT_TRUE(host_->OnMenuCommand(ID_RAYLUNE_MOVEEYETOCAMERA));
  EXPECT_EQ(cam.eye[1], -100.0);
  EXPECT_EQ(cam.target[1], 0.0);
  EXPECT_DOUBLE_EQ(panes.half_extent[static_cast<std::size_t>(panes.active_pane)][0], 20.0);
  // The ray tracer is not told.
  EXPECT_TRUE(sent().empty());
}

}  // namespace render_ray_commands_test
