// The ray-trace host with a recording fake plug-in: which commands the scene
// command file keeps, the scene of a cube with one light and one material
// as its golden command file, the camera, light and material lines, the
// numbering of the command files, stops, closes and resizes while and after
// a render, and the frame block's status as another process sees it.
#include "render/ray_trace_window.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/scene.h"
#include "core/shell.h"
#include "model/materials.h"
#include "platform/shared_memory.h"
#include "render/tests/ray_host_fixture.h"
#include "transform/tests/transform_fixture.h"
#include "view/scene_settings.h"

namespace render_ray_trace_window_test {

namespace {

namespace fs = std::filesystem;

// What the fake plug-in was sent, and how its "dra" behaves.
struct Fake {
  std::vector<std::string> lines;
  RylSync sync = nullptr;
  int rows = 0;               // rows "dra" reports
  int delivered = 0;          // rows the host took
  int stop_at_row = -1;       // the host is asked to stop at this row
  std::atomic<bool> hold{false};  // "dra" waits while set
  std::atomic<bool> in_draw{false};
};
Fake* g_fake = nullptr;

bool fake_loader(RaylunePlugin& p) {
  p.raylune_cb_sync = [](RylSync f) {
    g_fake->sync = f;
    return 1;
  };
  p.raylune_main = [](int, int) { return 1; };
  p.EndProcs = [] { return 1; };
  p.RyParseCommandLine = [](const char* line, int) {
    g_fake->lines.emplace_back(line);
    if (std::string(line) != "dra") return 1;
    g_fake->in_draw = true;
    while (g_fake->hold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<unsigned char> px(4 * 64, 200);
    for (int r = 0; r < g_fake->rows; ++r) {
      if (r == g_fake->stop_at_row && ray_trace_window) ray_trace_window->stop_requested = 1;
      if (g_fake->sync(r, 1, px.data())) break;
      ++g_fake->delivered;
    }
    g_fake->in_draw = false;
    return 1;
  };
  return true;
}

class FakeSide : public RylWindowSide {
 public:
  bool create() override { return made = true; }
  void destroy() override {
    made = false;
    ++destroyed;
  }
  bool exists() const override { return made; }
  void show() override {}
  void client_size(int& w, int& h) const override {
    w = width;
    h = height;
  }
  void set_sizing(bool) override {}
  void rows_changed(int, int) override {}
  void post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex);
    todo.push_back(std::move(fn));
  }
  void message(const std::string& text) override { messages.push_back(text); }
  void* handle() override { return nullptr; }
  void drain() {
    std::vector<std::function<void()>> run;
    {
      std::lock_guard<std::mutex> lock(mutex);
      run.swap(todo);
    }
    for (auto& f : run) f();
  }
  bool made = false;
  int destroyed = 0;
  int width = 64, height = 48;
  std::vector<std::string> messages;
  std::mutex mutex;
  std::vector<std::function<void()>> todo;
};

class RayTraceHost : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    fake_ = std::make_unique<Fake>();
    g_fake = fake_.get();
    dir_ = fs::temp_directory_path() / ("ray_trace_host_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    host_ = ray_host_fixture::make_host(fake_loader, dir_);
  }
  void TearDown() override {
    fake_->hold = false;
    host_.reset();
    g_fake = nullptr;
    fs::remove_all(dir_);
    TransformModelTest::TearDown();
  }
  FakeSide* with_side() {
    auto side = std::make_unique<FakeSide>();
    FakeSide* s = side.get();
    host_->set_window_side(std::move(side));
    return s;
  }
  void settle() {
    host_->wait_idle();
    if (auto* s = dynamic_cast<FakeSide*>(host_->window_side())) s->drain();
    host_->wait_idle();
  }
  // A part "Cube" holding a cube of side 20 at the origin, and a SCENE
  // looking down at it with one light.
  Off cube_model() {
    const Off g = add_group("Cube");
    const Off cube = add_cube(g, -10, 20);
    build_list();
    const float dir[3] = {0, 0, 1};
    create_scene_record(model_buffer, dir);
    set_scene_eye(model_buffer, 100, 50, 80);
    set_scene_target(model_buffer, 0, 0, 0);
    set_scene_view_size(model_buffer, 60);
    add_scene_light(model_buffer);
    set_light_position(model_buffer, 1, 30, 40, 50);
    return cube;
  }
  std::vector<std::string> lines_starting(const std::string& head) const {
    std::vector<std::string> out;
    for (const std::string& l : host_->command_history)
      if (l.rfind(head, 0) == 0) out.push_back(l);
    return out;
  }
  std::unique_ptr<Fake> fake_;
  std::unique_ptr<CRylImageDialog> host_;
  fs::path dir_;
};

TEST(RecordedCommands, Table) {
  const struct {
    const char* line;
    bool kept;
  } cases[] = {
      {"dra", false},      {"win 0", false},       {"sav x", false}, {"fil y", false},   {"chd ", false},
      {"end", false},      {"", false},            {"hlp/s", false}, {"set size 4 4", true},
      {"com x", true},     {"mdl a", true},        {"mdl/x", true},  {"wid 10.000", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRecordedCommand(c.line), c.kept) << c.line;
}

TEST(RecordedCommands, DetailLevelOutsideTheRangeBecomesTwo) {
  for (const auto& [v, level] : {std::pair{7, 2}, {0, 0}, {1, 1}, {-1, 2}})
    EXPECT_EQ(detail_level_from_setting(v), level) << v;
}

TEST(RecordedCommands, ControlCharactersBecomeUnderscores) {
  EXPECT_EQ(command_text("a\nsav x\r\t"), "a_sav x__");
  EXPECT_EQ(command_line("%s", std::string(1100, 'a').c_str()).size(), kMaxCommandLine + 1);
}

TEST_F(RayTraceHost, SettingsFileDetailLevelSevenReadsAsTwo) {
  settings_set_int(stg::STG_RAYLUNE_LEVEL_OF_DET, 7);
  host_->ReadSettings();
  EXPECT_EQ(host_->detail_level, 2);
}

TEST_F(RayTraceHost, GoldenSceneOfACube) {
  cube_model();
  host_->StartRender();
  settle();
  std::string text;
  for (const std::string& l : host_->command_history) text += l + "\n";
  const std::string work = (dir_ / "tmpfiles" / "_Cube.tmp").string();
  std::string golden =
      "set size 1 1\n"
      "set size 1 1\n"
      "pix 16 0\n"
      "set shadeps 0.01\n"
      "imc n\n"
      "shc 1\n"
      "csh n\n"
      "set classic false\n"
      "com -----------------------\n"
      "com perspective:\n"
      "eye 100.000 50.000 80.000\n"
      "cnt 0.000 0.000 0.000\n"
      "upv 0.000 0.000 1.000\n"
      "wid 60.000\n"
      "com -----------------------\n"
      "com lights:\n"
      "spo 1 30.000 40.000 50.000\n"
      "lum 1 1.000 1.000 1.000 1.000\n"
      "lga 1 -1.000000\n"
      "lsr 1 1.000000\n"
      "lss 1 1\n"
      "spt 1 0.0 0.0 0.0 360.0 0.0\n"
      "lsh 1 y\n"
      "lig 1 y\n"
      "com -----------------------\n"
      "com Other scene settings\n"
      "csh y\n"
      "cap 50\n"
      "pix 16 0\n"
      "nrf 6\n"
      "nsb 4\n"
      "set rgbthres 20\n"
      "amb 1.000000\n"
      "com -----------------------\n"
      "com objects:\n"
      "mdl " + work + "/STAMP.dat\n"
      "cma 1 1\n"
      "olm 1 0\n"
      "com -----------------------\n"
      "com materials:\n"
      "rgb 1 1.000000 1.000000 1.000000\n"
      "col 1 1\n"
      "sop 1 0.200000 0.800000 0.000000 1.000000 1.600000 0.000000 default\n"
      "bmp 1 0.000000\n"
      "ref 1 n\n"
      "miw 1 0.000000\n"
      "mir 1 n\n"
      "bac rgb 0.600000 0.600000 0.600000\n"
      "etx 0\n";
  // The geometry file is named by the object's modification stamp.
  const std::size_t at = text.find("mdl " + work + "/");
  ASSERT_NE(at, std::string::npos) << text;
  const std::size_t dat = text.find(".dat\n", at);
  const std::string stamp = text.substr(at + 5 + work.size(), dat - at - 5 - work.size());
  golden.replace(golden.find("STAMP"), 5, stamp);
  EXPECT_EQ(text, golden);
  EXPECT_EQ(fake_->lines.back(), "dra");
  // The geometry file holds the cube.
  std::ifstream in(work + "/" + stamp + ".dat");
  std::string head;
  std::getline(in, head);
  EXPECT_EQ(head, "phd 36 12");
  // Closing the run writes the copy; the first one is numbered _0000.
  host_->CloseRayTracer(1);
  std::ifstream sce(work + "/Cube_0000.sce");
  const std::string copy((std::istreambuf_iterator<char>(sce)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copy, text);
}

TEST_F(RayTraceHost, CameraStraightAboveMovesTheEyeTowardsMinusY) {
  cube_model();
  set_scene_eye(model_buffer, 5, 7, 200);
  set_scene_target(model_buffer, 5, 7, 0);
  host_->StartRender();
  settle();
  EXPECT_EQ(lines_starting("eye"), std::vector<std::string>{"eye 5.000 6.800 200.000"});
  // Below its target the camera is sent as it is.
  set_scene_eye(model_buffer, 5, 7, -200);
  host_->StartRender();
  settle();
  EXPECT_EQ(lines_starting("eye"), std::vector<std::string>{"eye 5.000 7.000 -200.000"});
}

TEST_F(RayTraceHost, LightGainAndItsTargetAtZeroDistance) {
  cube_model();
  set_light_word31(model_buffer, 1, -0.5f);
  EXPECT_EQ(host_->LightGain(1), -1.0);
  host_->StartRender();
  settle();
  EXPECT_EQ(lines_starting("lga"), std::vector<std::string>{"lga 1 -1.000000"});
  set_light_word31(model_buffer, 1, 0.5f);
  set_light_position(model_buffer, 1, 0, 0, 0);  // on the camera target
  EXPECT_EQ(host_->LightGain(1), 0.0);
  set_light_position(model_buffer, 1, 0, 0, 10);
  EXPECT_DOUBLE_EQ(host_->LightGain(1), 0.5 / (0.2 * 100.0));
}

TEST_F(RayTraceHost, SoftShadowLevelByShareOfTheWidth) {
  cube_model();
  set_light_soft_shadows(model_buffer, 1, 1);
  set_light_soft_mode(model_buffer, 1, 3);
  for (const double share : {0.35, 0.30}) {
    set_light_soft_size(model_buffer, 1, 3, static_cast<float>(share * 60.0));
    host_->StartRender();
    settle();
    EXPECT_EQ(lines_starting("lss"), std::vector<std::string>{"lss 1 3"}) << share;
  }
}

TEST_F(RayTraceHost, ObjectsShareMaterialsAndHiddenOnesTakeNoNumber) {
  const Off g = add_group("Parts");
  add_cube(g, 0, 1);
  const Off hidden = add_cube(g, 2, 1);
  add_cube(g, 4, 1);
  add_child(g, NODE, BOUNDING, "bnd");
  add_child(g, NODE, BFLAT, "flat");
  build_list();
  at(hidden)[5] = -1;  // not displayed
  host_->StartRender();
  settle();
  EXPECT_EQ(lines_starting("cma"), (std::vector<std::string>{"cma 1 1", "cma 2 1"}));
  EXPECT_EQ(lines_starting("mdl").size(), 2u);
  ASSERT_EQ(host_->material_names.size(), 1u);
  EXPECT_EQ(host_->material_names[0].uses, 2);
}

TEST_F(RayTraceHost, LightInsideAnObjectFollowsItsOwnLightLine) {
  const Off cube = cube_model();
  set_record_word15(at(cube), 1);
  set_light_position(model_buffer, 1, 1, 2, 3);
  host_->StartRender();
  settle();
  const std::vector<std::string>& h = host_->command_history;
  const auto olm = std::find(h.begin(), h.end(), "olm 1 0");
  ASSERT_NE(olm, h.end());
  ASSERT_GE(h.end() - olm, 3);
  EXPECT_EQ(olm[1], "spo 1 1.000000 2.000000 3.000000");
  EXPECT_EQ(olm[2], "olm 1 1");
}

TEST_F(RayTraceHost, MaterialNameCannotStartASecondLine) {
  const Off cube = cube_model();
  const double f[kMaterialFactors] = {0.2, 0.8, 0, 0, 0, 0, 0, 1.6, 0};
  add_material("a\nsav x", 1, 0, 0, f);
  set_record_material_name(at(cube), "a\nsav x");
  host_->StartRender();
  settle();
  for (const std::string& l : fake_->lines) {
    EXPECT_EQ(l.find('\n'), std::string::npos);
    EXPECT_NE(l.rfind("sav", 0), 0u) << l;
  }
  const auto sop = lines_starting("sop");
  ASSERT_EQ(sop.size(), 1u);
  EXPECT_NE(sop[0].find(" a_sav x"), std::string::npos) << sop[0];
}

TEST_F(RayTraceHost, SceneFilesAreNumberedAndAllTakenMeansNoCopy) {
  cube_model();
  ASSERT_EQ(host_->MakeWorkFolder(), 1);
  std::string name;
  ASSERT_EQ(host_->NextSceneFileName(name, 1), 1);
  EXPECT_EQ(fs::path(name).filename(), "Cube_0000.sce");
  std::ofstream(name) << "x";
  ASSERT_EQ(host_->NextSceneFileName(name, 1), 1);
  EXPECT_EQ(fs::path(name).filename(), "Cube_0001.sce");
  for (int i = 0; i <= 9999; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "Cube_%04d.sce", i);
    std::ofstream(fs::path(host_->work_folder) / n);
  }
  EXPECT_EQ(host_->NextSceneFileName(name, 1), 0);
  host_->StartRender();
  settle();
  host_->CloseRayTracer(1);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(host_->work_folder)) files += e.path().extension() == ".sce";
  EXPECT_EQ(files, 10000u);
}

TEST_F(RayTraceHost, EscStopsAtTheNextRows) {
  cube_model();
  fake_->rows = 40;
  fake_->stop_at_row = 3;
  host_->StartRender();
  settle();
  EXPECT_EQ(fake_->delivered, 3);
  EXPECT_EQ(host_->busy, 0);
  EXPECT_EQ(host_->stop_requested, 0);
}

TEST_F(RayTraceHost, CloseWhileBusyWaitsForTheCommand) {
  FakeSide* side = with_side();
  cube_model();
  fake_->hold = true;
  host_->StartRender();
  while (!fake_->in_draw) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  host_->RequestClose();
  EXPECT_EQ(host_->close_requested, 1);
  side->drain();
  EXPECT_TRUE(side->made);  // the window stays while the command runs
  fake_->hold = false;
  settle();
  EXPECT_FALSE(side->made);
  EXPECT_EQ(side->destroyed, 1);
  EXPECT_FALSE(host_->IsLoaded());
  EXPECT_EQ(host_->scene_sent, 0);
}

TEST_F(RayTraceHost, ResizeAfterARenderSendsTheSizeAndRendersAgain) {
  FakeSide* side = with_side();
  cube_model();
  host_->StartRender();
  settle();
  fake_->lines.clear();
  side->width = 100;
  side->height = 80;
  host_->OnSize(0);
  settle();
  EXPECT_EQ(fake_->lines, (std::vector<std::string>{"set size 100 80", "dra"}));
  // Restored from minimised: only a repaint.
  fake_->lines.clear();
  host_->OnSize(1);
  host_->OnSize(0);
  settle();
  EXPECT_TRUE(fake_->lines.empty());
}

TEST_F(RayTraceHost, WithoutThePlugInNothingRuns) {
  FakeSide* side = with_side();
  cube_model();
  host_->set_plugin_loader([](RaylunePlugin&) { return false; });
  host_->StartRender();
  settle();
  EXPECT_EQ(side->messages, std::vector<std::string>{"Sorry, Raylune DLLs are not installed"});
  EXPECT_TRUE(fake_->lines.empty());
  EXPECT_FALSE(side->made);
}

TEST_F(RayTraceHost, AnotherProcessSeesTheRenderFinished) {
  cube_model();
  const std::string name = "rvtrace" + std::to_string(::getpid());
  ASSERT_EQ(map_file(name.c_str(), 8, 6), 1);
  fake_->rows = 6;
  host_->StartRender();
  EXPECT_EQ(frame_block_status(), 2);
  settle();
  EXPECT_EQ(fake_->delivered, 6);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0) ::_exit(10);
    void* p = ::mmap(nullptr, 8 * 6 * 3 + 1, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) ::_exit(11);
    const unsigned char* b = static_cast<const unsigned char*>(p);
    ::_exit(b[8 * 6 * 3] == 3 && b[0] == 200 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  unmap_frame_block();
}

}  // namespace

}  // namespace render_ray_trace_window_test
