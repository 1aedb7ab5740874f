#include "app/bar_state.h"

#include <gtest/gtest.h>

#include "app/editions.h"

namespace app_bar_state_test {

namespace {

const char kLayout[] =
    "layout2|name=bar10833;caption=Orvaset toolbar;state=2106096;dir=1;layer=10;row=0;pos=0|"
    "name=bar99999;caption=Old bar;dir=1;row=0;pos=40|"
    "name=bar10122;caption=System\\;toolbar;dir=1;row=0;pos=34|"
    "name=odd\\|name;caption=x|dock_size(1,10,0)=28|";

}  // namespace

TEST(BarState, SectionPerEdition) {
  struct Case {
    EditionValues e;
    const char* section;
  } cases[] = {
      {{2, 1, 0, 0}, "MorvelProTBars8.0"},   {{2, 0, 1, 0}, "SizvetVeltraTBars8.0"},
      {{2, 0, 0, 1}, "PrinzoVeltraTBars8.0"}, {{2, 0, 0, 0}, "CaldraVeltraTBars8.0"},
      {{1, 0, 0, 0}, "OstrelVeltraTBars8.0"}, {{5, 0, 0, 0}, "TormundVeltraTBars8.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(bar_state_section(c.e), c.section);
}

TEST(BarState, PaneNamesInOrderWithEscapes) {
  EXPECT_EQ(bar_state_pane_names(kLayout),
            (std::vector<std::string>{"bar10833", "bar99999", "bar10122", "odd|name"}));
  EXPECT_TRUE(bar_state_pane_names("not a layout|name=a").empty());
}

TEST(BarState, CleaningDropsBarsTheFrameLacksAndKeepsTheRest) {
  const std::string cleaned = clean_bar_state(kLayout, {"bar10833", "bar10122", "view"});
  EXPECT_EQ(cleaned,
            "layout2|name=bar10833;caption=Orvaset toolbar;state=2106096;dir=1;layer=10;row=0;"
            "pos=0|name=bar10122;caption=System\\;toolbar;dir=1;row=0;pos=34|"
            "dock_size(1,10,0)=28|");
  EXPECT_EQ(clean_bar_state(cleaned, {"bar10833", "bar10122"}), cleaned);
  EXPECT_EQ(clean_bar_state(kLayout, {}), "layout2|dock_size(1,10,0)=28|");
  EXPECT_EQ(clean_bar_state("layout1|name=a", {"a"}), "");
  EXPECT_EQ(clean_bar_state("", {"a"}), "");
}

}  // namespace app_bar_state_test
