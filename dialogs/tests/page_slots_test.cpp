#include "dialogs/page_slots.h"

#include <gtest/gtest.h>

#include <vector>

namespace dialogs_page_slots_test {

namespace {

class FakePage : public PageExchange {
 public:
  explicit FakePage(bool ok = true) : ok_(ok) {}
  bool SavePageData() override {
    ++saves;
    return ok_;
  }
  void set_ok(bool ok) { ok_ = ok; }
  int saves = 0;

 private:
  bool ok_;
};

TEST(PageSlots, TenPagesAndTheEleventhRefused) {
  std::vector<FakePage> pages(11);
  PageSlots slots;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(slots.Add(&pages[static_cast<std::size_t>(i)]), 1);
  EXPECT_EQ(slots.Add(&pages[10]), 0);
  EXPECT_EQ(slots.Count(), 10);
  EXPECT_EQ(slots.SaveAll(), -1);
  EXPECT_EQ(pages[10].saves, 0);
}

TEST(PageSlots, FailureOnSecondOfThreeStopsThereAndRetrySavesAll) {
  FakePage a, b(false), c;
  PageSlots slots;
  slots.Add(&a);
  slots.Add(&b);
  slots.Add(&c);
  EXPECT_EQ(slots.SaveAll(), 1);
  EXPECT_EQ(a.saves, 1);
  EXPECT_EQ(c.saves, 0);
  b.set_ok(true);
  EXPECT_EQ(slots.SaveAll(), -1);
  EXPECT_EQ(a.saves, 2);
  EXPECT_EQ(b.saves, 2);
  EXPECT_EQ(c.saves, 1);
}

TEST(HostLayout, OneNarrowPageGivesThreeButtonWidthsWithoutHelp) {
  const PageSize outer = host_outer_size({{40, 30}}, 75, 25);
  EXPECT_EQ(outer.width, 225);
  EXPECT_EQ(outer.height, 30 + 25 + 35);
  const HostButtons b = host_button_places(219, 75, false);
  EXPECT_EQ(b.help_x, -1);
  EXPECT_EQ(b.ok_x, 23);                  // (219 - 150) / 3
  EXPECT_EQ(b.cancel_x, 2 * 69 / 3 + 75);
}

TEST(HostLayout, WidestPageAndHeightsAddUp) {
  const PageSize outer = host_outer_size({{300, 40}, {420, 60}, {100, 10}}, 75, 25);
  EXPECT_EQ(outer.width, 420);
  EXPECT_EQ(outer.height, 110 + 25 + 35);
  const HostButtons b = host_button_places(414, 75, true);
  const int gap = 414 - 225;
  EXPECT_EQ(b.ok_x, gap / 4);
  EXPECT_EQ(b.cancel_x, 2 * gap / 4 + 75);
  EXPECT_EQ(b.help_x, 3 * gap / 4 + 150);
}

}  // namespace

}  // namespace dialogs_page_slots_test
