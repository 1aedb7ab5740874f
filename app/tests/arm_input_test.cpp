// The digitizer arm's input over the logging simulator: the stored options,
// the reading of updates (units, button edges, continuous mode), the curve
// and work-area loops fed by updates and keys, the device's failures, and
// the curve list that goes into the model.
#include "app/arm_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "transform/tests/transform_fixture.h"
#include "view/view_hooks.h"

namespace app_arm_input_test {

namespace {

namespace fs = std::filesystem;

class ArmInput : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    arm_values_reset();
    arm_input_reset();
    added_.clear();
    adds_ = 0;
    arm_hooks().add_to_model = [this](const std::vector<int32_t>& list) {
      added_ = list;
      ++adds_;
    };
  }
  void TearDown() override {
    unload_arm_library();
    arm_hooks() = ArmHooks{};
    arm_values_reset();
    arm_input_reset();
    if (!script_.empty()) fs::remove(script_);
    TransformModelTest::TearDown();
  }
  // A simulator playing the lines, sent by hand.
  ArmSimulator* device(const std::string& lines) {
    script_ = fs::temp_directory_path() / ("rv_arm_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(script_, std::ios::binary) << lines;
    auto sim = std::make_unique<ArmSimulator>();
    std::string error;
    EXPECT_TRUE(sim->load(script_, &error)) << error;
    ArmSimulator* raw = sim.get();
    set_arm_device(std::move(sim));
    return raw;
  }
  static void send_all(ArmSimulator* sim) {
    while (sim->send_next()) {
    }
  }
  // The point lists of the added curve list.
  std::vector<std::vector<float>> added_curves() {
    std::vector<std::vector<float>> out;
    if (added_.empty()) return out;
    int32_t* list = added_.data();
    for (int32_t* c = rec_data(list); c < rec_end(list); c = rec_end(c)) {
      std::vector<float> xyz;
      for (int32_t* w = rec_data(c); w < rec_end(c); ++w) xyz.push_back(std::bit_cast<float>(*w));
      out.push_back(xyz);
    }
    return out;
  }

  fs::path script_;
  std::vector<int32_t> added_;
  int adds_ = 0;
};

}  // namespace

TEST_F(ArmInput, OutOfRangeOptionsStartAsCom1At9600InMillimetres) {
  arm_set_port(7);
  arm_set_baud_rate(9);
  arm_set_coord_unit(5);
  EXPECT_EQ(arm_port_code(arm_get_port()), 1);
  EXPECT_EQ(arm_baud_rate(arm_get_baud_rate()), 9600);
  EXPECT_EQ(arm_get_coord_unit(), 1);
  const int ports[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {-1, 1}};
  for (const auto& p : ports) EXPECT_EQ(arm_port_code(p[0]), p[1]) << p[0];
  const int bauds[][2] = {{0, 9600}, {1, 14400}, {2, 19200}, {3, 38400}, {4, 57600}, {5, 115200}, {6, 9600}};
  for (const auto& b : bauds) EXPECT_EQ(arm_baud_rate(b[0]), b[1]) << b[0];
}

TEST_F(ArmInput, ATipInInchesIsTakenInMillimetres) {
  ArmUpdate u;
  u.tip[0] = 1;
  u.tip[1] = 2;
  u.tip[2] = 3;
  arm_update(u);
  EXPECT_NEAR(arm_state().position[0], 25.4, 1e-5);
  EXPECT_NEAR(arm_state().position[1], 50.8, 1e-5);
  EXPECT_NEAR(arm_state().position[2], 76.2, 1e-5);
  arm_set_coord_unit(0);
  arm_update(u);
  EXPECT_DOUBLE_EQ(arm_state().position[2], 3.0);
}

TEST_F(ArmInput, ButtonEdgesGiveTheEvents) {
  // left, right of each update and the event it gives.
  const struct {
    int left, right, event;
  } steps[] = {
      {0, 1, kArmNoEvent},     {1, 0, kArmCancelPoint},  // left pressed, right released at once
      {1, 0, kArmNoEvent},     {0, 0, kArmNoEvent},      // held, then released
      {1, 0, kArmAddPoint},    {0, 1, kArmNoEvent},      // press adds
      {0, 0, kArmEnd},                                   // right released ends
  };
  for (const auto& s : steps) {
    ArmUpdate u;
    u.left = s.left;
    u.right = s.right;
    EXPECT_EQ(arm_update(u), s.event) << s.left << "," << s.right;
  }
}

TEST_F(ArmInput, ContinuousModeAddsAPointPerUpdateWhileLeftIsDown) {
  arm_set_auto_mode(1);
  ArmSimulator* sim = device("0 0 0 1 0\n1 0 0 1 0\n2 0 0 1 0\n3 0 0 0 0\n");
  ASSERT_EQ(start_arm_curve_input(), 1);
  send_all(sim);
  EXPECT_EQ(arm_current_curve().size(), 3u);
}

TEST_F(ArmInput, CurvesAreClosedAndGoIntoOneList) {
  arm_set_close_curves(1);
  arm_set_coord_unit(0);
  // Three points, right click ends the curve; one point, end; end again.
  ArmSimulator* sim = device(
      "1 0 0 1 0\n1 0 0 0 0\n2 0 0 1 0\n2 0 0 0 0\n3 1 0 1 0\n3 1 0 0 1\n3 1 0 0 0\n"
      "5 5 5 1 0\n5 5 5 0 1\n5 5 5 0 0\n"
      "0 0 0 0 1\r\n0 0 0 0 0\r\n");
  ASSERT_EQ(start_arm_curve_input(), 1);
  EXPECT_EQ(view_hooks().arm_key, &arm_key);
  send_all(sim);
  ASSERT_EQ(adds_, 1);
  EXPECT_EQ(arm_loop_running(), ArmLoop::kNone);
  EXPECT_EQ(view_hooks().arm_key, nullptr);
  EXPECT_EQ(rec_listtype(added_.data()), NODE);
  EXPECT_EQ(rec_subtype(added_.data()), INTERSET3);
  const auto curves = added_curves();
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(curves[0], (std::vector<float>{1, 0, 0, 2, 0, 0, 3, 1, 0, 1, 0, 0}));
  EXPECT_EQ(curves[1], (std::vector<float>{5, 5, 5}));
  EXPECT_EQ(sim->log().front(), "start");
  EXPECT_EQ(sim->log()[1], "connect 1 9600");
  EXPECT_EQ(sim->log()[2], "setupdate 2");
  EXPECT_EQ(sim->log()[sim->log().size() - 2], "disconnect");
  EXPECT_EQ(sim->log().back(), "end");
}

TEST_F(ArmInput, KeysAddCancelAndEnd) {
  arm_set_coord_unit(0);
  ArmSimulator* sim = device("4 5 6 0 0\n7 8 9 0 0\n");
  ASSERT_EQ(start_arm_curve_input(), 1);
  sim->send_next();
  EXPECT_EQ(arm_key(' '), 1);
  sim->send_next();
  EXPECT_EQ(arm_key(' '), 1);
  EXPECT_EQ(arm_key(8), 1);  // Backspace takes the last point back
  EXPECT_EQ(arm_key('A'), 0);
  ASSERT_EQ(arm_current_curve().size(), 1u);
  EXPECT_EQ(arm_current_curve()[0], (ArmPoint{4, 5, 6}));
  EXPECT_EQ(arm_key(27), 1);  // Esc ends the curve
  EXPECT_EQ(arm_finished_curves().size(), 1u);
  EXPECT_EQ(arm_key(27), 1);  // and then the input
  EXPECT_EQ(adds_, 1);
  EXPECT_EQ(arm_key(27), 0);
}

TEST_F(ArmInput, EndingBeforeAnyPointAddsAnEmptyCurveList) {
  device("0 0 0 0 1\n0 0 0 0 0\n");
  ASSERT_EQ(start_arm_curve_input(), 1);
  EXPECT_EQ(arm_key(27), 1);
  ASSERT_EQ(adds_, 1);
  EXPECT_EQ(rec_subtype(added_.data()), INTERSET3);
  EXPECT_EQ(added_[W_DATALEN], 0);
  // The list becomes a child of a new group "Part" of kind 1, kind 79 itself.
  int32_t* rec = add_arm_curves_to_model(added_);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(get_record_word20(rec), 79);
  int32_t* group = rec_data(model_buffer);
  for (int32_t* g = group; g < rec_end(model_buffer); g = rec_end(g)) group = g;
  EXPECT_STREQ(get_record_name(group), "Part");
  EXPECT_EQ(get_record_word20(group), 1);
}

TEST_F(ArmInput, AWorkAreaIsTheRangeOfItsTwoCorners) {
  arm_set_coord_unit(1);
  ArmSimulator* sim = device(
      "0.393700787 -0.196850394 0.078740157 1 0\n0.393700787 -0.196850394 0.078740157 0 0\n"
      "-0.118110236 0.31496063 0.039370079 1 0\n-0.118110236 0.31496063 0.039370079 0 0\n");
  ASSERT_EQ(start_arm_workarea_input(), 1);
  EXPECT_EQ(arm_workarea_step(), 1);
  send_all(sim);
  EXPECT_EQ(arm_workarea_step(), 3);
  // Backspace takes corner 2 back; Space takes it again (the tip stayed).
  arm_key(8);
  EXPECT_EQ(arm_workarea_step(), 2);
  arm_key(' ');
  arm_key(' ');  // confirms
  EXPECT_EQ(arm_loop_running(), ArmLoop::kNone);
  const double* box = arm_work_box();
  const double want[6] = {-3, -5, 1, 10, 8, 2};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], want[k], 1e-4) << k;
  EXPECT_EQ(adds_, 0);
}

TEST_F(ArmInput, EscapeLeavesTheWorkAreaAsItWas) {
  device("1 1 1 1 0\n");
  const double before = arm_work_box()[0];
  ASSERT_EQ(start_arm_workarea_input(), 1);
  arm_key(' ');
  arm_key(27);
  EXPECT_EQ(arm_loop_running(), ArmLoop::kNone);
  EXPECT_EQ(arm_work_box()[0], before);
}

TEST_F(ArmInput, WithoutADeviceNothingStarts) {
  set_arm_device(nullptr);
  EXPECT_EQ(arm_available(), 0);
  EXPECT_EQ(start_arm_curve_input(), 0);
  EXPECT_EQ(start_arm_workarea_input(), 0);
  EXPECT_EQ(arm_loop_running(), ArmLoop::kNone);
  ::unsetenv("RV_ARM_SIMULATOR");
  EXPECT_EQ(load_arm_library(), 0);
}

TEST_F(ArmInput, DeviceErrorsStopTheLoopBeforeItStarts) {
  const struct {
    const char* line;
    std::vector<std::string> calls;
  } cases[] = {
      {"start 4\n", {"start"}},
      {"connect 5\n", {"start", "connect 1 9600", "end"}},
      {"setupdate 6\n", {"start", "connect 1 9600", "setupdate 2", "disconnect", "end"}},
  };
  for (const auto& c : cases) {
    ArmSimulator* sim = device(c.line);
    EXPECT_EQ(start_arm_curve_input(), 0) << c.line;
    EXPECT_EQ(arm_connected(), 0);
    EXPECT_EQ(sim->log(), c.calls) << c.line;
    EXPECT_EQ(view_hooks().arm_key, nullptr);
  }
}

TEST_F(ArmInput, TheSimulatorRefusesABadScriptAndLoadsFromTheEnvironment) {
  script_ = fs::temp_directory_path() / ("rv_arm_bad_" + std::to_string(::getpid()) + ".txt");
  const char* bad[] = {"1 2 3 1\n", "1 2 x 0 0\n", "interval 0\n", "shake 3\n"};
  for (const char* b : bad) {
    std::ofstream(script_, std::ios::binary) << "# fine\n\n" << b;
    ArmSimulator sim;
    std::string error;
    EXPECT_FALSE(sim.load(script_, &error)) << b;
    EXPECT_NE(error.find(":3:"), std::string::npos) << error;
  }
  std::ofstream(script_, std::ios::binary) << "interval 20\n1.5 -2 3e1 0 1  # tip\n";
  ::setenv("RV_ARM_SIMULATOR", script_.c_str(), 1);
  EXPECT_EQ(load_arm_library(), 1);
  ::unsetenv("RV_ARM_SIMULATOR");
  auto* sim = dynamic_cast<ArmSimulator*>(arm_device());
  ASSERT_NE(sim, nullptr);
  ASSERT_EQ(sim->script().size(), 1u);
  EXPECT_FLOAT_EQ(sim->script()[0].tip[2], 30.0f);
  EXPECT_EQ(sim->script()[0].right, 1);
}

}  // namespace app_arm_input_test
