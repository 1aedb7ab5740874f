#include "prefs/preference_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/edition.h"
#include "prefs/pref_values.h"

namespace prefs_preference_groups_test {

namespace {

class PreferenceGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    preference_group_state_reset();
    prefs_values_reset();
    edition_reset();
    g_switches = CommandSwitches{};
  }
  void TearDown() override {
    edition_reset();
    g_switches = CommandSwitches{};
    preference_group_state_reset();
  }
  static SheetPlan open(int group, int edition, int only_slot = -1, int start_slot = -1) {
    g_edition.edition = edition;
    PreferenceGroupState& s = preference_group_state();
    s.onlySlot = only_slot;
    if (start_slot >= 0) s.groupSlot[static_cast<std::size_t>(group)] = start_slot;
    return plan_preference_group(group);
  }
  static std::vector<std::string> captions(const SheetPlan& plan) {
    std::vector<std::string> out;
    for (const SheetTab& t : plan.tabs) out.push_back(t.caption);
    return out;
  }
};

TEST_F(PreferenceGroups, FixModelInEditionOneHasBothVerifyPages) {
  const SheetPlan plan = open(5, 1);
  EXPECT_EQ(captions(plan), (std::vector<std::string>{"Verify Shells", "Verify Surfaces"}));
  EXPECT_EQ(plan.start_tab, 0);
  EXPECT_EQ(pref_defaults_page(5, plan.tabs[0].slot), 1);
  EXPECT_EQ(pref_defaults_page(5, plan.tabs[1].slot), 0);
  EXPECT_EQ(preference_group_state().slotTab[5][2], -1);
  EXPECT_EQ(preference_group_state().slotTab[5][1], 1);
  EXPECT_EQ(preference_group_state().onlySlot, -1);
}

TEST_F(PreferenceGroups, FixModelInEditionFourHasSixTabsUnderFitToCurves) {
  SheetPlan plan = open(5, 4);
  EXPECT_EQ(plan.tabs.size(), 6u);
  EXPECT_EQ(plan.title, "Fit to Curves");
  plan = open(5, 4, 2, 2);
  EXPECT_EQ(plan.title, "Fit to Curves");
}

TEST_F(PreferenceGroups, RepairInCommandShowsOneTab) {
  const SheetPlan plan = open(5, 2, 2, 2);
  ASSERT_EQ(plan.tabs.size(), 1u);
  EXPECT_EQ(plan.tabs[0].caption, "Repair Shells");
  EXPECT_EQ(plan.tabs[0].page, PrefPage::kRepairNew);
  EXPECT_EQ(plan.title, "In Command");
  EXPECT_EQ(plan.start_tab, 0);
  EXPECT_EQ(pref_defaults_page(5, 2), 2);
  EXPECT_EQ(preference_group_state().onlySlot, -1);
}

TEST_F(PreferenceGroups, SupportsInCommand) {
  SheetPlan plan = open(3, 2, 4, 4);
  EXPECT_EQ(captions(plan), (std::vector<std::string>{"All Supports", "Web", "Chain", "Point",
                                                      "Gusset", "Advanced"}));
  EXPECT_EQ(plan.start_tab, 4);
  EXPECT_EQ(plan.title, "In Command");
  plan = open(3, 2, 6, 6);
  EXPECT_EQ(captions(plan), (std::vector<std::string>{"Volume Support"}));
  EXPECT_EQ(plan.start_tab, 0);
  plan = open(3, 2);
  EXPECT_EQ(plan.tabs.size(), 7u);
  EXPECT_EQ(plan.title, "Support Settings...");
}

TEST_F(PreferenceGroups, ReopensOnTheLastActivePage) {
  SheetPlan plan = open(6, 2);
  ASSERT_EQ(plan.tabs.size(), 6u);
  EXPECT_EQ(plan.tabs[0].page, PrefPage::kSeparate);
  EXPECT_EQ(plan.title, "Preferences");
  // The Refine page (slot 3, third tab) was active when the sheet closed.
  preference_group_state().groupSlot[6] = plan.tabs[2].slot;
  plan = open(6, 2);
  EXPECT_EQ(plan.start_tab, 2);
}

TEST_F(PreferenceGroups, EditionsAndSwitches) {
  EXPECT_TRUE(open(6, 1).tabs.empty());
  EXPECT_EQ(open(7, 2).tabs.size(), 1u);
  g_switches.draft_pages_flag = 1;
  EXPECT_EQ(open(7, 2).tabs.size(), 3u);
  EXPECT_EQ(open(7, 4).tabs.size(), 1u);
  // Slicing in command: slot 3 of group 4 has no page.
  EXPECT_TRUE(open(4, 2, 3, 3).tabs.empty());
  // Extrude Gap on the Faceted sheet exists in editions 2 and 4 only.
  EXPECT_TRUE(open(8, 5, 4, 4).tabs.empty());
  EXPECT_EQ(open(8, 4, 4, 4).tabs.size(), 1u);
}

TEST_F(PreferenceGroups, IconsIndexTheGroupBitmaps) {
  const SheetPlan plan = open(8, 2);
  ASSERT_EQ(plan.tabs.size(), 11u);
  EXPECT_EQ(plan.bitmaps, (std::vector<int>{10025, 10029, 10050, 10155, 10156, 10038}));
  EXPECT_EQ(plan.tabs[0].icon, 2);   // 10050
  EXPECT_EQ(plan.tabs[3].icon, 1);   // 10029
  EXPECT_EQ(plan.tabs[6].icon, 5);   // 10038
  EXPECT_EQ(plan.tabs[7].icon, -1);
  const SheetPlan fix = open(11, 1);
  ASSERT_EQ(fix.tabs.size(), 1u);
  EXPECT_EQ(fix.title, "Fix Model Settings");
  EXPECT_EQ(fix.tabs[0].icon, 0);
  EXPECT_TRUE(open(12, 1).tabs.empty());
  EXPECT_TRUE(open(2, 2).tabs.empty());
}

TEST_F(PreferenceGroups, ShowInCommandFlagsFollowTheSettings) {
  EXPECT_EQ(pref_show_in_command(5, 2), 1);
  property_sheet_values().show_stl_repair = 0;
  EXPECT_EQ(pref_show_in_command(5, 2), 0);
  EXPECT_EQ(pref_show_in_command(8, 3), 1);
}

}  // namespace

}  // namespace prefs_preference_groups_test
