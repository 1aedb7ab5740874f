// Batch and turntable renders of the ray-trace host with a recording fake
// plug-in: the settings page's rules (keep aspect, start time, result file),
// the turned camera and light lines, the batch scene file's end, the
// overwrite answers, the control records of a turntable, the start of a
// logging fake `raylune` and the start errors' texts.
#include "render/ray_batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/scene.h"
#include "core/shell.h"
#include "model/batch_control.h"
#include "model/io/tool_runner.h"
#include "model/materials.h"
#include "render/ray_trace_window.h"
#include "render/raylune_page.h"
#include "render/tests/ray_host_fixture.h"
#include "transform/tests/transform_fixture.h"
#include "view/scene_settings.h"

namespace render_ray_batch_test {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_sent;
std::vector<std::string> g_boxes;

bool fake_loader(RaylunePlugin& p) {
  p.raylune_main = [](int, int) { return 1; };
  p.EndProcs = [] { return 1; };
  p.RyParseCommandLine = [](const char* line, int) {
    g_sent.emplace_back(line);
    return 1;
  };
  return true;
}

int record_box(const char* text) {
  g_boxes.emplace_back(text ? text : "");
  return 1;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

std::tm local_tm(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

class RayBatch : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    g_sent.clear();
    g_boxes.clear();
    dir_ = fs::temp_directory_path() / ("ray_batch_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    ShellServices s = shell_services_headless();
    s.msg_box_ok = record_box;
    shell_services_install(s);
    host_ = ray_host_fixture::make_host(fake_loader, dir_);
    batch_hooks_reset();
    batch_hooks().ask = [this](const char*) {
      ++asked_;
      return answer_;
    };
    batch_hooks().pick_start = [this](std::tm& start) {
      ++picked_;
      start = start_;
      return pick_ok_;
    };
    batch_hooks().start = [this](const fs::path& program, const std::vector<std::string>& args) {
      started_.push_back(program.string());
      for (const std::string& a : args) started_.push_back(a);
      return start_error_;
    };
    setenv("RYLBATCHDIR", dir_.c_str(), 1);
    rylbatch_reset();
  }
  void TearDown() override {
    host_.reset();
    batch_hooks_reset();
    rylbatch_reset();
    unsetenv("RYLBATCHDIR");
    set_system_dir("");
    shell_services_reset();
    fs::remove_all(dir_);
    TransformModelTest::TearDown();
  }
  // A part "Cube" with a scene looking at it from (100, 0, 80) and two lights; rendered once.
  void render_cube() {
    const Off g = add_group("Cube");
    add_cube(g, -10, 20);
    build_list();
    const float dir[3] = {0, 0, 1};
    create_scene_record(model_buffer, dir);
    set_scene_eye(model_buffer, 100, 0, 80);
    set_scene_target(model_buffer, 0, 0, 0);
    set_scene_view_size(model_buffer, 60);
    add_scene_light(model_buffer);
    set_light_position(model_buffer, 1, 30, 0, 50);
    add_scene_light(model_buffer);
    set_light_position(model_buffer, 2, 0, 40, 50);
    host_->StartRender();
    host_->wait_idle();
    ASSERT_TRUE(host_->IsLoaded());
    host_->image_width = 640;
    host_->image_height = 480;
  }
  std::vector<fs::path> scenes() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(host_->work_folder))
      if (e.path().extension() == ".sce") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string last_line(const fs::path& scene) const {
    const std::vector<std::string> l = lines_of(read_text(scene));
    return l.empty() ? std::string() : l.back();
  }

  std::unique_ptr<CRylImageDialog> host_;
  fs::path dir_;
  int answer_ = 1, asked_ = 0, picked_ = 0;
  bool pick_ok_ = true;
  std::tm start_ = local_tm(2030, 6, 1, 10, 0);
  int start_error_ = 0;
  std::vector<std::string> started_;
};

// ---- The settings page's rules ---------------------------------------------------------

TEST_F(RayBatch, KeepAspectFollowsThePreview) {
  CRylImageDialog& h = *host_;
  h.image_width = 640;
  h.image_height = 480;
  h.batch_width = 400;
  apply_keep_aspect(h, 1, false);
  EXPECT_EQ(h.batch_height, 300);
  // Off, the height edited to 100, on again: the width follows it.
  apply_keep_aspect(h, 0, false);
  h.batch_height = 100;
  EXPECT_EQ(h.batch_width, 400);
  apply_keep_aspect(h, 1, true);
  EXPECT_EQ(h.batch_width, 133);
  // Without a preview nothing is recomputed.
  h.image_width = 0;
  h.batch_height = 50;
  apply_keep_aspect(h, 1, true);
  EXPECT_EQ(h.batch_width, 133);
}

TEST(RayBatchStart, StartInThisMinuteIsAcceptedAMinuteEarlierRefused) {
  const std::tm now = local_tm(2026, 12, 30, 18, 40, 55);
  struct Case {
    std::tm date, time;
    bool accepted;
  };
  const Case cases[] = {
      {local_tm(2026, 12, 30, 0, 0), local_tm(2000, 1, 1, 18, 40, 0), true},
      {local_tm(2026, 12, 30, 0, 0), local_tm(2000, 1, 1, 18, 39, 59), false},
      {local_tm(2026, 12, 31, 0, 0), local_tm(2000, 1, 1, 3, 0), true},
      {local_tm(2026, 11, 30, 0, 0), local_tm(2000, 1, 1, 23, 59), false},
      {local_tm(2027, 1, 1, 0, 0), local_tm(2000, 1, 1, 0, 0), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(batch_start_accepted(c.date, c.time, now), c.accepted) << c.date.tm_mon << " " << c.time.tm_min;
}

TEST(RayBatchResult, ResultFileSplitsAtItsLastSeparator) {
  struct Case {
    const char* result;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"render", "", "render.tif"},
      {"/home/u/pics/render.bmp", "/home/u/pics", "render.tif"},
      {"C:\\pics\\a.jpg", "C:\\pics", "a.tif"},
      {"\\a/b", "\\a", "b.tif"},
  };
  for (const Case& c : cases) {
    std::string folder, name;
    split_result_file(c.result, ".tif", folder, name);
    EXPECT_EQ(folder, c.folder) << c.result;
    EXPECT_EQ(name, c.name) << c.result;
  }
  EXPECT_STREQ(result_extension(3), ".jpg");
  EXPECT_STREQ(result_extension(5), ".rgb");
}

TEST_F(RayBatch, TurntableFramesTurnTheEyeAndLightsAboutTheTarget) {
  render_cube();
  struct Case {
    int count, angle, frame;
    const char* eye;
  };
  const Case cases[] = {
      {4, 0, 3, "eye -100.000 -0.000 80.000\n"},
      {4, 360, 2, "eye -0.000 100.000 80.000\n"},
      {4, 90, 3, "eye 70.711 70.711 80.000\n"},
      {4, 90, 1, "eye 100.000 0.000 80.000\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    write_turntable_camera(out, c.count, c.angle, c.frame, 1, 0, 0, nullptr);
    EXPECT_EQ(out, c.eye) << c.angle << " " << c.frame;
  }
  std::string out;
  write_turntable_camera(out, 4, 0, 3, 0, 1, 0, nullptr);
  EXPECT_EQ(out, "spo 1 -30.000 -0.000 50.000\n");
  out.clear();
  write_turntable_camera(out, 4, 0, 3, 0, 3, 0, nullptr);
  EXPECT_EQ(out, "");
  // The stereo eye: the turned eye turned 2 degrees further.
  double stereo[3] = {0, 0, 0};
  out.clear();
  write_turntable_camera(out, 4, 0, 1, 1, 0, 2.0, stereo);
  EXPECT_NEAR(stereo[0], 100 * std::cos(2 * M_PI / 180), 1e-9);
  EXPECT_NEAR(stereo[1], 100 * std::sin(2 * M_PI / 180), 1e-9);
  EXPECT_EQ(stereo[2], 80.0);
}

// ---- Batches ---------------------------------------------------------------------------

TEST_F(RayBatch, ImmediateBatchStartsRayluneOnTheSceneWithoutTheDialog) {
  render_cube();
  host_->start_immediately = 1;
  host_->batch_width = 640;
  host_->batch_height = 480;
  OnStartBatch(*host_);
  EXPECT_EQ(picked_, 0);
  const std::vector<fs::path> s = scenes();
  ASSERT_EQ(s.size(), 1u);
  const std::string image = (fs::path(host_->work_folder) / "Cube.tif").string();
  const std::vector<std::string> l = lines_of(read_text(s[0]));
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[l.size() - 3], "res 640 480");
  EXPECT_EQ(l[l.size() - 2], "com fil " + image);
  EXPECT_EQ(l.back(), "fil " + image);
  ASSERT_EQ(started_.size(), 3u);
  EXPECT_EQ(started_[0], (tool_program_folder() / "raylune").string());
  EXPECT_EQ(started_[1], "raylune");
  // The path as it stands: one argument, no quotes.
  EXPECT_EQ(started_[2], s[0].string());
}

TEST_F(RayBatch, ExistingImageAnsweredNoTakesTheFirstFreeNumber) {
  render_cube();
  host_->start_immediately = 1;
  const std::string base = (fs::path(host_->work_folder) / "Cube").string();
  std::ofstream(base + ".tif") << "x";
  answer_ = 0;
  OnStartBatch(*host_);
  EXPECT_EQ(asked_, 1);
  ASSERT_EQ(scenes().size(), 1u);
  EXPECT_EQ(last_line(scenes()[0]), "fil " + base + "_0000.tif");
  std::ofstream(base + "_0000.tif") << "x";
  OnStartBatch(*host_);
  ASSERT_EQ(scenes().size(), 2u);
  EXPECT_EQ(last_line(scenes()[1]), "fil " + base + "_0001.tif");
}

TEST_F(RayBatch, CancelWritesNoSceneFile) {
  render_cube();
  host_->start_immediately = 1;
  std::ofstream(fs::path(host_->work_folder) / "Cube.tif") << "x";
  answer_ = 2;
  OnStartBatch(*host_);
  EXPECT_TRUE(scenes().empty());
  EXPECT_TRUE(started_.empty());
  // The start dialog's Cancel likewise.
  answer_ = 1;
  host_->start_immediately = 0;
  pick_ok_ = false;
  OnStartBatch(*host_);
  EXPECT_EQ(picked_, 1);
  EXPECT_TRUE(scenes().empty());
}

TEST_F(RayBatch, StereoBatchEndsWithTheSecondEyeTurnedAboutTheTarget) {
  render_cube();
  host_->start_immediately = 1;
  host_->stereo = 1;
  host_->stereo_angle = 2.0f;
  OnStartBatch(*host_);
  ASSERT_EQ(scenes().size(), 1u);
  double eye[3];
  rotate_point_xy(2.0, host_->last_eye, host_->last_target[0], host_->last_target[1], eye);
  const std::string want = command_line("est %f %f %f %s", eye[0], eye[1], eye[2],
                                        (fs::path(host_->work_folder) / "Cube.tif").c_str());
  EXPECT_EQ(last_line(scenes()[0]), want);
  // The eye is the last one sent, turned 2 degrees in the XY plane.
  EXPECT_NEAR(std::hypot(eye[0] - host_->last_target[0], eye[1] - host_->last_target[1]),
              std::hypot(host_->last_eye[0] - host_->last_target[0], host_->last_eye[1] - host_->last_target[1]),
              1e-9);
  EXPECT_NE(eye[0], host_->last_eye[0]);
}

TEST_F(RayBatch, ScheduledBatchLeavesOneQueuedRecord) {
  render_cube();
  host_->start_immediately = 0;
  host_->batch_width = 320;
  host_->batch_height = 200;
  OnStartBatch(*host_);
  EXPECT_EQ(picked_, 1);
  EXPECT_TRUE(started_.empty());
  const int h = rylbatch_init(0);
  ASSERT_NE(h, 0);
  ASSERT_EQ(rylbatch_read_next(h), 1);
  EXPECT_EQ(rylbatch_get_field(h, kRylJob), scenes()[0].string());
  EXPECT_EQ(rylbatch_get_int(h, kRylStatus), kRylQueue);
  EXPECT_EQ(rylbatch_get_field(h, kRylTrig), "3006011000");
  EXPECT_EQ(rylbatch_get_field(h, kRylProg), batch_program_path().string());
  EXPECT_EQ(rylbatch_get_int(h, kRylWid), 320);
  EXPECT_EQ(rylbatch_get_int(h, kRylHei), 200);
  rylbatch_free(h);
}

TEST_F(RayBatch, TurntableOfThreeLeavesRecordsOneDelayApart) {
  render_cube();
  host_->batch_width = 64;
  host_->batch_height = 48;
  StartTurntableBatch(*host_, 3, 360, 90);
  EXPECT_TRUE(started_.empty());
  const std::vector<fs::path> s = scenes();
  ASSERT_EQ(s.size(), 3u);
  const std::string base = (fs::path(host_->work_folder) / "Cube").string();
  const char* trig[] = {"3006011000", "3006011001", "3006011003"};
  const int h = rylbatch_init(0);
  ASSERT_NE(h, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(rylbatch_read_next(h), i + 1) << rylbatch_error();
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i + 1);
    EXPECT_EQ(rylbatch_get_field(h, kRylImage), base + number + ".tif");
    EXPECT_EQ(rylbatch_get_field(h, kRylTrig), trig[i]);
    const std::string scene = rylbatch_get_field(h, kRylJob);
    const std::vector<std::string> l = lines_of(read_text(scene));
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "res 64 48");
    EXPECT_EQ(l.back(), "fil " + base + number + ".tif");
    std::string eye;
    write_turntable_camera(eye, 3, 360, i + 1, 1, 0, 0, nullptr);
    eye.pop_back();
    EXPECT_NE(std::find(l.begin(), l.end(), eye), l.end()) << eye;
  }
  rylbatch_free(h);
}

TEST_F(RayBatch, LoggingFakeProgramRunsDetachedWithTheScenePath) {
  render_cube();
  const fs::path folder = dir_ / "program";
  fs::create_directories(folder);
  const fs::path log = dir_ / "started.log";
  {
    std::ofstream script(folder / "raylune");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << log.string() << ".tmp\nmv "
           << log.string() << ".tmp " << log.string() << "\n";
  }
  fs::permissions(folder / "raylune", fs::perms::owner_all);
  ASSERT_EQ(set_system_dir(folder.c_str()), 1);
  batch_hooks().start = start_detached;
  host_->start_immediately = 1;
  // A blank and a quote in the folder reach the program as they are.
  host_->image_path = (dir_ / "my \"pics\"" / "out.tif").string();
  OnStartBatch(*host_);
  for (int i = 0; i < 500 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(log));
  EXPECT_EQ(read_text(log), scenes().at(0).string() + "\n");
  EXPECT_EQ(last_line(scenes()[0]), "fil " + host_->image_path);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(RayBatch, FailedStartShowsItsReason) {
  render_cube();
  host_->start_immediately = 1;
  start_error_ = ENOENT;
  OnStartBatch(*host_);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Batch process start failed: File or path is not found");
  const std::pair<int, const char*> reasons[] = {
      {2, "File or path is not found"},
      {7, "Argument list exceeds 1024 bytes"},
      {8, "Specified file is not executable or has invalid executable-file format"},
      {12, "Not enough memory is available to execute new process"},
      {22, "Mode argument is invalid"},
      {13, "13"},
  };
  for (const auto& [error, text] : reasons)
    EXPECT_EQ(batch_start_failed_text(error), std::string("Batch process start failed: ") + text);
  EXPECT_EQ(start_detached(dir_ / "no-such-program", {"x"}), ENOENT);
  EXPECT_EQ(start_detached("relative", {"x"}), EINVAL);
}

TEST_F(RayBatch, WithoutThePlugInNothingIsWritten) {
  OnStartBatch(*host_);
  StartTurntableBatch(*host_, 3, 360, 60);
  EXPECT_EQ(asked_ + picked_, 0);
  EXPECT_TRUE(started_.empty());
}

}  // namespace

}  // namespace render_ray_batch_test
