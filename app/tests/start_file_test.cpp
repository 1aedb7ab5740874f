#include "app/start_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app_start_file_test {

namespace {

// A document that records its opens, and a view that becomes visible after
// a number of timer ticks.
class FakeHost : public StartFileHost {
 public:
  int visible_after = 1000;  // ticks
  bool timer_works = true;
  int timers_set = 0;
  std::vector<std::string> opened_now, opened_later;

  bool StartViewVisible() override { return start_file_ticks() >= visible_after; }
  bool SetStartFileTimer() override {
    if (timer_works) ++timers_set;
    return timer_works;
  }
  void OpenStartFileNow(const std::filesystem::path& f) override { opened_now.push_back(f); }
  void OpenStartFileLater(const std::filesystem::path& f) override {
    opened_later.push_back(f);
    busy_while_opening = start_file_busy();
  }
  bool busy_while_opening = false;

  // Runs the timer until nothing is pending; the ticks it took.
  int run() {
    int ticks = 0;
    while (timers_set > ticks) {
      start_file_tick(*this);
      ++ticks;
    }
    return ticks;
  }
};

class StartFile : public testing::Test {
 protected:
  void SetUp() override { start_file_reset(); }
  void TearDown() override { start_file_reset(); }
};

}  // namespace

TEST_F(StartFile, VisibleViewOpensAtOnce) {
  FakeHost host;
  host.visible_after = 0;
  start_file_begin(host, "/m/a.stl");
  EXPECT_EQ(host.opened_now, std::vector<std::string>{"/m/a.stl"});
  EXPECT_EQ(host.timers_set, 0);
}

TEST_F(StartFile, HiddenViewOpensByTheTenthTick) {
  FakeHost host;
  start_file_begin(host, "/m/a.stl");
  EXPECT_TRUE(host.opened_now.empty());
  EXPECT_EQ(host.run(), 10);
  EXPECT_EQ(host.opened_later, std::vector<std::string>{"/m/a.stl"});
  EXPECT_EQ(start_file_ticks(), 10);
  start_file_tick(host);  // a late tick opens nothing more
  EXPECT_EQ(host.opened_later.size(), 1u);
}

TEST_F(StartFile, ViewShownOnTheThirdTickOpensThen) {
  FakeHost host;
  host.visible_after = 3;
  start_file_begin(host, "/m/a.stl");
  EXPECT_EQ(host.run(), 3);
  EXPECT_EQ(host.opened_later.size(), 1u);
}

TEST_F(StartFile, TimerThatCannotBeSetOpensAtOnce) {
  FakeHost host;
  host.timer_works = false;
  start_file_begin(host, "/m/a.stl");
  EXPECT_EQ(host.opened_now.size(), 1u);
  FakeHost none;
  start_file_begin(none, "");
  EXPECT_EQ(none.timers_set, 0);
  EXPECT_TRUE(none.opened_now.empty());
}

// The tip of the day waits while a start file waits for its timer or is
// being opened (its questions run then), not after.
TEST_F(StartFile, BusyFromTheDeferredFileUntilItsOpenEnds) {
  FakeHost host;
  EXPECT_FALSE(start_file_busy());
  start_file_begin(host, "/m/a.stl");
  EXPECT_TRUE(start_file_busy());
  host.run();
  EXPECT_TRUE(host.busy_while_opening);
  EXPECT_FALSE(start_file_busy());
  FakeHost now;
  now.visible_after = 0;
  start_file_begin(now, "/m/b.stl");
  EXPECT_FALSE(start_file_busy());
}

}  // namespace app_start_file_test
