#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/remote_control.h"
#include "view/remote_view.h"

namespace app_remote_control_test {

namespace fs = std::filesystem;

namespace {

// Records what the commands did.
class FakeTarget : public RemoteTarget {
 public:
  std::vector<std::string> calls;
  bool view = true, doc = true;
  bool spinning = false;
  int speed = -99;
  bool surface = true;

  bool has_view() override { return view; }
  bool has_document() override { return doc; }
  void RmtSpinStart() override { calls.push_back("spinstart"); }
  void RmtSpinStop() override {}
  bool RmtIsSpinning() override { return spinning; }
  void RmtSpinSpeed(int n) override { speed = n; }
  void RmtRotate(int a, int b, int c, int d) override { drag("rotate", a, b, c, d); }
  void RmtZoom(int a, int b, int c, int d) override { drag("zoom", a, b, c, d); }
  void RmtPan(int a, int b, int c, int d) override { drag("pan", a, b, c, d); }
  void RmtZoomIn() override { calls.push_back("in"); }
  void RmtZoomOut() override { calls.push_back("out"); }
  int RmtDistance(int, int, int, int, double& d) override {
    d = 12.3456;
    return surface;
  }
  int RmtPoint(int, int, double p[3]) override {
    p[0] = 1;
    p[1] = -2.5;
    p[2] = 3.0004;
    return surface;
  }
  int RmtRadius(const int*, double& r, double c[3]) override {
    r = 2;
    c[0] = c[1] = c[2] = 0;
    return surface;
  }
  int RmtAngle(const int*, double& a) override {
    a = 90;
    return surface;
  }
  int RmtVolume() override { return 1; }
  int RmtRayluneStart() override {
    calls.push_back("raystart");
    return 1;
  }
  int RmtRayluneStop() override { return 1; }
  int RmtRayluneFinish() override { return 1; }
  void RemoteClearModel() override { calls.push_back("clear"); }
  int RemoteOpen(const fs::path& p) override {
    calls.push_back("open " + p.string());
    return 1;
  }
  void RemoteFit() override { calls.push_back("fit"); }
  void RemoteOk() override {}
  void RemoteEnd() override {}
  void RemoteView(int axis, int negative) override {
    calls.push_back(std::string(negative ? "-" : "") + "XYZ3"[axis]);
  }
  void RemoteItem(int, const std::string&) override {}
  void RemoteSceneMode(int) override {}
  void RemoteShading(int s, int w) override { calls.push_back("shade " + std::to_string(s) + std::to_string(w)); }
  void RemoteMaterial(const std::string&) override {}
  void RemoteColour(const float rgb[3]) override {
    calls.push_back("colour " + remote_fixed(rgb[0], 1) + " " + remote_fixed(rgb[1], 1) + " " +
                    remote_fixed(rgb[2], 1));
  }
  void PostCommand(const std::string& c) override { calls.push_back("post " + c); }

 private:
  void drag(const char* what, int a, int b, int c, int d) {
    calls.push_back(std::string(what) + " " + std::to_string(a) + "," + std::to_string(b) + "-" +
                    std::to_string(c) + "," + std::to_string(d));
  }
};

struct Remote : ::testing::Test {
  FakeTarget target;
  std::vector<std::string> log;
  fs::path samples = fs::temp_directory_path() / ("rc-samples-" + std::to_string(::getpid())) / "Samples";
  CRemoteControl rc{&target, 224, 168, samples, [this](const std::string& l) { log.push_back(l); }};

  int send(const std::string& c, std::string* reply = nullptr) {
    std::string r;
    const int handled = rc.OnRemoteMessage(c, r);
    if (reply) *reply = r;
    return handled;
  }
};

}  // namespace

TEST_F(Remote, PointsOutsideTheRemoteScreenAreNotHandledNorLogged) {
  struct Case {
    const char* command;
    int handled;
  } cases[] = {
      {"POINT <224 168>", 1}, {"POINT <225 0>", 0}, {"POINT <-1 0>", 0}, {"POINT <3>", 0},
      {"POINT 3 4", 0},       {"load a.stl", 0},    {"FROB", 0},         {"LOAD", 0},
      {"SPEED 4", 0},         {"<1 2> TO <3 4>", 1}, {"<1 2>", 0},       {"", 0},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(send(c.command), c.handled) << c.command;
    EXPECT_EQ(log.empty(), c.handled == 0) << c.command;
  }
}

TEST_F(Remote, CommandsAreLoggedWithTheirTextArgument) {
  ASSERT_EQ(send("COLOR <1 0 0>"), 1);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "REMOTE COMMAND: COLOR 1 0 0");
  EXPECT_EQ(log[1], "1.000000 0.000000 0.000000");
  EXPECT_EQ(log[2], "----");
  EXPECT_EQ(target.calls.back(), "colour 1.0 0.0 0.0");
}

TEST_F(Remote, ABarePairRepeatsTheLastDragAndRotatesFirst) {
  ASSERT_EQ(send("<20 10> TO <30 10>"), 1);
  EXPECT_EQ(target.calls.back(), "rotate 20,10-30,10");
  ASSERT_EQ(send("ZOOM <10 10> TO <20 20>"), 1);
  ASSERT_EQ(send("<1 1> TO <2 2>"), 1);
  EXPECT_EQ(target.calls.back(), "zoom 1,1-2,2");
  ASSERT_EQ(send("ROTATE <10 10> TO <20 10>"), 1);
  ASSERT_EQ(send("<20 10> TO <30 10>"), 1);
  const std::vector<std::string> tail(target.calls.end() - 2, target.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"rotate 10,10-20,10", "rotate 20,10-30,10"}));
}

TEST_F(Remote, RepeatedViewCommandsAlternateTheOppositeSide) {
  for (const char* c : {"VIEWX", "VIEWX", "VIEWX", "VIEWY", "VIEWX", "VIEW3D", "VIEW3D"}) ASSERT_EQ(send(c), 1);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"X", "-X", "X", "Y", "X", "3", "-3"}));
}

TEST_F(Remote, SpeedHandsOnTheNumberAndTheStepIsClamped) {
  ASSERT_EQ(send("SPEED <-5>"), 1);
  EXPECT_EQ(target.speed, -5);
  struct Case {
    int n;
    double step;
  } cases[] = {{0, 0.05}, {-5, 0.05}, {1, 0.05}, {3, 0.25}, {6, 1.0}, {10, 16.0}, {50, 16.0}, {99, 16.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(remote_spin_step(c.n), c.step) << c.n;
}

TEST_F(Remote, MeasurementsAnswerWithTheirTexts) {
  std::string reply;
  ASSERT_EQ(send("POINT <112 84>", &reply), 1);
  EXPECT_EQ(reply, "p:(1.000,-2.500,3.000)");
  ASSERT_EQ(send("DISTANCE <1 1> TO <2 2>", &reply), 1);
  EXPECT_EQ(reply, "d: 12.346");
  ASSERT_EQ(send("RADIUS <1 1> <2 2> <3 1>", &reply), 1);
  EXPECT_EQ(reply, "r: 2.000 c:(0.000,0.000,0.000)");
  ASSERT_EQ(send("ANGLE <1 1> <2 2> <3 1>", &reply), 1);
  EXPECT_EQ(reply, "a: 90.000 degrees");
  target.surface = false;
  ASSERT_EQ(send("POINT <0 0>", &reply), 1);
  EXPECT_EQ(reply, "failed");
  ASSERT_EQ(send("FIT", &reply), 1);
  EXPECT_EQ(reply, "");
}

TEST_F(Remote, WithoutAViewACommandIsStillHandledAndLogged) {
  target.view = false;
  std::string reply;
  ASSERT_EQ(send("POINT <1 1>", &reply), 1);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(Remote, LoadKeepsBareNamesInsideSamples) {
  fs::create_directories(samples);
  ASSERT_EQ(send("LOAD <a.stl>"), 1);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"clear", "open " + (fs::weakly_canonical(samples) / "a.stl").string()}));
  target.calls.clear();
  ASSERT_EQ(send("LOAD <../x.stl>"), 1);
  ASSERT_EQ(send("LOAD <sub/../../x.stl>"), 1);
  EXPECT_TRUE(target.calls.empty());
  EXPECT_EQ(log[log.size() - 2], "REMOTE LOAD REFUSED: sub/../../x.stl");
  ASSERT_EQ(send("LOAD </data/m.stl>"), 1);
  EXPECT_EQ(target.calls.back(), "open /data/m.stl");
  fs::remove_all(samples.parent_path());
}

TEST_F(Remote, ShadingAndRaytracerCommands) {
  ASSERT_EQ(send("WIREFRAME"), 1);
  ASSERT_EQ(send("SHADED"), 1);
  ASSERT_EQ(send("WIREANDSHADE"), 1);
  ASSERT_EQ(send("RAYLUNE_START"), 1);
  ASSERT_EQ(send("RAYLUNE_POSTSTART"), 1);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"shade 01", "shade 10", "shade 11",
                                                     "post RAYLUNE_POSTSTART", "raystart"}));
}

TEST(RemoteViewPoint, TopLeftForMeasuresBottomLeftForDrags) {
  remote_screen_size = RemoteScreenSize{};
  EXPECT_EQ(remote_to_view_point(0, 0, false, 448, 336), (ViewPoint{0, 0}));
  EXPECT_EQ(remote_to_view_point(0, 0, true, 448, 336), (ViewPoint{0, 336}));
  EXPECT_EQ(remote_to_view_point(112, 42, true, 448, 336), (ViewPoint{224, 252}));
  EXPECT_EQ(remote_to_view_point(224, 168, false, 448, 336), (ViewPoint{448, 336}));
}

TEST(RemoteGeometry, CircleAndAngleOfThreePoints) {
  const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {-1, 0, 0};
  double r = 0, centre[3];
  ASSERT_EQ(circle_through_points(a, b, c, r, centre), 1);
  EXPECT_NEAR(r, 1, 1e-12);
  EXPECT_NEAR(centre[0], 0, 1e-12);
  EXPECT_NEAR(centre[1], 0, 1e-12);
  const double line[3] = {2, 0, 0};
  EXPECT_EQ(circle_through_points(a, line, c, r, centre), 0);
  double deg = 0;
  ASSERT_EQ(angle_at_point(a, b, c, deg), 1);
  EXPECT_NEAR(deg, 90, 1e-9);
  EXPECT_EQ(angle_at_point(a, a, c, deg), 0);
}

}  // namespace app_remote_control_test
